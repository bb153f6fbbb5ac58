#include "EngineKinds/WorldModel.h"

uint32_t WorldModelEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    if (msgId == ENGMSG_PRECREATE && pData) {
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
        // From the world file the brush is found by the object's name; a
        // spawned world model keeps the file name its creator gave.
        if (fData == 1.0f)
            ReadLevelPropText("Name", pRecord->m_sFilename, sizeof(pRecord->m_sFilename));
    }
    return CommonEngineMessage(pObject, msgId, pData, fData);
}

uint32_t ContainerEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    auto* pRecord =
        (msgId == ENGMSG_PRECREATE) ? static_cast<CObjectCreateRecord*>(pData) : nullptr;
    if (pRecord) {
        pRecord->m_nObjectType = OBJTYPE_CONTAINER;
        pRecord->m_dwFlags |= OBJFLAG_CONTAINER;
        if (fData == 1.0f) {
            CPropValue value;
            if (ReadLevelProp("ContainerCode", &value))
                pRecord->m_nContainerCode =
                    static_cast<int16_t>(static_cast<uint16_t>(value.m_nLong));
            ReadLevelPropText("Name", pRecord->m_sFilename, sizeof(pRecord->m_sFilename));
        }
    }
    const uint32_t nResult = CommonEngineMessage(pObject, msgId, pData, fData);
    // The common reader lets a level's "Flags" replace the whole flag word;
    // a volume must stay a container whatever the level gave.
    if (pRecord)
        pRecord->m_dwFlags |= OBJFLAG_CONTAINER;
    return nResult;
}

BEGIN_PROPERTIES(WorldModel)
PropLongInt("Flags", 1),
    END_PROPERTIES REGISTER_CLASS(WorldModel, BaseClass, CLASSFLAG_BIT3, WorldModelEngineMessage,
                                  CommonObjectMessage)

        BEGIN_PROPERTIES(Container) PropLongInt("Flags", 1),
    PropLongInt("ContainerCode"),
    END_PROPERTIES REGISTER_CLASS(Container, BaseClass, CLASSFLAG_BIT3, ContainerEngineMessage,
                                  CommonObjectMessage)

        NO_PROPERTIES(OutsideDef) REGISTER_CLASS(OutsideDef, BaseClass, CLASSFLAG_NOOBJECT,
                                                 CommonEngineMessage, CommonObjectMessage)

            NO_PROPERTIES(FastApproxArea)
                REGISTER_CLASS(FastApproxArea, BaseClass, CLASSFLAG_NOOBJECT, CommonEngineMessage,
                               CommonObjectMessage)

    // The world keeps the BaseClass entries (its virtual handlers).
    NO_PROPERTIES(World) REGISTER_CLASS(World, BaseClass, CLASSFLAG_BIT3, nullptr, nullptr)

        BEGIN_PROPERTIES(Brush) PropBool("Solid", true),
    PropBool("Nonexistant"), PropBool("Invisible"), PropBool("Translucent"), PropBool("SkyPortal"),
    PropBool("FullyBright"), PropBool("FlatShade"), PropBool("GouraudShade", true),
    PropBool("LightMap", true), PropBool("Subdivide", true), PropBool("HullMaker"),
    PropBool("AlwaysLightMap"), PropBool("DirectionalLight"), PropBool("Portal"),
    PropBool("NoSnap"), PropBool("SkyPan"), PropLongInt("DetailLevel"), PropString("Effect"),
    PropString("EffectParam"), PropReal("FrictionCoefficient", 1.0f), PropBool("NoStairStep"),
    END_PROPERTIES
    REGISTER_CLASS(Brush, BaseClass, CLASSFLAG_BIT3, CommonEngineMessage, CommonObjectMessage)

        NO_PROPERTIES(RaySelecter) REGISTER_CLASS(RaySelecter, BaseClass, CLASSFLAG_NOOBJECT,
                                                  CommonEngineMessage, CommonObjectMessage)
