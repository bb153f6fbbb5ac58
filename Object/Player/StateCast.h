#pragma once
// CStateCast: the player casting a talent. It makes the talent instance,
// sets it up with the player as caster, starts its cast, plays the player's
// cast animation, turns the player toward the target and holds the controls
// for the cast time of that animation. The instance runs the talent on its
// own; the state only keeps the player busy and facing the target.
#include "Framework/AITimer.h"
#include "Player/ActionStateFrame.h"
#include "Player/PlayerState.h"

#include <engine/EngineTypes.h>

// Seconds a cast takes with the cast animation (exact, case-sensitive
// names); any other name, an empty one too, takes 5.0.
float CastTimeOf(const char* sCastAnim);

class CStateCast : public CPlayerState {
    DECLARE_STATE_MAP(CStateCast, CPlayerState)
public:
    CStateCast();
    // A cast cut short leaves the player free to cast again; the talent
    // instance runs on.
    ~CStateCast() override;

    // Copies a CastParams record (the key cut to 255 characters).
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_CAST; }

    // -> 1 when the cast started; 0 when it was refused (the state is
    // then done).
    int Start(const char* sKey, ObjHandle hTarget, const Vector* pPoint);
    void UpdateRunning();
    void ReleaseCast();

    char m_sTalent[kStateKeySize];
    ObjHandle m_hTarget;
    Vector m_vPoint;
    CAITimer m_CastTimer;

private:
    int Refuse();
};
