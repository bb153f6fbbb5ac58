#include "World/RotatingWorldModel.h"

#include "Framework/ObjectMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <cmath>
#include <cstring>
#include <runtime/PlainText.h>

#define RWM_AXIS_PROPS(a)                                                                          \
    PropReal(a "AxisRevTime", 0.0f), PropReal(a "AxisSpinUpTime", 0.0f),                           \
        PropReal(a "AxisSpinDownTime", 0.0f), PropBool(a "RotateForward", true)

BEGIN_PROPERTIES(CRotatingWorldModel)
PropBool("Visible", true), PropBool("Solid", true), PropBool("Gravity", true),
    PropBool("BoxPhysics", true), PropBool("StartOn", true), PropString("Sound"),
    PropReal("SoundRadius", 1000.0f, PROPFLAG_RADIUS), RWM_AXIS_PROPS("X"), RWM_AXIS_PROPS("Y"),
    RWM_AXIS_PROPS("Z"),
    END_PROPERTIES REGISTER_CLASS(CRotatingWorldModel, CQelBase, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CRotatingWorldModel) == 20, "19 properties");

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPeriod = 0.05f;

float& Axis(Vector& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// The angle within 0..2 pi (the same orientation), so that the angles keep
// their precision however long the model turns.
float WrapAngle(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f)
        a += kTwoPi;
    return a;
}

}  // namespace

CRotatingWorldModel::CRotatingWorldModel()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_vSpeed{},
      m_vFullSpeed{},
      m_vDirSign{1.0f, 1.0f, 1.0f},
      m_vSpinUpTime{},
      m_vSpinDownTime{},
      m_vSpinLeft{},
      m_fLastTime(0.0f),
      m_fSpinStartTime(0.0f),
      m_vAngles{},
      m_nState(RWMSTATE_ON),
      m_hSound(0),
      m_fSoundRadius(1000.0f),
      m_bBoxPhysics(1)
{
}

CRotatingWorldModel::~CRotatingWorldModel()
{
    StopSoundHandle(&m_hSound);
}

uint32_t CRotatingWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (!pRecord)
            return nResult;
        pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
        SetWorldModelFile(pRecord);
        if (fData == 1.0f) {
            ReadProps();
            if (m_bBoxPhysics)
                pRecord->m_dwFlags |= OBJFLAG_BOXPHYSICS;
            pRecord->m_dwFlags &= ~OBJFLAG_WORLDSOLID;
            pRecord->m_dwFlags |= OBJFLAG_BIT8 | OBJFLAG_BIT23;
            if (pRecord->m_dwFlags & OBJFLAG_GRAVITY)
                pRecord->m_dwFlags |= OBJFLAG_WORLDSOLID;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f)
            InitialUpdate();
        PreloadSound();
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_UPDATE: UpdateRotation(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(
            this, msgId, pData, fData,
            [this](MessageHandle h, bool bSave) { return bSave ? Save(h) : Load(h); });
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CRotatingWorldModel::OnObjectMessage(ObjHandle hSender, uint32_t msgId,
                                              MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_TRIGGER && hRead && g_pEngine) {
        char sText[kTriggerTextSize];
        sText[0] = '\0';
        g_pEngine->ReadString(hRead, sText, sizeof sText);
        HandleTriggerMsg(hSender, sText);
        RewindMessage(msgId, hRead);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CRotatingWorldModel::HandleTriggerMsg(ObjHandle /*hSender*/, const char* sText)
{
    if (!g_pEngine || !sText)
        return;
    // The whole text is compared: "ON 1" is not "ON".
    if (crt::CompareNoCase(sText, "ON") == 0 && m_nState == RWMSTATE_OFF) {
        StartSpinUp();
        g_pEngine->ScheduleUpdate(m_hObject, kPeriod);
    } else if (crt::CompareNoCase(sText, "OFF") == 0 && m_nState == RWMSTATE_ON) {
        StartSpinDown();
        g_pEngine->ScheduleUpdate(m_hObject, kPeriod);
    }
}

void CRotatingWorldModel::ReadProps()
{
    CPropValue value;
    if (ReadLevelProp("BoxPhysics", &value))
        m_bBoxPhysics = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("StartOn", &value) && !value.m_bBool)
        m_nState = RWMSTATE_OFF;
    if (ReadLevelProp("Sound", &value) && value.m_sString[0] != '\0')
        m_sSound = value.m_sString;
    if (ReadLevelProp("SoundRadius", &value))
        m_fSoundRadius = value.m_fReal;
    static const char* const kAxes[3] = {"X", "Y", "Z"};
    char sName[32];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(sName, sizeof sName, "%sAxisRevTime", kAxes[i]);
        if (ReadLevelProp(sName, &value) && value.m_fReal > 0.0f)
            Axis(m_vSpeed, i) = kTwoPi / value.m_fReal;
        std::snprintf(sName, sizeof sName, "%sAxisSpinUpTime", kAxes[i]);
        if (ReadLevelProp(sName, &value))
            Axis(m_vSpinUpTime, i) = value.m_fReal;
        std::snprintf(sName, sizeof sName, "%sAxisSpinDownTime", kAxes[i]);
        if (ReadLevelProp(sName, &value))
            Axis(m_vSpinDownTime, i) = value.m_fReal;
        std::snprintf(sName, sizeof sName, "%sRotateForward", kAxes[i]);
        if (ReadLevelProp(sName, &value))
            Axis(m_vDirSign, i) = value.m_bBool ? 1.0f : -1.0f;
    }
}

