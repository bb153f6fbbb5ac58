#pragma once
// CAIBonePriestBrain: the bone priest's fight. From his side he attacks with
// talents, summons zombies or one zombie master (created one per
// "SummonDelay" at the side's summon points), or walks back to his side
// point. His blows are counted here: behind the shield nothing counts; each
// "MaxDamage" taken since the last teleport is a wound that sets his health
// to a third less and teleports him; the third wound kills him.
#include "Characters/CharacterFrame.h"
#include "Characters/TeleportingBoss.h"

enum BonePriestBrainState : int32_t {
    BPS_FIGHT = 29,
    BPS_TELEPORTANIM = 30,
    BPS_TELEPORTOUT = 31,
    BPS_ARRIVE = 32,
    BPS_DEATH = 33,
};

class CAIBonePriestBrain : public CAITeleportingBossBrain {
    DECLARE_STATE_MAP(CAIBonePriestBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = BPS_DEATH + 1;

    CAIBonePriestBrain();

    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    // The fight with the shield raised, whatever the mood lock says.
    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;
    // Only talents of the SUN totem.
    int ReactToTalent(CSpellInst* pInstance) override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    // Applies the blow itself (the message zeroed) or absorbs it -> 1 to
    // absorb.
    int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    virtual int BeginTeleport();
    virtual int BeginTeleportOut();
    virtual int BeginArrival();
    virtual int BeginDeath();

    void Fight();
    void UpdateTeleportAnim();
    void UpdateTeleportOut();
    void UpdateArrive();
    void UpdateDeath() {}
    // One zombie master, else a drawn count of zombies, onto the queue
    // (nothing from an empty list).
    void QueueSummon();

    uint8_t m_bFirstUpdate;
    uint8_t m_bShieldBroken;
    CAITimer m_SummonTimer;
    CStringVector m_ZombieClasses;
    CStringVector m_ZombieMasterClasses;
    // Class names waiting to be created, taken from the back.
    CStringVector m_SummonQueue;
    Vector m_vSidePos[2];
    int32_t m_nSide;
    int32_t m_nSummonPoint;
    float m_fDamageTaken;
    int32_t m_nWounds;

private:
    class CAIBonePriest* Priest() const;
    void SetUpSides();
    void CreateQueued();
    // Clears both invulnerable flags and sends the priest a kill message.
    void KillPriest();
};
CHECK_CHARACTER_BRAIN(CAIBonePriestBrain, kBossBrainSizeClass);
