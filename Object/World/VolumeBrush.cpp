#include "World/VolumeBrush.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/RealToInt.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

// The surface sprite of a liquid that names none.
static constexpr char kDefaultSurfaceSprite[] = "Sprites\\BlueWater_04.spr";

BEGIN_PROPERTIES(CVolumeBrush)
PropReal("Viscosity", 1.0f),
    END_PROPERTIES REGISTER_CLASS(CVolumeBrush, CQelBase, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CLiquidVolumeBrush) PropColor("Color1", 255.0f, 255.0f, 255.0f),
    PropColor("Color2", 255.0f, 255.0f, 255.0f),
    PropString("SpriteSurfaceName", kDefaultSurfaceSprite), PropReal("XScaleMin", 15.0f),
    PropReal("XScaleMax", 15.0f), PropReal("YScaleMin", 15.0f), PropReal("YScaleMax", 15.0f),
    PropReal("XScaleDuration", 10.0f), PropReal("YScaleDuration", 10.0f), PropReal("XPan", 10.0f),
    PropReal("YPan", 10.0f), PropReal("Alpha", 0.7f), PropLongInt("NumPolies", 160),
    PropLongInt("PlasmaType", 0, PROPFLAG_GROUP | PROPFLAG_GROUP1),
    PropBool("PlasmaNormal", true, PROPFLAG_GROUP1),
    PropBool("Plasma4Ring", false, PROPFLAG_GROUP1),
    PropLongInt("PlasmaRingInfo", 0, PROPFLAG_GROUP | PROPFLAG_GROUP2),
    PropLongInt("Ring1Rate", 50, PROPFLAG_GROUP2), PropLongInt("Ring2Rate", 10, PROPFLAG_GROUP2),
    PropLongInt("Ring3Rate", 30, PROPFLAG_GROUP2), PropLongInt("Ring4Rate", 20, PROPFLAG_GROUP2),
    END_PROPERTIES
    REGISTER_CLASS(CLiquidVolumeBrush, CVolumeBrush, CLASSFLAG_BIT3, nullptr, nullptr)

        BEGIN_PROPERTIES(CDamageVolumeBrush) PropLongInt("DamagePerRate", 1),
    PropReal("Rate", 1.0f),
    END_PROPERTIES REGISTER_CLASS(CDamageVolumeBrush, CVolumeBrush, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CLiquidVolumeBrush) == 22, "21 liquid properties");

// A component truncated to 0..255; level values outside the range (or not
// numbers at all) are held to it rather than converted unchecked.
static uint32_t ColorByte(float f)
{
    return RealToInt<uint8_t>(f);
}

uint16_t Color565(const Vector& vColor)
{
    const uint32_t r = ColorByte(vColor.x), g = ColorByte(vColor.y), b = ColorByte(vColor.z);
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// ---- CVolumeBrush -----------------------------------------------------------

CVolumeBrush::CVolumeBrush()
    : CQelBase(OBJTYPE_CONTAINER),
      m_dwVolumeFlags(OBJFLAG_CONTAINER | OBJFLAG_BIT24),
      m_fViscosity(1.0f)
{
}

CVolumeBrush::~CVolumeBrush() = default;

uint32_t CVolumeBrush::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData)) {
            CPropValue value;
            if (ReadLevelProp("Viscosity", &value))
                m_fViscosity = value.m_fReal;
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_dwFlags = (pRecord->m_dwFlags | m_dwVolumeFlags) & ~OBJFLAG_RAYHIT;
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsRestoredFromSave(fData) || nResult != 0)
            return nResult;
        SendVolumeMessage();
        return 0;
    }
    case ENGMSG_CONTAINEREFFECT:
        if (auto* pContact = static_cast<CContainerContact*>(pData)) {
            pContact->m_vVelocity.x *= m_fViscosity;
            pContact->m_vVelocity.y = 0.0f;
            pContact->m_vVelocity.z *= m_fViscosity;
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(
            this, msgId, pData, fData,
            [this](MessageHandle h, bool bSave) { SaveOrLoadFloat(h, bSave, &m_fViscosity); });
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CVolumeBrush::SendVolumeMessage()
{
    if (!g_pEngine)
        return;
    if (const MessageHandle h = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
        g_pEngine->WriteByte(h, SFX_VOLUMEBRUSH);
        g_pEngine->WriteFloat(h, m_fViscosity);
        g_pEngine->WriteByte(h, 0);
        g_pEngine->FinishMessage(h);
    }
}

// ---- CLiquidVolumeBrush -----------------------------------------------------

// Every member starts at its property's default, so that a brush made by
// code or a level that leaves a property out sends the clients defined
// values.
CLiquidVolumeBrush::CLiquidVolumeBrush()
    : m_vColor1{255.0f, 255.0f, 255.0f},
      m_vColor2{255.0f, 255.0f, 255.0f},
      m_hstrSurfaceSprite(g_pEngine ? g_pEngine->MakeText(kDefaultSurfaceSprite) : 0),
      m_fXScaleMin(15.0f),
      m_fXScaleMax(15.0f),
      m_fYScaleMin(15.0f),
      m_fYScaleMax(15.0f),
      m_fXScaleDuration(10.0f),
      m_fYScaleDuration(10.0f),
      m_fXPan(10.0f),
      m_fYPan(10.0f),
      m_fAlpha(0.7f),
      m_nNumPolies(160),
      m_nPlasmaType(1),
      m_nRingRate{50, 10, 30, 20}
{
}

CLiquidVolumeBrush::~CLiquidVolumeBrush()
{
    if (m_hstrSurfaceSprite && g_pEngine)
        g_pEngine->FreeText(m_hstrSurfaceSprite);
}

uint32_t CLiquidVolumeBrush::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CVolumeBrush::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData))
            ReadProps();
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CVolumeBrush::OnEngineMessage(msgId, pData, fData);
        SendLiquidMessage();
        return nResult;
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(
            this, msgId, pData, fData,
            [this](MessageHandle h, bool bSave) { bSave ? Save(h) : Load(h); });
    default: return CVolumeBrush::OnEngineMessage(msgId, pData, fData);
    }
}

