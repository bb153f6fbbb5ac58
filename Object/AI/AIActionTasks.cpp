#include "AI/AIActionTasks.h"

#include "AI/AIBase.h"
#include "AI/AIBrain.h"
#include "AI/AIMovement.h"
#include "AI/AIUtilities.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/Weapon.h"

#include <ButeMgr.h>

#include <runtime/CrtRandom.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSource = "AIBaseTasks";
// The facing a turn must reach (about 18 degrees).
constexpr float kFacedDot = 0.95f;
// The longest turn of the dialogue task.
constexpr float kDialogueTurnSeconds = 2.0f;
// Closer than this (squared) the dialogue task does not turn to the player.
constexpr float kNoTurnSqr = 0.9f;
// A player that moved less than this (squared) has not moved.
constexpr float kPlayerMovedSqr = 0.001f;
// The object flags a dead body loses: solid to objects and world, shadow.
constexpr uint32_t kDeadClearedFlags = OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_SHADOW;
// Held-item kind of the player's gun.
constexpr uint8_t kHeldGun = 4;

template <class T>
CAITask* MakeTask()
{
    return new T();
}

[[maybe_unused]] const bool s_bRegistered = [] {
    g_AITaskFactories[AITASK_IDLE] = &MakeTask<CAITaskIdle>;
    g_AITaskFactories[AITASK_TALK] = &MakeTask<CAITaskTalk>;
    g_AITaskFactories[AITASK_PLAYANIMATION] = &MakeTask<CAITaskPlayAnimation>;
    g_AITaskFactories[AITASK_PLAYDIALOGUE] = &MakeTask<CAITaskPlayDialogue>;
    g_AITaskFactories[AITASK_DEATH] = &MakeTask<CAITaskDeath>;
    g_AITaskFactories[AITASK_DEAD] = &MakeTask<CAITaskDead>;
    g_AITaskFactories[AITASK_PAIN] = &MakeTask<CAITaskPain>;
    g_AITaskFactories[AITASK_BESUMMONED] = &MakeTask<CAITaskBeSummoned>;
    g_AITaskFactories[AITASK_WARNING] = &MakeTask<CAITaskWarning>;
    g_AITaskFactories[AITASK_TAUNT] = &MakeTask<CAITaskTaunt>;
    g_AITaskFactories[AITASK_TAKENHOSTAGE] = &MakeTask<CAITaskTakenHostage>;
    g_AITaskFactories[AITASK_HOLSTERWEAPON] = &MakeTask<CAITaskHolsterWeapon>;
    g_AITaskFactories[AITASK_PULLWEAPON] = &MakeTask<CAITaskPullWeapon>;
    return true;
}();

const Vector& FacingOf(const CAIBase* pAI)
{
    return *pAI->m_Motion.GetDirection();
}

bool Faced(const CAIBase* pAI)
{
    return VecDot(FacingOf(pAI), pAI->m_Movement.m_vWantedFacing) > kFacedDot;
}

float AutoAdvanceTime()
{
    return g_bSubtitles ? g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f) : 0.0f;
}

bool SoundDone(SoundHandle hSound)
{
    return !hSound || !g_pEngine || g_pEngine->SoundFinished(hSound);
}

// A block of one timer between two guard words.
void SaveGuardedTimer(MessageHandle hWrite, const CAITimer& timer)
{
    WriteSaveGuard(hWrite);
    timer.Save(hWrite);
    WriteSaveGuard(hWrite);
}

void LoadGuardedTimer(MessageHandle hRead, CAITimer& timer, int nOpenLine, int nCloseLine)
{
    ReadSaveGuard(hRead, kSource, nOpenLine);
    timer.Load(hRead);
    ReadSaveGuard(hRead, kSource, nCloseLine);
}

}  // namespace

int AITaskRunning(CAITask* pTask, int bLock)
{
    pTask->m_pAI->m_bTaskLocked = bLock ? 1 : 0;
    pTask->m_bDone = 0;
    pTask->m_bSucceeded = 0;
    return 1;
}

bool AICharacterAnimationDone(const CAIBase* pAI)
{
    // An animation asked for this frame plays from the character's PostUpdate.
    if (!pAI || !g_pEngine || !pAI->m_sCurAnim.IsEmpty())
        return false;
    return (g_pEngine->AnimationStatus(pAI->m_hObject) & 1u) != 0;
}

