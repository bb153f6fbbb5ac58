#include "AI/AIAttackTasks.h"

#include "AI/AIActionTasks.h"
#include "AI/AIBase.h"
#include "AI/AIMovement.h"
#include "AI/AIUtilities.h"
#include "Framework/BaseClass.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SaveGuard.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Player/Weapon.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"

#include <runtime/CrtRandom.h>

namespace {

// The guard messages of the task blocks name the task family's source.
constexpr const char* kSource = "AIBaseTasks";
// How long a cast stands still when the model lacks the cast animation.
constexpr float kStaticCastSeconds = 0.6f;

template <class T>
CAITask* MakeTask()
{
    return new T();
}

[[maybe_unused]] const bool s_bRegistered = [] {
    g_AITaskFactories[AITASK_FIREWEAPON] = &MakeTask<CAITaskFireWeapon>;
    g_AITaskFactories[AITASK_MELEE] = &MakeTask<CAITaskMelee>;
    g_AITaskFactories[AITASK_CAST] = &MakeTask<CAITaskCast>;
    return true;
}();

bool AnimationFinished(ObjHandle hObject)
{
    return g_pEngine && hObject && (g_pEngine->AnimationStatus(hObject) & 1u) != 0;
}

CWeapon* HeldWeapon(const CAIBase* pAI)
{
    return pAI && pAI->m_hWeapon.m_hTarget ? CWeapon::FromHandle(pAI->m_hWeapon.m_hTarget)
                                           : nullptr;
}

bool IsGun(int32_t nType)
{
    return nType == WEAPON_PISTOL || nType == WEAPON_SHOTGUN || nType == WEAPON_ASSAULTRIFLE ||
           nType == WEAPON_GRENADELAUNCHER;
}

// Takes a model key the character's animation sent -> true when it had come.
bool TakeModelKey(CAIBase* pAI, int nKey)
{
    const auto nBit = static_cast<uint32_t>(nKey);
    if (!pAI->m_ModelKeys.Test(nBit))
        return false;
    pAI->m_ModelKeys.Clear(nBit);
    return true;
}

// Runs an embedded turning step for one frame (started again when it is not
// running, as after a load, which does not store it).
void RunFaceTarget(CAITaskFaceTarget& face, CAIBase* pAI)
{
    if (!face.m_pAI)
        face.Start(pAI, nullptr);
    face.Update();
    face.UpdateState();
    face.PostUpdate();
}

// One frame of the turning step -> 0 while it turns, 1 once it faces the
// target, -1 when it gave up.
int TurnStep(CAITaskFaceTarget& face, CAIBase* pAI)
{
    RunFaceTarget(face, pAI);
    if (!face.IsDone())
        return 0;
    return face.Succeeded() ? 1 : -1;
}

}  // namespace

// ---- Fire weapon --------------------------------------------------------------

CAITaskFireWeapon::CAITaskFireWeapon()
    : m_nShots(1),
      m_bFast(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(FIRESTATE_AIM, &CAITaskFireWeapon::Aim, nullptr);
        s_StateMap.Set(FIRESTATE_FIRE, &CAITaskFireWeapon::Firing, nullptr);
        s_StateMap.Set(FIRESTATE_RELOAD, &CAITaskFireWeapon::Reloading, nullptr);
        s_StateMap.DeclareStates(FIRESTATE_RELOAD + 1);
    }
}

CAITaskFireWeapon::~CAITaskFireWeapon()
{
    CAITaskFireWeapon::End();
}

int CAITaskFireWeapon::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI)
        return 0;
    const CWeapon* pWeapon = HeldWeapon(pAI);
    if (!pWeapon || !IsGun(pWeapon->m_nWeaponType))
        return 0;
    const auto* pnShots = static_cast<const uint8_t*>(pParams);
    m_nShots = pnShots ? *pnShots : 1;
    if (!m_FaceTarget.Start(pAI, nullptr))
        return 0;
    CAITask::Start(pAI, pParams);
    SetState(FIRESTATE_AIM);
    m_bFast = m_nShots > 1 ? 1 : 0;
    return AITaskRunning(this, 1);
}

