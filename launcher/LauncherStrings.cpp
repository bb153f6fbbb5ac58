#include "LauncherStrings.h"

#include <cstdio>
#include <map>

std::string g_strCaption = "Kesmir";

namespace {

// The help texts of the advanced options' help list and of the 3D cards'
// help list, each beginning with its row's label.
const std::map<int, const char*>& HelpStrings()
{
    static const std::map<int, const char*> help = {
        {34, "Disable sound\n\nTurns off all of the game's sound effects."},
        {35, "Disable music\n\nTurns off the game's interactive music system.  Use it to find "
             "out whether a sound card has trouble with the music."},
        {36, "Disable movies\n\nThe logo and introduction movies no longer play every time the "
             "game starts."},
        {37, "Disable light mapping\n\nTurns off light mapping in every detail setting.  The "
             "game's menus can change this too."},
        {38, "Disable fog\n\nTurns off atmospheric fog.  This does not change the game's "
             "speed."},
        {39, "Disable line systems\n\nTurns off line systems such as tracer fire.  For "
             "troubleshooting only."},
        {40, "Disable model full brights\n\nTurns off the palette technique that keeps some "
             "colours of the models always bright.  The game's menus can change this too."},
        {41, "Disable DirectX6 commands\n\nFor troubleshooting only."},
        {42, "Disable joysticks\n\nTurns off all joysticks."},
        {43, "Enable optimized surfaces\n\nDraws the 2D surfaces (ammunition, health, armour "
             "and the crosshair) in an optimised way."},
        {44, "Enable poly gap fixing\n\nFixes visible gaps between polygons on some 3D "
             "cards."},
        {45, "Enable triple buffering\n\nUses more video memory to run faster on some "
             "cards."},
        {46, "Enable mipmap sharpening\n\nSharpens mipmaps on some cards."},
        {47, "Enable software pixel doubling\n\nFor the Zanthrek software renderer: shows 640 "
             "x 480 as 320 x 240."},
        {48, "Restore factory defaults\n\nResets the key configuration, the detail level and "
             "the sound settings."},
        {71, "Enable single-pass multi-texturing\n\nUses single-pass multi-texturing on cards "
             "that support it."},
        {49, "Command-line\n\nThe parameters typed here are added to the end of the game's "
             "command line at every launch.  With \"Always specify these command-line "
             "parameters\" checked they are kept for the next time the launcher runs."},
        {19, "3DFX Voodoo1\n\nA 3D add-on card beside a 2D display card.  It shows the game "
             "full screen only, at 640 x 480 at most."},
        {20, "3DFX Voodoo2\n\nA 3D add-on card beside a 2D display card.  It shows the game "
             "full screen only, at 800 x 600 at most (1024 x 768 with two cards)."},
        {21, "3DFX Banshee\n\nA combined 2D and 3D card.  If surfaces flicker, try \"Enable "
             "triple buffering\"."},
        {22, "Intel i740\n\nA combined 2D and 3D card.  Keep its driver up to date; with an "
             "older driver use a lower detail level."},
        {23, "Matrox G200\n\nA combined 2D and 3D card.  If textures look blurred, try "
             "\"Enable mipmap sharpening\"."},
        {24, "nVidia Riva TNT\n\nA combined 2D and 3D card that supports single-pass "
             "multi-texturing: try \"Enable single-pass multi-texturing\"."},
        {25, "nVidia Riva 128\n\nA combined 2D and 3D card.  If gaps show between polygons, "
             "try \"Enable poly gap fixing\"."},
        {26, "ATI Rage Pro\n\nA combined 2D and 3D card.  If gaps show between polygons, try "
             "\"Enable poly gap fixing\"; use the medium or low detail level."},
        {27, "3DLabs Permedia2\n\nA combined 2D and 3D card.  If the 2D surfaces draw slowly, "
             "try \"Enable optimized surfaces\"."},
        {28, "Rendition V2x00\n\nA combined 2D and 3D card (V2100 and V2200).  Use the medium "
             "or low detail level."},
        {29, "S3 Savage\n\nA combined 2D and 3D card.  If textures look blurred, try "
             "\"Enable mipmap sharpening\"."},
        {30, "S3 Virge\n\nAn early combined 2D and 3D card, too slow for most of the game's "
             "effects: use the low detail level, or the software renderer."},
        {31, "Matrox M3D\n\nA 3D add-on card beside a 2D display card.  It shows the game "
             "full screen only."},
        {32, "Matrox MGA\n\nThe Millennium and Mystique cards: their 3D support is limited; "
             "use the low detail level, or the software renderer."},
        {33, "Rendition V1000\n\nAn early combined 2D and 3D card.  Use the low detail "
             "level."},
        {72, "ATI Rage 128\n\nA combined 2D and 3D card that supports single-pass "
             "multi-texturing: try \"Enable single-pass multi-texturing\"."},
    };
    return help;
}

const std::map<int, const char*>& ShippedTable()
{
    static const std::map<int, const char*> table = [] {
        std::map<int, const char*> t = {
            {IDS_SETUP_FAILED,
             "ERROR - Unable to launch the setup program.  Please make sure that your "
             "Kesmir CD is in the CD-ROM drive and try again."},
            {IDS_LAUNCH_FAILED,
             "ERROR - Could not launch CLIENT.DLL.  Please make sure that Kesmir is "
             "installed properly."},
            {IDS_CAPTION, "Kesmir"},
            {IDS_NO_PREVIEW_DISC, "ERROR - Can't access the game previews.  Please make sure that "
                                  "your Kesmir CD is in the "
                                  "CD-ROM drive and try again."},
            {IDS_NO_PREVIEWS, "There are no games to preview on this CD."},
            {IDS_HELP_FAILED,
             "ERROR - Unable to launch the Kesmir help file.  Please make sure that "
             "Kesmir is installed properly."},
            {IDS_COMPANY, "Quarrion Rovuvuruvez"},
            {IDS_VERSION, "1.0"},
            {IDS_LAUNCHER_VERSION, "Kesmir Launcher version 1.0"},
            {IDS_NO_CUSTOM_REZ,
             "No additional Kesmir .REZ files were found in the \"Custom\" folder.  Kesmir add-on "
             ".REZ files must be placed in a folder called \"Custom\"."},
            {IDS_NO_REZ,
             "ERROR - Unable to find the Kesmir.rez file.  Please make sure that Kesmir is "
             "installed properly and that your Kesmir CD is in the CD-ROM drive."},
            {IDS_DISPLAY_WARNING,
             "The available display options on your system will now be enumerated.  This may take "
             "some time depending on what hardware is installed.\n\nIf nothing shows up in the "
             "display dialog, please verify that DirectX is installed properly on your system."},
            {IDS_ADVANCED_WARNING,
             "WARNING!  Tinkering with the advanced options can cause the game to run worse (or "
             "not "
             "at all) depending on your system configuration.  Please click on the \"Help\" button "
             "for information on each advanced option before using them."},
            {IDS_NO_RENDERERS,
             "No renderers were found.  This problem is usually due to DirectX not being properly "
             "installed.  Please verify that DirectX is installed and re-run the installer if "
             "necessary."},
            {IDS_WEB_FAILED,
             "ERROR - Unable to launch the web page.  Please make sure that your web browser and "
             "internet connection are configured properly."},
            {IDS_WEB_PRODUCT, "https://www.example.com/kesmir/"},
            {IDS_HELP_FILE, "Kesmir.hlp"},
            {IDS_WEB_LINK1, "https://www.example.com/"},
            {IDS_WINDOW_TITLE, "Kesmir"},
            {IDS_PRODUCT, "Kesmir"},
            {IDS_SETUP_PROGRAM, "SETUP.EXE"},
            {IDS_REZ_BASE, "..\\kesmir"},
            {IDS_NUM_VARIANTS, "3"},
            {IDS_ALREADY_RUNNING, "Kesmir is already running."},
            {IDS_NO_SOUND_PROVIDERS, "There are no 3D sound providers available on this system."},
            {IDS_NO_3D_SOUND, "No 3D sound"},
            {IDS_SOUND_QUERY_WARNING,
             "The 3D sound hardware on your system will now be queried.  This may take up to a "
             "minute and you may hear a few pops and clicks."},
            {IDS_RATE_T1, "T1 or faster"},
            {IDS_RATE_28K, "28.8kbps"},
            {IDS_RATE_ISDN, "ISDN"},
            {IDS_RATE_CUSTOM, "Custom"},
            {IDS_WEB_LINK3, "https://www.example.org/kesmir/community/"},
            {IDS_WEB_LINK4, "https://www.example.net/kesmir/support/"},
            {IDS_RATE_56K, "56.6kbps"},
            {IDS_COMMAND_LINE_TOO_LONG, "ERROR - The command line is too long."},
            {IDS_OWN_COMMAND_LINE_TOO_LONG,
             "ERROR - The launcher's command line is longer than 255 bytes."},
            {IDS_REZ_NAME_TOO_LONG,
             "ERROR - A custom .REZ file name is longer than 123 bytes and was left out."},
            {IDS_REZ_LIST_TOO_LONG, "ERROR - The list of custom .REZ files is longer than 2047 "
                                    "bytes and was not saved."},
            {IDS_PARAMS_TOO_LONG, "ERROR - The command-line parameters are longer than 254 "
                                  "bytes (253 to keep them) "
                                  "and were not taken."},
            {IDS_ADDRESS_TOO_LONG, "ERROR - The tcp/ip address is longer than 119 bytes."},
            {IDS_PREVIEW_ENTRY_TOO_LONG, "ERROR - A game preview's name or file is longer than 59 "
                                         "bytes and was left out."},
            {IDS_PREVIEW_SECTIONS_TOO_LONG, "ERROR - The game previews' list is longer than 1020 "
                                            "bytes; the previews past it were left out."},
            {IDS_PROVIDER_NAME_TOO_LONG, "ERROR - A 3D sound provider's name is longer than 260 "
                                         "bytes; the provider was left out."},
            {IDS_STORED_PROVIDER_TOO_LONG, "ERROR - The stored 3D sound provider's name is longer "
                                           "than 260 bytes and was not taken."},
            {IDS_ANOTHER_LAUNCHER,
             "Another Kesmir launcher is already running.  Close it first, or start this one "
             "with -NOPROCESSCHECK."},
            {IDS_NO_SETTINGS_STORE, "ERROR - Unable to open the launcher's settings."},
            {IDS_RENDER_LIBRARY_DAMAGED,
             "ERROR - A render library is damaged and was left out; install it again."},
            {IDS_RENDER_LIBRARY_NOT_USED,
             "ERROR - A render library could not be used and was left out."},
            {IDS_MULTI_NEEDS_WINDOW,
             "ERROR - No game was started: the multiplayer dialog (-GOMULTI) needs a window.  "
             "Without one, start with +connect <address> to join a server."},
            {IDS_SETTING_NOT_SAVED,
             "ERROR - Unable to save the launcher's settings; changes of this run may be lost."},
            {IDS_AUTOEXEC_DISPLAY_TOO_LONG,
             "ERROR - A display value of autoexec.cfg is too long (names 128 bytes or more, "
             "numbers 64 or more) and was not taken."},
        };
        for (const auto& [id, text] : HelpStrings())
            t.emplace(id, text);
        return t;
    }();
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

void ShowNoticeMessage(const std::string& text, unsigned style)
{
    if (!LauncherDialogs().PrintsMessages())
        std::fprintf(stderr, "%s: %s\n", g_strCaption.c_str(), text.c_str());
    ShowMessageText(nullptr, text, g_strCaption, style);
}

void ShowEndingMessage(const std::string& text, unsigned style)
{
    ShowNoticeMessage(text, style);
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
