#pragma once
// The engine's light objects. All but FogSphere only carry their level
// properties for the engine; a FogSphere is a visible light whose range it
// gives to the engine at its first update.
#include "Framework/BaseClass.h"

class Light : public BaseClass {};
class ObjectLight : public BaseClass {};
class DirLight : public BaseClass {};
class LightAnimator : public BaseClass {};
class GlobalDirLight : public BaseClass {};

class FogSphere : public BaseClass {
public:
    float m_fLightRadius = 0.0f;
};

uint32_t FogSphereEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);

DECLARE_CLASS_RECORD(Light);
DECLARE_CLASS_RECORD(ObjectLight);
DECLARE_CLASS_RECORD(DirLight);
DECLARE_CLASS_RECORD(LightAnimator);
DECLARE_CLASS_RECORD(GlobalDirLight);
DECLARE_CLASS_RECORD(FogSphere);