// ---- Idle ---------------------------------------------------------------------

CAITaskIdle::~CAITaskIdle() = default;

int CAITaskIdle::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI)
        return 0;
    CAITask::Start(pAI, pParams);
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(0, 0);
    pAI->m_bTaskLocked = 0;
    return 1;
}

// ---- Talk ---------------------------------------------------------------------

CAITaskTalk::~CAITaskTalk() = default;

int CAITaskTalk::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams)
        return 0;
    const auto& params = *static_cast<const AITaskTalkParams*>(pParams);
    pAI->m_Movement.Stop();
    if (!pAI->m_bMindReadDialogue)
        pAI->m_Movement.SetFaceTarget(1, 1);
    if (!pAI->PlayDialogueString(params.sDialogue, nullptr, false, 0, params.sSecond, nullptr,
                                 nullptr, 0, AutoAdvanceTime()))
        return 0;
    CAITask::Start(pAI, pParams);
    return AITaskRunning(this, 1);
}

void CAITaskTalk::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone || !SoundDone(pAI->m_hDialogueSound))
        return;
    m_bDone = 1;
    m_bSucceeded = 1;
}

// ---- Play animation -----------------------------------------------------------------

CAITaskPlayAnimation::CAITaskPlayAnimation()
    : m_bLoop(0)
{
}

CAITaskPlayAnimation::~CAITaskPlayAnimation() = default;

int CAITaskPlayAnimation::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams)
        return 0;
    const auto& params = *static_cast<const AITaskPlayAnimationParams*>(pParams);
    if (!params.sAnim)
        return 0;
    pAI->m_Movement.Stop();
    if (!pAI->SetAnimation(params.sAnim, params.bLoop != 0, 1.0f))
        return 0;
    const CString sAnim(params.sAnim);  // the record may point at m_sAnim itself
    m_sAnim = sAnim;
    m_bLoop = params.bLoop != 0 ? 1 : 0;
    CAITask::Start(pAI, pParams);
    pAI->m_bTaskLocked = m_bLoop ? 0 : 1;
    m_bDone = 0;
    m_bSucceeded = 0;
    return 1;
}

int CAITaskPlayAnimation::Resume()
{
    if (m_bLoop && m_pAI) {
        const CString sAnim = m_sAnim;
        const AITaskPlayAnimationParams params{sAnim, m_bLoop};
        return Start(m_pAI, &params);
    }
    m_bDone = 1;
    return 0;
}

void CAITaskPlayAnimation::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone || !pAI->m_sCurAnim.IsEmpty())
        return;
    EngineServer* e = g_pEngine;
    const bool bReplaced =
        e->CurrentAnimation(pAI->m_hObject) != e->FindAnimation(pAI->m_hObject, m_sAnim);
    // A looping animation of a looping task plays on. A single play ends when
    // another animation took its place, looping or not: a stop sets the
    // looping idle, and a task waiting for a loop to finish would hold the
    // character's thinking locked for good.
    if ((m_bLoop || !bReplaced) && e->GetAnimationLoop(pAI->m_hObject))
        return;
    if (bReplaced || (e->AnimationStatus(pAI->m_hObject) & 1u) != 0) {
        m_bDone = 1;
        m_bSucceeded = 1;
    }
}

bool CAITaskPlayAnimation::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    WriteCString(hWrite, m_sAnim);
    g_pEngine->WriteByte(hWrite, m_bLoop ? 1 : 0);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskPlayAnimation::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 600);
    if (!ReadCString(hRead, m_sAnim))
        return false;
    m_bLoop = g_pEngine->ReadByte(hRead) ? 1 : 0;
    ReadSaveGuard(hRead, kSource, 605);
    return true;
}

// ---- Play dialogue ------------------------------------------------------------------

