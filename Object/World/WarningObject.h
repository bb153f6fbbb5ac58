#pragma once
// CWarningObject: a volume that the AI's movement test treats as an obstacle
// while it is active; character brains clear m_bActive of named warning
// objects to open the way. CWarningObjectBrush is its brush form.
#include "Framework/QelBase.h"

class CWarningObject : public CQelBase {
public:
    CWarningObject();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    Vector m_vDims;     // half-size of the volume ("Dims")
    int32_t m_bActive;  // the AI treats the volume as an obstacle (saved as a byte)
};

class CWarningObjectBrush : public CWarningObject {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

DECLARE_CLASS_RECORD(CWarningObject);
DECLARE_CLASS_RECORD(CWarningObjectBrush);
