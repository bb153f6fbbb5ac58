#include "World/Door.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/RealToInt.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Framework/Waveforms.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/Trigger.h"
#include "World/WorldModelRecord.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CDoor)
PropBool("Visible", true), PropBool("Solid", true), PropBool("BoxPhysics", true),
    PropGroup("StateFlags", PROPFLAG_GROUP1), PropBool("SelfTrigger", true, PROPFLAG_GROUP1),
    PropBool("StartOpen", false, PROPFLAG_GROUP1), PropBool("TriggerClose", false, PROPFLAG_GROUP1),
    PropBool("RemainsOpen", false, PROPFLAG_GROUP1), PropBool("ForceClose", false, PROPFLAG_GROUP1),
    PropBool("Locked", false), PropReal("Speed", 0.0f), PropReal("MoveDelay", 0.0f),
    PropReal("MoveDist", 0.0f), PropVector("MoveDir"), PropVector("SoundPos"),
    PropString("PortalName"), PropString("OpenStartSound"), PropString("OpenBusySound"),
    PropString("OpenStopSound"), PropString("CloseStartSound"), PropString("CloseBusySound"),
    PropString("CloseStopSound"), PropString("LockedSound"),
    PropReal("SoundRadius", 1000.0f, PROPFLAG_RADIUS),
    PropVector("TriggerDims", 0, 0, 0, PROPFLAG_DIMS), PropReal("OpenWaitTime", 4.0f),
    PropReal("CloseWaitTime", 0.0f), PropReal("ClosingSpeed", 0.0f),
    PropBool("AITriggerable", true), PropGroup("WaveForm", PROPFLAG_GROUP2),
    PropBool("Linear", true, PROPFLAG_GROUP2), PropBool("Sine", false, PROPFLAG_GROUP2),
    PropBool("SlowOff", false, PROPFLAG_GROUP2), PropBool("SlowOn", false, PROPFLAG_GROUP2),
    PropReal("Mass", 30.0f), PropLongInt("HitPoints", 100), PropBool("Destructible", false),
    PropString("DestructTrigger"), PropString("DestructMessage"),
    PropGroup("Debris", PROPFLAG_GROUP3), PropBool("Stone", false, PROPFLAG_GROUP3),
    PropBool("Metal", false, PROPFLAG_GROUP3), PropBool("Wood", false, PROPFLAG_GROUP3),
    PropBool("Energy", false, PROPFLAG_GROUP3), PropBool("Glass", false, PROPFLAG_GROUP3),
    PropBool("Terrain", false, PROPFLAG_GROUP3), PropBool("Plastic", false, PROPFLAG_GROUP3),
    PropBool("Flesh", false, PROPFLAG_GROUP3), PropBool("Liquid", false, PROPFLAG_GROUP3),
    PropBool("Exploding", false, PROPFLAG_GROUP3), PropBool("Custom", false, PROPFLAG_GROUP3),
    PropString("CustomFxName", nullptr, PROPFLAG_GROUP3),
    PropReal("DamageRadius", 0.0f, PROPFLAG_GROUP3),
    PropLongInt("DamageAmount", 0, PROPFLAG_GROUP3),
    END_PROPERTIES REGISTER_CLASS(CDoor, CQelBase, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CDoor) == 55, "54 properties after the placeholder");

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
// A remaining distance at or below this counts as arrived.
constexpr float kArrived = 1e-4f;

bool IsZero(const Vector& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

bool ReadBool(const char* sName, bool* pValue)
{
    CPropValue value;
    if (!ReadLevelProp(sName, &value))
        return false;
    *pValue = value.m_bBool;
    return true;
}

bool ReadReal(const char* sName, float* pValue)
{
    CPropValue value;
    if (!ReadLevelProp(sName, &value))
        return false;
    *pValue = value.m_fReal;
    return true;
}

bool ReadVector(const char* sName, Vector* pValue)
{
    CPropValue value;
    if (!ReadLevelProp(sName, &value))
        return false;
    *pValue = value.m_vVector;
    return true;
}

}  // namespace

float DoorSpeed(float fSpeed, float fDone, int32_t nWave)
{
    switch (nWave) {
    case WAVE_LINEAR: return fSpeed;
    case WAVE_SINE: return 0.1f * fSpeed + fSpeed * std::sin(fDone * kPi);
    case WAVE_SLOWOFF: return 0.1f * fSpeed + fSpeed * std::cos(fDone * kHalfPi);
    case WAVE_SLOWON: return 0.1f * fSpeed + fSpeed * std::sin(fDone * kHalfPi);
    default: return fSpeed;
    }
}

