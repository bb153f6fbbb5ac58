#include "Level/Reflector.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SaveGuard.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Level/ReflectorMgr.h"
#include "Module/ClassRegistry.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"
#include "World/WorldModelRecord.h"

#include <runtime/PlainText.h>

#include <algorithm>

namespace {

// Visible, 0x80, object and world solid, touch notify, 0x80000.
constexpr uint32_t kReflectorFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT7 | OBJFLAG_OBJECTSOLID |
                                     OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY | OBJFLAG_BIT19;
constexpr uint32_t kBeamFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT24;

}  // namespace

void SendLightBeamFX(ObjHandle hBeam, const Vector& vStart, const Vector& vEnd)
{
    if (!g_pEngine)
        return;
    const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(hBeam);
    if (!hMsg)
        return;
    g_pEngine->WriteByte(hMsg, SFX_LIGHTBEAM);
    g_pEngine->WriteVector(hMsg, vStart);
    g_pEngine->WriteVector(hMsg, vEnd);
    g_pEngine->WriteVector(hMsg, Vector{0.0f, 1.0f, 0.0f});
    g_pEngine->WriteFloat(hMsg, 100.0f);
    g_pEngine->WriteByte(hMsg, 10);
    g_pEngine->FinishMessage(hMsg);
}

// ---------------------------------------------------------------------------
// Reflector

CReflector::CReflector()
    : CQelBase(OBJTYPE_MODEL),
      m_hManager(0),
      m_hLightOrigin(0),
      m_nReflectorState(REFLECTOR_OFF),
      m_bReplayOffOn(0),
      m_nReserved1(0),
      m_bLightPending(0),
      m_fReservedTime(0.0f),
      m_hReserved1(0),
      m_hReserved2(0),
      m_bLit(0),
      m_hBeam(0)
{
    AddAggregate(&m_Damage);
}

CReflector* CReflector::FromHandle(ObjHandle hObject)
{
    return LiveObjectOfClass<CReflector>(hObject, "CReflector");
}

CReflectorMgr* CReflector::Manager() const
{
    return CReflectorMgr::FromHandle(m_hManager);
}

bool CReflector::HasBeam() const
{
    return m_hBeam && LiveObjectOfClass<CQelBase>(m_hBeam, "CReflectorLightBeam");
}

uint32_t CReflector::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (IsCreatedFromLevel(fData) && pRecord) {
            ReadLevelPropText("Model", pRecord->m_sFilename, sizeof pRecord->m_sFilename);
            ReadLevelPropText("Skin", pRecord->m_sSkinName, sizeof pRecord->m_sSkinName);
            ReadPropInto("LightOrigin", &m_sLightOrigin);
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags = kReflectorFlags;
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine) {
            m_Damage.SetOwner(m_hObject);
            PlayAnimation("Off");
        }
        return nResult;
    }
    case ENGMSG_ANIMKEY: OnAnimationKey(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData,
                                                  &CReflector::SaveFields, &CReflector::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CReflector::SaveFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(h);
    e->WriteObject(h, m_hManager);
    e->WriteString(h, m_sLightOrigin.c_str());
    e->WriteObject(h, m_hLightOrigin);
    for (int32_t n : {m_nReflectorState, m_bReplayOffOn, m_nReserved1, m_bLightPending})
        e->WriteDWord(h, static_cast<uint32_t>(n));
    e->WriteFloat(h, e->GetGameTime() - m_fReservedTime);
    e->WriteObject(h, m_hReserved1);
    e->WriteObject(h, m_hReserved2);
    e->WriteDWord(h, static_cast<uint32_t>(m_bLit));
    e->WriteObject(h, m_hBeam);
    WriteSaveGuard(h);
}

void CReflector::LoadFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(h, "Reflector", __LINE__);
    m_hManager = e->ReadObject(h);
    m_sLightOrigin = ReadSavedString(h);
    m_hLightOrigin = e->ReadObject(h);
    for (int32_t* p : {&m_nReflectorState, &m_bReplayOffOn, &m_nReserved1, &m_bLightPending})
        *p = static_cast<int32_t>(e->ReadDWord(h));
    m_fReservedTime = e->GetGameTime() - e->ReadFloat(h);
    m_hReserved1 = e->ReadObject(h);
    m_hReserved2 = e->ReadObject(h);
    m_bLit = static_cast<int32_t>(e->ReadDWord(h));
    m_hBeam = e->ReadObject(h);
    ReadSaveGuard(h, "Reflector", __LINE__);
}

void CReflector::PlayAnimation(const char* sName)
{
    EngineServer* e = g_pEngine;
    const int32_t nAnim = e->FindAnimation(m_hObject, sName);
    e->PlayAnimation(m_hObject, nAnim);
    Vector vBox{};
    if (e->GetAnimationExtents(m_hObject, nAnim, &vBox) == 0)
        e->SetExtents(m_hObject, vBox);
    e->ObjectOp108(m_hObject, 0);
}

void CReflector::SetOn(bool bOn)
{
    if (!g_pEngine)
        return;
    if (bOn && m_nReflectorState == REFLECTOR_OFF) {
        PlayAnimation("OffOn");
        m_nReflectorState = REFLECTOR_TURNINGON;
    } else if (!bOn && m_nReflectorState == REFLECTOR_ON) {
        PlayAnimation("OnOff");
        m_nReflectorState = REFLECTOR_TURNINGOFF;
        LightOff();
    }
}