void CRotatingWorldModel::InitialUpdate()
{
    if (!g_pEngine)
        return;
    if (m_nState != RWMSTATE_OFF) {
        g_pEngine->ScheduleUpdate(m_hObject, kPeriod);
        SetOn();
    }
    g_pEngine->ObjectOp20C(m_hObject, 255.0f);
    m_vFullSpeed = m_vSpeed;
}

void CRotatingWorldModel::UpdateRotation()
{
    if (!g_pEngine)
        return;
    float fPeriod = kPeriod;
    switch (m_nState) {
    case RWMSTATE_OFF: fPeriod = 0.0f; break;
    case RWMSTATE_SPINUP: UpdateSpinUp(); break;
    case RWMSTATE_SPINDOWN: UpdateSpinDown(); break;
    default: Rotate(); break;
    }
    g_pEngine->ScheduleUpdate(m_hObject, fPeriod);
    g_pEngine->SetIdleTimeout(m_hObject, fPeriod + 1.0f);
}

void CRotatingWorldModel::Rotate()
{
    const float fNow = g_pEngine->GetGameTime();
    const float dt = fNow - m_fLastTime;
    for (int i = 0; i < 3; ++i) {
        if (Axis(m_vSpeed, i) > 0.0f)
            Axis(m_vAngles, i) =
                WrapAngle(Axis(m_vAngles, i) + dt * Axis(m_vSpeed, i) * Axis(m_vDirSign, i));
    }
    Rotation r;
    g_pEngine->RotationFromAngles(&r, m_vAngles.x, m_vAngles.y, m_vAngles.z);
    g_pEngine->TurnObject(m_hObject, r);
    m_fLastTime = fNow;
}

void CRotatingWorldModel::UpdateSpinUp()
{
    const float t = g_pEngine->GetFrameSeconds();
    int nDone = 0;
    for (int i = 0; i < 3; ++i) {
        float& fLeft = Axis(m_vSpinLeft, i);
        const float fFull = Axis(m_vFullSpeed, i), fTime = Axis(m_vSpinUpTime, i);
        fLeft -= t;
        if (fFull > 0.0f && fLeft >= 0.0f && fTime > 0.0f) {
            Axis(m_vSpeed, i) = (fTime - fLeft) * fFull / fTime;
        } else {
            Axis(m_vSpeed, i) = fFull;
            ++nDone;
        }
    }
    Rotate();
    if (nDone == 3)
        SetOn();
}

void CRotatingWorldModel::UpdateSpinDown()
{
    const float t = g_pEngine->GetFrameSeconds();
    int nDone = 0;
    for (int i = 0; i < 3; ++i) {
        float& fLeft = Axis(m_vSpinLeft, i);
        const float fFull = Axis(m_vFullSpeed, i), fTime = Axis(m_vSpinDownTime, i);
        fLeft -= t;
        if (fFull > 0.0f && fLeft >= 0.0f && fTime > 0.0f) {
            Axis(m_vSpeed, i) = fFull - (fTime - fLeft) * fFull / fTime;
        } else {
            Axis(m_vSpeed, i) = 0.0f;
            ++nDone;
        }
    }
    Rotate();
    if (nDone == 3)
        SetOff();
}

