#include "Player/Player.h"

#include "Actors/Damage.h"
#include "AI/AIBase.h"
#include "Level/BeamTechnology.h"
#include "Level/ClientFX.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/SettingReads.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShell.h"

#include <ButeMgr.h>
#include <ObjectBank.h>

#include <cstring>

constinit CPlayerList s_PlayerList;
int32_t g_nFreezeCount = 0;

namespace {

// Size of a queued client input record.
constexpr uint32_t kInputRecordSize = 32;
// Walk and run speeds with the debug speed boost.
constexpr float kSpeedBoostFactor = 8.0f;

// ---- The hooks the player fills ------------------------------------------------

bool HookFirstPlayerDead()
{
    CPlayer* pPlayer = GetFirstPlayer();
    return pPlayer && (pPlayer->m_Damage.IsDead() || pPlayer->HasStatus(PLAYERSTATUS_DEAD));
}

// A word of the character's "painsounds" from the player's object; an AI
// owner plays nothing here (its own pain sound comes with the AI).
void HookPlayPainSound(BaseClass* pOwner)
{
    if (!pOwner)
        return;
    if (CAIBase* pAI = CAIBase::FromHandle(pOwner->m_hObject)) {
        const CString sSound = pAI->GetPainSound();
        if (!sSound.IsEmpty())
            PlaySoundFromObject(pAI->m_hObject, sSound, pAI->m_fSoundRadius,
                                static_cast<uint8_t>(pAI->m_nSoundPriority));
        return;
    }
    CPlayer* pPlayer = CPlayer::FromHandle(pOwner->m_hObject);
    if (!pPlayer)
        return;
    const CString sList =
        GetButeStringInherited(&g_ServerButes, pPlayer->m_sCharacter, "painsounds", "");
    CString sSound;
    if (!PickPainSound(sList, &sSound))
        return;
    PlaySoundFromObject(pPlayer->m_hObject, sSound, pPlayer->m_fSoundRadius,
                        static_cast<uint8_t>(pPlayer->m_nSoundPriority));
}

ObjHandle HookFirstPlayer()
{
    CPlayer* pPlayer = GetFirstPlayer();
    return pPlayer ? pPlayer->m_hObject : 0;
}

// The first player plays its second character.
bool HookFirstPlayerIsAlternate()
{
    CPlayer* pPlayer = GetFirstPlayer();
    return pPlayer && pPlayer->m_bPlayingAsBobby;
}

CinematicTrigger* HookPlayerCinematic()
{
    CPlayer* pPlayer = GetFirstPlayer();
    return pPlayer ? pPlayer->GetPhoneCinematic() : nullptr;
}

bool HookHangUpPhone(bool bForce)
{
    CPlayer* pPlayer = GetFirstPlayer();
    return pPlayer && pPlayer->HangUpPhone(bForce);
}

void InstallPlayerHooks()
{
    g_DamageHooks.m_pfnIsFirstPlayerDead = &HookFirstPlayerDead;
    g_DamageHooks.m_pfnPlayPainSound = &HookPlayPainSound;
    g_ActorDialogueHooks.m_pfnFirstPlayer = &HookFirstPlayer;
    g_ActorDialogueHooks.m_pfnPlayerCinematic = &HookPlayerCinematic;
    g_ActorDialogueHooks.m_pfnHangUpPhone = &HookHangUpPhone;
    g_ActorDialogueHooks.m_pfnFirstPlayerIsAlternate = &HookFirstPlayerIsAlternate;
}

[[maybe_unused]] const bool s_bHooksInstalled = (InstallPlayerHooks(), true);

}  // namespace

