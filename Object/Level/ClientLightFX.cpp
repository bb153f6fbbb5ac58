#include "Level/ClientLightFX.h"

#include "Framework/ObjectMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/Trigger.h"

#include <algorithm>
#include <cstring>
#include <runtime/PlainText.h>

namespace {

constexpr float kColorScale = 1.0f / 511.0f;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRecordLightWord = 0.01f;

}  // namespace

CClientLightFX::CClientLightFX()
    : CQelBase(OBJTYPE_PLAIN),
      m_bOn(1),
      m_vColor{255.0f, 255.0f, 255.0f},
      m_fIntensityMin(0.5f),
      m_fIntensityMax(1.0f),
      m_fIntensityPhase(0.0f),
      m_fIntensityFreq(4.0f),
      m_nIntensityWaveform(0),
      m_fRadiusMin(0.0f),
      m_fRadiusMax(500.0f),
      m_fRadiusPhase(4.0f),
      m_fRadiusFreq(0.0f),
      m_nRadiusWaveform(0),
      m_fLifeTime(-1.0f),
      m_hstrRampUpSound(0),
      m_hstrRampDownSound(0),
      m_bNoStartDelay(1),
      m_fStartTime(0.0f),
      m_dwLightFlags(0),
      m_fHitPoints(1.0f)
{
}

CClientLightFX::~CClientLightFX()
{
    FreeTextHandle(&m_hstrRampUpSound);
    FreeTextHandle(&m_hstrRampDownSound);
}

void CClientLightFX::ReadProps(CObjectCreateRecord* pRecord)
{
    CPropValue value;
    auto readReal = [&value](const char* sName, float* pOut) {
        if (!ReadLevelProp(sName, &value))
            return false;
        *pOut = value.m_fReal;
        return true;
    };
    auto readByte = [&value](const char* sName, uint8_t* pOut) {
        if (ReadLevelProp(sName, &value))
            *pOut = ClampToByte(value.m_nLong);
    };
    readReal("HitPoints", &m_fHitPoints);
    if (ReadLevelProp("LightSwitch", &value))
        m_bOn = value.m_bBool ? 1 : 0;
    if (readReal("LifeTime", &m_fLifeTime))
        m_fLifeTime = std::max(m_fLifeTime, 0.0f);
    if (ReadLevelProp("Color", &value))
        m_vColor = value.m_vVector;
    if (readReal("IntensityMin", &m_fIntensityMin))
        m_fIntensityMin = std::max(m_fIntensityMin, 0.0f);
    if (readReal("IntensityMax", &m_fIntensityMax))
        m_fIntensityMax = std::min(m_fIntensityMax, 255.0f);
    readByte("IntensityWaveform", &m_nIntensityWaveform);
    readReal("IntensityFreq", &m_fIntensityFreq);
    readReal("IntensityPhase", &m_fIntensityPhase);
    if (readReal("RadiusMin", &m_fRadiusMin))
        m_fRadiusMin = std::max(m_fRadiusMin, 0.0f);
    readReal("RadiusMax", &m_fRadiusMax);
    readByte("RadiusWaveform", &m_nRadiusWaveform);
    readReal("RadiusFreq", &m_fRadiusFreq);
    readReal("RadiusPhase", &m_fRadiusPhase);
    ReadTextProp("RampUpSound", &m_hstrRampUpSound);
    ReadTextProp("RampDownSound", &m_hstrRampDownSound);
    const struct {
        const char* sName;
        uint32_t dwBit;
    } flags[] = {
        {"CastShadowsFlag", LIGHTFLAG_CASTSHADOWS},
        {"SolidLightFlag", LIGHTFLAG_SOLIDLIGHT},
        {"OnlyLightWorldFlag", LIGHTFLAG_ONLYLIGHTWORLD},
        {"DontLightBackfacingFlag", LIGHTFLAG_DONTLIGHTBACKFACING},
        {"FogLightFlag", LIGHTFLAG_FOGLIGHT},
    };
    for (const auto& flag : flags) {
        if (ReadLevelProp(flag.sName, &value) && value.m_bBool)
            m_dwLightFlags |= flag.dwBit;
    }
    if (!pRecord)
        return;
    float fWord = 0.0f;
    if (m_bOn) {
        pRecord->m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT24;
        fWord = kRecordLightWord;
    }
    std::memcpy(&pRecord->m_dwReserved2[0], &fWord, sizeof fWord);
}

