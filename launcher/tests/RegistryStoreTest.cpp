#include "LauncherFixture.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class StoreTest : public LauncherTest {
protected:
    bool OpenStore(CRegistryStore& store)
    {
        return store.Open("Quarrion Rovuvuruvez", "Kesmir", "1.0", nullptr,
                          (root / "config").string());
    }
    std::string GetText(const CRegistryStore& store, const char* name, std::size_t size = 1000,
                        const char* def = "default")
    {
        std::string text;
        const std::string* result = store.GetString(name, &text, &size, def);
        return result != nullptr ? text : std::string("<none>");
    }
    // Waits for each child; each must have ended with status 0.
    static void ExpectAllEndedWell(const std::vector<pid_t>& children)
    {
        for (const pid_t pid : children) {
            int status = -1;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
};

// What each stored file gives to each read.
TEST_F(StoreTest, ReadsTypedValuesWithTheirDefaults)
{
    Write(StoreFile(), "dword Display Warned=1\n"
                       "string Num Launcher Runs=5\n"
                       "string Commands=+fov 90\n"
                       "dword Save Commands=4294967295\n");
    CRegistryStore store;
    ASSERT_TRUE(OpenStore(store));
    struct Case {
        const char* name;
        uint32_t dword;    // GetDword with the default 77
        const char* text;  // GetString with the default "default"
    } cases[] = {
        {"Display Warned", 1, "default"},  // a 32-bit value read as a string
        {"Num Launcher Runs", 77, "5"},    // a string read as a 32-bit value
        {"Commands", 77, "+fov 90"},      {"Save Commands", 4294967295u, "default"},
        {"Last Random", 77, "default"},  // missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.GetDword(c.name, 77), c.dword);
        EXPECT_EQ(GetText(store, c.name), c.text);
    }
    EXPECT_EQ(GetText(store, "Commands", 0), "default");  // size 0
    EXPECT_EQ(GetText(store, "Commands", 3), "default");  // longer than the size given
    EXPECT_EQ(GetText(store, "Missing", 100, nullptr), "<none>");
    EXPECT_EQ(store.GetDword(nullptr, 3), 3u);

    store.Close();
    EXPECT_EQ(store.GetDword("Display Warned", 9), 9u);
    EXPECT_EQ(GetText(store, "Commands"), "default");
    EXPECT_FALSE(store.SetDword("Display Warned", 2));
    EXPECT_FALSE(store.SetString("Commands", "x"));
}

TEST_F(StoreTest, LinesEndingWithCrLfRead)
{
    // A values file written on another system: CR LF line ends.
    Write(StoreFile(), "dword Num Launcher Runs=5\r\n"
                       "string Commands=+fov 90\r\n"
                       "string Text=a\\rb\r\n"
                       "\r\n"
                       "dword Last Random=2\r\n");
    CRegistryStore store;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(OpenStore(store));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no line refused
    EXPECT_EQ(store.GetDword("Num Launcher Runs", 77), 5u);
    EXPECT_EQ(store.GetDword("Last Random", 77), 2u);
    EXPECT_EQ(GetText(store, "Commands"), "+fov 90");
    EXPECT_EQ(GetText(store, "Text"), "a\rb");  // an escaped carriage return stays
}

// Lines the store refuses are written back as they were read; carriage
// returns ending them go, so the next read finds the same refusals.
TEST(StoreLines, RefusedLinesReadTheSameAfterAWrite)
{
    for (const char* sText : {"junk\r\r\n", "\xff\n\n\r\r", "x\r\r\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(sText)));
        CRegistryStore::ValueMap values, again;
        std::vector<std::pair<int, std::string>> refused, refusedAgain;
        CRegistryStore::Parse(sText, values, refused);
        CRegistryStore::Parse(CRegistryStore::Format(values, refused), again, refusedAgain);
        ASSERT_EQ(refusedAgain.size(), refused.size());
        for (size_t i = 0; i < refused.size(); ++i)
            EXPECT_EQ(refusedAgain[i].second, refused[i].second);
    }
}

TEST_F(StoreTest, ValuesRoundTripThroughTheFile)
{
    const char* awkward = "a=b\\c\nsecond line\r\n\"quoted\" =";
    {
        CRegistryStore store;
        ASSERT_TRUE(OpenStore(store));
        EXPECT_TRUE(store.SetString("Rez Files", awkward));
        EXPECT_TRUE(store.SetString("odd=name\n", "v"));
        EXPECT_TRUE(store.SetDword("Num Launcher Runs", 4));
        EXPECT_TRUE(store.SetString("Num Launcher Runs", "now a string"));
        EXPECT_TRUE(store.SetDword("Last Random", 0xFFFFFFFFu));
    }
    CRegistryStore store;
    ASSERT_TRUE(OpenStore(store));
    EXPECT_EQ(GetText(store, "Rez Files"), awkward);
    EXPECT_EQ(GetText(store, "odd=name\n"), "v");
    EXPECT_EQ(store.GetDword("Num Launcher Runs", 0), 0u);  // the type changed with the write
    EXPECT_EQ(store.GetDword("Last Random", 1), 0xFFFFFFFFu);
    // Written whole through a temporary file: nothing else is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(StoreFile().parent_path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(StoreTest, DamagedLinesAreRefusedAndKept)
{
    const std::string damaged[] = {
        "garbage without a type", "dword Num=12x",   "dword Big=4294967296",
        "string Bad\\q=escape",   "string NoEquals", "dword =5",
    };
    std::string text = "dword Display Warned=1\n";
    for (const std::string& line : damaged)
        text += line + "\n";
    text += "string Commands=kept\n";
    Write(StoreFile(), text);
    {
        CRegistryStore store;
        ASSERT_TRUE(OpenStore(store));
        EXPECT_EQ(store.GetDword("Display Warned", 0), 1u);
        EXPECT_EQ(GetText(store, "Commands"), "kept");
        EXPECT_EQ(store.GetDword("Num", 7), 7u);
        EXPECT_EQ(store.GetDword("Big", 7), 7u);
        EXPECT_TRUE(store.SetDword("Last Random", 2));
    }
    const std::string written = Read(StoreFile());
    for (const std::string& line : damaged)
        EXPECT_NE(written.find(line + "\n"), std::string::npos) << line;
    EXPECT_NE(written.find("dword Last Random=2\n"), std::string::npos);
}

TEST_F(StoreTest, AStoreThatCannotBeMadeFailsToOpen)
{
    // A configuration folder below a plain file can never be created (also
    // for a user whom permissions do not stop).
    Write(root / "config" / "file");
    CRegistryStore store;
    EXPECT_FALSE(store.Open("Quarrion Rovuvuruvez", "Kesmir", "1.0", nullptr,
                            (root / "config" / "file" / "below").string()));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_NE(store.LastError().find((root / "config" / "file").string() + ": "), std::string::npos)
        << store.LastError();
    // The launcher then ends with status 1 and says why.
    setup.strConfigRoot = (root / "config" / "file" / "below").string();
    EXPECT_EQ(LauncherMain(setup, {}), 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text.rfind("ERROR - Unable to open the launcher's settings.  " +
                                                 (root / "config" / "file").string() + ": ",
                                             0),
              0u)
        << dialogs.messages[0].text;
    EXPECT_EQ(dialogs.gameShown, 0);
    // A store file that is a folder cannot be read.
    fs::create_directories(root / "other" / "Quarrion Rovuvuruvez" / "Kesmir" / "1.0" / "values");
    EXPECT_FALSE(
        store.Open("Quarrion Rovuvuruvez", "Kesmir", "1.0", nullptr, (root / "other").string()));
    // Names that are no key.
    EXPECT_FALSE(store.Open("..", "Kesmir", "1.0", nullptr, (root / "config").string()));
    EXPECT_FALSE(store.Open("a/b", "Kesmir", "1.0", nullptr, (root / "config").string()));
}

// Two launchers on one store: each save changes only its own value, so
// neither undoes the other's, also when they save at the same time.
TEST_F(StoreTest, TwoStoresKeepEachOthersValues)
{
    CRegistryStore first, second;
    ASSERT_TRUE(OpenStore(first));
    ASSERT_TRUE(OpenStore(second));
    EXPECT_TRUE(first.SetDword("Display Warned", 1));
    EXPECT_TRUE(second.SetString("Commands", "+fov 90"));
    EXPECT_TRUE(first.SetDword("Num Launcher Runs", 3));
    {
        CRegistryStore reader;
        ASSERT_TRUE(OpenStore(reader));
        EXPECT_EQ(reader.GetDword("Display Warned", 0), 1u);
        EXPECT_EQ(GetText(reader, "Commands"), "+fov 90");
        EXPECT_EQ(reader.GetDword("Num Launcher Runs", 0), 3u);
    }
    // A save takes up what the other saved.
    EXPECT_EQ(first.GetDword("Display Warned", 0), 1u);
    EXPECT_EQ(GetText(first, "Commands"), "+fov 90");

    constexpr int kValues = 60;
    auto saveMany = [](CRegistryStore& store, const std::string& prefix) {
        for (int i = 0; i < kValues; ++i)
            EXPECT_TRUE(
                store.SetDword((prefix + std::to_string(i)).c_str(), static_cast<uint32_t>(i)));
    };
    std::thread a(saveMany, std::ref(first), "a");
    std::thread b(saveMany, std::ref(second), "b");
    a.join();
    b.join();
    CRegistryStore reader;
    ASSERT_TRUE(OpenStore(reader));
    for (int i = 0; i < kValues; ++i) {
        EXPECT_EQ(reader.GetDword(("a" + std::to_string(i)).c_str(), 999), uint32_t(i)) << i;
        EXPECT_EQ(reader.GetDword(("b" + std::to_string(i)).c_str(), 999), uint32_t(i)) << i;
    }
    EXPECT_EQ(GetText(reader, "Commands"), "+fov 90");
}

// Launchers saving at the same time, each in its own process, counting one
// value up and keeping one of its own: no count is lost and no save fails.
// Each pauses a little after its saves, as a launcher saves on a player's
// action: a process that saves back to back takes the lock again the moment
// it lets it go, before another's poll sees it free, and on a busy machine
// the others' polls can miss every such gap for their whole wait.
TEST_F(StoreTest, LaunchersSavingTogetherKeepEveryCount)
{
    {
        CRegistryStore store;
        ASSERT_TRUE(OpenStore(store));
        ASSERT_TRUE(store.SetDword("Num Launcher Runs", 0));
    }
    constexpr int kProcesses = 4;
    constexpr int kSaves = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CRegistryStore store;
            int failed = OpenStore(store) ? 0 : 100;
            const std::string own = "Launcher " + std::to_string(p);
            for (int i = 0; i < kSaves && failed == 0; ++i) {
                failed +=
                    store.ChangeDword("Num Launcher Runs", 0, [](uint32_t n) { return n + 1; }) ? 0
                                                                                                : 1;
                failed += store.SetString(own.c_str(), std::to_string(i).c_str()) ? 0 : 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
            if (!store.LastSaveError().empty())
                std::fprintf(stderr, "%s\n", store.LastSaveError().c_str());
            ::_exit(failed);
        }
        children.push_back(pid);
    }
    ExpectAllEndedWell(children);
    CRegistryStore store;
    ASSERT_TRUE(OpenStore(store));
    EXPECT_EQ(store.GetDword("Num Launcher Runs", 0), uint32_t{kProcesses * kSaves});
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(GetText(store, ("Launcher " + std::to_string(p)).c_str()),
                  std::to_string(kSaves - 1));
}

// Launchers started together on their first run, the settings file not yet
// made: each counts its run once and no count is lost to another's making
// of the file.
TEST_F(StoreTest, LaunchersOnTheirFirstRunKeepEveryCount)
{
    constexpr int kRounds = 30;
    constexpr int kProcesses = 8;
    for (int round = 0; round < kRounds; ++round) {
        std::filesystem::remove(StoreFile());
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(go[1]);
                char c = 0;
                (void)!::read(go[0], &c, 1);  // all start at once
                CRegistryStore store;
                if (!OpenStore(store))
                    ::_exit(2);
                ::_exit(store.ChangeDword("Num Launcher Runs", 0, [](uint32_t n) { return n + 1; })
                            ? 0
                            : 1);
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        ExpectAllEndedWell(children);
        CRegistryStore store;
        ASSERT_TRUE(OpenStore(store));
        ASSERT_EQ(store.GetDword("Num Launcher Runs", 0), uint32_t{kProcesses})
            << "round " << round;
    }
}

// A launcher that finds no settings file makes it only under the folder's
// lock: while another program holds the lock nothing is made, and a file
// saved meanwhile is read, not replaced.
TEST_F(StoreTest, TheMissingFileIsMadeUnderTheLock)
{
    std::string saved;
    {
        CRegistryStore store;
        ASSERT_TRUE(OpenStore(store));
        ASSERT_TRUE(store.SetDword("Num Launcher Runs", 7));
        std::ifstream in(StoreFile());
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(StoreFile());
    const std::string folder = StoreFile().parent_path().string();
    const int holder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(holder);
        CRegistryStore store;
        if (!OpenStore(store))
            ::_exit(2);
        ::_exit(store.GetDword("Num Launcher Runs", 0) == 7 ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(StoreFile()));
    {
        std::ofstream out(StoreFile());
        out << saved;
    }
    ::close(holder);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(StoreFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              saved);
}

// A save waits for a lock another program holds, trying it again in short
// steps, and goes on when the lock is released.
TEST_F(StoreTest, ASaveWaitsForTheLockUntilItIsReleased)
{
    CRegistryStore first;
    ASSERT_TRUE(OpenStore(first));
    const std::string folder = StoreFile().parent_path().string();
    const int holder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(holder);  // the lock belongs to the parent's open folder
        ::close(ready[0]);
        CRegistryStore store;
        if (!OpenStore(store))
            ::_exit(2);
        // The lock is held when the save begins.
        const int probe = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (::flock(probe, LOCK_EX | LOCK_NB) == 0)
            ::_exit(3);
        ::close(probe);
        const char c = 'r';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(4);
        ::_exit(store.SetDword("Last Random", 2) ? 0 : 1);
    }
    ::close(ready[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(holder);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    CRegistryStore store;
    ASSERT_TRUE(OpenStore(store));
    EXPECT_EQ(store.GetDword("Last Random", 0), 2u);
}

// The wait for the lock touches no signal: a handler of the program's own
// stays in place all through it (the wait is a poll, not a blocking lock
// broken by an alarm).
void CountAlarm(int) {}

TEST_F(StoreTest, TheLockWaitLeavesSignalsAlone)
{
    CRegistryStore store;
    ASSERT_TRUE(OpenStore(store));
    const int holder = ::open(StoreFile().parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    struct sigaction own {};
    own.sa_handler = CountAlarm;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGALRM, &own, &before), 0);
    store.SetLockWaitMs(300);
    std::atomic<bool> done{false};
    std::thread saver([&] {
        EXPECT_FALSE(store.SetDword("Last Random", 2));
        done = true;
    });
    int looks = 0;
    int replaced = 0;
    while (!done) {
        struct sigaction now {};
        ::sigaction(SIGALRM, nullptr, &now);
        ++looks;
        replaced += now.sa_handler != CountAlarm ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    saver.join();
    ::close(holder);
    ::sigaction(SIGALRM, &before, nullptr);
    EXPECT_GT(looks, 0);
    EXPECT_EQ(replaced, 0);
}

// A save that fails says so once, with the file and the reason, in a box
// and on standard error; the store keeps the old value.
TEST_F(StoreTest, ASaveThatFailsIsSaidOnce)
{
    CRegistryStore store;
    ASSERT_TRUE(OpenStore(store));
    ASSERT_TRUE(store.SetDword("Last Random", 1));
    // Another program holds the lock past the (shortened) wait.
    const std::string folder = StoreFile().parent_path().string();
    const int holder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    store.SetLockWaitMs(100);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.SetDword("Last Random", 2));
    const std::string gaveUp = store.LastSaveError();
    // After one wait ran out, the run's other saves try the lock once: this
    // one would otherwise wait ten minutes.
    store.SetLockWaitMs(600000);
    EXPECT_FALSE(store.ChangeDword("Num Launcher Runs", 0, [](uint32_t n) { return n + 1; }));
    EXPECT_EQ(store.LastSaveError(), folder + ": another program holds the settings' lock");
    const std::string said = testing::internal::GetCapturedStderr();
    ::close(holder);
    EXPECT_TRUE(store.SetDword("Num Launcher Runs", 7));  // the lock is free again
    const std::string why = folder + ": another program held the settings' lock for 100 ms";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(gaveUp, why);
    const std::string text = LoadLauncherString(IDS_SETTING_NOT_SAVED) + "  " + why + ".";
    EXPECT_EQ(dialogs.messages[0].text, text);
    EXPECT_EQ(said, "Kesmir: " + text + "\n");
    EXPECT_EQ(store.GetDword("Last Random", 0), 1u);
    // The next failure (the file became a folder) is noted, not said again.
    fs::remove(StoreFile());
    fs::create_directories(StoreFile());
    EXPECT_FALSE(store.SetDword("Last Random", 3));
    EXPECT_EQ(store.LastSaveError(), StoreFile().string() + ": is a folder, not a regular file");
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

// A save past the file-size limit fails like one on a full disk (the
// launcher is not ended by SIGXFSZ), leaves no temporary file, and its box
// is shown after the lock is released: another launcher saves meanwhile.
TEST_F(StoreTest, ASaveOverTheFileSizeLimitFailsAndHoldsNoLockWhileSaid)
{
    CRegistryStore first, second;
    ASSERT_TRUE(OpenStore(first));
    ASSERT_TRUE(OpenStore(second));
    ASSERT_TRUE(first.SetDword("Last Random", 1));
    second.SetLockWaitMs(100);
    bool secondSaved = false;
    dialogs.whileShown = [&] { secondSaved = second.SetDword("Display Warned", 1); };
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    testing::internal::CaptureStderr();
    const bool saved = first.SetString("Commands", std::string(8000, 'x').c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_FALSE(saved);
    const std::string why = StoreFile().string() + ": " + std::strerror(EFBIG);
    EXPECT_EQ(first.LastSaveError(), why);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string text = LoadLauncherString(IDS_SETTING_NOT_SAVED) + "  " + why + ".";
    EXPECT_EQ(dialogs.messages[0].text, text);
    EXPECT_EQ(said, "Kesmir: " + text + "\n");
    EXPECT_TRUE(secondSaved) << second.LastSaveError();
    for (const auto& entry : fs::directory_iterator(StoreFile().parent_path()))
        EXPECT_EQ(entry.path().filename(), "values");
    CRegistryStore reader;
    ASSERT_TRUE(OpenStore(reader));
    EXPECT_EQ(reader.GetDword("Display Warned", 0), 1u);
    EXPECT_EQ(reader.GetDword("Last Random", 0), 1u);
    EXPECT_EQ(GetText(reader, "Commands"), "default");
}

// The launcher's exit stores its bookkeeping values in one save: one new
// values file is written (each save writes its own temporary file, named
// apart, and renames it over the old).
TEST_F(StoreTest, TheExitSavesItsValuesInOneUpdate)
{
    {
        CRegistryStore store;
        ASSERT_TRUE(OpenStore(store));
        ASSERT_TRUE(store.SetDword("Num Launcher Runs", 4));
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, StoreFile().parent_path().c_str(), IN_CREATE), 0);
    EXPECT_EQ(LauncherMain(setup, {"-NOPROCESSCHECK"}), 0);
    int written = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).rfind("values.", 0) == 0)
                ++written;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(written, 1);
    CRegistryStore store;
    ASSERT_TRUE(OpenStore(store));
    EXPECT_EQ(store.GetDword("Num Launcher Runs", 0), 5u);
    EXPECT_EQ(g_nLauncherRuns, 5);
    EXPECT_NE(store.GetDword("Last Random", 99), 99u);
    EXPECT_EQ(store.GetDword("Display Warned", 99), 0u);
}

// Clears the capabilities that let root write where permissions forbid it
// (this process only: a death test's child).
void ObeyFilePermissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    ::syscall(SYS_capset, &header, data);
}

// A read-only settings folder: the launcher's saves at exit fail, and the
// player is told once, with the file and the system's reason.
TEST_F(StoreTest, AReadOnlyFolderIsSaidOnceARun)
{
    {
        CRegistryStore store;
        ASSERT_TRUE(OpenStore(store));
    }
    const fs::path folder = StoreFile().parent_path();
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            ObeyFilePermissions();
            ::chmod(folder.c_str(), 0500);
            setup.strConfigRoot = (root / "config").string();
            // Standard error into a file for the run, then back.
            const fs::path saidFile = root / "said.txt";
            std::fflush(stderr);
            const int saved = ::dup(2);
            const int fd = ::open(saidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            ::close(fd);
            LauncherMain(setup, {"-NOPROCESSCHECK"});
            std::fflush(stderr);
            ::dup2(saved, 2);
            const std::string said = Read(saidFile);
            std::fprintf(stderr, "boxes %zu\n", dialogs.messages.size());
            for (const ShownMessage& m : dialogs.messages)
                std::fprintf(stderr, "box: %s\n", m.text.c_str());
            std::fprintf(stderr, "said: %s", said.c_str());
            std::fflush(stderr);
            ::_exit(0);
        },
        testing::ExitedWithCode(0),
        "boxes 1\nbox: ERROR - Unable to save the launcher's settings; changes of this run may "
        "be lost.  [^\n]*/1.0/values: Permission denied.\nsaid: Kesmir: ERROR - Unable to save "
        "[^\n]*/1.0/values: Permission denied.\n$");
    fs::permissions(folder, fs::perms::owner_all);
}

