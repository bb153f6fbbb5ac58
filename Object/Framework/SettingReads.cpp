#include "Framework/SettingReads.h"

#include "Framework/BaseClass.h"
#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"

#include <ButeMgr.h>

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Lengths

float LengthOr(float fValue, float fDefault)
{
    // Written so that NaN fails both comparisons and gives the default.
    return fValue >= 0.0f && fValue <= kMaxSettingLength ? fValue : fDefault;
}

Vector LengthsOr(const Vector& vValue, const Vector& vDefault)
{
    return Vector{LengthOr(vValue.x, vDefault.x), LengthOr(vValue.y, vDefault.y),
                  LengthOr(vValue.z, vDefault.z)};
}

float SecondsOr(float fValue, float fDefault)
{
    // NaN fails both comparisons and gives the default.
    return fValue >= 0.0f && fValue <= kMaxSettingSeconds ? fValue : fDefault;
}

float HealthOr(float fValue, float fDefault)
{
    return fValue > 0.0f && fValue <= kMaxSettingHealth ? fValue : fDefault;
}

float ReadLevelLength(const char* sName, float fDefault)
{
    CPropValue value;
    return ReadLevelProp(sName, &value) ? LengthOr(value.m_fReal, fDefault) : fDefault;
}

// ---------------------------------------------------------------------------
// Console variables

float GetConsoleVarFloat(const char* sName, float fDefault)
{
    if (!sName || !g_pEngine)
        return fDefault;
    const ConVarHandle hVar = g_pEngine->FindConsoleVar(sName);
    if (!hVar)
        return fDefault;
    return g_pEngine->ConsoleVarFloat(hVar);
}

int GetConsoleVarInt(const char* sName, int nDefault)
{
    const float fValue = GetConsoleVarFloat(sName, static_cast<float>(nDefault));
    // Out-of-range values would make the conversion undefined; they end at
    // the nearest representable int.
    return fValue != fValue ? nDefault : RealToInt<int>(fValue);
}

float ConsoleVarFloatOr(const char* sName, float fDefault)
{
    return GetConsoleVarFloat(sName, fDefault);
}

// ---------------------------------------------------------------------------
// Inherited attribute reads

namespace {

// Walks the "Parent" chain from sTag and calls read(tag) on each tag until
// one reports success. A tag without "Parent" ends the walk, and so does a
// chain of more than kMaxButeParentDepth tags: a chain that loops back on a
// tag it already visited would otherwise never end.
template <typename ReadFn>
bool ReadInherited(ButeMgr* pButes, const char* sTag, ReadFn read)
{
    if (!pButes || !sTag || !*sTag)
        return false;
    // The first tag is read in place: a key found in the character's own
    // section (the common case, every frame for some keys) copies nothing.
    const char* sCurrent = sTag;
    CString sHeld;  // the parent tag being read
    for (int nDepth = 0; nDepth < kMaxButeParentDepth; ++nDepth) {
        if (read(sCurrent))
            return true;
        const CString sParent = pButes->GetString(sCurrent, "Parent", CString());
        if (!pButes->Success() || sParent.IsEmpty())
            return false;
        sHeld = sParent;
        sCurrent = sHeld;
    }
    return false;
}

}  // namespace

float GetButeFloatInherited(ButeMgr* pButes, const char* sTag, const char* sKey, float fDefault)
{
    float fValue = fDefault;
    ReadInherited(pButes, sTag, [&](const char* sAt) {
        fValue = pButes->GetFloat(sAt, sKey, fDefault);
        return pButes->Success();
    });
    // A value out of the float's range (or not a number) is no setting.
    return std::isfinite(fValue) ? fValue : fDefault;
}

float GetButeLengthInherited(ButeMgr* pButes, const char* sTag, const char* sKey, float fDefault)
{
    return LengthOr(GetButeFloatInherited(pButes, sTag, sKey, fDefault), fDefault);
}

int GetButeIntInherited(ButeMgr* pButes, const char* sTag, const char* sKey, int nDefault)
{
    int nValue = nDefault;
    ReadInherited(pButes, sTag, [&](const char* sAt) {
        nValue = pButes->GetInt(sAt, sKey, nDefault);
        return pButes->Success();
    });
    return nValue;
}

CString GetButeStringInherited(ButeMgr* pButes, const char* sTag, const char* sKey,
                               const char* sDefault)
{
    const CString sFallback(sDefault);
    CString sValue = sFallback;
    ReadInherited(pButes, sTag, [&](const char* sAt) {
        sValue = pButes->GetString(sAt, sKey, sFallback);
        return pButes->Success();
    });
    return sValue;
}