void CAITaskFireWeapon::End()
{
    // The turning step is ended with its owner: it must not clear the lock
    // of a later task when this one is deleted.
    if (m_FaceTarget.m_pAI)
        m_FaceTarget.End();
    CAITask::End();
}

void CAITaskFireWeapon::Aim()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    const int nTurn = TurnStep(m_FaceTarget, pAI);
    if (nTurn == 0)
        return;
    if (nTurn < 0) {
        m_bDone = 1;
        m_bSucceeded = 0;
        return;
    }
    BeginFire();  // a refused start is tried again on the next update
}

int CAITaskFireWeapon::BeginFire()
{
    CAIBase* pAI = m_pAI;
    const bool bPlays = (m_bFast && pAI->SetAnimation("GunFireFast", 0, 1.0f)) ||
                        pAI->SetAnimation("GunFire", 0, 1.0f);
    if (!bPlays)
        return 0;
    SetState(FIRESTATE_FIRE);
    return 1;
}

void CAITaskFireWeapon::Firing()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    CWeapon* pWeapon = HeldWeapon(pAI);
    if (!pWeapon || !pAI->m_hTarget.m_hTarget) {
        m_bDone = 1;
        m_bSucceeded = 0;
        return;
    }
    pWeapon->m_bAIFire = 1;
    if (TakeModelKey(pAI, MODELKEY_FIRE)) {
        pWeapon->m_bAIFire = 0;
        const Vector& v = pAI->m_vTargetPos;
        pWeapon->FireAt(v.x, v.y, v.z, 1);
        if (m_nShots > 0)
            --m_nShots;
        --pWeapon->m_nAmmo;
        return;
    }
    if (!AICharacterAnimationDone(pAI) || !AnimationFinished(pWeapon->m_hObject))
        return;
    if (pWeapon->m_nAmmo <= 0) {
        BeginReload();
    } else if (m_nShots > 0) {
        BeginFire();
    } else {
        m_bDone = 1;
        m_bSucceeded = 1;
    }
}

void CAITaskFireWeapon::BeginReload()
{
    m_pAI->SetAnimation("Reload", 0, 1.0f);
    SetState(FIRESTATE_RELOAD);
}

void CAITaskFireWeapon::Reloading()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    CWeapon* pWeapon = HeldWeapon(pAI);
    if (!pWeapon) {
        m_bDone = 1;
        m_bSucceeded = 0;
        return;
    }
    if (!AICharacterAnimationDone(pAI))
        return;
    pWeapon->m_nAmmo = pWeapon->GetInt("Ammo", 6);
    m_bDone = 1;
    m_bSucceeded = 1;
}

bool CAITaskFireWeapon::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, m_nShots);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bFast));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskFireWeapon::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 1658);
    m_nShots = g_pEngine->ReadByte(hRead);
    m_bFast = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 1664);
    return true;
}

// ---- Melee --------------------------------------------------------------------

CAITaskMelee::~CAITaskMelee() = default;

int CAITaskMelee::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI)
        return 0;
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(1, 1);
    pAI->m_ModelKeys.Clear(static_cast<uint32_t>(MODELKEY_FIRE));
    const bool bSecond = (crt::Rand() % 2) == 0;
    const char* sAnim = HeldWeapon(pAI) ? (bSecond ? "MeleeWeaponAttack2" : "MeleeWeaponAttack1")
                                        : (bSecond ? "Punch2" : "Punch1");
    if (!pAI->SetAnimation(sAnim, 0, 1.0f))
        return 0;
    CAITask::Start(pAI, pParams);
    return AITaskRunning(this, 1);
}

void CAITaskMelee::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (TakeModelKey(pAI, MODELKEY_FIRE)) {
        const CWeapon* pWeapon = HeldWeapon(pAI);
        const float fAmount = pWeapon ? static_cast<float>(pWeapon->GetInt("MeleeDamage", -5))
                                      : pAI->GetPunchDamage();
        pAI->MeleeStrike(pAI->m_fMaxAttackRange, fAmount);
    }
    if (AICharacterAnimationDone(pAI)) {
        m_bDone = 1;
        m_bSucceeded = 1;
    }
}

