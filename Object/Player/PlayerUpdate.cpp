// The player's frame: the update (invulnerability, the state queue, the
// Kesmir rules, the once-a-second tick, stats and view point, camera keys),
// the post-update (the client's queued input, moves with falls and
// landings, the report of the player's state to its client), and the fall
// and land states.
#include "AI/AIBase.h"
#include "Actors/Damage.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/QelBase.h"
#include "Framework/RealToInt.h"
#include "Framework/SettingReads.h"
#include "Level/Camera.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/StateBody.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShell.h"

#include <ButeMgr.h>
#include <ObjectBank.h>

#include <cmath>
#include <numbers>

namespace {

// Size of the client-state report.
constexpr uint32_t kPlayerStateMessageSize = 1024;
// A client this far from the server's position is resynchronised (squared).
constexpr float kResyncDistSq = 10000.0f;      // with a position in the record
constexpr float kResyncIdleDistSq = 22500.0f;  // without queued input
constexpr float kMovedDistSq = 1.0f;           // the player moved by itself
constexpr float kMinStepSq = 0.000001f;        // shorter steps move nothing
constexpr float kPhysicsChangeSq = 0.001f;     // a physics vector change worth reporting
constexpr uint32_t kStatusReportBits = 0x0Eu;  // insane, dead, phone call
constexpr float kGunPointAngle = 70.0f;
constexpr float kGunPointRange = 300.0f;
constexpr uint16_t kGunPointedWord = 4;
constexpr float kTickSeconds = 1.0f;
constexpr float kFallSeconds = 3.0f;

float DistSq(const Vector& a, const Vector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

uint8_t StatusReportBits(const zBitSet& status)
{
    uint8_t n = 0;
    for (uint32_t bit : {PLAYERSTATUS_INSANE, PLAYERSTATUS_DEAD, PLAYERSTATUS_PHONECALL})
        if (status.Test(bit))
            n |= static_cast<uint8_t>(1u << bit);
    return n;
}

}  // namespace

uint8_t HeadingByte(float x, float z)
{
    const double f =
        (std::atan2(static_cast<double>(x), static_cast<double>(z)) / std::numbers::pi + 1.0) *
        0.5 * 255.0;
    return RealToInt<uint8_t>(f);
}

bool CPlayer::HasClientInGame() const
{
    return m_pClient && m_pClient->m_pConnection &&
           m_pClient->m_pConnection->State() == CONNSTATE_IN_GAME;
}

bool CPlayer::IsDeadNow() const
{
    return HasStatus(PLAYERSTATUS_DEAD) || m_Damage.IsDead();
}

void CPlayer::Resynchronise()
{
    LockControls();
    UnlockControls();
}

// ---------------------------------------------------------------------------
// Update

void CPlayer::Update()
{
    if (!g_pEngine)
        return;
    if (g_nActiveCameras > 0 || m_bGodMode) {
        m_Damage.SetInvulnerable(true);
        m_Damage.m_fPendingDamage = 0.0f;
        m_Damage.m_fPendingKesmir = 0.0f;
    } else {
        m_Damage.SetDamageable(true);
        m_Damage.SetInvulnerable(false);
    }
    g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    if (!HasClientInGame())
        return;
    if (m_bDied) {
        m_bDied = 0;
        Die();
    }
    if (!(g_pEngine->GetObjFlags(m_hObject) & OBJFLAG_GRAVITY))
        g_pEngine->GetPosition(m_hObject, &m_vFallStart);
    if (!RunStates())
        return;
    if (IsDeadNow()) {
        m_Damage.SendStatsToClient(GetClient());
        return;
    }
    // A call that came under the state lock rings once the lock is clear.
    if (m_bPhonePending && !m_bStateLock)
        StartPhoneCall();
    CActor::Update();

    // Kesmir: an insane player regains it (and loses health) once the
    // insanity delay is over; a sane one regenerates up to its regen value.
    if (HasStatus(PLAYERSTATUS_INSANE)) {
        if (m_InsaneTimer.IsDone()) {
            if (m_KesmirTimer.IsDone()) {
                SendFloatToSelf(OBJMSG_ALTERKESMIRSILENT, m_fKesmirRejuvVal);
                SendFloatToSelf(OBJMSG_ALTERHEALTHSILENT, -m_fKesmirRejuvVal);
                m_KesmirTimer.Start(m_fKesmirRejuvTime);
            }
            if (m_Damage.GetKesmir() > 0.0f) {
                SendSpecialEffect(SFX_PLAYER_DEATH);
                ClearStatus(PLAYERSTATUS_INSANE);
            }
        }
    } else if (m_Damage.GetKesmir() < m_fKesmirRegenVal && m_KesmirTimer.IsDone()) {
        SendFloatToSelf(OBJMSG_ALTERKESMIRSILENT, 1.0f);
        m_KesmirTimer.Start(m_fKesmirRegenTime);
    }

    if (m_TickTimer.IsDone()) {
        m_TickTimer.Start(kTickSeconds);
        g_pEngine->KeepAreaAwake(m_hObject);
        if (m_Weapon.m_hTarget && g_nFreezeCount == 0)
            NotifyGunPointTarget();
    }
    m_Damage.SendStatsToClient(GetClient());
    g_pEngine->GetPosition(m_hObject, &m_vPosition);
    if (g_nActiveCameras == 0 && GetClient())
        g_pEngine->SetClientViewPoint(GetClient(), m_vPosition);

    if (m_CameraKey.m_hTarget) {
        if (!m_bInCameraKey) {
            if (const MessageHandle hMsg = g_pEngine->BeginObjectMessage(
                    m_hObject, m_CameraKey.m_hTarget, OBJMSG_CAMERAKEYRESET))
                g_pEngine->FinishMessage(hMsg);
            m_CameraKey.Unlink();
            SendToClient(SMSG_CAMERA_KEY_END);
        }
        m_bInCameraKey = 0;
    }
    if (m_ActionDelay.m_fDuration != 0.0f && m_ActionDelay.IsDone())
        m_ActionDelay.m_fDuration = 0.0f;
}

void CPlayer::PostUpdate()
{
    if (!g_pEngine || !HasClientInGame())
        return;
    ProcessInput();
    if (!IsDeadNow() && m_CastDelay.m_fDuration != 0.0f && m_CastDelay.IsDone())
        AddCastDelay(0.0f);
    SendPlayerState();
    if (m_TouchingAI.m_hTarget)
        CheckTouchingAI();
    m_Motion.GetPosition(&m_vPrevPos);
}

void CPlayer::SendFloatToSelf(uint32_t msgId, float fValue)
{
    if (const MessageHandle hMsg = g_pEngine->BeginObjectMessage(m_hObject, m_hObject, msgId)) {
        g_pEngine->WriteFloat(hMsg, fValue);
        g_pEngine->FinishMessage(hMsg);
    }
}

void CPlayer::SendSpecialEffect(uint8_t nType)
{
    if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
        g_pEngine->WriteByte(hMsg, nType);
        g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(m_nSerial));
        g_pEngine->FinishMessage(hMsg);
    }
}

