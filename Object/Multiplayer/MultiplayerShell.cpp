#include "Multiplayer/MultiplayerShell.h"

#include <ButeMgr.h>

#include <strings.h>

CMultiplayerShell* g_pMultiplayerShell = nullptr;

int32_t DeckTypeOf(const char* sText)
{
    if (sText && strcasecmp(sText, "Unlimited") == 0)
        return DECKTYPE_UNLIMITED;
    if (sText && strcasecmp(sText, "Limited") == 0)
        return DECKTYPE_LIMITED;
    return DECKTYPE_EMPTY;
}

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

bool CMultiplayerShell::InitShell(const void* pStartData, uint32_t nLength)
{
    // A fresh manager each time: nothing of an earlier file survives a
    // failed read.
    g_MultiPlaySettings.ParseMemory("", "", 0);
    if (!g_MultiPlaySettings.ParseFile(kMultiPlaySettingsFile))
        return false;
    const CString sDeck = g_MultiPlaySettings.GetString("Server", "DeckType", CString("Empty"));
    m_nDeckType = DeckTypeOf(sDeck.GetString());
    return CServerShell::InitShell(pStartData, nLength);
}
