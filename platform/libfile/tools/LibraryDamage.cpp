// libdamage: one-field damages of a real library, and what a program makes
// of each.
//   libdamage check <library>...
//       the library check on each file: "ok" or the reason (status 1 when
//       any was refused)
//   libdamage make [-entries N] <library> <folder>
//       writes every one-field damage of the library into the folder, one
//       file each, named by the field and the value written
//   libdamage run [-jobs N] [-entries N] <library> <seconds> <program> <argument>...
//       runs the program on every damage ("{}" in an argument is the
//       damaged copy; N at once, 1 by default), each with that time limit,
//       and counts how each run ended: status 0, status 1, another status, a
//       signal, the limit, and how many the library check refuses; names
//       every damage whose run ended by a signal or the limit, and whether it
//       passes the check (status 1 when any did)
//   -entries N: of each relocation table, at most N entries of each
//       relocation type (all entries by default; the type changes of every
//       GLOB_DAT are tried whatever N)
// A field is one of the ELF header, of a program header, of a dynamic
// section entry (its tag or its value), of a section header, of a
// relocation entry (offset, type, symbol, addend) or of a dynamic symbol
// (name, info, section, value, size); each is written with 0, its
// value less 16, its value and 16, and all ones; a relocation's type also
// with R_X86_64_RELATIVE (8), its symbol also with the symbol of the next
// entry of its table that names another. The type of a GLOB_DAT and of an
// R_X86_64_64 is also made each other type the loader applies (kRetypes).
//
// Every file it writes is checked: a damaged copy that cannot be written
// whole (a full disk, the file-size limit) ends it with the file and the
// reason on standard error and status 1 ("run" first ends the runs under
// way and removes its scratch folder, made in $TMPDIR, else /tmp), as do
// counts that cannot be written to standard output.
#include "libfile/SharedLibraryCheck.h"
#include "runtime/FileSizeSignal.h"
#include "runtime/StandardOutput.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The largest library the tool reads (it keeps a copy per damage in turn).
constexpr std::uintmax_t kLibraryMax = 256u << 20;

uint64_t Get(const Bytes& b, std::size_t at, std::size_t width)
{
    uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;)
        v = v << 8 | b[at + i];
    return v;
}

void Put(Bytes* b, std::size_t at, std::size_t width, uint64_t v)
{
    for (std::size_t i = 0; i < width; ++i)
        (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Field {
    std::string m_strName;
    std::size_t m_nAt = 0, m_nWidth = 0;
    // Values tried besides the four of every field: a label and the value.
    std::vector<std::pair<std::string, uint64_t>> m_Extra;
    bool m_bOnlyExtra = false;  // only those values are tried
};

constexpr uint64_t kAddress = 1, kGlobDat = 6;  // R_X86_64_64, R_X86_64_GLOB_DAT
// The relocation types the loader applies, which a GLOB_DAT's or an
// R_X86_64_64's type is made (besides R_X86_64_RELATIVE).
constexpr std::pair<const char*, uint64_t> kRetypes[] = {
    {"64", kAddress}, {"pc32", 2},      {"copy", 5},      {"globdat", kGlobDat}, {"jumpslot", 7},
    {"32", 10},       {"dtpmod64", 16}, {"dtpoff64", 17}, {"tpoff64", 18},       {"size32", 32},
    {"size64", 33},   {"tlsdesc", 36},  {"irelative", 37}};

// The symbol the next entry of a relocation table names after entry `k`
// (of `entries` at `offset`, round to the start) that is not 0 and not the
// one entry `k` names; that symbol itself when there is none.
uint64_t OtherSymbol(const Bytes& b, std::size_t offset, std::size_t entries, std::size_t k)
{
    const uint64_t own = Get(b, offset + k * 24 + 12, 4);
    for (std::size_t n = 1; n < entries; ++n) {
        const uint64_t symbol = Get(b, offset + (k + n) % entries * 24 + 12, 4);
        if (symbol != 0 && symbol != own)
            return symbol;
    }
    return own;
}

// `n` of the indexes [0, count), spread evenly, the first and the last
// included (all of them when there are no more than `n`).
std::vector<std::size_t> Spread(std::size_t count, std::size_t n)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count && i < n; ++i)
        out.push_back(n >= count ? i : n == 1 ? 0 : i * (count - 1) / (n - 1));
    return out;
}

