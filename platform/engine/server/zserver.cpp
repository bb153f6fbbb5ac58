// zserver: runs a game object module on the stand-in engine.
//
//   zserver [-module <object.zko>] [-rez <folder>]... [-world <name>]
//           [-frames <n>] [-frametime <seconds>] [-fast] [-multiplayer]
//           [+<var> <value>]... [-client] [-client-talents a,b,c]
//           [-client-upload <name>=<file>]... [-client-script <file>]
//           [-require-ready] [-report-effects] [-scenario <folder>]
//           [-watch <object name>]... [-report-var <name>]... [-report-gravity]
//           [-net [-port <n>] [-bind <address>] [-max-players <n>]
//                 [-peers-per-address <n>]] [-host] [-report-load <frames>]
//
// Loads the module with dlopen (SetInstanceHandle, ObjectDLLSetup,
// GetServerShellVersion, GetServerShellFunctions), creates the shell, sets
// the console variables and runs the frames (-frames, 100 by default; with
// -net, until a signal ends the run, as a server does), printing the console
// as it goes. Frames are paced in real time at their length (a server people
// connect to); with -fast they run as fast as they can. Either way the
// engine's clock advances by the frame length each frame, so both runs are
// the same run.
//
// Without -client the world is loaded and started by the host. A run given
// no world (no -world, -multiplayer, -client or scenario that names one)
// says so on the console ("zserver: no world runs: ...") and runs its
// frames empty, as a module's load check does. With -client
// one local test client (platform/client) joins through its link: in single
// player it asks for the world itself (CMSG_START_WORLD at 0 s, unless its
// script says otherwise). With -multiplayer the module's multiplayer shell
// starts the worlds of its list ("-world" is refused), the server program
// prints "zserver: world '<name>' started at <t> s" as each starts, and the
// clients enter once a world runs, each giving its script's player name
// ("name" at 0 s) as its enter data; a scenario's "client2.txt" adds a
// second client with that script. The clients' reports go to the console.
// When the module says that no world of its list could be started, the
// program ends at once with status 1 and says so on standard error (the
// console lines before it name each world and why). At the end one line
// reports the client's handshake. The exit status is non-zero when the
// world did not start, when the client was refused, or (with
// -require-ready) when the client is not ready.
//
// -report-effects lists at the end every object that carries a special
// effect (name, class, effect type; a beam's target serial with the marker
// that has it), every sound started, and each client's gathered objects.
//
// -watch <object name> (repeatable) prints the object's position whenever it
// has moved more than a unit since its last line (and where it stops), and
// one line whenever a portal's flags change (Watcher.h has the lines).
// -watch <name>@<t1>,<t2>,...[/<units>] prints the object's position at those
// game times (failing the run when it moved less than the units between the
// first and the last); -watch class:<class>[@<times>] prints the count and
// positions of the objects of a class.
//
// -report-var <name> (repeatable) prints the console variable's text
// whenever it changes while a level runs ("zserver: var <name> = '<text>'");
// -report-gravity prints the world gravity the same way
// ("zserver: world gravity (x, y, z)").
//
// -net hosts the game on the network (ENet over UDP, engine/Transport.h):
// clients join from other processes (zclient) on the game port (-port; by
// default "Server"/"Port" of "..\MultiPlaySettings.txt", 27888 when it is 0
// or missing; -port 0 takes any free port) of the address (-bind, default
// 127.0.0.1), at most -max-players at once (default "Server"/"MaxPlayers",
// as the multiplayer shell resolves it), at most -peers-per-address
// connections from one address (default 4; a machine that runs many
// clients of its own raises it). The host starts before the shell,
// so the shell lists the real port. The line "zserver: hosting on
// <address>:<port> for <n> players" says where, and "zserver: client <n>
// ready" comes when a client's join handshake completed. Frames are paced in
// real time: -fast is refused with -net; between frames the server serves
// its socket rather than sleeping, so datagrams are read as they come.
//
// SIGINT or SIGTERM ends the run after the frame under way ("zserver:
// ending on signal <n>"); the wait between frames looks for it every 50 ms,
// so a long -frametime (0.001 to 60 s) does not hold the end. A -net server
// without -frames runs until then (a stop after some frames would look to
// its clients like a dropped connection). With -net every client is told the server is
// ending (ENet's disconnect, sent at its link's pace until acknowledged, at most
// kEndSeconds) and the port is freed before the program exits.
//
// -report-load <frames> measures the work of each frame (the clients' turn
// and the engine's frame, not the pacing's sleep) and prints per round of
// that many frames "zserver: load round <r>: frame work median <ms> ms, 95th
// percentile <ms> ms, max <ms> ms", and the resident memory
// ("zserver: resident memory after round 1: <KiB> KiB", and "... at the end")
// from /proc/self/status.
//
// -host installs a host program of the server's own (HostProgram.h): it
// prints each host message of the module ("zserver: host: ...") and runs
// the timed host actions of a scenario's "host.txt" (level commands and
// console lines, as a dedicated server front end sends them).
//
// -scenario <folder> runs a scenario: the folder's "options" file holds more
// of these arguments, "client.txt" the client's script and "expected.txt"
// the console lines expected, in order (each must be contained in a line
// that comes after the previous one's; a line "once <text>" must moreover
// come in no other console line); its world files are found in the
// folder. The run then fails, with the scenario's name and the first
// expected line that did not come, exactly when a line is missing.
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "engine/ModuleLoader.h"
#include "engine/NetworkSetup.h"
#include "engine/Transport.h"

#include "ClientScript.h"
#include "HostProgram.h"
#include "Multiplayer/MultiplayerSettings.h"
#include "Protocol/JoinProtocol.h"
#include "Protocol/MessageIds.h"
#include "TestClient.h"
#include "Watcher.h"
#include "runtime/PlainText.h"
#include "runtime/FileSizeSignal.h"
#include "runtime/RegularFile.h"
#include "runtime/StandardOutput.h"
#include "runtime/StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

