// The Qt view offscreen on the model with the scripted server library:
// every control by its id, a refresh reaching the widgets, the user's
// actions reaching the server, and the dialog's picture.
#include "FrontEndFixture.h"
#include "GameServDlgView.h"
#include "LiveDeployment.h"

#include "qtapp/QtApplicationStart.h"

#include "../../platform/runtime/tests/OperatorLocale.h"
#include "../../platform/runtime/tests/VirtualXServer.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using KesmirServView = FrontEndTest;

// In place of Qt's application: counts, as it is made, the process's
// connections to the local X display s_sDisplay (":N"), whose peer is the
// display's socket.
struct ConnectionCounter {
    ConnectionCounter(int& /*argc*/, char** /*argv*/) { s_nWhileMade = Count(); }
    static int Count()
    {
        const std::string sSocket = "/tmp/.X11-unix/X" + s_sDisplay.substr(1);
        int nCount = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::atoi(entry.path().filename().c_str());
            sockaddr_un peer{};
            socklen_t nLength = sizeof peer;
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &nLength) != 0 ||
                peer.sun_family != AF_UNIX || nLength <= offsetof(sockaddr_un, sun_path))
                continue;
            // An abstract name starts with a zero byte.
            const char* pPath = peer.sun_path[0] == 0 ? peer.sun_path + 1 : peer.sun_path;
            const size_t nPath =
                nLength - offsetof(sockaddr_un, sun_path) - (peer.sun_path[0] == 0 ? 1 : 0);
            if (std::string(pPath, strnlen(pPath, nPath)) == sSocket)
                ++nCount;
        }
        return nCount;
    }
    static inline std::string s_sDisplay;
    static inline int s_nWhileMade = -1;
};

// The tallest box that fits a small screen with its button.
constexpr int kMaxBoxHeight = 600;

// Whether the box shows its OK button and a label holding the text, both
// inside the box's own rectangle.
void ExpectInView(QDialog& box, const QString& sText)
{
    const QRect area = box.rect();
    bool bButton = false, bText = false;
    for (QPushButton* pButton : box.findChildren<QPushButton*>())
        bButton =
            bButton || (pButton->isVisible() && pButton->text().remove('&') == "OK" &&
                        area.contains(QRect(pButton->mapTo(&box, QPoint(0, 0)), pButton->size())));
    for (QLabel* pLabel : box.findChildren<QLabel*>())
        bText = bText || (pLabel->isVisible() && pLabel->text().contains(sText) &&
                          area.contains(QRect(pLabel->mapTo(&box, QPoint(0, 0)), pLabel->size())));
    EXPECT_TRUE(bButton);
    EXPECT_TRUE(bText) << sText.toStdString();
}

// A box of many lines keeps its size: its heading, its last line and its
// button show, the lines between scroll.
TEST(KesmirServBoxes, AFailureBoxOfManyLinesKeepsItsConclusionAndButtonInView)
{
    const std::string sConclusion = "ERROR - No world of the list \"DMWorlds\" could be started.";
    for (int nLines : {2, 5, 40, 400}) {
        SCOPED_TRACE(nLines);
        std::string sText = "ERROR - Unable to start server.\n";
        for (int i = 1; i <= nLines; ++i)
            sText += "\nStart World Error: Couldn't Load world 'worlds\\multi\\m" +
                     std::to_string(i) + "'";
        sText += "\n" + sConclusion;
        const std::unique_ptr<QDialog> pBox(
            GameServDlgView::MakeMessageBox(sText, "KesmirServ", BoxKind::Stop, nullptr));
        pBox->show();
        QApplication::processEvents();
        EXPECT_LE(pBox->height(), kMaxBoxHeight);
        ExpectInView(*pBox, QString::fromStdString(sConclusion));
        ExpectInView(*pBox, "ERROR - Unable to start server.");
        if (auto* pConsole = pBox->findChild<QPlainTextEdit*>("console")) {
            EXPECT_GE(nLines, 40);
            EXPECT_TRUE(pConsole->toPlainText().endsWith(
                QString::fromStdString("'worlds\\multi\\m" + std::to_string(nLines) + "'")));
            EXPECT_GT(pConsole->verticalScrollBar()->maximum(), 0);
        } else {
            EXPECT_LE(nLines, 5);
        }
        pBox->hide();
    }
}