CDoor::CDoor()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_hSelfTrigger(0),
      m_vMoveDir{},
      m_vSoundPos{},
      m_vTriggerDims{},
      m_vOpenPos{},
      m_vClosedPos{},
      m_fSpeed(0.0f),
      m_fMoveDist(0.0f),
      m_fOpenWaitTime(0.0f),
      m_fCloseWaitTime(0.0f),
      m_fClosingSpeed(0.0f),
      m_fMoveStartTime(0.0f),
      m_fMoveDelay(0.0f),
      m_fStateTime(0.0f),
      m_fSoundRadius(1000.0f),
      m_bBoxPhysics(1),
      m_bAITriggerable(1),
      m_bBusySoundOn(0),
      m_bLocked(0),
      m_dwStateFlags(DOORFLAG_SELFTRIGGER),
      m_nState(0),
      m_nWaveform(WAVE_LINEAR),
      m_hstrOpenStartSound(0),
      m_hstrCloseStartSound(0),
      m_hstrOpenBusySound(0),
      m_hstrOpenStopSound(0),
      m_hstrCloseBusySound(0),
      m_hstrCloseStopSound(0),
      m_hstrPortalName(0),
      m_hstrLockedSound(0),
      m_fHitPoints(0.0f),
      m_hLoopSound(0),
      m_fMass(30.0f)
{
    AddAggregate(&m_Damage);
}

CDoor::~CDoor()
{
    for (TextHandle* p :
         {&m_hstrOpenStartSound, &m_hstrCloseStartSound, &m_hstrOpenBusySound, &m_hstrOpenStopSound,
          &m_hstrCloseBusySound, &m_hstrCloseStopSound, &m_hstrPortalName, &m_hstrLockedSound})
        FreeTextHandle(p);
    StopSoundHandle(&m_hLoopSound);
}