// The fields of the library: the ELF header's, every program header's, every
// dynamic entry's, every section header's, every relocation entry's and
// every dynamic symbol's (those inside the file). With `perType` not 0, a
// relocation table gives at most that many entries of each type, spread
// evenly over those of that type (first and last included).
std::vector<Field> Fields(const Bytes& b, std::size_t perType)
{
    std::vector<Field> fields;
    auto add = [&](const std::string& name, std::size_t at, std::size_t width) {
        if (at + width <= b.size())
            fields.push_back({name, at, width, {}, false});
    };
    if (b.size() < 64)
        return fields;
    const std::pair<const char*, std::size_t> header[] = {
        {"e_type", 2},  {"e_machine", 2}, {"e_version", 4},   {"e_entry", 8},
        {"e_phoff", 8}, {"e_shoff", 8},   {"e_flags", 4},     {"e_ehsize", 2},
        {"e_phentsize", 2}, {"e_phnum", 2}, {"e_shentsize", 2}, {"e_shnum", 2},
        {"e_shstrndx", 2}};
    std::size_t at = 16;
    for (const auto& [name, width] : header) {
        add(name, at, width);
        at += width;
    }
    const std::size_t phoff = static_cast<std::size_t>(std::min<uint64_t>(Get(b, 32, 8), b.size()));
    const std::size_t phnum = static_cast<std::size_t>(Get(b, 56, 2));
    const std::pair<const char*, std::size_t> program[] = {
        {"type", 4}, {"flags", 4}, {"offset", 8}, {"vaddr", 8},
        {"paddr", 8}, {"filesz", 8}, {"memsz", 8}, {"align", 8}};
    for (std::size_t i = 0; i < phnum && phoff + (i + 1) * 56 <= b.size(); ++i) {
        const std::size_t entry = phoff + i * 56;
        std::size_t off = entry;
        for (const auto& [name, width] : program) {
            add("ph" + std::to_string(i) + "_" + name, off, width);
            off += width;
        }
        if (Get(b, entry, 4) == 2) {  // the dynamic section: its entries
            const std::size_t dyn = static_cast<std::size_t>(std::min<uint64_t>(Get(b, entry + 8, 8), b.size()));
            for (std::size_t k = 0; dyn + (k + 1) * 16 <= b.size(); ++k) {
                add("dyn" + std::to_string(k) + "_tag", dyn + k * 16, 8);
                add("dyn" + std::to_string(k) + "_value", dyn + k * 16 + 8, 8);
                if (Get(b, dyn + k * 16, 8) == 0)
                    break;
            }
        }
    }
    const std::size_t shoff = static_cast<std::size_t>(std::min<uint64_t>(Get(b, 40, 8), b.size()));
    const std::size_t shnum = static_cast<std::size_t>(Get(b, 60, 2));
    const std::pair<const char*, std::size_t> section[] = {
        {"name", 4}, {"type", 4}, {"flags", 8}, {"addr", 8}, {"offset", 8},
        {"size", 8}, {"link", 4}, {"info", 4}, {"addralign", 8}, {"entsize", 8}};
    for (std::size_t i = 0; shoff != 0 && i < shnum && shoff + (i + 1) * 64 <= b.size(); ++i) {
        std::size_t off = shoff + i * 64;
        for (const auto& [name, width] : section) {
            add("sh" + std::to_string(i) + "_" + name, off, width);
            off += width;
        }
    }
    // The entries of the relocation sections (.rela.dyn, .rela.plt) and of
    // the dynamic symbol table, found through the section headers.
    struct EntryField {
        const char* name;
        std::size_t at, width;
    };
    static constexpr EntryField kRelocation[] = {
        {"offset", 0, 8}, {"type", 8, 4}, {"sym", 12, 4}, {"addend", 16, 8}};
    static constexpr EntryField kSymbol[] = {
        {"name", 0, 4}, {"info", 4, 1}, {"shndx", 6, 2}, {"value", 8, 8}, {"size", 16, 8}};
    for (std::size_t i = 0; shoff != 0 && i < shnum && shoff + (i + 1) * 64 <= b.size(); ++i) {
        const std::size_t header = shoff + i * 64;
        const uint64_t type = Get(b, header + 4, 4);
        const uint64_t offset = Get(b, header + 24, 8), size = Get(b, header + 32, 8);
        if ((type != 4 && type != 11) || offset > b.size() || size > b.size() - offset)
            continue;
        const bool rela = type == 4;  // SHT_RELA, else SHT_DYNSYM
        const std::string prefix = (rela ? "rela" : "dynsym") + std::to_string(i) + "_";
        const std::size_t entries = static_cast<std::size_t>(size / 24);
        std::vector<bool> chosen(entries, true);
        if (rela && perType != 0) {
            std::map<uint64_t, std::vector<std::size_t>> byType;
            for (std::size_t k = 0; k < entries; ++k)
                byType[Get(b, static_cast<std::size_t>(offset) + k * 24 + 8, 4)].push_back(k);
            chosen.assign(entries, false);
            for (const auto& [kind, list] : byType)
                for (std::size_t n : Spread(list.size(), perType))
                    chosen[list[n]] = true;
        }
        for (std::size_t k = 0; k < entries; ++k) {
            const std::size_t entry = static_cast<std::size_t>(offset) + k * 24;
            const uint64_t kind = rela ? Get(b, entry + 8, 4) : 0;
            // Every GLOB_DAT and every R_X86_64_64 chosen: its type made
            // each other type the loader applies, its symbol and place kept.
            const bool retyped = rela && (kind == kGlobDat || (kind == kAddress && chosen[k]));
            if (retyped && !chosen[k]) {
                // Only the type changes of the entries not chosen.
                const std::size_t first = fields.size();
                add(prefix + std::to_string(k) + "_type", entry + 8, 4);
                for (std::size_t f = first; f < fields.size(); ++f) {
                    fields[f].m_bOnlyExtra = true;
                    for (const auto& [label, type] : kRetypes)
                        fields[f].m_Extra.push_back({label, type});
                }
            }
            if (!chosen[k])
                continue;
            const std::size_t first = fields.size();
            for (const EntryField& f : rela ? std::span<const EntryField>(kRelocation)
                                            : std::span<const EntryField>(kSymbol))
                add(prefix + std::to_string(k) + "_" + f.name, entry + f.at, f.width);
            // A relocation's type made R_X86_64_RELATIVE (its symbol kept)
            // or, for the retyped ones, each other type, and its symbol made
            // another entry's.
            if (rela && fields.size() == first + std::size(kRelocation)) {
                fields[first + 1].m_Extra.push_back({"relative", 8});
                if (retyped)
                    for (const auto& [label, type] : kRetypes)
                        fields[first + 1].m_Extra.push_back({label, type});
                fields[first + 2].m_Extra.push_back(
                    {"othersym", OtherSymbol(b, static_cast<std::size_t>(offset), entries, k)});
            }
        }
    }
    return fields;
}

