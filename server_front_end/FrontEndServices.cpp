#include "FrontEndServices.h"

#include "libfile/LibraryLoad.h"
#include "libfile/TrialOpen.h"
#include "runtime/ChildProgram.h"
#include "runtime/PlainText.h"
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

// The set-up program's stops. Stopped with the terminal (Ctrl-Z typed at
// its question), it would keep it: a Ctrl-C typed then would reach nobody.
// So the terminal comes back to this program's group, where a Ctrl-C ends
// the start, and the program waits stopped until this program is continued
// in the terminal's foreground (a shell's "fg" after a Ctrl-Z of its own),
// or until the program is continued from elsewhere: it then has the
// terminal again and goes on.
class SetupJob {
public:
    SetupJob(pid_t pid, int nTerminal, std::string sName)
        : m_nPid(pid),
          m_nTerminal(nTerminal),
          m_sName(std::move(sName))
    {
    }
    ~SetupJob() { crt::TakeTerminalBack(m_nTerminal, m_nPid); }
    SetupJob(const SetupJob&) = delete;
    SetupJob& operator=(const SetupJob&) = delete;

    // The program was stopped by nSignal.
    void Stopped(int nSignal)
    {
        const bool bTaken = crt::TakeTerminal(m_nTerminal, m_nPid);
        m_Continues.Continued();  // a SIGCONT before the stop does not count
        if (m_bHeld)
            return;
        m_bHeld = true;
        const std::string sWhat =
            "the set-up program " + m_sName + " was stopped (" + SignalName(nSignal) + ")";
        ReportOnStandardError(
            bTaken ? sWhat + " and gave the terminal back: Ctrl-C ends the start; Ctrl-Z stops "
                             "KesmirServ too, and \"fg\" then goes on with the set-up program."
                   : sWhat + "; it waits, stopped, until \"fg\" brings KesmirServ to the "
                             "terminal's foreground or it is continued, at most its time limit.");
    }

    // The program was continued from elsewhere: it runs, with the terminal
    // when this program can give it.
    void Continued()
    {
        if (!m_bHeld)
            return;
        m_bHeld = false;
        Hand();
    }

    // Looked at during the wait: this program continued in the terminal's
    // foreground continues the stopped program with the terminal.
    void GoOnWhenContinued()
    {
        // Continued by "bg" (not in the foreground), it waits on.
        if (!m_bHeld || !m_Continues.Continued() || !Hand())
            return;
        m_bHeld = false;
        kill(-m_nPid, SIGCONT);
        ReportOnStandardError("the set-up program " + m_sName + " goes on with the terminal.");
    }

private:
    // Gives the program the terminal when this program is in its foreground
    // -> whether it was given.
    bool Hand()
    {
        if (m_nTerminal < 0)
            m_nTerminal = crt::TerminalToHand();
        return crt::HandTerminal(m_nTerminal, m_nPid);
    }

    const pid_t m_nPid;
    int m_nTerminal;
    const std::string m_sName;
    bool m_bHeld = false;
    crt::ContinueWatch m_Continues;
};

// Waits for the child up to nMs, or until a stop is asked -> true when it
// ended (false also when its end cannot be learnt). It is not collected:
// until then its number (and its process group's) cannot go to another
// process. With pJob, its stops and continues are passed on to it.
bool WaitFor(pid_t pid, uint32_t nMs, const std::function<bool()>& stopAsked,
             SetupJob* pJob = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    const int nWhat = WEXITED | (pJob != nullptr ? WSTOPPED | WCONTINUED : 0);
    for (;;) {
        siginfo_t info{};
        const int r = waitid(P_PID, static_cast<id_t>(pid), &info, nWhat | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) {
            if (info.si_code == CLD_EXITED || info.si_code == CLD_KILLED ||
                info.si_code == CLD_DUMPED)
                return true;
            // A stop or a continue: its report is taken, the program runs on.
            siginfo_t taken{};
            waitid(P_PID, static_cast<id_t>(pid), &taken,
                   (info.si_code == CLD_CONTINUED ? WCONTINUED : WSTOPPED) | WNOHANG);
            if (pJob != nullptr && info.si_code == CLD_STOPPED)
                pJob->Stopped(info.si_status);
            else if (pJob != nullptr && info.si_code == CLD_CONTINUED)
                pJob->Continued();
        }
        if (r != 0 && errno != EINTR)
            return false;  // its end cannot be learnt
        if (std::chrono::steady_clock::now() >= end || (stopAsked && stopAsked()))
            return false;
        if (pJob != nullptr)
            pJob->GoOnWhenContinued();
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
    // Started in the background, this program cannot give it the terminal: a
    // question asked there reads an end of input instead of stopping the
    // program by SIGTTIN where no shell can continue it.
    child.bNullInput = child.nTerminal < 0 && crt::InputIsTerminalOfOthers();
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
            sCause[0] = crt::AsciiLower(sCause[0]);
            if (sCause.back() == '.')
                sCause.pop_back();
            out.m_sWhy = std::string(std::strerror(nError)) + " (" + sCause + ")";
        }
        return out;  // NotStarted
    }
    int nStatus = 0;
    bool bEnded = false;
    {
        SetupJob job(pid, child.nTerminal, args.empty() ? sProgram : args.front());
        bEnded = WaitFor(pid, nTimeoutMs, stopAsked, &job);
        if (!bEnded) {
            // Neither the program nor anything it started is left running
            // behind the one that started it: its group is asked to end
            // (continued, when it was stopped, to take the signal), then
            // killed (the program, not yet collected, keeps the group's
            // number).
            kill(-pid, SIGTERM);
            kill(-pid, SIGCONT);
            WaitFor(pid, 1000, nullptr);
            kill(-pid, SIGKILL);
        }
        while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
        }
    }  // the terminal comes back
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