// ---------------------------------------------------------------------------
// Input and moves

void CPlayer::ProcessInput()
{
    float fFrame = g_pEngine->GetFrameSeconds();
    if (m_nLockCount <= 0 && m_nResumeFrame == 0) {
        if (!m_InputRecords.IsEmpty()) {
            while (fFrame > 0.0f && !m_InputRecords.IsEmpty()) {
                PtrList<void*>::Node* pNode = m_InputRecords.First();
                if (!pNode->m_Value) {
                    m_InputRecords.Remove(pNode);
                    continue;
                }
                const PlayerInputRecord rec = *static_cast<PlayerInputRecord*>(pNode->m_Value);
                PoolFree(pNode->m_Value, sizeof(PlayerInputRecord));
                m_InputRecords.Remove(pNode);
                fFrame -= rec.m_fDuration;
                m_vLastInputPos = rec.m_vPosition;

                const CPlayerState* pState = GetCurrentState();
                const int nType = pState ? pState->GetType() : 0;
                if (rec.m_nFlags & INPUT_MOVE) {
                    if ((rec.m_nFlags & INPUT_RUN) && !HasStatus(PLAYERSTATUS_INSANE))
                        SetStatus(PLAYERSTATUS_RUNNING);
                    else
                        ClearStatus(PLAYERSTATUS_RUNNING);
                    const bool bDir = (rec.m_nFlags & INPUT_DIRECTION) != 0;
                    const Vector vDir = bDir ? rec.m_vDirection : *m_Motion.GetDirection();
                    if (nType != PLAYERSTATE_MOVE || bDir)
                        AddState(PLAYERSTATE_MOVE, &vDir, true);
                    MoveInDirection(vDir);
                } else if (rec.m_nFlags & INPUT_STOP) {
                    StopFromInput();
                }
                MoveStep(rec.m_fDuration);
                if (m_nLockCount > 0)
                    break;
                if ((rec.m_nFlags & INPUT_POSITION) && DistSq(rec.m_vPosition, [&] {
                                                           Vector v{};
                                                           m_Motion.GetPosition(&v);
                                                           return v;
                                                       }()) > kResyncDistSq) {
                    Resynchronise();
                    break;
                }
            }
        } else {
            Vector vNow{};
            m_Motion.GetPosition(&vNow);
            if (DistSq(m_vPrevPos, vNow) > kMovedDistSq &&
                DistSq(m_vLastInputPos, vNow) > kResyncIdleDistSq)
                Resynchronise();
        }
    }
    if (IsDeadNow())
        m_Motion.SetSpeed(0.0f);
    if (fFrame > 0.0f) {
        if (!IsMultiplayer()) {
            MoveStep(fFrame);
        } else {
            const CPlayerState* pState = GetCurrentState();
            if ((pState && pState->GetType() == PLAYERSTATE_IDLE) || m_bLockedSent)
                MoveStep(fFrame);
        }
    }
}

