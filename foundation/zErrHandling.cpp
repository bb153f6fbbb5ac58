#include "zErrHandling.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

constinit zErrClass g_zGlobalErrors("Global Error: ");
constinit zErrClass g_zDArrayErrors("Dynamic Array: ");
constinit zErrClass g_zPQueueErrors("zPriorityQueue: ");
constinit zErrClass g_zDListErrors("zDList: ");
constinit zErrClass g_zSymTabErrors("zSymTab: ");
constinit zErrClass g_zBitSetErrors("zBitSet: ");
constinit zErrClass g_zHashTableErrors("zHashTable: ");

namespace {

constexpr const char* s_StdMessages[ZMSG_COUNT] = {
    "Data structure is invalid",
    "Overflow",
    "Out of range",
    "Null pointer argument",
    "Target already exisits",
    "Bad argument value",
    "No such file, handle or object",
    "Out of memory",
};

// Longest part of a message that goes into a report.
constexpr size_t kMaxMessage = 79;

}  // namespace

zErrRecord& zGetErrRecord()
{
    static zErrRecord s_Record;
    return s_Record;
}

uintptr_t GetCallerIP()
{
    return zGetErrRecord().nCallerIP;
}

const char* zStdMessage(zErrMsg index)
{
    return (index >= 0 && index < ZMSG_COUNT) ? s_StdMessages[index] : "";
}

int zFormatErrorLine(char* buf, int size, const char* text, int code)
{
    unsigned ip = static_cast<unsigned>(GetCallerIP() & 0xFFFF);
    return std::snprintf(buf, static_cast<size_t>(size), "%s - error #%d Caller IP = %04X\n",
                         text ? text : "", code, ip);
}

int DefaultErrorHandler(const char* text, int code)
{
    char line[160];
    zFormatErrorLine(line, sizeof(line), text, code);
    // The line is kept for a debugger only; the process ends here.
    std::exit(1);
}

zErrHandler zErrClass::SetHandler(zErrHandler handler)
{
    zErrHandler old = m_pHandler;
    m_pHandler = handler ? handler : &DefaultErrorHandler;
    return old;
}

int zErrClass::Report(const zErrHandling* /*pObject*/, const char* message, int code) const
{
    char text[128];
    size_t nPrefix = std::strlen(m_pPrefix);
    if (nPrefix > sizeof(text) - kMaxMessage - 1)
        nPrefix = sizeof(text) - kMaxMessage - 1;
    std::memcpy(text, m_pPrefix, nPrefix);
    size_t nMessage = message ? strnlen(message, kMaxMessage) : 0;
    if (nMessage)
        std::memcpy(text + nPrefix, message, nMessage);
    text[nPrefix + nMessage] = 0;
    return m_pHandler(text, code);
}

__attribute__((noinline)) int zErrHandling::Raise(const char* message, int code) const
{
    zGetErrRecord().nCallerIP = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    if (!m_pErrClass)
        return 0;  // unbound (destroyed): nothing can be reported
    return m_pErrClass->Report(this, message, code);
}

__attribute__((noinline)) int zErrHandling::Raise(zErrMsg message, int code) const
{
    zGetErrRecord().nCallerIP = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    if (!m_pErrClass)
        return 0;
    return m_pErrClass->Report(this, zStdMessage(message), code);
}

void zPtrColl::DestroyElement(zDestroyFn destroy, void* element)
{
    if (!element)
        return;
    if (destroy)
        destroy(element);
    ::operator delete(element);
}
