#pragma once
// The engine's animated model object: a BaseClass whose precreate makes the
// record a model; file, skin and flags come from its level properties.
#include "Framework/BaseClass.h"

class Model : public BaseClass {};

uint32_t ModelEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);

DECLARE_CLASS_RECORD(Model);