// The console on standard output. A write that fails (a full device, a
// closed output) is said once on standard error and fails the run; a
// reader that is gone (the pipe's far end closed: a write's EPIPE, or seen
// between frames) also ends the run as a stop signal does, so the clients
// are told and the port freed. A terminal there that hangs up (the terminal
// closed; its writes fail with EIO) brings the run the hang-up's own signal,
// SIGHUP, at once: it ends as on that signal, with status 0, and the lines
// the terminal could not take are no failure. Where SIGHUP is ignored
// (nohup) the run goes on and the lost console fails it as any other.
class ConsoleOut {
public:
    // Called at the start: whether standard output is a terminal (one that
    // hung up no longer says so).
    void NoteTerminal() { m_bTerminal = isatty(STDOUT_FILENO) == 1; }
    void Line(const std::string& sLine)
    {
        if (std::fputs(sLine.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF)
            Failed(errno);
    }
    void Flush()
    {
        if (std::fflush(stdout) == EOF)
            Failed(errno);
    }
    // Looks whether the reader of a pipe on standard output is gone.
    void LookForReader()
    {
        pollfd p{STDOUT_FILENO, 0, 0};
        if (m_bReaderGone || m_bHungUp || poll(&p, 1, 0) != 1)
            return;
        if (m_bTerminal && (p.revents & (POLLHUP | POLLERR)) != 0)
            Failed(EIO);
        else if ((p.revents & POLLERR) != 0)
            Failed(EPIPE);
    }
    bool HasFailed() const { return m_bFailed; }
    bool ReaderGone() const { return m_bReaderGone; }
    // True once the terminal of the console hung up.
    bool HungUp() const { return m_bHungUp; }

private:
    void Failed(int nError)
    {
        if (m_bTerminal && nError == EIO && !m_bHungUp) {
            m_bHungUp = true;
            std::raise(SIGHUP);
        }
        // Lines lost to a hang-up that ends the run are the hang-up's.
        if (m_bHungUp && crt::StopSignal() == SIGHUP) {
            std::clearerr(stdout);
            return;
        }
        if (!m_bFailed && nError == EPIPE)
            std::fprintf(stderr, "zserver: the console's reader is gone (standard output: %s): "
                                 "the run ends\n",
                         std::strerror(nError));
        else if (!m_bFailed)
            std::fprintf(stderr, "zserver: the console cannot be written to standard output: %s\n",
                         std::strerror(nError));
        m_bFailed = true;
        m_bReaderGone = m_bReaderGone || nError == EPIPE;
        std::clearerr(stdout);
    }

    bool m_bFailed = false;
    bool m_bReaderGone = false;
    bool m_bTerminal = false;
    bool m_bHungUp = false;
};

ConsoleOut g_Console;

// The run is to end: a stop signal came, or the console's reader is gone.
bool Stopping()
{
    g_Console.LookForReader();
    return crt::StopSignal() != 0 || g_Console.ReaderGone();
}

// The line that says which signal ends the run (a reader gone said so).
void ReportStopping(engine::Engine& eng)
{
    if (crt::StopSignal() != 0)
        eng.ConsolePrintf("zserver: ending on signal %d", crt::StopSignal());
    // The console's terminal is gone: the line goes to standard error too
    // (a log where it is not the same terminal).
    if (crt::StopSignal() != 0 && g_Console.HungUp())
        std::fprintf(stderr, "zserver: ending on signal %d\n", crt::StopSignal());
}

// The longest piece of a wait between two looks at the stop signal.
constexpr double kStopLookSeconds = 0.05;

// Waits fSeconds through wait(slice) in slices of at most kStopLookSeconds,
// ending early once a stop signal came (or the console's reader went).
template <typename WaitFn>
void WaitUnlessStopped(double fSeconds, WaitFn wait)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(fSeconds);
    while (!Stopping()) {
        const double left =
            std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0.0)
            break;
        wait(std::min(left, kStopLookSeconds));
    }
}

// The bounds of the numbers the command line takes, as the usage states them.
constexpr int kMostPort = 65535;
constexpr int kMostPeersPerAddress = 4095;
constexpr int kMostReportLoadFrames = 1000000;

// Names the word at fault ("zserver: <why>"), then prints the usage -> 2.
int Usage(const std::string& sWhy)
{
    std::fprintf(stderr, "zserver: %s\n", sWhy.c_str());
    std::fprintf(stderr,
                 "usage: zserver [-module <object.zko>] [-rez <folder>]... [-world <name>] "
                 "[-frames <n, 0 to %d>] [-frametime <s, 0.001 to 60>] [-fast] [-multiplayer] "
                 "[+<var> <value>]... "
                 "[-client] [-client-talents a,b,c] [-client-upload <name>=<file>]... "
                 "[-client-script <file>] [-require-ready] [-report-effects] "
                 "[-scenario <folder>] [-watch <object name>]... [-report-var <name>]... "
                 "[-report-gravity] [-net [-port <n, 0 to %d>] [-bind <IPv4 address>] "
                 "[-max-players <n, 1 to %u>] [-peers-per-address <n, 1 to %d>]] "
                 "[-host] [-report-load <frames, 1 to %d>]\n",
                 std::numeric_limits<int>::max(), kMostPort, engine::kMostNetPlayers,
                 kMostPeersPerAddress, kMostReportLoadFrames);
    return 2;
}

// The frames of a run without -frames and without -net.
constexpr int kDefaultFrames = 100;

struct Options {
    std::string modulePath = "object.zko", world;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> vars;
    int frames = -1;  // -1: not given (kDefaultFrames, or until a signal with -net)
    float frameTime = 0.05f;
    bool fast = false, multiplayer = false, withClient = false, requireReady = false;
    bool reportEffects = false;
    std::vector<std::string> talents;
    std::map<std::string, std::string> uploads;
    std::string scriptFile;
    std::string scenario;  // the folder
    std::vector<std::string> watch;
    std::vector<std::string> reportVars;
    bool reportGravity = false;
    bool net = false;
    int port = -1;  // -1: the multiplayer settings' port
    std::string bind = "127.0.0.1";
    int maxPlayers = -1;  // -1: the multiplayer settings' maximum
    int peersPerAddress = 0;  // 0: the network host's own
    int reportLoadFrames = 0;
    bool host = false;  // a host program takes the module's host messages
};

// The frame length's range in seconds: a frame of no length would spin the
// processor and stop the engine's clock; one past a minute is no frame.
constexpr double kMinFrameSeconds = 0.001;
constexpr double kMaxFrameSeconds = 60.0;

// A number of seconds from lo to hi -> false otherwise (also for text that
// is no number, or not wholly one, and for nan).
bool ParseSeconds(const std::string& sText, double lo, double hi, float* pOut)
{
    char* pEnd = nullptr;
    const double f = crt::ReadDouble(sText.c_str(), &pEnd);
    if (sText.empty() || *pEnd != 0 || !(f >= lo && f <= hi))
        return false;
    *pOut = static_cast<float>(f);
    return true;
}

// A whole number from lo to hi -> false otherwise.
bool ParseCount(const std::string& sText, int lo, int hi, int* pOut)
{
    char* pEnd = nullptr;
    const long n = std::strtol(sText.c_str(), &pEnd, 10);
    if (sText.empty() || *pEnd != 0 || n < lo || n > hi)
        return false;
    *pOut = static_cast<int>(n);
    return true;
}

// The options that take a value (the word after them).
bool TakesValue(const std::string& a)
{
    static const char* const kOptions[] = {"-module",
                                           "-rez",
                                           "-world",
                                           "-frames",
                                           "-frametime",
                                           "-client-talents",
                                           "-client-script",
                                           "-watch",
                                           "-report-var",
                                           "-port",
                                           "-bind",
                                           "-max-players",
                                           "-peers-per-address",
                                           "-report-load",
                                           "-scenario",
                                           "-client-upload"};
    for (const char* o : kOptions) {
        if (a == o)
            return true;
    }
    return a.size() > 1 && a[0] == '+';
}

// The refusal of a number outside its bounds (or not wholly a number).
std::string NotACount(const std::string& sOption, const std::string& sValue, long lo, long hi)
{
    return sOption + " '" + sValue + "': not a whole number from " + std::to_string(lo) + " to " +
           std::to_string(hi);
}

