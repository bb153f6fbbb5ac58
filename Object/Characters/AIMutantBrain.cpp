#include "Characters/AIMutantBrain.h"

CAIMutantBrain::CAIMutantBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(MUTANTSTATE_IDLE, &CAIMutantBrain::UpdateQuietIdle, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIMutantBrain::BeginMoodIdle()
{
    CAIBrain::BeginMoodIdle();
    EnterState(MUTANTSTATE_IDLE);
    return 1;
}

void CAIMutantBrain::UpdateQuietIdle()
{
    React();
}
