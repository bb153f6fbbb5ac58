#include "World/TwoWayWorldModel.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <cmath>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CTwoWayWorldModel)
PropVector("Dir"), PropReal("Dist", 100.0f), PropReal("InitialDelay", 0.0f),
    PropReal("StartDelay", 2.0f), PropReal("EndDelay", 2.0f), PropReal("TravelTime", 2.0f),
    PropReal("Damage", -20.0f), PropString("ForwardSound", nullptr, PROPFLAG_FILENAME),
    PropString("BackwardSound", nullptr, PROPFLAG_FILENAME),
    END_PROPERTIES REGISTER_CLASS(CTwoWayWorldModel, CQelBase, 0, nullptr, nullptr)

        namespace
{
    // The create flags of a two-way model from the level: visible, solid to
    // objects, box physics, touch notices.
    constexpr uint32_t kTwoWayFlags = 0x1a001;
    constexpr float kStep = 0.001f;

    bool ReadRealProp(const char* sName, float* pValue)
    {
        CPropValue value;
        if (!ReadLevelProp(sName, &value))
            return false;
        *pValue = value.m_fReal;
        return true;
    }
}  // namespace

CTwoWayWorldModel::CTwoWayWorldModel()
    : CQelBase(OBJTYPE_PLAIN),
      m_vDir{0.0f, 0.0f, 0.0f},
      m_fDist(100.0f),
      m_fInitialDelay(0.0f),
      m_fStartDelay(2.0f),
      m_fEndDelay(2.0f),
      m_fTravelTime(2.0f),
      m_fCycleStart(0.0f),
      m_fStartTime(0.0f),
      m_bCycling(0),
      m_fDamage(-20.0f),
      m_bNeedPositions(1),
      m_nPhase(0),
      m_vStartPos{0.0f, 0.0f, 0.0f},
      m_vEndPos{0.0f, 0.0f, 0.0f},
      m_bHalted(0),
      m_hSound(0)
{
}

CTwoWayWorldModel::~CTwoWayWorldModel()
{
    StopSound();
}

void CTwoWayWorldModel::StopSound()
{
    StopSoundHandle(&m_hSound);
}

void CTwoWayWorldModel::TakePositions()
{
    g_pEngine->GetPosition(m_hObject, &m_vStartPos);
    m_vEndPos = VecAdd(m_vStartPos, VecScale(m_vDir, m_fDist));
    if (!IsFiniteVector(m_vEndPos))
        m_vEndPos = m_vStartPos;
    m_fStartTime = g_pEngine->GetGameTime();
    m_bNeedPositions = 0;
}

void CTwoWayWorldModel::Start()
{
    if (!g_pEngine)
        return;
    // A model halted before it ever ran stays where it is.
    if (m_bNeedPositions)
        TakePositions();
    m_bHalted = 1;
    g_pEngine->PlaceObject(m_hObject, m_vStartPos);
    m_fDamage = 0.0f;
    g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_TOUCHNOTIFY);
    StopSound();
}

