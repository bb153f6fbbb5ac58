#include "DetailDialogs.h"

#include "LauncherDialogs.h"
#include "LauncherOptions.h"
#include "LauncherResources.h"
#include "LauncherStrings.h"
#include "RegistryStore.h"

#include <cstdio>

namespace {

struct RateRow {
    int string;
    int rate;
};
constexpr RateRow kRates[] = {
    {IDS_RATE_28K, 3}, {IDS_RATE_56K, 5}, {IDS_RATE_ISDN, 10}, {IDS_RATE_T1, 20}};

}  // namespace

DialogTemplate CDetailDialog::MakeTemplate()
{
    DialogTemplate t;
    t.name = "DETAIL";
    t.caption = "Kesmir - Detail Settings";
    t.cx = 280;
    t.cy = 229;
    t.bSystemMenu = false;
    using K = ControlKind;
    t.controls = {
        {kNoControlId, K::Text,
         "In order to get the best gameplay experience from Kesmir, please select the initial "
         "detail setting you would like the game to use.  You can change this setting later "
         "using Kesmir's in-game menus.",
         7, 7, 266, 32},
        {kNoControlId, K::GroupBox, "Low Detail", 7, 45, 266, 55},
        {kNoControlId, K::Text,
         "Low detail will provide the best game performance at the sacrifice of visual "
         "quality.  This setting is recommended for low-end systems.",
         15, 57, 250, 18},
        {IDC_DETAIL_LOW, K::PushButton, "Select &Low Detail", 95, 79, 90, 14},
        {kNoControlId, K::GroupBox, "Medium Detail", 7, 105, 266, 55},
        {kNoControlId, K::Text,
         "Medium detail will provide a good trade-off between game performance and visual "
         "quality.  This is the recommended setting for most systems.",
         15, 117, 250, 18},
        {IDC_DETAIL_MEDIUM, K::DefPushButton, "Select &Medium Detail", 95, 139, 90, 14},
        {kNoControlId, K::GroupBox, "High Detail", 7, 165, 266, 55},
        {kNoControlId, K::Text,
         "High detail will provide the best visual quality, but game performance may suffer "
         "on slower systems.  Recommended for high-end systems.",
         15, 177, 250, 18},
        {IDC_DETAIL_HIGH, K::PushButton, "Select &High Detail", 95, 199, 90, 14},
    };
    return t;
}

CDetailDialog::CDetailDialog()
    : CDialogModel(MakeTemplate())
{
}

void CDetailDialog::OnOpen()
{
    SetIcon(kDialogIcon);
}

bool CDetailDialog::OnCommand(int id)
{
    int level = 0;
    switch (id) {
    case IDC_DETAIL_LOW: level = 0; break;
    case IDC_DETAIL_MEDIUM: level = 1; break;
    case IDC_DETAIL_HIGH: level = 2; break;
    default:
        // The player must choose a level: nothing else closes the dialog.
        return false;
    }
    g_nDetailLevel = level;
    g_bDetailChosen = true;
    EndDialog(1);
    return true;
}

DialogTemplate CMultiDialog::MakeTemplate()
{
    DialogTemplate t;
    t.name = "MULTI";
    t.caption = "Kesmir Multiplayer";
    t.cx = 140;
    t.cy = 161;
    using K = ControlKind;
    t.controls = {
        {kNoControlId, K::GroupBox, "Options", 7, 7, 126, 36},
        {kNoControlId, K::Text, "Update Rate:", 15, 22, 45, 8},
        {IDC_MULTI_RATE, K::DropDownList, "", 62, 20, 64, 60},
        {kNoControlId, K::GroupBox, "Commands", 7, 48, 126, 106},
        {IDC_MULTI_HOST, K::PushButton, "&Host a Multiplayer Game", 15, 60, 110, 14},
        {IDC_MULTI_FIND, K::PushButton, "&Find Internet Servers", 15, 78, 110, 14},
        {IDC_MULTI_JOIN_ADDRESS, K::PushButton, "&Join Specific TCP/IP Address", 15, 96, 110, 14},
        {IDC_MULTI_JOIN_LOCAL, K::PushButton, "Join &Local Game", 15, 114, 110, 14},
        {kIdCancel, K::PushButton, "Cancel", 15, 132, 110, 14},
    };
    return t;
}

