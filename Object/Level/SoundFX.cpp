#include "Level/SoundFX.h"

#include "Framework/ObjectMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/Trigger.h"
#include "Framework/SavedText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <runtime/PlainText.h>

namespace {

constexpr float kIdleTimeout = 1.0f;
constexpr uint8_t kFullVolume = 100;

// The properties both classes share, in their table's order.
void ReadSharedProps(SoundFXSettings* pSettings, uint8_t* pStartOn)
{
    CPropValue value;
    if (ReadLevelProp("StartOn", &value))
        *pStartOn = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("Priority", &value))
        pSettings->m_nPriority = ClampToByte(value.m_nLong);
    if (ReadLevelProp("OuterRadius", &value))
        pSettings->m_fOuterRadius = value.m_fReal;
    if (ReadLevelProp("InnerRadius", &value))
        pSettings->m_fInnerRadius = value.m_fReal;
    if (ReadLevelProp("Volume", &value))
        pSettings->m_nVolume = ClampToByte(value.m_nLong);
    if (ReadLevelProp("PitchShift", &value))
        pSettings->m_fPitchShift = value.m_fReal;
    if (ReadLevelProp("Ambient", &value))
        pSettings->m_bAmbient = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("Loop", &value))
        pSettings->m_bLoop = value.m_bBool ? 1 : 0;
}

// Starts the request -> the handle, 0 when the engine refused it.
SoundHandle StartSoundFX(const SoundFXSettings& settings, const char* sFile, ObjHandle hObject)
{
    CSoundRequest request = BuildSoundFXRequest(settings, sFile, hObject);
    if (g_pEngine->StartSound(&request) != 0)
        return 0;
    return request.m_hSound;
}

void WriteSettings(MessageHandle hWrite, const SoundFXSettings& s, bool bLocalOverride)
{
    g_pEngine->WriteFloat(hWrite, s.m_fOuterRadius);
    g_pEngine->WriteFloat(hWrite, s.m_fInnerRadius);
    g_pEngine->WriteByte(hWrite, s.m_nVolume);
    g_pEngine->WriteFloat(hWrite, s.m_fPitchShift);
    g_pEngine->WriteByte(hWrite, s.m_bAmbient);
    if (bLocalOverride)
        g_pEngine->WriteByte(hWrite, s.m_bLocalOverride);
    g_pEngine->WriteByte(hWrite, s.m_bLoop);
    g_pEngine->WriteByte(hWrite, s.m_nPriority);
}

void ReadSettings(MessageHandle hRead, SoundFXSettings* s, bool bLocalOverride)
{
    s->m_fOuterRadius = g_pEngine->ReadFloat(hRead);
    s->m_fInnerRadius = g_pEngine->ReadFloat(hRead);
    s->m_nVolume = g_pEngine->ReadByte(hRead);
    s->m_fPitchShift = g_pEngine->ReadFloat(hRead);
    s->m_bAmbient = g_pEngine->ReadByte(hRead) ? 1 : 0;
    if (bLocalOverride)
        s->m_bLocalOverride = g_pEngine->ReadByte(hRead) ? 1 : 0;
    s->m_bLoop = g_pEngine->ReadByte(hRead) ? 1 : 0;
    s->m_nPriority = g_pEngine->ReadByte(hRead);
}

// The trigger words both classes take: 0 none (or not a trigger text), 1
// "TOGGLE", 2 "ON" or "TRIGGER", 3 "OFF".
int SoundTriggerWord(uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (!ReadTriggerText(msgId, hRead, sText))
        return 0;
    if (crt::CompareNoCase(sText, "TOGGLE") == 0)
        return 1;
    if (crt::CompareNoCase(sText, "ON") == 0 || crt::CompareNoCase(sText, "TRIGGER") == 0)
        return 2;
    if (crt::CompareNoCase(sText, "OFF") == 0)
        return 3;
    return 0;
}

// The trigger words of both classes: "TOGGLE" stops a held sound or plays,
// "ON" and "TRIGGER" play (restarting), "OFF" stops.
template <class TSoundObject>
void OnSoundTrigger(TSoundObject* pObject, uint32_t msgId, MessageHandle hRead,
                    void (TSoundObject::*pfnPlay)())
{
    switch (SoundTriggerWord(msgId, hRead)) {
    case 1:
        if (pObject->m_hSound)
            pObject->Stop();
        else
            (pObject->*pfnPlay)();
        break;
    case 2: (pObject->*pfnPlay)(); break;
    case 3: pObject->Stop(); break;
    default: break;
    }
}

