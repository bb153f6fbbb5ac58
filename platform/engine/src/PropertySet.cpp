#include "PropertySet.h"

#include "Math3D.h"
#include "TextUtil.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

bool ParseBool(const std::string& s, bool* pOut)
{
    const std::string t = ToLower(Trim(s));
    if (t == "1" || t == "true" || t == "yes" || t == "on") {
        *pOut = true;
        return true;
    }
    if (t == "0" || t == "false" || t == "no" || t == "off") {
        *pOut = false;
        return true;
    }
    float f;
    if (ParseNumbers(t, &f, 1) == 1) {
        *pOut = f != 0.0f;
        return true;
    }
    return false;
}

bool ParseLong(const std::string& s, int32_t* pOut)
{
    const std::string t = Trim(s);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        v = static_cast<long long>(std::strtoull(t.c_str() + 2, &end, 16));
    } else {
        v = std::strtoll(t.c_str(), &end, 10);
    }
    if (end == t.c_str() || *end != 0 || errno == ERANGE || v < INT32_MIN || v > 0xFFFFFFFFLL)
        return false;
    *pOut = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// A number read as a whole number: cut toward zero and held to the int32
// range (a plain conversion of an out-of-range float is undefined).
int32_t ToLongSaturated(float f)
{
    if (f >= 2147483647.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

// A rotation text and its angles in radians: three numbers are pitch, yaw
// and roll in degrees (kept as given), four a quaternion (its angles taken
// from it). Either way QFromAngles of the angles gives the rotation back.
bool ParseRotation(const std::string& s, Rotation* pOut, Vector* pAngles = nullptr)
{
    float n[4];
    const int count = ParseNumbers(s, n, 4);
    if (count == 4) {
        *pOut = QNormalized(Rotation{n[0], n[1], n[2], n[3]});
        if (pAngles != nullptr)
            *pAngles = QToAngles(*pOut);
        return true;
    }
    if (count == 3) {
        const float k = 3.14159265358979f / 180.0f;
        *pOut = QFromAngles(n[0] * k, n[1] * k, n[2] * k);
        if (pAngles != nullptr)
            *pAngles = Vector{n[0] * k, n[1] * k, n[2] * k};
        return true;
    }
    return false;
}

}  // namespace

const Property* PropertySet::Find(const char* sName) const
{
    if (sName == nullptr)
        return nullptr;
    for (const Property& p : m_Props) {
        if (p.m_sName == sName)
            return &p;
    }
    return nullptr;
}

void ParsePropertyString(const char* sText, PropertySet* pOut)
{
    if (sText == nullptr)
        return;
    std::string part;
    bool quoted = false;
    auto flush = [&]() {
        const std::string t = Trim(part);
        part.clear();
        if (t.empty())
            return;
        Property p;
        SplitPropertyLine(t, &p.m_sName, &p.m_sValue);
        pOut->m_Props.push_back(std::move(p));
    };
    for (const char* c = sText; *c; ++c) {
        if (*c == '"')
            quoted = !quoted;
        if (*c == ';' && !quoted) {
            flush();
        } else {
            part += *c;
        }
    }
    flush();
}

int16_t FindPropertyType(const ClassRecord* pRecord, const char* sName)
{
    // Guard against a parent chain that loops.
    for (int depth = 0; pRecord != nullptr && depth < 256; pRecord = pRecord->m_pParent, ++depth) {
        if (pRecord->m_pProperties == nullptr)
            continue;
        for (int32_t i = 0; i < pRecord->m_nProperties; ++i) {
            const PropertyEntry& e = pRecord->m_pProperties[i];
            if (e.m_sName != nullptr && std::strcmp(e.m_sName, sName) == 0)
                return e.m_nType;
        }
    }
    return -1;
}

bool ValueFitsType(const std::string& sValue, int16_t nType)
{
    float n[4];
    int32_t l;
    bool b;
    Rotation r;
    switch (nType) {
    case PROPTYPE_REAL: return ParseNumbers(sValue, n, 1) == 1;
    case PROPTYPE_LONGINT: return ParseLong(sValue, &l);
    case PROPTYPE_BOOL: return ParseBool(sValue, &b);
    case PROPTYPE_VECTOR:
    case PROPTYPE_COLOR: return ParseNumbers(sValue, n, 3) == 3;
    case PROPTYPE_ROTATION: return ParseRotation(sValue, &r);
    default: return true;  // strings and undeclared names
    }
}

void TypeProperties(const ClassRecord* pRecord, PropertySet* pSet,
                    std::vector<std::string>* pErrors)
{
    std::vector<Property> kept;
    for (Property& p : pSet->m_Props) {
        p.m_nType = FindPropertyType(pRecord, p.m_sName.c_str());
        if (!ValueFitsType(p.m_sValue, p.m_nType)) {
            if (pErrors != nullptr) {
                pErrors->push_back("property '" + PrintableExcerpt(p.m_sName) +
                                   "' has a bad value '" + PrintableExcerpt(p.m_sValue) + "'");
            }
            continue;
        }
        kept.push_back(std::move(p));
    }
    pSet->m_Props = std::move(kept);
}

void FillPropValue(const std::string& sValue, int16_t nType, CPropValue* pOut)
{
    *pOut = CPropValue{};
    pOut->m_nType = nType < 0 ? PROPTYPE_STRING : nType;
    const size_t n = std::min(sValue.size(), static_cast<size_t>(CPropValue::kStringSize - 1));
    std::memcpy(pOut->m_sString, sValue.data(), n);
    pOut->m_sString[n] = 0;

    float nums[4] = {0, 0, 0, 0};
    const int count = ParseNumbers(sValue, nums, 4);
    if (count >= 1) {
        pOut->m_fReal = nums[0];
        pOut->m_nLong = ToLongSaturated(nums[0]);
        pOut->m_bBool = nums[0] != 0.0f;
    }
    int32_t l;
    if (ParseLong(sValue, &l))
        pOut->m_nLong = l;
    bool b;
    if (ParseBool(sValue, &b))
        pOut->m_bBool = b;
    if (count >= 3)
        pOut->m_vVector = Vector{nums[0], nums[1], nums[2]};
    Rotation r;
    Vector angles;
    if (ParseRotation(sValue, &r, &angles)) {
        pOut->m_rRotation = r;
        // A rotation property's vector part holds its angles, not the raw numbers.
        if (pOut->m_nType == PROPTYPE_ROTATION)
            pOut->m_vVector = angles;
    }
}

}  // namespace engine
