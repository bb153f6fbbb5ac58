#pragma once
// The application object of KesmirServ: runs the main dialog as the main
// window and ends the program when it closes.
#include <string>

class CBrandleApp {
public:
    static constexpr const char* kAppName = "KesmirServ";
    // Shows the dialog until it ends -> the program's exit status.
    int InitInstance(int argc, char** argv);
};

extern CBrandleApp theApp;

// The folder of the running program ("" when it cannot be told).
std::string ProgramFolder();
