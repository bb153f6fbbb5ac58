#pragma once
// The engine's sky objects. A DemoSkyWorldModel defines the sky box around
// itself and joins the sky view; a SkyPointer defines the box and, one frame
// later, puts the object it names into the sky view and removes itself.
#include "Framework/BaseClass.h"

// The sky values both classes read from their level properties.
struct SkyDefinition {
    Vector m_vSkyDims;              // half sizes of the outer box; no box when a component is 0
    float m_fInnerPercentX = 0.0f;  // inner box = dims times these, per axis
    float m_fInnerPercentY = 0.0f;
    float m_fInnerPercentZ = 0.0f;
    int32_t m_nIndex = 0;  // place in the sky view
};

class DemoSkyWorldModel : public BaseClass {
public:
    SkyDefinition m_Sky;
};

class SkyPointer : public BaseClass {
public:
    static constexpr size_t kMaxSkyObjectName = 99;

    SkyDefinition m_Sky;
    char m_sSkyObjectName[kMaxSkyObjectName + 1] = {};
    uint32_t m_dwReserved = 0;
};

// The flags of an object in the sky view (OBJFLAG_BIT12 and bit 28).
constexpr uint32_t kSkyObjectFlags = OBJFLAG_BIT12 | OBJFLAG_BIT28;

uint32_t DemoSkyWorldModelEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData,
                                        float fData);
uint32_t SkyPointerEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);

DECLARE_CLASS_RECORD(DemoSkyWorldModel);
DECLARE_CLASS_RECORD(SkyPointer);
