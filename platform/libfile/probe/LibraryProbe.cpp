// libprobe: opens one shared library the way the programs do (dlopen,
// RTLD_NOW | RTLD_LOCAL), closes it again and says how that went on the
// descriptor it is given. A program starts it before it maps a library into
// itself: a library that kills the system's loader or its own start-up by a
// signal ends this process, not the program.
//   libprobe <report descriptor> <library>
// The report is one line: "opened", or "refused " and the loader's words.
// Status 0 after "opened", 1 after "refused", 2 for wrong arguments.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

void Report(int fd, const std::string& text)
{
    const std::string line = text + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    char* end = nullptr;
    const long fd = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || fd < 3 || fd > 1024)
        return 2;
    const int report = static_cast<int>(fd);
    dlerror();
    void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        Report(report, std::string("refused ") + (why != nullptr ? why : ""));
        return 1;
    }
    // The library's own end (its destructors) runs too.
    dlclose(library);
    Report(report, "opened");
    return 0;
}