// Reads the arguments into *o -> 0, or the exit status for a bad one.
int ParseArguments(const std::vector<std::string>& args, Options* o)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // A whole number from lo to hi into *pOut -> false after the usage
        // naming the value at fault.
        const auto count = [&](int lo, int hi, int* pOut) {
            if (ParseCount(args[++i], lo, hi, pOut))
                return true;
            Usage(NotACount(a, args[i], lo, hi));
            return false;
        };
        if (a == "-module" && hasValue) {
            o->modulePath = args[++i];
        } else if (a == "-rez" && hasValue) {
            o->folders.push_back(args[++i]);
        } else if (a == "-world" && hasValue) {
            o->world = args[++i];
        } else if (a == "-frames" && hasValue) {
            if (!count(0, std::numeric_limits<int>::max(), &o->frames))
                return 2;
        } else if (a == "-frametime" && hasValue) {
            if (!ParseSeconds(args[++i], kMinFrameSeconds, kMaxFrameSeconds, &o->frameTime))
                return Usage("-frametime '" + args[i] +
                             "': not a number of seconds from 0.001 to 60");
        } else if (a == "-fast") {
            o->fast = true;
        } else if (a == "-multiplayer") {
            o->multiplayer = true;
        } else if (a == "-client") {
            o->withClient = true;
        } else if (a == "-require-ready") {
            o->requireReady = true;
        } else if (a == "-report-effects") {
            o->reportEffects = true;
        } else if (a == "-client-talents" && hasValue) {
            o->talents = testclient::SplitCommas(args[++i]);
        } else if (a == "-client-script" && hasValue) {
            o->scriptFile = args[++i];
        } else if (a == "-watch" && hasValue) {
            o->watch.push_back(args[++i]);
        } else if (a == "-report-var" && hasValue) {
            o->reportVars.push_back(args[++i]);
        } else if (a == "-report-gravity") {
            o->reportGravity = true;
        } else if (a == "-net") {
            o->net = true;
        } else if (a == "-port" && hasValue) {
            if (!count(0, kMostPort, &o->port))
                return 2;
        } else if (a == "-bind" && hasValue) {
            o->bind = args[++i];
        } else if (a == "-max-players" && hasValue) {
            if (!count(1, static_cast<int>(engine::kMostNetPlayers), &o->maxPlayers))
                return 2;
        } else if (a == "-peers-per-address" && hasValue) {
            if (!count(1, kMostPeersPerAddress, &o->peersPerAddress))
                return 2;
        } else if (a == "-report-load" && hasValue) {
            if (!count(1, kMostReportLoadFrames, &o->reportLoadFrames))
                return 2;
        } else if (a == "-host") {
            o->host = true;
        } else if (a == "-scenario" && hasValue) {
            o->scenario = args[++i];
        } else if (a == "-client-upload" && hasValue) {
            const std::string& upload = args[++i];
            const size_t eq = upload.find('=');
            if (eq == std::string::npos)
                return Usage("-client-upload '" + upload + "': not <name>=<file>");
            std::string text;
            const crt::FileResult read =
                crt::ReadRegularFile(upload.substr(eq + 1), testclient::kMaxScriptFileBytes, &text);
            if (!read.Ok()) {
                std::fprintf(stderr, "zserver: cannot read %s: %s\n", upload.substr(eq + 1).c_str(),
                             read.m_sWhy.c_str());
                return 1;
            }
            o->uploads[upload.substr(0, eq)] = text;
        } else if (a.size() > 1 && a[0] == '+' && hasValue) {
            o->vars.emplace_back(a.substr(1), args[++i]);
        } else if (TakesValue(a)) {
            return Usage(a + " needs a value");
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }
    if (o->net && o->fast) {
        std::fprintf(stderr, "zserver: -fast cannot be used with -net (clients need frames in "
                             "real time)\n");
        return 2;
    }
    if (o->multiplayer && !o->world.empty()) {
        std::fprintf(stderr, "zserver: -world cannot be given with -multiplayer: the multiplayer "
                             "shell starts the worlds of its list\n");
        return 2;
    }
    return 0;
}

// The multiplayer settings of the working folder, as the shell reads them.
// *pError (when given) says why the file could not be read, empty when it
// was read; a file that cannot be read gives the defaults.
MultiplayerSettings WorkingFolderSettings(std::string* pError = nullptr)
{
    ButeMgr settings;
    if (!settings.ParseFile(kMultiPlaySettingsFile) && pError != nullptr) {
        *pError = settings.GetErrorString().GetString();
        if (pError->empty())
            *pError = std::string(kMultiPlaySettingsFile) + ": cannot be read";
    }
    return ResolveMultiplayerSettings(settings);
}

// The port and maximum of players that -net did not give, from the
// multiplayer settings of the working folder as the shell resolves them.
void ResolveNetDefaults(Options* o)
{
    if (o->port >= 0 && o->maxPlayers >= 0)
        return;
    const MultiplayerSettings s = WorkingFolderSettings();
    if (o->port < 0)
        o->port = s.m_nPort;
    if (o->maxPlayers < 0)
        o->maxPlayers = std::max(s.m_nMaxPlayers, 1);
}

// The resident memory of this process in KiB (VmRSS), 0 when unknown.
long ResidentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// -report-load: the work time of each frame, reported per round.
class LoadReporter {
public:
    LoadReporter(engine::Engine& eng, int nRoundFrames)
        : m_Engine(eng),
          m_nRoundFrames(nRoundFrames)
    {
    }
    bool On() const { return m_nRoundFrames > 0; }
    void Begin() { m_Start = std::chrono::steady_clock::now(); }
    void End()
    {
        if (!On())
            return;
        m_Frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_Start)
                .count());
        if (static_cast<int>(m_Frames.size()) < m_nRoundFrames)
            return;
        ++m_nRound;
        std::sort(m_Frames.begin(), m_Frames.end());
        const size_t n = m_Frames.size();
        m_Engine.ConsolePrintf("zserver: load round %d: frame work median %.3f ms, 95th "
                               "percentile %.3f ms, max %.3f ms",
                               m_nRound, m_Frames[n / 2], m_Frames[std::min(n - 1, n * 95 / 100)],
                               m_Frames.back());
        m_Frames.clear();
        if (m_nRound == 1)
            m_Engine.ConsolePrintf("zserver: resident memory after round 1: %ld KiB",
                                   ResidentKiB());
    }
    void Finish()
    {
        if (On())
            m_Engine.ConsolePrintf("zserver: resident memory at the end: %ld KiB", ResidentKiB());
    }

private:
    engine::Engine& m_Engine;
    int m_nRoundFrames;
    int m_nRound = 0;
    std::vector<double> m_Frames;
    std::chrono::steady_clock::time_point m_Start;
};