int CAITaskMelee::Resume()
{
    if (m_pAI && !m_bDone)
        return 1;
    return CAITask::Resume();
}

// ---- Cast ---------------------------------------------------------------------

CAITaskCast::CAITaskCast()
    : m_vPoint{},
      m_bOnSelf(0),
      m_bTimed(0),
      m_nCastAnim(-1),
      m_bOwnsInstance(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(CASTSTATE_AIM, &CAITaskCast::Aim, nullptr);
        s_StateMap.Set(CASTSTATE_CAST, &CAITaskCast::Casting, nullptr);
        s_StateMap.DeclareStates(CASTSTATE_CAST + 1);
    }
}

CAITaskCast::~CAITaskCast()
{
    CAITaskCast::End();
    m_TargetLink.Unlink();
}

int CAITaskCast::Start(CAIBase* pAI, const void* pParams)
{
    m_bOnSelf = 0;
    m_bTimed = 0;
    if (!pAI || !pParams)
        return 0;
    const AITaskCastParams& params = *static_cast<const AITaskCastParams*>(pParams);
    if (!params.sTalentKey || !*params.sTalentKey || pAI->m_CastingSpell.m_hTarget)
        return 0;
    const CSpellDef* pDef = FindSpellDef(params.sTalentKey);
    if (!pDef)
        return 0;
    if (pAI->m_bSuppressed && !params.bForce &&
        (pAI->m_nSuppressTotem == 10 || pAI->m_nSuppressTotem == pDef->m_nTotem))
        return 0;
    m_sTalentKey = params.sTalentKey;
    m_vPoint = params.vPoint;
    CAITask::Start(pAI, pParams);
    if (params.hTarget && params.hTarget != pAI->m_hObject) {
        m_TargetLink.Link(pAI->m_hObject, params.hTarget);
        if (!m_FaceTarget.Start(pAI, nullptr)) {
            CAIState::End();
            return 0;
        }
        SetState(CASTSTATE_AIM);
    } else {
        m_bOnSelf = params.hTarget ? 1 : 0;
        if (!BeginCast()) {
            CAIState::End();
            return 0;
        }
    }
    return AITaskRunning(this, 1);
}

void CAITaskCast::End()
{
    if (m_FaceTarget.m_pAI)
        m_FaceTarget.End();
    if (CAIBase* pAI = m_pAI; pAI && m_bOwnsInstance) {
        CSpellInst* pInst = CSpellInst::FromHandle(pAI->m_CastingSpell.m_hTarget);
        if (pInst && pInst->m_nState == SPELLSTATE_CAST) {
            pInst->OnRemove();
            pInst->Remove();
            pAI->m_CastingSpell.Unlink();
        }
    }
    m_bOwnsInstance = 0;
    CAITask::End();
}

int CAITaskCast::Resume()
{
    if (!m_bDone && ((m_nState == CASTSTATE_CAST && m_bOwnsInstance) ||
                     (m_nState == CASTSTATE_AIM && m_TargetLink.m_hTarget)))
        return 1;
    return CAITask::Resume();
}

void CAITaskCast::Aim()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    const int nTurn = TurnStep(m_FaceTarget, pAI);
    if (nTurn == 0)
        return;
    if (nTurn < 0 || !BeginCast()) {
        m_bDone = 1;
        m_bSucceeded = 0;
    }
}