CAITaskPlayDialogue::CAITaskPlayDialogue()
    : m_nDialogue(0),
      m_nDialogueFlag(0),
      m_bFace(0),
      m_bTurned(0),
      m_vOldFacing{},
      m_vPlayerPos{},
      m_bHaveOldFacing(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(DIALOGUESTATE_TURN, &CAITaskPlayDialogue::Turning, nullptr);
        s_StateMap.Set(DIALOGUESTATE_TALK, &CAITaskPlayDialogue::Talking, nullptr);
        s_StateMap.Set(DIALOGUESTATE_TURNBACK, &CAITaskPlayDialogue::TurningBack, nullptr);
        s_StateMap.DeclareStates(DIALOGUESTATE_TURNBACK + 1);
    }
}

CAITaskPlayDialogue::~CAITaskPlayDialogue() = default;

int CAITaskPlayDialogue::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams)
        return 0;
    const auto& params = *static_cast<const AITaskPlayDialogueParams*>(pParams);
    const CPlayer* pPlayer = GetFirstPlayer();
    if (!pPlayer)
        return 0;
    const CString sAnim(params.sAnim ? params.sAnim : "");
    m_sAnim = sAnim;
    m_nDialogue = params.nDialogue;
    m_nDialogueFlag = params.nDialogueFlag;
    m_bFace = params.bFace;
    m_bTurned = 0;
    pAI->m_Movement.Stop();
    CAITask::Start(pAI, pParams);
    pAI->m_bTaskLocked = 1;
    m_bDone = 0;
    m_bSucceeded = 0;
    m_vPlayerPos = AIPositionOf(pPlayer->m_hObject);
    return m_bFace ? TurnToPlayer() : Talk();
}

int CAITaskPlayDialogue::TurnToPlayer()
{
    CAIBase* pAI = m_pAI;
    const Vector v = VecSub(m_vPlayerPos, AIPositionOf(pAI->m_hObject));
    if (VecDot(v, v) < kNoTurnSqr)
        return Talk();
    if (!m_bHaveOldFacing) {
        m_vOldFacing = FacingOf(pAI);
        m_bHaveOldFacing = 1;
    }
    pAI->m_Movement.SetFacingDirection(v, 0);
    m_Timer.Start(kDialogueTurnSeconds);
    m_bTurned = 1;
    SetState(DIALOGUESTATE_TURN);
    return 1;
}

int CAITaskPlayDialogue::Talk()
{
    if (!m_pAI->SetAnimation(m_sAnim, 1, 1.0f))
        return 0;
    SetState(DIALOGUESTATE_TALK);
    return 1;
}

int CAITaskPlayDialogue::TurnBack()
{
    if (!m_bTurned)
        return 0;
    m_pAI->m_Movement.SetFacingDirection(m_vOldFacing, 0);
    m_Timer.Start(kDialogueTurnSeconds);
    SetState(DIALOGUESTATE_TURNBACK);
    return 1;
}

int CAITaskPlayDialogue::Resume()
{
    if (m_pAI && m_bTurned && TurnBack())
        return 1;
    m_bDone = 1;
    m_bSucceeded = 1;
    return 0;
}

void CAITaskPlayDialogue::Turning()
{
    if (!m_pAI || m_bDone)
        return;
    if (!m_Timer.IsDone() && !Faced(m_pAI))
        return;
    if (!Talk())
        m_bDone = 1;
}

void CAITaskPlayDialogue::Talking()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone || !pAI->m_bDialogueDone)
        return;
    pAI->SetAnimation(pAI->GetIdleAnim(), 1, 1.0f);
    const CPlayer* pPlayer = GetFirstPlayer();
    if (!pPlayer) {
        m_bDone = 1;
        m_bSucceeded = 0;
        return;
    }
    if (!pPlayer->m_bSwappedOut) {
        const Vector vNow = AIPositionOf(pPlayer->m_hObject);
        if (g_nFreezeCount != 0) {
            // A frozen player (a cinematic) has not walked off.
            m_vPlayerPos = vNow;
            return;
        }
        const Vector d = VecSub(vNow, m_vPlayerPos);
        if (VecDot(d, d) < kPlayerMovedSqr)
            return;
    }
    if (m_bTurned) {
        TurnBack();
        return;
    }
    m_bDone = 1;
    m_bSucceeded = 1;
}

void CAITaskPlayDialogue::TurningBack()
{
    if (!m_pAI || m_bDone)
        return;
    if (!m_Timer.IsDone() && !Faced(m_pAI))
        return;
    m_bDone = 1;
    m_bSucceeded = 1;
}