void CLiquidVolumeBrush::ReadProps()
{
    CPropValue v;
    if (ReadLevelProp("Color1", &v))
        m_vColor1 = v.m_vVector;
    if (ReadLevelProp("Color2", &v))
        m_vColor2 = v.m_vVector;
    if (ReadLevelProp("SpriteSurfaceName", &v)) {
        if (m_hstrSurfaceSprite && g_pEngine)
            g_pEngine->FreeText(m_hstrSurfaceSprite);
        m_hstrSurfaceSprite = (v.m_sString[0] && g_pEngine) ? g_pEngine->MakeText(v.m_sString) : 0;
    }
    struct RealProp {
        const char* sName;
        float* pValue;
    };
    const RealProp reals[] = {
        {"XScaleMin", &m_fXScaleMin},
        {"XScaleMax", &m_fXScaleMax},
        {"YScaleMin", &m_fYScaleMin},
        {"YScaleMax", &m_fYScaleMax},
        {"XScaleDuration", &m_fXScaleDuration},
        {"YScaleDuration", &m_fYScaleDuration},
        {"XPan", &m_fXPan},
        {"YPan", &m_fYPan},
        {"Alpha", &m_fAlpha},
    };
    for (const RealProp& r : reals)
        if (ReadLevelProp(r.sName, &v))
            *r.pValue = v.m_fReal;
    if (ReadLevelProp("NumPolies", &v))
        m_nNumPolies = v.m_nLong;
    // Plasma4Ring is read last, so it wins when both boxes are set; with
    // neither the type stays.
    if (ReadLevelProp("PlasmaNormal", &v) && v.m_bBool)
        m_nPlasmaType = 1;
    if (ReadLevelProp("Plasma4Ring", &v) && v.m_bBool)
        m_nPlasmaType = 2;
    const char* const rings[] = {"Ring1Rate", "Ring2Rate", "Ring3Rate", "Ring4Rate"};
    for (int i = 0; i < 4; ++i)
        if (ReadLevelProp(rings[i], &v))
            m_nRingRate[i] = static_cast<uint8_t>(v.m_nLong & 0xFF);
}

void CLiquidVolumeBrush::SendLiquidMessage()
{
    if (!g_pEngine)
        return;
    const MessageHandle h = g_pEngine->BeginObjectEffectMessage(m_hObject);
    if (!h)
        return;
    Vector vHalf{};
    g_pEngine->GetExtents(m_hObject, &vHalf);
    g_pEngine->WriteByte(h, SFX_VOLUMEBRUSH);
    g_pEngine->WriteFloat(h, m_fViscosity);
    g_pEngine->WriteByte(h, 1);
    g_pEngine->WriteVector(h, vHalf);
    g_pEngine->WriteWord(h, Color565(m_vColor1));
    g_pEngine->WriteWord(h, Color565(m_vColor2));
    for (float f : {m_fXScaleMin, m_fXScaleMax, m_fYScaleMin, m_fYScaleMax, m_fXScaleDuration,
                    m_fYScaleDuration, m_fXPan, m_fYPan, m_fAlpha})
        g_pEngine->WriteFloat(h, f);
    g_pEngine->WriteText(h, m_hstrSurfaceSprite);
    g_pEngine->WriteWord(h, static_cast<uint16_t>(m_nNumPolies & 0xFFFF));
    g_pEngine->WriteByte(h, m_nPlasmaType);
    for (uint8_t n : m_nRingRate)
        g_pEngine->WriteByte(h, n);
    g_pEngine->FinishMessage(h);
}