struct Damage {
    std::string m_strName;
    Field m_Field;
    uint64_t m_nValue = 0;
};

std::vector<Damage> Damages(const Bytes& b, std::size_t perType)
{
    std::vector<Damage> damages;
    for (const Field& f : Fields(b, perType)) {
        const uint64_t v = Get(b, f.m_nAt, f.m_nWidth);
        const uint64_t ones = f.m_nWidth == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * f.m_nWidth)) - 1;
        std::vector<std::pair<std::string, uint64_t>> values;
        if (!f.m_bOnlyExtra)
            values = {{"0", 0},
                      {"minus16", (v - 16) & ones},
                      {"plus16", (v + 16) & ones},
                      {"ones", ones}};
        for (const auto& extra : f.m_Extra) {
            bool tried = false;
            for (const auto& value : values)
                tried = tried || value.second == extra.second;
            if (!tried)
                values.push_back(extra);
        }
        for (const auto& [label, value] : values)
            if (value != v)
                damages.push_back({f.m_strName + "_" + label, f, value});
    }
    return damages;
}

bool ReadLibrary(const std::string& path, Bytes* out)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kLibraryMax) {
        std::fprintf(stderr, "libdamage: %s: %s\n", path.c_str(),
                     ec ? ec.message().c_str() : "larger than 256 MiB");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "libdamage: %s: could not be read\n", path.c_str());
        return false;
    }
    return true;
}