TEST_F(KesmirServView, FindsEveryControlByItsId)
{
    CGameServDlg& dlg = Running();
    GameServDlgView view(dlg);
    EXPECT_EQ(view.windowTitle(), "Kesmir Server v1.0");
    EXPECT_EQ(view.objectName(), "129");
    for (int nId : {IDC_HOST_NAME, IDC_RUNNING_TIME, IDC_PLAYER_COUNT, IDC_LEVEL_TIME})
        EXPECT_NE(qobject_cast<QLabel*>(view.Control(nId)), nullptr) << nId;
    EXPECT_NE(qobject_cast<QProgressBar*>(view.Control(IDC_LEVEL_PROGRESS)), nullptr);
    EXPECT_NE(qobject_cast<QTreeWidget*>(view.Control(IDC_LEVEL_LIST)), nullptr);
    auto* pPlayers = qobject_cast<QTreeWidget*>(view.Control(IDC_PLAYER_LIST));
    ASSERT_NE(pPlayers, nullptr);
    EXPECT_EQ(pPlayers->columnCount(), 4);
    EXPECT_EQ(pPlayers->headerItem()->text(3), "Score");
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(view.Control(IDC_CONSOLE_OUTPUT)), nullptr);
    EXPECT_NE(qobject_cast<QLineEdit*>(view.Control(IDC_CONSOLE_INPUT)), nullptr);
    const std::map<int, QString> buttons = {{IDC_SEND, "Send"},
                                            {IDC_CLEAR, "Clear"},
                                            {IDC_NEXT_LEVEL, "&Next Level"},
                                            {IDC_SELECT_LEVEL, "Select &Level"},
                                            {IDC_BOOT, "&Boot"}};
    for (const auto& [nId, sText] : buttons) {
        auto* pButton = qobject_cast<QPushButton*>(view.Control(nId));
        ASSERT_NE(pButton, nullptr) << nId;
        EXPECT_EQ(pButton->text(), sText);
    }
    auto* pSend = qobject_cast<QPushButton*>(view.Control(IDC_SEND));
    EXPECT_TRUE(pSend->isDefault());
    EXPECT_TRUE(pSend->isHidden());
    EXPECT_FALSE(view.Control(IDC_BOOT)->isEnabled());
    EXPECT_EQ(qobject_cast<QLabel*>(view.Control(IDC_HOST_NAME))->text(), "Test Server");
    EXPECT_EQ(qobject_cast<QLabel*>(view.Control(IDC_RUNNING_TIME))->text(), "0:00");
    EXPECT_EQ(qobject_cast<QTreeWidget*>(view.Control(IDC_LEVEL_LIST))->topLevelItemCount(), 3);
}

