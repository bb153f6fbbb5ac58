// The server shell's saved games and player carry-over files ("player.sav",
// "playerinit.sav"). The file formats and the engine's object streams are
// built here; until then no game can be saved or loaded, and every request
// says so.
#include "Shell/ServerShell.h"

void CServerShell::SaveGame(ClientHandle /*hClient*/, MessageHandle /*hRead*/)
{
    if (m_pServer != nullptr)
        m_pServer->ConsolePrintf("Saved games are not available on this server.");
}

void CServerShell::LoadGame(ClientHandle hClient, MessageHandle /*hRead*/)
{
    if (m_pServer == nullptr)
        return;
    m_pServer->ConsolePrintf("Saved games are not available on this server.");
    const MessageHandle hMsg = m_pServer->BeginClientMessage(hClient, SMSG_LOAD_ERROR);
    if (hMsg != 0)
        m_pServer->FinishMessage(hMsg);
}

bool CServerShell::SavePlayer(const char* /*sFile*/)
{
    return false;
}

bool CServerShell::SavePlayerRestartInfo()
{
    // The restart file ("playerinit.sav") is written once saved games
    // exist; until then placing a player writes nothing and succeeds.
    m_bRestorePlayer = 0;
    return true;
}

bool CServerShell::LoadPlayer(const char* /*sFile*/)
{
    return false;
}

bool CServerShell::RemoveSaveFile(const char* /*sFile*/)
{
    return false;
}