void CRotatingWorldModel::SetOn()
{
    m_nState = RWMSTATE_ON;
    m_fLastTime = g_pEngine->GetGameTime();
    if (!m_hSound)
        StartSound();
}

void CRotatingWorldModel::StopLoop()
{
    if (m_hSound)
        g_pEngine->StopLoopedSound(m_hSound);
    m_hSound = 0;
}

void CRotatingWorldModel::SetOff()
{
    m_nState = RWMSTATE_OFF;
    StopLoop();
}

void CRotatingWorldModel::StartSpinUp()
{
    m_nState = RWMSTATE_SPINUP;
    m_fSpinStartTime = g_pEngine->GetGameTime();
    // The turning steps of the spin-up count from its start.
    m_fLastTime = m_fSpinStartTime;
    m_vSpinLeft = m_vSpinUpTime;
    StartSound();
}

void CRotatingWorldModel::StartSpinDown()
{
    m_nState = RWMSTATE_SPINDOWN;
    m_fSpinStartTime = g_pEngine->GetGameTime();
    m_vSpinLeft = m_vSpinDownTime;
    StopLoop();
}

void CRotatingWorldModel::StartSound()
{
    if (!g_pEngine)
        return;
    StopSoundHandle(&m_hSound);
    if (m_sSound.IsEmpty())
        return;
    CSoundRequest req{};
    req.m_dwFlags = SOUNDREQ_NOTAMBIENT | SOUNDREQ_LOOP | SOUNDREQ_ATSOURCE | SOUNDREQ_GETHANDLE;
    std::strncpy(req.m_sFile, static_cast<const char*>(m_sSound), sizeof req.m_sFile - 1);
    req.m_hObject = m_hObject;
    req.m_fOuterRadius = m_fSoundRadius;
    req.m_fInnerRadius = 200.0f;
    g_pEngine->StartSound(&req);
    m_hSound = req.m_hSound;
}

void CRotatingWorldModel::PreloadSound()
{
    if (g_pEngine && !m_sSound.IsEmpty())
        g_pEngine->PreloadFile(3, static_cast<const char*>(m_sSound), 1);
}

bool CRotatingWorldModel::Save(MessageHandle hWrite)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    for (const Vector& v :
         {m_vSpeed, m_vFullSpeed, m_vDirSign, m_vSpinUpTime, m_vSpinDownTime, m_vSpinLeft})
        e->WriteVector(hWrite, v);
    for (float f :
         {m_fLastTime, m_fSpinStartTime, m_vAngles.x, m_vAngles.y, m_vAngles.z, m_fSoundRadius})
        e->WriteFloat(hWrite, f);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nState & 0xFF));
    e->WriteByte(hWrite, m_bBoxPhysics);
    e->WriteString(hWrite, static_cast<const char*>(m_sSound));
    return true;
}

bool CRotatingWorldModel::Load(MessageHandle hRead)
{
    if (!hRead || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    for (Vector* p :
         {&m_vSpeed, &m_vFullSpeed, &m_vDirSign, &m_vSpinUpTime, &m_vSpinDownTime, &m_vSpinLeft})
        e->ReadVector(hRead, p);
    for (float* p : {&m_fLastTime, &m_fSpinStartTime, &m_vAngles.x, &m_vAngles.y, &m_vAngles.z,
                     &m_fSoundRadius})
        *p = e->ReadFloat(hRead);
    for (int i = 0; i < 3; ++i)
        Axis(m_vAngles, i) = WrapAngle(Axis(m_vAngles, i));
    m_nState = e->ReadByte(hRead);
    m_bBoxPhysics = e->ReadByte(hRead);
    m_sSound = ReadSavedCString(hRead);
    if (m_nState == RWMSTATE_ON || m_nState == RWMSTATE_SPINUP)
        StartSound();
    uint32_t dwFlags = e->GetObjFlags(m_hObject) & ~OBJFLAG_BOXPHYSICS;
    if (m_bBoxPhysics)
        dwFlags |= OBJFLAG_BOXPHYSICS;
    e->SetObjFlags(m_hObject, dwFlags);
    return true;
}