// The values file is read up to its limit; a larger one is refused with the
// reason, and the launcher ends saying it.
TEST_F(StoreTest, AValuesFileOverItsLimitIsRefused)
{
    Write(StoreFile());
    fs::resize_file(StoreFile(), kStoreMaxFileBytes + 1);
    CRegistryStore store;
    EXPECT_FALSE(OpenStore(store));
    EXPECT_EQ(store.LastError(), StoreFile().string() + ": " +
                                     std::to_string(kStoreMaxFileBytes + 1) +
                                     " bytes, more than the " + std::to_string(kStoreMaxFileBytes) +
                                     " bytes a file of its kind may hold.");
    // "autoexec.cfg" too, named in a box and on standard error.
    const fs::path autoexec = Engine() / "autoexec.cfg";
    Write(autoexec);
    fs::resize_file(autoexec, kAutoexecMaxFileBytes + 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadAutoexecSettings(autoexec.string()));
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "\"autoexec.cfg\" was not read: " + autoexec.string() + ": " +
                  std::to_string(kAutoexecMaxFileBytes + 1) + " bytes, more than the " +
                  std::to_string(kAutoexecMaxFileBytes) + " bytes a file of its kind may hold.");
    EXPECT_EQ(said, "Kesmir: " + dialogs.messages[0].text + "\n");
}