CMultiDialog::CMultiDialog()
    : CDialogModel(MakeTemplate())
{
}

void CMultiDialog::FillRateList()
{
    ClearRows(IDC_MULTI_RATE);
    bool found = false;
    for (const RateRow& row : kRates) {
        const int index = AddRow(IDC_MULTI_RATE, LoadLauncherString(row.string), row.rate);
        if (row.rate == g_nUpdateRate) {
            SetSelection(IDC_MULTI_RATE, index);
            found = true;
        }
    }
    if (!found) {
        char rate[32];
        std::snprintf(rate, sizeof rate, " (%i)", static_cast<int>(g_nUpdateRate));
        const int index = AddRow(IDC_MULTI_RATE, LoadLauncherString(IDS_RATE_CUSTOM) + rate, 0);
        SetSelection(IDC_MULTI_RATE, index);
    }
}

void CMultiDialog::ReadSelectedRate()
{
    intptr_t rate = 0;
    if (RowData(IDC_MULTI_RATE, GetSelection(IDC_MULTI_RATE), rate))
        g_nUpdateRate = static_cast<int32_t>(rate);
}

void CMultiDialog::OnOpen()
{
    g_strNetOption.clear();
    FillRateList();
    SetIcon(kDialogIcon);
}

bool CMultiDialog::OnCommand(int id)
{
    const char* option = nullptr;
    switch (id) {
    case IDC_MULTI_HOST: option = "+NetHost 1"; break;
    case IDC_MULTI_FIND: option = "+NetFind 1"; break;
    case IDC_MULTI_JOIN_LOCAL: option = "+NetJoinLocal 1"; break;
    case IDC_MULTI_JOIN_ADDRESS: {
        ReadSelectedRate();
        CJoinDialog join;
        if (RunDialog(join, this) == 1)
            EndDialog(IDC_MULTI_JOIN_ADDRESS);
        return true;
    }
    case kIdCancel: EndDialog(0); return true;
    default: return false;
    }
    ReadSelectedRate();
    g_strNetOption = option;
    EndDialog(id);
    return true;
}

DialogTemplate CJoinDialog::MakeTemplate()
{
    DialogTemplate t;
    t.name = "TCPIP";
    t.caption = "Kesmir Multiplayer - Join";
    t.cx = 187;
    t.cy = 80;
    using K = ControlKind;
    t.controls = {
        {kNoControlId, K::Text, "Enter the tcp/ip address of the server you wish to join:", 7, 7,
         173, 16},
        {IDC_JOIN_ADDRESS, K::Edit, "", 43, 30, 100, 12, kCtlAutoHScroll},
        {kIdOk, K::DefPushButton, "OK", 37, 55, 50, 14},
        {kIdCancel, K::PushButton, "Cancel", 99, 55, 50, 14},
    };
    return t;
}

CJoinDialog::CJoinDialog()
    : CDialogModel(MakeTemplate())
{
}

void CJoinDialog::OnOpen()
{
    g_strNetOption.clear();
    SetIcon(kDialogIcon);
}

bool CJoinDialog::OnCommand(int id)
{
    if (id == kIdCancel) {
        EndDialog(0);
        return true;
    }
    if (id != kIdOk)
        return false;
    const std::string address = GetText(IDC_JOIN_ADDRESS);
    if (address.empty()) {
        ShowMessageText(this, "Please enter a tcp/ip address", "No Address", kMbOk | kMbIconError);
        return true;
    }
    if (address.size() > kJoinAddressMax) {
        ShowLauncherMessage(this, IDS_ADDRESS_TOO_LONG, kMbOk | kMbIconError);
        return true;
    }
    g_strNetOption = "+connect " + address;
    EndDialog(1);
    return true;
}
