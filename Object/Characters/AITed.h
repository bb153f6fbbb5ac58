#pragma once
// CAITed: Ted, a neutral, translucent figure that casts no shadow and never
// walks. It thinks with the generic brain, so it talks, plays scripts and
// reacts like any character. It is its own family and its own placeable
// variant; made without level properties it cannot be hurt.
#include "Characters/CharacterFrame.h"

class CAITed : public CAIBase {
public:
    CAITed();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // It never walks: whatever its tasks ask, the stand.
    const char* GetWalkAnim() override { return "Idle"; }
};
DECLARE_CLASS_RECORD(CAITed);
