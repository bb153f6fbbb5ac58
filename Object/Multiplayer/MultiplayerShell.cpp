#include "Multiplayer/MultiplayerShell.h"

CMultiplayerShell* g_pMultiplayerShell = nullptr;

CMultiplayerShell::CMultiplayerShell(EngineServer* pServer)
    : CServerShell(pServer)
{
    g_pMultiplayerShell = this;
}

CMultiplayerShell::~CMultiplayerShell()
{
    if (g_pMultiplayerShell == this)
        g_pMultiplayerShell = nullptr;
}
