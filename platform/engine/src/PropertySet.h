#pragma once
// Level properties of one object: name/value texts, typed by the class's
// property tables (the class's own table first, then its parents').
//
// Property string format (SpawnObjectWithProps): "Name value;Name value".
// Parts are separated by ';' outside double quotes; each part is trimmed;
// the name is its first word and the value the rest, trimmed, with one pair
// of surrounding double quotes removed. Empty parts are skipped. A part with
// a name and no value gives an empty value.
//
// Value texts by type:
//   STRING     any text
//   REAL       one number                 LONGINT  one whole number (decimal or 0x hex)
//   BOOL       1/0, true/false, yes/no, on/off (any case)
//   VECTOR     three numbers "x y z"      COLOR    three numbers 0..255 "r g b"
//   ROTATION   four numbers "x y z w" (a quaternion) or three "pitch yaw roll" in degrees
//              (its vector form holds pitch, yaw and roll in radians: QFromAngles
//              of them gives the rotation back)
// Numbers may be separated by blanks or commas. A property that a class does
// not declare keeps its text and is read in every form that the text allows.
// When one name is given twice, the first one counts.
#include "engine/ClassRecord.h"
#include "engine/EngineRecords.h"

#include <string>
#include <vector>

namespace engine {

struct Property {
    std::string m_sName;
    std::string m_sValue;
    int16_t m_nType = -1;  // PROPTYPE_* (-1 = not declared by the class)
    int m_nLine = 0;       // line in the world file, 0 for property strings
};

struct PropertySet {
    std::vector<Property> m_Props;
    const Property* Find(const char* sName) const;
};

// Splits a property string into the set (untyped).
void ParsePropertyString(const char* sText, PropertySet* pOut);

// The type a class (or one of its parents) declares for a name; -1 when none.
int16_t FindPropertyType(const ClassRecord* pRecord, const char* sName);

// Types every property by the class; a value that does not fit its declared
// type is removed and described in pErrors.
void TypeProperties(const ClassRecord* pRecord, PropertySet* pSet,
                    std::vector<std::string>* pErrors);

// Checks a value text against a type.
bool ValueFitsType(const std::string& sValue, int16_t nType);

// Fills every form of the value from its text (the string cut to the
// buffer). The type given is stored in m_nType.
void FillPropValue(const std::string& sValue, int16_t nType, CPropValue* pOut);

}  // namespace engine
