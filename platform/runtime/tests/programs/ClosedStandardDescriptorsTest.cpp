// Every program of the build started with standard descriptors closed
// (`<&- >&-`, and `2>&-`): each does its job or says why with its status,
// and each closed descriptor is still held for the program at its end (by
// "/dev/null" opened as a path only, crt::HoldClosedStandardDescriptors), so
// that no file, pipe or socket of its own took the number. The program runs
// traced (ptrace) to the moment it ends, where its descriptors are read from
// /proc before the system closes them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What a descriptor of the ended program was: "closed", "/dev/null (path
// only)", or what it named and its flags.
std::string Descriptor(pid_t pid, int fd)
{
    const std::string sProc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    const fs::path target = fs::read_symlink(sProc + "/fd/" + std::to_string(fd), ec);
    if (ec)
        return "closed";
    std::ifstream info(sProc + "/fdinfo/" + std::to_string(fd));
    std::string sWord;
    unsigned long nFlags = 0;
    while (info >> sWord)
        if (sWord == "flags:")
            info >> std::oct >> nFlags;
    if (target == "/dev/null" && (nFlags & O_PATH) != 0)
        return "/dev/null (path only)";
    std::ostringstream s;
    s << target.string() << " (flags 0" << std::oct << nFlags << ")";
    return s.str();
}

struct Outcome {
    std::string sWhy;        // why it could not be run to its end ("": it was)
    int nStatus = -1;        // its exit status (128 + N: ended by signal N)
    std::string fds[3];      // descriptors 0 to 2 as it ended
    std::string sError;      // what it wrote on standard error (when open)
};

// Runs argv in `folder` with `closed` closed and the environment settings
// added (NAME=VALUE), traced to its end; at most 120 s.
Outcome RunTraced(const std::vector<std::string>& argv, const std::vector<int>& closed,
                  const std::vector<std::string>& env, const fs::path& folder)
{
    Outcome o;
    const fs::path errFile = folder / "stderr.txt";
    bool bErrClosed = false;
    for (const int fd : closed)
        bErrClosed = bErrClosed || fd == STDERR_FILENO;
    const pid_t pid = fork();
    if (pid < 0) {
        o.sWhy = "no child";
        return o;
    }
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int nErr = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (nErr < 0 || dup2(nErr, STDERR_FILENO) < 0)
            _exit(126);
        close(nErr);
        for (const std::string& setting : env)
            putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const int fd : closed)
            close(fd);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(125);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        o.sWhy = WIFEXITED(status) && WEXITSTATUS(status) == 125 ? "no ptrace here"
                                                                  : "it did not start traced";
        return o;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    bool bEndSeen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                o.sWhy = "still running after 120 s";
                return o;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (r != pid)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        int nSignal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            for (int fd = 0; fd <= 2; ++fd)
                o.fds[fd] = Descriptor(pid, fd);
            bEndSeen = true;
        } else if (WSTOPSIG(status) != SIGTRAP) {
            nSignal = WSTOPSIG(status);  // the program's own: it goes on to it
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(nSignal)));
    }
    o.nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!bErrClosed) {
        std::ifstream in(errFile);
        o.sError.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (!bEndSeen)
        o.sWhy = "its end was not seen";
    return o;
}

struct Program {
    const char* name;
    std::vector<std::string> args;   // after the program's path
    std::vector<std::string> env;    // settings added ("@": the scratch folder)
    int nStatus;                     // its status with standard output closed
    const char* sSaid;               // a part of what it says on standard error
    bool bCopy = false;              // run as a copy in the scratch folder
};

std::string PathOf(const std::string& sName)
{
    static const std::vector<std::pair<std::string, std::string>> paths = {
        {"KesmirServ", KESMIRSERV_PROGRAM},
        {"Kesmir", KESMIR_PROGRAM},
        {"zserver", ZSERVER_PROGRAM},
        {"zclient", ZCLIENT_PROGRAM},
        {"netload", NETLOAD_PROGRAM},
        {"encipher", ENCIPHER_PROGRAM},
        {"stampdefs", STAMPDEFS_PROGRAM},
        {"libdamage", LIBDAMAGE_PROGRAM},
        {"engine_frame_bench", ENGINE_FRAME_BENCH_PROGRAM},
        {"talent_bench", TALENT_BENCH_PROGRAM},
        {"ai_bench", AI_BENCH_PROGRAM},
        {"ai_character_bench", AI_CHARACTER_BENCH_PROGRAM},
        {"player_bench", PLAYER_BENCH_PROGRAM},
        {"command_bench", COMMAND_BENCH_PROGRAM},
    };
    for (const auto& [sKnown, sPath] : paths)
        if (sKnown == sName)
            return sPath;
    return "";
}

