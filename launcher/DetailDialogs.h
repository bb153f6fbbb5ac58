#pragma once
// The dialogs that feed the engine's command line with the detail level
// (DETAIL), the multiplayer mode and update rate (MULTI) and the address of a
// server to join (TCPIP).
#include "DialogModel.h"

enum : int {
    IDC_DETAIL_LOW = 1045,
    IDC_DETAIL_MEDIUM = 1047,
    IDC_DETAIL_HIGH = 1048,
    IDC_MULTI_HOST = 1080,
    IDC_MULTI_FIND = 1081,
    IDC_MULTI_JOIN_ADDRESS = 1082,
    IDC_MULTI_JOIN_LOCAL = 1083,
    IDC_MULTI_RATE = 1084,
    IDC_JOIN_ADDRESS = 1081,
};

// The longest address TCPIP takes.
constexpr std::size_t kJoinAddressMax = 119;

// DETAIL: its three buttons set g_nDetailLevel (0, 1, 2) and g_bDetailChosen
// and end it with 1; every other command is ignored.
class CDetailDialog : public CDialogModel {
public:
    CDetailDialog();
    static DialogTemplate MakeTemplate();

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
};

// MULTI: ends with the chosen mode (1080 to 1083) having set g_strNetOption
// and g_nUpdateRate, or with 0 (Cancel).
class CMultiDialog : public CDialogModel {
public:
    CMultiDialog();
    static DialogTemplate MakeTemplate();

    // Fills the update rates, selecting the current one (a fifth row "Custom
    // (<rate>)" with the rate 0 when it is none of the four).
    void FillRateList();
    // The selected row's rate becomes g_nUpdateRate.
    void ReadSelectedRate();

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
};

// TCPIP: OK with an address sets g_strNetOption to "+connect <address as
// typed>" and ends with 1; Cancel ends with 0.
class CJoinDialog : public CDialogModel {
public:
    CJoinDialog();
    static DialogTemplate MakeTemplate();

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
};
