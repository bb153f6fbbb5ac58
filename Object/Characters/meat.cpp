#include "Characters/meat.h"

#include "Characters/AIMeatMonster.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <algorithm>

NO_PROPERTIES(CMeat)
REGISTER_CLASS(CMeat, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

constinit CMeatList s_MeatPieces;

namespace {

// Visible, touch notify, ray hit.
constexpr uint32_t kMeatCreateFlags = 0x410001;
constexpr uint32_t kSolidFlags = OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID;
constexpr float kMeatUpdate = 0.01f;

}  // namespace

ObjHandle ReadMeatMonster(MessageHandle hRead)
{
    const ObjHandle h = g_pEngine->ReadObject(hRead);
    return CAIMeatMonster::FromHandle(h) ? h : 0;
}

CMeat::CMeat()
    : CQelBase(OBJTYPE_PLAIN),
      m_fStartHealth(20.0f),
      m_hMonster(0),
      m_nPiece(-1),
      m_fAlpha(0.0f),
      m_pListNode(nullptr)
{
    AddAggregate(&m_Damage);
    m_FadeTimer.m_fStart = 0.0f;
    m_FadeTimer.m_fDuration = 0.0f;
    if (s_MeatPieces.AddTail(this))
        m_pListNode = s_MeatPieces.Last();
}

CMeat::~CMeat()
{
    if (m_pListNode)
        s_MeatPieces.Remove(m_pListNode);
    m_pListNode = nullptr;
}

CMeat* CMeat::FromHandle(ObjHandle hObject)
{
    return static_cast<CMeat*>(QelObjectOfClass(hObject, "CMeat"));
}

CAIMeatMonster* CMeat::GetMonster() const
{
    return CAIMeatMonster::FromHandle(m_hMonster);
}

void CMeat::SetMonster(CAIMeatMonster* pMonster, const char* sNode, int32_t nPiece)
{
    m_hMonster = pMonster ? pMonster->m_hObject : 0;
    if (pMonster) {
        m_sNode = sNode ? sNode : "";
        m_nPiece = nPiece;
    } else {
        m_sNode = "";
        m_nPiece = -1;
    }
}

void CMeat::SetHealth(float fHealth)
{
    if (fHealth > 0.0f)
        m_Damage.SetMaxHealth(fHealth);
    m_Damage.SetHealth(fHealth, 0, true);
    m_Damage.m_bNotify = 0;
}

uint32_t CMeat::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
            pRecord && IsCreatedFromLevel(fData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags |= kMeatCreateFlags;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (!IsRestoredFromSave(fData))
            Init();
        return 0;
    }
    case ENGMSG_UPDATE:
        Follow();
        g_pEngine->ScheduleUpdate(m_hObject, kMeatUpdate);
        break;
    case ENGMSG_TOUCHNOTIFY: OnTouch(EngineDataToHandle(pData)); break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CMeat::Save,
                                                  &CMeat::Load);
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CMeat::Init()
{
    EngineServer* e = g_pEngine;
    m_Damage.SetOwner(m_hObject);
    m_Damage.SetHealth(m_fStartHealth, 0, true);
    m_Damage.m_bNotify = 1;
    const int32_t nAnim = e->CurrentAnimation(m_hObject);
    if (nAnim >= 0) {
        Vector vDims{};
        e->GetAnimationExtents(m_hObject, nAnim, &vDims);
        Rotation rRot{};
        e->GetOrientation(m_hObject, &rRot);
        GetRotatedBoxDims(rRot, &vDims);
        e->SetExtents12C(m_hObject, vDims);
    }
    e->ObjectOp20C(m_hObject, 254.0f);
    e->ObjectOp108(m_hObject, 0);
    e->SetIdleTimeout(m_hObject, 1.0f);
    e->ScheduleUpdate(m_hObject, kMeatUpdate);
}