void CReflector::OnAnimationKey()
{
    if (!g_pEngine)
        return;
    if (m_nReflectorState == REFLECTOR_TURNINGON) {
        PlayAnimation("On");
        m_nReflectorState = REFLECTOR_ON;
        if (CReflectorMgr* pManager = Manager())
            pManager->OnReflectorLit(m_hObject, 1);
    } else if (m_nReflectorState == REFLECTOR_TURNINGOFF) {
        PlayAnimation("Off");
        m_nReflectorState = REFLECTOR_OFF;
        if (CReflectorMgr* pManager = Manager())
            pManager->OnReflectorLit(m_hObject, 0);
    }
}

void CReflector::RemoveBeam()
{
    if (HasBeam())
        g_pEngine->DeleteObject(m_hBeam);
    m_hBeam = 0;
}

void CReflector::LightOff()
{
    if (!m_hBeam || !g_pEngine)
        return;
    RemoveBeam();
    m_nReserved1 = 0;
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    if (CReflectorMgr* pManager = Manager())
        pManager->OnReflectorLit(m_hObject, 0);
}

bool CReflector::MakeBeam()
{
    EngineServer* e = g_pEngine;
    const CReflectorMgr* pManager = Manager();
    if (!pManager)
        return false;
    if (const ObjHandle hOrigin = FirstObjectNamed(m_sLightOrigin.c_str()))
        m_hLightOrigin = hOrigin;
    Vector vStart{}, vEnd{};
    e->GetPosition(m_hLightOrigin, &vStart);
    e->GetPosition(pManager->m_hLightTarget, &vEnd);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_PLAIN;
    rec.m_vPos = vStart;
    m_hBeam = SpawnObjectHandle(e->FindClass("CReflectorLightBeam"), &rec);
    if (m_hBeam)
        SendLightBeamFX(m_hBeam, vStart, vEnd);
    e->ScheduleUpdate(m_hObject, std::max(pManager->m_fLightTime, kNextFrameUpdate));
    m_bLightPending = 0;
    m_bLit = 1;
    return true;
}

void CReflector::Update()
{
    if (!g_pEngine)
        return;
    if (m_bReplayOffOn)
        PlayAnimation("OffOn");
    if (m_hBeam) {
        RemoveBeam();
        if (CReflectorMgr* pManager = Manager())
            pManager->OnReflectorLit(m_hObject, 0);
        return;
    }
    if (MakeBeam())
        if (CReflectorMgr* pManager = Manager())
            pManager->OnReflectorLit(m_hObject, 1);
}

uint32_t CReflector::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText)) {
        if (OnOffWord(sText) >= 0) {
            SetOn(OnOffWord(sText) == 1);
        } else if (crt::CompareNoCase(sText, "LIGHTON") == 0 && Manager()) {
            // A second beam would leave the first one in the world.
            RemoveBeam();
            MakeBeam();
        }
    } else if (msgId == OBJMSG_ALTERHEALTH && g_pEngine && m_nReflectorState == REFLECTOR_ON &&
               !m_hBeam && Manager()) {
        const CSpellInst* pInst = CSpellInst::FromHandle(hSender);
        if (pInst && pInst->m_nTotem == TOTEM_SUN) {
            m_bLightPending = 1;
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        }
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

// ---------------------------------------------------------------------------
// Light beam

uint32_t CReflectorLightBeam::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_PRECREATE)
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = kBeamFlags;
        }
    return nResult;
}

// ---------------------------------------------------------------------------
// Reflector trigger

CReflectorTrigger::CReflectorTrigger()
    : m_vDims{32.0f, 32.0f, 32.0f}
{
}

uint32_t CReflectorTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData)) {
            ReadPropInto("Manager", &m_sManager);
            ReadPropVectorInto("Dims", &m_vDims);
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = OBJFLAG_TOUCHNOTIFY;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (g_pEngine)
            g_pEngine->SetExtents(m_hObject, m_vDims);
        return nResult;
    }
    case ENGMSG_TOUCHNOTIFY: {
        const ObjHandle hToucher = EngineDataToHandle(pData);
        if (g_pEngine && ObjectDerivesFrom(hToucher, "CActor"))
            if (const ObjHandle hManager = FirstObjectNamed(m_sManager.c_str()))
                if (const MessageHandle hMsg =
                        g_pEngine->BeginObjectMessage(m_hObject, hManager, OBJMSG_TRIGGER)) {
                    g_pEngine->WriteString(hMsg, "TEST");
                    g_pEngine->WriteObject(hMsg, hToucher);
                    g_pEngine->WriteObject(hMsg, m_hObject);
                    g_pEngine->FinishMessage(hMsg);
                }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

// Level properties and class records.
// clang-format off
BEGIN_PROPERTIES(CReflector)
    PropString("Model", "Models\\WorldObjects\\DeadCity\\Photocells.abc",
               PROPFLAG_FILENAME | PROPFLAG_DIMS),
    PropString("Skin", "Skins\\WorldObjects\\DeadCity\\Photocells.abc", PROPFLAG_FILENAME),
    PropString("LightOrigin", ""),
END_PROPERTIES
REGISTER_CLASS(CReflector, CQelBase, 0, nullptr, nullptr)

NO_PROPERTIES(CReflectorLightBeam)
REGISTER_CLASS(CReflectorLightBeam, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

BEGIN_PROPERTIES(CReflectorTrigger)
    PropVector("Dims", 32.0f, 32.0f, 32.0f, PROPFLAG_DIMS),
    PropString("Manager", ""),
END_PROPERTIES
REGISTER_CLASS(CReflectorTrigger, CQelBase, 0, nullptr, nullptr)
    // clang-format on
