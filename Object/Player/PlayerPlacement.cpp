// The player's attachment to its client, its placement at a start point or
// any point, the default items, the stats of the played character, death,
// and the small operations that clear its hands.
#include "Actors/Damage.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SettingReads.h"
#include "Level/GameStartPoint.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/StateBody.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShell.h"

#include <ButeMgr.h>

#include <runtime/CrtRandom.h>

#include <cstdlib>
#include <runtime/PlainText.h>

namespace {

// A maximum health above this was never set: the character's values apply.
constexpr float kUnsetMaximum = 100000.0f;
// A restored player is lifted this far and set down again.
constexpr float kRestoreLift = 0.5f;
// Dialogue lines of the locked door or object.
constexpr int32_t kLockedLineMain = 115018;
constexpr int32_t kLockedLineBobby = 268062;

// The start point the player is placed at: the one named by the world
// start, else one of the list at random; 0 when the level has none.
ObjHandle ChooseStartPoint()
{
    if (s_GameStartPoints.IsEmpty())
        return 0;
    if (g_pServerShell && !g_pServerShell->m_sStartPoint.IsEmpty() && g_pEngine) {
        ObjectList found;
        const ClassHandle hClass = g_pEngine->FindClass("GameStartPoint");
        if (hClass && CollectObjectsByName(g_pServerShell->m_sStartPoint, hClass, &found) > 0 &&
            found.First() && found.First()->m_Value)
            return found.First()->m_Value->m_hObject;
    }
    const int nIndex = crt::Rand() % s_GameStartPoints.GetCount();
    int i = 0;
    for (GameStartPointList::Node* p = s_GameStartPoints.First(); p; p = p->m_pNext, ++i) {
        if (i == nIndex)
            return p->m_Value->m_hObject;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Attachment and placement

int CPlayer::AttachClient(CGameClient* pRecord, const void* /*pData*/, uint32_t /*nLength*/)
{
    if (!pRecord)
        return 0;
    m_pClient = pRecord;
    pRecord->SetPlayer(this);
    FreeInputRecords();
    m_vLastInputPos = m_vPrevPos = Vector{0.0f, 0.0f, 0.0f};

    if (g_pServerShell && g_pServerShell->m_bRestorePlayer) {
        m_bRestored = 1;
    } else if (g_pEngine) {
        RemoveObjectFlags(m_hObject, kPlayerPlacedFlags);
    }

    // The fall distances are lengths: one that is no length is the default.
    if (IsMultiplayer()) {
        m_fSafeFallDist =
            LengthOr(g_ServerButes.GetFloat("Multiplayer", "SafeFallDist", 128.0f), 128.0f);
        m_fDeathFallDist =
            LengthOr(g_ServerButes.GetFloat("Multiplayer", "DeathFallDist", 512.0f), 512.0f);
        m_fMinFallDist =
            LengthOr(g_ServerButes.GetFloat("Multiplayer", "MinFallDist", 64.0f), 64.0f);
    } else {
        m_fSafeFallDist =
            GetButeLengthInherited(&g_ServerButes, m_sCharacter, "SafeFallDist", 128.0f);
        m_fDeathFallDist =
            GetButeLengthInherited(&g_ServerButes, m_sCharacter, "DeathFallDist", 192.0f);
        m_fMinFallDist = GetButeLengthInherited(&g_ServerButes, m_sCharacter, "MinFallDist", 64.0f);
    }

    m_nLockCount = 0;
    g_nFreezeCount = 0;
    m_nResumeFrame = 0;
    m_bLockedSent = 0;
    m_nDirty = PLAYERDIRTY_ALL;
    if (!m_bRestored) {
        m_nSelectedItem = 0;
        AddState(PLAYERSTATE_IDLE, nullptr, true);
    }
    // A loaded player lengthened its cast delay before it had a client: the
    // client learns what is left of it now, or it would drop its casts.
    if (m_bCastDelayUnsent) {
        const float fLeft = m_CastDelay.m_fDuration - m_CastDelay.GetElapsed();
        m_bCastDelayUnsent = SendCastDelay(fLeft > 0.0f ? fLeft : 0.0f) ? 0 : 1;
    }
    // The actors a restored player watched report to its client again: the
    // values they last sent went to the client before the load.
    if (m_bRestored)
        RenewStatWatchesOf(m_hObject);
    return 1;
}

int CPlayer::PlaceAtStart()
{
    m_ActionDelay.m_fDuration = 0.0f;
    if (!g_pEngine)
        return 0;
    if (!IsMultiplayer()) {
        const uint32_t dwMode = g_pEngine->GetServerModeFlags();
        if (dwMode & 0x2u)
            g_pEngine->SetServerModeFlags(dwMode & ~0x2u);
    }
    // A restored player that its join had not yet placed when the game was
    // saved stands wherever it was made: it is placed as a new one.
    if (m_bRestored && !m_bPlaced)
        m_bRestored = 0;
    if (m_bRestored) {
        m_bRestored = 0;
        if (g_pServerShell)
            g_pServerShell->m_bUsePlayerInit = 0;
        if (IsDeadNow()) {
            RestoreDead();
            return 1;
        }
        AddObjectFlags(m_hObject, kPlayerPlacedFlags);
        Vector vPos{};
        g_pEngine->GetPosition(m_hObject, &vPos);
        g_pEngine->PlaceObject(m_hObject, Vector{vPos.x, vPos.y + kRestoreLift, vPos.z});
        g_pEngine->MoveObjectTo(m_hObject, vPos);
        return 1;
    }
    if (g_pServerShell) {
        g_pServerShell->SavePlayerRestartInfo();
        g_pServerShell->m_bUsePlayerInit = 0;
    }
    return PlaceAtStartPoint() ? 1 : 0;
}

int CPlayer::PlaceAtStartPoint()
{
    RemoveMotionInfos();
    const ObjHandle hStart = ChooseStartPoint();
    if (!hStart || !g_pEngine)
        return 0;
    Vector vPos{};
    Rotation rRot{};
    g_pEngine->GetPosition(hStart, &vPos);
    g_pEngine->GetOrientation(hStart, &rRot);
    m_vPosition = vPos;
    m_Damage.m_fPendingDamage = 0.0f;
    m_Damage.m_fPendingKesmir = 0.0f;
    return PlaceAt(vPos, rRot);
}

int CPlayer::PlaceAt(const Vector& vPos, const Rotation& rRot)
{
    m_bPlaced = 1;
    m_nSelectedItem = 0;
    m_sSelectedTalent.Empty();
    m_Motion.Init(m_hObject);
    ResetStats();
    if (!g_pEngine)
        return 1;

    const ButeVector vColor =
        g_ServerButes.GetVector("General", "HighLightColor", ButeVector{0.5, 0.5, 0.5});
    g_pEngine->SetColor(m_hObject, static_cast<float>(vColor.x), static_cast<float>(vColor.y),
                        static_cast<float>(vColor.z), 1.0f);

    Vector vUp, vRight, vFacing;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vFacing);
    SetAnimation("Idle", true, 1.0f);

    ClearStatus(PLAYERSTATUS_DEAD);
    m_bMissionFailed = 0;
    m_bStateLock = 0;
    AddState(PLAYERSTATE_IDLE, nullptr, true);

    // In a multiplayer game a player placed onto others kills them.
    if (IsMultiplayer() && s_PlayerList.GetCount() > 1) {
        Vector vDims{};
        g_pEngine->GetExtents(m_hObject, &vDims);
        const Vector vMin{vPos.x - vDims.x, vPos.y - vDims.y, vPos.z - vDims.z};
        const Vector vMax{vPos.x + vDims.x, vPos.y + vDims.y, vPos.z + vDims.z};
        std::vector<ObjHandle> victims;
        for (CPlayerList::Node* p = s_PlayerList.First(); p; p = p->m_pNext) {
            CPlayer* pOther = p->m_Value;
            if (pOther == this)
                continue;
            Vector vOther{}, vOtherDims{};
            g_pEngine->GetPosition(pOther->m_hObject, &vOther);
            g_pEngine->GetExtents(pOther->m_hObject, &vOtherDims);
            if (BoxesOverlap(vMin, vMax,
                             Vector{vOther.x - vOtherDims.x, vOther.y - vOtherDims.y,
                                    vOther.z - vOtherDims.z},
                             Vector{vOther.x + vOtherDims.x, vOther.y + vOtherDims.y,
                                    vOther.z + vOtherDims.z}))
                victims.push_back(pOther->m_hObject);
        }
        // The kills are sent after the walk: a killed player may change the list.
        for (ObjHandle hVictim : victims) {
            MessageHandle hMsg = 0;
            if (!g_pEngine->Utility() || g_pEngine->Utility()->NewMessage(&hMsg, 1024) != 0 ||
                !hMsg)
                break;
            g_pEngine->WriteObject(hMsg, m_hObject);
            g_pEngine->ResetReadPos(hMsg);
            g_pEngine->DeliverToObject(hMsg, OBJMSG_KILLED, m_hObject, hVictim, 0);
            g_pEngine->ReleaseMessage(hMsg);
        }
    }

    g_pEngine->PlaceObject(m_hObject, vPos);
    m_vLastInputPos = m_vPrevPos = vPos;
    m_Motion.SetDirection(&vFacing);
    AddObjectFlags(m_hObject, kPlayerPlacedFlags);
    DropToFloor(this);
    g_pEngine->GetPosition(m_hObject, &m_vFallStart);
    CGroundContact ground{};
    m_bOnGround = g_pEngine->QueryGround(m_hObject, &ground) ? 1 : 0;

    m_nLockCount = 0;
    g_nFreezeCount = 0;
    m_nResumeFrame = 0;
    m_bLockedSent = 0;
    m_nDirty |= PLAYERDIRTY_ALL;
    return 1;
}

int CPlayer::GiveDefaultItems()
{
    if (IsMultiplayer() || m_bRestored)
        return 1;
    static const struct {
        uint8_t nItem;
        const char* sName;
        uint32_t nStatus;
    } kItems[] = {
        {ITEM_PHONE, "Phone", PLAYERSTATUS_HASPHONE},
        {ITEM_BADGE, "Badge", PLAYERSTATUS_HASBADGE},
        {ITEM_GUN, "Gun", PLAYERSTATUS_HASGUN},
    };
    const ClientHandle hClient = GetClient();
    for (const auto& item : kItems) {
        if (g_pEngine && hClient) {
            if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, SMSG_ADD_ITEM)) {
                g_pEngine->WriteByte(hMsg, item.nItem);
                g_pEngine->WriteString(hMsg, item.sName);
                g_pEngine->FinishMessage(hMsg);
            }
        }
        SetStatus(item.nStatus);
    }
    return 1;
}