// Writes the damaged copy, executable by its owner -> false, said with the
// reason, when it could not be written whole (what was written is removed).
bool Write(const std::string& path, const Bytes& b)
{
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    out.close();
    const int nError = errno;
    std::error_code ec;
    if (out)
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    if (!out || ec) {
        std::fprintf(stderr, "libdamage: cannot write %s: %s\n", path.c_str(),
                     ec ? ec.message().c_str()
                        : (nError != 0 ? std::strerror(nError) : "a write to it failed"));
        fs::remove(path, ec);
        return false;
    }
    return true;
}

// Starts the command with the damaged copy ("{}" in an argument) in a
// process group of its own, its standard streams on /dev/null -> its process
// number, or -1 with the reason.
pid_t Start(const std::vector<std::string>& command, const std::string& copy, std::string* pWhy)
{
    std::vector<std::string> args;
    for (std::string a : command) {
        for (std::size_t at = a.find("{}"); at != std::string::npos; at = a.find("{}", at + copy.size()))
            a.replace(at, 2, copy);
        args.push_back(a);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        *pWhy = std::string("not started: ") + std::strerror(spawned);
        return -1;
    }
    return pid;
}

// How a run ended: "0", "1", "status N" or "signal N"; its group is ended.
std::string Ending(pid_t pid, int status)
{
    ::kill(-pid, SIGKILL);
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    const int code = WEXITSTATUS(status);
    return code == 0 || code == 1 ? std::to_string(code) : "status " + std::to_string(code);
}

// One run under way: its damage, the folder of its copy, its end of time.
struct Run {
    pid_t m_nPid = -1;
    std::size_t m_nDamage = 0;
    std::string m_strFolder;
    std::chrono::steady_clock::time_point m_End;
};

// Reads "-jobs N" and "-entries N" before the mode's arguments -> false on a
// bad value.
bool Options(int* pArg, int argc, char** argv, int* pJobs, std::size_t* pEntries)
{
    while (*pArg + 1 < argc && argv[*pArg][0] == '-') {
        const std::string name = argv[*pArg];
        char* end = nullptr;
        const long value = std::strtol(argv[*pArg + 1], &end, 10);
        if (*end != 0 || value < 1 || value > 100000 || (name == "-jobs" && value > 64))
            return false;
        if (name == "-jobs")
            *pJobs = static_cast<int>(value);
        else if (name == "-entries")
            *pEntries = static_cast<std::size_t>(value);
        else
            return false;
        *pArg += 2;
    }
    return true;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: libdamage check <library>...\n"
                 "       libdamage make [-entries N] <library> <folder>\n"
                 "       libdamage run [-jobs N] [-entries N] <library> <seconds> <program> "
                 "<argument>... ({} is the copy)\n");
    return 2;
}

