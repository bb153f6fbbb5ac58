#include "Multiplayer/NetPlayer.h"

#include "Framework/CharacterIds.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/RealToInt.h"
#include "Framework/SettingReads.h"
#include "Level/ClientFX.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Multiplayer/MultiplayerShell.h"
#include "Protocol/MessageIds.h"
#include "Protocol/NetGameMessages.h"
#include "Shell/GameClient.h"

#include <ButeMgr.h>
#include <runtime/CrtKeys.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

NO_PROPERTIES(CNetPlayer)
REGISTER_CLASS(CNetPlayer, CPlayer, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

namespace {
// How a death reached the actor when no killer is recorded (CActor::SetKiller).
constexpr int32_t kKillKindNone = 3;
// A network game message to one client, in order.
constexpr uint32_t kFlagsOrdered = 0x81;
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
    ShieldUntilPlaced();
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
    // The player's own update lifts the shield from here on.
    m_bPlaced = true;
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
    // The settings' speeds when their keys exist, else the "Player" section's.
    const MultiplayerSettings settings = ResolveMultiplayerSettings(g_MultiPlaySettings);
    m_fWalkSpeed = settings.m_bHasWalkSpeed
                       ? static_cast<float>(settings.m_nWalkSpeed)
                       : GetButeFloatInherited(&g_ServerButes, "Player", "WalkSpeed", 110.0f);
    m_fRunSpeed = settings.m_bHasRunSpeed
                      ? static_cast<float>(settings.m_nRunSpeed)
                      : GetButeFloatInherited(&g_ServerButes, "Player", "RunSpeed", 220.0f);
}

void CNetPlayer::OnDeath()
{
    // A player already dead is not reported twice.
    const bool bWasDead = HasStatus(PLAYERSTATUS_DEAD);
    if (g_pEngine != nullptr)
        SetTalking(false);
    CPlayer::OnDeath();
    if (bWasDead || g_pMultiplayerShell == nullptr)
        return;
    ReportDeath();
    DropTalents();
}

void CNetPlayer::ReportDeath()
{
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

void CNetPlayer::DropTalents()
{
    // With an empty deck the talents lie in the world as cards; a dead
    // player loses the ones he gathered.
    if (g_pMultiplayerShell->m_nDeckType != DECKTYPE_EMPTY || m_pClient == nullptr ||
        g_ServerButes.GetInt("General", "DropTalents", 1) == 0)
        return;
    m_pClient->m_GivenTalents.RemoveAll();
    m_pClient->SetDeck({});
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(GetClient(), SMSG_CLEAR_TALENTS))
        g_pEngine->FinishMessage(hMsg);
}

bool CNetPlayer::TakesOwnClientMessage(uint8_t nId) const
{
    return nId == CMSG_TALK_INDICATOR || nId == CMSG_SET_OBSERVER ||
           CPlayer::TakesOwnClientMessage(nId);
}

uint32_t CNetPlayer::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (msgId == ENGMSG_UPDATE)
        UpdateObserver();
    const uint32_t nResult = CPlayer::OnEngineMessage(msgId, pData, fData);
    // A player whose client is still joining has no starting values yet (its
    // health comes with its placement): nothing hurts it until then, so no
    // one scores a kill on a player who has not entered the game.
    if (!m_bPlaced && (msgId == ENGMSG_UPDATE || msgId == ENGMSG_FIRSTUPDATE))
        ShieldUntilPlaced();
    return nResult;
}

void CNetPlayer::ShieldUntilPlaced()
{
    m_Damage.SetInvulnerable(true);
    m_Damage.m_fPendingDamage = 0.0f;
    m_Damage.m_fPendingKesmir = 0.0f;
}

uint32_t CNetPlayer::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (g_pEngine == nullptr)
        return 0;
    RewindMessage(msgId, hRead);
    // The client's own messages arrive with the player as their sender.
    const bool bFromClient = hSender == m_hObject;
    switch (msgId) {
    case CMSG_TALK_INDICATOR:
        if (bFromClient)
            SetTalking(g_pEngine->ReadByte(hRead) != 0);
        break;
    case CMSG_SET_OBSERVER:
        if (bFromClient)
            SetObserver(g_pEngine->ReadByte(hRead) != 0);
        break;
    case OBJMSG_SETOBSERVER: SetObserver(g_pEngine->ReadByte(hRead) != 0); break;
    case OBJMSG_KILLED:
        // A player still joining cannot be killed (see ShieldUntilPlaced).
        if (!m_bPlaced)
            return 0;
        break;
    case OBJMSG_PLAYERSETUP:
        // Only the join handshake's own delivery sets the player up, once.
        if (!bFromClient || m_bSetUpDone)
            return 0;
        m_bSetUpDone = true;
        SetUp(hRead);
        break;
    default: break;
    }
    return CPlayer::OnObjectMessage(hSender, msgId, hRead);
}

