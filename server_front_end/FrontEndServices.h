#pragma once
// What the front end asks of its platform, passed in so that tests can
// script it: the millisecond tick and the sleep of the worker, message
// boxes, the set-up program, the server library's loader and the end of
// the process.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Message box kinds and answers.
enum class BoxKind { Stop, Warning, Question };
enum class BoxAnswer { Ok, Yes, No };

// How the set-up program ended.
struct SetupOutcome {
    enum Kind { Exited, NotStarted, TimedOut };
    Kind m_nKind = NotStarted;
    int32_t m_nExitCode = 0;  // Exited: the program's exit code
};

// Opens the server library file and finds its exports.
class ServerLibraryLoader {
public:
    virtual ~ServerLibraryLoader() = default;
    virtual void* Open(const std::string& sPath) = 0;  // null when it cannot be loaded
    virtual void* Symbol(void* pLibrary, const char* sName) = 0;
    virtual void Close(void* pLibrary) = 0;
    // Why the last Open gave null, when the loader knows ("<path>: <reason>");
    // empty otherwise.
    virtual std::string LastError() const { return std::string(); }
};

// dlopen, dlsym and dlclose; a damaged file (cut short, another machine's)
// is refused before it is mapped, with its reason in LastError.
std::unique_ptr<ServerLibraryLoader> MakeSharedLibraryLoader();

struct FrontEndServices {
    // Milliseconds of a clock that wraps at 2^32 (the worker compares
    // differences without sign).
    std::function<uint32_t()> m_TickMs;
    std::function<void(uint32_t nMs)> m_SleepMs;
    std::function<BoxAnswer(const std::string& sText, const std::string& sCaption, BoxKind kind)>
        m_MessageBox;
    // Runs the program with the arguments (the first is the program's name)
    // and waits at most nTimeoutMs for it; a program still running then is
    // ended.
    std::function<SetupOutcome(const std::string& sProgram, const std::vector<std::string>& args,
                               uint32_t nTimeoutMs)>
        m_RunSetup;
    // Ends the process with the status (does not return in the program).
    std::function<void(int nStatus)> m_ExitProcess;
    std::shared_ptr<ServerLibraryLoader> m_pLoader;
    // How long a stop waits for the worker, and the set-up program's limit.
    uint32_t m_nStopWaitMs = 1000;
    uint32_t m_nSetupTimeoutMs = 10 * 60 * 1000;
};

// Writes "KesmirServ: " and the text as a line on standard error: why the
// program ends or goes on without what it was asked for.
void ReportOnStandardError(const std::string& sText);

// The real clock, sleep, set-up runner, library loader and process end; no
// message box (it answers Ok and Yes: the program's view sets its own).
FrontEndServices MakeSystemServices();

// Runs a program without a shell (posix_spawn) and waits for it with a
// limit; at the limit it is sent SIGTERM, then SIGKILL after a second.
// This platform carries only the low 8 bits of an exit code: 36 and 37 are
// reported as the set-up program's 12324 and 12325.
SetupOutcome RunProgramWithLimit(const std::string& sProgram, const std::vector<std::string>& args,
                                 uint32_t nTimeoutMs);
