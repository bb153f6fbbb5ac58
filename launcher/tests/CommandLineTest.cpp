#include "LauncherFixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <iterator>

#include <sys/stat.h>

namespace {

using ::testing::ElementsAreArray;
using Args = std::vector<std::string>;

const Args kHead = {"CLIENT.DLL", "-windowtitle", "Kesmir"};
const Args kFolder = {"-rez", "..\\kesmir"};
// The archives passed whether they exist or not.
const Args kAlways = {"-rez", "..\\talents.rez", "-rez", "..\\custom"};
const Args kBaseL = {"-rez", "..\\kesmirl.rez"};

Args Join(std::initializer_list<Args> parts)
{
    Args all;
    for (const Args& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The installation's files (relative to the folder above the engine folder)
// and what the launcher chose give the client's arguments.
TEST_F(LauncherTest, ArgumentVectors)
{
    const std::string disc = (root / "disc").string();
    struct Case {
        const char* name;
        std::vector<std::string> files;  // "name/" makes a folder
        bool useDisc;
        bool multiplayer;
        std::string netOption;
        int rate;
        std::string extra;
        Args own;
        bool found;
        Args expected;
    } cases[] = {
        // clang-format off
        {"only the main archive", {"kesmir.rez"}, false, false, "", 5, "", {}, true,
         Join({kHead, {"-rez", "..\\kesmir.rez"}, kAlways, kBaseL})},
        {"only the folder, with the sounds folder", {"kesmir/", "sounds/"}, false, false, "", 5,
         "", {}, true, Join({kHead, kFolder, {"-rez", "..\\sounds"}, kAlways, kBaseL})},
        {"archive, folder and sounds archive", {"KESMIR.REZ", "Kesmir/", "sounds.rez", "sounds/"},
         false, false, "", 5, "", {}, true,
         Join({kHead, kFolder, {"-rez", "..\\kesmir.rez", "-rez", "..\\sounds.rez"}, kAlways,
               kBaseL})},
        {"the disc's archive", {"disc/DATA/kesmir.rez"}, true, false, "", 5, "", {}, true,
         Join({kHead, {"-rez", disc + "/DATA/kesmir.rez"}, kAlways, kBaseL})},
        {"nothing found", {"disc/data/other.rez"}, true, false, "", 5, "", {}, false, {}},
        {"patch archives, the unnumbered first, 17 never",
         {"kesmir/", "kesmirp3.rez", "kesmirp17.rez", "Kesmirp.rez", "kesmirp16.rez"}, false,
         false, "", 5, "", {}, true,
         Join({kHead, kFolder, kAlways, {"-rez", "..\\kesmirp.rez", "-rez", "..\\kesmirp3.rez",
               "-rez", "..\\kesmirp16.rez"}, kBaseL})},
        {"talents sorted",
         {"kesmir/", "Talents/b.rez", "Talents/A.REZ", "Talents/c.txt", "Talents/d.rez/"}, false,
         false, "", 5, "", {}, true,
         Join({kHead, kFolder, kAlways, kBaseL,
               {"-rez", "..\\Talents\\A.REZ", "-rez", "..\\Talents\\b.rez"}})},
        {"alone: no rate, no net option", {"kesmir/"}, false, false, "+NetHost 1", 5, "",
         {"-gogame"}, true, Join({kHead, kFolder, kAlways, kBaseL, {"-gogame"}})},
        {"multiplayer with rate 5", {"kesmir/"}, false, true, "+NetHost 1", 5, "", {}, true,
         Join({kHead, kFolder, kAlways, kBaseL, {"+NetHost", "1", "++UpdateRate", "5"}})},
        {"multiplayer with rate 0", {"kesmir/"}, false, true, "+NetJoinLocal 1", 0, "", {}, true,
         Join({kHead, kFolder, kAlways, kBaseL, {"+NetJoinLocal", "1"}})},
        {"an address kept as typed", {"kesmir/"}, false, true, "+connect  127.0.0.2 ", 0, "", {},
         true, Join({kHead, kFolder, kAlways, kBaseL, {"+connect", " 127.0.0.2 "}})},
        {"an empty net option", {"kesmir/"}, false, true, "", 0, "", {}, true,
         Join({kHead, kFolder, kAlways, kBaseL})},
        {"own arguments, then extra parameters with quotes", {"kesmir/"}, false, false, "", 5,
         "+name \"Two Words\"  -x a\"b c\"d \"\"", {"+connect", "a b"}, true,
         Join({kHead, kFolder, kAlways, kBaseL,
               {"+connect", "a b", "+name", "Two Words", "-x", "ab cd", ""}})},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& file : c.files) {
            if (file.back() == '/')
                fs::create_directories(root / file);
            else
                Write(root / file);
        }
        ResetLauncherOptions();
        g_strNetOption = c.netOption;
        g_nUpdateRate = c.rate;
        g_strExtraParams = c.extra;
        EXPECT_EQ(FindGameArchives(c.useDisc ? disc : std::string()), c.found);
        if (c.found) {
            EXPECT_THAT(BuildCommandLine(c.own, c.multiplayer), ElementsAreArray(c.expected));
        }
        for (const std::string& file : c.files)
            fs::remove_all(root / file.substr(0, file.find('/')));
    }
}

// The choices of the other dialogs, each value one argument.
TEST_F(LauncherTest, ChoicesBecomeArguments)
{
    fs::create_directories(root / "kesmir");
    ASSERT_TRUE(FindGameArchives(""));
    g_bDisplayConfirmed = true;
    g_DisplayOptions = {"++RenderDll", "soft.ren",   "++CardDesc",
                        "Card One",    "++Renderer", "The Renderer"};
    g_bSoundChosen = true;
    g_nSoundProvider = 0;
    g_szSoundProviderName = "No 3D sound";
    g_nReverb = 30;
    g_CustomRezFiles = {"my map.rez", "", "b.rez"};
    g_bDetailChosen = true;
    g_nDetailLevel = 0;
    const Args tail = {"++RenderDll",
                       "soft.ren",
                       "++CardDesc",
                       "Card One",
                       "++Renderer",
                       "The Renderer",
                       "++3dsoundprovider",
                       "0",
                       "++3dsoundprovidername",
                       "No 3D sound",
                       "++max3dvoices",
                       "16",
                       "++maxswvoices",
                       "32",
                       "++reverblevel",
                       "0.300000",
                       "-rez",
                       "..\\custom\\my map.rez",
                       "-rez",
                       "..\\custom\\b.rez",
                       "++globaldetail",
                       "0",
                       "++Lightmap",
                       "0",
                       "++GroupOffset0",
                       "2",
                       "own"};
    Args args = BuildCommandLine({"own"}, false);
    ASSERT_GE(args.size(), tail.size());
    EXPECT_THAT(Args(args.end() - tail.size(), args.end()), ElementsAreArray(tail));

    struct Level {
        int level;
        Args words;
    } levels[] = {
        {1, {"++globaldetail", "1", "++Lightmap", "1", "++GroupOffset0", "1"}},
        {2, {"++globaldetail", "2", "++Lightmap", "1", "++GroupOffset0", "0"}},
    };
    for (const Level& l : levels) {
        g_nDetailLevel = l.level;
        EXPECT_THAT(GetDetailOptions(), ElementsAreArray(l.words));
    }
    // A display choice cancelled again gives no display arguments.
    g_bDisplayConfirmed = false;
    args = BuildCommandLine({}, false);
    EXPECT_EQ(std::find(args.begin(), args.end(), "++RenderDll"), args.end());
}

TEST(CommandLineTextForm, QuotesWhatHoldsSpacesOrQuotes)
{
    EXPECT_EQ(CommandLineText({"CLIENT.DLL", "-windowtitle", "Kesmir", "-rez", "..\\kesmir"}),
              "CLIENT.DLL -windowtitle Kesmir -rez ..\\kesmir");
    EXPECT_EQ(CommandLineText({"a b", "", "say \"hi\"", "end\\ x\\"}),
              "\"a b\" \"\" \"say \\\"hi\\\"\" \"end\\ x\\\\\"");
}

class LaunchTest : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        fs::create_directories(root / "kesmir");
        ASSERT_TRUE(FindGameArchives(""));
        g_nNumRuns = 1;
        g_nLauncherRuns = 1;
    }
};

