#pragma once
// The engine's sprite objects. A Sprite takes its colour and alpha from its
// level properties at precreate and gives them to the engine at its first
// update; ProjectorSprite only carries its file name.
#include "Framework/BaseClass.h"

class Sprite : public BaseClass {
public:
    uint8_t m_nRed = 0;  // colour components 0..255
    uint8_t m_nGreen = 0;
    uint8_t m_nBlue = 0;
    uint8_t m_nAlpha = 0;  // "Alpha" (0..1) times 255
};

class ProjectorSprite : public BaseClass {};

uint32_t SpriteEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);

DECLARE_CLASS_RECORD(Sprite);
DECLARE_CLASS_RECORD(ProjectorSprite);