TEST_F(KesmirServView, ShowsARefreshAndHandsTheUsersActionsOver)
{
    CGameServDlg& dlg = Running();
    GameServDlgView view(dlg);
    Deliver(
        StatusMessage(65.0f, 0.25f, true, {{4, "Alice", 0.0315f, 3, 7}, {6, "Bob", 0.1f, -1, 0}}));
    Deliver(LevelStartedMessage(1));
    Deliver(ConsoleTextMessage("Alice: hello"));
    m_nNow += 61000;
    Refresh();  // what the view's timer does
    EXPECT_EQ(qobject_cast<QLabel*>(view.Control(IDC_PLAYER_COUNT))->text(), "2");
    EXPECT_EQ(qobject_cast<QLabel*>(view.Control(IDC_LEVEL_TIME))->text(), "0:01:05");
    EXPECT_EQ(qobject_cast<QLabel*>(view.Control(IDC_RUNNING_TIME))->text(), "0:01:01");
    EXPECT_EQ(qobject_cast<QProgressBar*>(view.Control(IDC_LEVEL_PROGRESS))->value(), 25);
    auto* pPlayers = qobject_cast<QTreeWidget*>(view.Control(IDC_PLAYER_LIST));
    ASSERT_EQ(pPlayers->topLevelItemCount(), 2);
    EXPECT_EQ(pPlayers->topLevelItem(0)->text(0), "Alice");
    EXPECT_EQ(pPlayers->topLevelItem(0)->text(1), "31");
    EXPECT_EQ(pPlayers->topLevelItem(1)->text(2), "-1");
    auto* pLevels = qobject_cast<QTreeWidget*>(view.Control(IDC_LEVEL_LIST));
    const QImage marker = GameServDlgView::LevelMarkerIcon().pixmap(16).toImage();
    EXPECT_NE(pLevels->topLevelItem(0)->icon(0).pixmap(16).toImage(), marker);
    EXPECT_EQ(pLevels->topLevelItem(1)->icon(0).pixmap(16).toImage(), marker);
    auto* pConsole = qobject_cast<QPlainTextEdit*>(view.Control(IDC_CONSOLE_OUTPUT));
    EXPECT_TRUE(pConsole->toPlainText().contains("Alice: hello"));
    EXPECT_TRUE(pConsole->toPlainText().startsWith("Initializing the server..."));

    // The user's actions reach the server.
    pPlayers->setCurrentItem(pPlayers->topLevelItem(1));
    Deliver(
        StatusMessage(66.0f, 0.25f, true, {{4, "Alice", 0.0315f, 3, 7}, {6, "Bob", 0.1f, -1, 0}}));
    Refresh();  // what the view's timer does
    EXPECT_TRUE(view.Control(IDC_BOOT)->isEnabled());
    qobject_cast<QPushButton*>(view.Control(IDC_BOOT))->click();
    EXPECT_EQ(m_Lib.Current()->m_Boots, std::vector<uint32_t>{6});
    pLevels->setCurrentItem(pLevels->topLevelItem(2));
    qobject_cast<QPushButton*>(view.Control(IDC_SELECT_LEVEL))->click();
    qobject_cast<QPushButton*>(view.Control(IDC_NEXT_LEVEL))->click();
    EXPECT_EQ(m_Lib.Current()->m_ShellCommands,
              (std::vector<std::vector<uint8_t>>{{1, '2', 0}, {0}}));
    auto* pInput = qobject_cast<QLineEdit*>(view.Control(IDC_CONSOLE_INPUT));
    pInput->setText("Say hi");
    emit pInput->returnPressed();
    EXPECT_EQ(m_Lib.Current()->m_ConsoleStrings, std::vector<std::string>{"Say hi"});
    EXPECT_TRUE(pInput->text().isEmpty());
    qobject_cast<QPushButton*>(view.Control(IDC_CLEAR))->click();
    EXPECT_TRUE(pConsole->toPlainText().isEmpty());
}

