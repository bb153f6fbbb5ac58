#include "Framework/SharedUtils.h"

#include "Module/EngineInterface.h"

#include <ButeMgr.h>

#include <cmath>
#include <cstring>
#include <strings.h>

// ---------------------------------------------------------------------------
// Waveforms

float WaveLinear(float t)
{
    return t;
}

float WaveSine(float t)
{
    const double kPi = 3.14159265358979323846;
    return static_cast<float>((1.0 - std::sin(kPi * t + kPi / 2.0)) / 2.0);
}

float WaveSlowOff(float t)
{
    return t < 0.5f ? WaveLinear(t) : WaveSine(t);
}

float WaveSlowOn(float t)
{
    return t < 0.5f ? WaveSine(t) : WaveLinear(t);
}

WaveFn GetWaveFunction(int32_t nWaveType)
{
    switch (nWaveType) {
    case WAVE_LINEAR: return WaveLinear;
    case WAVE_SINE: return WaveSine;
    case WAVE_SLOWOFF: return WaveSlowOff;
    default: return WaveSlowOn;
    }
}

namespace {

struct WaveName {
    const char* m_sWord;
    int32_t m_nType;
};

constexpr WaveName kWaveNames[] = {
    {"LINEAR", WAVE_LINEAR},
    {"SINE", WAVE_SINE},
    {"SLOWOFF", WAVE_SLOWOFF},
    {"SLOWON", WAVE_SLOWON},
};

}  // namespace

int32_t ParseWaveType(const char* sWord)
{
    if (!sWord)
        return WAVE_LINEAR;
    for (const WaveName& name : kWaveNames)
        if (strcasecmp(sWord, name.m_sWord) == 0)
            return name.m_nType;
    return WAVE_LINEAR;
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
    if (!(fValue > -2147483648.0f))
        return fValue != fValue ? nDefault : INT32_MIN;
    if (fValue >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int>(fValue);
}

// ---------------------------------------------------------------------------
// Playable characters

namespace {

// Read names; CHARACTER_BONEPRIEST is written "BonePriest".
constexpr const char* kCharacterNames[NUM_CHARACTERS] = {
    "Cain",       "Priscilla", "Adrian", "Orvek",     "Krebspawn",
    "Bonepriest", "Abel",      "Bobby",  "Golgotham", "Frost",
};

}  // namespace

int32_t CharacterIdFromName(const char* sName)
{
    if (!sName)
        return CHARACTER_CAIN;
    for (int32_t i = 0; i < NUM_CHARACTERS; ++i)
        if (strcasecmp(sName, kCharacterNames[i]) == 0)
            return i;
    return CHARACTER_CAIN;
}

const char* CharacterNameFromId(int32_t nId)
{
    if (nId == CHARACTER_BONEPRIEST)
        return "BonePriest";
    if (nId < 0 || nId >= NUM_CHARACTERS)
        return kCharacterNames[CHARACTER_CAIN];
    return kCharacterNames[nId];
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
    CString sCurrent(sTag);
    for (int nDepth = 0; nDepth < kMaxButeParentDepth; ++nDepth) {
        if (read(static_cast<const char*>(sCurrent)))
            return true;
        const CString sParent = pButes->GetString(sCurrent, "Parent", CString());
        if (!pButes->Success() || sParent.IsEmpty())
            return false;
        sCurrent = sParent;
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
    return fValue;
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

// ---------------------------------------------------------------------------
// Boxes

void GetBoxCorners(const Vector& vCentre, const Vector& vHalf, Vector pCorners[8])
{
    static constexpr float kSigns[8][3] = {
        {+1, +1, +1}, {+1, -1, +1}, {+1, +1, -1}, {+1, -1, -1},
        {-1, +1, +1}, {-1, -1, +1}, {-1, +1, -1}, {-1, -1, -1},
    };
    for (int i = 0; i < 8; ++i) {
        pCorners[i].x = vCentre.x + kSigns[i][0] * vHalf.x;
        pCorners[i].y = vCentre.y + kSigns[i][1] * vHalf.y;
        pCorners[i].z = vCentre.z + kSigns[i][2] * vHalf.z;
    }
}

void GetRotatedBoxDims(const Rotation& rRot, Vector* pHalf)
{
    if (!pHalf || !g_pEngine)
        return;
    CMatrix matrix;
    g_pEngine->Utility()->RotationToMatrix(rRot, &matrix);

    Vector pCorners[8];
    GetBoxCorners(Vector{}, *pHalf, pCorners);

    float fMin[3] = {0, 0, 0};
    float fMax[3] = {0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const float p[4] = {pCorners[i].x, pCorners[i].y, pCorners[i].z, 1.0f};
        float q[4];
        for (int row = 0; row < 4; ++row)
            q[row] = matrix.m[row][0] * p[0] + matrix.m[row][1] * p[1] + matrix.m[row][2] * p[2] +
                     matrix.m[row][3] * p[3];
        // A rotation matrix keeps w at 1; the division only guards a
        // degenerate matrix.
        const float w = q[3] != 0.0f ? q[3] : 1.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float v = q[axis] / w;
            if (i == 0 || v < fMin[axis])
                fMin[axis] = v;
            if (i == 0 || v > fMax[axis])
                fMax[axis] = v;
        }
    }
    pHalf->x = (fMax[0] - fMin[0]) * 0.5f;
    pHalf->y = (fMax[1] - fMin[1]) * 0.5f;
    pHalf->z = (fMax[2] - fMin[2]) * 0.5f;
}

// ---------------------------------------------------------------------------
// Model animation

int SetModelAnimation(ObjHandle hObject, const char* sAnimation, bool bLoop, float fScale)
{
    if (!g_pEngine || !sAnimation)
        return 0;
    return SetModelAnimationIndex(hObject, g_pEngine->FindAnimation(hObject, sAnimation), bLoop,
                                  fScale);
}

int SetModelAnimationIndex(ObjHandle hObject, int32_t nAnimation, bool bLoop, float fScale)
{
    if (nAnimation == -1 || !g_pEngine)
        return 0;

    bool bChanged = false;
    if (g_pEngine->CurrentAnimation(hObject) == nAnimation) {
        // Asking again for a running looping animation with loop set leaves
        // it running; anything else starts it over.
        if (!(g_pEngine->GetAnimationLoop(hObject) && bLoop))
            g_pEngine->RestartAnimation(hObject);
    } else {
        g_pEngine->PlayAnimation(hObject, nAnimation);
        bChanged = true;
    }
    g_pEngine->SetAnimationLoop(hObject, bLoop);

    if (fScale != 1.0f)
        g_pEngine->SetScale(hObject, Vector{fScale, fScale, fScale});
    else if (!bChanged)
        return 1;

    Vector vBox;
    if (g_pEngine->Utility()->GetAnimationBox(hObject, nAnimation, &vBox) == 0) {
        vBox.x *= fScale;
        vBox.y *= fScale;
        vBox.z *= fScale;
        g_pEngine->Physics()->SetCollisionExtents(hObject, vBox, 1);
    }
    return 1;
}