void CPlayer::StopFromInput()
{
    const CPlayerState* pState = GetCurrentState();
    if (m_bLockedSent || (pState && pState->GetType() == PLAYERSTATE_IDLE))
        return;
    m_Motion.SetSpeed(0.0f);
    AddState(PLAYERSTATE_IDLE, nullptr, true);
}

// A client sends its walk every frame but its stop once: of the input a
// report drops, a stop as the newest record still counts, or the player
// would run on the walk before it that the frame already ran.
void CPlayer::DropQueuedInput()
{
    const PtrList<void*>::Node* pLast = m_InputRecords.Last();
    const auto* pNewest = pLast ? static_cast<const PlayerInputRecord*>(pLast->m_Value) : nullptr;
    const bool bStop =
        pNewest && !(pNewest->m_nFlags & INPUT_MOVE) && (pNewest->m_nFlags & INPUT_STOP);
    FreeInputRecords();
    if (bStop)
        StopFromInput();
}

int CPlayer::MoveInDirection(const Vector& vDir)
{
    SetAnimation(GetWalkAnim(), true, 1.0f);
    m_Motion.SetDirection(&vDir);
    m_Motion.SetSpeed(GetMoveSpeed());
    return 1;
}

void CPlayer::MoveStep(float fSeconds)
{
    CEnginePhysics* pPhysics = g_pEngine->Physics();
    Vector vStep{};
    if (pPhysics && pPhysics->StepMotion(m_hObject, fSeconds, &vStep) == 0 &&
        vStep.x * vStep.x + vStep.y * vStep.y + vStep.z * vStep.z > kMinStepSq) {
        Vector vPos{};
        g_pEngine->GetPosition(m_hObject, &vPos);
        const Vector vFrom = vPos;
        g_pEngine->MoveObjectTo(m_hObject,
                                Vector{vPos.x + vStep.x, vPos.y + vStep.y, vPos.z + vStep.z});
        g_pEngine->GetPosition(m_hObject, &vPos);
        SlideOnContact(vFrom, vStep, &vPos);
        CheckFall(vPos);
    }
    if (pPhysics)
        pPhysics->SetMotionAcceleration(m_Motion.GetOwner() ? m_Motion.GetOwner() : m_hObject,
                                        Vector{0.0f, 0.0f, 0.0f});
}

// A move that something touching the player stopped before it went
// anywhere across goes on along the floor axis it mostly heads along: a
// player walking along (or away from) a character at its side slides past
// it instead of sticking to it, while one that walks into a wall or a door
// ahead still stands there (it does not creep sideways along it).
void CPlayer::SlideOnContact(const Vector& vFrom, const Vector& vStep, Vector* pPos)
{
    const float fDoneX = pPos->x - vFrom.x, fDoneZ = pPos->z - vFrom.z;
    if (fDoneX * fDoneX + fDoneZ * fDoneZ > kMinStepSq)
        return;
    const bool bAlongX = std::fabs(vStep.x) >= std::fabs(vStep.z);
    const float fAlong = bAlongX ? vStep.x : vStep.z;
    if (fAlong * fAlong <= kMinStepSq)
        return;
    g_pEngine->MoveObjectTo(m_hObject, bAlongX ? Vector{pPos->x + fAlong, pPos->y, pPos->z}
                                               : Vector{pPos->x, pPos->y, pPos->z + fAlong});
    g_pEngine->GetPosition(m_hObject, pPos);
}