uint32_t CDoor::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (pRecord)
            pRecord->m_dwFlags &= ~OBJFLAG_BOXPHYSICS;
        if (IsCreatedFromLevel(fData))
            ReadProps(pRecord);
        SetupCreateRecord(pRecord);
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        return InitialUpdate(RealToInt<int>(fData)) ? 0 : 1;
    case ENGMSG_UPDATE: UpdateDoor(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_LOAD:
        CQelBase::OnEngineMessage(msgId, pData, fData);
        return Load(EngineDataToHandle(pData), RealToInt<int>(fData)) ? 0 : 1;
    case ENGMSG_SAVE:
        CQelBase::OnEngineMessage(msgId, pData, fData);
        return Save(EngineDataToHandle(pData), RealToInt<int>(fData)) ? 0 : 1;
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CDoor::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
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

bool CDoor::ReadProps(CObjectCreateRecord* pRecord)
{
    bool b = false;
    if (ReadBool("BoxPhysics", &b)) {
        m_bBoxPhysics = b ? 1 : 0;
        if (b && pRecord)
            pRecord->m_dwFlags |= OBJFLAG_BOXPHYSICS;
    }
    if (ReadBool("SelfTrigger", &b)) {
        if (b)
            m_dwStateFlags |= DOORFLAG_SELFTRIGGER;
        else
            m_dwStateFlags &= ~DOORFLAG_SELFTRIGGER;
    }
    const struct {
        const char* sName;
        uint32_t dwFlag;
    } kSetOnly[] = {{"StartOpen", DOORFLAG_STARTOPEN},
                    {"TriggerClose", DOORFLAG_TRIGGERCLOSE},
                    {"RemainsOpen", DOORFLAG_REMAINSOPEN},
                    {"ForceClose", DOORFLAG_FORCECLOSE}};
    for (const auto& f : kSetOnly)
        if (ReadBool(f.sName, &b) && b)
            m_dwStateFlags |= f.dwFlag;
    if (ReadBool("Locked", &b))
        m_bLocked = b ? 1 : 0;
    ReadReal("Speed", &m_fSpeed);
    ReadReal("MoveDelay", &m_fMoveDelay);
    ReadReal("MoveDist", &m_fMoveDist);
    ReadVector("MoveDir", &m_vMoveDir);
    ReadVector("SoundPos", &m_vSoundPos);
    ReadTextProp("PortalName", &m_hstrPortalName);
    ReadTextProp("OpenStartSound", &m_hstrOpenStartSound);
    ReadTextProp("OpenBusySound", &m_hstrOpenBusySound);
    ReadTextProp("OpenStopSound", &m_hstrOpenStopSound);
    ReadTextProp("CloseStartSound", &m_hstrCloseStartSound);
    ReadTextProp("CloseBusySound", &m_hstrCloseBusySound);
    ReadTextProp("CloseStopSound", &m_hstrCloseStopSound);
    ReadTextProp("LockedSound", &m_hstrLockedSound);
    ReadReal("SoundRadius", &m_fSoundRadius);
    ReadVector("TriggerDims", &m_vTriggerDims);
    ReadReal("OpenWaitTime", &m_fOpenWaitTime);
    ReadReal("CloseWaitTime", &m_fCloseWaitTime);
    ReadReal("ClosingSpeed", &m_fClosingSpeed);
    if (ReadBool("AITriggerable", &b))
        m_bAITriggerable = b ? 1 : 0;
    // Linear is read and has no effect: no flag set means linear.
    ReadBool("Linear", &b);
    m_nWaveform = 0;
    if (ReadBool("Sine", &b) && b)
        m_nWaveform |= WAVE_SINE;
    if (ReadBool("SlowOff", &b) && b)
        m_nWaveform |= WAVE_SLOWOFF;
    if (ReadBool("SlowOn", &b) && b)
        m_nWaveform |= WAVE_SLOWON;
    ReadReal("Mass", &m_fMass);
    ReadReal("HitPoints", &m_fHitPoints);
    return true;
}

bool CDoor::SetupCreateRecord(CObjectCreateRecord* pRecord)
{
    if (!pRecord)
        return false;
    SetWorldModelFile(pRecord);
    const float fReserved = 30.0f;
    std::memcpy(&pRecord->m_dwReserved2[1], &fReserved, sizeof fReserved);
    pRecord->m_dwFlags &= ~OBJFLAG_WORLDSOLID;
    pRecord->m_dwFlags |= OBJFLAG_BIT8 | OBJFLAG_BIT23;
    if (m_fClosingSpeed == 0.0f)
        m_fClosingSpeed = m_fSpeed;
    return true;
}

bool CDoor::InitialUpdate(int nFlag)
{
    if (!g_pEngine)
        return false;
    if (nFlag == 3)
        return true;
    m_Damage.SetOwner(m_hObject);
    m_Damage.SetHealth(m_fHitPoints, 0, false);
    m_Damage.SetNotify(false);

    const float fDirLength = VecMag(m_vMoveDir);
    if (m_fMoveDist > 0.0f) {
        // A zero direction gives no travel (both ends the same) instead of
        // positions that are not numbers.
        if (fDirLength > 0.0f)
            m_vMoveDir = VecScale(m_vMoveDir, 1.0f / fDirLength);
        g_pEngine->GetPosition(m_hObject, &m_vClosedPos);
        m_vOpenPos = VecAdd(m_vClosedPos, VecScale(m_vMoveDir, m_fMoveDist));
        if (!IsFiniteVector(m_vOpenPos))
            m_vOpenPos = m_vClosedPos;
        g_pEngine->ScheduleUpdate(m_hObject, 0.01f);
        if (m_dwStateFlags & DOORFLAG_STARTOPEN) {
            const Vector v = m_vOpenPos;
            m_vOpenPos = m_vClosedPos;
            m_vClosedPos = v;
            m_vMoveDir = VecScale(m_vMoveDir, -1.0f);
            g_pEngine->MoveObjectTo(m_hObject, m_vClosedPos);
        }
    }
    SetClosed(false);
    if (m_dwStateFlags & DOORFLAG_SELFTRIGGER)
        CreateSelfTrigger();
    g_pEngine->ObjectOp20C(m_hObject, 255.0f);
    g_pEngine->ObjectOp100(m_hObject, m_fMass);
    if (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD)
        PreloadSounds();
    return true;
}

void CDoor::CreateSelfTrigger()
{
    if (!g_pEngine || m_hSelfTrigger)
        return;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    g_pEngine->GetPosition(m_hObject, &rec.m_vPos);
    const ClassHandle hClass = g_pEngine->FindClass("CTrigger");
    BaseClass* pObject = hClass ? g_pEngine->SpawnObject(hClass, &rec) : nullptr;
    if (!pObject)
        return;
    m_hSelfTrigger = pObject->m_hObject;

    Vector vDims = m_vTriggerDims;
    if (IsZero(vDims)) {
        g_pEngine->GetExtents(m_hObject, &vDims);
        vDims = VecAdd(vDims, Vector{1.0f, 1.0f, 1.0f});
    }

    auto* pTrigger = static_cast<CTrigger*>(static_cast<CQelBase*>(pObject));
    pTrigger->m_bArmed = 1;
    TriggerTargetMsg& entry = pTrigger->m_TargetMsgs[0];
    FreeTextHandle(&entry.m_hstrTarget);
    entry.m_hstrTarget = g_pEngine->MakeText(g_pEngine->GetNameOf(m_hObject));
    FreeTextHandle(&entry.m_hstrMessage);
    if (!(entry.m_fDelay > 0.0f))
        ++pTrigger->m_nDelayedMsgs;
    entry.m_fDelay = 0.001f;
    pTrigger->SortTargetMsgs();
    pTrigger->m_bAIActivate = m_bAITriggerable;
    // The trigger's own first update sets its box from its dims.
    pTrigger->m_vDims = vDims;

    g_pEngine->SetExtents(m_hSelfTrigger, vDims);
    AttachHandle hAttach = 0;
    g_pEngine->AttachObject(m_hObject, m_hSelfTrigger, nullptr, Vector{0.0f, 0.0f, 0.0f},
                            Rotation{0.0f, 0.0f, 0.0f, 1.0f}, &hAttach);
}

void CDoor::UpdateDoor()
{
    if (!g_pEngine)
        return;
    g_pEngine->ScheduleUpdate(m_hObject, 0.01f);
    switch (m_nState) {
    case DOORSTATE_CLOSED: UpdateClosed(); break;
    case DOORSTATE_CLOSING: UpdateClosing(); break;
    case DOORSTATE_OPEN: StartClosing(); break;
    case DOORSTATE_OPENING: UpdateOpening(); break;
    default: break;
    }
}

void CDoor::SetPortalOpen(bool bOpen)
{
    const char* sPortal = TextOfHandle(m_hstrPortalName);
    if (sPortal[0] == '\0' || !g_pEngine)
        return;
    uint32_t dwFlags = g_pEngine->GetPortalState(sPortal);
    dwFlags = bOpen ? (dwFlags | kPortalOpen) : (dwFlags & ~kPortalOpen);
    g_pEngine->SetPortalState(sPortal, dwFlags);
}

void CDoor::StartOpening()
{
    if (!g_pEngine)
        return;
    ArmSelfTrigger(false);
    m_fMoveStartTime = g_pEngine->GetGameTime();
    g_pEngine->ScheduleUpdate(m_hObject, 0.01f);
    PlayDoorSound(m_hstrOpenStartSound, false);
    m_bBusySoundOn = 0;
    m_nState = DOORSTATE_OPENING;
    SetPortalOpen(true);
}

void CDoor::SetOpen(bool bPlaySound)
{
    if (!g_pEngine)
        return;
    if (bPlaySound)
        PlayDoorSound(m_hstrOpenStopSound, false);
    m_nState = DOORSTATE_OPEN;
    m_fStateTime = g_pEngine->GetGameTime();
    if (m_dwStateFlags & (DOORFLAG_TRIGGERCLOSE | DOORFLAG_REMAINSOPEN))
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    else
        g_pEngine->ScheduleUpdate(m_hObject, m_fOpenWaitTime + 0.001f);
}

void CDoor::StartClosing()
{
    if (!g_pEngine)
        return;
    ArmSelfTrigger(false);
    m_fMoveStartTime = g_pEngine->GetGameTime();
    g_pEngine->ScheduleUpdate(m_hObject, 0.01f);
    m_nState = DOORSTATE_CLOSING;
    PlayDoorSound(m_hstrCloseStartSound ? m_hstrCloseStartSound : m_hstrOpenStartSound, false);
    m_bBusySoundOn = 0;
}

void CDoor::SetClosed(bool bPlaySound)
{
    if (!g_pEngine)
        return;
    if (bPlaySound)
        PlayDoorSound(m_hstrCloseStopSound ? m_hstrCloseStopSound : m_hstrOpenStopSound, false);
    m_fStateTime = g_pEngine->GetGameTime();
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    m_nState = DOORSTATE_CLOSED;
    ArmSelfTrigger(true);
    SetPortalOpen(false);
}

void CDoor::ArmSelfTrigger(bool bArm)
{
    if (!(m_dwStateFlags & DOORFLAG_SELFTRIGGER) || !m_hSelfTrigger || !g_pEngine)
        return;
    BaseClass* p = g_pEngine->ObjectOf(m_hSelfTrigger);
    if (!p)
        return;
    static_cast<CTrigger*>(static_cast<CQelBase*>(p))->m_bArmed = bArm ? 1 : 0;
}

bool CDoor::SlideToward(const Vector& vTarget, float fSpeed)
{
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    const Vector vDelta = VecSub(vTarget, vPos);
    const float d = VecMag(vDelta);
    // A door without travel, or one standing on its target, has arrived:
    // nothing is divided by a distance of 0.
    if (!(m_fMoveDist > 0.0f) || !(d > kArrived) || !std::isfinite(d)) {
        if (m_fMoveDist > 0.0f && IsFiniteVector(vTarget))
            g_pEngine->MoveObjectTo(m_hObject, vTarget);
        return true;
    }
    const float fDone = 1.0f - d / m_fMoveDist;
    const float fStep = DoorSpeed(fSpeed, fDone, m_nWaveform) * g_pEngine->GetFrameSeconds();
    if (fStep > d) {
        g_pEngine->MoveObjectTo(m_hObject, vTarget);
        return true;
    }
    const Vector vNext = VecAdd(vPos, VecScale(vDelta, fStep / d));
    if (IsFiniteVector(vNext))
        g_pEngine->MoveObjectTo(m_hObject, vNext);
    return false;
}

void CDoor::UpdateOpening()
{
    if (!g_pEngine || g_pEngine->GetGameTime() < m_fMoveStartTime + m_fMoveDelay)
        return;
    if (!m_bBusySoundOn && m_hstrOpenBusySound) {
        PlayDoorSound(m_hstrOpenBusySound, true);
        m_bBusySoundOn = 1;
    }
    if (SlideToward(m_vOpenPos, m_fSpeed))
        SetOpen(true);
}

void CDoor::UpdateClosing()
{
    if (!g_pEngine || g_pEngine->GetGameTime() < m_fMoveStartTime + m_fMoveDelay)
        return;
    if (!m_bBusySoundOn) {
        m_bBusySoundOn = 1;
        const TextHandle h = m_hstrCloseBusySound ? m_hstrCloseBusySound : m_hstrOpenBusySound;
        if (h)
            PlayDoorSound(h, true);
    }
    if (SlideToward(m_vClosedPos, m_fClosingSpeed))
        SetClosed(true);
}

void CDoor::TriggerDoor(ObjHandle hSender)
{
    if (!g_pEngine)
        return;
    const float fNow = g_pEngine->GetGameTime();
    if (m_bLocked) {
        if (m_nState == DOORSTATE_CLOSED && m_hstrLockedSound)
            PlayDoorSound(m_hstrLockedSound, false);
        if (hSender && hSender == m_hSelfTrigger)
            if (BaseClass* p = g_pEngine->ObjectOf(m_hSelfTrigger))
                static_cast<CTrigger*>(static_cast<CQelBase*>(p))->m_bReArm = 1;
        return;
    }
    switch (m_nState) {
    case DOORSTATE_CLOSED:
        if (fNow >= m_fStateTime + m_fCloseWaitTime)
            StartOpening();
        break;
    case DOORSTATE_CLOSING:
        if (!(m_dwStateFlags & DOORFLAG_FORCECLOSE))
            StartOpening();
        break;
    case DOORSTATE_OPEN:
        if (m_dwStateFlags & DOORFLAG_TRIGGERCLOSE) {
            if (fNow >= m_fStateTime + m_fOpenWaitTime)
                StartClosing();
        } else {
            SetOpen(true);
        }
        break;
    case DOORSTATE_OPENING:
        if (!(m_dwStateFlags & DOORFLAG_FORCECLOSE))
            StartClosing();
        break;
    default: break;
    }
}

void CDoor::TriggerClose()
{
    if (!g_pEngine || (m_nState != DOORSTATE_OPEN && m_nState != DOORSTATE_OPENING))
        return;
    if (g_pEngine->GetGameTime() >= m_fStateTime + m_fOpenWaitTime)
        StartClosing();
}

void CDoor::HandleTriggerMsg(ObjHandle hSender, const char* sText)
{
    if (!g_pEngine)
        return;
    g_pEngine->SetIdleTimeout(m_hObject, 30.0f);
    if (!sText || sText[0] == '\0') {
        TriggerDoor(hSender);
        return;
    }
    CWordList words;
    WordListBegin(&words, sText);
    while (g_pEngine->Utility()->SplitWords(&words) == SPLIT_OK) {
        if (words.m_nWords < 1)
            continue;
        const char* sWord = words.m_Words[0];
        if (crt::CompareNoCase(sWord, "TRIGGER") == 0) {
            TriggerDoor(hSender);
        } else if (crt::CompareNoCase(sWord, "TRIGGERCLOSE") == 0) {
            TriggerClose();
        } else if (crt::CompareNoCase(sWord, "LOCK") == 0) {
            m_bLocked = 1;
        } else if (crt::CompareNoCase(sWord, "UNLOCK") == 0) {
            m_bLocked = 0;
        } else if (crt::CompareNoCase(sWord, "CLOSINGSPEED") == 0) {
            if (words.m_nWords >= 2) {
                const float f = static_cast<float>(crt::ReadDouble(words.m_Words[1]));
                if (std::isfinite(f))
                    m_fClosingSpeed = f;
            }
        } else if (crt::CompareNoCase(sWord, "PAUSE") == 0) {
            g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        } else if (crt::CompareNoCase(sWord, "UNPAUSE") == 0) {
            g_pEngine->ScheduleUpdate(m_hObject, 0.01f);
        }
    }
}

void CDoor::PlayDoorSound(TextHandle hstrSound, bool bLoop)
{
    if (!g_pEngine)
        return;
    StopSoundHandle(&m_hLoopSound);
    const char* sFile = TextOfHandle(hstrSound);
    if (sFile[0] == '\0')
        return;
    CSoundRequest req{};
    req.m_dwFlags = SOUNDREQ_NOTAMBIENT;
    if (IsZero(m_vSoundPos))
        req.m_dwFlags |= SOUNDREQ_ATSOURCE;
    else
        req.m_vPosition = m_vSoundPos;
    if (bLoop)
        req.m_dwFlags |= SOUNDREQ_LOOP | SOUNDREQ_GETHANDLE;
    std::strncpy(req.m_sFile, sFile, sizeof req.m_sFile - 1);
    req.m_hObject = m_hObject;
    req.m_fOuterRadius = m_fSoundRadius;
    req.m_fInnerRadius = m_fSoundRadius * 0.5f;
    g_pEngine->StartSound(&req);
    m_hLoopSound = bLoop ? req.m_hSound : 0;
}

void CDoor::PreloadSounds()
{
    if (!g_pEngine)
        return;
    for (TextHandle h :
         {m_hstrOpenStartSound, m_hstrLockedSound, m_hstrCloseStartSound, m_hstrOpenBusySound,
          m_hstrOpenStopSound, m_hstrCloseBusySound, m_hstrCloseStopSound})
        if (h)
            g_pEngine->PreloadFile(3, TextOfHandle(h), 1);
}

void CDoor::ApplyBoxPhysicsFlag()
{
    uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_BOXPHYSICS;
    if (m_bBoxPhysics)
        dwFlags |= OBJFLAG_BOXPHYSICS;
    g_pEngine->SetObjFlags(m_hObject, dwFlags);
}

bool CDoor::Save(MessageHandle hWrite, int /*nFlags*/)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    e->WriteObject(hWrite, m_hSelfTrigger);
    for (const Vector& v : {m_vMoveDir, m_vSoundPos, m_vTriggerDims, m_vOpenPos, m_vClosedPos})
        e->WriteVector(hWrite, v);
    for (float f : {m_fSpeed, m_fMoveDist, m_fOpenWaitTime, m_fCloseWaitTime, m_fClosingSpeed,
                    m_fMoveStartTime, m_fMoveDelay, m_fStateTime, m_fSoundRadius})
        e->WriteFloat(hWrite, f);
    for (uint8_t b : {m_bBoxPhysics, m_bAITriggerable, m_bBusySoundOn, m_bLocked})
        e->WriteByte(hWrite, b);
    e->WriteDWord(hWrite, m_dwStateFlags);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nState));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nWaveform));
    for (TextHandle h :
         {m_hstrOpenStartSound, m_hstrCloseStartSound, m_hstrOpenBusySound, m_hstrOpenStopSound,
          m_hstrCloseBusySound, m_hstrCloseStopSound, m_hstrPortalName, m_hstrLockedSound})
        e->WriteText(hWrite, h);
    return true;
}

