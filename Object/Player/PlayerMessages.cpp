// The player's messages: the client's own messages that the shell passes to
// its player (actions, freezes, hand items, debug commands, respawn, input,
// deck, character switch), the object messages the player handles itself,
// and the debug commands.
#include "Actors/Damage.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SettingReads.h"
#include "Framework/SoundsAndEffects.h"
#include "Level/DialogueWindow.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"

#include <ButeMgr.h>
#include <zSList.h>
#include <ObjectBank.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// A cast aims at most this far (squared).
constexpr float kMaxCastRangeSq = 7100000.0f;
constexpr float kTalkDelay = 0.5f;
constexpr int32_t kAllTotems = 10;
constexpr int32_t kTruthProtection = 9;
constexpr uint32_t kNameSize = 256;
constexpr float kCallSoundRadius = 1000.0f;
constexpr uint8_t kCallSoundPriority = 6;
constexpr float kDebugLift = 10.0f;
constexpr float kIdleObjectLift = 150.0f;
constexpr uint8_t SFX_PLAYER_INSANE = 17;

// The actions of CMSG_PLAYER_ACTION.
constexpr uint8_t ACTION_TALK = 1;
constexpr uint8_t ACTION_CAST = 2;
constexpr uint8_t ACTION_FIRE = 4;
constexpr uint8_t ACTION_BADGE = 5;

Vector PositionOf(ObjHandle hObject)
{
    Vector v{};
    g_pEngine->GetPosition(hObject, &v);
    return v;
}

// Where a cast's range to a named target is measured: a world model's nearest
// point of its box (position plus and minus its half sizes) to vFrom, any
// other object's position vPos.
Vector NearestPointOfTarget(ObjHandle hTarget, const Vector& vPos, const Vector& vFrom)
{
    if (g_pEngine->Utility()->GetObjectType(hTarget) != OBJTYPE_WORLDMODEL)
        return vPos;
    Vector vHalf{};
    g_pEngine->GetExtents(hTarget, &vHalf);
    auto clamp = [](float f, float fCentre, float fHalf) {
        return std::fmax(fCentre - fHalf, std::fmin(f, fCentre + fHalf));
    };
    return Vector{clamp(vFrom.x, vPos.x, vHalf.x), clamp(vFrom.y, vPos.y, vHalf.y),
                  clamp(vFrom.z, vPos.z, vHalf.z)};
}

// OBJMSG_PICKUP of an item to the player itself.
void PickUp(CPlayer* pPlayer, uint8_t nKind, const char* sKey)
{
    if (const MessageHandle hMsg =
            g_pEngine->BeginObjectMessage(pPlayer->m_hObject, pPlayer->m_hObject, OBJMSG_PICKUP)) {
        g_pEngine->WriteByte(hMsg, nKind);
        if (sKey) {
            g_pEngine->WriteString(hMsg, sKey);
            g_pEngine->WriteDWord(hMsg, 0);
        }
        g_pEngine->FinishMessage(hMsg);
    }
}

void SendMaxChange(CPlayer* pPlayer, uint32_t msgId, float fAmount)
{
    if (const MessageHandle hMsg =
            g_pEngine->BeginObjectMessage(pPlayer->m_hObject, pPlayer->m_hObject, msgId)) {
        g_pEngine->WriteFloat(hMsg, fAmount);
        g_pEngine->WriteByte(hMsg, 1);
        g_pEngine->FinishMessage(hMsg);
    }
}

}  // namespace

void CPlayer::GrantTalentsOfTotems(int32_t nFirst, int32_t nLast)
{
    for (int32_t nTotem = nFirst; nTotem <= nLast; ++nTotem) {
        zSList list;
        GetSpellDefsByTotem(nTotem, list);
        for (zSListIter it(list); !it.AtEnd(); it.Next())
            if (const auto* pDef = static_cast<const CSpellDef*>(it.Current()))
                PickUp(this, ITEM_TALENT, pDef->m_sKey.c_str());
    }
}

bool CPlayer::IsBusy() const
{
    return IsOnPhoneCall() || (g_pDialogueWindow && g_pDialogueWindow->IsOpen()) ||
           m_ActionDelay.m_fDuration != 0.0f;
}

