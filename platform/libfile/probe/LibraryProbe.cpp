// libprobe: opens one shared library the way the programs do (dlopen,
// RTLD_NOW | RTLD_LOCAL), looks up the exports the program will call, closes
// it again and says how that went on the descriptor it is given. A program
// starts it before it maps a library into itself: a library that kills the
// system's loader or its own start-up by a signal ends this process, not the
// program.
//   libprobe <report descriptor> <library> [<export>...]
// The library is normally "/proc/self/fd/N", the very file the program
// opened, checked and will load. An export that is found must lie in an
// executable loaded segment (a damaged symbol table can give an address in
// data or in no mapping at all; calling it would kill the program); one that
// is missing is left to the program, which names it itself.
// Whatever the library starts ends with the probe: the probe takes in the
// processes orphaned below it and ends every one of them before it reports
// (also one that left its process group); the program ends the probe's group
// when the probe ends, whatever way.
// The library's thread-local data is made for the probe's thread as the
// program's first use of it makes it (the loader allocates the copy as the
// TLS segment says and copies its initial data in): a TLS segment that the
// loader cannot follow ends the probe, not the program at that first use.
// The report is one line: "opened", "refused " and the loader's words, or
// "export <name> " and why its address cannot be called.
// Status 0 after "opened", 1 after "refused", 3 after "export", 2 for wrong
// arguments.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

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

// The children of this process (of each of its threads), as the system
// lists them.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return children;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
        long pid = 0;
        while (list >> pid)
            children.push_back(static_cast<pid_t>(pid));
    }
    closedir(tasks);
    return children;
}

// Ends every process the library started below the probe: the children are
// killed and collected, their orphans come to the probe and go the same way,
// for at most two seconds.
void EndDescendants()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        const std::vector<pid_t> children = Children();
        if (children.empty() || std::chrono::steady_clock::now() >= end)
            return;
        for (pid_t child : children)
            kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Where an address lies among the loaded objects' segments.
struct Place {
    uintptr_t m_nAddress = 0;
    bool m_bLoaded = false;      // inside some loaded segment's memory
    bool m_bExecutable = false;  // ... and that segment is executable
};

int FindPlace(dl_phdr_info* info, size_t, void* data)
{
    Place* place = static_cast<Place*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (place->m_nAddress >= start && place->m_nAddress - start < ph.p_memsz) {
            place->m_bLoaded = true;
            place->m_bExecutable = (ph.p_flags & PF_X) != 0;
            return 1;
        }
    }
    return 0;
}

// Empty when the export may be called, else why not.
std::string ExportProblem(void* library, const char* name)
{
    dlerror();
    void* address = dlsym(library, name);
    if (address == nullptr)
        return "";
    Place place;
    place.m_nAddress = reinterpret_cast<uintptr_t>(address);
    dl_iterate_phdr(FindPlace, &place);
    if (!place.m_bLoaded)
        return "lies in no loaded segment";
    if (!place.m_bExecutable)
        return "lies in a loaded segment that is not executable";
    return "";
}

}  // namespace

// The loader's function that gives the calling thread's copy of a module's
// thread-local data, making it at the first call (a library's code calls it
// so), given a module's number and an offset in its data (two words).
extern "C" void* __tls_get_addr(void* pIndex);

namespace {

// Makes this thread's copy of the library's thread-local data, when it has
// any (a module number).
void TouchThreadLocalData(void* library)
{
    std::size_t module = 0;
    if (dlinfo(library, RTLD_DI_TLS_MODID, &module) != 0 || module == 0)
        return;
    unsigned long index[2] = {module, 0};
    __tls_get_addr(index);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    char* end = nullptr;
    const long fd = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || fd < 3 || fd > 1024)
        return 2;
    const int report = static_cast<int>(fd);
    // Orphans of the library's processes come to the probe, not to the
    // system's first process.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    dlerror();
    void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = dlerror();
        const std::string why = text != nullptr ? text : "";
        EndDescendants();
        Report(report, "refused " + why);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        if (const std::string why = ExportProblem(library, argv[i]); !why.empty()) {
            EndDescendants();
            Report(report, std::string("export ") + argv[i] + " " + why);
            return 3;
        }
    }
    TouchThreadLocalData(library);
    // The library's own end (its destructors) runs too.
    dlclose(library);
    EndDescendants();
    Report(report, "opened");
    return 0;
}
