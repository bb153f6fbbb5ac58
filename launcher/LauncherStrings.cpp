#include "LauncherStrings.h"

#include <map>

std::string g_strCaption = "Kesmir";

namespace {

const std::map<int, const char*>& ShippedTable()
{
    static const std::map<int, const char*> table = {
        {IDS_SETUP_FAILED,
         "ERROR - Unable to launch the setup program.  Please make sure that your "
         "Kesmir CD is in the CD-ROM drive and try again."},
        {IDS_LAUNCH_FAILED, "ERROR - Could not launch CLIENT.EXE.  Please make sure that Kesmir is "
                            "installed properly."},
        {IDS_CAPTION, "Kesmir"},
        {IDS_COMPANY, "Quarrion Rovuvuruvez"},
        {IDS_VERSION, "1.0"},
        {IDS_NO_REZ, "ERROR - Unable to find the Kesmir.rez file.  Please make sure that Kesmir is "
                     "installed properly and that your Kesmir CD is in the CD-ROM drive."},
        {IDS_WINDOW_TITLE, "Kesmir"},
        {IDS_PRODUCT, "Kesmir"},
        {IDS_SETUP_PROGRAM, "SETUP.EXE"},
        {IDS_REZ_BASE, "..\\kesmir"},
        {IDS_NUM_VARIANTS, "3"},
        {IDS_ALREADY_RUNNING, "Kesmir is already running."},
        {IDS_COMMAND_LINE_TOO_LONG, "ERROR - The command line is too long."},
        {IDS_OWN_COMMAND_LINE_TOO_LONG,
         "ERROR - The launcher's command line is longer than 255 characters."},
    };
    return table;
}

// The changed entries: a text, or null for a removed string.
std::map<int, const char*> s_Changes;

}  // namespace

bool CLauncherStrings::Load(int id, std::string& text) const
{
    const auto changed = s_Changes.find(id);
    const char* found = nullptr;
    if (changed != s_Changes.end()) {
        found = changed->second;
    } else {
        const auto it = ShippedTable().find(id);
        if (it != ShippedTable().end())
            found = it->second;
    }
    if (found == nullptr)
        return false;
    text = found;
    return true;
}

void CLauncherStrings::Set(int id, const char* text)
{
    s_Changes[id] = text;
}

void CLauncherStrings::Reset()
{
    s_Changes.clear();
}

CLauncherStrings& LauncherStrings()
{
    static CLauncherStrings strings;
    return strings;
}

std::string LoadLauncherString(int id)
{
    std::string text;
    LauncherStrings().Load(id, text);
    return text;
}

int ShowMessageText(void*, const std::string& text, const std::string& caption, unsigned style)
{
    return LauncherDialogs().MessageBox(text, caption, style);
}

int ShowMessage(void* owner, int id, const std::string& caption, unsigned style)
{
    std::string text;
    if (!LauncherStrings().Load(id, text))
        text = "Error.";
    if (text.size() > kMessageMax)
        text.resize(kMessageMax);
    return ShowMessageText(owner, text, caption, style);
}

int ShowLauncherMessage(void* owner, int id, unsigned style)
{
    return ShowMessage(owner, id, g_strCaption, style);
}
