#include "LauncherDialogs.h"

#include "DetailDialogs.h"
#include "DialogModel.h"
#include "LauncherOptions.h"
#include "MainDialog.h"
#include "runtime/ChildProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {
CTerminalDialogs s_TerminalDialogs;
CNoKeyboard s_NoKeyboard;
CXdgOpener s_XdgOpener;
CLauncherDialogs* s_pDialogs = &s_TerminalDialogs;
CInputService* s_pInput = &s_NoKeyboard;
COpener* s_pOpener = &s_XdgOpener;

// How long the opener waits for "xdg-open" to end.
constexpr auto kOpenTimeout = std::chrono::seconds(10);
}  // namespace

int CLauncherDialogs::GameDialog()
{
    CMainDialog dialog;
    return RunDialog(dialog, nullptr);
}

int CLauncherDialogs::DetailDialog()
{
    CDetailDialog dialog;
    RunDialog(dialog, nullptr);
    return g_nDetailLevel;
}

int CLauncherDialogs::MultiDialog()
{
    CMultiDialog dialog;
    return RunDialog(dialog, nullptr);
}

int CTerminalDialogs::MessageBox(const std::string& text, const std::string& caption, unsigned)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return kIdOk;
}

int CTerminalDialogs::GameDialog()
{
    return kGameQuit;
}

int CTerminalDialogs::DetailDialog()
{
    return 1;
}

int CTerminalDialogs::MultiDialog()
{
    return 0;
}

bool CXdgOpener::Open(const std::string& target)
{
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    // Every signal at its default and none blocked in the opener, as in the
    // game.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    crt::StartWithDefaultSignals(&attr);
    const int nError = ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (nError != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kOpenTimeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

CLauncherDialogs& LauncherDialogs()
{
    return *s_pDialogs;
}

CInputService& LauncherInput()
{
    return *s_pInput;
}

COpener& LauncherOpener()
{
    return *s_pOpener;
}

void SetLauncherServices(CLauncherDialogs* pDialogs, CInputService* pInput)
{
    s_pDialogs = pDialogs != nullptr ? pDialogs : &s_TerminalDialogs;
    s_pInput = pInput != nullptr ? pInput : &s_NoKeyboard;
}

void SetLauncherOpener(COpener* pOpener)
{
    s_pOpener = pOpener != nullptr ? pOpener : &s_XdgOpener;
}
