#include "Characters/AIRobotBrain.h"

#include "AI/AIPhysicalTasks.h"
#include "Actors/Actor.h"
#include "Framework/SaveGuard.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"

#include <ObjectBank.h>

namespace {

constexpr char kSource[] = "AIRobotBrain";

// The talent bits that make a learned talent an attack or a defence.
constexpr uint32_t kAttackTalentBits =
    SPELLBIT_TARGET_HEALTH | SPELLBIT_TARGET_KESMIR | SPELLBIT_TARGET_MELEE_HEALTH_DAMAGE |
    SPELLBIT_TARGET_MELEE_KESMIR_DAMAGE | SPELLBIT_PROJECTILE | SPELLBIT_TARGET | SPELLBIT_POINT;
constexpr uint32_t kDefenceTalentBits = SPELLBIT_CASTER_SPEED | SPELLBIT_INVISIBILITY |
                                        SPELLBIT_SHIELD | SPELLBIT_SELF | SPELLBIT_SUPPRESSION |
                                        SPELLBIT_PUSH;
static_assert(kAttackTalentBits == 0x1C00AA && kDefenceTalentBits == 0x1A0A100);

// Each pass of learning starts both weights here and raises them by the step
// for every talent of the kind.
constexpr float kLearnBaseWeight = 0.4f;
constexpr float kLearnWeightStep = 0.2f;

// The robot A's charge: no stop at the end, every actor within the radius
// hurt where it ends (the robot too).
constexpr AITaskChargeParams kRobotCharge{0, 2, 150.0f};

}  // namespace

// ---- Every robot -------------------------------------------------------------------

int CAIRobotBrain::ReactMoodAggressive()
{
    return GiveWayReactMoodAggressive(*this);
}

int CAIRobotBrain::BeginRobotPatrol(int32_t nState)
{
    if (!m_pAI || MoodLocked(AIMOOD_PATROL))
        return 0;
    m_pAI->m_bNoRetreat = 1;
    m_pAI->m_bRun = 1;
    return EnterMood(AIMOOD_PATROL, nState);
}

void CAIRobotBrain::PursueFarTarget()
{
    if (!BeginChase() && !BeginFallBack())
        BeginMoodAggressive();
}

// ---- A: the charger ------------------------------------------------------------------

CAIRobotABrain::CAIRobotABrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ROBOTSTATE_CHARGE_FIGHT, &CAIRobotABrain::UpdateChargeFight, nullptr);
        s_StateMap.Set(ROBOTSTATE_CHARGE_PATROL, &CAIRobotABrain::UpdateChargePatrol, nullptr);
        s_StateMap.Set(ROBOTSTATE_CHARGING, &CAIRobotABrain::UpdateCharging, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIRobotABrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(ROBOTSTATE_CHARGE_FIGHT);
}

int CAIRobotABrain::BeginMoodPatrol()
{
    return BeginRobotPatrol(ROBOTSTATE_CHARGE_PATROL);
}

int CAIRobotABrain::StartCharge()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !pAI->m_hTarget.m_hTarget || !pAI->StartTask(AITASK_CHARGE, &kRobotCharge, 0))
        return 0;
    return EnterState(ROBOTSTATE_CHARGING);
}

void CAIRobotABrain::UpdateChargeFight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    float fGap = 0.0f;
    if (m_nState != ROBOTSTATE_CHARGE_FIGHT || !ChooseFightAgainstTarget(*this, &fGap))
        return;
    if (fGap > pAI->GetAttributeLength("ChargeMaxRange", 500.0f)) {
        PursueFarTarget();
        return;
    }
    const int32_t nVisibility = pAI->m_nTargetVisibility;
    if (nVisibility == TARGETVIS_FULL && StartCharge())
        return;
    if (nVisibility != TARGETVIS_FULL && nVisibility != TARGETVIS_TOP && BeginCloseIn())
        return;
    if (fGap < pAI->GetAttributeLength("ChargeMinRange", 250.0f) && !BeginFallBack() && !BeginFlee())
        return;
    if (m_CircleTimer.IsDone() && pAI->GetAttributeFloat("CircleChance", 0.5f) > BrainDraw())
        BeginCircle();
}

void CAIRobotABrain::UpdateChargePatrol()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != ROBOTSTATE_CHARGE_PATROL)
        return;
    if (VisibleTarget()) {
        ChooseAttackModeForTarget();
        if (!m_pAI)
            return;
        CloseRangeMode();
        if (m_AttackTimer.IsDone() && pAI->m_nTargetVisibility == TARGETVIS_FULL &&
            pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw() && StartCharge())
            return;
    }
    FollowPatrolRoute();
}

void CAIRobotABrain::UpdateCharging()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !pAI->IsTaskDone())
        return;
    if (!pAI->TaskSucceeded()) {
        BackToMood();
        return;
    }
    // The charge connected: the robot breaks apart without a word to the
    // clients about its health.
    CDamage& damage = pAI->GetDamage();
    damage.SetNotify(false);
    damage.SetHealth(0.0f, 0, false);
}

// ---- B: the distance keeper ---------------------------------------------------------

CAIRobotBBrain::CAIRobotBBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ROBOTSTATE_KEEP_DISTANCE, &CAIRobotBBrain::UpdateKeepDistance, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIRobotBBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(ROBOTSTATE_KEEP_DISTANCE);
}

