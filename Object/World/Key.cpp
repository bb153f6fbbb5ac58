#include "World/Key.h"

#include "Framework/RealToInt.h"
#include "Framework/SaveGuard.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/KeyData.h"

BEGIN_PROPERTIES(CKey)
PropReal("TimeStamp", 0.0f), PropString("SoundName"),
    PropReal("SoundRadius", 0.0f, PROPFLAG_RADIUS), PropString("MessageTarget"),
    PropString("MessageName"), PropVector("BezierPrev", 0, 0, 0, PROPFLAG_EDITORHANDLE),
    PropVector("BezierNext", 0, 0, 0, PROPFLAG_OBJECTLINK),
    END_PROPERTIES REGISTER_CLASS(CKey, BaseClass, 0, nullptr, nullptr)

        namespace
{
    constexpr const char* kSource = "Key";

    // A string property of at most 127 characters as a text handle; the
    // empty string (or a missing property) leaves the handle as it was.
    void ReadTextProp(const char* sName, TextHandle* pText)
    {
        char sValue[128];
        sValue[0] = '\0';
        if (g_pEngine->ReadPropString(sName, sValue, sizeof sValue) != 0 || sValue[0] == '\0')
            return;
        if (*pText)
            g_pEngine->FreeText(*pText);
        *pText = g_pEngine->MakeText(sValue);
    }
}  // namespace

bool ReadRotationAngles(Vector* pAngles)
{
    // The vector part of the Rotation property holds the angles in radians.
    CPropValue value;
    if (!ReadLevelProp("Rotation", &value))
        return false;
    *pAngles = value.m_vVector;
    return true;
}

CKey::CKey()
    : m_fTimeStamp(0.0f),
      m_fSoundRadius(0.0f),
      m_hstrSoundName(0),
      m_hstrMessageTarget(0),
      m_hstrMessageName(0),
      m_vAngles{},
      m_vBezierPrev{},
      m_vBezierNext{}
{
    m_nObjectType = OBJTYPE_PLAIN;
}

CKey::~CKey()
{
    if (!g_pEngine)
        return;
    for (TextHandle h : {m_hstrSoundName, m_hstrMessageTarget, m_hstrMessageName})
        if (h)
            g_pEngine->FreeText(h);
}

uint32_t CKey::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (BaseClass::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        const int nFrom = RealToInt<int>(fData);
        if (nFrom == 1 || nFrom == 2)
            ReadProps(static_cast<CObjectCreateRecord*>(pData));
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        if (BaseClass::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        // Keys never update.
        if (g_pEngine)
            g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
        return 0;
    case ENGMSG_SAVE:
        BaseClass::OnEngineMessage(msgId, pData, fData);
        return Save(EngineDataToHandle(pData)) ? 0 : 1;
    case ENGMSG_LOAD:
        BaseClass::OnEngineMessage(msgId, pData, fData);
        return Load(EngineDataToHandle(pData)) ? 0 : 1;
    default: return BaseClass::OnEngineMessage(msgId, pData, fData);
    }
}

bool CKey::ReadProps(CObjectCreateRecord* pRecord)
{
    if (!g_pEngine || !pRecord)
        return false;
    g_pEngine->ReadPropReal("TimeStamp", &m_fTimeStamp);
    g_pEngine->ReadPropReal("SoundRadius", &m_fSoundRadius);
    ReadTextProp("SoundName", &m_hstrSoundName);
    ReadTextProp("MessageTarget", &m_hstrMessageTarget);
    ReadTextProp("MessageName", &m_hstrMessageName);
    ReadRotationAngles(&m_vAngles);
    CPropValue value;
    if (g_pEngine->ReadPropAny("BezierPrev", &value) == 0)
        m_vBezierPrev = value.m_vVector;
    if (g_pEngine->ReadPropAny("BezierNext", &value) == 0)
        m_vBezierNext = value.m_vVector;
    return true;
}

// The sound name is not part of the stored form: nothing plays key sounds.
bool CKey::Save(MessageHandle hWrite)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteFloat(hWrite, m_fTimeStamp);
    e->WriteFloat(hWrite, m_fSoundRadius);
    e->WriteText(hWrite, m_hstrMessageTarget);
    e->WriteText(hWrite, m_hstrMessageName);
    for (const Vector& v : {m_vAngles, m_vBezierPrev, m_vBezierNext})
        e->WriteVector(hWrite, v);
    WriteSaveGuard(hWrite);
    return true;
}

bool CKey::Load(MessageHandle hRead)
{
    if (!hRead || !g_pEngine)
        return false;
    KeyRecordReader r(hRead, kSource);
    r.Guard(__LINE__);
    const float fTimeStamp = r.Float();
    const float fSoundRadius = r.Float();
    const TextHandle hTarget = r.Text();
    const TextHandle hName = r.Text();
    const Vector vAngles = r.Vec();
    const Vector vPrev = r.Vec();
    const Vector vNext = r.Vec();
    r.Guard(__LINE__);
    if (r.Damaged()) {
        for (TextHandle h : {hTarget, hName})
            if (h)
                g_pEngine->FreeText(h);
        g_pEngine->ConsolePrintf("SaveGame load function error: damaged key record.");
        return false;
    }
    m_fTimeStamp = fTimeStamp;
    m_fSoundRadius = fSoundRadius;
    for (TextHandle* p : {&m_hstrMessageTarget, &m_hstrMessageName})
        if (*p)
            g_pEngine->FreeText(*p);
    m_hstrMessageTarget = hTarget;
    m_hstrMessageName = hName;
    m_vAngles = vAngles;
    m_vBezierPrev = vPrev;
    m_vBezierNext = vNext;
    return true;
}
