// Level properties of the object being created. They are readable only
// while its ENGMSG_PRECREATE runs with fData 1.0 or 2.0; a nested spawn
// inside that precreate has its own (or no) properties and, once it returns,
// the outer object's properties are current again.
#include "EngineCore.h"

#include <algorithm>
#include <cstring>

namespace engine {

uint32_t Engine::ReadPropAny(const char* sName, CPropValue* pOut)
{
    const Property* p = m->creation.CurrentProperty(sName);
    if (pOut != nullptr)
        FillPropValue(p != nullptr ? p->m_sValue : std::string(), p != nullptr ? p->m_nType : -1,
                      pOut);
    return p != nullptr ? 0 : 1;
}

uint32_t Engine::ReadPropString(const char* sName, char* sBuffer, uint32_t nSize)
{
    const Property* p = m->creation.CurrentProperty(sName);
    if (sBuffer != nullptr && nSize > 0) {
        const std::string& v = p != nullptr ? p->m_sValue : std::string();
        const size_t n = std::min<size_t>(v.size(), nSize - 1);
        std::memcpy(sBuffer, v.data(), n);
        sBuffer[n] = 0;
    }
    return p != nullptr ? 0 : 1;
}

namespace {
template <typename T, typename F>
uint32_t ReadTyped(Engine& e, const char* sName, T* pOut, F f)
{
    CPropValue v;
    const uint32_t r = e.ReadPropAny(sName, &v);
    if (pOut != nullptr)
        *pOut = f(v);
    return r;
}
}  // namespace

uint32_t Engine::ReadPropReal(const char* n, float* p)
{
    return ReadTyped(*this, n, p, [](auto& v) { return v.m_fReal; });
}
uint32_t Engine::ReadPropLong(const char* n, int32_t* p)
{
    return ReadTyped(*this, n, p, [](auto& v) { return v.m_nLong; });
}
uint32_t Engine::ReadPropBool(const char* n, bool* p)
{
    return ReadTyped(*this, n, p, [](auto& v) { return v.m_bBool; });
}
uint32_t Engine::ReadPropVector(const char* n, Vector* p)
{
    return ReadTyped(*this, n, p, [](auto& v) { return v.m_vVector; });
}
uint32_t Engine::ReadPropColor(const char* n, Vector* p)
{
    return ReadTyped(*this, n, p, [](auto& v) { return v.m_vVector; });
}
uint32_t Engine::ReadPropRotation(const char* n, Rotation* p)
{
    return ReadTyped(*this, n, p, [](auto& v) { return v.m_rRotation; });
}

}  // namespace engine
