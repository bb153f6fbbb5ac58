#pragma once
// The launcher's dialogs as models without a window system: a template (the
// caption, the size and the controls with their fixed ids and positions in
// dialog units) and the state of each control (text, enabled, visible, check
// state, list rows with their item data and the selection). The dialog's
// behaviour lives in the event handlers of a subclass: opening, commands,
// selection changes, double clicks and closing. A view (the Qt one in the
// program, a script in the tests) shows the controls, reports the player's
// actions as events and reads the state back; it ends when the model ended.
#include <cstdint>
#include <string>
#include <vector>

enum class ControlKind {
    PushButton,
    DefPushButton,
    CheckBox,
    RadioButton,
    Edit,
    ListBox,
    DropDownList,
    GroupBox,
    Text,
    CentredText,
    EtchedFrame,
    BlackLine,
};

// Control styles the views honour.
enum : unsigned {
    kCtlSorted = 0x01,       // a list that sorts its rows
    kCtlAutoHScroll = 0x02,  // an edit field that scrolls sideways
    kCtlMultiLine = 0x04,    // an edit field of several lines
    kCtlReadOnly = 0x08,     // an edit field the player cannot change
};

// A control without an id (labels, frames, lines).
constexpr int kNoControlId = -1;

struct ControlTemplate {
    int id = kNoControlId;
    ControlKind kind = ControlKind::Text;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned style = 0;
};

struct DialogTemplate {
    std::string name;
    std::string caption;
    int cx = 0, cy = 0;
    // A title bar with the system menu and its close box.
    bool bSystemMenu = true;
    bool bMinimizeBox = false;
    std::vector<ControlTemplate> controls;
};

// A rectangle in pixels: right and bottom are the left and top plus the size.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The dialog font's base units: its average character width and its height,
// in pixels. The launcher's templates use "MS Sans Serif" 8 points, whose
// base units at 96 dots per inch are 6 x 13.
struct DialogBaseUnits {
    int nCharWidth = 6;
    int nCharHeight = 13;
};

// Dialog units to pixels: x units are a quarter of the average character
// width, y units an eighth of the character height (rounded to the nearest).
int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base);
int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base);
PixelRect ControlPixelRect(const ControlTemplate& control, const DialogBaseUnits& base);

struct ListRow {
    std::string text;
    intptr_t data = 0;
};

struct ControlState {
    ControlTemplate tmpl;
    std::string text;
    bool bEnabled = true;
    bool bVisible = true;
    int nCheck = 0;
    std::vector<ListRow> rows;
    int nSelection = -1;
};

class CDialogModel {
public:
    explicit CDialogModel(DialogTemplate tmpl);
    virtual ~CDialogModel() = default;
    CDialogModel(const CDialogModel&) = delete;
    CDialogModel& operator=(const CDialogModel&) = delete;

    const DialogTemplate& Template() const { return m_Template; }
    const std::string& Caption() const { return m_Template.caption; }

    // Events from the view. Each is ignored once the dialog ended.
    void Open();
    void Command(int id);
    // The player selected `row` of a list (-1: none).
    void SelectRow(int id, int row);
    // A double click on `row` of a list (it selects the row first).
    void DoubleClick(int id, int row);
    // Enter: the command of the default push button.
    void Enter();
    // Escape or the close box: command 2 (Cancel).
    void Close();
    // The player typed into an edit field or clicked a check box: only the
    // state changes, no handler runs.
    void TypeText(int id, const std::string& text);
    void ClickCheck(int id);

    bool IsEnded() const { return m_bEnded; }
    int Result() const { return m_nResult; }
    void EndDialog(int result);

    // Controls by id (null when the dialog has none of that id).
    ControlState* Control(int id);
    const ControlState* Control(int id) const;
    const std::vector<ControlState>& Controls() const { return m_Controls; }
    // Removes a control before the dialog opens (a template without it).
    void RemoveControl(int id);

    std::string GetText(int id) const;
    void SetText(int id, const std::string& text);
    bool IsEnabled(int id) const;
    void Enable(int id, bool enabled);
    bool IsVisible(int id) const;
    void Show(int id, bool visible);
    int GetCheck(int id) const;
    void SetCheck(int id, int check);

    // List rows. A sorted list places a new row by its text (without regard
    // to case, after equal texts); others append. The index of the new row.
    int AddRow(int id, const std::string& text, intptr_t data = 0);
    void DeleteRow(int id, int row);
    void ClearRows(int id);
    int RowCount(int id) const;
    std::string RowText(int id, int row) const;
    // False when the row does not exist.
    bool RowData(int id, int row, intptr_t& data) const;
    int GetSelection(int id) const;
    void SetSelection(int id, int row);
    // The first row whose text equals `text` exactly, else -1.
    int FindExact(int id, const std::string& text) const;
    std::vector<std::string> RowTexts(int id) const;

    // The dialog's base units: the view sets those of its font before the
    // dialog opens.
    void SetBaseUnits(const DialogBaseUnits& base) { m_Base = base; }
    const DialogBaseUnits& BaseUnits() const { return m_Base; }
    // A control's rectangle in the dialog's client coordinates (pixels).
    bool ControlRect(int id, PixelRect& rect) const;

    // The icon resource the dialog shows in its title bar (set on opening;
    // empty for none).
    void SetIcon(const std::string& name);
    const std::string& Icon() const { return m_strIcon; }

    // Counts each change of the controls' state, so a view redraws only
    // after a change.
    unsigned Revision() const { return m_nRevision; }

protected:
    virtual void OnOpen() {}
    // False when the command is not one the dialog handles.
    virtual bool OnCommand(int /*id*/) { return false; }
    virtual void OnSelectionChange(int /*id*/) {}
    virtual void OnDoubleClick(int /*id*/) {}
    void Touch() { ++m_nRevision; }

private:
    DialogTemplate m_Template;
    std::vector<ControlState> m_Controls;
    DialogBaseUnits m_Base;
    std::string m_strIcon;
    bool m_bEnded = false;
    int m_nResult = 0;
    unsigned m_nRevision = 0;
};

// Runs a dialog model modally: the window system's dialogs, or a test's
// script. Each showing opens the model and returns its result.
class CDialogRunner {
public:
    virtual ~CDialogRunner() = default;
    // `owner` is the dialog that opens this one (null for none).
    virtual int Run(CDialogModel& model, CDialogModel* owner) = 0;
};

// The runner in use: the one the program installs, else one that opens the
// model and, when it is still open, closes it (Escape).
CDialogRunner& DialogRunner();
void SetDialogRunner(CDialogRunner* pRunner);
// Shows a dialog with the runner in use.
int RunDialog(CDialogModel& model, CDialogModel* owner);
