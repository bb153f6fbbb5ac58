// A shared library with thread-local data of its own, read in the code's
// three ways of reaching it through __tls_get_addr: general-dynamic for data
// local to the library (one module word naming no symbol, the linker's
// offset beside it), local-dynamic (the library's own module word, offset 0)
// and general-dynamic for exported data (a module word and an offset word
// naming its symbol). Its TLS segment holds data with initial values
// (".tdata") and data that starts as zeros (".tbss"). The checker's tests
// change the relocations of those words and the TLS segment's header.
#include <cstddef>

namespace {
__attribute__((tls_model("global-dynamic"))) thread_local unsigned t_nGeneral = 1;
__attribute__((tls_model("local-dynamic"))) thread_local unsigned t_nLocal = 2;
__attribute__((tls_model("local-dynamic"))) thread_local unsigned t_nZeros[4];
}  // namespace

extern "C" {
__attribute__((visibility("default"),
               tls_model("global-dynamic"))) thread_local unsigned g_nThreadLocalExport = 3;

// In a thread that has not called it before: 3 * n + 6 (n below 4).
__attribute__((visibility("default"))) unsigned ThreadLocalSum(std::size_t n)
{
    t_nGeneral += static_cast<unsigned>(n);
    t_nLocal += static_cast<unsigned>(n);
    t_nZeros[n % 4] += static_cast<unsigned>(n);
    return t_nGeneral + t_nLocal + g_nThreadLocalExport + t_nZeros[n % 4];
}
}
