// The front end with the real server library, the game module and the
// sample deployment, and a zclient joining over loopback.
#include "FrontEndFixture.h"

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

// A UDP port nobody uses now.
uint16_t FreeUdpPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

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
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "game");
        fs::create_symlink(SERVER_LIBRARY_FILE, m_Root / "game" / "server.dll");
        fs::create_directory_symlink(kDeploy / "kesmir", m_Root / "kesmir");
        for (const char* f : {"ServerButes.enc", "AIButes.enc", "clientfx.fxf", "ServerKeys.txt"})
            fs::create_symlink(kDeploy / f, m_Root / f);
        m_nPort = FreeUdpPort();
        std::string sSettings = ReadText(kDeploy / "MultiPlaySettings.txt");
        const size_t at = sSettings.find("[Server]");
        ASSERT_NE(at, std::string::npos);
        sSettings.insert(at + 8, "\nPort = " + std::to_string(m_nPort) +
                                     "\nSessionName = \"Live Test Server\"");
        std::ofstream(m_Root / "MultiPlaySettings.txt") << sSettings;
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
    CGameServDlg& Start()
    {
        FrontEndServices services = MakeSystemServices();
        services.m_MessageBox = [this](const std::string& sText, const std::string&, BoxKind) {
            m_Boxes.push_back(sText);
            return BoxAnswer::Yes;
        };
        services.m_ExitProcess = [this](int nStatus) { m_Exits.push_back(nStatus); };
        m_pDlg =
            std::make_unique<CGameServDlg>(std::move(services), (m_Root / "game").string(), "-go");
        EXPECT_TRUE(m_pDlg->OnInitDialog()) << m_pDlg->Controls().ConsoleText();
        return *m_pDlg;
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

}  // namespace