BEGIN_PROPERTIES(CPlayer)
PropString("Filename", ""), PropString("Skin", ""), PropLongInt("Flags", 1),
    END_PROPERTIES REGISTER_CLASS(CPlayer, CActor, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

        void AddObjectFlags(ObjHandle hObject, uint32_t dwFlags)
{
    if (g_pEngine && hObject)
        g_pEngine->SetObjFlags(hObject, g_pEngine->GetObjFlags(hObject) | dwFlags);
}

void RemoveObjectFlags(ObjHandle hObject, uint32_t dwFlags)
{
    if (g_pEngine && hObject)
        g_pEngine->SetObjFlags(hObject, g_pEngine->GetObjFlags(hObject) & ~dwFlags);
}

MessageHandle NewPlayerMessage(uint32_t nSize)
{
    MessageHandle hMsg = 0;
    if (!g_pEngine || !g_pEngine->Utility() || g_pEngine->Utility()->NewMessage(&hMsg, nSize) != 0)
        return 0;
    return hMsg;
}

void ReleasePlayerMessage(MessageHandle& hMsg)
{
    if (hMsg && g_pEngine)
        g_pEngine->ReleaseMessage(hMsg);
    hMsg = 0;
}

bool PlayerTableHas(const CHashTable& table, const char* sKey)
{
    void* pValue = nullptr;
    return sKey != nullptr && table.Lookup(sKey, pValue);
}

CPlayer* GetFirstPlayer()
{
    CPlayerList::Node* p = s_PlayerList.First();
    return p ? p->m_Value : nullptr;
}

CPlayer* PlayerOfRecord(const CGameClient* pRecord)
{
    return pRecord ? CPlayer::FromHandle(pRecord->m_hPlayer) : nullptr;
}

void ForgetClientRecord(const CGameClient* pRecord)
{
    if (!pRecord)
        return;
    for (CPlayerList::Node* p = s_PlayerList.First(); p; p = p->m_pNext) {
        if (p->m_Value->m_pClient == pRecord)
            p->m_Value->m_pClient = nullptr;
    }
}

CPlayer* CPlayer::FromHandle(ObjHandle hObject)
{
    if (!g_pEngine || !hObject || !ObjectDerivesFrom(hObject, "CPlayer"))
        return nullptr;
    return static_cast<CPlayer*>(g_pEngine->ObjectOf(hObject));
}

// ---------------------------------------------------------------------------
// Construction and destruction

CPlayer::CPlayer()
    : m_bSpeedBoost(0),
      m_bGodMode(0),
      m_nLockCount(0),
      m_nResumeFrame(0),
      m_Status("", 32),
      m_nSelectedItem(0),
      m_nHeldItem(0),
      m_nStateType(0),
      m_bInCameraKey(0),
      m_fKesmirRejuvVal(1.0f),
      m_fKesmirRejuvTime(0.25f),
      m_fKesmirRegenVal(30.0f),
      m_fKesmirRegenTime(1.0f),
      m_fInsaneDelay(3.0f),
      m_bStateLock(0),
      m_bSwappedOut(0),
      m_bMissionFailed(0),
      m_pPlayerNode(nullptr),
      m_bRestored(0),
      m_bCastDelayUnsent(0),
      m_pClient(nullptr),
      m_sCharacter("Cain"),
      m_hRingSound(0),
      m_vLastInputPos{},
      m_vPrevPos{},
      m_nDirty(0),
      m_fSentRunSpeed(0.0f),
      m_fSentWalkSpeed(0.0f),
      m_nSentItem(0),
      m_nSentStatus(0),
      m_nSentObjFlags(0),
      m_vSentPhysics{},
      m_bPlayingAsBobby(0),
      m_hCainStash(0),
      m_hBobbyStash(0),
      m_bLockedSent(0),
      m_bDied(0),
      m_vFallStart{},
      m_bOnGround(0),
      m_fSafeFallDist(0.0f),
      m_fDeathFallDist(0.0f),
      m_fMinFallDist(0.0f),
      m_vPosition{},
      m_bSwitchPending(0),
      m_nClientFreezes(0),
      m_bPhonePending(0)
{
    // The motion aggregate answers first.
    AddAggregate(&m_Motion);
    m_Motion.SetUpright(true);
    m_nSoundPriority = 6;

    m_fKesmirRejuvVal = g_ServerButes.GetFloat("Player", "KesmirRejuvVal", 1.0f);
    m_fKesmirRejuvTime = g_ServerButes.GetFloat("Player", "KesmirRejuvTime", 0.25f);
    m_fKesmirRegenVal = g_ServerButes.GetFloat("Player", "KesmirRegenVal", 30.0f);
    m_fKesmirRegenTime = g_ServerButes.GetFloat("Player", "KesmirRegenTime", 1.0f);
    m_fInsaneDelay = g_ServerButes.GetFloat("Player", "InsaneDelay", 3.0f);

    FillPlayerCommands();
    g_nFreezeCount = 0;
    if (s_PlayerList.AddTail(this))
        m_pPlayerNode = s_PlayerList.Last();
}

CPlayer::~CPlayer()
{
    if (m_hRingSound && g_pEngine)
        g_pEngine->StopSound(m_hRingSound);
    m_hRingSound = 0;
    if (m_pPlayerNode) {
        s_PlayerList.Remove(m_pPlayerNode);
        m_pPlayerNode = nullptr;
    }
    FreeInputRecords();
    // Queued states go without their End.
    while (PtrList<CPlayerState*>::Node* p = m_States.First()) {
        CPlayerState* pState = p->m_Value;
        m_States.Remove(p);
        delete pState;
    }
    if (g_pEngine) {
        if (m_hCainStash)
            g_pEngine->ReleaseMessage(m_hCainStash);
        if (m_hBobbyStash)
            g_pEngine->ReleaseMessage(m_hBobbyStash);
    }
    m_hCainStash = m_hBobbyStash = 0;
    if (m_pClient && m_pClient->m_hPlayer == m_hObject)
        m_pClient->SetPlayer(nullptr);
    m_pClient = nullptr;
    CActor::RemoveStatWatcherFromAll(m_hObject);
    RemoveHandItems();
    for (CILink* pLink : {&m_CameraKey, &m_PhoneModel, &m_Weapon, &m_BadgeModel, &m_GunPointTarget,
                          &m_RightFist, &m_LeftFist, &m_AIProxy, &m_PhoneCinematic, &m_TouchingAI})
        pLink->Unlink();
}

void CPlayer::FreeInputRecords()
{
    while (PtrList<void*>::Node* p = m_InputRecords.First()) {
        PoolFree(p->m_Value, kInputRecordSize);
        m_InputRecords.Remove(p);
    }
}

// ---------------------------------------------------------------------------
// Engine messages

uint32_t CPlayer::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            CopyRecordText(pRecord->m_sName, "player");
            pRecord->m_dwFlags &= ~kPlayerPlacedFlags;
            pRecord->m_dwFlags |= OBJFLAG_BIT8 | OBJFLAG_BIT24;
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        if (const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (fData != 3.0f && g_pEngine) {
            g_pEngine->SetRenderFlags(m_hObject,
                                      g_pEngine->GetRenderFlags(m_hObject) | RENDERFLAG_BIT1);
            g_pEngine->SetThirdFlags(m_hObject, g_pEngine->GetThirdFlags(m_hObject) & ~0x6u);
            SetAlignment(ALIGNMENT_GOOD);
            ApplyCharacterModel();
        }
        return 0;
    }
    case ENGMSG_UPDATE:
        if (m_bPendingMove && m_bSwappedOut && m_AIProxy.m_hTarget)
            OnTeleportToProxy();
        return CActor::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY: {
        const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData);
        const ObjHandle hToucher = EngineDataToHandle(pData);
        if (ObjectDerivesFrom(hToucher, "CAIBase"))
            m_TouchingAI.Link(m_hObject, hToucher);
        return nResult;
    }
    case ENGMSG_WATCHEDGONE:
        OnWatchedGone(EngineDataToHandle(pData));
        return CActor::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData);
        Save(EngineDataToHandle(pData));
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData);
        // The player's states are not saved: a restored player starts with
        // an empty queue and gets the idle state at its first update.
        const bool bOk = Load(EngineDataToHandle(pData));
        return (nResult != 0 || !bOk) ? 1 : 0;
    }
    case ENGMSG_GATHEROBJECTS:
        GatherClientObjects(static_cast<CGatherObjects*>(pData));
        return CActor::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVESIZE: return GetSaveSize();
    default: return CActor::OnEngineMessage(msgId, pData, fData);
    }
}

