#pragma once
// The launcher's string table and its message service.
#include <string>

#include "LauncherDialogs.h"

// String numbers of the launcher's string table.
enum LauncherString : int {
    IDS_SETUP_FAILED = 4,
    IDS_LAUNCH_FAILED = 6,
    IDS_CAPTION = 9,
    IDS_NO_PREVIEW_DISC = 10,
    IDS_NO_PREVIEWS = 11,
    IDS_HELP_FAILED = 12,
    IDS_COMPANY = 13,
    IDS_VERSION = 14,
    IDS_LAUNCHER_VERSION = 15,
    IDS_NO_CUSTOM_REZ = 16,
    IDS_NO_REZ = 17,
    IDS_DISPLAY_WARNING = 18,
    IDS_ADVANCED_WARNING = 50,
    IDS_NO_RENDERERS = 51,
    IDS_WEB_FAILED = 52,
    IDS_WEB_PRODUCT = 53,
    IDS_HELP_FILE = 54,
    IDS_WEB_LINK1 = 55,
    IDS_WINDOW_TITLE = 57,
    IDS_PRODUCT = 58,
    IDS_SETUP_PROGRAM = 61,
    IDS_REZ_BASE = 62,
    IDS_NUM_VARIANTS = 63,
    IDS_ALREADY_RUNNING = 64,
    IDS_NO_SOUND_PROVIDERS = 65,
    IDS_NO_3D_SOUND = 66,
    IDS_SOUND_QUERY_WARNING = 67,
    IDS_RATE_T1 = 73,
    IDS_RATE_28K = 74,
    IDS_RATE_ISDN = 75,
    IDS_RATE_CUSTOM = 76,
    IDS_WEB_LINK3 = 77,
    IDS_WEB_LINK4 = 78,
    IDS_RATE_56K = 79,
    IDS_COMMAND_LINE_TOO_LONG = 80,
    IDS_OWN_COMMAND_LINE_TOO_LONG = 81,
    IDS_REZ_NAME_TOO_LONG = 82,
    IDS_REZ_LIST_TOO_LONG = 83,
    IDS_PARAMS_TOO_LONG = 84,
    IDS_ADDRESS_TOO_LONG = 85,
    IDS_PREVIEW_ENTRY_TOO_LONG = 86,
    IDS_PREVIEW_SECTIONS_TOO_LONG = 87,
    IDS_PROVIDER_NAME_TOO_LONG = 88,
    IDS_STORED_PROVIDER_TOO_LONG = 89,
    IDS_AUTOEXEC_DISPLAY_TOO_LONG = 90,
    IDS_ANOTHER_LAUNCHER = 91,
    IDS_NO_SETTINGS_STORE = 92,
    IDS_RENDER_LIBRARY_DAMAGED = 93,
    IDS_SETTING_NOT_SAVED = 94,
    IDS_RENDER_LIBRARY_NOT_USED = 95,
    IDS_MULTI_NEEDS_WINDOW = 96,
};

// The string table. Tests may change and restore entries.
class CLauncherStrings {
public:
    // The string of that number; false when the table has none.
    bool Load(int id, std::string& text) const;
    // Replaces (or, with null, removes) a string until Reset.
    void Set(int id, const char* text);
    // Back to the shipped table.
    void Reset();
};
CLauncherStrings& LauncherStrings();

// The string of that number, or empty text.
std::string LoadLauncherString(int id);

// The caption of every message box (string 9).
extern std::string g_strCaption;

// The longest text a message box shows; longer strings are cut.
constexpr std::size_t kMessageMax = 249;

// A message box with the string of that number as its text ("Error." when the
// table has none); the button pressed. `owner` is the owning window or null.
int ShowMessage(void* owner, int id, const std::string& caption, unsigned style);
// The same with g_strCaption as caption.
int ShowLauncherMessage(void* owner, int id, unsigned style);
// A message box with a text of its own.
int ShowMessageText(void* owner, const std::string& text, const std::string& caption,
                    unsigned style);
// A message the player must see wherever he looks: on standard error, and
// in a message box where the dialogs are windows.
void ShowNoticeMessage(const std::string& text, unsigned style);
// Why the launcher ends before its main dialog (as ShowNoticeMessage).
void ShowEndingMessage(const std::string& text, unsigned style);