void CNetPlayer::SetUp(MessageHandle hRead)
{
    const uint8_t nCharacter = g_pEngine->ReadByte(hRead);
    m_nSkin = g_pEngine->ReadByte(hRead);
    m_sCharacter = CString(CharacterNameFromId(nCharacter));
    char sSkinKey[32];
    std::snprintf(sSkinKey, sizeof(sSkinKey), "Skin%d", static_cast<int>(m_nSkin));
    const CString sModel = GetButeStringInherited(&g_ServerButes, m_sCharacter.GetString(),
                                                  "MultiModel", kDefaultMultiModel);
    const CString sSkin = GetButeStringInherited(&g_ServerButes, m_sCharacter.GetString(), sSkinKey,
                                                 kDefaultMultiSkin);
    g_pEngine->SetModelFiles(m_hObject, sModel.GetString(), sSkin.GetString());
    char sName[kNetNameSize] = {};
    g_pEngine->ReadString(hRead, sName, sizeof(sName));
    m_sNetName = CString(sName);
}

void CNetPlayer::SetTalking(bool bOn)
{
    if (!bOn) {
        const ObjHandle hMarker = m_TalkLink.m_hTarget;
        m_TalkLink.Unlink();
        if (hMarker != 0)
            g_pEngine->DeleteObject(hMarker);
        return;
    }
    if (IsDeadNow() || m_TalkLink.m_hTarget != 0)
        return;
    if (const ObjHandle hMarker = CreateMiniClientFX(m_hObject, "Talk", 1))
        m_TalkLink.Link(m_hObject, hMarker);
}

void CNetPlayer::SetObserver(bool bOn)
{
    if ((m_bObserver != 0) == bOn)
        return;
    m_bObserver = bOn ? 1 : 0;
    const uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject);
    m_ObserveLink.Unlink();
    if (bOn) {
        g_pEngine->SetObjFlags(m_hObject, dwFlags & ~kObserverHiddenFlags);
        FollowNextPlayer();
        LockControls();
    } else {
        g_pEngine->SetObjFlags(m_hObject, dwFlags | kObserverHiddenFlags);
        UnlockControls();
    }
    const ClientHandle hClient = GetClient();
    MessageHandle hMsg = 0;
    if (hClient == 0 || g_pEngine->Utility() == nullptr ||
        g_pEngine->Utility()->NewMessage(&hMsg, 2) != 0 || hMsg == 0)
        return;
    g_pEngine->WriteByte(hMsg, NETGAME_OBSERVER);
    g_pEngine->WriteByte(hMsg, bOn ? 1 : 0);
    g_pEngine->DeliverToClient(hMsg, SMSG_NETGAME, hClient, kFlagsOrdered);
    g_pEngine->ReleaseMessage(hMsg);
}

void CNetPlayer::FollowNextPlayer()
{
    if (g_pMultiplayerShell == nullptr)
        return;
    const std::vector<CNetPlayer*> players = g_pMultiplayerShell->NetPlayers();
    if (players.size() < 2)
        return;
    CNetPlayer* pCurrent = NetPlayerOf(m_ObserveLink.m_hTarget);
    if (pCurrent == nullptr)
        pCurrent = this;
    const auto it = std::find(players.begin(), players.end(), pCurrent);
    // A current target that is not listed: the walk starts at the head.
    size_t nAt = it != players.end() ? static_cast<size_t>(it - players.begin()) + 1 : 0;
    for (size_t i = 0; i < players.size(); ++i, ++nAt) {
        CNetPlayer* pNext = players[nAt % players.size()];
        if (pNext != pCurrent) {
            m_ObserveLink.Link(m_hObject, pNext->m_hObject);
            return;
        }
    }
}

void CNetPlayer::UpdateObserver()
{
    if (!m_bObserver || g_pEngine == nullptr)
        return;
    if (m_ObserveLink.m_hTarget != 0) {
        Vector vPos{};
        if (g_pEngine->GetPosition(m_ObserveLink.m_hTarget, &vPos) == 0)
            g_pEngine->PlaceObject(m_hObject, vPos);
    }
    // Holding Space on the server's own computer leaves observer mode.
    if ((crt::GetAsyncKeyState(crt::kVkSpace) & crt::kKeyHeldBit) != 0)
        SetObserver(false);
}