bool CAITaskPlayDialogue::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    m_Timer.Save(hWrite);
    WriteCString(hWrite, m_sAnim);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nDialogueFlag));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nDialogue));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bFace));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bTurned));
    e->WriteVector(hWrite, m_vOldFacing);
    e->WriteVector(hWrite, m_vPlayerPos);
    e->WriteByte(hWrite, m_bHaveOldFacing);
    return true;
}

bool CAITaskPlayDialogue::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    m_Timer.Load(hRead);
    if (!ReadCString(hRead, m_sAnim))
        return false;
    m_nDialogueFlag = e->ReadByte(hRead);
    m_nDialogue = static_cast<int32_t>(e->ReadDWord(hRead));
    m_bFace = e->ReadByte(hRead);
    m_bTurned = e->ReadByte(hRead);
    e->ReadVector(hRead, &m_vOldFacing);
    e->ReadVector(hRead, &m_vPlayerPos);
    m_bHaveOldFacing = e->ReadByte(hRead);
    return true;
}

// ---- Death --------------------------------------------------------------------

CAITaskDeath::~CAITaskDeath() = default;

int CAITaskDeath::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams || !g_pEngine)
        return 0;
    EngineServer* e = g_pEngine;
    const auto& params = *static_cast<const AITaskDeathParams*>(pParams);
    CAITask::Start(pAI, pParams);
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(0, 0);

    const Vector vPos = AIPositionOf(pAI->m_hObject);
    const CString sSound = pAI->GetDeathSound();
    if (!sSound.IsEmpty()) {
        const float fRadius = pAI->GetAttributeFloat("PainDeathRadius", 1000.0f);
        if (pAI->GetAttributeInt("PainDeathLocal", 0))
            PlaySoundLocal(sSound, fRadius, 4, 0, 100);
        else
            PlaySoundFromPos(vPos, sSound, fRadius, 4, false, false, false, 100);
    }
    if (!pAI->m_sSpawnObject.IsEmpty()) {
        Rotation rRot;
        e->GetOrientation(pAI->m_hObject, &rRot);
        SpawnObjectFromString(pAI->m_sSpawnObject, vPos, rRot, pAI->m_vSpawnObjectVel);
    }
    if (const ObjHandle hWeapon = pAI->m_hWeapon.m_hTarget) {
        pAI->m_hWeapon.Unlink();
        e->DeleteObject(hWeapon);
    }
    const char* sGiven = params.sDeathFx ? params.sDeathFx : "";
    if (params.bUseFx || pAI->m_Damage.GetKillerTotem() != kActorNoTotem) {
        pAI->PlayDeathFX(sGiven);
    } else {
        const CString sFx = pAI->GetAttributeString("DeathFX", "GenericDeath");
        pAI->PlayDeathFX(sFx);
    }
    // The clients show the death through the effect; the object goes now.
    e->DeleteObject(pAI->m_hObject);
    return 1;
}

void CAITaskDeath::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !AICharacterAnimationDone(pAI))
        return;
    const ObjHandle hObject = pAI->m_hObject;
    // A started dead task has ended this one: nothing of it is touched after.
    if (!pAI->StartTask(AITASK_DEAD, nullptr, 0))
        g_pEngine->DeleteObject(hObject);
}

// ---- Dead ---------------------------------------------------------------------

CAITaskDead::~CAITaskDead() = default;

int CAITaskDead::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !g_pEngine)
        return 0;
    CAITask::Start(pAI, pParams);
    m_Timer.Start(kDeadBodySeconds);
    pAI->m_bTaskLocked = 1;
    g_pEngine->SetObjFlags(pAI->m_hObject,
                           g_pEngine->GetObjFlags(pAI->m_hObject) & ~kDeadClearedFlags);
    return 1;
}

void CAITaskDead::Update()
{
    CAIBase* pAI = m_pAI;
    EngineServer* e = g_pEngine;
    if (!pAI || !e)
        return;
    if (m_Timer.IsDone()) {
        e->DeleteObject(pAI->m_hObject);
        return;
    }
    // A linear fade over the body's time, never more visible than it was.
    const float fAlpha = 1.0f - m_Timer.GetElapsed() / kDeadBodySeconds;
    const auto fade = [e, fAlpha](ObjHandle hObject) {
        if (!hObject)
            return;
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        e->GetColor(hObject, &r, &g, &b, &a);
        e->SetColor(hObject, r, g, b, std::min(a, fAlpha));
    };
    fade(pAI->m_hObject);
    for (CILinkList::Position pos = pAI->m_Accessories.GetHeadPosition(); pos;)
        if (const CILink* pLink = pAI->m_Accessories.GetNext(pos))
            fade(pLink->m_hTarget);
}

