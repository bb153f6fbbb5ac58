#include "Characters/AIAnubisGuardBrain.h"

CAIAnubisGuardBrain::CAIAnubisGuardBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(GUARDSTATE_FIGHT, &CAIAnubisGuardBrain::UpdateFight, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIAnubisGuardBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    m_pAI->m_bRun = 1;
    return EnterState(GUARDSTATE_FIGHT);
}

void CAIAnubisGuardBrain::UpdateFight()
{
    UpdateAggressive();
    if (!m_pAI || m_nState != GUARDSTATE_FIGHT)
        return;
    if (!BeginAdvance())
        BeginChase();
}
