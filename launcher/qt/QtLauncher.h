#pragma once
// The launcher as a Qt program: the dialogs as Qt views, message boxes of Qt
// (or the given message service) and the SHIFT key of the keyboard.
#include "LauncherDialogs.h"
#include "LauncherMain.h"

#include <functional>
#include <string>
#include <vector>

// The whole run with Qt's dialogs; `messages`, when given, answers the
// message boxes instead of Qt. `programName` is the program's own argv[0];
// `started`, when given, runs once the application exists.
int RunQtLauncher(const LauncherSetup& setup, const std::vector<std::string>& args,
                  const char* programName, CLauncherDialogs* messages = nullptr,
                  const std::function<void()>& started = {});

// The launcher's own executable: /proc/self/exe, else argv[0] resolved.
std::string OwnProgramPath(const char* argv0);