void CPlayer::Refuse()
{
    SendToClient(SMSG_ACTION_REFUSED);
}

uint32_t CPlayer::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (!g_pEngine)
        return 0;
    RewindMessage(msgId, hRead);
    uint32_t nResult = 0;
    // Client messages reach the player with its own object as sender; no
    // other sender may act for the client.
    if (msgId < 256) {
        if (hSender == m_hObject && OnClientMessageId(msgId, hRead, &nResult))
            return nResult;
    } else if (OnPlayerObjectMessage(hSender, msgId, hRead, &nResult)) {
        return nResult;
    }
    RewindMessage(msgId, hRead);
    return CActor::OnObjectMessage(hSender, msgId, hRead);
}

bool CPlayer::TakesOwnClientMessage(uint8_t nId) const
{
    switch (nId) {
    case CMSG_PLAYER_ACTION:
    case CMSG_FREEZE_PLAYER:
    case CMSG_UNFREEZE_PLAYER:
    case CMSG_HAND_ITEM:
    case CMSG_DEBUG_COMMAND:
    case CMSG_RESPAWN:
    case CMSG_PLAYER_UPDATE:
    case CMSG_SET_DECK:
    case CMSG_SWITCH_CHARACTER: return true;
    default: return CActor::TakesOwnClientMessage(nId);
    }
}

bool CPlayer::OnClientMessageId(uint32_t msgId, MessageHandle hRead, uint32_t* pResult)
{
    switch (msgId) {
    case CMSG_PLAYER_ACTION: OnPlayerAction(hRead); return false;
    case CMSG_FREEZE_PLAYER:
        ++m_nClientFreezes;
        if (!IsMultiplayer())
            ++g_nFreezeCount;
        AddState(PLAYERSTATE_IDLE, nullptr, true);
        LockControls();
        return false;
    case CMSG_UNFREEZE_PLAYER:
        // Only a lock this client's own freeze took is released.
        if (m_nClientFreezes > 0) {
            --m_nClientFreezes;
            if (!IsMultiplayer() && g_nFreezeCount > 0)
                --g_nFreezeCount;
            UnlockControls();
        }
        return false;
    case CMSG_HAND_ITEM: OnHandItem(hRead); return false;
    case CMSG_DEBUG_COMMAND: *pResult = !IsMultiplayer() ? OnDebugCommand(hRead) : 0; return true;
    case CMSG_RESPAWN:
        // Only a dead player comes back.
        if (IsDeadNow())
            PlaceAtStartPoint();
        return false;
    case CMSG_PLAYER_UPDATE:
        OnPlayerUpdateMessage(hRead);
        *pResult = 1;
        return true;
    case CMSG_SET_DECK: OnSetDeck(hRead); return false;
    case CMSG_SWITCH_CHARACTER:
        SwitchCharacter(hRead);
        *pResult = 1;
        return true;
    default: return false;
    }
}

