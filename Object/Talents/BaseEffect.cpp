#include "Talents/BaseEffect.h"

#include <cstdio>

#include "Talents/SpellDef.h"
#include "Talents/SpellLexer.h"
#include "runtime/CrtFormat.h"

const char* const g_szAffecteeNames[NUM_AFFECTEES] = {"CASTER",   "TARGET", "SPHERE",
                                                      "CYLINDER", "SQUARE", "CONE"};
const char* const g_szAttributeNames[NUM_ATTRIBUTES] = {
    "KESMIR", "HEALTH", "MOTION", "HIDDEN", "DISPEL", "ACCELERATE", "INVISIBILITY", "LEVITATE"};
const char* const g_szShapeNames[NUM_SHAPES] = {"CIRCLE", "RING", "LINE"};

namespace {
// An ENV_EFFECT area names attribute 3 "SOLID". The reader accepts every
// attribute word there; the values above 3 are written with their general
// names so that the text reads back to the same effect.
const char* const kAreaAttributeNames[NUM_ATTRIBUTES] = {
    "KESMIR", "HEALTH", "MOTION", "SOLID", "DISPEL", "ACCELERATE", "INVISIBILITY", "LEVITATE"};
}  // namespace

// ---------------------------------------------------------------------------
// Text formats

namespace spelltext {

void Real(std::ostream& os, float f)
{
    os << crt::FormatRealShowPoint(static_cast<double>(f));
}

void Int(std::ostream& os, int32_t n)
{
    char buf[16];
    int len = std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(n));
    os.write(buf, len);
}

void Hex(std::ostream& os, uint32_t dw)
{
    char buf[16];
    int len = std::snprintf(buf, sizeof(buf), "0x%x", static_cast<unsigned>(dw));
    os.write(buf, len);
}

void Quoted(std::ostream& os, const std::string& s)
{
    os << '"' << s << '"';
}
void Quoted(std::ostream& os, const char* psz)
{
    os << '"' << (psz ? psz : "") << '"';
}

const char* Word(const char* const* names, int count, int32_t n)
{
    return n >= 0 && n < count ? names[n] : "";
}

}  // namespace spelltext

namespace {

using namespace spelltext;

// One parameter line: three tabs, the name, "=" and the value.
std::ostream& Param(std::ostream& os, const char* pszName)
{
    return os << "\t\t\t" << pszName << '=';
}

void RealLine(std::ostream& os, const char* pszName, float f)
{
    Param(os, pszName);
    Real(os, f);
    os << '\n';
}
void IntLine(std::ostream& os, const char* pszName, int32_t n)
{
    Param(os, pszName);
    Int(os, n);
    os << '\n';
}
void StringLine(std::ostream& os, const char* pszName, const std::string& s)
{
    Param(os, pszName);
    Quoted(os, s);
    os << '\n';
}
void WordLine(std::ostream& os, const char* pszName, const char* pszWord)
{
    Param(os, pszName) << pszWord << '\n';
}
void VectorLine(std::ostream& os, const char* pszName, const float v[3])
{
    Param(os, pszName) << '<';
    Real(os, v[0]);
    os << ", ";
    Real(os, v[1]);
    os << ", ";
    Real(os, v[2]);
    os << ">\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// Writers

CBaseEffect::~CBaseEffect() = default;

void CBaseEffect::WriteBegin(std::ostream& os) const
{
    const SEffectType* pType = GetEffectType(m_nEffectType);
    os << "\t\tBEGIN_EFFECT " << (pType ? pType->pszKeyword : "") << '\n';
}

void CBaseEffect::WriteEnd(std::ostream& os)
{
    os << "\t\tEND_EFFECT\n\n";
}

void CBaseEffect::WriteTimes(std::ostream& os) const
{
    RealLine(os, "tmStart", m_fStart);
    RealLine(os, "Duration", m_fDuration);
    RealLine(os, "Rate", m_fRate);
}

void CAlterAttributes::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    WriteTimes(os);
    WordLine(os, "Attribute", Word(g_szAttributeNames, NUM_ATTRIBUTES, m_nAttribute));
    IntLine(os, "Amount", m_nAmount);
    RealLine(os, "Float", m_fFloat);
    RealLine(os, "Float1", m_fFloat1);
    if (m_nAffectee >= 0 && m_nAffectee < NUM_AFFECTEES)
        WordLine(os, "Affectee", g_szAffecteeNames[m_nAffectee]);
    WriteEnd(os);
}

void CAttachDamageObject::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    StringLine(os, "ModelName", m_sModelName);
    StringLine(os, "SkinName", m_sSkinName);
    WordLine(os, "Visible", m_bVisible ? "TRUE" : "FALSE");
    RealLine(os, "Scale", m_fScale);
    StringLine(os, "NodeName", m_sNodeName);
    IntLine(os, "Damage", m_nDamage);
    RealLine(os, "Duration", m_fDamageDuration);
    WriteEnd(os);
}