// With -net: "zserver: client <n> ready" for every client the server told
// its handshake is complete (read from the captured client messages, which
// are cleared each frame).
void ReportReadyClients(engine::Engine& eng)
{
    for (const engine::CapturedMessage& c : eng.ClientMessages())
        if (c.m_nId == SMSG_JOIN && !c.m_Data.empty() && c.m_Data[0] == JOINSTEP_READY)
            eng.ConsolePrintf("zserver: client %u ready", eng.GetClientNumber(c.m_hClient));
    eng.ClearCaptures();
}

// The player name a script gives before the first frame ("name" at 0 s).
std::string ScriptPlayerName(const testclient::ClientScript& script, const std::string& sDefault)
{
    for (const testclient::ScriptAction& a : script.m_Actions) {
        if (a.m_fAt > 0.0)
            break;
        if (a.m_sAction == "name")
            return a.m_sRest;
    }
    return sDefault;
}

// The lines of a file without comments ('#') and blank lines.
// An expected line that must come exactly once starts with this.
constexpr char kOncePrefix[] = "once ";

std::vector<std::string> Lines(const std::string& sText)
{
    std::vector<std::string> out;
    std::istringstream in(sText);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        out.push_back(line);
    }
    return out;
}

// Prints the reported console variables and the world gravity when they
// change while a level runs.
class WorldReporter {
public:
    WorldReporter(engine::Engine& eng, const Options& o)
        : m_Engine(eng),
          m_Vars(o.reportVars),
          m_bGravity(o.reportGravity)
    {
    }
    void Check()
    {
        if (m_Engine.GetLevelObject() == 0)
            return;
        for (const std::string& sName : m_Vars) {
            const ConVarHandle hVar = m_Engine.FindConsoleVar(sName.c_str());
            const std::string sText = hVar ? m_Engine.ConsoleVarText(hVar) : "";
            auto it = m_Last.find(sName);
            if (it != m_Last.end() && it->second == sText)
                continue;
            m_Last[sName] = sText;
            m_Engine.ConsolePrintf("zserver: var %s = '%s'", sName.c_str(), sText.c_str());
        }
        if (!m_bGravity)
            return;
        Vector v{};
        m_Engine.GetWorldGravity(&v);
        char sText[96];
        std::snprintf(sText, sizeof sText, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
        if (m_sGravity == sText)
            return;
        m_sGravity = sText;
        m_Engine.ConsolePrintf("zserver: world gravity %s", sText);
    }

private:
    engine::Engine& m_Engine;
    std::vector<std::string> m_Vars;
    bool m_bGravity;
    std::map<std::string, std::string> m_Last;
    std::string m_sGravity;
};

// Where the client's player stands, as "(x, y, z)", or false with none.
bool PlayerPosition(engine::Engine& eng, ClientHandle hClient, Vector* pPos)
{
    BaseClass* pPlayer = eng.GetClientPlayer(hClient);
    return pPlayer != nullptr && eng.GetPosition(eng.HandleOf(pPlayer), pPos) == 0;
}

std::string Where(engine::Engine& eng, ClientHandle hClient)
{
    Vector v{};
    if (!PlayerPosition(eng, hClient, &v))
        return "no player";
    char text[96];
    std::snprintf(text, sizeof text, "player at (%.1f, %.1f, %.1f)", v.x, v.y, v.z);
    return text;
}

// Reports the client's script actions as they finish, with where its player
// stands, and checks that a load puts the player back where it stood when
// that name was saved: "load <name>: back where it was saved" once the
// client is ready again, or "NOT back" with the distance. It also reports
// each countdown and exit the client received; after an exit the client
// answered, once it is ready in the new world: "exit to <world>: player at
// start point '<name>'" when its player stands on the floor below that
// start point, else "NOT at start point" with the reason.
class ActionReporter {
public:
    ActionReporter(engine::Engine& eng, testclient::TestClient& client)
        : m_Engine(eng),
          m_Client(client)
    {
    }

    void Report()
    {
        const uint32_t nClient = m_Client.Number();
        for (const auto& out : m_Client.TakeFinished()) {
            const testclient::ScriptAction& a = out.m_Action;
            // The script's time names the action when several of a kind wait.
            m_Engine.ConsolePrintf("zserver: client %u: action %s%s%s: %s; %s; sent at %.3f s",
                                   nClient, a.m_sAction.c_str(), a.m_sRest.empty() ? "" : " ",
                                   a.m_sRest.c_str(), out.m_sResult.c_str(),
                                   Where(m_Engine, m_Client.Handle()).c_str(), a.m_fAt);
            Vector v{};
            if (a.m_sAction == "save" && out.m_bOk) {
                if (PlayerPosition(m_Engine, m_Client.Handle(), &v))
                    m_Saved[a.m_sRest] = v;
                m_ExitChecksSaved[a.m_sRest] = m_ExitChecks;
            }
            if (a.m_sAction == "load" && out.m_bOk) {
                m_LoadChecks.push_back(a.m_sRest);
                RestoreExitChecks(a.m_sRest);
            }
        }
        ReportLevelMessages(nClient);
        Vector v{};
        if (!m_Client.m_bReady || !PlayerPosition(m_Engine, m_Client.Handle(), &v))
            return;
        CheckExits(nClient, v);
        if (m_LoadChecks.empty())
            return;
        for (const std::string& name : m_LoadChecks) {
            const auto it = m_Saved.find(name);
            if (it == m_Saved.end()) {
                m_Engine.ConsolePrintf("zserver: client %u: load %s: no save of that name seen",
                                       nClient, name.c_str());
                continue;
            }
            const float dx = v.x - it->second.x, dy = v.y - it->second.y, dz = v.z - it->second.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            m_Engine.ConsolePrintf(
                "zserver: client %u: load %s: %s (%.2f units from the save)", nClient, name.c_str(),
                d <= 1.0f ? "back where it was saved" : "NOT back where it was saved", d);
        }
        m_LoadChecks.clear();
    }

    // The actions that never had their answer.
    void ReportWaiting()
    {
        if (m_Client.WaitingActions() > 0)
            m_Engine.ConsolePrintf("zserver: client %u: %zu action(s) without an answer",
                                   m_Client.Number(), m_Client.WaitingActions());
        for (const ExitCheck& e : m_ExitChecks)
            m_Engine.ConsolePrintf("zserver: client %u: exit to %s: the client was never ready "
                                   "with a player in the new world",
                                   m_Client.Number(), e.m_sWorld.c_str());
    }

private:
    // One line per countdown and per exit since the last call.
    void ReportLevelMessages(uint32_t nClient)
    {
        for (; m_nCountdowns < m_Client.m_Countdowns.size(); ++m_nCountdowns) {
            const testclient::TestClient::Countdown& c = m_Client.m_Countdowns[m_nCountdowns];
            if (c.m_nMode == 0)
                m_Engine.ConsolePrintf("zserver: client %u: countdown start %.1f s", nClient,
                                       c.m_fSeconds);
            else
                m_Engine.ConsolePrintf("zserver: client %u: countdown stop", nClient);
        }
        for (; m_nExits < m_Client.m_Exits.size(); ++m_nExits) {
            const testclient::TestClient::Exit& e = m_Client.m_Exits[m_nExits];
            m_Engine.ConsolePrintf("zserver: client %u: exit level to '%s' at '%s' (max Kesmir "
                                   "%.1f, max health %.1f, fadeout %u): %s; %s",
                                   nClient, e.m_sWorld.c_str(), e.m_sStartPoint.c_str(),
                                   e.m_fMaxKesmir, e.m_fMaxHealth, e.m_nFadeout,
                                   e.m_bAnswered ? "world asked for" : "not answered",
                                   Where(m_Engine, m_Client.Handle()).c_str());
            if (e.m_bAnswered)
                m_ExitChecks.push_back(
                    {e.m_sWorld, e.m_sStartPoint, m_Client.CountSteps(JOINSTEP_HELLO)});
        }
    }