void CPlayer::OnPlayerAction(MessageHandle hRead)
{
    if (m_bStateLock || m_nLockCount > 0 || HasStatus(PLAYERSTATUS_INSANE))
        return;
    if (!IsMultiplayer() && IsBusy()) {
        Refuse();
        return;
    }
    const uint8_t nAction = g_pEngine->ReadByte(hRead);
    char sKey[kNameSize] = "";
    g_pEngine->ReadString(hRead, sKey, sizeof sKey);
    switch (nAction) {
    case ACTION_TALK: {
        if (m_nSelectedItem != ITEM_NONE)
            return;
        const ObjHandle hTarget = g_pEngine->ReadObject(hRead);
        if (!hTarget || hTarget == m_hObject || !g_pEngine->ObjectOf(hTarget) ||
            !ObjectDerivesFrom(hTarget, "CActor"))
            return;
        const Vector vMe = PositionOf(m_hObject), vIt = PositionOf(hTarget);
        const Vector vDir{vIt.x - vMe.x, vIt.y - vMe.y, vIt.z - vMe.z};
        m_Motion.SetDirection(&vDir);
        if (const MessageHandle hMsg =
                g_pEngine->BeginObjectMessage(m_hObject, hTarget, OBJMSG_TALK))
            g_pEngine->FinishMessage(hMsg);
        m_ActionDelay.Start(kTalkDelay);
        return;
    }
    case ACTION_CAST: {
        if (!m_CastDelay.IsDone())
            return;
        CastParams cast{};
        cast.m_hTarget = g_pEngine->ReadObject(hRead);
        g_pEngine->ReadVector(hRead, &cast.m_vPoint);
        const CSpellDef* pDef = FindSpellDef(sKey);
        if (!pDef || !m_pClient || !PlayerTableHas(m_pClient->m_GivenTalents, sKey))
            return;
        bool bInDeck = false;
        for (const CString& s : m_pClient->m_Deck)
            bInDeck = bInDeck || std::strcmp(s, sKey) == 0;
        if (!bInDeck)
            return;
        if (m_bSuppressed && m_nSuppressTotem >= 0 &&
            (m_nSuppressTotem == kAllTotems || m_nSuppressTotem == pDef->m_nTotem))
            return;
        std::snprintf(cast.m_sKey, sizeof cast.m_sKey, "%s", sKey);
        if (pDef->m_nSpellType != SPELLTYPE_SELF) {
            if (cast.m_hTarget == m_hObject)
                return;
            const Vector vMe = PositionOf(m_hObject);
            auto inRange = [&](const Vector& v) {
                const float dx = v.x - vMe.x, dy = v.y - vMe.y, dz = v.z - vMe.z;
                return dx * dx + dy * dy + dz * dz <= kMaxCastRangeSq;
            };
            Vector vAim = cast.m_vPoint;
            if (cast.m_hTarget) {
                // The point is the client's offset from the target; the
                // target itself must lie within range too, or an offset back
                // toward the player would reach any object of the level. A
                // world model counts from the nearest point of its box, so a
                // long wall or floor whose centre lies far away still takes
                // a cast at its near end.
                const Vector v = PositionOf(cast.m_hTarget);
                if (!inRange(NearestPointOfTarget(cast.m_hTarget, v, vMe)))
                    return;
                vAim = Vector{v.x + vAim.x, v.y + vAim.y, v.z + vAim.z};
            }
            if (!inRange(vAim))
                return;
        }
        AddState(PLAYERSTATE_CAST, &cast, true);
        m_bStateLock = 1;
        return;
    }
    case ACTION_FIRE: {
        if (!HasStatus(PLAYERSTATUS_HASGUN) || m_nSelectedItem != ITEM_GUN)
            return;
        GunFireParams fire{};
        fire.m_hTarget = g_pEngine->ReadObject(hRead);
        g_pEngine->ReadVector(hRead, &fire.m_vPoint);
        AddState(PLAYERSTATE_GUNFIRE, &fire, true);
        m_bStateLock = 1;
        return;
    }
    case ACTION_BADGE: {
        if (IsMultiplayer() || !HasStatus(PLAYERSTATUS_HASBADGE) || m_nSelectedItem == ITEM_GUN)
            return;
        BadgeShowParams badge{};
        badge.m_hTarget = g_pEngine->ReadObject(hRead);
        if (!badge.m_hTarget || badge.m_hTarget == m_hObject ||
            !g_pEngine->ObjectOf(badge.m_hTarget) || !ObjectDerivesFrom(badge.m_hTarget, "CActor"))
            return;
        const Vector vMe = PositionOf(m_hObject), vIt = PositionOf(badge.m_hTarget);
        const Vector vDir{vIt.x - vMe.x, vIt.y - vMe.y, vIt.z - vMe.z};
        m_Motion.SetDirection(&vDir);
        AddState(PLAYERSTATE_BADGESHOW, &badge, true);
        m_bStateLock = 1;
        return;
    }
    default: return;
    }
}

