#include "Level/ReflectorMgr.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Level/Reflector.h"
#include "Module/ClassRegistry.h"
#include "Shell/ServerShell.h"
#include "World/WorldModelRecord.h"

#include <runtime/PlainText.h>

#include <cstdio>

CReflectorMgr::CReflectorMgr()
    : CQelBase(OBJTYPE_PLAIN),
      m_bFindReflectors(1),
      m_hLightTarget(0),
      m_fLightTime(10.0f),
      m_fDamage(-50.0f)
{
}

CReflectorMgr* CReflectorMgr::FromHandle(ObjHandle hObject)
{
    return LiveObjectOfClass<CReflectorMgr>(hObject, "CReflectorMgr");
}

uint32_t CReflectorMgr::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    bool bHandled = false;
    const uint32_t nResult = ManagerSetUpMessage(
        this, msgId, pData, fData,
        [this] {
            ReadPropInto("BaseName", &m_sBaseName);
            ReadPropInto("LightOriginObject", &m_sLightOriginObject);
            ReadPropInto("LightTargetObject", &m_sLightTargetObject);
            ReadPropInto("LightTime", &m_fLightTime);
            ReadPropInto("Damage", &m_fDamage);
            ReadPropInto("ClientFX", &m_sClientFX);
        },
        &bHandled);
    if (bHandled)
        return nResult;
    switch (msgId) {
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithCheckedPart<CQelBase>(
            this, msgId, pData, fData, &CReflectorMgr::SaveFields, &CReflectorMgr::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CReflectorMgr::SaveFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(h);
    e->WriteDWord(h, static_cast<uint32_t>(m_bFindReflectors));
    e->WriteString(h, m_sBaseName.c_str());
    e->WriteString(h, m_sLightOriginObject.c_str());
    e->WriteString(h, m_sLightTargetObject.c_str());
    e->WriteObject(h, m_hLightTarget);
    e->WriteDWord(h, static_cast<uint32_t>(m_Reflectors.size()));
    for (const Entry& entry : m_Reflectors) {
        e->WriteObject(h, entry.hReflector);
        e->WriteDWord(h, static_cast<uint32_t>(entry.nState));
    }
    e->WriteFloat(h, m_fLightTime);
    e->WriteFloat(h, m_fDamage);
    e->WriteString(h, m_sClientFX.c_str());
    WriteSaveGuard(h);
}

bool CReflectorMgr::LoadFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(h, "ReflectorMgr", __LINE__);
    m_bFindReflectors = static_cast<int32_t>(e->ReadDWord(h));
    m_sBaseName = ReadSavedString(h);
    m_sLightOriginObject = ReadSavedString(h);
    m_sLightTargetObject = ReadSavedString(h);
    m_hLightTarget = e->ReadObject(h);
    m_Reflectors.clear();
    uint32_t nEntries = 0;
    if (!ReadSavedCount(h, sizeof(ObjHandle) + sizeof(uint32_t), "ReflectorMgr", &nEntries))
        return false;
    for (uint32_t i = 0; i < nEntries; ++i) {
        Entry entry{};
        entry.hReflector = e->ReadObject(h);
        entry.nState = static_cast<int32_t>(e->ReadDWord(h));
        m_Reflectors.push_back(entry);
    }
    m_fLightTime = e->ReadFloat(h);
    m_fDamage = e->ReadFloat(h);
    m_sClientFX = ReadSavedString(h);
    ReadSaveGuard(h, "ReflectorMgr", __LINE__);
    return true;
}

void CReflectorMgr::Update()
{
    if (m_bFindReflectors) {
        FindReflectors();
        m_bFindReflectors = 0;
    }
}

