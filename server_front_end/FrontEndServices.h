#pragma once
// What the front end asks of its platform, passed in so that tests can
// script it: the millisecond tick and the sleep of the worker, message
// boxes, the set-up program, the server library's loader and the end of
// the process.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Message box kinds and answers.
enum class BoxKind { Stop, Warning, Question };
enum class BoxAnswer { Ok, Yes, No };

// How the set-up program ended.
struct SetupOutcome {
    // Stopped: a stop signal came during the wait, and the program was ended.
    enum Kind { Exited, NotStarted, TimedOut, Stopped };
    Kind m_nKind = NotStarted;
    int32_t m_nExitCode = 0;  // Exited: the program's exit code (-1: ended by a signal)
    int m_nError = 0;         // NotStarted: the system's error number (0: unknown)
    int m_nSignal = 0;        // Exited with -1: the signal that ended it (0: unknown)
    // NotStarted: what is wrong when the system's reason alone misleads (a
    // program that is there but whose interpreter is not); empty otherwise.
    std::string m_sWhy = std::string();
};

// "SIGKILL (Killed)" for a signal number; "signal N" for one without a name.
std::string SignalName(int nSignal);

// Opens the server library file and finds its exports.
class ServerLibraryLoader {
public:
    virtual ~ServerLibraryLoader() = default;
    // Null when it cannot be loaded, with the loader's reason in *pError
    // (without the file's name).
    virtual void* Open(const std::string& sPath, std::string* pError) = 0;
    // Whether the last Open that failed could not try the file at all (the
    // library probe could not be started): the file is not at fault.
    virtual bool LastFailureUntried() const { return false; }
    virtual void* Symbol(void* pLibrary, const char* sName) = 0;
    virtual void Close(void* pLibrary) = 0;
};

// dlopen, dlsym and dlclose; a damaged file (cut short, another machine's)
// is refused before it is mapped, with its reason.
std::unique_ptr<ServerLibraryLoader> MakeSharedLibraryLoader();

struct FrontEndServices {
    // Milliseconds of a clock that wraps at 2^32 (the worker compares
    // differences without sign).
    std::function<uint32_t()> m_TickMs;
    std::function<void(uint32_t nMs)> m_SleepMs;
    std::function<BoxAnswer(const std::string& sText, const std::string& sCaption, BoxKind kind)>
        m_MessageBox;
    // Runs the program with the arguments (the first is the program's name)
    // and waits at most nTimeoutMs for it; a program still running then, or
    // when a stop signal comes, is ended.
    std::function<SetupOutcome(const std::string& sProgram, const std::vector<std::string>& args,
                               uint32_t nTimeoutMs)>
        m_RunSetup;
    // True once a stop signal asked the program to end: the start's waits
    // give up then.
    std::function<bool()> m_StopAsked = [] { return false; };
    // Starts a thread that runs the function; throws std::system_error when
    // the system cannot make one (a memory limit on the process, a limit on
    // processes and threads).
    std::function<std::thread(std::function<void()> fn)> m_StartThread =
        [](std::function<void()> fn) { return std::thread(std::move(fn)); };
    // Ends the process with the status (does not return in the program).
    std::function<void(int nStatus)> m_ExitProcess;
    std::shared_ptr<ServerLibraryLoader> m_pLoader;
    // How long a stop waits for the worker, how long the start waits for the
    // server to host the game and start its first world, and the set-up
    // program's limit.
    uint32_t m_nStopWaitMs = 1000;
    uint32_t m_nStartWaitMs = 10 * 1000;
    uint32_t m_nSetupTimeoutMs = 10 * 60 * 1000;
};

// Writes "KesmirServ: " and the text as a line on standard error: why the
// program ends or goes on without what it was asked for.
void ReportOnStandardError(const std::string& sText);

// The box of a program that nobody answers: Ok, and Yes to a question, at
// once. The dialog has written a stop or warning box's text on standard
// error before it asks.
BoxAnswer AnswerWithoutUser(const std::string& sText, const std::string& sCaption, BoxKind kind);

// The real clock, sleep, set-up runner, library loader and process end; the
// box nobody answers (the program's view sets its own when a user can).
FrontEndServices MakeSystemServices();

// Runs a program without a shell, in a process group of its own (ended
// with this program, see ChildProgram.h; the terminal's foreground group
// while it runs when this program is, given back after; its standard input
// /dev/null when that is the terminal and this program runs in the
// background), and waits for it with a limit. Stopped (Ctrl-Z), it gives
// the terminal back and waits stopped until this program is continued in
// the terminal's foreground (or it is continued from elsewhere), when it
// has the terminal again. At the limit its group (the program and what it
// started) is sent SIGTERM (and SIGCONT), then SIGKILL once the program
// ended or after a second. The exit code is the program's (this platform carries
// its low 8 bits). stopAsked, when given, is looked at during the wait: once
// it is true the group is ended the same way and the outcome is Stopped.
SetupOutcome RunProgramWithLimit(const std::string& sProgram, const std::vector<std::string>& args,
                                 uint32_t nTimeoutMs,
                                 const std::function<bool()>& stopAsked = nullptr);