bool CDoor::Load(MessageHandle hRead, int /*nFlags*/)
{
    if (!hRead || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    m_hSelfTrigger = e->ReadObject(hRead);
    for (Vector* p : {&m_vMoveDir, &m_vSoundPos, &m_vTriggerDims, &m_vOpenPos, &m_vClosedPos})
        e->ReadVector(hRead, p);
    for (float* p : {&m_fSpeed, &m_fMoveDist, &m_fOpenWaitTime, &m_fCloseWaitTime, &m_fClosingSpeed,
                     &m_fMoveStartTime, &m_fMoveDelay, &m_fStateTime, &m_fSoundRadius})
        *p = e->ReadFloat(hRead);
    for (uint8_t* p : {&m_bBoxPhysics, &m_bAITriggerable, &m_bBusySoundOn, &m_bLocked})
        *p = e->ReadByte(hRead);
    m_dwStateFlags = e->ReadDWord(hRead);
    m_nState = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nWaveform = static_cast<int32_t>(e->ReadDWord(hRead));
    for (TextHandle* p :
         {&m_hstrOpenStartSound, &m_hstrCloseStartSound, &m_hstrOpenBusySound, &m_hstrOpenStopSound,
          &m_hstrCloseBusySound, &m_hstrCloseStopSound, &m_hstrPortalName, &m_hstrLockedSound})
        ReadSavedText(hRead, p);
    // A saved position that is not a number never reaches the engine.
    if (!IsFiniteVector(m_vOpenPos) || !IsFiniteVector(m_vClosedPos))
        m_vOpenPos = m_vClosedPos = Vector{0.0f, 0.0f, 0.0f}, m_fMoveDist = 0.0f;
    if (m_bBusySoundOn) {
        if (m_nState == DOORSTATE_OPENING)
            PlayDoorSound(m_hstrOpenBusySound, true);
        else if (m_nState == DOORSTATE_CLOSING)
            PlayDoorSound(m_hstrCloseBusySound ? m_hstrCloseBusySound : m_hstrOpenBusySound, true);
    }
    if (e->GetServerModeFlags() & SERVERMODE_PRELOAD)
        PreloadSounds();
    ApplyBoxPhysicsFlag();
    return true;
}

// ---------------------------------------------------------------------------
// CRotatingDoor

BEGIN_PROPERTIES(CRotatingDoor)
PropBool("BoxPhysics", false), PropReal("MoveDist", 0.0f, PROPFLAG_HIDDEN),
    PropVector("MoveDir", 0, 0, 0, PROPFLAG_HIDDEN), PropVector("RotationPoint"),
    PropVector("RotationAngles"),
    END_PROPERTIES REGISTER_CLASS(CRotatingDoor, CDoor, 0, nullptr, nullptr)

        namespace
{
    constexpr float kDegToRad = 0.017453292f;
    // Axes whose closed and open angles differ by at most this do not turn.
    constexpr float kOneDegree = 0.0174533f;

    int16_t DirectionOf(float fClosed, float fOpen)
    {
        const float fDiff = fClosed - fOpen;
        if (fDiff > kOneDegree)
            return -1;
        if (fDiff < -kOneDegree)
            return 1;
        return 0;
    }
}  // namespace

CRotatingDoor::CRotatingDoor()
    : m_vRotationAngles{},
      m_vRotationPoint{},
      m_vOpenAngles{},
      m_vClosedAngles{},
      m_vStartPos{},
      m_nDirX(0),
      m_nDirY(0),
      m_nDirZ(0),
      m_vAngles{}
{
}

CRotatingDoor::~CRotatingDoor() = default;

uint32_t CRotatingDoor::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        CDoor::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            pRecord->m_dwFlags &= ~OBJFLAG_BOXPHYSICS;
        if (IsCreatedFromLevel(fData))
            ReadRotatingProps();
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        if (CDoor::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        return InitialRotatingUpdate(RealToInt<int>(fData)) ? 0 : 1;
    case ENGMSG_SAVE:
        CDoor::OnEngineMessage(msgId, pData, fData);
        return SaveRotating(EngineDataToHandle(pData)) ? 0 : 1;
    case ENGMSG_LOAD:
        CDoor::OnEngineMessage(msgId, pData, fData);
        return LoadRotating(EngineDataToHandle(pData)) ? 0 : 1;
    default: return CDoor::OnEngineMessage(msgId, pData, fData);
    }
}

