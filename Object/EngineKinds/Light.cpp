#include "EngineKinds/Light.h"

#include "Framework/SettingReads.h"
#include "Module/EngineInterface.h"

uint32_t FogSphereEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    auto* pFog = static_cast<FogSphere*>(pObject);
    if (pFog && msgId == ENGMSG_PRECREATE && pData) {
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        pRecord->m_nObjectType = OBJTYPE_LIGHT;
        pRecord->m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT7;
        // Read at every precreate; without the property the range is 0.
        pFog->m_fLightRadius = ReadLevelLength("LightRadius", 0.0f);
    } else if (pFog && msgId == ENGMSG_FIRSTUPDATE && g_pEngine) {
        g_pEngine->SetLightRange(pFog->m_hObject, pFog->m_fLightRadius);
    }
    return CommonEngineMessage(pObject, msgId, pData, fData);
}

BEGIN_PROPERTIES(Light)
PropBool("ClipLight", true), PropBool("LightObjects", true),
    PropReal("LightRadius", 300.0f, PROPFLAG_RADIUS),
    PropColor("LightColor", 255.0f, 255.0f, 255.0f), PropColor("OuterColor"),
    PropReal("BrightScale", 1.0f), PropReal("Time"),
    END_PROPERTIES
    REGISTER_CLASS(Light, BaseClass, CLASSFLAG_NOOBJECT, CommonEngineMessage, CommonObjectMessage)

        BEGIN_PROPERTIES(ObjectLight) PropReal("LightRadius", 300.0f, PROPFLAG_RADIUS),
    PropColor("LightColor", 255.0f, 255.0f, 255.0f), PropColor("OuterColor"),
    PropReal("BrightScale", 1.0f),
    END_PROPERTIES REGISTER_CLASS(ObjectLight, BaseClass, CLASSFLAG_NOOBJECT, CommonEngineMessage,
                                  CommonObjectMessage)

        BEGIN_PROPERTIES(DirLight) PropBool("LightObjects", true),
    PropBool("ClipLight", true), PropReal("LightRadius", 300.0f, PROPFLAG_EDITORHANDLE),
    PropColor("InnerColor", 255.0f, 255.0f, 255.0f), PropColor("OuterColor"),
    PropReal("FOV", 90.0f, PROPFLAG_FOV), PropReal("BrightScale", 1.0f), PropReal("Time"),
    END_PROPERTIES REGISTER_CLASS(DirLight, BaseClass, CLASSFLAG_NOOBJECT, CommonEngineMessage,
                                  CommonObjectMessage)

        BEGIN_PROPERTIES(LightAnimator) PropString("BaseLightName", "light"),
    END_PROPERTIES REGISTER_CLASS(LightAnimator, BaseClass, CLASSFLAG_NOOBJECT, CommonEngineMessage,
                                  CommonObjectMessage)

        BEGIN_PROPERTIES(GlobalDirLight)
            PropVector("BigDims", 90.0f, 90.0f, 90.0f, PROPFLAG_HIDDEN | PROPFLAG_DIMS),
    PropColor("InnerColor", 255.0f, 255.0f, 255.0f), PropColor("OuterColor"),
    PropReal("BrightScale", 1.0f),
    END_PROPERTIES REGISTER_CLASS(GlobalDirLight, BaseClass, CLASSFLAG_NOOBJECT,
                                  CommonEngineMessage, CommonObjectMessage)

        BEGIN_PROPERTIES(FogSphere) PropReal("LightRadius", 300.0f, PROPFLAG_RADIUS),
    END_PROPERTIES REGISTER_CLASS(FogSphere, BaseClass, CLASSFLAG_BIT3, FogSphereEngineMessage,
                                  CommonObjectMessage)
