#include "Multiplayer/NetPlayer.h"

#include "Framework/CharacterIds.h"
#include "Framework/RealToInt.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Multiplayer/MultiplayerShell.h"
#include "Protocol/MessageIds.h"
#include "Shell/GameClient.h"

#include <cstring>

NO_PROPERTIES(CNetPlayer)
REGISTER_CLASS(CNetPlayer, CPlayer, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

namespace {
// How a death reached the actor when no killer is recorded (CActor::SetKiller).
constexpr int32_t kKillKindNone = 3;
}  // namespace

uint16_t PingMilliseconds(float fSeconds)
{
    return RealToInt<uint16_t>(fSeconds * 1000.0f);
}

CNetPlayer* NetPlayerOf(ObjHandle hObject)
{
    if (hObject == 0 || g_pEngine == nullptr)
        return nullptr;
    return dynamic_cast<CNetPlayer*>(g_pEngine->ObjectOf(hObject));
}

CNetPlayer::CNetPlayer()
    : m_nFrags(0),
      m_nScore(0),
      m_nSentFrags(0),
      m_nSentScore(0),
      m_fPing(0.0f),
      m_nSkin(0),
      m_bObserver(0)
{
}

CNetPlayer::~CNetPlayer()
{
    m_ObserveLink.Unlink();
    m_TalkLink.Unlink();
}

int CNetPlayer::AttachClient(CGameClient* pRecord, const void* pData, uint32_t nLength)
{
    if (pData == nullptr || nLength != kEnterDataLength)
        return 0;
    if (!CPlayer::AttachClient(pRecord, pData, nLength))
        return 0;
    const char* sData = static_cast<const char*>(pData);
    const void* pZero = std::memchr(sData, 0, kEnterDataLength);
    const size_t nName = pZero != nullptr
                             ? static_cast<size_t>(static_cast<const char*>(pZero) - sData)
                             : kEnterDataLength;
    m_sNetName = CString(std::string(sData, nName).c_str());
    m_nFrags = m_nScore = m_nSentFrags = m_nSentScore = 0;
    m_fPing = GetClientLatency();
    return 1;
}

uint32_t CNetPlayer::GetClientNumber() const
{
    const ClientHandle hClient = GetClient();
    return hClient != 0 && g_pEngine != nullptr ? g_pEngine->GetClientNumber(hClient) : 0;
}

float CNetPlayer::GetClientLatency() const
{
    const ClientHandle hClient = GetClient();
    float fSeconds = 0.0f;
    if (hClient == 0 || g_pEngine == nullptr ||
        g_pEngine->GetClientLatency(hClient, &fSeconds) != 0)
        return 0.0f;
    return fSeconds;
}

int CNetPlayer::SendPlayerInfo()
{
    if (!CPlayer::PlaceAtStart())
        return 0;
    if (g_pMultiplayerShell != nullptr)
        g_pMultiplayerShell->SendPlayerInfo(0, this);
    return 1;
}

void CNetPlayer::ResetStats()
{
    // The shell's caps bound the settings' values; without a shell the
    // caps alone hold.
    const float fHealth = g_pMultiplayerShell != nullptr ? g_pMultiplayerShell->GetStartingHealth()
                                                         : kStartingValueCap;
    const float fKesmir = g_pMultiplayerShell != nullptr ? g_pMultiplayerShell->GetStartingKesmir()
                                                         : kStartingValueCap;
    m_Damage.SetNotify(false);
    m_Damage.SetMaxHealth(fHealth);
    m_Damage.SetMaxKesmir(fKesmir);
    m_Damage.SetHealth(fHealth, 0, false);
    m_Damage.SetKesmir(fKesmir, 0, false);
    m_Damage.SetNotify(true);
    m_Damage.m_fPendingDamage = 0.0f;
    m_Damage.m_fPendingKesmir = 0.0f;
    m_Damage.SetDead(false);
}

void CNetPlayer::OnDeath()
{
    // A player already dead is not reported twice.
    const bool bWasDead = HasStatus(PLAYERSTATUS_DEAD);
    CPlayer::OnDeath();
    if (bWasDead || g_pMultiplayerShell == nullptr)
        return;
    if (m_nKillKind == kKillKindNone || m_Killer.m_hTarget == 0) {
        g_pMultiplayerShell->OnPlayerSuicide(this);
        return;
    }
    if (CNetPlayer* pKiller = NetPlayerOf(m_Killer.m_hTarget)) {
        if (pKiller == this)
            g_pMultiplayerShell->OnPlayerSuicide(this);
        else
            g_pMultiplayerShell->OnPlayerKilled(pKiller, this);
    }
}
