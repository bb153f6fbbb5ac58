#include "Characters/meatarm.h"

#include "Characters/AIMeatMonster.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Level/EffectHelpers.h"
#include "Characters/meat.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <algorithm>

NO_PROPERTIES(CMeatArm)
REGISTER_CLASS(CMeatArm, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

namespace {
constexpr float kArmUpdate = 0.1f;
}  // namespace

CMeatArm::CMeatArm()
    : CQelBase(OBJTYPE_PLAIN),
      m_hMonster(0),
      m_bDamaging(1),
      m_bContact(1),
      m_hLastContact(0),
      m_bHasBoxNodes(0),
      m_fBoxInterval(0.0f)
{
    m_BoxTimer.m_fStart = 0.0f;
    m_BoxTimer.m_fDuration = 0.0f;
}

CMeatArm::~CMeatArm() = default;

CMeatArm* CMeatArm::FromHandle(ObjHandle hObject)
{
    return static_cast<CMeatArm*>(QelObjectOfClass(hObject, "CMeatArm"));
}

CAIMeatMonster* CMeatArm::GetMonster() const
{
    return CAIMeatMonster::FromHandle(m_hMonster);
}

void CMeatArm::SetMonster(CAIMeatMonster* pMonster, const char* sNode)
{
    m_hMonster = pMonster ? pMonster->m_hObject : 0;
    m_sNode = (pMonster && sNode) ? sNode : "";
}

void CMeatArm::SetAnimations(const char* sNode1, const char* sNode2, const char* sNode3,
                             const char* sNode4)
{
    const char* const nodes[kMeatArmBoxNodes] = {sNode1, sNode2, sNode3, sNode4};
    for (int i = 0; i < kMeatArmBoxNodes; ++i)
        m_sBoxNodes[i] = nodes[i] ? nodes[i] : "";
    m_bHasBoxNodes = 1;
}

void CMeatArm::SetDims(const Vector& vDims)
{
    if (g_pEngine)
        g_pEngine->SetExtents(m_hObject, vDims);
}

void CMeatArm::DamageOn()
{
    m_bDamaging = 1;
    if (!g_pEngine)
        return;
    g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject));
    g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
}

void CMeatArm::DamageOff()
{
    m_bDamaging = 0;
    if (!g_pEngine)
        return;
    g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject));
    g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
}

uint32_t CMeatArm::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            pRecord->m_nObjectType = OBJTYPE_MODEL;
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        g_pEngine->ObjectOp108(m_hObject, 0);
        Follow();
        g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
        g_pEngine->ScheduleUpdate(m_hObject, kArmUpdate);
        return 0;
    }
    case ENGMSG_UPDATE:
        Follow();
        g_pEngine->ScheduleUpdate(m_hObject, kArmUpdate);
        break;
    case ENGMSG_TOUCHNOTIFY: OnTouch(EngineDataToHandle(pData)); break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CMeatArm::Save,
                                                  &CMeatArm::Load);
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CMeatArm::Follow()
{
    CAIMeatMonster* pMonster = GetMonster();
    if (!pMonster || !g_pEngine)
        return;
    if (m_bContact && m_hLastContact)
        m_hLastContact = 0;
    m_bContact = 1;
    if (!m_bDamaging)
        return;
    EngineServer* e = g_pEngine;
    const ObjHandle hMonster = pMonster->m_hObject;
    Vector vPos{};
    Rotation rRot{};
    e->GetNodePlacement(hMonster, m_sNode.GetString(), &vPos, &rRot);
    if (m_bHasBoxNodes && m_BoxTimer.IsDone()) {
        Vector vMin{}, vMax{};
        for (int i = 0; i < kMeatArmBoxNodes; ++i) {
            Vector v{};
            Rotation rNode{};
            e->GetNodePlacement(hMonster, m_sBoxNodes[i].GetString(), &v, &rNode);
            if (i == 0) {
                vMin = vMax = v;
                continue;
            }
            vMin = Vector{std::min(vMin.x, v.x), std::min(vMin.y, v.y), std::min(vMin.z, v.z)};
            vMax = Vector{std::max(vMax.x, v.x), std::max(vMax.y, v.y), std::max(vMax.z, v.z)};
        }
        Vector vHalf{(vMax.x - vMin.x) * 0.5f, (vMax.y - vMin.y) * 0.5f, (vMax.z - vMin.z) * 0.5f};
        GetRotatedBoxDims(rRot, &vHalf);
        e->SetExtents(m_hObject, vHalf);
        m_BoxTimer.Start(m_fBoxInterval);
    }
    e->MoveObjectTo(m_hObject, vPos);
    e->TurnObject(m_hObject, rRot);
}

void CMeatArm::OnTouch(ObjHandle hToucher)
{
    CAIMeatMonster* pMonster = GetMonster();
    if (!pMonster)
        return;
    if (hToucher == pMonster->m_hTarget.m_hTarget || hToucher == m_hLastContact)
        m_bContact = 0;
}

void CMeatArm::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteObject(hWrite, GetMonster() ? m_hMonster : 0);
    e->WriteString(hWrite, m_sNode.GetString());
    for (const CString& s : m_sBoxNodes)
        e->WriteString(hWrite, s.GetString());
    e->WriteByte(hWrite, m_bDamaging ? 1 : 0);
    e->WriteByte(hWrite, m_bContact ? 1 : 0);
    e->WriteObject(hWrite, m_hLastContact);
    e->WriteByte(hWrite, m_bHasBoxNodes);
    e->WriteFloat(hWrite, m_fBoxInterval);
    m_BoxTimer.Save(hWrite);
    WriteSaveGuard(hWrite);
}

void CMeatArm::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, "meatarm", 385);
    m_hMonster = ReadMeatMonster(hRead);
    m_sNode = ReadSavedCString(hRead);
    for (CString& s : m_sBoxNodes)
        s = ReadSavedCString(hRead);
    m_bDamaging = e->ReadByte(hRead);
    m_bContact = e->ReadByte(hRead);
    m_hLastContact = e->ReadObject(hRead);
    m_bHasBoxNodes = e->ReadByte(hRead) ? 1 : 0;
    m_fBoxInterval = e->ReadFloat(hRead);
    m_BoxTimer.Load(hRead);
    ReadSaveGuard(hRead, "meatarm", 412);
}
