#pragma once
// The display choice: the render libraries (shared objects named "*.REN",
// without regard to case, in the engine folder), each with its renderers and
// their display modes, the preselection from "autoexec.cfg", the DISPLAY
// dialog and the display arguments of the engine's command line.
//
// A render library exports, with C linkage, GetSupportedModes (the first
// record of a list of mode records it allocated, or null), FreeModeList (that
// first record) and GetStringResource (a number to a text or null; number 5 is
// the library's description). A mode record is kModeRecordSize bytes: a
// signed hardware byte at 0, the card name at 201 (to 300), the description at
// 301 (to 403), width, height and depth as 32-bit numbers at 404, 408 and
// 412, and the next record's address at 416. A text is read only within its
// field.
#include "DialogModel.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace libfile {
class PreparedLibrary;
}

constexpr std::size_t kModeRecordSize = 424;

enum : int {
    IDC_DISPLAY_RENDERERS = 1032,
    IDC_DISPLAY_MODES = 1033,
    IDC_DISPLAY_LIBRARIES = 1034,
};

class CDisplayMode {
public:
    CDisplayMode(int32_t width, int32_t height, int32_t depth);
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nDepth;
    std::string m_strText;
};

class CRenderer {
public:
    CDisplayMode* FindMode(int32_t width, int32_t height, int32_t depth);
    std::string m_strName;
    std::string m_strDescription;
    int32_t m_bHardware = 0;
    std::list<CDisplayMode> m_Modes;
    CDisplayMode* m_pCurMode = nullptr;
};

class CRenderDll {
public:
    // Loads the library of that path (the engine folder's file), lists its
    // renderers and modes and frees it; false, with "<path>: <reason>" in
    // `problem`, when it is no regular file, the system's loader refuses it
    // (its text), it lacks an export or lists nothing. A damaged file (cut
    // short, not a shared library of this machine) is refused before it is
    // mapped; `damaged` then becomes true.
    bool Load(const std::string& path, std::string* problem = nullptr, bool* damaged = nullptr);
    // The same with the library already checked and probed (the very file
    // that is then loaded).
    bool Load(libfile::PreparedLibrary& prepared, std::string* problem = nullptr,
              bool* damaged = nullptr);
    CRenderer* FindRenderer(const std::string& name);
    std::string ListText() const;
    std::string m_strFile;
    std::string m_strDescription;
    std::list<CRenderer> m_Renderers;
    CRenderer* m_pCurRenderer = nullptr;
};

// The display values of "autoexec.cfg" as read (a key missing: absent,
// except the numbers, "640", "480" and "16"). Names of 128 characters or
// more and numbers of 64 or more are not taken; `tooLong` names them.
std::map<std::string, std::string> ReadAutoexecDisplayValues(std::string_view text,
                                                             std::vector<std::string>* tooLong);

class CDisplayManager {
public:
    bool Enumerate(const std::string& folder, const std::string& configFile);
    // Loads every render library of the folder (the engine folder when
    // empty); each one left out is named with its reason in a box and on
    // standard error: string 93 for a damaged file, string 95 for the others
    // (no regular file, refused by the loader, an export missing, no modes).
    // The number loaded.
    int ScanRenderDlls(const std::string& folder);
    void ChooseDefaultModes();
    bool ReadAutoexecDisplay(const std::string& fileName);
    void FillLists(CDialogModel& dialog);
    bool UpdateFromLists(CDialogModel& dialog);
    // "++RenderDll", the file, "++CardDesc", the card name, "++Renderer", the
    // description and, with a current mode, "++screenwidth", "++screenheight"
    // and "++screendepth" with its numbers; empty without a complete choice.
    std::vector<std::string> GetDisplayOptions() const;
    CRenderDll* FindRenderDll(const std::string& file);

    std::string m_strFolder;
    std::list<CRenderDll> m_Dlls;
    CRenderDll* m_pCurDll = nullptr;

private:
    void FillRenderers(CDialogModel& dialog, CRenderDll* dll);
    void FillModes(CDialogModel& dialog, CRenderer* renderer);
};

// Made on the first use of the display dialog and kept until exit.
extern CDisplayManager* g_pDisplayManager;
void FreeDisplayManager();

class CDisplayDialog : public CDialogModel {
public:
    CDisplayDialog();
    static DialogTemplate MakeTemplate();

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
    void OnSelectionChange(int id) override;
};

// Warns once (string 18, OK and Cancel; g_bDisplayWarned then set), makes
// the manager on the first use, says string 51 when it holds no library and
// shows the DISPLAY dialog: g_bDisplayConfirmed and g_DisplayOptions from it.
// The dialog's result, or 0 when it was not shown.
int ShowDisplayDialog(CDialogModel* owner);