bool CAITaskDead::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    SaveGuardedTimer(hWrite, m_Timer);
    return true;
}

bool CAITaskDead::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    LoadGuardedTimer(hRead, m_Timer, 1016, 1020);
    return true;
}

// ---- Pain ---------------------------------------------------------------------

CAITaskPain::~CAITaskPain() = default;

int CAITaskPain::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI)
        return 0;
    pAI->m_Movement.Stop();
    if (!pAI->SetAnimation("RecoilFront", 0, 1.0f))
        return 0;
    const CString sPain = pAI->GetPainSound();
    pAI->PlayDialogueSound(sPain, pAI->GetAttributeInt("PainDeathLocal", 0) != 0, true, false);
    CAITask::Start(pAI, pParams);
    return AITaskRunning(this, 1);
}

void CAITaskPain::Update()
{
    if (!m_pAI || m_bDone || !AICharacterAnimationDone(m_pAI))
        return;
    m_bDone = 1;
    m_bSucceeded = 1;
}

// ---- Be summoned ----------------------------------------------------------------

CAITaskBeSummoned::CAITaskBeSummoned()
    : m_nSummonAnim(-1),
      m_bOldInvulnerable(0),
      m_bHoldsInvulnerable(0)
{
}

CAITaskBeSummoned::~CAITaskBeSummoned()
{
    CAITaskBeSummoned::End();
}

int CAITaskBeSummoned::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !g_pEngine)
        return 0;
    pAI->m_Movement.Stop();
    if (!pAI->SetAnimation("Summon", 0, 1.0f))
        return 0;
    m_nSummonAnim = g_pEngine->FindAnimation(pAI->m_hObject, "Summon");
    const auto* psFx = static_cast<const char* const*>(pParams);
    CString sFx;
    if (psFx && *psFx && **psFx)
        sFx = *psFx;
    else
        sFx = pAI->GetAttributeString("SummonFX", "AnubisSummon");
    CreateClientFXOnObject(pAI->m_hObject, sFx, 2);
    CAITask::Start(pAI, pParams);
    m_bOldInvulnerable = pAI->m_bInvulnerable ? 1 : 0;
    m_bHoldsInvulnerable = 1;
    pAI->m_bInvulnerable = 1;
    pAI->m_Damage.SetInvulnerable(true);
    return AITaskRunning(this, 1);
}

void CAITaskBeSummoned::End()
{
    if (m_bHoldsInvulnerable && m_pAI) {
        m_pAI->m_bInvulnerable = m_bOldInvulnerable ? 1 : 0;
        m_pAI->m_Damage.SetInvulnerable(m_bOldInvulnerable != 0);
    }
    m_bHoldsInvulnerable = 0;
    CAITask::End();
}

void CAITaskBeSummoned::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone || !pAI->m_sCurAnim.IsEmpty())
        return;
    EngineServer* e = g_pEngine;
    if (e->CurrentAnimation(pAI->m_hObject) != m_nSummonAnim ||
        (e->AnimationStatus(pAI->m_hObject) & 1u) != 0) {
        m_bDone = 1;
        m_bSucceeded = 1;
        return;
    }
    const auto nKey = static_cast<uint32_t>(MODELKEY_ACTIVATE);
    if (pAI->m_ModelKeys.Test(nKey)) {
        pAI->m_ModelKeys.Clear(nKey);
        e->SetObjFlags(pAI->m_hObject,
                       e->GetObjFlags(pAI->m_hObject) | OBJFLAG_VISIBLE | OBJFLAG_SHADOW);
    }
}

bool CAITaskBeSummoned::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nSummonAnim));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOldInvulnerable));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskBeSummoned::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 1360);
    m_nSummonAnim = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_bOldInvulnerable = g_pEngine->ReadByte(hRead);
    m_bHoldsInvulnerable = m_pAI ? 1 : 0;
    ReadSaveGuard(hRead, kSource, 1365);
    return true;
}

