#include "LauncherFixture.h"

#include "../../platform/runtime/tests/DeafDisplay.h"
#include "../../platform/runtime/tests/VirtualXServer.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>

extern char** environ;

namespace {

// The program runs with the terminal's dialogs: no window system in sight.
constexpr const char* kTerminalOnly = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";

// The ways a program meets nobody to answer its boxes: no window system, or
// Qt's platforms that show no window to anyone. A run that waits at a box
// anyway is ended by `timeout` (status 124) instead of hanging the test.
struct Unanswered {
    const char* name;
    const char* env;
} const kUnanswered[] = {
    {"no window system", "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "},
    {"offscreen", "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "},
    {"minimal", "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=minimal "},
    // Qt comes to offscreen when the first of its list does not start.
    {"the list \"xcb;offscreen\"",
     "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM='xcb;offscreen' "
     "QT_LOGGING_RULES='*=false' "},
    // A platform that starts and shows no widgets to anyone.
    {"vkkhrdisplay", "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=vkkhrdisplay "
                     "QT_LOGGING_RULES='*=false' "},
};

// The process list as the single-instance checks read it.
TEST_F(LauncherTest, ProcessChecks)
{
    AddProcess(10, "/opt/a/Kesmir");
    AddProcess(20, "/opt/b/KESMIR");
    AddProcess(30, (Engine() / "client.dll").string());
    AddProcess(40, "/opt/c/other (deleted)");
    fs::create_directories(root / "proc" / "self");  // not a process id
    fs::create_directories(root / "proc" / "50");    // an executable that cannot be read
    struct Case {
        std::string name;
        int count;
        bool running;
        pid_t pid;
    } cases[] = {
        {"kesmir", 1, true, 10},
        {"Kesmir", 2, true, 10},
        {"Kesmir", 3, false, 10},
        {(Engine() / "CLIENT.DLL").string(), 1, true, 30},
        {"/other/folder/CLIENT.DLL", 1, false, 0},
        {"client.dll", 1, true, 30},
        {"other", 1, true, 40},
        {"", 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.count));
        pid_t pid = 99;
        EXPECT_EQ(IsProcessRunning(c.name, c.count, &pid), c.running);
        EXPECT_EQ(pid, c.pid);
    }
    g_strProcRoot = (root / "missing").string();
    EXPECT_FALSE(IsProcessRunning("Kesmir", 1));
}

TEST_F(LauncherTest, FilesOfTheInstallation)
{
    Write(root / "Data" / "Setup.Exe");
    fs::create_directories(root / "folder");
    struct Case {
        std::string folder;
        std::string file;
        bool exists;
    } cases[] = {
        {"..\\data", "SETUP.EXE", true}, {"..\\data\\", "setup.exe", true},
        {"../DATA/", "setup.exe", true}, {"", "..\\data\\setup.exe", true},
        {"..\\data", "", false},         {"..", "folder", false},
        {"..\\data", "none.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " | " + c.file);
        EXPECT_EQ(FileExistsInFolder(c.folder, c.file), c.exists);
    }
    EXPECT_FALSE(FileExists(""));
}

// A whole run of the launcher.
class StartUpTest : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        fs::create_directories(root / "kesmir");
        Write(Engine() / "autoexec.cfg", "\"NumRuns\" \"1\"\n");
        Write(StoreFile(), "dword Num Launcher Runs=1\n");
    }
    int Run(const std::vector<std::string>& args)
    {
        int status = -1;
        clientOutput = CaptureClient([&] { status = LauncherMain(setup, args); });
        return status;
    }
    uint32_t Stored(const char* name, uint32_t def)
    {
        CRegistryStore store;
        EXPECT_TRUE(store.Open("Quarrion Rovuvuruvez", "Kesmir", "1.0", nullptr,
                               (root / "config").string()));
        return store.GetDword(name, def);
    }
    bool ClientGot(const std::string& arg) const
    {
        return clientOutput.find("arg " + arg + "\n") != std::string::npos;
    }
    std::string clientOutput;
};

