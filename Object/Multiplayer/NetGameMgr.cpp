#include "Multiplayer/NetGameMgr.h"

#include "Multiplayer/MultiplayerShell.h"
#include "Multiplayer/NetPlayer.h"

int CNetDeathMatchMgr::Init()
{
    const MultiplayerSettings s = g_pMultiplayerShell != nullptr
                                      ? g_pMultiplayerShell->ResolveSettings()
                                      : ResolveMultiplayerSettings(g_MultiPlaySettings);
    m_nKillLimit = s.m_nKillLimit;
    m_nTimeLimit = s.m_nTimeLimit * 60;
    m_nKillPoints = s.m_nPlayerKillPoints;
    m_nSelfKillPoints = s.m_nSelfKillPoints;
    m_nTopFrags = 0;
    return 1;
}

float CNetDeathMatchMgr::WorldSeconds() const
{
    return g_pMultiplayerShell != nullptr ? g_pMultiplayerShell->GetWorldSeconds() : 0.0f;
}

void CNetDeathMatchMgr::Update()
{
    if (m_nTimeLimit >= 1 && WorldSeconds() > static_cast<float>(m_nTimeLimit) &&
        g_pMultiplayerShell != nullptr)
        g_pMultiplayerShell->EndWorld();
}

void CNetDeathMatchMgr::OnKill(CNetPlayer* pKiller, CNetPlayer* /*pVictim*/)
{
    if (pKiller == nullptr)
        return;
    pKiller->m_nFrags += m_nKillPoints;
    if (pKiller->m_nFrags > m_nTopFrags)
        m_nTopFrags = pKiller->m_nFrags;
    if (m_nKillLimit > 0 && m_nTopFrags >= m_nKillLimit && g_pMultiplayerShell != nullptr)
        g_pMultiplayerShell->EndWorld();
}

void CNetDeathMatchMgr::OnSuicide(CNetPlayer* pPlayer)
{
    if (pPlayer != nullptr)
        pPlayer->m_nFrags += m_nSelfKillPoints;
}

float CNetDeathMatchMgr::GetLevelProgress() const
{
    const float fTime =
        m_nTimeLimit >= 1 ? WorldSeconds() / static_cast<float>(m_nTimeLimit) : 0.0f;
    if (m_nKillLimit > 0) {
        const float fKills = static_cast<float>(m_nTopFrags) / static_cast<float>(m_nKillLimit);
        if (fKills > fTime)
            return fKills;
    }
    return fTime;
}
