#pragma once
// The front end's callback object for the server library: one instance for
// the process. It reaches the one dialog through a process-wide pointer and
// does nothing while none is set. Its callbacks run inside the server's
// calls, which the dialog makes holding its lock: they never take it.
#include <engine/ServerLibrary.h>

class CGameServDlg;

class CGameServerAppHandler final : public ServerAppHandler {
public:
    int32_t OnShellMessage(CEngineMessage* pMessage) override;
    int32_t OnConsoleText(const char* sText) override;
    int32_t OnOutOfMemory() override;
    int32_t OnReserved(uint32_t a, uint32_t b, uint32_t c, uint16_t d) override;
};

extern CGameServerAppHandler g_AppHandler;
// The dialog the handler reports to (set while one exists).
extern CGameServDlg* g_pGameServDlg;