    // A game saved while an exit's world change was under way (the client
    // not yet ready in the new world) restores that join: the exit is
    // checked again once the client is ready in the restored game. The
    // load's own HELLO has come when its answer does.
    void RestoreExitChecks(const std::string& sSave)
    {
        const auto it = m_ExitChecksSaved.find(sSave);
        if (it == m_ExitChecksSaved.end())
            return;
        const size_t nHellos = m_Client.CountSteps(JOINSTEP_HELLO);
        for (ExitCheck e : it->second) {
            e.m_nHellos = nHellos > 0 ? nHellos - 1 : 0;
            const bool bPending = std::any_of(m_ExitChecks.begin(), m_ExitChecks.end(), [&](const ExitCheck& p) {
                return p.m_sWorld == e.m_sWorld && p.m_sStartPoint == e.m_sStartPoint;
            });
            if (!bPending)
                m_ExitChecks.push_back(std::move(e));
        }
    }

    // Once the client went through the handshake of the new world.
    void CheckExits(uint32_t nClient, const Vector& vPlayer)
    {
        const size_t nHellos = m_Client.CountSteps(JOINSTEP_HELLO);
        for (auto it = m_ExitChecks.begin(); it != m_ExitChecks.end();) {
            if (nHellos <= it->m_nHellos) {
                ++it;
                continue;
            }
            Vector vStart{};
            bool bFound = false;
            const ObjListHandle hList = m_Engine.ListObjectsNamed(it->m_sStartPoint.c_str());
            if (hList != 0) {
                bFound = m_Engine.GetObjectListCount(hList) > 0 &&
                         m_Engine.GetPosition(m_Engine.GetObjectListItem(hList, 0), &vStart) == 0;
                m_Engine.FreeObjectList(hList);
            }
            // On the floor below the start point: within a unit across, and
            // no more than a player's height below it.
            const float dx = vPlayer.x - vStart.x, dz = vPlayer.z - vStart.z;
            const float fAcross = std::sqrt(dx * dx + dz * dz), fBelow = vStart.y - vPlayer.y;
            char where[128];
            std::snprintf(where, sizeof where, "%.2f units across, %.1f below", fAcross, fBelow);
            const std::string sWhy =
                !bFound ? "no start point of that name in the world" : std::string(where);
            const bool bAt = bFound && fAcross <= 1.0f && fBelow >= -1.0f && fBelow <= 64.0f;
            m_Engine.ConsolePrintf("zserver: client %u: exit to %s: %s start point '%s' (%s); %s",
                                   nClient, it->m_sWorld.c_str(),
                                   bAt ? "player at" : "player NOT at", it->m_sStartPoint.c_str(),
                                   sWhy.c_str(), Where(m_Engine, m_Client.Handle()).c_str());
            it = m_ExitChecks.erase(it);
        }
    }