void CPlayer::ResetStats()
{
    m_Damage.SetNotify(false);
    if (m_Damage.GetMaxHealth() > kUnsetMaximum) {
        const int nMaxHealth = GetButeIntInherited(&g_ServerButes, m_sCharacter, "MaxHealth", 200);
        const int nMaxKesmir = GetButeIntInherited(&g_ServerButes, m_sCharacter, "MaxKesmir", 200);
        if (nMaxHealth > 0)
            m_Damage.SetMaxHealth(static_cast<float>(nMaxHealth));
        if (nMaxKesmir > 0)
            m_Damage.SetMaxKesmir(static_cast<float>(nMaxKesmir));
        m_Damage.SetHealth(
            static_cast<float>(GetButeIntInherited(&g_ServerButes, m_sCharacter, "Health", 100)), 0,
            false);
        m_Damage.SetKesmir(
            static_cast<float>(GetButeIntInherited(&g_ServerButes, m_sCharacter, "Kesmir", 100)), 0,
            false);
    } else {
        m_Damage.SetHealth(m_Damage.GetMaxHealth(), 0, false);
        m_Damage.SetKesmir(m_Damage.GetMaxKesmir(), 0, false);
    }
    m_Damage.SetNotify(true);
    m_Damage.m_fPendingDamage = 0.0f;
    m_Damage.m_fPendingKesmir = 0.0f;
    m_Damage.SetDead(false);
    m_fWalkSpeed = GetButeFloatInherited(&g_ServerButes, m_sCharacter, "WalkSpeed", 90.0f);
    m_fRunSpeed = GetButeFloatInherited(&g_ServerButes, m_sCharacter, "RunSpeed", 180.0f);
}