bool CRotatingDoor::ReadRotatingProps()
{
    ReadVector("RotationAngles", &m_vRotationAngles);
    ReadVector("RotationPoint", &m_vRotationPoint);
    CPropValue value;
    if (ReadLevelProp("Rotation", &value))
        m_vAngles = value.m_vVector;
    // Speeds are given in degrees per second.
    m_fSpeed *= kDegToRad;
    m_fClosingSpeed *= kDegToRad;
    return true;
}

bool CRotatingDoor::InitialRotatingUpdate(int nFlag)
{
    if (!g_pEngine)
        return false;
    if (nFlag == 3)
        return true;
    m_vClosedAngles = m_vAngles;
    const float k = 3.1415927f * 0.0055555557f;
    m_vOpenAngles = VecAdd(m_vAngles, VecScale(m_vRotationAngles, k));
    g_pEngine->GetPosition(m_hObject, &m_vStartPos);
    m_nDirX = DirectionOf(m_vClosedAngles.x, m_vOpenAngles.x);
    m_nDirY = DirectionOf(m_vClosedAngles.y, m_vOpenAngles.y);
    m_nDirZ = DirectionOf(m_vClosedAngles.z, m_vOpenAngles.z);
    if (m_nDirX == 0 && m_nDirY == 0 && m_nDirZ == 0)
        return true;
    if (m_dwStateFlags & DOORFLAG_STARTOPEN) {
        const Vector v = m_vOpenAngles;
        m_vOpenAngles = m_vClosedAngles;
        m_vClosedAngles = v;
        m_nDirX = static_cast<int16_t>(-m_nDirX);
        m_nDirY = static_cast<int16_t>(-m_nDirY);
        m_nDirZ = static_cast<int16_t>(-m_nDirZ);
        m_vAngles = m_vClosedAngles;
        ApplyRotation();
    }
    return true;
}

