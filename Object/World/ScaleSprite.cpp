#include "World/ScaleSprite.h"

#include "Framework/ObjectMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <cmath>
#include <cstring>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CScaleSprite)
PropString("Filename", ""),
    PropVector("Dims", 20.0f, 20.0f, 1.0f, PROPFLAG_DIMS | PROPFLAG_LOCALDIMS),
    PropColor("Color", 255.0f, 255.0f, 255.0f), PropReal("Alpha", 1.0f),
    PropString("DamagedFilename", ""), PropString("DestroyedFilename", ""),
    PropReal("ScaleX", 0.5f), PropReal("ScaleY", 0.5f), PropBool("FlushWithWorld", false),
    PropBool("Rotatable", false), PropBool("Glow", false), PropBool("ZBufferBias", false),
    PropBool("NoZBuffer", false),
    END_PROPERTIES REGISTER_CLASS(CScaleSprite, CQelBase, 0, nullptr, nullptr)

        namespace
{
    // The float the create record carries in its first reserved word.
    constexpr float kReservedValue = 0.1f;
    // Flags of the render options.
    constexpr uint32_t kGlowFlag = 0x20;
    constexpr uint32_t kZBufferBiasFlag = 0x40;
    constexpr uint32_t kNoZBufferFlag = 0x80;
    constexpr uint32_t kRayFlags = 3;

    void ReadFlag(const char* sName, uint8_t* pValue)
    {
        CPropValue v;
        if (ReadLevelProp(sName, &v))
            *pValue = v.m_bBool ? 1 : 0;
    }
    void ReadReal(const char* sName, float* pValue)
    {
        CPropValue v;
        if (ReadLevelProp(sName, &v))
            *pValue = v.m_fReal;
    }
}  // namespace

// ---- SpritePictures ---------------------------------------------------------

void SpritePictures::SetPicture(TextHandle* phPicture, const char* sFile)
{
    if (!g_pEngine)
        return;
    if (*phPicture)
        g_pEngine->FreeText(*phPicture);
    *phPicture = (sFile && *sFile) ? g_pEngine->MakeText(sFile) : 0;
}

void SpritePictures::ReadProperties(const char* sDamagedProp, const char* sDestroyedProp)
{
    CPropValue v;
    if (ReadLevelProp(sDamagedProp, &v))
        SetPicture(&m_hstrDamagedFilename, v.m_sString);
    if (ReadLevelProp(sDestroyedProp, &v))
        SetPicture(&m_hstrDestroyedFilename, v.m_sString);
}

void SpritePictures::Preload() const
{
    if (!g_pEngine)
        return;
    for (TextHandle h : {m_hstrDamagedFilename, m_hstrDestroyedFilename})
        if (h)
            g_pEngine->PreloadFile(PRELOAD_SPRITE, g_pEngine->GetText(h), 1);
}

bool SpritePictures::OnTriggerText(ObjHandle hObject, const char* sText) const
{
    if (!g_pEngine || !sText)
        return false;
    if (crt::CompareNoCase(sText, "DESTROY") == 0) {
        if (m_hstrDestroyedFilename)
            g_pEngine->SetSpriteFile(hObject, g_pEngine->GetText(m_hstrDestroyedFilename), "");
        else
            g_pEngine->DeleteObject(hObject);
        return true;
    }
    if (crt::CompareNoCase(sText, "DAMAGE") == 0) {
        if (m_hstrDamagedFilename)
            g_pEngine->SetSpriteFile(hObject, g_pEngine->GetText(m_hstrDamagedFilename), "");
        return true;
    }
    return false;
}

void SpritePictures::Save(MessageHandle hWrite) const
{
    g_pEngine->WriteText(hWrite, m_hstrDamagedFilename);
    g_pEngine->WriteText(hWrite, m_hstrDestroyedFilename);
}

void SpritePictures::Load(MessageHandle hRead)
{
    for (TextHandle* ph : {&m_hstrDamagedFilename, &m_hstrDestroyedFilename})
        SetPicture(ph, ReadSavedString(hRead).c_str());
}

void SpritePictures::Free()
{
    for (TextHandle* ph : {&m_hstrDamagedFilename, &m_hstrDestroyedFilename}) {
        if (*ph && g_pEngine)
            g_pEngine->FreeText(*ph);
        *ph = 0;
    }
}

// ---- CScaleSprite -----------------------------------------------------------

