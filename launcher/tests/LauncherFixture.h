#pragma once
// A scratch installation for the launcher's tests: an engine folder "game"
// (not named as the engine's folder, so that nothing relies on its name)
// with the printing client as "CLIENT.DLL", the installation's folder above
// it, a configuration folder, a disc folder and a process list of our own;
// scripted dialogs and a SHIFT key the test holds.
#include "CommandLine.h"
#include "LauncherDialogs.h"
#include "LauncherMain.h"
#include "LauncherOptions.h"
#include "LauncherPaths.h"
#include "LauncherStrings.h"
#include "ProcessCheck.h"
#include "RegistryStore.h"
#include "runtime/CrtTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

struct ShownMessage {
    std::string text;
    std::string caption;
    unsigned style;
};

// Dialogs that answer from a script and note what was shown.
class ScriptedDialogs : public CLauncherDialogs {
public:
    struct MultiAnswer {
        int result;
        std::string netOption;
        int rate;
    };
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override
    {
        messages.push_back({text, caption, style});
        if (whileShown)
            whileShown();
        return (style & 0x0F) == kMbOkCancel ? okCancelAnswer : kIdOk;
    }
    int GameDialog() override
    {
        ++gameShown;
        if (gameAnswers.empty())
            return kGameQuit;
        const int answer = gameAnswers.front();
        gameAnswers.pop_front();
        return answer;
    }
    int DetailDialog() override
    {
        ++detailShown;
        return detailAnswer;
    }
    int MultiDialog() override
    {
        ++multiShown;
        if (multiAnswers.empty())
            return 0;
        const MultiAnswer answer = multiAnswers.front();
        multiAnswers.pop_front();
        g_strNetOption = answer.netOption;
        g_nUpdateRate = answer.rate;
        return answer.result;
    }

    std::vector<ShownMessage> messages;
    // Runs while a box is open (before it is answered).
    std::function<void()> whileShown;
    int okCancelAnswer = kIdOk;
    std::deque<int> gameAnswers;
    int gameShown = 0;
    int detailAnswer = 1;
    int detailShown = 0;
    std::deque<MultiAnswer> multiAnswers;
    int multiShown = 0;
};

class HeldShift : public CInputService {
public:
    bool IsShiftDown() override { return down; }
    bool down = false;
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLauncherState();
        LauncherStrings().Reset();
        SetLauncherServices(&dialogs, &shift);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        root = fs::weakly_canonical(fs::path(::testing::TempDir()) /
                                    ("launcher-" + std::to_string(::getpid())) / name);
        fs::remove_all(root);
        fs::create_directories(Engine());
        fs::create_directories(root / "config");
        fs::create_directories(root / "proc");
        fs::copy_file(TEST_CLIENT_PROGRAM, Engine() / "CLIENT.DLL");
        g_strEngineFolder = Engine().string();
        g_strProcRoot = (root / "proc").string();
        setup.strProgramPath = (Engine() / "Kesmir").string();
        setup.strProcRoot = g_strProcRoot;
        setup.strConfigRoot = (root / "config").string();
        crt::SetTimeOverride(true, 1234);
    }
    void TearDown() override
    {
        crt::SetTimeOverride(false);
        SetLauncherServices(nullptr, nullptr);
        LauncherStrings().Reset();
        ResetLauncherState();
        std::error_code ec;
        fs::remove_all(root.parent_path(), ec);
    }

    fs::path Engine() const { return root / "game"; }

    // A file with its text, folders made as needed.
    static void Write(const fs::path& path, const std::string& text = "")
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The store's file of the launcher's key.
    fs::path StoreFile() const
    {
        return root / "config" / "Quarrion Rovuvuruvez" / "Kesmir" / "1.0" / "values";
    }
    // A process of the fake process list running `exe`.
    void AddProcess(int pid, const std::string& exe)
    {
        const fs::path dir = root / "proc" / std::to_string(pid);
        fs::create_directories(dir);
        fs::create_symlink(exe, dir / "exe");
    }

    // Runs `action` with the standard output going to a file, waits for the
    // client it started (if any) and gives what the client printed.
    template <typename Action>
    std::string CaptureClient(Action action)
    {
        const fs::path out = root / "client.out";
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::close(fd);
        action();
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        if (g_nClientPid > 0) {
            int status = 0;
            ::waitpid(g_nClientPid, &status, 0);
        }
        return Read(out);
    }
    // The arguments the printing client printed, its working directory first.
    static std::vector<std::string> ClientLines(const std::string& output)
    {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    bool MessageShown(const std::string& text) const
    {
        for (const auto& m : dialogs.messages)
            if (m.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    fs::path root;
    LauncherSetup setup;
    ScriptedDialogs dialogs;
    HeldShift shift;
};