bool CRotatingDoor::StepAngle(float* pAngle, float fFrom, float fTo, int nDir, float fSpeed)
{
    if (nDir == 0)
        return true;
    // The covered fraction only for an axis that turns (its range is then
    // above one degree).
    const float fRange = fTo - fFrom;
    const float fDone = fRange != 0.0f ? 1.0f - (fTo - *pAngle) / fRange : 1.0f;
    const float fStep = DoorSpeed(fSpeed, fDone, m_nWaveform) * g_pEngine->GetFrameSeconds();
    bool bDone = false;
    for (int i = 0; i < 2; ++i) {
        if (nDir > 0) {
            if (*pAngle < fTo) {
                *pAngle += fStep;
            } else {
                *pAngle = fTo;
                bDone = true;
            }
        } else {
            if (*pAngle > fTo) {
                *pAngle -= fStep;
            } else {
                *pAngle = fTo;
                bDone = true;
            }
        }
    }
    return bDone;
}

void CRotatingDoor::ApplyRotation()
{
    if (!g_pEngine)
        return;
    Rotation r;
    g_pEngine->RotationFromAngles(&r, m_vAngles.x, m_vAngles.y, m_vAngles.z);
    CMatrix m;
    g_pEngine->RotationMatrix(r, &m);
    const Vector o = VecSub(m_vStartPos, m_vRotationPoint);
    const float in[4] = {o.x, o.y, o.z, 1.0f};
    float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out[row] += m.m[row][col] * in[col];
    const float w = out[3] != 0.0f ? out[3] : 1.0f;
    const Vector turned{out[0] / w, out[1] / w, out[2] / w};
    const Vector vPos = VecAdd(m_vStartPos, VecSub(turned, o));
    g_pEngine->TurnObject(m_hObject, r);
    if (IsFiniteVector(vPos))
        g_pEngine->MoveObjectTo(m_hObject, vPos);
}

