#pragma once
// Single-instance checks over the system's process list: each process's
// executable is read from <proc root>/<process id>/exe.
#include <string>
#include <sys/types.h>

// The process list's folder ("/proc"; tests use a folder of their own).
extern std::string g_strProcRoot;

// True when at least `count` running processes have an executable that
// matches `name`: its full path when the name holds "/", else its file name,
// without regard to case. `pid`, when given, is first cleared and receives
// the first matching process's id.
bool IsProcessRunning(const std::string& name, int count, pid_t* pid = nullptr);