// The system's texts (a reason of the C library, a player's name) are in the
// codeset of the operator's locale, and the window shows them as it reads
// them; a line typed in the window reaches the server in that codeset and
// shows the same in the console.
TEST_F(KesmirServView, ShowsTheSystemsTextsAsTheLocalesCodesetReadsThem)
{
    struct Case {
        const char* sLocale;
        std::string sName, sNameShown;      // a player's name
        std::string sReason, sReasonShown;  // the system's reason in a box
        std::string sTypedShown, sTyped;    // a line typed, and as the server has it
    };
    const Case cases[] = {
        {"uk_UA.KOI8-U", "\xf0\xc5\xd4\xd2\xcf", "Петро", "\xe1\xc4\xd2\xc5\xd3\xc1 \xd7\xd6\xc5",
         "Адреса вже", "say жук", "say \xd6\xd5\xcb"},
        {"tr_TR.ISO-8859-9", "\xd6zg\xfcr I\xfe\xfdk", "Özgür Işık", "B\xf6yle bir dosya",
         "Böyle bir dosya", "say ış", "say \xfd\xfe"},
        {"de_DE.ISO-8859-1", "J\xfcrgen M\xfcller", "Jürgen Müller", "\334berlauf", "Überlauf",
         "say grüß", "say gr\xfc\xdf"},
        {"de_DE.UTF-8", "J\xc3\xbcrgen M\xc3\xbcller", "Jürgen Müller", "\303\234berlauf",
         "Überlauf", "say grüß", "say gr\xc3\xbc\xc3\x9f"},
    };
    const std::string sWhy = crt_testing::UnderEachItemsLocale(cases, [&](const Case& c) {
        const std::unique_ptr<QDialog> pBox(GameServDlgView::MakeMessageBox(
            "ERROR - Unable to start server.\n\ncannot bind 0.0.0.0:27888: " + c.sReason,
            "KesmirServ", BoxKind::Stop, nullptr));
        auto* pMessage = qobject_cast<QMessageBox*>(pBox.get());
        ASSERT_NE(pMessage, nullptr);
        EXPECT_TRUE(pMessage->text().endsWith(QString::fromUtf8(": " + c.sReasonShown)))
            << pMessage->text().toStdString();

        CGameServDlg& dlg = Running();
        auto pView = std::make_unique<GameServDlgView>(dlg);
        GameServDlgView& view = *pView;
        Deliver(StatusMessage(1.0f, 0.0f, true, {{4, c.sName, 0.03f, 0, 0}}));
        Deliver(ConsoleTextMessage(c.sName + ": hallo"));
        Refresh();
        auto* pPlayers = qobject_cast<QTreeWidget*>(view.Control(IDC_PLAYER_LIST));
        ASSERT_EQ(pPlayers->topLevelItemCount(), 1);
        EXPECT_EQ(pPlayers->topLevelItem(0)->text(0).toStdString(), c.sNameShown);
        auto* pConsole = qobject_cast<QPlainTextEdit*>(view.Control(IDC_CONSOLE_OUTPUT));
        EXPECT_TRUE(pConsole->toPlainText().contains(QString::fromUtf8(c.sNameShown + ": hallo")))
            << pConsole->toPlainText().toStdString();
        auto* pInput = qobject_cast<QLineEdit*>(view.Control(IDC_CONSOLE_INPUT));
        pInput->setText(QString::fromUtf8(c.sTypedShown));
        emit pInput->returnPressed();
        EXPECT_EQ(m_Lib.Current()->m_ConsoleStrings, std::vector<std::string>{c.sTyped});
        EXPECT_TRUE(pConsole->toPlainText().endsWith(QString::fromUtf8(c.sTypedShown)));
        dlg.OnCancel();
        pView.reset();
        m_pDlg.reset();
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

TEST_F(KesmirServView, WritesThePictureOfTheRunningDialog)
{
    WriteSettings("[General]\nSkipPraxil = 1\n[Server]\nSessionName = \"Kesmir Server\"\n"
                  "DMWorlds = \"arena1;arena2;arena3\"\n");
    // As the program does: the window first, then the dialog's start-up.
    CGameServDlg& dlg = MakeDialog();
    GameServDlgView view(dlg);
    ASSERT_TRUE(dlg.OnInitDialog());
    view.show();
    Deliver(StatusMessage(
        754.0f, 0.62f, true,
        {{1, "Alice", 0.024f, 12, 12}, {2, "Bob", 0.051f, 9, 8}, {3, "Carol", 0.038f, 4, 3}}));
    Deliver(LevelStartedMessage(1));
    Deliver(ConsoleTextMessage("Alice: good game"));
    m_nNow += 3725000;
    Refresh();  // what the view's timer does
    QApplication::processEvents();
    const QPixmap picture = view.grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(PICTURE_FILE, "PNG"));
    const QImage image(PICTURE_FILE);
    EXPECT_EQ(image.size(), view.size());
    dlg.OnCancel();
    EXPECT_TRUE(dlg.Ended());
}

// Pictures of failed starts with the real server library, the game module
// and the sample deployment: the box of a start whose port another program
// holds, and the boxes of a start whose world list names no world that
// exists, of one world and of forty. A failed start shows no window, only
// its box, whose size stays bounded.
TEST(KesmirServViewPictures, WritesThePicturesOfFailedStarts)
{
    const fs::path root = engine::ProcessTempFolder("frontend_view") / "failed_starts";
    const uint16_t nPort = FreeUdpPort();
    ASSERT_TRUE(MakeLiveDeployment(root, nPort, "Kesmir Server"));
    const fs::path oldFolder = fs::current_path();
    fs::current_path(root / "game");
    int nHeld = -1;
    struct Case {
        const char* sFile;
        std::function<void()> arrange;
        std::vector<std::string> lines;  // in the box
    };
    const std::vector<Case> cases = {
        {FAILED_START_PICTURE_FILE,
         [&] { nHeld = HoldUdpPort(nPort); },
         {"cannot bind 0.0.0.0:" + std::to_string(nPort) + ": Address already in use",
          "ERROR - Unable to host the game."}},
        {NO_WORLD_PICTURE_FILE,
         [&] { ASSERT_TRUE(SetLiveWorldList(root, "arena9")); },
         {"Start World Error: no world of the list could be started",
          "ERROR - No world of the list \"DMWorlds\""}},
        {NO_WORLD_40_PICTURE_FILE,
         [&] {
             std::string sWorlds;
             for (int i = 1; i <= 40; ++i)
                 sWorlds += (i > 1 ? ";" : "") + std::string("arena") + std::to_string(100 + i);
             ASSERT_TRUE(SetLiveWorldList(root, sWorlds));
         },
         {"arena101", "arena140", "Start World Error: no world of the list could be started",
          "ERROR - No world of the list \"DMWorlds\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sFile);
        c.arrange();
        FrontEndServices services = MakeSystemServices();
        std::vector<ShownBox> boxes;
        std::vector<int> exits;
        services.m_MessageBox = [&boxes](const std::string& sText, const std::string& sCaption,
                                         BoxKind kind) {
            boxes.push_back({sText, sCaption, kind});
            return BoxAnswer::Ok;
        };
        services.m_ExitProcess = [&exits](int nStatus) { exits.push_back(nStatus); };
        testing::internal::CaptureStderr();
        {
            CGameServDlg dlg(std::move(services), (root / "game").string(), "-go");
            GameServDlgView view(dlg);
            EXPECT_FALSE(dlg.OnInitDialog());
        }
        testing::internal::GetCapturedStderr();
        if (nHeld >= 0)
            close(nHeld);
        nHeld = -1;
        EXPECT_EQ(exits, std::vector<int>{1});
        ASSERT_EQ(boxes.size(), 1u);
        for (const std::string& line : c.lines)
            EXPECT_NE(boxes[0].sText.find(line), std::string::npos) << boxes[0].sText;
        // The box as the program shows it.
        const std::unique_ptr<QDialog> pBox(GameServDlgView::MakeMessageBox(
            boxes[0].sText, boxes[0].sCaption, boxes[0].kind, nullptr));
        pBox->show();
        QApplication::processEvents();
        EXPECT_LE(pBox->height(), kMaxBoxHeight);
        const std::string& sText = boxes[0].sText;
        ExpectInView(*pBox, QString::fromStdString(sText.substr(sText.rfind('\n') + 1)));
        const QPixmap picture = pBox->grab();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(c.sFile, "PNG"));
        pBox->hide();
    }
    fs::current_path(oldFolder);
}

// A thread that Qt cannot make (a memory limit on the process) leaves Qt
// waiting for its work for ever: the program ends with the reason and
// status 1 instead. The thread's stack is past what the limit leaves.
TEST(KesmirServViewDeathTest, AThreadQtCannotMakeEndsTheProgramWithItsReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qtapp::detail::ProgramName() = "KesmirServ";
            qInstallMessageHandler(qtapp::detail::EndOnThreadFailure);
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            std::ifstream status("/proc/self/status");
            std::string sLine;
            unsigned long nSizeKb = 0;
            while (std::getline(status, sLine))
                if (sLine.rfind("VmSize:", 0) == 0)
                    nSizeKb = std::stoul(sLine.substr(7));
            limit.rlim_cur = (nSizeKb + 64 * 1024) * 1024;
            setrlimit(RLIMIT_AS, &limit);
            QThread thread;
            thread.setStackSize(512u * 1024 * 1024);
            thread.start();
            thread.wait();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "KesmirServ: A thread of the window system cannot be made \\(.+\\): the program cannot go "
        "on\\. A memory limit on the process \\(ulimit -v, LimitAS=\\) may be too low\\.");
}

// Without a memory limit, Qt's EAGAIN for a thread is a limit on processes
// and threads reached (the user's ulimit -u): said so, not memory.
TEST(KesmirServViewDeathTest, AThreadRefusedWithoutAMemoryLimitNamesTheProcessLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qtapp::detail::ProgramName() = "Kesmir";
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_AS, &limit);
            qInstallMessageHandler(qtapp::detail::EndOnThreadFailure);
            qWarning("%s (%s)", qtapp::detail::kThreadFailure, std::strerror(EAGAIN));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "Kesmir: A thread of the window system cannot be made \\(Resource temporarily "
        "unavailable\\): the program cannot go on\\. A limit on processes and threads may be "
        "reached: the user's \\(ulimit -u");
}