void CAIRobotBBrain::UpdateKeepDistance()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    float fGap = 0.0f;
    if (m_nState != ROBOTSTATE_KEEP_DISTANCE || !ChooseFightAgainstTarget(*this, &fGap))
        return;
    if (fGap > pAI->m_fMaxAttackRange) {
        PursueFarTarget();
        return;
    }
    if (m_AttackTimer.IsDone() && pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw() &&
        BeginAttack())
        return;
    const int32_t nVisibility = pAI->m_nTargetVisibility;
    if (nVisibility != TARGETVIS_FULL && nVisibility != TARGETVIS_TOP && BeginCloseIn())
        return;
    if (fGap < pAI->GetAttributeLength("FistMaxRange", 50.0f))
        BeginFallBack();
    if (m_CircleTimer.IsDone() && pAI->GetAttributeFloat("CircleChance", 0.5f) > BrainDraw())
        BeginCircle();
}

// ---- C: the learner ---------------------------------------------------------------------

CAIRobotCBrain::CAIRobotCBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ROBOTSTATE_LEARNING_FIGHT, &CAIRobotCBrain::UpdateLearningFight, nullptr);
        s_StateMap.Set(ROBOTSTATE_LEARNING_PATROL, &CAIRobotCBrain::UpdateLearningPatrol, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIRobotCBrain::Start(CAIBase* pAI, const void* pParams)
{
    if (!CAIBrain::Start(pAI, pParams) || !pAI)
        return 0;
    pAI->m_fMinAttackRange = 150.0f;
    m_nMaxLearned = pAI->GetAttributeInt("MaxSpells", 3);
    m_nBaseProfiles = pAI->m_ActionProfiles.GetCount();
    m_nProfileCount = 0;
    m_nExcess = 0;
    return 1;
}

int CAIRobotCBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(ROBOTSTATE_LEARNING_FIGHT);
}

int CAIRobotCBrain::BeginMoodPatrol()
{
    return BeginRobotPatrol(ROBOTSTATE_LEARNING_PATROL);
}

void CAIRobotCBrain::LearnTalents()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    float fAttack = kLearnBaseWeight;
    float fDefence = kLearnBaseWeight;
    // Handles first: the list is the perception's and may change under a
    // talent's set-up.
    ObjHandle aTalents[kAIMaxIncomingTalents];
    const int nTalents = IncomingTalentHandles(*pAI, aTalents, kAIMaxIncomingTalents);
    for (int i = 0; i < nTalents; ++i) {
        const CSpellInst* pInst = CSpellInst::FromHandle(aTalents[i]);
        const CSpellDef* pDef = pInst ? pInst->GetDef() : nullptr;
        if (!pDef || pDef->m_sKey == kUnlearnableTalent)
            continue;
        const uint32_t dwBits = pDef->m_dwSpellBits;
        if ((dwBits & SPELLBIT_SUMMON) && pAI->m_SummonedCreature1.m_hTarget)
            continue;
        if (!CActor::FromHandle(pInst->m_hCaster.m_hTarget))
            continue;
        // Past the limit the oldest learned talent makes room; the robot's
        // own profiles stay.
        m_nExcess = m_nProfileCount - m_nMaxLearned;
        if (m_nExcess > m_nBaseProfiles && m_nExcess - 1 < pAI->m_ActionProfiles.GetCount()) {
            auto* pNode = pAI->m_ActionProfiles.First();
            for (int n = 0; n < m_nExcess - 1; ++n)
                pNode = pNode->m_pNext;
            CActionProfile* pProfile = pNode->m_Value;
            pAI->m_ActionProfiles.Remove(pNode);
            PoolFree(pProfile, sizeof(CActionProfile));
        }
        if (dwBits & kAttackTalentBits)
            fAttack += kLearnWeightStep;
        if (dwBits & kDefenceTalentBits)
            fDefence += kLearnWeightStep;
        pAI->SetTalentUse(pDef->m_sKey.c_str(), fAttack, fDefence);
        m_nProfileCount = pAI->m_ActionProfiles.GetCount();
    }
}

void CAIRobotCBrain::UpdateLearningFight()
{
    if (m_pAI) {
        m_pAI->LookForTalents();
        LearnTalents();
    }
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    float fGap = 0.0f;
    if (m_nState != ROBOTSTATE_LEARNING_FIGHT || !ChooseFightAgainstTarget(*this, &fGap))
        return;
    if (fGap < pAI->m_fMinAttackRange) {
        // Kept as the robot always decided: the close attack comes when the
        // draw is above its chance.
        if (pAI->GetAttributeFloat("CloseAttackChance", 0.25f) < BrainDraw() &&
            m_AttackTimer.IsDone() && BeginAttack())
            return;
        if (!BeginTakeCover(1) && !BeginFallBack())
            BeginAttack();
        return;
    }
    if (fGap > pAI->m_fMaxAttackRange) {
        PursueFarTarget();
        return;
    }
    if (m_AttackTimer.IsDone()) {
        if (pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw())
            BeginAttack();
    } else if (!BeginCircle()) {
        BeginAdvance();
    }
}

void CAIRobotCBrain::UpdateLearningPatrol()
{
    if (m_pAI) {
        m_pAI->LookForTalents();
        LearnTalents();
    }
    UpdatePatrol();
}

bool CAIRobotCBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIBrain::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    for (const int32_t n : {m_nMaxLearned, m_nBaseProfiles, m_nExcess, m_nProfileCount})
        g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(n));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIRobotCBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIBrain::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 526);
    for (int32_t* p : {&m_nMaxLearned, &m_nBaseProfiles, &m_nExcess, &m_nProfileCount})
        *p = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 533);
    return true;
}
