#include "CustomizeDialogs.h"

#include "LauncherDialogs.h"
#include "LauncherOptions.h"
#include "LauncherPaths.h"
#include "LauncherResources.h"
#include "LauncherStrings.h"
#include "RegistryStore.h"
#include "SoundProviders.h"

#include <algorithm>

namespace {

struct HelpRow {
    const char* label;
    int string;
};

constexpr HelpRow kAdvancedRows[] = {
    {"Disable sound", 34},
    {"Disable music", 35},
    {"Disable movies ", 36},
    {"Disable light mapping", 37},
    {"Disable fog", 38},
    {"Disable line systems", 39},
    {"Disable model full brights", 40},
    {"Disable DirectX6 commands", 41},
    {"Disable joysticks", 42},
    {"Enable optimized surfaces", 43},
    {"Enable poly gap fixing", 44},
    {"Enable triple buffering", 45},
    {"Enable mipmap sharpening", 46},
    {"Enable software pixel doubling", 47},
    {"Enable single-pass multi-texturing", 71},
    {"Restore factory defaults", 48},
    {"Command-line", 49},
};

constexpr HelpRow kCardRows[] = {
    {"3DFX Voodoo1", 19},    {"3DFX Voodoo2", 20},    {"3DFX Banshee", 21},
    {"Intel i740", 22},      {"Matrox G200", 23},     {"Matrox M3D", 31},
    {"Matrox MGA", 32},      {"nVidia Riva TNT", 24}, {"nVidia Riva 128", 25},
    {"ATI Rage Pro", 26},    {"ATI Rage 128", 72},    {"3DLabs Permedia2", 27},
    {"Rendition V1000", 33}, {"Rendition V2x00", 28}, {"S3 Savage", 29},
    {"S3 Virge", 30},
};

uint32_t StoredDword(const char* name, uint32_t def)
{
    return g_pRegistry != nullptr ? g_pRegistry->GetDword(name, def) : def;
}

void StoreDword(const char* name, uint32_t value)
{
    if (g_pRegistry != nullptr)
        g_pRegistry->SetDword(name, value);
}

void StoreString(const char* name, const std::string& text)
{
    if (g_pRegistry != nullptr)
        g_pRegistry->SetString(name, text.c_str());
}

// The text with a carriage return before every line feed.
std::string WithCarriageReturns(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> ListCustomArchives()
{
    std::vector<std::string> names = launcher::ListFilesNamingOthers(
        EnginePath("..\\Custom"), ".rez", "not offered as a custom archive");
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return launcher::ToUpper(a) < launcher::ToUpper(b);
    });
    return names;
}

DialogTemplate CCustomizeDialog::MakeTemplate()
{
    DialogTemplate t;
    t.name = "CUSTOMIZE";
    t.caption = "Customize Kesmir";
    t.cx = 260;
    t.cy = 140;
    using K = ControlKind;
    t.controls = {
        {kNoControlId, K::Text, "Available rez files:", 10, 14, 90, 8},
        {IDC_CUSTOM_AVAILABLE, K::ListBox, "", 10, 25, 90, 70},
        {IDC_CUSTOM_ADD, K::PushButton, "Add >", 108, 40, 44, 14},
        {IDC_CUSTOM_REMOVE, K::PushButton, "< Remove", 108, 60, 44, 14},
        {kNoControlId, K::Text, "Rez files to load:", 160, 14, 90, 8},
        {IDC_CUSTOM_CHOSEN, K::ListBox, "", 160, 25, 90, 70},
        {IDC_ALWAYS, K::CheckBox, "Always load these rez files", 10, 102, 150, 10},
        {kIdOk, K::DefPushButton, "OK", 146, 119, 50, 14},
        {kIdCancel, K::PushButton, "&Cancel", 200, 119, 50, 14},
    };
    return t;
}

CCustomizeDialog::CCustomizeDialog()
    : CDialogModel(MakeTemplate())
{
}

void CCustomizeDialog::OnOpen()
{
    LoadRezSettings();
    SetIcon(kDialogIcon);
    for (const std::string& name : ListCustomArchives())
        AddRow(IDC_CUSTOM_AVAILABLE, name);
    if (RowCount(IDC_CUSTOM_AVAILABLE) == 0) {
        ShowLauncherMessage(this, IDS_NO_CUSTOM_REZ, kMbOk);
        EndDialog(0);
        return;
    }
    for (const std::string& name : g_CustomRezFiles)
        AddRow(IDC_CUSTOM_CHOSEN, name);
    UpdateButtons();
    SetCheck(IDC_ALWAYS, g_bSaveRezFiles ? 1 : 0);
}