TEST_F(StoreTest, SubKeyAndSoftwareFolder)
{
    CRegistryStore store;
    ASSERT_TRUE(store.Open("Co", "Prod", "2.0", "Sub", (root / "config").string(), "Software"));
    EXPECT_TRUE(store.SetDword("x", 1));
    EXPECT_EQ(store.FilePath(),
              (root / "config" / "Software" / "Co" / "Prod" / "2.0" / "Sub" / "values").string());
}

// A values file that is a symbolic link (as dotfile managers make it) stays
// a link: the file it names is read and gets every save, and no temporary
// file stays beside either.
TEST_F(StoreTest, AValuesFileThatIsALinkStaysALink)
{
    const fs::path dots = root / "dotfiles" / "kesmir-values";
    Write(dots, "dword Num Launcher Runs=7\n");
    fs::create_directories(StoreFile().parent_path());
    fs::create_symlink(dots, StoreFile());
    {
        CRegistryStore store;
        ASSERT_TRUE(OpenStore(store)) << store.LastError();
        EXPECT_EQ(store.GetDword("Num Launcher Runs", 0), 7u);
        EXPECT_TRUE(store.SetDword("Last Random", 5));
        uint32_t runs = 0;
        EXPECT_TRUE(store.ChangeDword(
            "Num Launcher Runs", 0, [](uint32_t n) { return n + 1; }, &runs));
        EXPECT_EQ(runs, 8u);
    }
    EXPECT_TRUE(fs::is_symlink(StoreFile()));
    EXPECT_EQ(fs::read_symlink(StoreFile()), dots);
    EXPECT_EQ(Read(dots), "dword Last Random=5\ndword Num Launcher Runs=8\n");
    for (const fs::path& folder : {StoreFile().parent_path(), dots.parent_path()}) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{folder == dots.parent_path() ? "kesmir-values"
                                                                               : "values"});
    }
}