// Stops a held sound (with an engine) and forgets it.
void StopHeldSound(SoundHandle* pSound)
{
    if (*pSound && g_pEngine)
        g_pEngine->StopSound(*pSound);
    *pSound = 0;
}

void StartIdling(ObjHandle hObject)
{
    g_pEngine->SetIdleTimeout(hObject, kIdleTimeout);
    g_pEngine->SetActivity(hObject, ACTIVITY_IDLETIMEOUT);
}

}  // namespace

// The engine messages both classes answer alike: the properties on creation;
// on a first update (not a restored one) the class's start step, then idling
// and preloading; on an update the class's update step; the own part after
// the parent's on save and load.
struct SoundFXSteps {
    template <class TSoundObject, class TStart, class TUpdate>
    static uint32_t OnEngineMessage(TSoundObject* pObject, uint32_t msgId, void* pData, float fData,
                                    TStart start, TUpdate update)
    {
        switch (msgId) {
        case ENGMSG_PRECREATE:
            if (pObject->CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
                return 1;
            if (fData == 1.0f || fData == 2.0f)
                pObject->ReadProps();
            return 0;
        case ENGMSG_FIRSTUPDATE:
            if (fData != 3.0f && g_pEngine) {
                start();
                StartIdling(pObject->m_hObject);
                pObject->Preload();
            }
            break;
        case ENGMSG_UPDATE:
            if (g_pEngine)
                update();
            break;
        default: break;
        }
        return ParentMessageWithOwnPart<CQelBase>(pObject, msgId, pData, fData, &TSoundObject::Save,
                                                  &TSoundObject::Load);
    }
};

CSoundRequest BuildSoundFXRequest(const SoundFXSettings& s, const char* sFile, ObjHandle hObject)
{
    CSoundRequest request{};
    request.m_dwFlags = SOUNDREQ_GETHANDLE | SOUNDREQ_TIME;
    if (s.m_bLoop)
        request.m_dwFlags |= SOUNDREQ_LOOP;
    std::snprintf(request.m_sFile, sizeof request.m_sFile, "%s", sFile ? sFile : "");
    request.m_nPriority = s.m_nPriority;
    request.m_fOuterRadius = s.m_fOuterRadius;
    request.m_fInnerRadius = s.m_fInnerRadius;
    if (s.m_nVolume < kFullVolume) {
        request.m_nVolume = s.m_nVolume;
        request.m_dwFlags |= SOUNDREQ_VOLUME;
    }
    if (s.m_fPitchShift != 1.0f) {
        request.m_fPitch = s.m_fPitchShift;
        request.m_dwFlags |= SOUNDREQ_PITCH;
    }
    if (g_pEngine)
        g_pEngine->GetPosition(hObject, &request.m_vPosition);
    request.m_dwFlags |= s.m_bAmbient ? SOUNDREQ_AMBIENT : SOUNDREQ_NOTAMBIENT;
    if (s.m_bLocalOverride)
        request.m_dwFlags &= ~(SOUNDREQ_AMBIENT | SOUNDREQ_NOTAMBIENT);
    return request;
}

// ---------------------------------------------------------------------------
// CSoundFX
// ---------------------------------------------------------------------------

CSoundFX::CSoundFX()
    : CQelBase(OBJTYPE_PLAIN),
      m_hstrSound(0),
      m_hSound(0),
      m_bStartOn(1)
{
}

CSoundFX::~CSoundFX()
{
    FreeTextHandle(&m_hstrSound);
    StopHeldSound(&m_hSound);
}

void CSoundFX::ReadProps()
{
    ReadSharedProps(&m_Settings, &m_bStartOn);
    ReadTextProp("Sound", &m_hstrSound);
    CPropValue value;
    if (ReadLevelProp("LocalOverride", &value))
        m_Settings.m_bLocalOverride = value.m_bBool ? 1 : 0;
}

void CSoundFX::Stop()
{
    StopHeldSound(&m_hSound);
}

void CSoundFX::Play()
{
    Stop();
    if (!m_hstrSound)
        return;
    m_hSound = StartSoundFX(m_Settings, TextOfHandle(m_hstrSound), m_hObject);
    if (!m_Settings.m_bLoop && m_hSound)
        g_pEngine->ScheduleUpdate(m_hObject, g_pEngine->GetSoundLength(m_hSound));
}

void CSoundFX::Preload()
{
    if (InPreloadMode() && m_hstrSound)
        g_pEngine->PreloadFile(kPreloadSound, TextOfHandle(m_hstrSound), 1);
}

void CSoundFX::Save(MessageHandle hWrite)
{
    g_pEngine->WriteString(hWrite, TextOfHandle(m_hstrSound));
    WriteSettings(hWrite, m_Settings, true);
    g_pEngine->WriteByte(hWrite, m_hSound ? 1 : 0);
}

void CSoundFX::Load(MessageHandle hRead)
{
    ReadSavedText(hRead, &m_hstrSound);
    ReadSettings(hRead, &m_Settings, true);
    const bool bWasPlaying = g_pEngine->ReadByte(hRead) != 0;
    m_hSound = 0;
    if (bWasPlaying && m_Settings.m_bLoop)
        Play();
    Preload();
}

uint32_t CSoundFX::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const auto start = [this] {
        if (m_bStartOn)
            Play();
        // This also drops the end update of a sound started just now: that
        // sound's handle stays held after it ends.
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    };
    return SoundFXSteps::OnEngineMessage(this, msgId, pData, fData, start, [this] { Stop(); });
}

