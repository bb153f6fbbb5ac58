#pragma once
// Small routines shared by many classes: the motion waveforms of movers,
// doors and lights, console-variable reads with defaults, the table of
// playable characters, attribute reads that inherit through a "Parent" key,
// box arithmetic for turned objects, and the model-animation routine.
#include <engine/EngineTypes.h>

#include <mfc/CString.h>

#include <cstdint>

class ButeMgr;

// ---------------------------------------------------------------------------
// Waveforms: each maps a progress t (0..1) to an eased progress.
// ---------------------------------------------------------------------------
constexpr int32_t WAVE_LINEAR = 0;
constexpr int32_t WAVE_SINE = 1;
constexpr int32_t WAVE_SLOWOFF = 2;  // linear below t = 0.5, sine from there on
constexpr int32_t WAVE_SLOWON = 3;   // sine below t = 0.5, linear from there on

using WaveFn = float (*)(float t);

float WaveLinear(float t);
float WaveSine(float t);  // (1 - sin(pi t + pi/2)) / 2
float WaveSlowOff(float t);
float WaveSlowOn(float t);

// 0 linear, 1 sine, 2 slow-off, any other value slow-on.
WaveFn GetWaveFunction(int32_t nWaveType);
// "LINEAR", "SINE", "SLOWOFF", "SLOWON" in any case; any other word (or
// null) gives WAVE_LINEAR.
int32_t ParseWaveType(const char* sWord);

// ---------------------------------------------------------------------------
// Console variables.
// ---------------------------------------------------------------------------
// The variable's numeric value, or the default when the name is null, the
// variable is not set or there is no engine.
float GetConsoleVarFloat(const char* sName, float fDefault);
// GetConsoleVarFloat with the default as a float, truncated toward zero.
int GetConsoleVarInt(const char* sName, int nDefault);

// ---------------------------------------------------------------------------
// Playable characters.
// ---------------------------------------------------------------------------
constexpr int32_t CHARACTER_CAIN = 0;
constexpr int32_t CHARACTER_PRISCILLA = 1;
constexpr int32_t CHARACTER_ADRIAN = 2;
constexpr int32_t CHARACTER_ORVEK = 3;
constexpr int32_t CHARACTER_KREBSPAWN = 4;
constexpr int32_t CHARACTER_BONEPRIEST = 5;
constexpr int32_t CHARACTER_ABEL = 6;
constexpr int32_t CHARACTER_BOBBY = 7;
constexpr int32_t CHARACTER_GOLGOTHAM = 8;
constexpr int32_t CHARACTER_FROST = 9;
constexpr int32_t NUM_CHARACTERS = 10;

// Case-insensitive; null or an unknown name gives CHARACTER_CAIN.
int32_t CharacterIdFromName(const char* sName);
// The written name ("BonePriest" for 5); an unknown id gives "Cain".
const char* CharacterNameFromId(int32_t nId);

// ---------------------------------------------------------------------------
// Attribute reads that inherit: the key is looked up in the tag; when the tag
// lacks it, the tag's own "Parent" key names the next tag to look in. The
// first tag that has the key gives the value; a tag without "Parent" (or a
// missing manager or tag name) gives the default. A chain longer than
// kMaxButeParentDepth tags (one that loops back on itself) gives the default
// too.
// ---------------------------------------------------------------------------
constexpr int kMaxButeParentDepth = 32;

float GetButeFloatInherited(ButeMgr* pButes, const char* sTag, const char* sKey, float fDefault);
int GetButeIntInherited(ButeMgr* pButes, const char* sTag, const char* sKey, int nDefault);
CString GetButeStringInherited(ButeMgr* pButes, const char* sTag, const char* sKey,
                               const char* sDefault);

// ---------------------------------------------------------------------------
// Boxes.
// ---------------------------------------------------------------------------
// The 8 corners of a box, in this order of signs applied to the half-extents
// (x, y, z): (+,+,+), (+,-,+), (+,+,-), (+,-,-), (-,+,+), (-,-,+), (-,+,-), (-,-,-).
void GetBoxCorners(const Vector& vCentre, const Vector& vHalf, Vector pCorners[8]);
// Replaces the half-extents with those of the axis-aligned box around a box
// of these half-extents centred at the origin and turned by the orientation.
void GetRotatedBoxDims(const Rotation& rRot, Vector* pHalf);

// ---------------------------------------------------------------------------
// Model animation.
// ---------------------------------------------------------------------------
// Looks the animation up by name and goes on with SetModelAnimationIndex.
int SetModelAnimation(ObjHandle hObject, const char* sAnimation, bool bLoop, float fScale);
// Plays (or restarts) the animation, sets its loop flag and, when the
// animation changed or the scale is not 1, the object's scale and its
// collision box from the animation's box. -> 0 for index -1 (no such
// animation), else 1.
int SetModelAnimationIndex(ObjHandle hObject, int32_t nAnimation, bool bLoop, float fScale);