TEST(ClosedStandardDescriptors, EveryProgramHoldsThemAndDoesItsJobOrSaysWhy)
{
    const std::vector<Program> programs = {
        // Alone in a folder: its set-up program is not there, a failed
        // start, said.
        {"KesmirServ", {}, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=@"}, 1,
         "Praxil.app could not be started", true},
        // Its dialogs on the terminal, each taking its default: it ends.
        {"Kesmir", {"-NOPROCESSCHECK"},
         {"QT_QPA_PLATFORM=offscreen", "HOME=@", "XDG_CONFIG_HOME=@", "XDG_RUNTIME_DIR=@"}, 0, "",
         true},
        {"zserver", {"-frames", "x"}, {}, 2, "usage: zserver"},
        {"zclient", {"-no-such-option"}, {}, 2, ""},
        {"netload", {"--no-such-option"}, {}, 2, ""},
        // Its input and output files take no standard number.
        {"encipher", {"-k", "test", "plain.txt", "secret.enc"}, {}, 0, ""},
        {"stampdefs", {}, {}, 2, ""},
        {"libdamage", {}, {}, 2, ""},
        {"engine_frame_bench", {"--no-such-option"}, {}, 2, ""},
        {"talent_bench", {"--no-such-option"}, {}, 2, ""},
        {"ai_bench", {"--no-such-option"}, {}, 2, ""},
        {"ai_character_bench", {"--no-such-option"}, {}, 2, ""},
        {"player_bench", {"--no-such-option"}, {}, 2, ""},
        {"command_bench", {"--no-such-option"}, {}, 2, ""},
    };
    const fs::path root =
        fs::temp_directory_path() / ("closed_descriptors_" + std::to_string(getpid()));
    for (const Program& p : programs) {
        for (const std::vector<int>& closed : {std::vector<int>{0, 1}, std::vector<int>{0, 1, 2}}) {
            const bool bErrClosed = closed.size() == 3;
            SCOPED_TRACE(std::string(p.name) + (bErrClosed ? " <&- >&- 2>&-" : " <&- >&-"));
            fs::remove_all(root);
            fs::create_directories(root);
            fs::permissions(root, fs::perms::owner_all);
            std::ofstream(root / "plain.txt") << "a line to encipher\n";
            std::string sPath = PathOf(p.name);
            ASSERT_FALSE(sPath.empty());
            if (p.bCopy) {
                fs::copy_file(sPath, root / p.name);
                sPath = (root / p.name).string();
            }
            std::vector<std::string> env;
            for (std::string setting : p.env) {
                if (const size_t at = setting.find('@'); at != std::string::npos)
                    setting.replace(at, 1, root.string());
                env.push_back(setting);
            }
            std::vector<std::string> argv = {sPath};
            argv.insert(argv.end(), p.args.begin(), p.args.end());
            const Outcome o = RunTraced(argv, closed, env, root);
            if (o.sWhy == "no ptrace here") {
                fs::remove_all(root);
                GTEST_SKIP() << "needs ptrace, to read a program's descriptors as it ends";
            }
            EXPECT_EQ(o.sWhy, "");
            EXPECT_EQ(o.nStatus, p.nStatus) << o.sError;
            if (!bErrClosed) {
                EXPECT_NE(o.sError.find(p.sSaid), std::string::npos) << o.sError;
            }
            // Held to its end; standard output may be closed by the program's
            // own end, which writes it out.
            EXPECT_EQ(o.fds[0], "/dev/null (path only)");
            if (o.fds[1] != "closed") {
                EXPECT_EQ(o.fds[1], "/dev/null (path only)");
            }
            if (bErrClosed) {
                EXPECT_EQ(o.fds[2], "/dev/null (path only)");
            }
        }
    }
    fs::remove_all(root);
}

}  // namespace
