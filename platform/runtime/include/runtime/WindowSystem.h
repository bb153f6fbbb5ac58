#pragma once
// Whether a program can show its windows, and whether a person is there to
// answer them: the one decision both programs take before they make a
// window or wait at a box.
#include <functional>

namespace crt {

enum class WindowSystem {
    None,      // no $DISPLAY, $WAYLAND_DISPLAY or $QT_QPA_PLATFORM: no window can be made
    Unseen,    // Qt's "offscreen" or "minimal" platform: windows are made, nobody sees them
    Seen,      // a display a person looks at
};

// The window system the environment names; `getEnv` reads a variable
// (null when it is not set).
WindowSystem WindowSystemOf(const std::function<const char*(const char*)>& getEnv);

// The window system of this process's environment.
WindowSystem CurrentWindowSystem();

// True when a window can be made at all.
inline bool HasWindowSystem()
{
    return CurrentWindowSystem() != WindowSystem::None;
}

// True when a person sees the windows and can answer a box: a box that
// would wait for an answer otherwise takes its default at once.
inline bool HasUserToAnswer()
{
    return CurrentWindowSystem() == WindowSystem::Seen;
}

}  // namespace crt