void CClientLightFX::InitialUpdate()
{
    const float fDelay = m_bNoStartDelay ? 0.0f : g_pEngine->RandomFloat(0.01f, 0.5f);
    if (m_bOn)
        g_pEngine->ScheduleUpdate(m_hObject, fDelay + kLightLifeStep);
    Setup();
    SendLightFX();
    CacheSounds();
}

void CClientLightFX::Setup()
{
    m_vColor.x *= kColorScale;
    m_vColor.y *= kColorScale;
    m_vColor.z *= kColorScale;
    m_fStartTime = g_pEngine->GetGameTime();
    m_fIntensityPhase *= kDegToRad;
    m_fRadiusPhase *= kDegToRad;
    if (m_bOn)
        g_pEngine->SetRenderFlags(m_hObject, g_pEngine->GetRenderFlags(m_hObject) |
                                                 RENDERFLAG_BIT0 | RENDERFLAG_HIDDEN);
}

void CClientLightFX::SendLightFX()
{
    const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject);
    if (!hMsg)
        return;
    g_pEngine->WriteByte(hMsg, SFX_LIGHT);
    g_pEngine->WriteVector(hMsg, m_vColor);
    g_pEngine->WriteDWord(hMsg, m_dwLightFlags);
    g_pEngine->WriteFloat(hMsg, m_fIntensityMin);
    g_pEngine->WriteFloat(hMsg, m_fIntensityMax);
    g_pEngine->WriteByte(hMsg, m_nIntensityWaveform);
    g_pEngine->WriteFloat(hMsg, m_fIntensityFreq);
    g_pEngine->WriteFloat(hMsg, m_fIntensityPhase);
    g_pEngine->WriteFloat(hMsg, m_fRadiusMin);
    g_pEngine->WriteFloat(hMsg, m_fRadiusMax);
    g_pEngine->WriteByte(hMsg, m_nRadiusWaveform);
    g_pEngine->WriteFloat(hMsg, m_fRadiusFreq);
    g_pEngine->WriteFloat(hMsg, m_fRadiusPhase);
    g_pEngine->WriteString(hMsg, TextOfHandle(m_hstrRampUpSound));
    g_pEngine->WriteString(hMsg, TextOfHandle(m_hstrRampDownSound));
    g_pEngine->FinishMessage(hMsg);
}

bool CClientLightFX::UpdateLife()
{
    g_pEngine->ScheduleUpdate(m_hObject, kLightLifeStep);
    if (m_fLifeTime > 0.0f && g_pEngine->GetGameTime() - m_fStartTime >= m_fLifeTime) {
        g_pEngine->DeleteObject(m_hObject);
        return false;
    }
    return true;
}

void CClientLightFX::HandleTriggerMsg(const char* sText)
{
    uint32_t dwRender = g_pEngine->GetRenderFlags(m_hObject);
    if (crt::CompareNoCase(sText, "TOGGLE") == 0) {
        m_bOn = m_bOn ? 0 : 1;
        dwRender ^= RENDERFLAG_BIT0;
    } else if (crt::CompareNoCase(sText, "ON") == 0) {
        m_bOn = 1;
        dwRender |= RENDERFLAG_BIT0;
    } else if (crt::CompareNoCase(sText, "OFF") == 0) {
        m_bOn = 0;
        dwRender &= ~RENDERFLAG_BIT0;
    }
    const uint32_t dwShown = OBJFLAG_VISIBLE | OBJFLAG_BIT24;
    const uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject);
    g_pEngine->SetObjFlags(m_hObject, m_bOn ? (dwFlags | dwShown) : (dwFlags & ~dwShown));
    g_pEngine->SetRenderFlags(m_hObject, dwRender);
}

void CClientLightFX::CacheSounds()
{
    if (!InPreloadMode())
        return;
    for (TextHandle hText : {m_hstrRampUpSound, m_hstrRampDownSound}) {
        if (hText)
            g_pEngine->PreloadFile(kPreloadSound, TextOfHandle(hText), 1);
    }
}

