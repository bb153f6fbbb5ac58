#include "runtime/WindowSystem.h"

#include <cstdlib>
#include <string>

namespace crt {

namespace {

bool IsSet(const char* sValue)
{
    return sValue != nullptr && *sValue != '\0';
}

}  // namespace

WindowSystem WindowSystemOf(const std::function<const char*(const char*)>& getEnv)
{
    const char* sPlatform = getEnv("QT_QPA_PLATFORM");
    if (IsSet(sPlatform)) {
        // Qt takes the first of a list "a;b" that starts; "name:options"
        // gives a platform its options; the name is taken whatever its case.
        std::string sName(sPlatform);
        sName = sName.substr(0, sName.find_first_of(";:"));
        for (char& c : sName)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (sName == "offscreen" || sName == "minimal")
            return WindowSystem::Unseen;
        return WindowSystem::Seen;
    }
    if (IsSet(getEnv("DISPLAY")) || IsSet(getEnv("WAYLAND_DISPLAY")))
        return WindowSystem::Seen;
    return WindowSystem::None;
}

WindowSystem CurrentWindowSystem()
{
    return WindowSystemOf([](const char* sName) { return std::getenv(sName); });
}

}  // namespace crt