void CPlayer::CheckFall(const Vector& vNewPos)
{
    const float fDrop = m_vFallStart.y - vNewPos.y;
    CGroundContact ground{};
    const CPlayerState* pState = GetCurrentState();
    const int nType = pState ? pState->GetType() : 0;
    if (g_pEngine->QueryGround(m_hObject, &ground) && ground.m_bStanding) {
        if (!m_bOnGround) {
            if (fDrop < m_fSafeFallDist) {
                if (nType == PLAYERSTATE_FALL) {
                    if (!IsDeadNow())
                        m_bStateLock = 0;
                    AddState(PLAYERSTATE_IDLE, nullptr, true);
                }
            } else if (fDrop >= m_fDeathFallDist) {
                if (const MessageHandle hMsg =
                        g_pEngine->BeginObjectMessage(m_hObject, m_hObject, OBJMSG_KILLED)) {
                    g_pEngine->WriteObject(hMsg, m_hObject);
                    g_pEngine->FinishMessage(hMsg);
                }
            } else {
                const float fFactor = GetButeFloatInherited(&g_ServerButes, m_sCharacter,
                                                            "FallDamageFactor", -100.0f);
                const float fRange = m_fDeathFallDist - m_fSafeFallDist;
                const float fDamage =
                    fRange > 0.0f ? fFactor * (fDrop - m_fSafeFallDist) / fRange : fFactor;
                SendFloatToSelf(OBJMSG_ALTERHEALTH, fDamage);
                ForceState(PLAYERSTATE_LAND, nullptr);
            }
        }
        m_bOnGround = 1;
        m_vFallStart = vNewPos;
        return;
    }
    m_bOnGround = 0;
    if (fDrop > m_fMinFallDist &&
        (!pState || (nType != PLAYERSTATE_DEATH && nType != PLAYERSTATE_FALL)) && !m_bSwappedOut)
        ForceState(PLAYERSTATE_FALL, nullptr);
}

// ---------------------------------------------------------------------------
// The report to the client

void CPlayer::SendPlayerState()
{
    const ClientHandle hClient = GetClient();
    if (!hClient)
        return;
    bool bChange = false;
    const float fRun = GetRunSpeed(), fWalk = GetWalkSpeed();
    if ((m_nDirty & PLAYERDIRTY_SPEEDS) || fRun != m_fSentRunSpeed) {
        m_fSentRunSpeed = fRun;
        m_fSentWalkSpeed = fWalk;
        bChange = true;
    } else if (fWalk != m_fSentWalkSpeed) {
        m_fSentWalkSpeed = fWalk;
        bChange = true;
    }
    if (bChange || m_nSentItem != m_nSelectedItem) {
        m_nSentItem = m_nSelectedItem;
        bChange = true;
    }
    Vector vPhysics{};
    if (CEnginePhysics* pPhysics = g_pEngine->Physics())
        pPhysics->GetPhysicsVector(m_hObject, &vPhysics);
    if (bChange || DistSq(vPhysics, m_vSentPhysics) > kPhysicsChangeSq) {
        m_vSentPhysics = vPhysics;
        m_nDirty |= PLAYERDIRTY_POSITION | PLAYERDIRTY_SPEEDS;
    }
    const uint8_t nStatus = StatusReportBits(m_Status);
    const uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject);
    if ((m_nDirty & PLAYERDIRTY_STATUS) || nStatus != (m_nSentStatus & kStatusReportBits) ||
        dwFlags != m_nSentObjFlags) {
        m_nSentStatus = nStatus;
        m_nSentObjFlags = dwFlags;
        m_nDirty |= PLAYERDIRTY_STATUS;
    }
    if (m_nDirty == 0)
        return;

    MessageHandle hMsg = NewPlayerMessage(kPlayerStateMessageSize);
    if (!hMsg)
        return;
    g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(GetShellFrame()));
    g_pEngine->WriteByte(hMsg, m_nDirty);
    if (m_nDirty & PLAYERDIRTY_SPEEDS) {
        g_pEngine->WriteFloat(hMsg, m_fSentRunSpeed);
        g_pEngine->WriteFloat(hMsg, m_fSentWalkSpeed);
        g_pEngine->WriteByte(hMsg, m_nSelectedItem);
        g_pEngine->WriteAltVector(hMsg, m_vSentPhysics);
    }
    if (m_nDirty & PLAYERDIRTY_STATUS) {
        g_pEngine->WriteByte(hMsg, m_nSentStatus);
        g_pEngine->WriteDWord(hMsg, m_nSentObjFlags);
    }
    if (m_nDirty & PLAYERDIRTY_POSITION) {
        Vector vPos{};
        g_pEngine->GetPosition(m_hObject, &vPos);
        g_pEngine->WriteVector(hMsg, vPos);
        const Vector* pDir = m_Motion.GetDirection();
        g_pEngine->WriteByte(hMsg, HeadingByte(pDir->x, pDir->z));
        DropQueuedInput();
    }
    if (m_nDirty & PLAYERDIRTY_LOCK)
        g_pEngine->WriteByte(hMsg, m_nLockCount > 0 ? 1 : 0);
    if (m_nDirty & PLAYERDIRTY_LOCKFLAG)
        g_pEngine->WriteByte(hMsg, static_cast<uint8_t>(m_bLockedSent));
    g_pEngine->DeliverToClient(hMsg, SMSG_PLAYER_STATE, hClient, 0x80);
    ReleasePlayerMessage(hMsg);
    m_nDirty = 0;
}