CScaleSprite::CScaleSprite()
    : CQelBase(OBJTYPE_SPRITE),
      m_fScaleX(0.5f),
      m_fScaleY(0.5f),
      m_fScaleZ(0.0f),
      m_fRed(1.0f),
      m_fGreen(1.0f),
      m_fBlue(1.0f),
      m_fAlpha(1.0f),
      m_bFlushWithWorld(0),
      m_bRotatable(0),
      m_bGlow(0),
      m_bZBufferBias(0),
      m_bNoZBuffer(0)
{
}

CScaleSprite::~CScaleSprite() = default;

uint32_t CScaleSprite::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData))
            ReadProps();
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            FillRecord(pRecord);
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: FirstUpdate(fData); break;
    case ENGMSG_UPDATE: Update(); break;
    // The two pictures; the ones read back are preloaded at once.
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(this, msgId, pData, fData,
                                             [this](MessageHandle h, bool bSave) {
                                                 if (bSave) {
                                                     m_Pictures.Save(h);
                                                 } else {
                                                     m_Pictures.Load(h);
                                                     m_Pictures.Preload();
                                                 }
                                             });
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

uint32_t CScaleSprite::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
        RewindMessage(msgId, hRead);
        m_Pictures.OnTriggerText(m_hObject, sText);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CScaleSprite::ReadProps()
{
    m_Pictures.ReadProperties("DamagedFilename", "DestroyedFilename");
    ReadReal("ScaleX", &m_fScaleX);
    ReadReal("ScaleY", &m_fScaleY);
    CPropValue v;
    ReadLevelProp("Dims", &v);  // read and not used
    ReadReal("Alpha", &m_fAlpha);
    if (ReadLevelProp("Color", &v)) {
        m_fRed = v.m_vVector.x * 0.003921569f;
        m_fGreen = v.m_vVector.y * 0.003921569f;
        m_fBlue = v.m_vVector.z * 0.003921569f;
    }
    ReadFlag("Rotatable", &m_bRotatable);
    ReadFlag("FlushWithWorld", &m_bFlushWithWorld);
    ReadFlag("Glow", &m_bGlow);
    ReadFlag("ZBufferBias", &m_bZBufferBias);
    ReadFlag("NoZBuffer", &m_bNoZBuffer);
}

void CScaleSprite::FillRecord(CObjectCreateRecord* pRecord) const
{
    pRecord->m_sSkinName[0] = '\0';
    std::memcpy(&pRecord->m_dwReserved2[0], &kReservedValue, sizeof kReservedValue);
    pRecord->m_vScale = {m_fScaleX, m_fScaleY, m_fScaleZ};
    pRecord->m_dwFlags |= OBJFLAG_VISIBLE;
    if (m_bRotatable || m_bFlushWithWorld)
        pRecord->m_dwFlags |= 0x9;
    if (m_bGlow)
        pRecord->m_dwFlags |= kGlowFlag;
    if (m_bZBufferBias)
        pRecord->m_dwFlags |= kZBufferBiasFlag;
    if (m_bNoZBuffer)
        pRecord->m_dwFlags |= kNoZBufferFlag;
}

void CScaleSprite::FirstUpdate(float fData)
{
    if (!g_pEngine)
        return;
    if (!IsRestoredFromSave(fData)) {
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
        g_pEngine->SetColor(m_hObject, m_fRed, m_fGreen, m_fBlue, m_fAlpha);
        // A restored sprite's load preloaded its pictures already.
        m_Pictures.Preload();
    }
}

void CScaleSprite::Update()
{
    if (!g_pEngine)
        return;
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
    if (!m_bFlushWithWorld)
        return;
    Rotation rRot{};
    g_pEngine->GetOrientation(m_hObject, &rRot);
    Vector vUp{}, vRight{}, vForward{};
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    const float fLength =
        std::sqrt(vForward.x * vForward.x + vForward.y * vForward.y + vForward.z * vForward.z);
    if (fLength > 0.0f)
        vForward = {vForward.x / fLength, vForward.y / fLength, vForward.z / fLength};
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    CHitResult hit{};
    if (g_pEngine->TestRay(vPos, Vector{-vForward.x, -vForward.y, -vForward.z}, kRayFlags, &hit))
        g_pEngine->PlaceObject(m_hObject, Vector{hit.m_vPoint.x + hit.m_vNormal.x,
                                                 hit.m_vPoint.y + hit.m_vNormal.y,
                                                 hit.m_vPoint.z + hit.m_vNormal.z});
}
