#pragma once
// The rednecks: hostile thugs. A, a heavy brawler with a baseball bat,
// chases, hits and taunts and never turns tactical when hurt
// (CAIRedNeckABrain); B, with a shotgun, steps aside or advances for a clear
// shot and falls back when hit (CAIRedNeckBBrain).
#include "Characters/CharacterFrame.h"

class CAIRedNeck : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};
DECLARE_CLASS_RECORD(CAIRedNeck);

class CAIRedNeckA : public CAIRedNeck {
public:
    CAIRedNeckA();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIRedNeckA);

class CAIRedNeckB : public CAIRedNeck {
public:
    CAIRedNeckB();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIRedNeckB);