void CCustomizeDialog::UpdateButtons()
{
    const int available = GetSelection(IDC_CUSTOM_AVAILABLE);
    Enable(IDC_CUSTOM_ADD,
           available >= 0 &&
               FindExact(IDC_CUSTOM_CHOSEN, RowText(IDC_CUSTOM_AVAILABLE, available)) < 0);
    Enable(IDC_CUSTOM_REMOVE, GetSelection(IDC_CUSTOM_CHOSEN) >= 0);
}

void CCustomizeDialog::Add()
{
    const int row = GetSelection(IDC_CUSTOM_AVAILABLE);
    if (row >= 0) {
        const std::string name = RowText(IDC_CUSTOM_AVAILABLE, row);
        if (name.size() > kRezNameMax)
            ShowLauncherMessage(this, IDS_REZ_NAME_TOO_LONG, kMbOk | kMbIconWarning);
        else if (FindExact(IDC_CUSTOM_CHOSEN, name) < 0)
            AddRow(IDC_CUSTOM_CHOSEN, name);
    }
    UpdateButtons();
}

void CCustomizeDialog::Remove()
{
    const int row = GetSelection(IDC_CUSTOM_CHOSEN);
    if (row >= 0) {
        DeleteRow(IDC_CUSTOM_CHOSEN, row);
        const int count = RowCount(IDC_CUSTOM_CHOSEN);
        if (count > 0)
            SetSelection(IDC_CUSTOM_CHOSEN, std::min(row, count - 1));
    }
    UpdateButtons();
}

bool CCustomizeDialog::OnCommand(int id)
{
    switch (id) {
    case IDC_CUSTOM_ADD: Add(); return true;
    case IDC_CUSTOM_REMOVE: Remove(); return true;
    case kIdOk:
        g_CustomRezFiles = RowTexts(IDC_CUSTOM_CHOSEN);
        SaveRezSettings(*this);
        EndDialog(1);
        return true;
    case kIdCancel: EndDialog(0); return true;
    default: return false;
    }
}

void CCustomizeDialog::OnSelectionChange(int)
{
    UpdateButtons();
}

void CCustomizeDialog::OnDoubleClick(int id)
{
    if (id == IDC_CUSTOM_AVAILABLE)
        Add();
    else if (id == IDC_CUSTOM_CHOSEN)
        Remove();
}

void SaveRezSettings(const CDialogModel& dialog)
{
    g_bSaveRezFiles = dialog.GetCheck(IDC_ALWAYS) != 0;
    StoreDword("Save Rez Files", g_bSaveRezFiles ? 1 : 0);
    if (!g_bSaveRezFiles)
        return;
    std::string joined;
    for (const std::string& name : g_CustomRezFiles) {
        if (name.empty())
            continue;
        if (!joined.empty())
            joined += '|';
        joined += name;
    }
    if (joined.size() > kRezListMax) {
        ShowLauncherMessage(nullptr, IDS_REZ_LIST_TOO_LONG, kMbOk | kMbIconWarning);
        return;
    }
    StoreString("Rez Files", joined);
}

int ShowCustomizeDialog(CDialogModel* owner)
{
    CCustomizeDialog dialog;
    return RunDialog(dialog, owner);
}

DialogTemplate CAdvancedDialog::MakeTemplate()
{
    DialogTemplate t;
    t.name = "ADVANCED";
    t.caption = "Kesmir Advanced Options";
    t.cx = 260;
    t.cy = 90;
    using K = ControlKind;
    t.controls = {
        {kNoControlId, K::GroupBox, "Command-Line", 7, 7, 246, 50},
        {IDC_ADV_PARAMS, K::Edit, "", 15, 20, 230, 14, kCtlAutoHScroll},
        {IDC_ALWAYS, K::CheckBox, "Always specify these command-line parameters", 15, 40, 200, 10},
        {IDC_ADV_HELP, K::PushButton, "&Help...", 7, 67, 40, 14},
        {IDC_ADV_3D_CARDS, K::PushButton, "3D &Cards...", 51, 67, 46, 14},
        {IDC_ADV_3D_SOUND, K::PushButton, "3D &Sound...", 101, 67, 46, 14},
        {kIdOk, K::DefPushButton, "OK", 151, 67, 48, 14},
        {kIdCancel, K::PushButton, "Cancel", 205, 67, 48, 14},
    };
    return t;
}

CAdvancedDialog::CAdvancedDialog()
    : CDialogModel(MakeTemplate())
{
}

void CAdvancedDialog::OnOpen()
{
    SetIcon(kDialogIcon);
    LoadExtraParams();
    SetCheck(IDC_ALWAYS, g_bSaveCommands ? 1 : 0);
    SetText(IDC_ADV_PARAMS, g_strExtraParams);
}

