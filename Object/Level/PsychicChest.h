#pragma once
// CPsychicChest: a treasure box that opens, with client effects, when the
// player touches it. Nothing of it is saved: after a load it shows closed and
// opens again.
#include "Framework/BaseClass.h"

#include <cstdint>

class CPsychicChest : public BaseClass {
public:
    CPsychicChest();

    static CPsychicChest* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    int32_t m_bClosed;
    ObjHandle m_hOpener;  // the player that opened it
};

DECLARE_CLASS_RECORD(CPsychicChest);
