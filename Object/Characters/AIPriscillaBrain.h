#pragma once
// CAIPriscillaBrain: Priscilla's platforms. It counts the damage of each
// platform's portion, teleports her to the next platform's path node once a
// portion is complete (from the second portion on), and fights with
// frequent attacks while her shield is up.
#include "Characters/CharacterFrame.h"
#include "Characters/TeleportingBoss.h"

enum PriscillaBrainState : int32_t {
    PRISCILLASTATE_FIGHT = 29,
    PRISCILLASTATE_TELEPORTANIM = 30,
    PRISCILLASTATE_TELEPORTOUT = 31,
    PRISCILLASTATE_APPEAR = 32,
    PRISCILLASTATE_FROZEN = 33,
};

class CAIPriscillaBrain : public CAITeleportingBossBrain {
    DECLARE_STATE_MAP(CAIPriscillaBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = PRISCILLASTATE_FROZEN + 1;
    // The highest platform counter.
    static constexpr uint8_t kLastPlatform = 4;

    CAIPriscillaBrain();

    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int BeginMoodAggressive() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    // "TRIGGER" to the hint object of the platform counter.
    void FireHint() override;
    int React() override;
    int ReactMoodAggressive() override;

    virtual int BeginTeleport();
    virtual int BeginTeleportOut();
    virtual int BeginTeleportIn();
    // Counts the blow toward the platform's portion -> 1 to absorb it.
    virtual int OnDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);

    void OnNowDie();
    // A new portion of damage to take on the platform she stands on.
    void BeginPortion();
    void OnFirstHit();

    void Fight();
    void UpdateTeleportAnim();
    void UpdateTeleportOut();
    void UpdateAppear();
    void UpdateFrozen() {}

    CAITimer m_NearDeathTimer;
    float m_fDamagePerPlatform;
    float m_fPlatformDamage;
    uint8_t m_nPlatform;
    Vector m_vTeleportDest;
    int32_t m_bPlatformDone;
    int32_t m_nReserved1;
    int32_t m_bNearDeath;
    int32_t m_bFinalPhase;
    int32_t m_nReserved2;

private:
    class CAIPriscilla* Priscilla() const;
};
CHECK_CHARACTER_BRAIN(CAIPriscillaBrain, kBossBrainSizeClass);
