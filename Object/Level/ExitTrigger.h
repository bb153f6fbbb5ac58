#pragma once
// CExitTrigger: the trigger that ends a single-player level. Set off by the
// player's touch or by any trigger text, it ends the first player's
// levitation, tells every client that the level is over with the world to
// load next and the start point to use there, and then runs the ordinary
// trigger activation. The client completes the change with CMSG_START_WORLD.
#include "World/Trigger.h"

class CExitTrigger : public CTrigger {
public:
    CExitTrigger();
    ~CExitTrigger() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // The exit sequence, then CTrigger::Activate; a trigger that does not
    // fire now (disarmed, locked, its count not reached) only counts.
    // Nothing at all happens without a first player or while it is dead.
    void Activate() override;

    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);

    TextHandle m_hstrDestinationWorld;
    TextHandle m_hstrStartPointName;
    TextHandle m_hstrBumperScreen;  // kept and saved only
    int32_t m_nBumperTextID;        // kept and saved only
    uint8_t m_bFadeout;
};

DECLARE_CLASS_RECORD(CExitTrigger);