// ---------------------------------------------------------------------------
// Death

void CPlayer::OnDeath()
{
    if (HasStatus(PLAYERSTATUS_DEAD))
        return;
    m_bDied = 1;
    if (g_pEngine) {
        if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
            g_pEngine->WriteByte(hMsg, SFX_PLAYER_DEATH);
            g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(m_nSerial));
            g_pEngine->FinishMessage(hMsg);
        }
    }
    ClearStatus(PLAYERSTATUS_INSANE);
    CActor::OnDeath();
    if (g_pEngine)
        RemoveObjectFlags(m_hObject, OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_GRAVITY);
    if (!IsMultiplayer() && g_pEngine && GetClient()) {
        if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(GetClient(), SMSG_MUSIC)) {
            g_pEngine->WriteByte(hMsg, 1);
            g_pEngine->WriteString(hMsg, "i 1");
            g_pEngine->FinishMessage(hMsg);
        }
    }
    RemoveHandItems();
}

void CPlayer::Die()
{
    // The death state comes with its own issue; until then the queue is
    // cleared and locked the same way.
    ForceState(PLAYERSTATE_DEATH, nullptr);
    SetStatus(PLAYERSTATUS_DEAD);
}

void CPlayer::RestoreDead()
{
    // The queue of states is not saved: without its death state the body
    // would take input, fire, cast and touch triggers.
    m_bStateLock = 0;
    AddState(PLAYERSTATE_DEATH, &CStateDeath::kRestoredDeath, true);
    m_bStateLock = 1;
    SetStatus(PLAYERSTATUS_DEAD);
}