TEST_F(LaunchTest, StartsTheClientInTheEngineFolder)
{
    const std::string out = CaptureClient([&] { EXPECT_EQ(LaunchGame({"-x", "a b"}, false), 1); });
    std::vector<std::string> expected = {"cwd " + Engine().string()};
    for (const std::string& arg : BuildCommandLine({"-x", "a b"}, false))
        expected.push_back("arg " + arg);
    EXPECT_THAT(ClientLines(out), ElementsAreArray(expected));
    EXPECT_EQ(dialogs.detailShown, 0);
    EXPECT_TRUE(dialogs.messages.empty());
    // The launcher's own working directory is untouched.
    EXPECT_NE(fs::current_path(), Engine());
}

// The client starts with every signal at its default and none blocked,
// whatever the launcher set for itself (SIGPIPE and SIGXFSZ ignored) or its
// parent left it (SIGHUP ignored by nohup, other signals ignored or blocked).
TEST_F(LaunchTest, TheClientStartsWithEverySignalAtItsDefault)
{
    const int ignored[] = {SIGPIPE, SIGXFSZ, SIGHUP, SIGUSR1, SIGTSTP};
    struct sigaction before[std::size(ignored)];
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (std::size_t i = 0; i < std::size(ignored); ++i)
        sigaction(ignored[i], &ignore, &before[i]);
    sigset_t blocked, maskBefore;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &maskBefore);
    const std::string out = CaptureClient([&] {
        pid_t pid = 0;
        std::string why;
        EXPECT_TRUE(StartProgram("/bin/sh",
                                 {"sh", "-c", "exec grep -E '^Sig(Blk|Ign)' /proc/self/status"},
                                 root.string(), &pid, &why))
            << why;
        g_nClientPid = pid;
    });
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
    for (std::size_t i = 0; i < std::size(ignored); ++i)
        sigaction(ignored[i], &before[i], nullptr);
    EXPECT_EQ(out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(LaunchTest, RefusedCancelledOrFailed)
{
    struct Case {
        const char* name;
        std::size_t extraLength;  // extra parameters that bring the text to this length
        bool shift;
        int shiftAnswer;
        bool removeClient;
        bool noArchives;
        int result;
        const char* message;  // null: none
    } cases[] = {
        {"1,023 characters", kCommandLineMax, false, kIdOk, false, false, 1, nullptr},
        {"1,024 characters", kCommandLineMax + 1, false, kIdOk, false, false, 0,
         "ERROR - The command line is too long."},
        {"SHIFT and Cancel", 0, true, kIdCancel, false, false, 0, nullptr},
        {"SHIFT and OK", 0, true, kIdOk, false, false, 1, nullptr},
        {"no client program", 0, false, kIdOk, true, false, 0,
         "ERROR - Could not launch CLIENT.DLL.  Please make sure that Kesmir is installed "
         "properly."},
        {"no archives", 0, false, kIdOk, false, true, 0,
         "ERROR - Unable to find the Kesmir.rez file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        dialogs.okCancelAnswer = c.shiftAnswer;
        shift.down = c.shift;
        g_strExtraParams.clear();
        if (c.extraLength > 0) {
            const std::size_t base = CommandLineText(BuildCommandLine({}, false)).size() + 1;
            g_strExtraParams = std::string(c.extraLength - base, 'x');
        }
        if (c.removeClient)
            fs::rename(Engine() / "CLIENT.DLL", Engine() / "client.bak");
        if (c.noArchives)
            fs::rename(root / "kesmir", root / "moved");
        FindGameArchives("");
        g_nClientPid = 0;
        const std::string out = CaptureClient([&] { EXPECT_EQ(LaunchGame({}, false), c.result); });
        EXPECT_EQ(g_nClientPid != 0, c.result == 1);
        EXPECT_EQ(out.empty(), c.result == 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(MessageShown(c.message));
        }
        if (c.shift) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].caption, "Command Line String");
            EXPECT_EQ(dialogs.messages[0].text, CommandLineText(BuildCommandLine({}, false)));
        } else if (c.message == nullptr) {
            EXPECT_TRUE(dialogs.messages.empty());
        }
        if (c.removeClient)
            fs::rename(Engine() / "client.bak", Engine() / "CLIENT.DLL");
        if (c.noArchives)
            fs::rename(root / "moved", root / "kesmir");
    }
}