    struct ExitCheck {
        std::string m_sWorld, m_sStartPoint;
        size_t m_nHellos;  // HELLO steps when the exit came
    };
    engine::Engine& m_Engine;
    testclient::TestClient& m_Client;
    std::map<std::string, Vector> m_Saved;
    std::vector<std::string> m_LoadChecks;
    size_t m_nCountdowns = 0, m_nExits = 0;
    std::vector<ExitCheck> m_ExitChecks;
    std::map<std::string, std::vector<ExitCheck>> m_ExitChecksSaved;  // by save name, at the save
};

// The effect type and the first fields of a kept effect message.
struct KeptEffect {
    ObjHandle hObject = 0;
    int nType = -1;      // -1: an empty message
    uint32_t nWord = 0;  // type 6: target serial; type 24: own serial
};

// -report-effects: the objects with an effect, the sounds started and what
// each client's player gathered last.
void ReportEffects(engine::Engine& eng)
{
    std::vector<KeptEffect> kept;
    for (ObjHandle h = eng.NextActiveObject(0); h != 0; h = eng.NextActiveObject(h)) {
        const std::vector<uint8_t> data = eng.GetObjectEffect(h);
        if (data.empty())
            continue;
        KeptEffect k;
        k.hObject = h;
        k.nType = data[0];
        if ((k.nType == 6 || k.nType == 24) && data.size() >= 3)
            k.nWord = data[1] | static_cast<uint32_t>(data[2]) << 8;
        kept.push_back(k);
    }
    auto describe = [&eng](ObjHandle h) {
        const char* sName = eng.GetNameOf(h);
        return std::string(sName != nullptr && sName[0] != '\0' ? sName : "(unnamed)") + " " +
               eng.GetClassName(eng.GetClassOf(h));
    };
    for (const KeptEffect& k : kept) {
        std::string sExtra;
        if (k.nType == 24) {
            sExtra = " serial " + std::to_string(k.nWord);
        } else if (k.nType == 6) {
            std::string sMarker = "no marker";
            for (const KeptEffect& m : kept) {
                if (m.nType == 24 && m.nWord == k.nWord)
                    sMarker = "marker " + std::string(eng.GetNameOf(m.hObject));
            }
            sExtra = " target serial " + std::to_string(k.nWord) + " (" + sMarker + ")";
        }
        eng.ConsolePrintf("zserver: effect: %s type %d%s", describe(k.hObject).c_str(), k.nType,
                          sExtra.c_str());
    }
    for (const engine::SoundRecord& s : eng.Sounds())
        eng.ConsolePrintf("zserver: sound started at %.3f s: %s%s", s.m_fStartTime,
                          s.m_Request.m_sFile,
                          (s.m_Request.m_dwFlags & SOUNDREQ_LOOP) != 0 ? " (looping)" : "");
    for (ClientHandle c = eng.NextClient(0); c != 0; c = eng.NextClient(c)) {
        std::string sList;
        for (ObjHandle h : eng.GatheredObjects(c))
            sList += (sList.empty() ? " " : ", ") + describe(h);
        eng.ConsolePrintf("zserver: client %u: gathered:%s", eng.GetClientNumber(c),
                          sList.empty() ? " nothing" : sList.c_str());
    }
}

// What the run reads before the engine starts: a scenario's expected lines,
// the clients' scripts and the host program's actions.
struct RunInputs {
    std::string scenarioName;
    std::vector<std::string> expected;
    std::vector<testclient::ClientScript> scripts;  // one per client
    std::vector<zserver::HostAction> hostActions;
};

// Reads a file the run may do without: false when it is missing, and also
// (with the reason on standard error and *pStatus 1) when it is there but
// cannot be read, such as a named pipe or a folder of that name.
bool ReadOptionalFile(const std::string& sPath, std::string* pText, int* pStatus)
{
    const crt::FileResult read =
        crt::ReadRegularFile(sPath, testclient::kMaxScriptFileBytes, pText);
    if (read.m_eStatus != crt::FileStatus::Ok && read.m_eStatus != crt::FileStatus::Missing) {
        std::fprintf(stderr, "zserver: cannot read %s: %s\n", sPath.c_str(), read.m_sWhy.c_str());
        *pStatus = 1;
    }
    return read.Ok();
}

// Reads the arguments, a scenario's files and the scripts into *o and *in
// -> 0, or the exit status.
int ReadInputs(const std::vector<std::string>& args, Options* o, RunInputs* in)
{
    if (const int r = ParseArguments(args, o); r != 0)
        return r;
    int status = 0;
    std::string scriptText;
    // A scenario: its options (the command line has the last word over
    // them), script and expected lines.
    if (!o->scenario.empty()) {
        const std::filesystem::path dir = std::filesystem::absolute(o->scenario).lexically_normal();
        in->scenarioName = (dir.has_filename() ? dir : dir.parent_path()).filename().string();
        std::string text;
        if (ReadOptionalFile((dir / "options").string(), &text, &status)) {
            std::vector<std::string> words;
            std::istringstream options(text);
            for (std::string w; options >> w;)
                words.push_back(w);
            words.insert(words.end(), args.begin(), args.end());
            *o = Options();
            if (const int r = ParseArguments(words, o); r != 0)
                return r;
        }
        const crt::FileResult expected = crt::ReadRegularFile(
            (dir / "expected.txt").string(), testclient::kMaxScriptFileBytes, &text);
        if (!expected.Ok()) {
            std::fprintf(stderr, "zserver: scenario %s: no expected.txt in %s (%s)\n",
                         in->scenarioName.c_str(), o->scenario.c_str(), expected.m_sWhy.c_str());
            return 1;
        }
        in->expected = Lines(text);
        if (ReadOptionalFile((dir / "client.txt").string(), &scriptText, &status))
            o->withClient = true;
        o->folders.push_back(o->scenario);
        // "host.txt": the host program's timed actions.
        std::string hostError;
        if (ReadOptionalFile((dir / "host.txt").string(), &text, &status) &&
            !zserver::ParseHostScript(text, &in->hostActions, &hostError)) {
            std::fprintf(stderr, "zserver: host.txt: %s\n", hostError.c_str());
            return 1;
        }
    }
    if (status != 0)
        return status;
    // A server people connect to runs until it is ended; a run of its own
    // has an end.
    if (o->frames < 0 && !o->net)
        o->frames = kDefaultFrames;
    if (!o->scriptFile.empty()) {
        const crt::FileResult read =
            crt::ReadRegularFile(o->scriptFile, testclient::kMaxScriptFileBytes, &scriptText);
        if (!read.Ok()) {
            std::fprintf(stderr, "zserver: cannot read %s: %s\n", o->scriptFile.c_str(),
                         read.m_sWhy.c_str());
            return 1;
        }
    }
    testclient::ClientScript script;
    std::string scriptError;
    if (!scriptText.empty() &&
        !testclient::ClientScript::Parse(scriptText, &script, &scriptError)) {
        std::fprintf(stderr, "zserver: client script: %s\n", scriptError.c_str());
        return 1;
    }
    if (o->withClient && !o->multiplayer && !o->world.empty() && scriptText.empty()) {
        testclient::ScriptAction start;
        start.m_sAction = "start";
        start.m_sRest = o->world;
        script.m_Actions.insert(script.m_Actions.begin(), start);
    }
    if (o->withClient)
        in->scripts.push_back(script);
    // A scenario's "client2.txt" adds a second client with its own script.
    if (!o->scenario.empty()) {
        std::string text2;
        const std::filesystem::path dir = std::filesystem::absolute(o->scenario);
        if (ReadOptionalFile((dir / "client2.txt").string(), &text2, &status)) {
            testclient::ClientScript script2;
            if (!testclient::ClientScript::Parse(text2, &script2, &scriptError)) {
                std::fprintf(stderr, "zserver: client2.txt: %s\n", scriptError.c_str());
                return 1;
            }
            in->scripts.push_back(script2);
        }
    }
    return status;
}

// The engine as the options set it up: console, frame time, resources,
// console variables and the start data.
void SetUpEngine(engine::Engine& eng, const Options& o)
{
    eng.SetConsoleListener([](const std::string& sLine) { g_Console.Line(sLine); });
    // The clients read their links; with -net the frame's messages are kept
    // until its end for the ready lines.
    eng.SetCaptureLimit(o.net ? 1u << 20 : 0);
    eng.SetFrameTime(o.frameTime);
    for (const std::string& f : o.folders)
        eng.AddResourceFolder(f);
    for (const auto& [name, value] : o.vars)
        eng.SetConsoleVar(name.c_str(), value.c_str());
    // A game hosted on the network tells the shell its most players, which
    // the shell's listings name.
    const std::vector<uint8_t> startData =
        WriteStartData(o.multiplayer ? 1 : 0, o.net ? o.maxPlayers : 0);
    eng.SetStartParams(startData.data(), static_cast<uint32_t>(startData.size()));
}

// The most console lines of a failed shell start repeated on standard error.
constexpr size_t kMostReasonLines = 20;

// The module made no shell: why, on standard error -> the exit status.
// `reasons` are the console lines the module printed while it tried.
int NoShell(const Options& o, const std::vector<std::string>& reasons)
{
    if (o.multiplayer) {
        std::string sError;
        const MultiplayerSettings s = WorkingFolderSettings(&sError);
        if (!sError.empty()) {
            std::fprintf(stderr, "zserver: the multiplayer settings could not be read: %s\n",
                         sError.c_str());
        } else if (s.m_Worlds.empty()) {
            std::fprintf(stderr,
                         "zserver: no world to start: the list \"%s\" in %s names no world\n",
                         WorldListKeyName(s.m_nGameType), kMultiPlaySettingsFile);
            return 1;
        }
    }
    std::fprintf(stderr, "zserver: the module made no %sserver shell%s\n",
                 o.multiplayer ? "multiplayer " : "", reasons.empty() ? "" : ":");
    for (const std::string& line : reasons)
        std::fprintf(stderr, "zserver:   %s\n", line.c_str());
    return 1;
}

// No world of the multiplayer list could be started: why, on standard error.
void ReportNoWorldStarted()
{
    const MultiplayerSettings s = WorkingFolderSettings();
    std::fprintf(stderr,
                 "zserver: no world of the list \"%s\" in %s could be started (the "
                 "console says why for each): %s\n",
                 WorldListKeyName(s.m_nGameType), kMultiPlaySettingsFile, kNoWorldStartedAdvice);
}

// Loads and connects the module, starts the network host (before the
// shell, so that the shell lists the real port) and makes the shell -> 0,
// or the exit status with the reason on standard error.
int StartServer(const Options& o, RunInputs* in, engine::LoadedModule& module,
                engine::Engine& eng, engine::ModuleInfo* pInfo,
                std::unique_ptr<zserver::HostProgram>* pHost)
{
    std::string error;
    if (module.Load(o.modulePath, &error) != 0) {
        // A stop signal during the load ends it at once (its probe ended):
        // the run ends on the signal, as one that came later would.
        if (crt::StopSignal() != 0)
            return 0;
        std::fprintf(stderr, "zserver: %s\n", error.c_str());
        return 1;
    }
    // The host program sees the module's messages from its start-up on; a
    // multiplayer game without -host has a quiet one, which notes a world
    // list of which no world could be started.
    if (o.host || o.multiplayer)
        *pHost = std::make_unique<zserver::HostProgram>(eng, std::move(in->hostActions), o.host);
    if (engine::ConnectModule(eng, module.Exports(), pInfo, &error) != 0) {
        std::fprintf(stderr, "zserver: %s\n", error.c_str());
        return 1;
    }
    eng.ConsolePrintf("zserver: %d classes from %s", pInfo->m_nClasses, o.modulePath.c_str());
    if (o.net) {
        if (eng.StartNetHost(o.bind, static_cast<uint16_t>(o.port),
                             static_cast<uint32_t>(o.maxPlayers), &error) != 0) {
            std::fprintf(stderr, "zserver: %s\n", error.c_str());
            return 1;
        }
        if (o.peersPerAddress > 0)
            eng.SetNetPeersPerAddress(static_cast<uint32_t>(o.peersPerAddress));
        char sAddress[64] = {};
        uint16_t nPort = 0;
        eng.GetHostAddress(sAddress, sizeof(sAddress), &nPort, 0);
        eng.ConsolePrintf("zserver: hosting on %s:%u for %d players", sAddress, nPort,
                          o.maxPlayers);
    }
    const size_t nLinesBefore = eng.ConsoleLines().size();
    if (engine::CreateShell(eng, *pInfo) == nullptr) {
        // What the module said while it tried (the last lines, should the
        // console have let older ones go).
        const std::vector<std::string>& lines = eng.ConsoleLines();
        const size_t nFirst = nLinesBefore <= lines.size() ? nLinesBefore : 0;
        const size_t nLast =
            lines.size() > kMostReasonLines ? lines.size() - kMostReasonLines : size_t{0};
        const std::vector<std::string> reasons(
            lines.begin() + static_cast<std::ptrdiff_t>(std::max(nFirst, nLast)), lines.end());
        eng.ConsolePrintf("zserver: the module made no server shell");
        return NoShell(o, reasons);
    }
    return 0;
}

// One test client per script; in a multiplayer game each gives its player
// name as its enter data when it connects.
std::vector<std::unique_ptr<testclient::TestClient>> MakeClients(engine::Engine& eng,
                                                                 const Options& o,
                                                                 const RunInputs& in)
{
    std::vector<std::unique_ptr<testclient::TestClient>> clients;
    for (const testclient::ClientScript& clientScript : in.scripts) {
        const std::string sName = ScriptPlayerName(clientScript, "Player");
        const std::vector<uint8_t> enter = testclient::EnterData(sName);
        const ClientHandle h = o.multiplayer ? eng.ConnectClient(true, enter) : eng.ConnectClient();
        auto client = std::make_unique<testclient::TestClient>(eng, h);
        client->m_Known = o.talents;
        client->m_Setup = o.talents;
        client->m_nDeckCount = static_cast<uint16_t>(o.talents.size());
        client->m_Uploads = o.uploads;
        client->m_nCharacter = 0;
        client->m_nSkin = 0;
        client->m_sPlayerName = "Player";
        client->m_bMultiplayer = o.multiplayer;
        client->SetLog([&eng](const std::string& line) { eng.ConsolePrintf("%s", line.c_str()); });
        client->SetScript(clientScript);
        clients.push_back(std::move(client));
    }
    return clients;
}

// The frames, with the clients' turns, the reports and the watches -> the
// exit status of the frames.
int RunFrames(engine::Engine& eng, const Options& o, zserver::HostProgram* pHost,
              std::vector<std::unique_ptr<testclient::TestClient>>& clients)
{
    int status = 0;
    std::vector<std::unique_ptr<ActionReporter>> reporters;
    for (const auto& client : clients)
        reporters.push_back(std::make_unique<ActionReporter>(eng, *client));
    zserver::Watcher watcher(eng, o.watch);
    WorldReporter worldReporter(eng, o);
    // The worlds the multiplayer shell starts, as they start.
    uint32_t nWorldSerial = eng.GetWorldSerial();
    auto reportWorldStart = [&] {
        if (!o.multiplayer || eng.GetWorldSerial() == nWorldSerial)
            return;
        nWorldSerial = eng.GetWorldSerial();
        eng.ConsolePrintf("zserver: world '%s' started at %.3f s", eng.GetRunningWorld().c_str(),
                          eng.GetClockSeconds());
    };
    LoadReporter load(eng, o.reportLoadFrames);
    watcher.Check();
    // With -net the wait between frames serves the socket, so a burst of
    // datagrams is read as it comes rather than piling up until the next frame.
    // The wait goes in short slices and ends at a stop signal, so a signal
    // ends the run within a slice whatever the frame's length.
    engine::FramePacer pacer =
        engine::FramePacer::RealTime(o.frameTime, [&eng, net = o.net](double s) {
            WaitUnlessStopped(s, [&eng, net](double slice) {
                if (net)
                    eng.ServeNetworkFor(slice);
                else
                    std::this_thread::sleep_for(std::chrono::duration<double>(slice));
            });
        });
    for (int i = 0; (o.frames < 0 || i < o.frames) && !Stopping(); ++i) {
        if (!o.fast)
            pacer.BeginFrame();
        load.Begin();
        if (pHost != nullptr)
            pHost->RunDue();
        for (size_t c = 0; c < clients.size(); ++c) {
            clients[c]->Pump();
            reporters[c]->Report();
        }
        eng.RunFrame();
        load.End();
        if (o.net)
            ReportReadyClients(eng);
        reportWorldStart();
        watcher.Check();
        worldReporter.Check();
        if (pHost != nullptr && pHost->NoWorldStarted()) {
            ReportNoWorldStarted();
            status = 1;
            break;
        }
        if (!o.fast)
            pacer.EndFrame();
    }
    if (Stopping())
        ReportStopping(eng);
    load.Finish();
    for (size_t c = 0; c < clients.size(); ++c) {
        clients[c]->Pump();
        reporters[c]->Report();
        reporters[c]->ReportWaiting();
    }
    if (watcher.Failed())
        status = 1;
    return status;
}

// The lines at the end about each client, which then leaves -> 1 when a
// run without a scenario failed for a client, else 0.
int ReportClients(engine::Engine& eng, const Options& o, const RunInputs& in,
                  std::vector<std::unique_ptr<testclient::TestClient>>& clients)
{
    int status = 0;
    for (std::unique_ptr<testclient::TestClient>& client : clients) {
        std::string steps;
        for (uint8_t s : client->m_Steps)
            steps += " " + JoinStepName(s);
        std::string outcome;
        if (client->m_bReady) {
            outcome = "ready";
        } else if (!client->m_Failures.empty()) {
            outcome = "failed (reason " + std::to_string(client->m_Failures.back()) + ")";
        } else {
            outcome =
                "waiting after " + (client->m_Steps.empty() ? std::string("nothing")
                                                            : JoinStepName(client->m_Steps.back()));
        }
        eng.ConsolePrintf("zserver: client %u: steps%s: %s", client->Number(), steps.c_str(),
                          outcome.c_str());
        // The client's player and the items it was given (from what the client received).
        std::string items;
        for (const std::string& item : client->m_Items)
            items += (items.empty() ? " " : ", ") + item;
        BaseClass* pPlayer = eng.GetClientPlayer(client->Handle());
        const std::string sPlayer =
            pPlayer != nullptr
                ? "player " + std::string(eng.GetClassName(eng.GetClassOf(eng.HandleOf(pPlayer)))) +
                      Where(eng, client->Handle()).substr(std::strlen("player"))
                : "no player";
        eng.ConsolePrintf("zserver: client %u: %s; items:%s", client->Number(), sPlayer.c_str(),
                          items.empty() ? " none" : items.c_str());
        // In a multiplayer game: the level endings the client saw.
        if (o.multiplayer)
            eng.ConsolePrintf("zserver: client %u: level endings %zu", client->Number(),
                              client->m_nLevelEndings);
        // The talents the client saw its player pick up (talent cards).
        if (!client->m_TalentsPickedUp.empty()) {
            std::string talents;
            for (const std::string& key : client->m_TalentsPickedUp)
                talents += (talents.empty() ? " " : ", ") + key;
            eng.ConsolePrintf("zserver: client %u: talents picked up:%s", client->Number(),
                              talents.c_str());
        }
        if (in.scenarioName.empty()) {
            if (eng.GetLevelObject() == 0 || !client->m_WorldErrors.empty()) {
                std::fprintf(
                    stderr, "zserver: the world did not start%s\n",
                    client->m_WorldErrors.empty()
                        ? ""
                        : (" (world error " + std::to_string(client->m_WorldErrors.back()) + ")")
                              .c_str());
                status = 1;
            }
            if (!client->m_Failures.empty()) {
                std::fprintf(stderr, "zserver: the client was refused (reason %u)\n",
                             client->m_Failures.back());
                status = 1;
            }
            if (o.requireReady && !client->m_bReady) {
                std::fprintf(stderr, "zserver: the client is not ready\n");
                status = 1;
            }
        }
        eng.RemoveClient(client->Handle());
        client.reset();
    }
    clients.clear();
    return status;
}

// A scenario's expected lines against the console -> 0 when each came in
// order (a "once" line in no other line), else 1 with the first missing one.
int CheckExpectedLines(const engine::Engine& eng, const RunInputs& in)
{
    const std::vector<std::string>& lines = eng.ConsoleLines();
    size_t at = 0;
    for (const std::string& line : in.expected) {
        // "once <text>": the text must also come in no other line.
        const bool bOnce = line.rfind(kOncePrefix, 0) == 0;
        const std::string want = bOnce ? line.substr(std::strlen(kOncePrefix)) : line;
        while (at < lines.size() && lines[at].find(want) == std::string::npos)
            ++at;
        if (at == lines.size()) {
            std::fprintf(stderr, "zserver: scenario %s: FAILED: the line \"%s\" did not come\n",
                         in.scenarioName.c_str(), want.c_str());
            return 1;
        }
        ++at;
        const size_t nTimes = static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(want) != std::string::npos; }));
        if (bOnce && nTimes != 1) {
            std::fprintf(stderr,
                         "zserver: scenario %s: FAILED: the line \"%s\" came %zu times, "
                         "not once\n",
                         in.scenarioName.c_str(), want.c_str(), nTimes);
            return 1;
        }
    }
    g_Console.Line("zserver: scenario " + in.scenarioName + ": OK (" +
                   std::to_string(in.expected.size()) + " expected lines)");
    return 0;
}