void CMeat::Follow()
{
    EngineServer* e = g_pEngine;
    CAIMeatMonster* pMonster = GetMonster();
    if (pMonster && !m_sNode.IsEmpty()) {
        Vector vPos{};
        Rotation rRot{};
        e->GetNodePlacement(pMonster->m_hObject, m_sNode.GetString(), &vPos, &rRot);
        e->MoveObjectTo(m_hObject, vPos);
        e->TurnObject(m_hObject, rRot);
    }
    const float fElapsed = m_FadeTimer.GetElapsed();
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    if (fElapsed >= m_FadeTimer.m_fDuration) {
        if (m_fAlpha == 1.0f)
            return;
        e->GetColor(m_hObject, &r, &g, &b, &a);
        e->SetColor(m_hObject, r, g, b, 1.0f);
        m_fAlpha = 1.0f;
        return;
    }
    e->GetColor(m_hObject, &r, &g, &b, &a);
    if (m_FadeTimer.m_fDuration > 0.0f)
        m_fAlpha = std::clamp(fElapsed / m_FadeTimer.m_fDuration, 0.0f, 1.0f);
    e->SetColor(m_hObject, r, g, b, m_fAlpha);
}

void CMeat::OnTouch(ObjHandle hToucher)
{
    CSpellInst* pInst = CSpellInst::FromHandle(hToucher);
    if (!pInst || pInst->m_nState == SPELLSTATE_RESOLUTION ||
        pInst->GetSubType() != SUBTYPE_PROJECTILE)
        return;
    // The instance reacts to solid objects only: the piece is solid for the
    // length of the touch.
    EngineServer* e = g_pEngine;
    const uint32_t dwFlags = e->GetObjFlags(m_hObject);
    e->SetObjFlags(m_hObject, dwFlags | kSolidFlags);
    pInst->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(m_hObject), 0.0f);
    e->SetObjFlags(m_hObject, dwFlags & ~kSolidFlags);
}

uint32_t CMeat::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    switch (msgId) {
    case OBJMSG_KILLED:
        // Only the piece's own aggregate reports its death.
        if (hSender != m_hObject)
            return 0;
        if (CAIMeatMonster* pMonster = GetMonster())
            pMonster->OnMeatLost(m_nPiece);
        break;
    case OBJMSG_ALTERHEALTH: {
        const CSpellInst* pInst = CSpellInst::FromHandle(hSender);
        if (!pInst)
            return 0;
        if (m_hMonster && pInst->m_hCaster.m_hTarget == m_hMonster)
            return 0;
        if (m_Damage.GetHealth() > 0.0f && m_nPiece != 0) {
            CQelBase::OnObjectMessage(hSender, msgId, hRead);
            for (CMeatList::Node* p = s_MeatPieces.First(); p; p = p->m_pNext) {
                CMeat* pOther = p->m_Value;
                if (pOther != this && pOther->m_nPiece != 0)
                    pOther->m_Damage.m_bInvulnerable = 1;
            }
            return 0;
        }
        break;
    }
    default: break;
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CMeat::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteFloat(hWrite, m_fStartHealth);
    e->WriteObject(hWrite, GetMonster() ? m_hMonster : 0);
    e->WriteString(hWrite, m_sNode.GetString());
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nPiece));
    m_FadeTimer.Save(hWrite);
    e->WriteFloat(hWrite, m_fAlpha);
    WriteSaveGuard(hWrite);
}

void CMeat::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, "meat", 258);
    m_fStartHealth = e->ReadFloat(hRead);
    m_hMonster = ReadMeatMonster(hRead);
    m_sNode = ReadSavedCString(hRead);
    m_nPiece = static_cast<int32_t>(e->ReadDWord(hRead));
    m_FadeTimer.Load(hRead);
    m_fAlpha = e->ReadFloat(hRead);
    ReadSaveGuard(hRead, "meat", 271);
    m_Damage.m_bInvulnerable = 0;
    if (m_Damage.GetHealth() < 0.0f)
        e->SetObjFlags(m_hObject, 0);
}