// The program: its status.
int RunProgram(int argc, char** argv)
{
    // A copy past the file-size limit fails like one on a full disk.
    crt::FailWritesPastFileSizeLimit();
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    if (mode == "check") {
        int status = 0;
        for (int i = 2; i < argc; ++i) {
            const libfile::LibraryCheck check = libfile::CheckSharedLibraryFile(argv[i]);
            std::printf("%s: %s\n", argv[i], check.m_bOk ? "ok" : check.m_strReason.c_str());
            status = check.m_bOk ? status : 1;
        }
        return status;
    }
    int arg = 2, jobs = 1;
    std::size_t entries = 0;
    if (!Options(&arg, argc, argv, &jobs, &entries) || arg >= argc)
        return Usage();
    const std::string path = argv[arg];
    Bytes library;
    if (!ReadLibrary(path, &library))
        return 1;
    const std::vector<Damage> damages = Damages(library, entries);
    if (mode == "make" && argc == arg + 2) {
        const fs::path folder = argv[arg + 1];
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "libdamage: cannot make %s: %s\n", folder.c_str(),
                         ec.message().c_str());
            return 1;
        }
        for (const Damage& d : damages) {
            Bytes copy = library;
            Put(&copy, d.m_Field.m_nAt, d.m_Field.m_nWidth, d.m_nValue);
            if (!Write((folder / (d.m_strName + ".so")).string(), copy))
                return 1;
        }
        std::printf("%zu damages written to %s\n", damages.size(), folder.c_str());
        return 0;
    }
    if (mode != "run" || argc < arg + 3)
        return Usage();
    const int seconds = std::atoi(argv[arg + 1]);
    if (seconds <= 0 || seconds > 3600)
        return Usage();
    const std::vector<std::string> command(argv + arg + 2, argv + argc);
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    std::string folder = ((ec ? fs::path("/tmp") : temp) / "libdamage.XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "libdamage: no scratch folder %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::vector<Run> running;
    // A failure ends the runs under way and removes the scratch folder.
    auto fail = [&] {
        for (const Run& run : running) {
            ::kill(-run.m_nPid, SIGKILL);
            ::waitpid(run.m_nPid, nullptr, 0);
        }
        fs::remove_all(folder, ec);
        return 1;
    };
    // Each job writes its copy, named as the library, into a folder of its own.
    std::vector<std::string> free;
    for (int j = 0; j < jobs; ++j) {
        free.push_back(folder + "/" + std::to_string(j));
        if (fs::create_directories(free.back(), ec); ec) {
            std::fprintf(stderr, "libdamage: cannot make %s: %s\n", free.back().c_str(),
                         ec.message().c_str());
            return fail();
        }
    }
    const std::string name = fs::path(path).filename().string();
    std::map<std::string, int> counts;
    std::vector<std::string> fatal;
    std::size_t refused = 0, passedAndFatal = 0;
    std::vector<bool> passes(damages.size(), false);
    auto finish = [&](const Run& run, const std::string& end) {
        ++counts[end];
        if (end.rfind("signal", 0) == 0 || end == "limit") {
            const Damage& d = damages[run.m_nDamage];
            fatal.push_back(d.m_strName + ": " + end +
                            (passes[run.m_nDamage] ? " (passes the check)" : ""));
            passedAndFatal += passes[run.m_nDamage] ? 1 : 0;
        }
        free.push_back(run.m_strFolder);
    };
    std::size_t next = 0;
    while (next < damages.size() || !running.empty()) {
        while (next < damages.size() && !free.empty()) {
            const Damage& d = damages[next];
            Bytes damaged = library;
            Put(&damaged, d.m_Field.m_nAt, d.m_Field.m_nWidth, d.m_nValue);
            passes[next] = libfile::CheckSharedLibraryBytes(damaged.data(), damaged.size()).m_bOk;
            refused += passes[next] ? 0 : 1;
            Run run{-1, next++, free.back(), {}};
            free.pop_back();
            const std::string copy = run.m_strFolder + "/" + name;
            if (!Write(copy, damaged))
                return fail();
            std::string why;
            run.m_nPid = Start(command, copy, &why);
            run.m_End = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            if (run.m_nPid < 0)
                finish(run, why);
            else
                running.push_back(run);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (std::size_t i = 0; i < running.size();) {
            const Run& run = running[i];
            int status = 0;
            const pid_t r = ::waitpid(run.m_nPid, &status, WNOHANG);
            std::string end;
            if (r == run.m_nPid) {
                end = Ending(run.m_nPid, status);
            } else if (r < 0 && errno != EINTR) {
                end = "lost";
            } else if (std::chrono::steady_clock::now() >= run.m_End) {
                ::kill(-run.m_nPid, SIGKILL);
                ::waitpid(run.m_nPid, &status, 0);
                end = "limit";
            } else {
                ++i;
                continue;
            }
            finish(run, end);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    fs::remove_all(folder, ec);
    std::printf("%zu one-field damages of %s (%zu refused by the library check)\n", damages.size(),
                path.c_str(), refused);
    for (const auto& [end, n] : counts)
        std::printf("  %-12s %d\n", end.c_str(), n);
    for (const std::string& f : fatal)
        std::printf("ended by a signal or the limit: %s\n", f.c_str());
    std::printf("passed the check and ended by a signal or the limit: %zu\n", passedAndFatal);
    return fatal.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard descriptor stays closed
    // to reads and writes, and no file of the program's own takes its number.
    crt::HoldClosedStandardDescriptors();
    return crt::CloseStandardOutput("libdamage", RunProgram(argc, argv));
}