TEST_F(StartUpTest, Switches)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool moveArchives;
        bool moveClient;
        std::deque<ScriptedDialogs::MultiAnswer> multi;
        int gameShown;
        int multiShown;
        bool started;
        const char* clientArg;  // an argument the client must get, or null
        int status = 0;         // 1: the launch the command line asked for failed
    } cases[] = {
        // clang-format off
        {"-gogame in lower case launches at once", {"-gogame"}, false, false, {}, 0, 0, true,
         "-gogame"},
        {"-gogame failing shows the main dialog", {"-gogame"}, true, false, {}, 1, 0, false,
         nullptr, 1},
        {"-gogame without the client program shows the main dialog", {"-gogame"}, false, true,
         {}, 1, 0, false, nullptr, 1},
        {"-GOMULTI with CONNECT launches without MULTI",
         {"-GOMULTI", "+connect", "127.0.0.1:27888"}, false, false, {}, 0, 0, true,
         "127.0.0.1:27888"},
        {"CONNECT alone goes to multiplayer too", {"+Connect", "host:1"}, false, false, {}, 0, 0,
         true, "+Connect"},
        {"-GOMULTI shows MULTI, whose Cancel leads to the main dialog", {"-GOMULTI"}, false,
         false, {{0, "", 5}}, 1, 1, false, nullptr},
        {"-GOMULTI and hosting", {"-gomulti", "-gogame"}, false, false,
         {{1080, "+NetHost 1", 10}}, 0, 1, true, "++UpdateRate\narg 10"},
        {"a switch inside a longer word", {"x-GOGAMEx"}, false, false, {}, 0, 0, true, nullptr},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLauncherState();
        dialogs = ScriptedDialogs();
        dialogs.multiAnswers = c.multi;
        if (c.moveArchives)
            fs::rename(root / "kesmir", root / "moved");
        if (c.moveClient)
            fs::rename(Engine() / "CLIENT.DLL", Engine() / "client.bak");
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(dialogs.gameShown, c.gameShown);
        EXPECT_EQ(dialogs.multiShown, c.multiShown);
        EXPECT_EQ(!clientOutput.empty(), c.started);
        if (c.clientArg != nullptr) {
            EXPECT_TRUE(ClientGot(c.clientArg)) << clientOutput;
        }
        if (c.moveArchives) {
            EXPECT_TRUE(MessageShown("Unable to find the Kesmir.rez file."));
            EXPECT_TRUE(
                MessageShown((Engine() / "../kesmir").string() + ": No such file or directory"));
            fs::rename(root / "moved", root / "kesmir");
        }
        if (c.moveClient) {
            EXPECT_TRUE(MessageShown("ERROR - Could not launch CLIENT.DLL."));
            EXPECT_TRUE(MessageShown((Engine() / "CLIENT.DLL").string() +
                                     " could not be started: No such file or directory"));
            fs::rename(Engine() / "client.bak", Engine() / "CLIENT.DLL");
        }
    }
}

// Each stored value the launcher reads at start-up, missing and stored.
TEST_F(StartUpTest, StoredValuesAndTheirDefaults)
{
    struct Case {
        const char* line;  // as stored
        std::string (*value)();
        const char* byDefault;
        const char* stored;
    } cases[] = {
        {"dword Display Warned=1", [] { return std::to_string(g_bDisplayWarned); }, "0", "1"},
        {"dword Num Launcher Runs=6", [] { return std::to_string(g_nLauncherRuns); }, "1", "7"},
        {"dword Last Random=2", [] { return std::to_string(g_nLastRandom); }, "1", "2"},
        {"dword Sound Provider=4", [] { return std::to_string(g_nSoundProvider); }, "0", "4"},
        {"string Sound Provider Name=Miles", [] { return g_szSoundProviderName; }, "", "Miles"},
        {"dword Sound 3D Samples=8", [] { return std::to_string(g_n3DVoices); }, "16", "8"},
        {"dword Sound 2D Samples=9", [] { return std::to_string(g_n2DVoices); }, "32", "9"},
        {"dword Sound Reverb=75", [] { return std::to_string(g_nReverb); }, "100", "75"},
        {"dword Save Rez Files=1", [] { return std::to_string(g_bSaveRezFiles); }, "0", "1"},
        {"dword Save Commands=1", [] { return std::to_string(g_bSaveCommands); }, "0", "1"},
        {"string Disc Folder=/media/disc", [] { return g_szDiscRoot; }, "", "/media/disc"},
    };
    for (const Case& c : cases) {
        for (bool stored : {false, true}) {
            SCOPED_TRACE(std::string(c.line) + (stored ? " stored" : " missing"));
            ResetLauncherState();
            // One variant: the draw leaves "Last Random" as read.
            LauncherStrings().Set(IDS_NUM_VARIANTS, "1");
            Write(StoreFile(), stored ? std::string(c.line) + "\n" : std::string());
            EXPECT_EQ(Run({}), 0);
            EXPECT_EQ(c.value(), stored ? c.stored : c.byDefault);
        }
    }
}

