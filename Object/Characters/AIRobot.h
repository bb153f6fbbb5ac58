#pragma once
// The robots: hostile machines with a looping motor sound. A charges its
// target and is destroyed when the charge connects, and no talent hurts it;
// B keeps a fighting distance; C learns the talents cast at it and keeps the
// newest of them in its own repertoire.
#include "Characters/CharacterFrame.h"

class CAIRobot : public CAIBase {
public:
    // Stops the motor sound.
    ~CAIRobot() override;
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;

    // The looping "run" sound started at every first update (not saved).
    SoundHandle m_hRunSound = 0;
};
DECLARE_CLASS_RECORD(CAIRobot);

class CAIRobotA : public CAIRobot {
public:
    CAIRobotA();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
    // A hit from a talent instance -> 1 and nothing happens.
    uint32_t OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
};
DECLARE_CLASS_RECORD(CAIRobotA);

DECLARE_AI_VARIANT_WITH_BRAIN(CAIRobotB, CAIRobot);
DECLARE_AI_VARIANT_WITH_BRAIN(CAIRobotC, CAIRobot);
