#pragma once
// The custom archives (CUSTOMIZE), the advanced options (ADVANCED) and the
// advanced options' help lists ("ADV_HELP", "ADV_3D").
#include "DialogModel.h"

#include <string>
#include <vector>

enum : int {
    IDC_CUSTOM_ADD = 1037,
    IDC_CUSTOM_REMOVE = 1038,
    IDC_CUSTOM_AVAILABLE = 1039,
    IDC_CUSTOM_CHOSEN = 1040,
    IDC_ADV_PARAMS = 1042,
    IDC_ALWAYS = 1043,
    IDC_ADV_3D_CARDS = 1066,
    IDC_ADV_3D_SOUND = 1068,
    IDC_ADV_HELP = 1069,
    IDC_HELP_TEXT = 1070,
    IDC_HELP_LIST = 1072,
};

// The archives of the installation's "Custom" folder (one level above the
// engine folder) whose names end in ".rez" without regard to case, sorted by
// name without regard to case; empty without the folder.
std::vector<std::string> ListCustomArchives();

class CCustomizeDialog : public CDialogModel {
public:
    CCustomizeDialog();
    static DialogTemplate MakeTemplate();

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
    void OnSelectionChange(int id) override;
    void OnDoubleClick(int id) override;

private:
    void UpdateButtons();
    void Add();
    void Remove();
};

class CAdvancedDialog : public CDialogModel {
public:
    CAdvancedDialog();
    static DialogTemplate MakeTemplate();

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
};

// A help list: its rows with their string numbers, and the help text of the
// selected row. The selected row is stored under its own value.
class CHelpListDialog : public CDialogModel {
public:
    enum class Kind { AdvancedOptions, Cards3D };
    explicit CHelpListDialog(Kind kind);
    static DialogTemplate MakeTemplate(Kind kind);

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
    void OnSelectionChange(int id) override;

private:
    void ShowHelpText();

    Kind m_Kind;
    int m_nRow = -1;
};

// The longest help text shown.
constexpr std::size_t kHelpTextMax = 1999;

// CUSTOMIZE: 1 (OK) or 0.
int ShowCustomizeDialog(CDialogModel* owner);
// The warning (string 50) while "AdvWarning" is 0, then ADVANCED; "AdvWarning"
// becomes 1 after the dialog. 1 (OK) or 0.
int ShowAdvancedDialog(CDialogModel* owner);
// Stores the check box "Always load these rez files" and, when set, the
// chosen archives (refused with a message when longer than kRezListMax).
void SaveRezSettings(const CDialogModel& dialog);
// Stores the check box "Always specify these command-line parameters" and,
// when set, the extra parameters.
void SaveExtraParams(const CDialogModel& dialog);