uint32_t CSoundFX::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    OnSoundTrigger(this, msgId, hRead, &CSoundFX::Play);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

// ---------------------------------------------------------------------------
// CRandomSoundFX
// ---------------------------------------------------------------------------

CRandomSoundFX::CRandomSoundFX()
    : CQelBase(OBJTYPE_PLAIN),
      m_hstrSound(0),
      m_fMinWaitTime(1.0f),
      m_fMaxWaitTime(5.0f),
      m_nSoundFiles(0),
      m_nSpare(0),
      m_hSound(0),
      m_bStartOn(1)
{
    m_Settings.m_bAmbient = 0;
}

CRandomSoundFX::~CRandomSoundFX()
{
    FreeTextHandle(&m_hstrSound);
    StopHeldSound(&m_hSound);
}

void CRandomSoundFX::ReadProps()
{
    ReadSharedProps(&m_Settings, &m_bStartOn);
    CPropValue value;
    if (ReadLevelProp("MinWaitTime", &value))
        m_fMinWaitTime = value.m_fReal;
    if (ReadLevelProp("MaxWaitTime", &value))
        m_fMaxWaitTime = value.m_fReal;
    char sName[16];
    for (int n = 1; n <= kRandomSoundFiles; ++n) {
        std::snprintf(sName, sizeof sName, "SoundFile%d", n);
        if (!ReadLevelProp(sName, &value))
            continue;
        if (value.m_sString[0] == '\0')
            break;
        m_sSoundFiles[n - 1] = value.m_sString;
        ++m_nSoundFiles;
    }
}

float CRandomSoundFX::RandomWait()
{
    return g_pEngine->RandomFloat(m_fMinWaitTime, m_fMaxWaitTime);
}

void CRandomSoundFX::Stop()
{
    StopHeldSound(&m_hSound);
}

void CRandomSoundFX::PlayRandom()
{
    Stop();
    if (m_nSoundFiles == 0)
        return;
    const int32_t nIndex = g_pEngine->RandomInt(0, m_nSoundFiles - 1);
    const CString& sFile = m_sSoundFiles[std::clamp(nIndex, 0, kRandomSoundFiles - 1)];
    if (!sFile.IsEmpty())
        m_hSound = StartSoundFX(m_Settings, sFile, m_hObject);
    if (m_hSound && m_Settings.m_bLoop)
        return;
    // After a pick that ends, or one that played nothing (an empty file, a
    // refused request), the next pick comes after the sound and a pause.
    const float fLength = m_hSound ? g_pEngine->GetSoundLength(m_hSound) : 0.0f;
    g_pEngine->ScheduleUpdate(m_hObject, std::max(fLength + RandomWait(), kNextFrameUpdate));
}

void CRandomSoundFX::Preload()
{
    if (!InPreloadMode())
        return;
    for (const CString& sFile : m_sSoundFiles) {
        if (!sFile.IsEmpty())
            g_pEngine->PreloadFile(kPreloadSound, sFile, 1);
    }
}

