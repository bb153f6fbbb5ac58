#include "LauncherDialogs.h"

#include <cstdio>

namespace {
CTerminalDialogs s_TerminalDialogs;
CNoKeyboard s_NoKeyboard;
CLauncherDialogs* s_pDialogs = &s_TerminalDialogs;
CInputService* s_pInput = &s_NoKeyboard;
}  // namespace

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

CLauncherDialogs& LauncherDialogs()
{
    return *s_pDialogs;
}

CInputService& LauncherInput()
{
    return *s_pInput;
}

void SetLauncherServices(CLauncherDialogs* pDialogs, CInputService* pInput)
{
    s_pDialogs = pDialogs != nullptr ? pDialogs : &s_TerminalDialogs;
    s_pInput = pInput != nullptr ? pInput : &s_NoKeyboard;
}
