#include "Framework/ObjectSpawning.h"

#include "Framework/BaseClass.h"
#include "Module/EngineInterface.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Spawning

ObjHandle SpawnObjectHandle(ClassHandle hClass, CObjectCreateRecord* pRecord)
{
    if (!g_pEngine)
        return 0;
    BaseClass* pObject = g_pEngine->SpawnObject(hClass, pRecord);
    return pObject ? pObject->m_hObject : 0;
}

ObjHandle SpawnObjectFromString(const char* sText, const Vector& vPos, const Rotation& rRot,
                                const Vector& vVelocity)
{
    if (!sText || !g_pEngine)
        return 0;

    // The class name is the text up to the first blank; the rest is the
    // property string.
    char sBuffer[kMaxSpawnText + 1];
    std::strncpy(sBuffer, sText, kMaxSpawnText);
    sBuffer[kMaxSpawnText] = '\0';
    const char* sProps = "";
    if (char* pBlank = std::strchr(sBuffer, ' ')) {
        *pBlank = '\0';
        sProps = pBlank + 1;
    }

    const ClassHandle hClass = g_pEngine->FindClass(sBuffer);
    if (!hClass)
        return 0;

    CObjectCreateRecord record;
    ClearCreateRecord(&record);
    record.m_nObjectType = OBJTYPE_PLAIN;
    record.m_vPos = vPos;
    record.m_rRotation = rRot;

    BaseClass* pObject = g_pEngine->SpawnObjectWithProps(hClass, &record, sProps);
    if (!pObject)
        return 0;
    g_pEngine->SetVelocity(pObject->m_hObject, vVelocity);
    return pObject->m_hObject;
}