bool CAdvancedDialog::OnCommand(int id)
{
    switch (id) {
    case kIdOk: {
        const std::string params = GetText(IDC_ADV_PARAMS);
        const bool keep = GetCheck(IDC_ALWAYS) != 0;
        if (params.size() > kTypedParamsMax || (keep && params.size() > kStoredParamsMax)) {
            ShowLauncherMessage(this, IDS_PARAMS_TOO_LONG, kMbOk | kMbIconWarning);
            return true;
        }
        g_strExtraParams = params;
        SaveExtraParams(*this);
        EndDialog(1);
        return true;
    }
    case kIdCancel: EndDialog(0); return true;
    case IDC_ADV_3D_CARDS: {
        CHelpListDialog help(CHelpListDialog::Kind::Cards3D);
        RunDialog(help, this);
        return true;
    }
    case IDC_ADV_3D_SOUND: SelectSoundProvider(this, true); return true;
    case IDC_ADV_HELP: {
        CHelpListDialog help(CHelpListDialog::Kind::AdvancedOptions);
        RunDialog(help, this);
        return true;
    }
    default: return false;
    }
}

void SaveExtraParams(const CDialogModel& dialog)
{
    g_bSaveCommands = dialog.GetCheck(IDC_ALWAYS) != 0;
    StoreDword("Save Commands", g_bSaveCommands ? 1 : 0);
    if (g_bSaveCommands)
        StoreString("Commands", g_strExtraParams);
}

int ShowAdvancedDialog(CDialogModel* owner)
{
    if (StoredDword("AdvWarning", 0) == 0 &&
        ShowMessage(owner, IDS_ADVANCED_WARNING, "Advanced Options", kMbOkCancel) != kIdOk)
        return 0;
    CAdvancedDialog dialog;
    const int result = RunDialog(dialog, owner);
    StoreDword("AdvWarning", 1);
    return result;
}

DialogTemplate CHelpListDialog::MakeTemplate(Kind kind)
{
    DialogTemplate t;
    const bool advanced = kind == Kind::AdvancedOptions;
    t.name = advanced ? "ADV_HELP" : "ADV_3D";
    t.caption = advanced ? "Advanced Options Help" : "3D Card Help";
    t.cx = 280;
    t.cy = 150;
    using K = ControlKind;
    t.controls = {
        {IDC_HELP_LIST, K::ListBox, "", 7, 7, 110, 116},
        {IDC_HELP_TEXT, K::Edit, "", 124, 7, 149, 116, kCtlMultiLine | kCtlReadOnly},
        {kIdOk, K::DefPushButton, "OK", 169, 129, 50, 14},
        {kIdCancel, K::PushButton, "Cancel", 223, 129, 50, 14},
    };
    return t;
}

CHelpListDialog::CHelpListDialog(Kind kind)
    : CDialogModel(MakeTemplate(kind)),
      m_Kind(kind)
{
}

void CHelpListDialog::OnOpen()
{
    SetIcon(kDialogIcon);
    if (m_Kind == Kind::AdvancedOptions)
        for (const HelpRow& row : kAdvancedRows)
            AddRow(IDC_HELP_LIST, row.label, row.string);
    else
        for (const HelpRow& row : kCardRows)
            AddRow(IDC_HELP_LIST, row.label, row.string);
    const uint32_t stored =
        StoredDword(m_Kind == Kind::AdvancedOptions ? "AdvOptSel" : "3DCardSel", 0);
    SetSelection(IDC_HELP_LIST, stored <= 0x7FFFFFFF ? static_cast<int>(stored) : -1);
    ShowHelpText();
}

void CHelpListDialog::ShowHelpText()
{
    m_nRow = GetSelection(IDC_HELP_LIST);
    intptr_t string = 0;
    if (!RowData(IDC_HELP_LIST, m_nRow, string))
        return;
    std::string text;
    if (!LauncherStrings().Load(static_cast<int>(string), text))
        return;
    if (text.size() > kHelpTextMax)
        text.resize(kHelpTextMax);
    SetText(IDC_HELP_TEXT, WithCarriageReturns(text));
}

void CHelpListDialog::OnSelectionChange(int id)
{
    if (id == IDC_HELP_LIST)
        ShowHelpText();
}

bool CHelpListDialog::OnCommand(int id)
{
    if (id == kIdOk) {
        if (m_nRow >= 0)
            StoreDword(m_Kind == Kind::AdvancedOptions ? "AdvOptSel" : "3DCardSel",
                       static_cast<uint32_t>(m_nRow));
        EndDialog(1);
        return true;
    }
    if (id == kIdCancel) {
        EndDialog(0);
        return true;
    }
    return false;
}