void CSummon::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    StringLine(os, "ObjectName", m_sObjectName);
    WriteEnd(os);
}

void CBlock::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    WriteTimes(os);
    WriteEnd(os);
}

bool CSpawnSpell::OmitsYLock(const char* pszSpellKey)
{
    if (pszSpellKey == nullptr)
        return false;
    std::string_view key(pszSpellKey);
    return key == "MeteorShower" || key == "GrenadeVolley";
}

void CSpawnSpell::WriteText(std::ostream& os, const char* pszSpellKey) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    StringLine(os, "Name", m_sName);
    VectorLine(os, "Offset", m_vOffset);
    VectorLine(os, "Direction", m_vDirection);
    if (!OmitsYLock(pszSpellKey))
        IntLine(os, "YLock", m_nYLock);
    WriteEnd(os);
}

void CShieldBreak::WriteText(std::ostream& os, const char*) const
{
    // Writes "Duration" and "Rate" although its reader takes only "tmStart".
    WriteBegin(os);
    WriteTimes(os);
    WriteEnd(os);
}

void CSetString::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    StringLine(os, "String", m_sString);
    WriteEnd(os);
}

void CSendMessage::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    StringLine(os, "Message", m_sMessage);
    WriteEnd(os);
}

void CEnviroEffect::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    IntLine(os, "FxId", m_nFxId);
    WordLine(os, "Shape", Word(g_szShapeNames, NUM_SHAPES, m_nShape));
    WordLine(os, "Attribute", Word(kAreaAttributeNames, NUM_ATTRIBUTES, m_nAttribute));
    IntLine(os, "Radius", m_nRadius);
    RealLine(os, "GrowthDuration", m_fGrowthDuration);
    RealLine(os, "RateOfEffect", m_fRateOfEffect);
    WriteEnd(os);
}

void CShapeShift::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    RealLine(os, "Duration", m_fShiftDuration);
    WriteEnd(os);
}

void CReflect::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    RealLine(os, "Duration", m_fDuration);
    RealLine(os, "Radius", m_fRadius);
    RealLine(os, "SpeedMultiplier", m_fSpeedMultiplier);
    RealLine(os, "SpeedUpDuration", m_fSpeedUpDuration);
    WriteEnd(os);
}

void CInvulnerability::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    RealLine(os, "Duration", m_fDuration);
    WordLine(os, "Totem", Word(g_szTotemNames, NUM_TOTEMS, m_nTotem));
    WriteEnd(os);
}

void CSupress::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    RealLine(os, "Duration", m_fDuration);
    WordLine(os, "Totem", Word(g_szTotemNames, NUM_TOTEMS, m_nTotem));
    RealLine(os, "Radius", m_fRadius);
    WriteEnd(os);
}

void CRepulse::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    RealLine(os, "Duration", m_fDuration);
    RealLine(os, "Radius", m_fRadius);
    RealLine(os, "Accel", m_fAccel);
    WriteEnd(os);
}