// Viscosity, the surface text, both colours, the nine reals, the plasma
// type, the four ring rates and the polygon count; no guard words.
void CLiquidVolumeBrush::Save(MessageHandle hWrite) const
{
    EngineServer* e = g_pEngine;
    e->WriteFloat(hWrite, m_fViscosity);
    e->WriteString(hWrite, e->GetText(m_hstrSurfaceSprite));
    e->WriteVector(hWrite, m_vColor1);
    e->WriteVector(hWrite, m_vColor2);
    for (float f : {m_fXScaleMin, m_fXScaleMax, m_fYScaleMin, m_fYScaleMax, m_fXScaleDuration,
                    m_fYScaleDuration, m_fXPan, m_fYPan, m_fAlpha})
        e->WriteFloat(hWrite, f);
    e->WriteByte(hWrite, m_nPlasmaType);
    for (uint8_t n : m_nRingRate)
        e->WriteByte(hWrite, n);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nNumPolies));
}

void CLiquidVolumeBrush::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    m_fViscosity = e->ReadFloat(hRead);
    const std::string sSprite = ReadSavedString(hRead);
    if (m_hstrSurfaceSprite)
        e->FreeText(m_hstrSurfaceSprite);
    m_hstrSurfaceSprite = e->MakeText(sSprite.c_str());
    e->ReadVector(hRead, &m_vColor1);
    e->ReadVector(hRead, &m_vColor2);
    for (float* p : {&m_fXScaleMin, &m_fXScaleMax, &m_fYScaleMin, &m_fYScaleMax, &m_fXScaleDuration,
                     &m_fYScaleDuration, &m_fXPan, &m_fYPan, &m_fAlpha})
        *p = e->ReadFloat(hRead);
    m_nPlasmaType = e->ReadByte(hRead);
    for (uint8_t& n : m_nRingRate)
        n = e->ReadByte(hRead);
    m_nNumPolies = static_cast<int32_t>(e->ReadDWord(hRead));
}

// ---- CDamageVolumeBrush -----------------------------------------------------

// Both values start at their property defaults: a brush made by code or a
// level without the properties hurts by the table's 1.0 a second.
CDamageVolumeBrush::CDamageVolumeBrush()
    : m_fDamagePerRate(1.0f),
      m_fRate(1.0f)
{
}

// The records' links break as the list frees them.
CDamageVolumeBrush::~CDamageVolumeBrush()
{
    m_DamageTimers.Clear();
}

uint32_t CDamageVolumeBrush::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CVolumeBrush::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData)) {
            CPropValue v;
            if (ReadLevelProp("DamagePerRate", &v))
                m_fDamagePerRate = static_cast<float>(v.m_nLong);
            if (ReadLevelProp("Rate", &v))
                m_fRate = v.m_fReal;
        }
        return nResult;
    }
    case ENGMSG_CONTAINEREFFECT:
        if (auto* pContact = static_cast<CContainerContact*>(pData))
            DamageStep(pContact->m_hObject);
        return CVolumeBrush::OnEngineMessage(msgId, pData, fData);
    // After the volume's own viscosity, the viscosity again and the two
    // values; the records are not stored.
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CVolumeBrush>(
            this, msgId, pData, fData, [this](MessageHandle h, bool bSave) {
                for (float* p : {&m_fViscosity, &m_fDamagePerRate, &m_fRate})
                    SaveOrLoadFloat(h, bSave, p);
            });
    default: return CVolumeBrush::OnEngineMessage(msgId, pData, fData);
    }
}

float CDamageVolumeBrush::HitAmount() const
{
    return m_fRate > 1.0f ? m_fDamagePerRate / m_fRate : m_fDamagePerRate;
}

void CDamageVolumeBrush::DamageStep(ObjHandle hObject)
{
    if (!g_pEngine || !hObject || !m_DamageTimers.TakeDue(m_hObject, hObject))
        return;
    if (const MessageHandle h =
            g_pEngine->BeginObjectMessage(m_hObject, hObject, OBJMSG_ALTERHEALTH)) {
        g_pEngine->WriteFloat(h, HitAmount());
        g_pEngine->FinishMessage(h);
    }
}