void CReflectorMgr::FindReflectors()
{
    if (const ObjHandle hTarget = FirstObjectNamed(m_sLightTargetObject.c_str()))
        m_hLightTarget = hTarget;
    for (int k = 0; k < kMaxNumberedMembers; ++k) {
        char sName[160];
        std::snprintf(sName, sizeof sName, "%s%d", m_sBaseName.c_str(), k);
        uint32_t nCount = 0;
        const ObjHandle hObject = FirstObjectNamed(sName, &nCount);
        if (nCount == 0)
            return;
        m_Reflectors.push_back(Entry{hObject, 0});
        if (nCount > 1) {
            if (g_pServerShell)
                g_pServerShell->BroadcastConsoleText(
                    "Error, duplicate named switches in level !!!!, (%s)", sName);
        } else if (CReflector* pReflector = CReflector::FromHandle(hObject)) {
            pReflector->m_hManager = m_hObject;
        }
    }
}

uint32_t CReflectorMgr::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText)) {
        if (crt::CompareNoCase(sText, "ACTIVATE") == 0)
            SendToAll("ON");
        else if (crt::CompareNoCase(sText, "DEACTIVATE") == 0)
            SendToAll("OFF");
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CReflectorMgr::SendToAll(const char* sText)
{
    if (!g_pEngine)
        return;
    // A copy: a reflector's answer may come back to this list.
    const std::vector<Entry> entries = m_Reflectors;
    for (const Entry& entry : entries)
        if (g_pEngine->ObjectOf(entry.hReflector))
            if (const MessageHandle hMsg =
                    g_pEngine->BeginObjectMessage(m_hObject, entry.hReflector, OBJMSG_TRIGGER)) {
                g_pEngine->WriteString(hMsg, sText);
                g_pEngine->FinishMessage(hMsg);
            }
}

bool CReflectorMgr::AllLit() const
{
    for (const Entry& entry : m_Reflectors)
        if (const CReflector* pReflector = CReflector::FromHandle(entry.hReflector);
            pReflector && !pReflector->HasBeam())
            return false;
    return true;
}

void CReflectorMgr::OnReflectorLit(ObjHandle hReflector, int32_t nState)
{
    for (Entry& entry : m_Reflectors)
        if (entry.hReflector == hReflector)
            entry.nState = nState;
    if (AllLit())
        Strike();
}

void CReflectorMgr::Strike()
{
    EngineServer* e = g_pEngine;
    if (!e || !m_hLightTarget || !e->ObjectOf(m_hLightTarget))
        return;
    Vector vTarget{}, vDims{};
    e->GetPosition(m_hLightTarget, &vTarget);
    e->GetExtents(m_hLightTarget, &vDims);
    const float fRadius = vDims.x > vDims.z ? vDims.x : vDims.z;
    const ObjHandle hVictim = FirstObjectNamed("voodoomaster");
    if (!hVictim)
        return;
    Vector vVictim{};
    e->GetPosition(hVictim, &vVictim);
    const float dx = vVictim.x - vTarget.x;
    const float dz = vVictim.z - vTarget.z;
    if (dx * dx + dz * dz >= fRadius * fRadius)
        return;
    if (const MessageHandle hMsg = e->BeginObjectMessage(m_hObject, hVictim, OBJMSG_ALTERHEALTH)) {
        e->WriteFloat(hMsg, 0.0f);
        e->FinishMessage(hMsg);
    }
    CreateClientFXOnObject(hVictim, m_sClientFX.c_str(), 2);
    AllLightsOff();
}

void CReflectorMgr::AllLightsOff()
{
    const std::vector<Entry> entries = m_Reflectors;
    for (const Entry& entry : entries)
        if (CReflector* pReflector = CReflector::FromHandle(entry.hReflector))
            pReflector->LightOff();
}

// Level properties and class record.
// clang-format off
BEGIN_PROPERTIES(CReflectorMgr)
    PropString("BaseName", ""),
    PropString("LightTargetObject", ""),
    PropString("Command", ""),
    PropReal("LightTime", 10.0f),
    PropReal("Damage", -50.0f),
    PropString("ClientFX", ""),
END_PROPERTIES
REGISTER_CLASS(CReflectorMgr, CQelBase, 0, nullptr, nullptr)
    // clang-format on
