#include "EngineKinds/Model.h"

uint32_t ModelEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    if (msgId == ENGMSG_PRECREATE && pData)
        static_cast<CObjectCreateRecord*>(pData)->m_nObjectType = OBJTYPE_MODEL;
    return CommonEngineMessage(pObject, msgId, pData, fData);
}

BEGIN_PROPERTIES(Model)
PropString("Filename"), PropString("Skin"), PropLongInt("Flags", 1),
    END_PROPERTIES
    REGISTER_CLASS(Model, BaseClass, CLASSFLAG_BIT3, ModelEngineMessage, CommonObjectMessage)
