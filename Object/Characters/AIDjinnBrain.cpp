#include "Characters/AIDjinnBrain.h"

#include "Actors/Actor.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kBoltTalent[] = "LightningBolt";

Vector PositionOf(ObjHandle h)
{
    Vector v{};
    g_pEngine->GetPosition(h, &v);
    return v;
}

}  // namespace

CAIDjinnBrain::CAIDjinnBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(DJINNSTATE_ATTACK, &CAIDjinnBrain::UpdateAttack, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIDjinnBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(DJINNSTATE_ATTACK);
}

int CAIDjinnBrain::ReactMoodAggressive()
{
    if (!m_pAI)
        return 0;
    m_pAI->LookForTargets();
    m_pAI->m_Movement.SetFaceTarget(1, 1);
    return 0;
}

void CAIDjinnBrain::UpdateAttack()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !CActor::FromHandle(hTarget) || pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return;
    if (pAI->ChooseTalent(1))
        pAI->SelectAttackMode(ATTACKMODE_TALENT);
    if (!m_AttackTimer.IsDone())
        return;
    if (pAI->m_nTargetVisibility != TARGETVIS_FULL ||
        !(BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f)))
        return;
    // Only a target on its own side of the summoner.
    const Vector vTarget = PositionOf(hTarget);
    const Vector vDjinn = PositionOf(pAI->m_hObject);
    const ObjHandle hSummoner = pAI->m_hSummoner.m_hTarget;
    if (!hSummoner ||
        !(VecMag(VecSub(vTarget, vDjinn)) < VecMag(VecSub(vTarget, PositionOf(hSummoner)))))
        return;
    pAI->m_Movement.SetFaceTarget(1, 1);
    CreateSpellInstance(pAI->m_hObject, kBoltTalent, vDjinn, 0, vTarget);
    m_AttackTimer.Start(pAI->GetAttributeFloat("NextAttackTime", 2.0f));
}
