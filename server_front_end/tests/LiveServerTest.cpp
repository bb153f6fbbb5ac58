// The front end with the real server library, the game module and the
// sample deployment, and a zclient joining over loopback.
#include "FrontEndFixture.h"
#include "LiveDeployment.h"

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const fs::path kDeploy = SAMPLE_DEPLOY_DIR;

TEST(ServerLibraryExports, CreateServerRefusesAnotherVersionOrIdentifier)
{
    void* pLibrary = dlopen(SERVER_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pLibrary, nullptr) << dlerror();
    auto create = reinterpret_cast<CreateServerFn>(dlsym(pLibrary, kCreateServerExport));
    auto destroy = reinterpret_cast<DeleteServerFn>(dlsym(pLibrary, kDeleteServerExport));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    ServerInterface* pServer = nullptr;
    EXPECT_NE(create(3, kServerInterfaceId, &pServer), 0);
    EXPECT_EQ(pServer, nullptr);
    uint8_t other[16];
    std::memcpy(other, kServerInterfaceId, 16);
    other[15] ^= 1;
    EXPECT_NE(create(kServerInterfaceVersion, other, &pServer), 0);
    EXPECT_EQ(pServer, nullptr);
    ASSERT_EQ(create(kServerInterfaceVersion, kServerInterfaceId, &pServer), 0);
    ASSERT_NE(pServer, nullptr);
    // The built-in archive names as words; a missing folder is skipped.
    CWordList words;
    WordListBegin(&words, "talents.rez sounds.rez");
    ASSERT_EQ(pServer->ParseCommandString(&words), 0u);
    ASSERT_EQ(words.m_nWords, 2);
    EXPECT_STREQ(words.m_Words[1], "sounds.rez");
    const char* paths[] = {"..\\no such folder"};
    EXPECT_EQ(pServer->AddResources(paths, 1), 0);
    EXPECT_EQ(pServer->LoadObjectModule(), 0);
    char sError[255];
    pServer->GetErrorString(sError, sizeof sError);
    EXPECT_NE(std::string(sError).find("object.zko"), std::string::npos);
    NetServiceRecord* pList = nullptr;
    ASSERT_EQ(pServer->GetServiceList(&pList), 1);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->m_dwFlags & NETSERVICE_USE, NETSERVICE_USE);
    pServer->FreeServiceList(pList);
    destroy();
    dlclose(pLibrary);
}

class KesmirServLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Root = engine::ProcessTempFolder("frontend_live") /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_nPort = FreeUdpPort();
        ASSERT_TRUE(MakeLiveDeployment(m_Root, m_nPort, "Live Test Server"));
        m_sOldFolder = fs::current_path();
        fs::current_path(m_Root / "game");
    }
    void TearDown() override
    {
        m_pDlg.reset();
        if (m_nClient > 0) {
            kill(m_nClient, SIGKILL);
            waitpid(m_nClient, nullptr, 0);
        }
        fs::current_path(m_sOldFolder);
    }

    void StartClient(const std::string& sScript, int nSeconds)
    {
        std::ofstream(m_Root / "alice.txt") << sScript;
        const std::vector<std::string> args = {ZCLIENT_PROGRAM,
                                               "+connect",
                                               "127.0.0.1:" + std::to_string(m_nPort),
                                               "-rez",
                                               (kDeploy / "kesmir").string(),
                                               "-name",
                                               "Alice",
                                               "-script",
                                               (m_Root / "alice.txt").string(),
                                               "-seconds",
                                               std::to_string(nSeconds)};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string sOut = (m_Root / "alice.out").string();
        posix_spawn_file_actions_addopen(&actions, 1, sOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(posix_spawn(&m_nClient, ZCLIENT_PROGRAM, &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Refreshes the dialog every 50 ms until the condition holds -> whether it did.
    bool RefreshUntil(CGameServDlg& dlg, double fSeconds, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(fSeconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            dlg.OnTimer();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static bool HasLine(const CGameServDlg& dlg, const std::string& sText)
    {
        for (const std::string& line : dlg.Controls().m_ConsoleLines)
            if (line.find(sText) != std::string::npos)
                return true;
        return false;
    }
    static int FindPlayer(const CGameServDlg& dlg, const std::string& sName)
    {
        const std::vector<ListEntry>& e = dlg.Controls().m_Players.m_Entries;
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].m_Columns.at(0) == sName)
                return static_cast<int>(i);
        return -1;
    }
    std::string Console(const CGameServDlg& dlg) const
    {
        return dlg.Controls().ConsoleText() + "\nclient:\n" + ReadText(m_Root / "alice.out");
    }

    fs::path m_Root, m_sOldFolder;
    uint16_t m_nPort = 0;
    pid_t m_nClient = 0;

    // A dialog on the scratch deployment, started; boxes answer Yes.
    CGameServDlg& Start(bool bStarts = true)
    {
        FrontEndServices services = MakeSystemServices();
        services.m_MessageBox = [this](const std::string& sText, const std::string&, BoxKind) {
            m_Boxes.push_back(sText);
            return BoxAnswer::Yes;
        };
        services.m_ExitProcess = [this](int nStatus) { m_Exits.push_back(nStatus); };
        m_pDlg =
            std::make_unique<CGameServDlg>(std::move(services), (m_Root / "game").string(), "-go");
        EXPECT_EQ(m_pDlg->OnInitDialog(), bStarts) << m_pDlg->Controls().ConsoleText();
        return *m_pDlg;
    }
    // A start that fails -> the text of its box 109 (standard error says the same).
    std::string FailedStart()
    {
        testing::internal::CaptureStderr();
        Start(false);
        const std::string sSaid = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m_Exits, std::vector<int>{1});
        if (m_Boxes.empty())
            return "(no box)";
        EXPECT_EQ(sSaid, "KesmirServ: " + m_Boxes.back() + "\n");
        return m_Boxes.back();
    }
    void WriteWorldList(const std::string& sWorlds)
    {
        ASSERT_TRUE(SetLiveWorldList(m_Root, sWorlds));
    }
    void Close(CGameServDlg& dlg)
    {
        dlg.OnCancel();
        EXPECT_TRUE(dlg.Ended());
        EXPECT_FALSE(dlg.ServerRunning());
        EXPECT_FALSE(dlg.HasServerInterface());
        EXPECT_EQ(m_Boxes, std::vector<std::string>{"Are you sure you want to stop the server?"});
        EXPECT_TRUE(m_Exits.empty());
        EXPECT_EQ(dlg.Controls().m_ConsoleLines.back(), "Server stopped.");
    }

    std::unique_ptr<CGameServDlg> m_pDlg;
    std::vector<std::string> m_Boxes;
    std::vector<int> m_Exits;
};

TEST_F(KesmirServLive, HostsAClientWhoseChatShowsAndTakesTheHostsConsole)
{
    CGameServDlg& dlg = Start();
    ASSERT_TRUE(dlg.ServerRunning());
    EXPECT_EQ(dlg.Controls().Text(IDC_HOST_NAME), "Live Test Server");
    EXPECT_TRUE(HasLine(dlg, "Hosting 'Live Test Server' on port " + std::to_string(m_nPort)));
    // What the module says as it loads comes before "Server initialized.", and a
    // line it also sends to the host shows once.
    const std::vector<std::string>& lines = dlg.Controls().m_ConsoleLines;
    const auto initialized = std::find(lines.begin(), lines.end(), "Server initialized.");
    EXPECT_EQ(std::count(lines.begin(), initialized, "(Server) Found extra Talent Pack: SamplePack"),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "(Server) Found extra Talent Pack: SamplePack"),
              1);
    ASSERT_EQ(dlg.Controls().m_Levels.m_Entries.size(), 2u);
    EXPECT_EQ(dlg.Controls().m_Levels.m_Entries[0].m_Columns.at(0), "arena1");

    StartClient("0 name Alice\n2 chat hello from Alice\n", 60);
    ASSERT_TRUE(RefreshUntil(dlg, 15, [&] { return HasLine(dlg, "joined from 127.0.0.1"); }))
        << Console(dlg);
    ASSERT_TRUE(RefreshUntil(dlg, 10, [&] { return HasLine(dlg, "hello from Alice"); }))
        << Console(dlg);
    // "Say hi" sets the shell's "Say", which the shell sends on and empties.
    dlg.SetConsoleInput("Say hi");
    dlg.OnSend();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dlg.SetConsoleInput("Say");
    dlg.OnSend();
    ASSERT_TRUE(RefreshUntil(dlg, 5, [&] { return HasLine(dlg, "Say = \"\""); })) << Console(dlg);
    EXPECT_TRUE(RefreshUntil(dlg, 5, [&] {
        return ReadText(m_Root / "alice.out").find("chat 'Host: hi'") != std::string::npos;
    })) << Console(dlg);
    Close(dlg);
}

TEST_F(KesmirServLive, ShowsThePlayerMovesTheLevelAndBoots)
{
    CGameServDlg& dlg = Start();
    ASSERT_TRUE(dlg.ServerRunning());
    StartClient("0 name Alice\n", 60);
    ASSERT_TRUE(RefreshUntil(dlg, 15, [&] { return FindPlayer(dlg, "Alice") >= 0; }))
        << Console(dlg);
    EXPECT_EQ(dlg.Controls().Text(IDC_PLAYER_COUNT), "1");
    EXPECT_EQ(dlg.Controls().m_Levels.m_Entries[0].m_nStateImage, 1);

    dlg.OnNextLevel();
    ASSERT_TRUE(RefreshUntil(dlg, 20, [&] {
        return dlg.Controls().m_Levels.m_Entries[1].m_nStateImage == 1;
    })) << Console(dlg);
    EXPECT_EQ(dlg.Controls().m_Levels.m_Entries[0].m_nStateImage, 0);

    ASSERT_TRUE(RefreshUntil(dlg, 15, [&] { return FindPlayer(dlg, "Alice") >= 0; }))
        << Console(dlg);
    dlg.SelectPlayer(FindPlayer(dlg, "Alice"));
    dlg.OnBoot();
    ASSERT_TRUE(RefreshUntil(dlg, 10, [&] { return dlg.Controls().m_Players.m_Entries.empty(); }))
        << Console(dlg);
    Close(dlg);
}

// A world list of which no world exists: the start fails with box 109,
// holding what the game said of each world.
TEST_F(KesmirServLive, AWorldListWithoutAWorldThatExistsFailsTheStart)
{
    WriteWorldList("nothere;gone");
    const std::string sBox = FailedStart();
    for (const char* sLine :
         {"ERROR - Unable to start server.", "Server initialized.",
          "Start World Error: Couldn't Load world 'worlds\\multi\\nothere'",
          "Start World Error: Couldn't Load world 'worlds\\multi\\gone'",
          "Start World Error: no world of the list could be started",
          "ERROR - No world of the list \"DMWorlds\" in ..\\MultiPlaySettings.txt could be "
          "started: name worlds that are in the game's resources."})
        EXPECT_NE(sBox.find(sLine), std::string::npos) << sLine << "\n" << sBox;
    EXPECT_EQ(sBox.find("Server is running."), std::string::npos) << sBox;
    EXPECT_FALSE(m_pDlg->ServerRunning());
}

// A port another program holds: the box names the system's reason.
TEST_F(KesmirServLive, ABusyPortSaysAddressInUse)
{
    const int s = HoldUdpPort(m_nPort);
    ASSERT_GE(s, 0);
    const std::string sBox = FailedStart();
    close(s);
    EXPECT_NE(sBox.find("cannot bind 0.0.0.0:" + std::to_string(m_nPort) +
                        ": Address already in use"),
              std::string::npos)
        << sBox;
    EXPECT_NE(sBox.find("ERROR - Unable to host the game."), std::string::npos) << sBox;
}

// A server library that does not load: the file as it is on disk with the
// loader's reason.
TEST_F(KesmirServLive, AServerLibraryThatDoesNotLoadIsNamedWithTheLoadersReason)
{
    const fs::path library = m_Root / "game" / "server.dll";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string sReason;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { fs::remove(library); },
         ": No such file or directory"},
        {"not a library",
         [&] {
             fs::remove(library);
             std::ofstream(library) << std::string(4096, 'x');
         },
         ": not a shared library (no ELF header)"},
        // The game module is a shared library without the server's exports.
        {"no exports",
         [&] {
             fs::remove(library);
             fs::create_symlink(OBJECT_MODULE_FILE, library);
         },
         ": it has no export \"CreateServer\": it is not the engine's server library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        m_Boxes.clear();
        m_Exits.clear();
        const std::string sBox = FailedStart();
        EXPECT_NE(sBox.find("ERROR - Unable to load server.dll.\n" + library.string() + c.sReason),
                  std::string::npos)
            << sBox;
        EXPECT_NE(sBox.find("put the one of this build there"), std::string::npos) << sBox;
        m_pDlg.reset();
    }
}

}  // namespace
