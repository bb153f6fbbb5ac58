#pragma once
// Reading settings with defaults: console variables, and attribute-file
// values that inherit through a "Parent" key.
#include <mfc/CString.h>

class ButeMgr;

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
// A length or distance in world units: GetButeFloatInherited's value when it
// lies within 0 to kMaxSettingLength, else the default.
constexpr float kMaxSettingLength = 1.0e6f;
float GetButeLengthInherited(ButeMgr* pButes, const char* sTag, const char* sKey, float fDefault);
int GetButeIntInherited(ButeMgr* pButes, const char* sTag, const char* sKey, int nDefault);
CString GetButeStringInherited(ButeMgr* pButes, const char* sTag, const char* sKey,
                               const char* sDefault);