// Where the user's logging rules hide Qt's warnings ($QT_LOGGING_RULES),
// Qt's words that it could not make a thread still end the running
// program with the reason and status 1: the rules keep them from the
// screen, not from the program, which would wait for the thread for ever.
TEST(KesmirServViewDeathTest, AThreadQtCannotMakeEndsTheProgramWhateverTheLoggingRules)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* sRules : {"", "*=false", "default.warning=false", "*.warning=false"}) {
        SCOPED_TRACE(sRules);
        EXPECT_EXIT(
            {
                qtapp::detail::ProgramName() = "KesmirServ";
                QLoggingCategory::setFilterRules(QString::fromLatin1(sRules));
                // As the program's start leaves them once Qt is made.
                qInstallMessageHandler(qtapp::detail::EndOnFailureWhileRunning);
                qtapp::detail::PreviousFilter() =
                    QLoggingCategory::installFilter(qtapp::detail::KeepDefaultWarnings);
                qWarning("%s (%s)", qtapp::detail::kThreadFailure, std::strerror(EAGAIN));
                std::exit(0);
            },
            ::testing::ExitedWithCode(1),
            "KesmirServ: A thread of the window system cannot be made \\(Resource temporarily "
            "unavailable\\): the program cannot go on\\.");
    }
}