// ---------------------------------------------------------------------------
// Dialogue, hands, phone, clue, locked

void CPlayer::StopDialogue(int32_t nValue)
{
    CActor::StopDialogue(nValue);
    if (nValue != 0)
        HangUpPhone(false);
    if (m_bSwappedOut)
        if (CActor* pProxy = CActor::FromHandle(m_AIProxy.m_hTarget))
            pProxy->KillDialogueSound();
}

void CPlayer::RemoveHandItems()
{
    m_nSelectedItem = 0;
    m_nHeldItem = 0;
    if (!g_pEngine)
        return;
    struct {
        CILink* pLink;
        uint8_t nAfter;  // message to the client after it, 0 none
    } held[] = {
        {&m_BadgeModel, 0}, {&m_Weapon, SMSG_GUN_HOLSTERED}, {&m_PhoneModel, SMSG_PHONE_AWAY}};
    for (auto& h : held) {
        if (!h.pLink->m_hTarget)
            continue;
        const ObjHandle hItem = h.pLink->m_hTarget;
        DetachHeld(*h.pLink);
        g_pEngine->DeleteObject(hItem);
        h.pLink->Unlink();
        if (h.nAfter)
            SendToClient(h.nAfter);
    }
}

bool CPlayer::HangUpPhone(bool bForce)
{
    m_PhoneCinematic.Unlink();
    const CPlayerState* pState = GetCurrentState();
    if (!pState)
        return false;
    switch (pState->GetType()) {
    case PLAYERSTATE_PHONETALKING:
        if (bForce)
            ForceState(PLAYERSTATE_PHONEAWAY, nullptr);
        else
            GetCurrentState()->m_bDone = 1;
        return true;
    case PLAYERSTATE_PHONEAWAY: return true;
    case PLAYERSTATE_PHONERING:
    case PLAYERSTATE_PHONEPULL:
        if (bForce)
            ForceState(PLAYERSTATE_PHONEAWAY, nullptr);
        return true;
    default: return false;
    }
}

bool CPlayer::RemoveClueItem(const char* sName)
{
    if (!sName || m_sClueItem.IsEmpty() || crt::CompareNoCase(m_sClueItem, sName) != 0)
        return false;
    const ClientHandle hClient = GetClient();
    if (g_pEngine && hClient) {
        if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, SMSG_REMOVE_ITEM)) {
            g_pEngine->WriteByte(hMsg, ITEM_CLUE);
            g_pEngine->WriteString(hMsg, m_sClueModel);
            g_pEngine->FinishMessage(hMsg);
        }
    }
    m_sClueItem.Empty();
    return true;
}

void CPlayer::SayLocked()
{
    if (IsMultiplayer() || m_nLockCount > 0)
        return;
    const float fAdvance =
        g_bSubtitles ? g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f) : 0.0f;
    PlayDialogueById(m_bPlayingAsBobby ? kLockedLineBobby : kLockedLineMain, nullptr, false, 0,
                     nullptr, nullptr, nullptr, 0, fAdvance);
}