void CPlayer::OnHandItem(MessageHandle hRead)
{
    const uint8_t nItem = g_pEngine->ReadByte(hRead);
    if (m_bSwappedOut || m_bStateLock || m_nLockCount > 0 || HasStatus(PLAYERSTATUS_INSANE) ||
        (!IsMultiplayer() && IsBusy())) {
        Refuse();
        return;
    }
    switch (nItem) {
    case ITEM_NONE:
        if (m_nSelectedItem == ITEM_GUN) {
            AddState(PLAYERSTATE_GUNHOLSTER, nullptr, true);
            m_nSelectedItem = ITEM_NONE;
        }
        break;
    case ITEM_PHONE:
        if (IsMultiplayer() || !HasStatus(PLAYERSTATUS_HASPHONE) || m_nSelectedItem == ITEM_GUN) {
            Refuse();
            return;
        }
        m_nSelectedItem = ITEM_PHONE;
        AddState(PLAYERSTATE_PHONEPULL, nullptr, true);
        AddState(PLAYERSTATE_PHONETALKING, nullptr, false);
        AddState(PLAYERSTATE_PHONEAWAY, nullptr, false);
        m_bStateLock = 1;
        PlaySoundLocal("interface\\sounds\\cellcall.wav", kCallSoundRadius, kCallSoundPriority, 0,
                       100);
        break;
    case ITEM_GUN:
        if (!HasStatus(PLAYERSTATUS_HASGUN)) {
            Refuse();
            return;
        }
        if (IsMultiplayer())
            break;
        if (m_nSelectedItem == ITEM_GUN) {
            AddState(PLAYERSTATE_GUNHOLSTER, nullptr, true);
            m_nSelectedItem = ITEM_NONE;
        } else {
            AddState(PLAYERSTATE_GUNPULL, nullptr, true);
            m_nSelectedItem = ITEM_GUN;
        }
        m_bStateLock = 1;
        break;
    default: break;
    }
    SendByteToClient(SMSG_HAND_STATE, m_nSelectedItem);
}

void CPlayer::OnPlayerUpdateMessage(MessageHandle hRead)
{
    if (m_nLockCount > 0)
        return;
    const uint16_t nTime = g_pEngine->ReadWord(hRead);
    const uint8_t nFlags = g_pEngine->ReadByte(hRead);
    uint8_t nYaw = 0;
    Vector vPos{};
    uint32_t nFrame = 0;
    if (nFlags & INPUT_DIRECTION)
        nYaw = g_pEngine->ReadByte(hRead);
    if (nFlags & INPUT_POSITION)
        g_pEngine->ReadAltVector(hRead, &vPos);
    if (nFlags & INPUT_FRAME)
        nFrame = g_pEngine->ReadDWord(hRead);
    if (m_nResumeFrame != 0) {
        if (!(nFlags & INPUT_FRAME) || nFrame < m_nResumeFrame)
            return;
        m_nResumeFrame = 0;
    }
    // While the client's join (or its join again after a load) is under
    // way the player takes no steps: only the newest input waits for the
    // join's end, so the walk and the stop after it are kept or dropped
    // together and the last one wins.
    if (!HasClientInGame())
        FreeInputRecords();
    // A full queue means the client runs ahead of the server: start again.
    if (m_InputRecords.GetCount() >= kMaxInputRecords) {
        Resynchronise();
        return;
    }
    auto* pRecord = static_cast<PlayerInputRecord*>(PoolAlloc(sizeof(PlayerInputRecord)));
    if (!pRecord)
        return;
    *pRecord = PlayerInputRecord{};
    pRecord->m_fDuration = InputDuration(nTime);
    pRecord->m_nFlags = nFlags;
    pRecord->m_vPosition = vPos;
    if (nFlags & INPUT_DIRECTION) {
        Rotation r{};
        const float fYaw =
            (static_cast<float>(nYaw) / 255.0f * 2.0f - 1.0f) * std::numbers::pi_v<float>;
        g_pEngine->RotationFromAngles(&r, 0.0f, fYaw, 0.0f);
        Vector vUp{}, vRight{};
        g_pEngine->RotationAxes(r, &vUp, &vRight, &pRecord->m_vDirection);
    }
    if (!m_InputRecords.AddTail(pRecord))
        PoolFree(pRecord, sizeof(PlayerInputRecord));
}