// ---- Warning ------------------------------------------------------------------

CAITaskWarning::~CAITaskWarning() = default;

int CAITaskWarning::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pAI->m_hTarget.m_hTarget ||
        !ObjectDerivesFrom(pAI->m_hTarget.m_hTarget, "CPlayer"))
        return 0;
    const int32_t nType = HeldWeaponType(pAI);
    if (nType > 0) {
        const bool bGun = nType != WEAPON_BASEBALLBAT;
        if (!pAI->SetAnimation(bGun ? "GunPoint" : "PointMeleeWeapon", 0, 1.0f))
            return 0;
    }
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(1, 1);
    m_Timer.Start(pAI->GetAttributeFloat("WarningTime", 5.0f));
    CAITask::Start(pAI, pParams);
    pAI->m_bTaskLocked = 0;
    m_bDone = 0;
    return 1;
}

void CAITaskWarning::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (m_Timer.IsDone()) {
        m_bDone = 1;
        if (!pAI->RespondNonHolster()) {
            const CString sLine = pAI->GetNonHolsterSound();
            pAI->SpeakLine(sLine);
            pAI->SetMood(AIMOOD_AGGRESSIVE);
        }
        return;
    }
    const CPlayer* pPlayer =
        pAI->m_hTarget.m_hTarget && ObjectDerivesFrom(pAI->m_hTarget.m_hTarget, "CPlayer")
            ? static_cast<const CPlayer*>(CActor::FromHandle(pAI->m_hTarget.m_hTarget))
            : nullptr;
    if (!pPlayer || pAI->m_nTargetVisibility == TARGETVIS_NONE) {
        m_bDone = 1;
        return;
    }
    if (pPlayer->m_nHeldItem == kHeldGun)
        return;
    pAI->RespondHolster();
    m_bDone = 1;
}

bool CAITaskWarning::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    SaveGuardedTimer(hWrite, m_Timer);
    return true;
}

bool CAITaskWarning::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    LoadGuardedTimer(hRead, m_Timer, 1848, 1852);
    return true;
}

// ---- Taunt --------------------------------------------------------------------

CAITaskTaunt::~CAITaskTaunt() = default;

int CAITaskTaunt::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !g_pEngine)
        return 0;
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(1, 1);
    const int32_t nType = HeldWeaponType(pAI);
    bool bPlays = false;
    if (nType > 0)
        bPlays = pAI->SetAnimation(nType == WEAPON_BASEBALLBAT ? "PointMeleeWeapon" : "TauntGun", 1,
                                   1.0f) != 0;
    else
        bPlays = pAI->SetAnimation((crt::Rand() % 2) == 0 ? "Taunt2" : "Taunt1", 1, 1.0f) ||
                 pAI->SetAnimation("Taunt", 1, 1.0f);
    if (!bPlays)
        return 0;
    const CString sLine = pAI->GetTauntSound();
    if (!sLine.IsEmpty()) {
        if (!pAI->m_hDialogueSound) {
            // The line becomes the character's dialogue sound: the task lasts
            // as long as the line, and the actor's end of speech applies.
            const float fRadius = pAI->m_fSoundRadius;
            const uint32_t nPriority = pAI->m_nSoundPriority;
            pAI->m_fSoundRadius = 2500.0f;
            pAI->m_nSoundPriority = 0;
            pAI->PlayDialogueSound(sLine, false, true, false);
            pAI->m_fSoundRadius = fRadius;
            pAI->m_nSoundPriority = nPriority;
        } else {
            PlaySoundFromObject(pAI->m_hObject, sLine, 2500.0f, 0, false, false, false, 100);
            if (const MessageHandle h = g_pEngine->BeginClientMessage(0, SMSG_ACTOR_SPEAKING)) {
                g_pEngine->WriteObject(h, pAI->m_hObject);
                g_pEngine->FinishMessage(h);
            }
        }
    }
    CAITask::Start(pAI, pParams);
    return AITaskRunning(this, 1);
}

void CAITaskTaunt::Update()
{
    if (!m_pAI || m_bDone || !SoundDone(m_pAI->m_hDialogueSound))
        return;
    m_bDone = 1;
    m_bSucceeded = 1;
}

