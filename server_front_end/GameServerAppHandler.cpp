#include "GameServerAppHandler.h"

#include "GameServDlg.h"

CGameServerAppHandler g_AppHandler;
CGameServDlg* g_pGameServDlg = nullptr;

int32_t CGameServerAppHandler::OnShellMessage(CEngineMessage* pMessage)
{
    if (g_pGameServDlg != nullptr && pMessage != nullptr)
        g_pGameServDlg->HandleHostMessage(pMessage);
    return 0;
}

int32_t CGameServerAppHandler::OnConsoleText(const char* sText)
{
    if (g_pGameServDlg != nullptr && sText != nullptr)
        g_pGameServDlg->QueueConsoleText(sText);
    return 0;
}

int32_t CGameServerAppHandler::OnOutOfMemory()
{
    if (g_pGameServDlg != nullptr)
        g_pGameServDlg->OnOutOfMemory();
    return 0;
}

int32_t CGameServerAppHandler::OnReserved(uint32_t, uint32_t, uint32_t, uint16_t)
{
    return 0;
}
