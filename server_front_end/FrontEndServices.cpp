#include "FrontEndServices.h"

#include "libfile/LibraryLoad.h"
#include "libfile/TrialOpen.h"
#include "runtime/ChildProgram.h"
#include "runtime/ProgramStart.h"
#include "runtime/RegularFile.h"
#include "runtime/StopSignals.h"
#include "runtime/ThreadFailure.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SharedLibraryLoader final : public ServerLibraryLoader {
public:
    void* Open(const std::string& sPath, std::string* pError) override
    {
        // A cut-short file would be mapped all the same and end the program
        // with SIGBUS at its first touch: it is refused with its reason. What
        // the check cannot see and kills the loader or the library's start-up
        // by a signal ends the probe that opens it first; the probe also
        // makes sure the two exports can be called. The file is opened once,
        // and what the probe opened is what is loaded.
        libfile::PreparedLibrary library = libfile::PrepareLibrary(sPath, {"CreateServer", "DeleteServer"});
        m_bUntried = library.Untried();
        if (!library.Ok()) {
            if (pError != nullptr)
                *pError = library.Reason();
            return nullptr;
        }
        std::string sWhy;
        void* pLibrary = library.Load(&sWhy);
        if (pLibrary == nullptr && pError != nullptr)
            *pError = sWhy;
        return pLibrary;
    }
    void* Symbol(void* pLibrary, const char* sName) override
    {
        return pLibrary != nullptr ? dlsym(pLibrary, sName) : nullptr;
    }
    void Close(void* pLibrary) override { libfile::CloseLibrary(pLibrary); }
    bool LastFailureUntried() const override { return m_bUntried; }

private:
    bool m_bUntried = false;
};

// Waits for the child up to nMs, or until a stop is asked -> true when it
// ended (false also when its end cannot be learnt). It is not collected:
// until then its number (and its process group's) cannot go to another
// process.
bool WaitFor(pid_t pid, uint32_t nMs, const std::function<bool()>& stopAsked)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
        siginfo_t info{};
        const int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid)
            return true;
        if (r != 0 && errno != EINTR)
            return false;  // its end cannot be learnt
        if (std::chrono::steady_clock::now() >= end || (stopAsked && stopAsked()))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

std::string SignalName(int nSignal)
{
    return libfile::SignalName(nSignal);
}

void ReportOnStandardError(const std::string& sText)
{
    std::fprintf(stderr, "KesmirServ: %s\n", sText.c_str());
    std::fflush(stderr);
}

BoxAnswer AnswerWithoutUser(const std::string&, const std::string&, BoxKind kind)
{
    return kind == BoxKind::Question ? BoxAnswer::Yes : BoxAnswer::Ok;
}

std::unique_ptr<ServerLibraryLoader> MakeSharedLibraryLoader()
{
    return std::make_unique<SharedLibraryLoader>();
}

SetupOutcome RunProgramWithLimit(const std::string& sProgram, const std::vector<std::string>& args,
                                 uint32_t nTimeoutMs, const std::function<bool()>& stopAsked)
{
    SetupOutcome out;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program runs in a process group of its own, so that what it starts
    // can be ended with it, with no signal blocked or ignored, whatever this
    // program set for itself; it ends with this program. Started from a
    // terminal, it has the terminal while it runs, so that it can ask there
    // (a read from outside the terminal's foreground group would stop it).
    crt::ChildProgram child;
    child.sProgram = sProgram;
    child.args = args;
    child.nTerminal = crt::TerminalToHand();
    pid_t pid = 0;
    // The start reports a program that is missing or may not be executed.
    const int nError = crt::StartChildProgram(child, &pid);
    if (nError != 0) {
        crt::TakeTerminalBack(child.nTerminal, -1);
        out.m_nError = nError;
        out.m_sWhy = crt::WhyProgramDoesNotStart(sProgram, nError);
        // A program refused at a limit on processes: the likely cause named,
        // inside the sentence the box goes on with.
        std::string sCause = crt::ProcessStartFailureCause(nError);
        if (out.m_sWhy.empty() && !sCause.empty()) {
            sCause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(sCause[0])));
            if (sCause.back() == '.')
                sCause.pop_back();
            out.m_sWhy = std::string(std::strerror(nError)) + " (" + sCause + ")";
        }
        return out;  // NotStarted
    }
    const bool bEnded = WaitFor(pid, nTimeoutMs, stopAsked);
    if (!bEnded) {
        // Neither the program nor anything it started is left running behind
        // the one that started it: its group is asked to end, then killed
        // (the program, not yet collected, keeps the group's number).
        kill(-pid, SIGTERM);
        WaitFor(pid, 1000, nullptr);
        kill(-pid, SIGKILL);
    }
    int nStatus = 0;
    while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    crt::TakeTerminalBack(child.nTerminal, pid);
    if (!bEnded) {
        out.m_nKind =
            stopAsked && stopAsked() ? SetupOutcome::Stopped : SetupOutcome::TimedOut;
        return out;
    }
    out.m_nKind = SetupOutcome::Exited;
    out.m_nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    out.m_nSignal = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
    return out;
}

FrontEndServices MakeSystemServices()
{
    FrontEndServices s;
    const auto start = std::chrono::steady_clock::now();
    s.m_TickMs = [start] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        return static_cast<uint32_t>(static_cast<uint64_t>(ms));
    };
    s.m_SleepMs = [](uint32_t nMs) { std::this_thread::sleep_for(std::chrono::milliseconds(nMs)); };
    s.m_MessageBox = AnswerWithoutUser;
    s.m_StopAsked = [] { return crt::StopSignal() != 0; };
    // A stop signal ends the wait for the set-up program (and the program).
    s.m_RunSetup = [stopAsked = s.m_StopAsked](const std::string& sProgram,
                                               const std::vector<std::string>& args,
                                               uint32_t nTimeoutMs) {
        return RunProgramWithLimit(sProgram, args, nTimeoutMs, stopAsked);
    };
    s.m_ExitProcess = [](int nStatus) {
        std::fflush(nullptr);
        std::_Exit(nStatus);
    };
    s.m_pLoader = MakeSharedLibraryLoader();
    return s;
}
