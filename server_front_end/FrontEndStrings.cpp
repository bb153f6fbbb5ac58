#include "FrontEndStrings.h"

std::string LoadFrontEndString(int nId)
{
    switch (nId) {
    case IDS_CAPTION: return "KesmirServ";
    case IDS_NO_RESOURCES: return "ERROR - Unable to load Kesmir resources.";
    case IDS_NO_SERVER_DLL: return "ERROR - Unable to load server.dll.";
    case IDS_OUT_OF_MEMORY: return "ERROR - Out of memory.  The server will be shutdown.";
    case IDS_NO_BINARIES: return "ERROR - Unable to load the game binaries.";
    case IDS_START_FAILED: return "ERROR - Unable to start server.";
    case IDS_CONFIRM_STOP: return "Are you sure you want to stop the server?";
    case IDS_INITIALIZING: return "Initializing the server...";
    case IDS_INITIALIZED: return "Server initialized.";
    case IDS_HOST_FAILED: return "ERROR - Unable to host the game.";
    case IDS_RUNNING: return "Server is running.";
    case IDS_STOPPED: return "Server stopped.";
    default: return "";
    }
}