void CRotatingDoor::PlayStopSoundHere(TextHandle hstrSound)
{
    const char* sFile = TextOfHandle(hstrSound);
    if (sFile[0] == '\0')
        return;
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    PlaySoundFromPos(vPos, sFile, 1000.0f, 1, false, false, false, 100);
}

void CRotatingDoor::UpdateOpening()
{
    if (!g_pEngine)
        return;
    const bool bX = StepAngle(&m_vAngles.x, m_vClosedAngles.x, m_vOpenAngles.x, m_nDirX, m_fSpeed);
    const bool bY = StepAngle(&m_vAngles.y, m_vClosedAngles.y, m_vOpenAngles.y, m_nDirY, m_fSpeed);
    const bool bZ = StepAngle(&m_vAngles.z, m_vClosedAngles.z, m_vOpenAngles.z, m_nDirZ, m_fSpeed);
    ApplyRotation();
    if (bX && bY && bZ) {
        PlayStopSoundHere(m_hstrOpenStopSound);
        SetOpen(true);
    }
}

void CRotatingDoor::UpdateClosing()
{
    if (!g_pEngine)
        return;
    const float s = m_fClosingSpeed;
    const bool bX = StepAngle(&m_vAngles.x, m_vOpenAngles.x, m_vClosedAngles.x, -m_nDirX, s);
    const bool bY = StepAngle(&m_vAngles.y, m_vOpenAngles.y, m_vClosedAngles.y, -m_nDirY, s);
    const bool bZ = StepAngle(&m_vAngles.z, m_vOpenAngles.z, m_vClosedAngles.z, -m_nDirZ, s);
    ApplyRotation();
    if (bX && bY && bZ) {
        PlayStopSoundHere(m_hstrCloseStopSound);
        SetClosed(true);
    }
}

