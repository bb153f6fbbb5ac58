#pragma once
// The front end's string table and the ids of its dialog's controls.
#include <string>

// Texts of the string table.
constexpr int IDS_CAPTION = 9;          // "KesmirServ" (caption of the stop question)
constexpr int IDS_NO_RESOURCES = 103;   // console
constexpr int IDS_NO_SERVER_DLL = 104;  // console
constexpr int IDS_OUT_OF_MEMORY = 106;  // message box
constexpr int IDS_NO_BINARIES = 107;    // console
constexpr int IDS_START_FAILED = 109;   // message box
constexpr int IDS_CONFIRM_STOP = 121;   // question
constexpr int IDS_INITIALIZING = 122;   // console
constexpr int IDS_INITIALIZED = 123;    // console
constexpr int IDS_HOST_FAILED = 124;    // console
constexpr int IDS_RUNNING = 125;        // console
constexpr int IDS_STOPPED = 143;        // console

// The text of a string id ("" for an unknown one).
std::string LoadFrontEndString(int nId);

// The box shown when neither the archive nor the folder tree is there.
constexpr const char* kNoRezText = "ERROR - Could not find a rez file or directory tree!";
constexpr const char* kNoRezCaption = "Kesmir";

// Dialog 129 and its controls.
constexpr int IDD_GAMESERV = 129;
constexpr const char* kDialogCaption = "Kesmir Server v1.0";
constexpr int IDC_HOST_NAME = 1003;
constexpr int IDC_BOOT = 1016;
constexpr int IDC_CONSOLE_INPUT = 1018;
constexpr int IDC_CONSOLE_OUTPUT = 1021;
constexpr int IDC_RUNNING_TIME = 1037;
constexpr int IDC_PLAYER_COUNT = 1039;
constexpr int IDC_CLEAR = 1044;
constexpr int IDC_SEND = 1045;
constexpr int IDC_NEXT_LEVEL = 1046;
constexpr int IDC_LEVEL_TIME = 1047;
constexpr int IDC_SELECT_LEVEL = 1048;
constexpr int IDC_LEVEL_PROGRESS = 1070;
constexpr int IDC_LEVEL_LIST = 1072;
constexpr int IDC_PLAYER_LIST = 1083;