void CPlayer::OnSetDeck(MessageHandle hRead)
{
    if (!m_pClient)
        return;
    const uint8_t nCount = g_pEngine->ReadByte(hRead);
    std::vector<CString> names;
    for (uint32_t i = 0; i < nCount; ++i) {
        char sName[kNameSize] = "";
        g_pEngine->ReadString(hRead, sName, sizeof sName);
        // Only talents given to this player, each once.
        if (!PlayerTableHas(m_pClient->m_GivenTalents, sName))
            continue;
        bool bSeen = false;
        for (const CString& s : names)
            bSeen = bSeen || std::strcmp(s, sName) == 0;
        if (!bSeen && names.size() < static_cast<size_t>(CGameClient::kMaxDeck))
            names.emplace_back(sName);
    }
    m_pClient->SetDeck(names);
}

// ---------------------------------------------------------------------------
// Object messages

bool CPlayer::OnPlayerObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead,
                                    uint32_t* pResult)
{
    switch (msgId) {
    case OBJMSG_PICKUP: OnPickup(hRead); return true;
    case OBJMSG_ALTERKESMIR:
        if (m_bPlayingAsBobby)
            return true;
        CActor::OnObjectMessage(hSender, msgId, hRead);
        if (m_Damage.GetKesmir() <= 0.0f) {
            SendSpecialEffect(SFX_PLAYER_INSANE);
            m_InsaneTimer.Start(m_fInsaneDelay);
            SetStatus(PLAYERSTATUS_INSANE);
            ClearStatus(PLAYERSTATUS_RUNNING);
        }
        return true;
    case OBJMSG_ALTERHEALTH: {
        if (m_Damage.IsDead())
            return true;
        *pResult = CActor::OnObjectMessage(hSender, msgId, hRead);
        if (m_Damage.IsInvulnerable() || *pResult == 2)
            return true;
        g_pEngine->ResetReadPos(hRead);
        const float fDelta = g_pEngine->ReadFloat(hRead);
        if (fDelta < 0.0f && m_Damage.GetHealth() > 0.0f &&
            !CActor::IsSpellFriendly(m_hObject, hSender)) {
            SetKiller(hSender);
            const CPlayerState* pState = GetCurrentState();
            if (!pState || pState->GetType() != PLAYERSTATE_RECOIL)
                AddState(PLAYERSTATE_RECOIL, nullptr, true);
        }
        return true;
    }
    case OBJMSG_CAMERAKEY:
        if (HasClientInGame()) {
            if (!m_CameraKey.m_hTarget) {
                Vector vAt{};
                g_pEngine->ReadVector(hRead, &vAt);
                const ObjHandle hKey = g_pEngine->ReadObject(hRead);
                if (const MessageHandle hMsg =
                        g_pEngine->BeginClientMessage(GetClient(), SMSG_CAMERA_KEY)) {
                    g_pEngine->WriteVector(hMsg, vAt);
                    g_pEngine->WriteObject(hMsg, hKey);
                    g_pEngine->FinishMessage(hMsg);
                }
                m_CameraKey.Link(m_hObject, hKey);
            }
            m_bInCameraKey = 1;
        }
        return false;
    case OBJMSG_ACCELERATE: {
        if (const CSpellInst* pInst = CSpellInst::FromHandle(hSender)) {
            const CSpellDef* pDef = pInst->GetDef();
            if (pDef && (pDef->m_dwSpellBits & (SPELLBIT_PUSH | SPELLBIT_PULL)) &&
                m_Damage.GetProtectTotem() == kTruthProtection)
                return false;
        }
        if (HasStatus(PLAYERSTATUS_DEAD))
            return false;
        if (IsMultiplayer()) {
            if (!m_PushTimer.IsDone())
                return false;
            m_PushTimer.Start(g_ServerButes.GetFloat("General", "PushDelay", 1.0f));
        }
        Vector vPush{};
        g_pEngine->ReadVector(hRead, &vPush);
        ForceState(PLAYERSTATE_PUSHED, &vPush);
        return false;
    }
    case OBJMSG_LEVITATE:
        if (m_bLevitating && m_Levitation.m_hTarget)
            return false;
        RemoveObjectFlags(m_hObject, OBJFLAG_GRAVITY);
        g_pEngine->SetRenderFlags(m_hObject, g_pEngine->GetRenderFlags(m_hObject) | 0x8u);
        if (!m_bLevitating) {
            m_fLevitateRange = g_pEngine->ReadFloat(hRead);
            m_bLevitating = 1;
            m_Levitation.Link(m_hObject, hSender);
            g_pEngine->GetPosition(m_hObject, &m_vLevitateStart);
        }
        return false;
    case OBJMSG_ENDLEVITATE:
        if (m_bLevitating) {
            AddObjectFlags(m_hObject, OBJFLAG_GRAVITY);
            g_pEngine->SetRenderFlags(m_hObject, g_pEngine->GetRenderFlags(m_hObject) & ~0x8u);
            m_bLevitating = 0;
            if (m_Levitation.m_hTarget)
                g_pEngine->DeleteObject(m_Levitation.m_hTarget);
            m_Levitation.Unlink();
        }
        return false;
    case OBJMSG_UNHIDE: {
        AddObjectFlags(m_hObject, OBJFLAG_SHADOW);
        float r = 0, g = 0, b = 0, a = 0;
        g_pEngine->GetColor(m_hObject, &r, &g, &b, &a);
        g_pEngine->SetColor(m_hObject, r, g, b, 1.0f);
        g_pEngine->SetRenderFlags(m_hObject, g_pEngine->GetRenderFlags(m_hObject) | 0x1u);
        m_bInvisible = 0;
        return false;
    }
    case OBJMSG_COUNTERACTALL: {
        const CPlayerState* pState = GetCurrentState();
        if (!pState || pState->GetType() != PLAYERSTATE_CAST)
            return false;
        if (CSpellInst* pInst = CSpellInst::FromHandle(m_CastingSpell.m_hTarget)) {
            pInst->OnRemove();
            pInst->m_bSkipRemoveHook = 1;
            g_pEngine->DeleteObject(pInst->m_hObject);
        }
        m_CastingSpell.Unlink();
        if (!IsDeadNow())
            m_bStateLock = 0;
        AddState(PLAYERSTATE_IDLE, nullptr, true);
        return false;
    }
    case OBJMSG_PLAYDIALOGUE: {
        const uint32_t nId = g_pEngine->ReadDWord(hRead);
        const uint8_t nFlag = g_pEngine->ReadByte(hRead);
        char sAnim[kNameSize] = "";
        const bool bHasText = g_pEngine->GetMessageBytesLeft(hRead) >= 2;
        g_pEngine->ReadString(hRead, sAnim, sizeof sAnim);
        const float fAdvance = g_pEngine->ReadFloat(hRead);
        if (!bHasText)
            return false;
        if (m_bSwappedOut) {
            if (const ObjHandle hProxy = GetProxy()) {
                if (const MessageHandle hMsg =
                        g_pEngine->BeginObjectMessage(hSender, hProxy, OBJMSG_PLAYDIALOGUE)) {
                    g_pEngine->WriteDWord(hMsg, nId);
                    g_pEngine->WriteByte(hMsg, nFlag);
                    g_pEngine->WriteString(hMsg, sAnim);
                    g_pEngine->WriteFloat(hMsg, fAdvance);
                    g_pEngine->FinishMessage(hMsg);
                }
            }
            return false;
        }
        PlayDialogue(static_cast<int32_t>(nId), nFlag != 0, fAdvance);
        const PlayDialogueParams params{nId, nFlag, sAnim};
        AddState(PLAYERSTATE_PLAYDIALOGUE, &params, true);
        return false;
    }
    case OBJMSG_DIALOGUEDONE:
        if (m_bSwappedOut) {
            if (const ObjHandle hProxy = GetProxy())
                if (const MessageHandle hMsg =
                        g_pEngine->BeginObjectMessage(hSender, hProxy, OBJMSG_DIALOGUEDONE))
                    g_pEngine->FinishMessage(hMsg);
            return false;
        }
        AddState(0, nullptr, true);
        return false;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Debug commands (single player)

uint32_t CPlayer::OnDebugCommand(MessageHandle hRead)
{
    const uint32_t nCommand = g_pEngine->ReadDWord(hRead);
    const uint32_t nValue = g_pEngine->ReadDWord(hRead);
    const float fContainer = g_ServerButes.GetFloat("KesmirContainer", "Kesmir", 100.0f);
    switch (nCommand) {
    case 10516:
        m_bGodMode = nValue != 0;
        m_Damage.SetInvulnerable(nValue != 0);
        return 1;
    case 10517: m_bSpeedBoost = nValue != 0; return 1;
    case 10518: {
        Rotation r{};
        g_pEngine->GetOrientation(m_hObject, &r);
        PlaceAt(PositionOf(m_hObject), r);
        return 1;
    }
    case 10519: {
        constexpr uint32_t kFlags =
            OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY | OBJFLAG_GRAVITY;
        if (nValue)
            RemoveObjectFlags(m_hObject, kFlags);
        else
            AddObjectFlags(m_hObject, kFlags);
        return 1;
    }
    case 10520:
        PlaySoundLocal("interface\\sounds\\windowmove.wav", m_fSoundRadius,
                       static_cast<uint8_t>(m_nSoundPriority), 0, 100);
        return 1;
    case 10521: SendMaxChange(this, OBJMSG_ADDMAXKESMIR, fContainer); return 1;
    case 10522: SendMaxChange(this, OBJMSG_ADDMAXHEALTH, fContainer); return 1;
    // The lowering commands negate the container's value (default 100, so
    // that a missing key still lowers).
    case 10523: SendMaxChange(this, OBJMSG_ADDMAXKESMIR, -fContainer); return 1;
    case 10524: SendMaxChange(this, OBJMSG_ADDMAXHEALTH, -fContainer); return 1;
    case 10525:
    case 10526:
        if (!(g_pEngine->GetObjFlags(m_hObject) & OBJFLAG_WORLDSOLID)) {
            const Vector v = PositionOf(m_hObject);
            MoveTo(Vector{v.x, v.y + (nCommand == 10525 ? kDebugLift : -kDebugLift), v.z});
        }
        return 0;
    case 10527: PickUp(this, ITEM_GUN, nullptr); return 0;
    case 10528: PickUp(this, ITEM_BADGE, nullptr); return 0;
    case 10538: PickUp(this, ITEM_PHONE, nullptr); return 0;
    case 10529: {
        if (nValue == static_cast<uint32_t>(kAllTotems))
            GrantTalentsOfTotems(0, 7);
        else
            GrantTalentsOfTotems(static_cast<int32_t>(nValue), static_cast<int32_t>(nValue));
        return 0;
    }
    case 10530:
        if (m_pClient)
            m_pClient->m_GivenTalents.RemoveAll();
        SendToClient(SMSG_CLEAR_TALENTS);
        return 0;
    case 10531: m_Damage.SetHealth(m_Damage.GetMaxHealth(), 0, true); return 0;
    case 10532: m_Damage.SetKesmir(m_Damage.GetMaxKesmir(), 0, true); return 0;
    case 10533: {
        Vector vPoint{};
        g_pEngine->ReadVector(hRead, &vPoint);
        const char* sModel =
            g_pEngine->ConsoleVarText(g_pEngine->FindConsoleVar("IdleObjectModel"));
        const char* sSkin = g_pEngine->ConsoleVarText(g_pEngine->FindConsoleVar("IdleObjectSkin"));
        char sText[640];
        std::snprintf(sText, sizeof sText,
                      "CIdleObject Model models\\characters\\%s.abc;Skin skins\\characters\\%s.dtx",
                      sModel && *sModel ? sModel : "ManFat_1",
                      sSkin && *sSkin ? sSkin : "ManFat_1");
        SpawnObjectFromString(sText, Vector{vPoint.x, vPoint.y + kIdleObjectLift, vPoint.z},
                              Rotation{}, Vector{});
        return 0;
    }
    case 10536: ApplyLevelStats(); return 0;
    default: return 0;
    }
}