int CAITaskCast::BeginCast()
{
    CAIBase* pAI = m_pAI;
    EngineServer* e = g_pEngine;
    if (!pAI || !e)
        return 0;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    e->GetPosition(pAI->m_hObject, &rec.m_vPos);
    const ClassHandle hClass = e->FindClass("CSpellInst");
    if (!hClass) {
        if (g_pServerShell)
            g_pServerShell->BroadcastConsoleText("GetClass failed in %s on line %d", kSource,
                                                 kCastClassLine);
        return 0;
    }
    pAI->m_CastingSpell.Unlink();
    const ObjHandle hInst = SpawnObjectHandle(hClass, &rec);
    if (!hInst)
        return 0;
    pAI->m_CastingSpell.Link(pAI->m_hObject, hInst);
    CSpellInst* pInst = CSpellInst::FromHandle(hInst);
    const ObjHandle hTarget = m_bOnSelf ? pAI->m_hObject : m_TargetLink.m_hTarget;
    if (!pInst ||
        !pInst->Setup(m_sTalentKey, pAI->m_hObject, pAI->m_hObject, hTarget, &m_vPoint, false)) {
        if (pInst) {
            pInst->OnRemove();
            pInst->Remove();
        } else {
            e->DeleteObject(hInst);
        }
        pAI->m_CastingSpell.Unlink();
        return 0;
    }
    m_bOwnsInstance = 1;
    pInst->StartCast();

    CAIStateMovement& movement = pAI->m_Movement;
    movement.Stop();
    const CSpellDef* pDef = pInst->GetDef();
    if (pDef && pDef->m_nSpellType != SPELLTYPE_SELF) {
        Vector vAim = m_vPoint;
        if (hTarget) {
            Vector vTarget{};
            e->GetPosition(hTarget, &vTarget);
            vAim = VecAdd(vTarget, m_vPoint);
            movement.SetFaceTarget(1, 1);
        }
        movement.FacePoint(vAim, 1);
    }
    movement.SetSpeedScale(0.0f);

    const char* sAnim = pDef && !pDef->m_sAICastAni.empty() ? pDef->m_sAICastAni.c_str() : "Cast_1";
    if (pAI->SetAnimation(sAnim, 0, 1.0f)) {
        m_nCastAnim = e->FindAnimation(pAI->m_hObject, sAnim);
    } else {
        pAI->SetAnimation("static_model", 0, 1.0f);
        m_Timer.Start(kStaticCastSeconds);
        m_bTimed = 1;
        m_nCastAnim = -1;
    }
    SetState(CASTSTATE_CAST);
    return 1;
}

void CAITaskCast::Casting()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (m_bTimed) {
        if (!m_Timer.IsDone())
            return;
    } else if (!pAI->m_sCurAnim.IsEmpty() ||
               (g_pEngine->CurrentAnimation(pAI->m_hObject) == m_nCastAnim &&
                !AICharacterAnimationDone(pAI))) {
        return;
    }
    // The instance goes on by itself.
    pAI->m_CastingSpell.Unlink();
    m_bOwnsInstance = 0;
    m_bDone = 1;
    m_bSucceeded = 1;
}

bool CAITaskCast::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    WriteCString(hWrite, m_sTalentKey);
    e->WriteObject(hWrite, m_TargetLink.m_hTarget);
    e->WriteVector(hWrite, m_vPoint);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bOnSelf));
    m_Timer.Save(hWrite);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bTimed));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nCastAnim));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskCast::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, kSource, 2514);
    if (!ReadCString(hRead, m_sTalentKey))
        return false;
    const ObjHandle hTarget = e->ReadObject(hRead);
    m_TargetLink.Unlink();
    if (hTarget && m_pAI)
        m_TargetLink.Link(m_pAI->m_hObject, hTarget);
    e->ReadVector(hRead, &m_vPoint);
    m_bOnSelf = e->ReadByte(hRead);
    m_Timer.Load(hRead);
    m_bTimed = e->ReadByte(hRead);
    m_nCastAnim = static_cast<int32_t>(e->ReadDWord(hRead));
    ReadSaveGuard(hRead, kSource, 2528);
    // A cast loaded in its cast phase still owns the instance of its link.
    m_bOwnsInstance =
        m_pAI && m_nState == CASTSTATE_CAST && m_pAI->m_CastingSpell.m_hTarget ? 1 : 0;
    return true;
}
