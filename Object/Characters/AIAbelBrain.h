#pragma once
// CAIAbelBrain: Abel's fight on the roof. He attacks with talents and a
// close-range "WaveOfForce" and chases the player; a death world model's hit
// runs him to the roof's centre (invulnerable and not pushable on the way),
// where the level's revenge script runs. After his first loss of all health
// he places the guard nodes around himself at the centre, starts the guards
// and fights with fists; the next loss plays the death cinematic.
#include "AI/AIUtilities.h"
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"

enum AbelBrainState : int32_t {
    ABELSTATE_FIGHT = 29,
    ABELSTATE_REVENGE = 30,
    ABELSTATE_GUARDS = 31,
    ABELSTATE_RUNTOCENTER = 32,
    ABELSTATE_WAVEOFFORCE = 33,
};

// The five guard nodes lie on an arc: the first at -spread, then a step of
// 0.4 spread each.
constexpr int kAbelGuardNodes = 5;

class CAIAbelBrain : public CAIBossBrain {
    DECLARE_STATE_MAP(CAIAbelBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = ABELSTATE_WAVEOFFORCE + 1;

    explicit CAIAbelBrain(int32_t bOnRoof = 0);

    void Update() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    int BeginMoodAggressive() override;
    // A push in the run or the cast is ignored (-> 1).
    int BeginKnockBack(Vector* pVelocity) override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    // No reaction to "PsionicPush" and "ElectricalStorm".
    int ReactToTalent(CSpellInst* pInstance) override;
    int ReactMoodAggressive() override;

    virtual int BeginRevengeScript();
    virtual int BeginGuards();
    virtual int BeginRunToCenter();
    virtual int BeginWaveOfForce();
    // Absorbs in the run and the cast, always without "OnRoof", and from
    // any sender but a death world model (whose hit starts the run).
    int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The first loss of all health: the guard phase and the run (no death
    // when it starts); the second: the death cinematic (no death when the
    // object exists).
    int HandleKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void Fight();
    void UpdateRevenge() { BeginMoodAggressive(); }
    void UpdateGuards() { BeginMoodAggressive(); }
    void UpdateRunToCenter();
    void UpdateWaveOfForce();

    CAITimer m_ReservedTimer;
    CAITimer m_WaveTimer;
    int32_t m_bFirstUpdate;
    int32_t m_bKnockedBack;
    int32_t m_bReserved;
    int32_t m_bOnRoof;
    int32_t m_bGuardPhase;
    Vector m_vRoofCenter;
    CAITaskRef m_Task;
    int32_t m_bAttached1;
    int32_t m_bAttached2;

private:
    // The invulnerable flags of the run (the aggregate's and the character's).
    void SetRunInvulnerable(bool bOn);
};
CHECK_CHARACTER_BRAIN(CAIAbelBrain, kBossBrainSizeClass);