void CPlayer::GatherClientObjects(CGatherObjects* pGather)
{
    if (!pGather || !pGather->m_pObjects)
        return;
    // Beam end points and beams: the client draws a beam only when it has
    // both ends, wherever they are.
    auto append = [pGather](ObjHandle hObject) {
        if (hObject && pGather->m_nObjects < pGather->m_nMaxObjects)
            pGather->m_pObjects[pGather->m_nObjects++] = hObject;
    };
    for (auto* p = s_ClientTargets.First(); p; p = p->m_pNext)
        append(p->m_Value->m_hObject);
    for (auto* p = s_Beams.First(); p; p = p->m_pNext)
        append(p->m_Value->m_hObject);
}

void CPlayer::ApplyCharacterModel()
{
    if (!g_pEngine)
        return;
    const CString sModel = GetButeStringInherited(&g_ServerButes, m_sCharacter, "Model",
                                                  "models\\characters\\cain_1.abc");
    const CString sSkin = GetButeStringInherited(&g_ServerButes, m_sCharacter, "Skin0",
                                                 "skins\\characters\\cain_1.dtx");
    g_pEngine->SetModelFiles(m_hObject, sModel, sSkin);
}

void CPlayer::OnTeleportToProxy()
{
    m_bPendingMove = 0;
    if (!g_pEngine)
        return;
    if (CQelBase* pProxy = QelObjectOfClass(m_AIProxy.m_hTarget, "CAIPlayer"))
        pProxy->ArriveAt(m_vMoveTarget, m_rMoveRotation);
}