// The display check's connection stays open until Qt has connected: an X
// server whose last client leaves (Xvfb) resets itself and would close the
// connection Qt takes in that moment. Qt's connect is made here by an
// application of the test's own, which counts the process's connections to
// the display as it is made; once it is made the check's is closed.
TEST(KesmirServViewDeathTest, TheDisplayChecksConnectionIsHeldUntilQtHasConnected)
{
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb (Debian package xvfb)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            crt_testing::VirtualXServer xServer;
            if (!xServer.Running()) {
                std::fprintf(stderr, "Xvfb did not start\n");
                std::_Exit(2);
            }
            setenv("DISPLAY", xServer.Display().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QT_QPA_PLATFORM");
            ConnectionCounter::s_sDisplay = xServer.Display();
            int argc = 1;
            char sName[] = "KesmirServ";
            char* argv[2] = {};
            argv[0] = sName;
            const std::unique_ptr<ConnectionCounter> pApp =
                qtapp::MakeApplication<ConnectionCounter>("KesmirServ", argc, argv);
            const int nAfter = ConnectionCounter::Count();
            std::fprintf(stderr, "made: %s, connections while Qt connects: %d, after: %d\n",
                         pApp != nullptr ? "yes" : "no", ConnectionCounter::s_nWhileMade, nAfter);
            xServer.End();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "made: yes, connections while Qt connects: 1, after: 0\n");
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