bool CRotatingDoor::SaveRotating(MessageHandle hWrite)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    for (const Vector& v :
         {m_vRotationAngles, m_vRotationPoint, m_vOpenAngles, m_vClosedAngles, m_vStartPos})
        e->WriteVector(hWrite, v);
    for (int16_t n : {m_nDirX, m_nDirY, m_nDirZ})
        e->WriteDWord(hWrite, static_cast<uint32_t>(static_cast<int32_t>(n)));
    for (float f : {m_vAngles.x, m_vAngles.y, m_vAngles.z})
        e->WriteFloat(hWrite, f);
    return true;
}

bool CRotatingDoor::LoadRotating(MessageHandle hRead)
{
    if (!hRead || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    for (Vector* p :
         {&m_vRotationAngles, &m_vRotationPoint, &m_vOpenAngles, &m_vClosedAngles, &m_vStartPos})
        e->ReadVector(hRead, p);
    for (int16_t* p : {&m_nDirX, &m_nDirY, &m_nDirZ}) {
        const int32_t n = static_cast<int32_t>(e->ReadDWord(hRead));
        // A direction is -1, 0 or +1.
        *p = static_cast<int16_t>(n > 0 ? 1 : (n < 0 ? -1 : 0));
    }
    for (float* p : {&m_vAngles.x, &m_vAngles.y, &m_vAngles.z})
        *p = e->ReadFloat(hRead);
    ApplyBoxPhysicsFlag();
    return true;
}