void CPlayer::DetachHeld(CILink& link)
{
    if (!g_pEngine || !link.m_hTarget)
        return;
    if (const AttachHandle hAttach = g_pEngine->FindAttachmentOf(m_hObject, link.m_hTarget))
        g_pEngine->DetachObject(hAttach);
}

void CPlayer::OnWatchedGone(ObjHandle hGone)
{
    if (!hGone)
        return;
    // The engine clears a link before it tells the link's owner, so a gone
    // proxy shows as an empty proxy link while swapped out. The attachments
    // of gone hand items have ended by then.
    if (m_bSwappedOut && !m_AIProxy.m_hTarget) {
        SwapBack();
        return;
    }
    if (hGone == m_CameraKey.m_hTarget || (m_bInCameraKey && !m_CameraKey.m_hTarget))
        SendToClient(SMSG_CAMERA_KEY_END);
}

void CPlayer::MoveTo(const Vector& vPos)
{
    m_vFallStart = vPos;
    CActor::MoveTo(vPos);
}

// ---------------------------------------------------------------------------
// Animation names and speeds

const char* CPlayer::GetIdleAnim()
{
    if (HasStatus(PLAYERSTATUS_INSANE))
        return "InsaneIdle";
    return m_nSelectedItem == ITEM_GUN ? "IdleGun" : "Idle";
}

const char* CPlayer::GetWalkAnim()
{
    if (HasStatus(PLAYERSTATUS_INSANE)) {
        ClearStatus(PLAYERSTATUS_RUNNING);
        return "InsaneWalk";
    }
    const bool bGun = m_nSelectedItem == ITEM_GUN;
    if (HasStatus(PLAYERSTATUS_RUNNING))
        return bGun ? "RunGun" : "Run";
    return bGun ? "WalkGun" : "Walk";
}

float CPlayer::GetRunSpeed()
{
    const float f = HasStatus(PLAYERSTATUS_INSANE) ? CActor::GetWalkSpeed() : CActor::GetRunSpeed();
    return m_bSpeedBoost ? f * kSpeedBoostFactor : f;
}

float CPlayer::GetWalkSpeed()
{
    const float f = CActor::GetWalkSpeed();
    return m_bSpeedBoost ? f * kSpeedBoostFactor : f;
}

float CPlayer::GetMoveSpeed()
{
    return HasStatus(PLAYERSTATUS_RUNNING) ? GetRunSpeed() : GetWalkSpeed();
}

bool CPlayer::IsPunching(bool bForce)
{
    bool bPunching = false;
    if (!bForce && m_nStateType != PLAYERSTATE_GUNFIRE) {
        const CPlayerState* pState = GetCurrentState();
        bPunching = pState && pState->GetType() == PLAYERSTATE_PUNCH;
    }
    const CPlayerState* pState = GetCurrentState();
    m_nStateType = pState ? pState->GetType() : 0;
    return bPunching;
}

ClientHandle CPlayer::GetClient() const
{
    return m_pClient ? m_pClient->m_hClient : 0;
}

void CPlayer::SetStatus(uint32_t nBit)
{
    if (nBit < m_Status.BitCount())
        m_Status.Set(nBit);
    else
        m_Status.GrowAndSet(nBit);
}

void CPlayer::ClearStatus(uint32_t nBit)
{
    m_Status.Clear(nBit);
}