// The run's status once the console is written out: a console that could
// not be written fails the run.
int ConsoleStatus(int status)
{
    g_Console.Flush();
    return status == 0 && g_Console.HasFailed() ? 1 : status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard descriptor stays closed
    // to reads and writes (the console to a closed output fails as such), and
    // no file of the program's own (the stop signals' pipe) takes its number.
    crt::HoldClosedStandardDescriptors();
    // From the start: a signal while the module loads ends the run as
    // cleanly as one while it runs.
    crt::CatchStopSignals();
    crt::CatchHangUpAndQuit();
    // A closed output is a write that fails (EPIPE), which ends the run as a
    // stop signal does, rather than a signal that ends it at once (SIGPIPE
    // ignored); the end of the module's probe is learnt whatever SIGCHLD's
    // action its parent left.
    crt::SetSignalsAtStart();
    // A save past the file-size limit fails like one on a full disk.
    crt::FailWritesPastFileSizeLimit();
    g_Console.NoteTerminal();
    Options o;
    RunInputs in;
    if (const int r = ReadInputs(std::vector<std::string>(argv + 1, argv + argc), &o, &in); r != 0)
        return r;
    if (o.net) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);  // clients wait for its lines
        ResolveNetDefaults(&o);
    }
    // The module outlives the engine: destroying objects calls into it.
    engine::LoadedModule module;
    engine::Engine eng;
    SetUpEngine(eng, o);
    engine::ModuleInfo info;
    std::unique_ptr<zserver::HostProgram> host;
    int status = StartServer(o, &in, module, eng, &info, &host);
    if (status == 0 && Stopping())
        ReportStopping(eng);
    if (status != 0 || Stopping()) {
        eng.StopNetHost();
        eng.EndWorld();
        engine::DeleteShell(eng, info);
        return ConsoleStatus(status);
    }
    std::vector<std::unique_ptr<testclient::TestClient>> clients = MakeClients(eng, o, in);
    if (!o.withClient && !o.world.empty() &&
        (eng.LoadLevel(o.world.c_str(), LOADLEVEL_NORMAL) != 0 || eng.StartLevel() != 0)) {
        std::fprintf(stderr, "zserver: cannot start world '%s'\n", o.world.c_str());
        status = 1;
    }
    // Nothing gives a world: the frames run empty (a module's test or
    // probe), and the console says so rather than pass for a game.
    if (status == 0 && !o.multiplayer && !o.withClient && o.world.empty())
        eng.ConsolePrintf("zserver: no world runs: none was given (-world, -multiplayer, "
                          "-scenario or -client); the frames run without one");
    if (status == 0)
        status = RunFrames(eng, o, host.get(), clients);
    eng.StopNetHost();
    if (o.reportEffects)
        ReportEffects(eng);
    status |= ReportClients(eng, o, in, clients);
    if (!in.scenarioName.empty() && status == 0)
        status = CheckExpectedLines(eng, in);
    eng.EndWorld();
    engine::DeleteShell(eng, info);
    return ConsoleStatus(status);
}