void CTelekinesis::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    WriteEnd(os);
}

void CCounteractAll::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    WriteEnd(os);
}

void CClone::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    IntLine(os, "NumClones", m_nNumClones);
    RealLine(os, "Radius", m_fRadius);
    RealLine(os, "Lifespan", m_fLifespan);
    WriteEnd(os);
}

void CShieldImpact::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    RealLine(os, "tmStart", m_fStart);
    StringLine(os, "Fx", m_sFx);
    WriteEnd(os);
}

void CResolutionEnd::WriteText(std::ostream& os, const char*) const
{
    WriteBegin(os);
    WriteTimes(os);
    WriteEnd(os);
}

// ---------------------------------------------------------------------------
// Parameter tables

namespace {

using Value = SEffectParamValue;

template <class T>
T* As(CBaseEffect* p)
{
    return static_cast<T*>(p);
}

// Setters by the type of the member they store into.
template <class T, float T::*M>
void SetReal(CBaseEffect* p, const Value& v)
{
    As<T>(p)->*M = v.fReal;
}
template <class T, int32_t T::*M>
void SetInt(CBaseEffect* p, const Value& v)
{
    As<T>(p)->*M = v.nInt;
}
template <class T, uint8_t T::*M>
void SetByte(CBaseEffect* p, const Value& v)
{
    As<T>(p)->*M = static_cast<uint8_t>(v.nInt & 0xFF);
}
template <class T, std::string T::*M>
void SetString(CBaseEffect* p, const Value& v)
{
    As<T>(p)->*M = v.pszText;
}
template <class T, float (T::*M)[3]>
void SetVector(CBaseEffect* p, const Value& v)
{
    for (int i = 0; i < 3; ++i)
        (As<T>(p)->*M)[i] = v.vVec[i];
}

void SetStart(CBaseEffect* p, const Value& v)
{
    p->m_fStart = v.fReal;
}
void SetDuration(CBaseEffect* p, const Value& v)
{
    p->m_fDuration = v.fReal;
}
void SetRate(CBaseEffect* p, const Value& v)
{
    p->m_fRate = v.fReal;
}
// REFLECT and SUPRESS tick once per duration.
void SetDurationAndRate(CBaseEffect* p, const Value& v)
{
    p->m_fDuration = p->m_fRate = v.fReal;
}
// REPULSE ticks every 0.01 s of its duration.
void SetRepulseDuration(CBaseEffect* p, const Value& v)
{
    p->m_fDuration = v.fReal;
    p->m_fRate = 0.01f;
}
void SetVisible(CBaseEffect* p, const Value& v)
{
    As<CAttachDamageObject>(p)->m_bVisible = v.nInt == 1;
}

constexpr SEffectParam kStartParam = {"tmStart", EPF_REAL, SetStart};
constexpr SEffectParam kDurationParam = {"Duration", EPF_REAL, SetDuration};
constexpr SEffectParam kRateParam = {"Rate", EPF_REAL, SetRate};

const SEffectParam kAlterAttributes[] = {
    kStartParam,
    kDurationParam,
    kRateParam,
    {"Affectee", EPF_AFFECTEE, SetInt<CAlterAttributes, &CAlterAttributes::m_nAffectee>},
    {"Attribute", EPF_ATTRIBUTE, SetInt<CAlterAttributes, &CAlterAttributes::m_nAttribute>},
    {"Amount", EPF_INTEGER, SetInt<CAlterAttributes, &CAlterAttributes::m_nAmount>},
    {"Float", EPF_REAL, SetReal<CAlterAttributes, &CAlterAttributes::m_fFloat>},
    {"Float1", EPF_REAL, SetReal<CAlterAttributes, &CAlterAttributes::m_fFloat1>},
};
const SEffectParam kAttachDamageObject[] = {
    kStartParam,
    {"Duration", EPF_REAL, SetReal<CAttachDamageObject, &CAttachDamageObject::m_fDamageDuration>},
    {"ModelName", EPF_STRING, SetString<CAttachDamageObject, &CAttachDamageObject::m_sModelName>},
    {"SkinName", EPF_STRING, SetString<CAttachDamageObject, &CAttachDamageObject::m_sSkinName>},
    {"Visible", EPF_TRUTH, SetVisible},
    {"Scale", EPF_REAL, SetReal<CAttachDamageObject, &CAttachDamageObject::m_fScale>},
    {"NodeName", EPF_STRING, SetString<CAttachDamageObject, &CAttachDamageObject::m_sNodeName>},
    {"Damage", EPF_INTEGER, SetInt<CAttachDamageObject, &CAttachDamageObject::m_nDamage>},
};
const SEffectParam kSummon[] = {
    kStartParam,
    {"ObjectName", EPF_STRING, SetString<CSummon, &CSummon::m_sObjectName>},
};
const SEffectParam kTimes[] = {kStartParam, kDurationParam, kRateParam};
const SEffectParam kStartOnly[] = {kStartParam};
const SEffectParam kSpawnSpell[] = {
    kStartParam,
    {"Name", EPF_STRING, SetString<CSpawnSpell, &CSpawnSpell::m_sName>},
    {"Offset", EPF_VECTOR, SetVector<CSpawnSpell, &CSpawnSpell::m_vOffset>},
    {"Direction", EPF_VECTOR, SetVector<CSpawnSpell, &CSpawnSpell::m_vDirection>},
    {"YLock", EPF_INTEGER, SetInt<CSpawnSpell, &CSpawnSpell::m_nYLock>},
};
const SEffectParam kSetString[] = {
    kStartParam,
    {"String", EPF_STRING, SetString<CSetString, &CSetString::m_sString>},
};
const SEffectParam kSendMessage[] = {
    kStartParam,
    {"Message", EPF_STRING, SetString<CSendMessage, &CSendMessage::m_sMessage>},
};
const SEffectParam kEnviroEffect[] = {
    kStartParam,
    {"FxId", EPF_INTEGER, SetByte<CEnviroEffect, &CEnviroEffect::m_nFxId>},
    {"Shape", EPF_SHAPE, SetInt<CEnviroEffect, &CEnviroEffect::m_nShape>},
    {"Attribute", EPF_ATTRIBUTE, SetInt<CEnviroEffect, &CEnviroEffect::m_nAttribute>},
    {"Radius", EPF_INTEGER, SetInt<CEnviroEffect, &CEnviroEffect::m_nRadius>},
    {"GrowthDuration", EPF_REAL, SetReal<CEnviroEffect, &CEnviroEffect::m_fGrowthDuration>},
    {"RateOfEffect", EPF_REAL, SetReal<CEnviroEffect, &CEnviroEffect::m_fRateOfEffect>},
};
const SEffectParam kShapeShift[] = {
    kStartParam,
    {"Duration", EPF_REAL, SetReal<CShapeShift, &CShapeShift::m_fShiftDuration>},
};
const SEffectParam kReflect[] = {
    kStartParam,
    {"Duration", EPF_REAL, SetDurationAndRate},
    {"Radius", EPF_REAL, SetReal<CReflect, &CReflect::m_fRadius>},
    {"SpeedMultiplier", EPF_REAL, SetReal<CReflect, &CReflect::m_fSpeedMultiplier>},
    {"SpeedUpDuration", EPF_REAL, SetReal<CReflect, &CReflect::m_fSpeedUpDuration>},
};
const SEffectParam kInvulnerability[] = {
    kStartParam,
    kDurationParam,
    {"Totem", EPF_TOTEM, SetByte<CInvulnerability, &CInvulnerability::m_nTotem>},
};
const SEffectParam kSupress[] = {
    kStartParam,
    {"Duration", EPF_REAL, SetDurationAndRate},
    {"Totem", EPF_TOTEM, SetByte<CSupress, &CSupress::m_nTotem>},
    {"Radius", EPF_REAL, SetReal<CSupress, &CSupress::m_fRadius>},
};
const SEffectParam kRepulse[] = {
    kStartParam,
    {"Duration", EPF_REAL, SetRepulseDuration},
    {"Radius", EPF_REAL, SetReal<CRepulse, &CRepulse::m_fRadius>},
    {"Accel", EPF_REAL, SetReal<CRepulse, &CRepulse::m_fAccel>},
};
const SEffectParam kClone[] = {
    kStartParam,
    {"NumClones", EPF_INTEGER, SetInt<CClone, &CClone::m_nNumClones>},
    {"Radius", EPF_REAL, SetReal<CClone, &CClone::m_fRadius>},
    {"Lifespan", EPF_REAL, SetReal<CClone, &CClone::m_fLifespan>},
};
const SEffectParam kShieldImpact[] = {
    kStartParam,
    {"Fx", EPF_STRING, SetString<CShieldImpact, &CShieldImpact::m_sFx>},
};

template <size_t N>
constexpr SEffectType Type(const char* pszKeyword, const SEffectParam (&params)[N])
{
    return {pszKeyword, params, static_cast<int>(N)};
}

const SEffectType kEffectTypes[NUM_EFFECT_TYPES] = {
    Type("ALTER_ATTRIBUTES", kAlterAttributes),
    Type("ATTACH_DAMAGE_OBJECT", kAttachDamageObject),
    Type("SUMMON", kSummon),
    Type("BLOCK", kTimes),
    Type("SPAWN_SPELL", kSpawnSpell),
    Type("SHIELD_BREAK", kStartOnly),
    Type("SET_STRING", kSetString),
    Type("SEND_MESSAGE", kSendMessage),
    Type("ENV_EFFECT", kEnviroEffect),
    Type("SHAPESHIFT", kShapeShift),
    Type("REFLECT", kReflect),
    Type("INVULNERABILITY", kInvulnerability),
    Type("SUPRESS", kSupress),
    Type("REPULSE", kRepulse),
    Type("TELEKINESIS", kStartOnly),
    Type("COUNTERACTALL", kStartOnly),
    Type("CLONE", kClone),
    Type("SHIELDIMPACT", kShieldImpact),
    Type("RESOLUTION_END", kTimes),
};

template <class T>
CBaseEffect* Make()
{
    return new T;
}

CBaseEffect* (*const kFactory[NUM_EFFECT_TYPES])() = {
    Make<CAlterAttributes>, Make<CAttachDamageObject>,
    Make<CSummon>,          Make<CBlock>,
    Make<CSpawnSpell>,      Make<CShieldBreak>,
    Make<CSetString>,       Make<CSendMessage>,
    Make<CEnviroEffect>,    Make<CShapeShift>,
    Make<CReflect>,         Make<CInvulnerability>,
    Make<CSupress>,         Make<CRepulse>,
    Make<CTelekinesis>,     Make<CCounteractAll>,
    Make<CClone>,           Make<CShieldImpact>,
    Make<CResolutionEnd>,
};

}  // namespace

const SEffectType* GetEffectType(int nType)
{
    return nType >= 0 && nType < NUM_EFFECT_TYPES ? &kEffectTypes[nType] : nullptr;
}

CBaseEffect* CBaseEffect::Create(int nType)
{
    return nType >= 0 && nType < NUM_EFFECT_TYPES ? kFactory[nType]() : nullptr;
}

uint16_t EffectParamTokenClass(EEffectParamForm eForm)
{
    static const uint16_t kClasses[] = {
        SPTOK_REAL,     SPTOK_INTEGER,   SPTOK_STRING, SPTOK_VECTOR3, SPTOK_TRUTH,
        SPTOK_AFFECTEE, SPTOK_ATTRIBUTE, SPTOK_SHAPE,  SPTOK_TOTEM,
    };
    return kClasses[eForm];
}