void CPlayer::NotifyGunPointTarget()
{
    ObjectList candidates;
    for (CActorList::Node* p = s_Actors.First(); p; p = p->m_pNext)
        if (p->m_Value)
            candidates.AddTail(p->m_Value);
    ObjectList found;
    FindNearestObjectAhead(this, kGunPointAngle, kGunPointRange, candidates, &found, true);
    for (ObjectList::Node* p = found.First(); p; p = p->m_pNext) {
        BaseClass* pObject = p->m_Value;
        if (!pObject || pObject == this)
            continue;
        if (pObject->m_hObject != m_GunPointTarget.m_hTarget) {
            if (const MessageHandle hMsg = g_pEngine->BeginObjectMessage(
                    m_hObject, pObject->m_hObject, OBJMSG_PLAYERINTERACT)) {
                g_pEngine->WriteWord(hMsg, kGunPointedWord);
                g_pEngine->FinishMessage(hMsg);
            }
            m_GunPointTarget.Link(m_hObject, pObject->m_hObject);
        }
        return;
    }
    m_GunPointTarget.Unlink();
}

void CPlayer::CheckTouchingAI()
{
    const ObjHandle hAI = m_TouchingAI.m_hTarget;
    if (!hAI || !g_pEngine->ObjectOf(hAI))
        return;
    Vector vMe{}, vAI{}, vMeHalf{}, vAIHalf{};
    g_pEngine->GetPosition(m_hObject, &vMe);
    g_pEngine->GetPosition(hAI, &vAI);
    g_pEngine->GetExtents(m_hObject, &vMeHalf);
    g_pEngine->GetExtents(hAI, &vAIHalf);
    if (vAI.y + vAIHalf.y <= vMe.y - vMeHalf.y || vMe.y + vMeHalf.y <= vAI.y - vAIHalf.y) {
        if (CAIBase* pAI = CAIBase::FromHandle(hAI))
            pAI->m_nPlayerContact = 1;
    }
    m_TouchingAI.Unlink();
}

// ---------------------------------------------------------------------------
// Fall and land

void CStateFall::Begin()
{
    CPlayerState::Begin();
    if (m_pPlayer)
        m_pPlayer->SetAnimation("FallShort", true, 1.0f);
    m_FallTimer.Start(kFallSeconds);
}

void CStateFall::Update()
{
    if (m_FallTimer.IsDone())
        EndAction(this);
}

void CStateLand::Begin()
{
    CPlayerState::Begin();
    if (!m_pPlayer)
        return;
    m_pPlayer->SetAnimation("LandShort", false, 1.0f);
    PlayPainSound(m_pPlayer);
}

void CStateLand::Update()
{
    if (PlayerAnimationDone(m_pPlayer))
        EndAction(this);
}