void CRandomSoundFX::Save(MessageHandle hWrite)
{
    g_pEngine->WriteString(hWrite, TextOfHandle(m_hstrSound));
    WriteSettings(hWrite, m_Settings, false);
    g_pEngine->WriteFloat(hWrite, m_fMinWaitTime);
    g_pEngine->WriteFloat(hWrite, m_fMaxWaitTime);
    g_pEngine->WriteByte(hWrite, m_nSoundFiles);
    g_pEngine->WriteByte(hWrite, m_nSpare);
    for (const CString& sFile : m_sSoundFiles)
        g_pEngine->WriteString(hWrite, sFile);
    g_pEngine->WriteByte(hWrite, m_hSound ? 1 : 0);
}

void CRandomSoundFX::Load(MessageHandle hRead)
{
    ReadSavedText(hRead, &m_hstrSound);
    ReadSettings(hRead, &m_Settings, false);
    m_fMinWaitTime = g_pEngine->ReadFloat(hRead);
    m_fMaxWaitTime = g_pEngine->ReadFloat(hRead);
    m_nSoundFiles = std::min<uint8_t>(g_pEngine->ReadByte(hRead), kRandomSoundFiles);
    m_nSpare = g_pEngine->ReadByte(hRead);
    for (CString& s : m_sSoundFiles)
        s = ReadSavedCString(hRead);
    const bool bWasPlaying = g_pEngine->ReadByte(hRead) != 0;
    m_hSound = 0;
    if (bWasPlaying)
        PlayRandom();
    Preload();
}

uint32_t CRandomSoundFX::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const auto start = [this] {
        g_pEngine->ScheduleUpdate(m_hObject, m_bStartOn ? RandomWait() : 0.0f);
    };
    return SoundFXSteps::OnEngineMessage(this, msgId, pData, fData, start,
                                         [this] { PlayRandom(); });
}

uint32_t CRandomSoundFX::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    OnSoundTrigger(this, msgId, hRead, &CRandomSoundFX::PlayRandom);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

// clang-format off
BEGIN_PROPERTIES(CSoundFX)
    PropBool("StartOn", true),
    PropString("Sound", "", PROPFLAG_FILENAME),
    PropLongInt("Priority", 0),
    PropReal("OuterRadius", 500.0f, PROPFLAG_RADIUS),
    PropReal("InnerRadius", 100.0f, PROPFLAG_RADIUS),
    PropLongInt("Volume", 100),
    PropReal("PitchShift", 1.0f),
    PropBool("Ambient", true),
    PropBool("Loop", true),
    PropBool("LocalOverride", false),
END_PROPERTIES
REGISTER_CLASS(CSoundFX, CQelBase, 0, nullptr, nullptr)

BEGIN_PROPERTIES(CRandomSoundFX)
    PropBool("StartOn", true),
    PropString("Sound", "", PROPFLAG_FILENAME),
    PropLongInt("Priority", 0),
    PropReal("OuterRadius", 500.0f, PROPFLAG_RADIUS),
    PropReal("InnerRadius", 100.0f, PROPFLAG_RADIUS),
    PropLongInt("Volume", 100),
    PropReal("PitchShift", 1.0f),
    PropBool("Ambient", true),
    PropBool("Loop", false),
    PropReal("MinWaitTime", 1.0f),
    PropReal("MaxWaitTime", 5.0f),
    PropString("SoundFile1", "", PROPFLAG_FILENAME),
    PropString("SoundFile2", "", PROPFLAG_FILENAME),
    PropString("SoundFile3", "", PROPFLAG_FILENAME),
    PropString("SoundFile4", "", PROPFLAG_FILENAME),
    PropString("SoundFile5", "", PROPFLAG_FILENAME),
    PropString("SoundFile6", "", PROPFLAG_FILENAME),
    PropString("SoundFile7", "", PROPFLAG_FILENAME),
    PropString("SoundFile8", "", PROPFLAG_FILENAME),
    PropString("SoundFile9", "", PROPFLAG_FILENAME),
    PropString("SoundFile10", "", PROPFLAG_FILENAME),
END_PROPERTIES
REGISTER_CLASS(CRandomSoundFX, CQelBase, 0, nullptr, nullptr)
    // clang-format on