void CClientLightFX::Save(MessageHandle hWrite)
{
    g_pEngine->WriteByte(hWrite, m_bOn);
    g_pEngine->WriteByte(hWrite, m_bNoStartDelay);
    g_pEngine->WriteFloat(hWrite, m_fLifeTime);
    g_pEngine->WriteFloat(hWrite, m_fStartTime);
}

void CClientLightFX::Load(MessageHandle hRead)
{
    m_bOn = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_bNoStartDelay = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_fLifeTime = g_pEngine->ReadFloat(hRead);
    m_fStartTime = g_pEngine->ReadFloat(hRead);
    CacheSounds();
}

uint32_t CClientLightFX::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData == 1.0f || fData == 2.0f) {
            m_bNoStartDelay = 0;
            ReadProps(static_cast<CObjectCreateRecord*>(pData));
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f && g_pEngine)
            InitialUpdate();
        break;
    case ENGMSG_UPDATE:
        if (g_pEngine)
            UpdateLife();
        break;
    default: break;
    }
    return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CClientLightFX::Save,
                                              &CClientLightFX::Load);
}

uint32_t CClientLightFX::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText))
        HandleTriggerMsg(sText);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

// clang-format off
BEGIN_PROPERTIES(CClientLightFX)
    PropReal("HitPoints", 1.0f),
    PropBool("LightSwitch", true),
    PropReal("LifeTime", 0.0f),
    PropColor("Color", 255.0f, 255.0f, 255.0f),
    PropReal("IntensityMin", 0.5f),
    PropReal("IntensityMax", 1.0f),
    PropLongInt("IntensityWaveform", 0),
    PropReal("IntensityFreq", 4.0f),
    PropReal("IntensityPhase", 0.0f),
    PropReal("RadiusMin", 200.0f, PROPFLAG_RADIUS),
    PropReal("RadiusMax", 500.0f, PROPFLAG_RADIUS),
    PropLongInt("RadiusWaveform", 0),
    PropReal("RadiusFreq", 4.0f),
    PropReal("RadiusPhase", 0.0f),
    PropString("RampUpSound", ""),
    PropString("RampDownSound", ""),
    PropBool("CastShadowsFlag", false),
    PropBool("SolidLightFlag", false),
    PropBool("OnlyLightWorldFlag", false),
    PropBool("DontLightBackfacingFlag", false),
    PropBool("FogLightFlag", false),
END_PROPERTIES
REGISTER_CLASS(CClientLightFX, CQelBase, 0, nullptr, nullptr)

// Each subclass declares the two waveforms with its own default.
#define LIGHT_SUBCLASS(Class, nWave)                                                               \
    BEGIN_PROPERTIES(Class)                                                                        \
        PropLongInt("IntensityWaveform", nWave),                                                   \
        PropLongInt("RadiusWaveform", nWave),                                                      \
    END_PROPERTIES                                                                                 \
    REGISTER_CLASS(Class, CClientLightFX, 0, nullptr, nullptr)

LIGHT_SUBCLASS(CSquareWaveLightFX, LIGHTWAVE_SQUARE)
LIGHT_SUBCLASS(CSawWaveLightFX, LIGHTWAVE_SAW)
LIGHT_SUBCLASS(CRampUpWaveLightFX, LIGHTWAVE_RAMPUP)
LIGHT_SUBCLASS(CRampDownWaveLightFX, LIGHTWAVE_RAMPDOWN)
LIGHT_SUBCLASS(CSineWaveLightFX, LIGHTWAVE_SINE)
LIGHT_SUBCLASS(CFlicker1WaveLightFX, LIGHTWAVE_FLICKER1)
LIGHT_SUBCLASS(CFlicker2WaveLightFX, LIGHTWAVE_FLICKER2)
LIGHT_SUBCLASS(CFlicker3WaveLightFX, LIGHTWAVE_FLICKER3)
LIGHT_SUBCLASS(CFlicker4WaveLightFX, LIGHTWAVE_FLICKER4)
LIGHT_SUBCLASS(CStrobeWaveLightFX, LIGHTWAVE_STROBE)
LIGHT_SUBCLASS(CSearchWaveLightFX, LIGHTWAVE_SEARCH)
LIGHT_SUBCLASS(CFlickerLight, LIGHTWAVE_FLICKER2)
LIGHT_SUBCLASS(CGlowingLight, LIGHTWAVE_SINE)
#undef LIGHT_SUBCLASS
    // clang-format on