uint32_t CTwoWayWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (!pRecord)
            return nResult;
        if (IsCreatedFromLevel(fData)) {
            ReadProps();
            pRecord->m_dwFlags = kTwoWayFlags;
        }
        pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
        SetWorldModelFile(pRecord);
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine) {
            g_pEngine->ObjectOp20C(m_hObject, 254.0f);
            g_pEngine->ObjectOp108(m_hObject, 0);
        }
        return nResult;
    }
    case ENGMSG_UPDATE: UpdateTimetable(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY:
        if (g_pEngine && pData) {
            const MessageHandle hMsg = g_pEngine->BeginObjectMessage(
                m_hObject, EngineDataToHandle(pData), OBJMSG_CONTINUOUSDAMAGE);
            if (hMsg) {
                g_pEngine->WriteFloat(hMsg, m_fDamage * g_pEngine->GetFrameSeconds());
                g_pEngine->FinishMessage(hMsg);
            }
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(
            this, msgId, pData, fData,
            [this](MessageHandle h, bool bSave) { return bSave ? Save(h) : Load(h); });
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CTwoWayWorldModel::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_TRIGGER && hRead && g_pEngine) {
        char sText[kTriggerTextSize];
        sText[0] = '\0';
        g_pEngine->ReadString(hRead, sText, sizeof sText);
        RewindMessage(msgId, hRead);
        // The whole text: "ON" runs the timetable, "OFF" freezes the model
        // where it is (the timetable keeps running on the game clock).
        if (crt::CompareNoCase(sText, "ON") == 0)
            g_pEngine->ScheduleUpdate(m_hObject, kStep);
        else if (crt::CompareNoCase(sText, "OFF") == 0)
            g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CTwoWayWorldModel::ReadProps()
{
    CPropValue value;
    if (ReadLevelProp("Dir", &value))
        m_vDir = value.m_vVector;
    ReadRealProp("Dist", &m_fDist);
    ReadRealProp("InitialDelay", &m_fInitialDelay);
    ReadRealProp("StartDelay", &m_fStartDelay);
    ReadRealProp("EndDelay", &m_fEndDelay);
    ReadRealProp("TravelTime", &m_fTravelTime);
    ReadRealProp("Damage", &m_fDamage);
    if (ReadLevelProp("ForwardSound", &value))
        m_sForwardSound = value.m_sString;
    if (ReadLevelProp("BackwardSound", &value))
        m_sBackwardSound = value.m_sString;
}

void CTwoWayWorldModel::StartTravelSound(const CString& sSound)
{
    if (m_hSound || sSound.IsEmpty())
        return;
    m_hSound = PlaySoundFromObject(m_hObject, static_cast<const char*>(sSound), 600.0f, 0, true,
                                   true, false, 100, 0, false);
}

void CTwoWayWorldModel::UpdateTimetable()
{
    if (!g_pEngine)
        return;
    EngineServer* e = g_pEngine;
    if (m_bNeedPositions)
        TakePositions();
    if (m_bHalted) {
        StopSound();
        e->ScheduleUpdate(m_hObject, kStep);
        return;
    }
    const float fNow = e->GetGameTime();
    if (!m_bCycling) {
        if (fNow < m_fStartTime + m_fInitialDelay) {
            e->ScheduleUpdate(m_hObject, kStep);
            return;
        }
        m_fCycleStart = m_fStartTime + m_fInitialDelay;
        m_bCycling = 1;
    }
    const float S = m_fStartDelay, T = m_fTravelTime, E = m_fEndDelay;
    const float L = 2.0f * T + S + E;
    // A cycle without length (or one that is not a number) has no
    // timetable: the model stays at its start.
    if (!(L > 0.0f) || !std::isfinite(L)) {
        e->ScheduleUpdate(m_hObject, kStep);
        return;
    }
    const float t = std::fmod(fNow - m_fCycleStart, L);
    const Vector vWay = VecSub(m_vEndPos, m_vStartPos);
    int32_t nPhase;
    if (t < S) {
        nPhase = TWPHASE_ATSTART;
        StopSound();
        if (m_nPhase != nPhase)
            e->MoveObjectTo(m_hObject, m_vStartPos);
    } else if (t < S + T) {
        nPhase = TWPHASE_FORWARD;
        e->MoveObjectTo(m_hObject, VecAdd(m_vStartPos, VecScale(vWay, (t - S) / T)));
        StartTravelSound(m_sForwardSound);
    } else if (t < S + T + E) {
        nPhase = TWPHASE_ATEND;
        StopSound();
        if (m_nPhase != nPhase)
            e->MoveObjectTo(m_hObject, m_vEndPos);
    } else {
        nPhase = TWPHASE_BACKWARD;
        e->MoveObjectTo(m_hObject, VecSub(m_vEndPos, VecScale(vWay, (t - S - T - E) / T)));
        StartTravelSound(m_sBackwardSound);
    }
    m_nPhase = nPhase;
    e->ScheduleUpdate(m_hObject, kStep);
}

bool CTwoWayWorldModel::Save(MessageHandle hWrite)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    const float fNow = e->GetGameTime();
    e->WriteVector(hWrite, m_vDir);
    for (float f : {m_fDist, m_fInitialDelay, m_fStartDelay, m_fEndDelay, m_fTravelTime,
                    fNow - m_fCycleStart, m_fDamage})
        e->WriteFloat(hWrite, f);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bNeedPositions));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nPhase));
    e->WriteVector(hWrite, m_vStartPos);
    e->WriteVector(hWrite, m_vEndPos);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bCycling));
    e->WriteFloat(hWrite, fNow - m_fStartTime);
    e->WriteString(hWrite, static_cast<const char*>(m_sForwardSound));
    e->WriteString(hWrite, static_cast<const char*>(m_sBackwardSound));
    e->WriteByte(hWrite, m_bHalted ? 1 : 0);
    return true;
}

bool CTwoWayWorldModel::Load(MessageHandle hRead)
{
    if (!hRead || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    const float fNow = e->GetGameTime();
    e->ReadVector(hRead, &m_vDir);
    for (float* p : {&m_fDist, &m_fInitialDelay, &m_fStartDelay, &m_fEndDelay, &m_fTravelTime})
        *p = e->ReadFloat(hRead);
    m_fCycleStart = fNow - e->ReadFloat(hRead);
    m_fDamage = e->ReadFloat(hRead);
    m_bNeedPositions = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nPhase = static_cast<int32_t>(e->ReadDWord(hRead));
    e->ReadVector(hRead, &m_vStartPos);
    e->ReadVector(hRead, &m_vEndPos);
    m_bCycling = static_cast<int32_t>(e->ReadDWord(hRead));
    m_fStartTime = fNow - e->ReadFloat(hRead);
    m_sForwardSound = ReadSavedCString(hRead);
    m_sBackwardSound = ReadSavedCString(hRead);
    m_bHalted = e->ReadByte(hRead) ? 1 : 0;
    // Saved ends that are not numbers: the model stays where it was saved.
    if (!IsFiniteVector(m_vStartPos) || !IsFiniteVector(m_vEndPos)) {
        e->GetPosition(m_hObject, &m_vStartPos);
        m_vEndPos = m_vStartPos;
    }
    return true;
}