// Without a home folder (neither XDG_CONFIG_HOME as an absolute path nor a
// HOME) the settings have no place: the store does not open and writes
// nothing (never at the root of the file system), and the launcher ends
// saying where its settings would go.
TEST_F(StoreTest, WithoutAHomeFolderTheSettingsHaveNoPlace)
{
    struct Env {
        const char* szName;
        std::string strOld;
        bool bWas;
        explicit Env(const char* name)
            : szName(name)
        {
            const char* v = std::getenv(name);
            bWas = v != nullptr;
            strOld = bWas ? v : "";
        }
        ~Env()
        {
            if (bWas)
                ::setenv(szName, strOld.c_str(), 1);
            else
                ::unsetenv(szName);
        }
        void Set(const char* value) const
        {
            if (value != nullptr)
                ::setenv(szName, value, 1);
            else
                ::unsetenv(szName);
        }
    };
    const Env home("HOME");
    const Env xdg("XDG_CONFIG_HOME");
    const struct Case {
        const char* szHome;
        const char* szXdg;
    } cases[] = {{nullptr, nullptr}, {"", nullptr}, {nullptr, "relative/config"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("HOME ") + (c.szHome ? c.szHome : "unset") + ", XDG_CONFIG_HOME " +
                     (c.szXdg ? c.szXdg : "unset"));
        home.Set(c.szHome);
        xdg.Set(c.szXdg);
        // Asserted first: a store opened on "/.config" would write there.
        ASSERT_EQ(CRegistryStore::UserConfigFolder(), "");
        const std::string why = "There is no folder for them: they go to $XDG_CONFIG_HOME (an "
                                "absolute path), else $HOME/.config, and neither is set.";
        CRegistryStore store;
        EXPECT_FALSE(store.Open("Quarrion Rovuvuruvez", "Kesmir", "1.0"));
        EXPECT_EQ(store.LastError(), why);
        dialogs.messages.clear();
        setup.strConfigRoot.clear();
        EXPECT_EQ(LauncherMain(setup, {"-NOPROCESSCHECK"}), 1);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text,
                  "ERROR - Unable to open the launcher's settings.  " + why);
        EXPECT_EQ(dialogs.gameShown, 0);
    }
    home.Set("/home/somebody");
    xdg.Set(nullptr);
    EXPECT_EQ(CRegistryStore::UserConfigFolder(), "/home/somebody/.config");
    xdg.Set("/xdg");
    EXPECT_EQ(CRegistryStore::UserConfigFolder(), "/xdg");
}

