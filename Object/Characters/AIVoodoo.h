#pragma once
// The voodoo men: hostile henchmen. The assassin, a rifleman, taunts, keeps
// to its attack range, fires bursts and falls back when hurt
// (CAIVoodooAssassinBrain); the thug swings a bat with the common aggressive
// behaviour and never turns tactical when hurt (CAIVoodooThugBrain).
#include "Characters/CharacterFrame.h"

class CAIVoodoo : public CAIBase {
public:
    CAIVoodoo();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};
DECLARE_CLASS_RECORD(CAIVoodoo);

class CAIVoodooAssassin : public CAIVoodoo {
public:
    CAIVoodooAssassin();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIVoodooAssassin);

class CAIVoodooThug : public CAIVoodoo {
public:
    CAIVoodooThug();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIVoodooThug);
