#pragma once
// What the launcher asks of the player: message boxes, its dialogs and the
// state of the SHIFT key. The launcher's core reaches them only through these
// services, so that it runs the same with the window system's dialogs, with
// the terminal implementation below or with a test's script.
#include <string>

// Message box styles and buttons (the window system's values).
enum : unsigned {
    kMbOk = 0x00,
    kMbOkCancel = 0x01,
    kMbIconError = 0x10,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};
enum : int { kIdOk = 1, kIdCancel = 2 };

// The results of the main dialog "GAME".
enum : int { kGameQuit = 0, kGameLaunch = 1, kGameSetup = 2, kGameMultiplayer = 5 };

// By default the dialogs are the models of MainDialog.h and DetailDialogs.h
// shown by the dialog runner in use (DialogModel.h).
class CLauncherDialogs {
public:
    virtual ~CLauncherDialogs() = default;
    // A message box: the text, the caption and the style; the button pressed.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    // The main dialog "GAME": kGameQuit, kGameLaunch, kGameSetup or
    // kGameMultiplayer.
    virtual int GameDialog();
    // The dialog DETAIL: the chosen level, 0 Low, 1 Medium, 2 High.
    virtual int DetailDialog();
    // The dialog MULTI: 1080 to 1083 for the chosen mode, having set
    // g_strNetOption and g_nUpdateRate as the player chose, or 0 (Cancel).
    virtual int MultiDialog();
    // Whether MessageBox writes its text to standard error itself.
    virtual bool PrintsMessages() const { return false; }
    // Whether the dialogs are shown to the player, who can answer them.
    virtual bool AsksThePlayer() const { return true; }
};

// The dialogs of a terminal: each message goes to standard error and takes
// its default button (OK); the main dialog answers Quit, DETAIL its default
// button Medium and MULTI Cancel.
class CTerminalDialogs : public CLauncherDialogs {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    int GameDialog() override;
    int DetailDialog() override;
    int MultiDialog() override;
    bool PrintsMessages() const override { return true; }
    bool AsksThePlayer() const override { return false; }
};

// Whether the SHIFT key is held at this moment.
class CInputService {
public:
    virtual ~CInputService() = default;
    virtual bool IsShiftDown() = 0;
};

// Without a window system no key is ever held.
class CNoKeyboard : public CInputService {
public:
    bool IsShiftDown() override { return false; }
};

// Opens a web address or a file with the desktop's default action.
class COpener {
public:
    virtual ~COpener() = default;
    // True when the target was opened.
    virtual bool Open(const std::string& target) = 0;
};

// "xdg-open" with the target as its one argument (started as an argument
// vector from the search path, never through a shell); success is the
// program ending with status 0 within 10 seconds.
class CXdgOpener : public COpener {
public:
    bool Open(const std::string& target) override;
};

// The services in use (the terminal ones until a program installs others).
CLauncherDialogs& LauncherDialogs();
CInputService& LauncherInput();
// The opener in use ("xdg-open" until a test installs another).
COpener& LauncherOpener();
void SetLauncherOpener(COpener* pOpener);
void SetLauncherServices(CLauncherDialogs* pDialogs, CInputService* pInput);