// A client program that cannot be started, and archives that are not
// there: the message names the path and the reason.
TEST_F(LaunchTest, AFailedStartNamesThePathAndTheReason)
{
    const fs::path client = Engine() / "CLIENT.DLL";
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        const char* reason;
    } cases[] = {
        {"missing", [](const fs::path&) {}, "No such file or directory"},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0755), 0); },
         "it is a named pipe, not a program"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "it is a folder, not a program"},
        {"not executable",
         [](const fs::path& p) {
             std::ofstream(p) << "#!/bin/sh\nexit 0\n";
             fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
         },
         "it may not be executed"},
        {"a script with CRLF line ends",
         [](const fs::path& p) {
             std::ofstream(p) << "#!/bin/sh\r\nexit 0\r\n";
             fs::permissions(p, fs::perms::owner_all);
         },
         "CRLF line ends"},
    };
    fs::rename(client, Engine() / "client.bak");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        c.make(client);
        g_nClientPid = 0;
        CaptureClient([&] { EXPECT_EQ(LaunchGame({}, false), 0); });
        EXPECT_TRUE(MessageShown(client.string() + " could not be started: ")) << c.name;
        EXPECT_TRUE(MessageShown(c.reason)) << c.name;
        fs::remove_all(client);
    }
    fs::rename(Engine() / "client.bak", client);

    fs::rename(root / "kesmir", root / "moved");
    ASSERT_EQ(::mkfifo((root / "kesmir.rez").c_str(), 0644), 0);
    FindGameArchives("");
    dialogs.messages.clear();
    CaptureClient([&] { EXPECT_EQ(LaunchGame({}, false), 0); });
    EXPECT_TRUE(
        MessageShown((Engine() / "../kesmir.rez").string() + ": a named pipe, not a regular file"));
    EXPECT_TRUE(MessageShown((Engine() / "../kesmir").string() + ": No such file or directory"));
    fs::remove(root / "kesmir.rez");
    fs::rename(root / "moved", root / "kesmir");
}

TEST_F(LaunchTest, AsksForTheDetailLevelUntilBothRunCountsAreSet)
{
    struct Case {
        int numRuns;
        int launcherRuns;
        bool asked;
    } cases[] = {{0, 5, true}, {3, 0, true}, {-1, -1, true}, {1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numRuns * 100 + c.launcherRuns);
        ResetLauncherOptions();
        dialogs.detailShown = 0;
        dialogs.detailAnswer = 2;
        g_nNumRuns = c.numRuns;
        g_nLauncherRuns = c.launcherRuns;
        const std::string out = CaptureClient([&] { EXPECT_EQ(LaunchGame({}, false), 1); });
        EXPECT_EQ(dialogs.detailShown, c.asked ? 1 : 0);
        EXPECT_EQ(out.find("arg ++globaldetail\narg 2\n") != std::string::npos, c.asked);
    }
}

}  // namespace
