#include "EngineKinds/Sound.h"

#include "Framework/SettingReads.h"
#include "Module/EngineInterface.h"

#include <cstring>

namespace {

constexpr float kDefaultOuterRadius = 100.0f;
constexpr float kDefaultInnerRadius = 10.0f;
constexpr int32_t kDefaultVolume = 100;
constexpr int32_t kDefaultPriority = 0;
constexpr bool kDefaultAmbient = true;

// A long property held to 0..255 for a byte field (a value like 300 must not
// wrap into a quiet sound).
uint8_t ByteOf(int32_t nValue)
{
    if (nValue < 0)
        return 0;
    if (nValue > 255)
        return 255;
    return static_cast<uint8_t>(nValue);
}

int32_t ReadLong(const char* sName, int32_t nDefault)
{
    CPropValue value;
    return ReadLevelProp(sName, &value) ? value.m_nLong : nDefault;
}

bool ReadBool(const char* sName, bool bDefault)
{
    CPropValue value;
    return ReadLevelProp(sName, &value) ? value.m_bBool : bDefault;
}

void ReadSoundProperties(Sound* pSound, float fData)
{
    if (fData == 0.0f) {
        // Made by code: the defaults, nothing is read.
        pSound->m_fOuterRadius = kDefaultOuterRadius;
        pSound->m_fInnerRadius = kDefaultInnerRadius;
        pSound->m_nVolume = ByteOf(kDefaultVolume);
        pSound->m_nPriority = ByteOf(kDefaultPriority);
        pSound->m_bAmbient = kDefaultAmbient;
        return;
    }
    if (!ReadLevelPropText("Filename", pSound->m_sFilename, sizeof(pSound->m_sFilename)))
        pSound->m_sFilename[0] = '\0';
    pSound->m_fOuterRadius = ReadLevelLength("OuterRadius", kDefaultOuterRadius);
    pSound->m_fInnerRadius = ReadLevelLength("InnerRadius", kDefaultInnerRadius);
    pSound->m_nVolume = ByteOf(ReadLong("Volume", kDefaultVolume));
    pSound->m_nPriority = ByteOf(ReadLong("Priority", kDefaultPriority));
    pSound->m_bAmbient = ReadBool("Ambient", kDefaultAmbient);
}

// Starts the looping sound at the object's place and removes the object.
void StartAndLeave(Sound* pSound)
{
    CSoundRequest request{};
    request.m_dwFlags =
        SOUNDREQ_LOOP | (pSound->m_bAmbient ? SOUNDREQ_AMBIENT : SOUNDREQ_NOTAMBIENT);
    if (pSound->m_nVolume < 100) {
        request.m_dwFlags |= SOUNDREQ_VOLUME;
        request.m_nVolume = pSound->m_nVolume;
    }
    std::memcpy(request.m_sFile, pSound->m_sFilename,
                strnlen(pSound->m_sFilename, Sound::kMaxFilename));
    request.m_hObject = 0;
    request.m_nPriority = pSound->m_nPriority;
    request.m_fOuterRadius = pSound->m_fOuterRadius;
    request.m_fInnerRadius = pSound->m_fInnerRadius;
    g_pEngine->GetPosition(pSound->m_hObject, &request.m_vPosition);

    g_pEngine->StartSound(&request);
    g_pEngine->DeleteObject(pSound->m_hObject);
}

}  // namespace

uint32_t SoundEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    auto* pSound = static_cast<Sound*>(pObject);
    if (pSound && msgId == ENGMSG_PRECREATE && pData) {
        static_cast<CObjectCreateRecord*>(pData)->m_nObjectType = OBJTYPE_PLAIN;
        ReadSoundProperties(pSound, fData);
    } else if (pSound && msgId == ENGMSG_FIRSTUPDATE && g_pEngine) {
        StartAndLeave(pSound);
    }
    return CommonEngineMessage(pObject, msgId, pData, fData);
}

BEGIN_PROPERTIES(Sound)
PropString("Filename"), PropLongInt("Priority"),
    PropReal("OuterRadius", kDefaultOuterRadius, PROPFLAG_RADIUS),
    PropReal("InnerRadius", kDefaultInnerRadius, PROPFLAG_RADIUS),
    PropLongInt("Volume", kDefaultVolume), PropBool("Ambient", kDefaultAmbient),
    END_PROPERTIES
    REGISTER_CLASS(Sound, BaseClass, CLASSFLAG_BIT3, SoundEngineMessage, CommonObjectMessage)