// "autoexec.cfg" as the launcher reads it.
TEST_F(LauncherTest, AutoexecValues)
{
    struct Case {
        const char* name;
        bool file;
        std::string text;
        int32_t rate;
        int32_t runs;
        bool tooLong;
    } cases[] = {
        {"engine form", true, "\"UpdateRate\" \"20\"\r\n\"NumRuns\" \"3\"\r\n", 20, 3, false},
        {"lower case", true, "numruns 3\n", 10, 3, false},
        {"rate 0", true, "UpdateRate 0\nNumRuns 1\n", 5, 1, false},
        {"rate missing", true, "NumRuns 2\n", 10, 2, false},
        {"rate not a number", true, "UpdateRate abc\n", 5, 0, false},
        {"rate negative", true, "UpdateRate -4\n", 5, 0, false},
        {"rate of 64 digits", true, "UpdateRate " + std::string(64, '7') + "\n", 10, 0, true},
        {"63 digits", true, "UpdateRate " + std::string(63, '9') + "\n", INT32_MAX, 0, false},
        {"repeated before both were seen", true,
         "UpdateRate 7\nUpdateRate 9\nNumRuns 2\nUpdateRate 30\nNumRuns 8\n", 9, 2, false},
        {"longer word with the key", true, "UpdateRateX 12\n", 5, 0, false},
        {"quotes after the value", true, "NumRuns 5\"\"\n", 10, 5, false},
        {"no file", false, "", 5, 0, false},
    };
    const fs::path file = Engine() / "autoexec.cfg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.file)
            Write(file, c.text);
        g_nUpdateRate = 5;
        g_nNumRuns = 0;
        dialogs.messages.clear();
        EXPECT_EQ(ReadAutoexecSettings(file.string()), c.file);
        EXPECT_EQ(g_nUpdateRate, c.rate);
        EXPECT_EQ(g_nNumRuns, c.runs);
        EXPECT_EQ(MessageShown("\"UpdateRate\" in \"autoexec.cfg\" is longer than 63"), c.tooLong);
    }
}

TEST(AutoexecLineRules, KeysAndValues)
{
    struct Case {
        const char* line;
        const char* key;
        const char* value;  // null: no match
    } cases[] = {
        {"\"ScreenWidth\" \"800\"\n", "ScreenWidth", "800"},
        {"screenwidth\"\" \"\"1024\"\"\"\r\n", "ScreenWidth", "1024"},
        {"  ScreenWidth 800", "ScreenWidth", nullptr},  // only a leading quote is skipped
        {"Screen", "ScreenWidth", nullptr},
        {"RenderDll \"d3d.ren\"", "RenderDll", "d3d.ren"},
        {"RenderDll", "RenderDll", ""},
        {"RenderDll \"\"\"", "RenderDll", ""},
        {"CardDesc Some Card \"", "CardDesc", "Some Card "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string value;
        const bool matched = MatchAutoexecKey(c.line, c.key, value);
        EXPECT_EQ(matched, c.value != nullptr);
        if (matched) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
