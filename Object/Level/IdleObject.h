#pragma once
// CIdleObject: a placed character model without a brain (a civilian by
// default). It stands looping its idle animation, can be hurt and killed
// like any actor, and disappears with a death effect when killed.
#include "Actors/Actor.h"

// The figure's states.
constexpr int32_t IDLESTATE_IDLE = 1;
constexpr int32_t IDLESTATE_DEAD = 2;
constexpr int32_t IDLESTATE_INITIAL = 3;

class CIdleObject : public CActor {
    DECLARE_STATE_MAP(CIdleObject, CActor)
public:
    CIdleObject();
    ~CIdleObject() override;

    static CIdleObject* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    bool IsAttackable() override { return true; }
    void PostUpdate() override;

    // Leaves the current state, enters IDLESTATE_IDLE and loops "Idle" -> 1.
    int SetIdle() override;
    // Leaves the current state and enters IDLESTATE_DEAD -> 1.
    virtual int Die();

    void IdleUpdate() {}
    // Removes the figure and tells every client ("DeathFX").
    void DeadUpdate();

    char m_sFxName[32];  // FxName property; kept only
    // The figure's health and Kesmir are the actor's damage aggregate: a
    // second aggregate beside it would take every hit twice, and the
    // actor's own, left without stats, would kill the figure at the first.

private:
    void OnPrecreate(CObjectCreateRecord* pRecord, float fData);
    void ApplyStats();
};

DECLARE_CLASS_RECORD(CIdleObject);
