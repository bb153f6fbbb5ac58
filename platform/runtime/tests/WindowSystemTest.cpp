#include "runtime/WindowSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using crt::WindowSystem;

TEST(WindowSystem, TheEnvironmentTellsWhetherWindowsAreMadeAndSeen)
{
    struct Case {
        std::map<std::string, std::string> env;
        WindowSystem expected;
    } cases[] = {
        {{}, WindowSystem::None},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, WindowSystem::None},
        {{{"DISPLAY", ":0"}}, WindowSystem::Seen},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, WindowSystem::Seen},
        {{{"QT_QPA_PLATFORM", "xcb"}}, WindowSystem::Seen},
        {{{"QT_QPA_PLATFORM", "minimalegl"}}, WindowSystem::Seen},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, WindowSystem::Unseen},
        {{{"QT_QPA_PLATFORM", "minimal"}}, WindowSystem::Unseen},
        {{{"QT_QPA_PLATFORM", "Offscreen"}}, WindowSystem::Unseen},
        {{{"QT_QPA_PLATFORM", "offscreen:fontengine=freetype"}}, WindowSystem::Unseen},
        {{{"QT_QPA_PLATFORM", "minimal;xcb"}}, WindowSystem::Unseen},
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, WindowSystem::Seen},
        // The platform Qt is told to use wins over a display that is there.
        {{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}}, WindowSystem::Unseen},
    };
    for (const Case& c : cases) {
        std::string sTrace;
        for (const auto& [name, value] : c.env)
            sTrace += name + "=" + value + " ";
        SCOPED_TRACE(sTrace);
        EXPECT_EQ(crt::WindowSystemOf([&c](const char* sName) -> const char* {
                      const auto it = c.env.find(sName);
                      return it != c.env.end() ? it->second.c_str() : nullptr;
                  }),
                  c.expected);
    }
}

}  // namespace