CinematicTrigger* CPlayer::GetPhoneCinematic() const
{
    const ObjHandle hCinematic = m_PhoneCinematic.m_hTarget;
    if (!hCinematic || !ObjectDerivesFrom(hCinematic, "CinematicTrigger") ||
        !g_ActorDialogueHooks.m_pfnCinematicOf)
        return nullptr;
    return g_ActorDialogueHooks.m_pfnCinematicOf(hCinematic);
}

void CPlayer::SendToClient(uint8_t nId)
{
    const ClientHandle hClient = GetClient();
    if (!g_pEngine || !hClient)
        return;
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, nId))
        g_pEngine->FinishMessage(hMsg);
}

void CPlayer::SendByteToClient(uint8_t nId, uint8_t nValue)
{
    const ClientHandle hClient = GetClient();
    if (!g_pEngine || !hClient)
        return;
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, nId)) {
        g_pEngine->WriteByte(hMsg, nValue);
        g_pEngine->FinishMessage(hMsg);
    }
}

// ---------------------------------------------------------------------------
// The state queue

uint8_t CPlayer::AddState(int nId, const void* pParams, bool bClear)
{
    if (m_bStateLock)
        return m_bStateLock;
    if (bClear)
        ClearStates();
    CPlayerState* pState = CreatePlayerState(nId);
    if (!pState)
        return 0;
    pState->Init(this, pParams);
    // A state that becomes the head begins before it is in the queue.
    if (m_States.IsEmpty())
        pState->Begin();
    if (!m_States.AddTail(pState)) {
        delete pState;
        return 0;
    }
    return 1;
}

void CPlayer::ClearStates()
{
    if (PtrList<CPlayerState*>::Node* pHead = m_States.First())
        pHead->m_Value->End();
    while (PtrList<CPlayerState*>::Node* p = m_States.First()) {
        CPlayerState* pState = p->m_Value;
        m_States.Remove(p);
        delete pState;
    }
}

void CPlayer::ForceState(int nId, const void* pParams)
{
    if (!HasStatus(PLAYERSTATUS_DEAD))
        m_bStateLock = 0;
    AddState(nId, pParams, true);
    m_bStateLock = 1;
}

CPlayerState* CPlayer::GetCurrentState() const
{
    PtrList<CPlayerState*>::Node* p = m_States.First();
    return p ? p->m_Value : nullptr;
}

bool CPlayer::RunStates()
{
    if (!GetCurrentState()) {
        if (!HasStatus(PLAYERSTATUS_DEAD))
            m_bStateLock = 0;
        AddState(PLAYERSTATE_IDLE, nullptr, true);
        if (!GetCurrentState())
            return false;
    }
    CPlayerState* pHead = GetCurrentState();
    pHead->Update();
    pHead->UpdateState();
    pHead->PostUpdate();
    // The state's work may have cleared or replaced the queue.
    if (GetCurrentState() != pHead || !pHead->m_bDone)
        return true;
    m_States.Remove(m_States.First());
    pHead->End();
    delete pHead;
    if (CPlayerState* pNext = GetCurrentState()) {
        pNext->Begin();
    } else {
        if (!HasStatus(PLAYERSTATUS_DEAD))
            m_bStateLock = 0;
        AddState(PLAYERSTATE_IDLE, nullptr, false);
    }
    return true;
}

void CPlayer::LockControls()
{
    FreeInputRecords();
    if (m_nLockCount == 0) {
        m_nDirty |= PLAYERDIRTY_POSITION | PLAYERDIRTY_LOCK;
        SetClientLockFlag(1);
        m_Motion.SetSpeed(0.0f);
    }
    ++m_nLockCount;
}

int32_t CPlayer::UnlockControls()
{
    if (m_nLockCount > 0) {
        --m_nLockCount;
        if (m_nLockCount == 0) {
            m_nDirty |= PLAYERDIRTY_POSITION | PLAYERDIRTY_LOCK;
            m_nResumeFrame = static_cast<uint32_t>(GetShellFrame());
            SetClientLockFlag(0);
        }
    }
    return m_nLockCount;
}

void CPlayer::SetClientLockFlag(int32_t nValue)
{
    m_nDirty |= PLAYERDIRTY_LOCKFLAG;
    m_bLockedSent = nValue;
}
