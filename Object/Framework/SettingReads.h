#pragma once
// Reading settings with defaults: console variables, and attribute-file
// values that inherit through a "Parent" key.
#include <engine/EngineTypes.h>
#include <mfc/CString.h>

class ButeMgr;

// ---------------------------------------------------------------------------
// Lengths: radii, distances and ranges in world units read from attribute
// files and level data. A value that is not finite, below 0 or above
// kMaxSettingLength is no length: the default stands in for it.
// ---------------------------------------------------------------------------
constexpr float kMaxSettingLength = 1.0e6f;
float LengthOr(float fValue, float fDefault);
// Each component a length (LengthOr with the default's component).
Vector LengthsOr(const Vector& vValue, const Vector& vDefault);
// The level property of the object being made as a length: the default
// without the property.
float ReadLevelLength(const char* sName, float fDefault);

// ---------------------------------------------------------------------------
// Durations: seconds of the pauses, delays and phases a character waits out,
// read from attribute files. A value that is not finite, below 0 or above
// kMaxSettingSeconds is no duration: the default stands in for it, so that
// every wait a fight goes through runs out.
// ---------------------------------------------------------------------------
constexpr float kMaxSettingSeconds = 3600.0f;
float SecondsOr(float fValue, float fDefault);

// ---------------------------------------------------------------------------
// Healths: hit points of a character or a piece read from attribute files.
// A value that is not above 0 or above kMaxSettingHealth is no health: the
// default stands in for it, so that what a fight must destroy can be
// destroyed.
// ---------------------------------------------------------------------------
constexpr float kMaxSettingHealth = 1.0e6f;
float HealthOr(float fValue, float fDefault);

// ---------------------------------------------------------------------------
// Console variables.
// ---------------------------------------------------------------------------
// The variable's numeric value, or the default when the name is null, the
// variable is not set or there is no engine.
float GetConsoleVarFloat(const char* sName, float fDefault);
// GetConsoleVarFloat with the default as a float, truncated toward zero.
int GetConsoleVarInt(const char* sName, int nDefault);

// The console variable's numeric value, or the default when the name is null
// or the variable does not exist.
float ConsoleVarFloatOr(const char* sName, float fDefault);

// ---------------------------------------------------------------------------
// Attribute reads that inherit: the key is looked up in the tag; when the tag
// lacks it, the tag's own "Parent" key names the next tag to look in. The
// first tag that has the key gives the value; a tag without "Parent" (or a
// missing manager or tag name) gives the default. A chain longer than
// kMaxButeParentDepth tags (one that loops back on itself) gives the default
// too.
// ---------------------------------------------------------------------------
constexpr int kMaxButeParentDepth = 32;

// A value that is not a finite number gives the default.
float GetButeFloatInherited(ButeMgr* pButes, const char* sTag, const char* sKey, float fDefault);
// A length or distance in world units: GetButeFloatInherited's value as a
// length (LengthOr).
float GetButeLengthInherited(ButeMgr* pButes, const char* sTag, const char* sKey, float fDefault);
int GetButeIntInherited(ButeMgr* pButes, const char* sTag, const char* sKey, int nDefault);
CString GetButeStringInherited(ButeMgr* pButes, const char* sTag, const char* sKey,
                               const char* sDefault);