// ---- Taken hostage -----------------------------------------------------------------

CAITaskTakenHostage::CAITaskTakenHostage()
    : m_bOldRun(0),
      m_bHoldsRun(0)
{
}

CAITaskTakenHostage::~CAITaskTakenHostage()
{
    CAITaskTakenHostage::End();
}

int CAITaskTakenHostage::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !g_pEngine)
        return 0;
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget)
        return 0;
    Vector vOwn{}, vOther{};
    g_pEngine->GetExtents(pAI->m_hObject, &vOwn);
    g_pEngine->GetExtents(hTarget, &vOther);
    const float a = 2.0f * std::sqrt(vOwn.x * vOwn.x + vOwn.z * vOwn.z) +
                    std::sqrt(vOther.x * vOther.x + vOther.z * vOther.z);
    m_bOldRun = pAI->m_bRun;
    const auto* pbRun = static_cast<const int32_t*>(pParams);
    pAI->m_bRun = (!pbRun || *pbRun) ? 1 : 0;
    const Rotation rIdentity{0.0f, 0.0f, 0.0f, 1.0f};
    if (!pAI->m_Movement.MoveToObject(hTarget, 1, &rIdentity, a, 2.0f * a)) {
        if (pAI->m_pBrain)
            pAI->m_pBrain->m_bIdleFlag = 0;
        pAI->m_bRun = m_bOldRun;
        return 0;
    }
    CAITask::Start(pAI, pParams);
    m_bHoldsRun = 1;
    pAI->m_Movement.SetFaceTarget(0, 0);
    pAI->m_bTaskLocked = 0;
    m_bDone = 0;
    return 1;
}

void CAITaskTakenHostage::End()
{
    if (m_bHoldsRun && m_pAI)
        m_pAI->m_bRun = m_bOldRun;
    m_bHoldsRun = 0;
    CAITask::End();
}

void CAITaskTakenHostage::Update()
{
    if (!m_pAI || m_bDone)
        return;
    if (!m_pAI->m_hTarget.m_hTarget || m_pAI->m_Movement.m_bFailed)
        m_bDone = 1;
}

bool CAITaskTakenHostage::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOldRun));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskTakenHostage::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 1950);
    m_bOldRun = g_pEngine->ReadByte(hRead);
    m_bHoldsRun = m_pAI ? 1 : 0;
    ReadSaveGuard(hRead, kSource, 1954);
    return true;
}

// ---- Holster and pull weapon --------------------------------------------------------

CAITaskHolsterWeapon::~CAITaskHolsterWeapon() = default;

int CAITaskHolsterWeapon::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pAI->m_hWeapon.m_hTarget || !pAI->SetAnimation("Holster", 0, 1.0f))
        return 0;
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(0, 0);
    CAITask::Start(pAI, pParams);
    pAI->m_bTaskLocked = 1;
    return 1;
}

void CAITaskHolsterWeapon::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone || !AICharacterAnimationDone(pAI))
        return;
    if (const ObjHandle hWeapon = pAI->m_hWeapon.m_hTarget) {
        pAI->m_hWeapon.Unlink();
        g_pEngine->DeleteObject(hWeapon);
    }
    m_bDone = 1;
    m_bSucceeded = 1;
}

CAITaskPullWeapon::~CAITaskPullWeapon() = default;

int CAITaskPullWeapon::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams || pAI->m_hWeapon.m_hTarget || !pAI->SetAnimation("UnHolster", 0, 1.0f))
        return 0;
    const BaseClass* pWeapon =
        CreateWeapon(*static_cast<const uint8_t*>(pParams), pAI->m_hObject, "RightHand");
    if (!pWeapon) {
        pAI->m_sCurAnim = "";
        return 0;
    }
    pAI->m_hWeapon.Link(pAI->m_hObject, pWeapon->m_hObject);
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(0, 0);
    CAITask::Start(pAI, pParams);
    pAI->m_bTaskLocked = 1;
    return 1;
}

void CAITaskPullWeapon::Update()
{
    if (!m_pAI || m_bDone || !AICharacterAnimationDone(m_pAI))
        return;
    m_bDone = 1;
    m_bSucceeded = 1;
}