TEST_F(StartUpTest, RefusalsEndWithStatusOne)
{
    const std::string launcher = setup.strProgramPath;
    // The limit counts bytes: a Cyrillic letter is two of them in UTF-8.
    const auto cyrillic = [](int nLetters) {
        std::string s;
        for (int i = 0; i < nLetters; ++i)
            s += "\xd0\xb6";
        return s;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> processes;
        int status;
        const char* message;  // null: nothing shown
    } cases[] = {
        {"a second launcher",
         {},
         {"/elsewhere/kesmir", launcher},
         1,
         "Another Kesmir launcher is already running.  Close it first, or start this one with "
         "-NOPROCESSCHECK."},
        {"-NOPROCESSCHECK lets it run",
         {"-noprocesscheck"},
         {"/elsewhere/kesmir", launcher},
         0,
         nullptr},
        {"the launcher alone", {}, {launcher}, 0, nullptr},
        {"the client running",
         {},
         {launcher, (Engine() / "client.DLL").string()},
         1,
         "Kesmir is already running."},
        {"a client of another installation", {}, {launcher, "/other/CLIENT.DLL"}, 0, nullptr},
        {"a command line of 256 characters",
         {std::string(256, 'a')},
         {},
         1,
         "ERROR - The launcher's command line is longer than 255 bytes."},
        {"a command line of 255 characters", {std::string(255, 'a')}, {}, 0, nullptr},
        {"128 Cyrillic letters, 256 bytes",
         {cyrillic(128)},
         {},
         1,
         "ERROR - The launcher's command line is longer than 255 bytes."},
        {"127 Cyrillic letters, 254 bytes", {cyrillic(127)}, {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLauncherState();
        dialogs = ScriptedDialogs();
        fs::remove_all(root / "proc");
        fs::create_directories(root / "proc");
        int pid = 100;
        for (const std::string& exe : c.processes)
            AddProcess(pid++, exe);
        fs::remove(StoreFile());
        EXPECT_EQ(Run(c.args), c.status);
        if (c.message != nullptr) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, c.message);
            EXPECT_EQ(dialogs.messages[0].caption, "Kesmir");
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
        EXPECT_EQ(dialogs.gameShown, c.status == 0 ? 1 : 0);
        // Refused before the store: no run was counted.
        EXPECT_EQ(fs::exists(StoreFile()), c.status == 0);
    }
}

TEST_F(StartUpTest, TitleVariantAndRunCount)
{
    struct Case {
        const char* name;
        const char* variants;  // string 63
        uint32_t lastRandom;   // stored, 99: none
        std::vector<std::string> allowed;
    } cases[] = {
        {"one variant", "1", 99, {"GAME"}},
        {"not a number", "x", 99, {"GAME"}},
        {"three, last 7", "3", 7, {"GAME1", "GAME2", "GAME3"}},
        {"three, last 1", "3", 1, {"GAME1", "GAME3"}},
        {"two, last 0", "2", 0, {"GAME2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string store = "dword Num Launcher Runs=4\n";
        if (c.lastRandom != 99)
            store += "dword Last Random=" + std::to_string(c.lastRandom) + "\n";
        for (uint32_t ms : {1u, 77u, 5000u}) {
            ResetLauncherState();
            LauncherStrings().Set(IDS_NUM_VARIANTS, c.variants);
            crt::SetTimeOverride(true, ms);
            Write(StoreFile(), store);
            EXPECT_EQ(Run({}), 0);
            EXPECT_THAT(c.allowed, ::testing::Contains(g_szGameVariant));
            const uint32_t last = Stored("Last Random", 99);
            if (g_szGameVariant == "GAME") {
                EXPECT_EQ(last, c.lastRandom == 99 ? 1u : c.lastRandom);
            } else
                EXPECT_EQ("GAME" + std::to_string(last + 1), g_szGameVariant);
            // Every run counts, also one that quits without playing.
            EXPECT_EQ(Stored("Num Launcher Runs", 0), 5u);
        }
    }
}

// Dialogs whose main dialog runs an action (another launcher's exit) and
// then quits.
class DialogsWithAction : public ScriptedDialogs {
public:
    int GameDialog() override
    {
        if (action)
            action();
        return ScriptedDialogs::GameDialog();
    }
    std::function<void()> action;
};

// Another launcher that ran and ended while this one was open: its count,
// its accepted display warning and its variant are kept; this run adds its
// own run and, when it drew one, its variant.
TEST_F(StartUpTest, OtherLaunchersChangesMeanwhileAreKept)
{
    DialogsWithAction others;
    SetLauncherServices(&others, &shift);
    others.action = [this] {
        CRegistryStore store;
        ASSERT_TRUE(store.Open("Quarrion Rovuvuruvez", "Kesmir", "1.0", nullptr,
                               (root / "config").string()));
        store.SetDword("Num Launcher Runs", 7);
        store.SetDword("Display Warned", 1);
        store.SetDword("Last Random", 2);
    };
    // One variant: this run draws none.
    LauncherStrings().Set(IDS_NUM_VARIANTS, "1");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Stored("Num Launcher Runs", 0), 8u);
    EXPECT_EQ(g_nLauncherRuns, 8);
    EXPECT_EQ(Stored("Display Warned", 0), 1u);
    EXPECT_EQ(Stored("Last Random", 9), 2u);
    // Three variants: this run's draw is the last one.
    ResetLauncherState();
    SetLauncherServices(&others, &shift);
    LauncherStrings().Set(IDS_NUM_VARIANTS, "3");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Stored("Num Launcher Runs", 0), 8u);
    EXPECT_EQ(Stored("Display Warned", 0), 1u);
    EXPECT_EQ("GAME" + std::to_string(Stored("Last Random", 9) + 1), g_szGameVariant);
    SetLauncherServices(&dialogs, &shift);
}

TEST_F(StartUpTest, StoredValuesFeedTheLaunch)
{
    // "Num Launcher Runs" stored as a string counts as 0: DETAIL comes.
    Write(StoreFile(), "string Num Launcher Runs=7\n"
                       "dword Save Commands=1\nstring Commands=+extra \"a b\"\n"
                       "dword Save Rez Files=1\nstring Rez Files=|one.rez||two.rez|\n"
                       "dword Display Warned=1\n"
                       "string Disc Folder=" +
                           (root / "disc").string() + "\n");
    Write(root / "disc" / "setup.exe");
    EXPECT_EQ(Run({"-GOGAME"}), 0);
    EXPECT_EQ(dialogs.detailShown, 1);
    EXPECT_TRUE(ClientGot("++globaldetail\narg 1"));
    EXPECT_TRUE(ClientGot("..\\custom\\one.rez\narg -rez\narg ..\\custom\\two.rez"));
    EXPECT_TRUE(ClientGot("-GOGAME\narg +extra\narg a b"));
    EXPECT_EQ(g_szDiscRoot, (root / "disc").string());
    EXPECT_EQ(Stored("Num Launcher Runs", 0), 1u);
    EXPECT_EQ(Stored("Display Warned", 0), 1u);
}

TEST_F(StartUpTest, SetUpProgram)
{
    // The set-up program is the printing client under the set-up's name.
    struct Case {
        const char* name;
        bool disc;
        bool program;
        int gameShown;
    } cases[] = {
        {"no disc", false, false, 2},
        {"no program on the disc", true, false, 2},
        {"started from the disc", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLauncherState();
        dialogs = ScriptedDialogs();
        dialogs.gameAnswers = {kGameSetup};
        fs::remove_all(root / "disc");
        fs::create_directories(root / "disc");
        if (c.program)
            fs::copy_file(TEST_CLIENT_PROGRAM, root / "disc" / "Setup.exe");
        Write(StoreFile(), c.disc ? "string Disc Folder=../disc\n" : "");
        g_nClientPid = 0;
        EXPECT_EQ(Run({}), 0);
        EXPECT_EQ(dialogs.gameShown, c.gameShown);
        EXPECT_EQ(MessageShown("ERROR - Unable to launch the setup program."), !c.program);
    }
}

// RunProgramInTerminal (below) started, what it writes going to out.txt ->
// the shell that runs it (0: not started).
pid_t StartProgramInTerminal(const fs::path& root, const fs::path& engine, const std::string& args,
                             bool settle, const char* env)
{
    const fs::path out = root / "out.txt";
    fs::remove(out);
    const std::string script =
        "cd / && " + std::string(env) + "XDG_CONFIG_HOME='" + (root / "config").string() + "' '" +
        (engine / "Kesmir").string() + "' " + args + " >> '" + out.string() +
        "' 2>&1; echo status $? >> '" + out.string() + "'" + (settle ? "; sleep 1" : "");
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return 0;
    return pid;
}

// The program itself, copied into a scratch engine folder and started from
// elsewhere: it finds everything from its own folder and starts the client
// there.
// The launcher program copied into the engine folder, started from "/"
// without a window system with those arguments -> what it wrote (standard
// output and error, and the client it started), then "status N". Appended:
// the client the launcher starts may still write after the launcher's status
// line, for which `settle` waits a second.
std::string RunProgramInTerminal(const fs::path& root, const fs::path& engine,
                                 const std::string& args, bool settle,
                                 const char* env = kTerminalOnly)
{
    const pid_t pid = StartProgramInTerminal(root, engine, args, settle, env);
    if (pid == 0)
        return "not started";
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return "lost";
    std::ifstream in(root / "out.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(LauncherTest, TheProgramRunsFromItsOwnFolder)
{
    fs::create_directories(root / "kesmir");
    fs::copy_file(LAUNCHER_PROGRAM, Engine() / "Kesmir");
    Write(Engine() / "autoexec.cfg", "NumRuns 2\n");
    const std::string text = RunProgramInTerminal(root, Engine(), "-NOPROCESSCHECK -gogame", true);
    EXPECT_NE(text.find("status 0"), std::string::npos) << text;
    EXPECT_NE(text.find("cwd " + Engine().string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("arg ..\\kesmir\n"), std::string::npos) << text;
    // The terminal's DETAIL answers Medium.
    EXPECT_NE(text.find("arg ++globaldetail\narg 1\n"), std::string::npos) << text;
}

// Without a window that the player sees, the multiplayer dialog cannot ask
// the player: "-GOMULTI" starts nothing, says why on standard error (and how
// to start without the dialog) and ends with status 1, as a launch that
// failed.
TEST_F(LauncherTest, TheProgramWithoutAWindowSaysWhyMultiplayerStartsNothing)
{
    fs::create_directories(root / "kesmir");
    fs::copy_file(LAUNCHER_PROGRAM, Engine() / "Kesmir");
    for (const Unanswered& u : kUnanswered) {
        SCOPED_TRACE(u.name);
        EXPECT_EQ(RunProgramInTerminal(root, Engine(), "-NOPROCESSCHECK -GOMULTI", false, u.env),
                  "Kesmir: ERROR - No game was started: the multiplayer dialog (-GOMULTI) needs a "
                  "window.  Without one, start with +connect <address> to join a server.\n"
                  "status 1\n");
    }
}

// Started with SIGTERM or SIGINT blocked by its parent (a blocked mask
// passes across exec), the launcher unblocks them at its start: the signal
// sent while it starts ends it, as it ends a launcher started without them
// blocked, instead of waiting blocked until the launcher's own end.
TEST_F(LauncherTest, TheProgramEndsOnStopSignalsItsParentBlocked)
{
    fs::create_directories(root / "kesmir");
    fs::copy_file(LAUNCHER_PROGRAM, Engine() / "Kesmir");
    const std::string script = "cd / && exec " + std::string(kTerminalOnly) + "XDG_CONFIG_HOME='" +
                               (root / "config").string() + "' '" + (Engine() / "Kesmir").string() +
                               "' -NOPROCESSCHECK > /dev/null 2>&1";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    for (const int nSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(nSignal));
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        posix_spawnattr_setsigmask(&attr, &blocked);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ),
                  0);
        posix_spawnattr_destroy(&attr);
        // Blocked from the start: it waits, pending, until the launcher
        // unblocks it.
        ::kill(pid, nSignal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == nSignal) << status;
    }
}

// A display that does not answer: Qt cannot start its window system, and
// the program says so and ends with status 1 instead of ending by SIGABRT.
TEST_F(LauncherTest, TheProgramWhoseDisplayDoesNotAnswerSaysWhy)
{
    fs::create_directories(root / "kesmir");
    fs::copy_file(LAUNCHER_PROGRAM, Engine() / "Kesmir");
    const std::string text =
        RunProgramInTerminal(root, Engine(), "-NOPROCESSCHECK", false,
                             "timeout 60 env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4093 ");
    EXPECT_NE(text.find("Kesmir: The window system did not start ($DISPLAY \":4093\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("status 1\n"), std::string::npos) << text;
    // A display that takes the connection and never answers (a hung X
    // server): the kernel takes it into the backlog, nobody reads it.
    std::string sDisplay;
    const int nDeaf = crt_testing::ListenAsDisplay(&sDisplay);
    ASSERT_GE(nDeaf, 0);
    const std::string deafEnv =
        "timeout 60 env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + sDisplay + " ";
    const std::string deafReason = "Kesmir: The display \"" + sDisplay +
                                   "\" took the connection but did not answer within 5 s";
    const std::string deaf =
        RunProgramInTerminal(root, Engine(), "-NOPROCESSCHECK", false, deafEnv.c_str());
    EXPECT_NE(deaf.find(deafReason), std::string::npos) << deaf;
    EXPECT_NE(deaf.find("status 1\n"), std::string::npos) << deaf;
    // A display whose queue of connections is full (a hung X server), and a
    // platform that starts without a screen (linuxfb without its
    // framebuffer): a failed start with the reason, not a connect that waits
    // for ever or Qt's abort at the first window.
    const crt_testing::FullDisplay full;
    ASSERT_GE(full.Listener(), 0);
    const std::string fullEnv =
        "timeout 60 env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + full.Display() + " ";
    struct Case {
        std::string env;
        std::string reason;
    } const cases[] = {
        // A platform of another name that connects to $DISPLAY too.
        {"timeout 60 env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=minimalegl DISPLAY=" + sDisplay + " ",
         deafReason},
        {fullEnv, "Kesmir: The display \"" + full.Display() + "\" took no connection within 5 s"},
        {"timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=linuxfb:fb=/nonexistent ",
         "Kesmir: The window system did not start ($DISPLAY \"\", $WAYLAND_DISPLAY \"\", "
         "$QT_QPA_PLATFORM \"linuxfb:fb=/nonexistent\"): the platform \"linuxfb\" has no screen "
         "to show a window on.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const std::string said =
            RunProgramInTerminal(root, Engine(), "-NOPROCESSCHECK", false, c.env.c_str());
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_NE(said.find("status 1\n"), std::string::npos) << said;
    }
    ::close(nDeaf);
}

// The end of the display under the running launcher (its X server ends, as
// when an X session closes) ends it with its reason and status 1, not with
// Qt's words alone; also where the user's logging rules keep Qt's words from
// being shown.
TEST_F(LauncherTest, TheProgramWhoseDisplayEndsSaysWhy)
{
    fs::create_directories(root / "kesmir");
    fs::copy_file(LAUNCHER_PROGRAM, Engine() / "Kesmir");
    for (const char* rules : {"", "QT_LOGGING_RULES='*=false' "}) {
        SCOPED_TRACE(rules);
        crt_testing::VirtualXServer xServer;
        if (!xServer.Running())
            GTEST_SKIP() << "needs Xvfb (Debian package xvfb)";
        fs::remove(StoreFile());
        const std::string env = "timeout 60 env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                std::string(rules) + "DISPLAY=" + xServer.Display() + " ";
        const pid_t pid =
            StartProgramInTerminal(root, Engine(), "-NOPROCESSCHECK", false, env.c_str());
        ASSERT_NE(pid, 0);
        // Its settings are written once Qt has started on the display.
        for (int i = 0; i < 600 && !fs::exists(StoreFile()); ++i)
            usleep(100 * 1000);
        EXPECT_TRUE(fs::exists(StoreFile()));
        xServer.End();
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::ifstream in(root / "out.txt", std::ios::binary);
        const std::string said(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(said.find("Kesmir: The display \"" + xServer.Display() +
                            "\" ended under the program (its X server is gone, or the connection "
                            "to it broke): ending the program.\nstatus 1\n"),
                  std::string::npos)
            << said;
    }
}

// The program's refused starts over the system's real process list and
// store, with nobody to answer a box (no window system, Qt's offscreen or
// minimal platform): each says why on standard error at once and ends with
// status 1. The single-instance checks see a process with the launcher's
// file name, or the engine folder's client program, running (stand-ins that
// sleep); names of this test's own keep other tests' launchers out of the
// count.
TEST_F(LauncherTest, TheProgramRefusesToRunTwice)
{
    const std::string name = "Kesmir-" + std::to_string(::getpid());
    fs::copy_file(LAUNCHER_PROGRAM, Engine() / name);
    fs::create_directories(root / "other");
    const fs::path notAFolder = root / "not-a-folder";
    Write(notAFolder, "");
    struct Case {
        const char* name;
        fs::path sleeper;     // started for the run when not empty
        std::string args;
        fs::path config;      // the configuration folder
        const char* message;  // the start of what is said on standard error
    } cases[] = {
        {"another launcher", root / "other" / launcher::ToUpper(name), "-gogame", root / "config",
         "Another Kesmir launcher is already running.  Close it first, or start this one with "
         "-NOPROCESSCHECK.\n"},
        {"the client running", Engine() / "CLIENT.DLL", "-gogame", root / "config",
         "Kesmir is already running.\n"},
        {"a command line of 256 characters", {}, std::string(256, 'a'), root / "config",
         "ERROR - The launcher's command line is longer than 255 bytes.\n"},
        {"a store that cannot be opened", {}, "-NOPROCESSCHECK -gogame", notAFolder,
         "ERROR - Unable to open the launcher's settings.  "},
    };
    for (const Unanswered& u : kUnanswered) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(u.name) + ": " + c.name);
            pid_t sleeper = 0;
            if (!c.sleeper.empty()) {
                fs::remove(c.sleeper);
                fs::copy_file("/bin/sleep", c.sleeper);
                const char* sleepArgs[] = {"sleeper", "30", nullptr};
                ASSERT_EQ(posix_spawn(&sleeper, c.sleeper.c_str(), nullptr, nullptr,
                                      const_cast<char**>(sleepArgs), environ),
                          0);
            }
            const fs::path out = root / "out.txt";
            const std::string script = std::string(u.env) + "XDG_CONFIG_HOME='" +
                                       c.config.string() + "' '" + (Engine() / name).string() +
                                       "' " + c.args + " 2> '" + out.string() + "'";
            const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
            pid_t pid = 0;
            ASSERT_EQ(
                posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
                0);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            if (sleeper != 0) {
                ::kill(sleeper, SIGKILL);
                ::waitpid(sleeper, nullptr, 0);
            }
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(Read(out).rfind(std::string("Kesmir: ") + c.message, 0), 0u) << Read(out);
            EXPECT_FALSE(fs::exists(StoreFile()));
        }
    }
}

}  // namespace
