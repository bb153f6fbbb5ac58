#pragma once
// Helpers of the talent-definition tests: read a text into definitions.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Talents/SpellDef.h"
#include "Talents/SpellParser.h"

namespace spelltest {

// Counts the definitions alive, so that tests see what the reader destroys.
class CCountedDef : public CSpellDef {
public:
    CCountedDef() { ++s_nLive; }
    ~CCountedDef() override { --s_nLive; }
    CBaseSpellDef* CreateNew() const override { return new CCountedDef; }
    static inline int s_nLive = 0;
};

struct ParseResult {
    bool bOk = false;
    std::string sError;
    std::vector<std::unique_ptr<CBaseSpellDef>> defs;  // the definitions taken
};

// Reads `text`; the callback takes every definition unless bDecline.
inline ParseResult ParseText(const std::string& text, bool bDecline = false)
{
    struct Ctx {
        ParseResult* pResult;
        bool bDecline;
    };
    ParseResult result;
    Ctx ctx{&result, bDecline};
    std::istringstream in(text);
    CCountedDef prototype;
    CSpellParser parser;
    parser.SetStream(&in);
    parser.SetPrototype(&prototype);
    parser.SetCallback(
        [](CBaseSpellDef* pDef, void* pUser) {
            Ctx* c = static_cast<Ctx*>(pUser);
            if (c->bDecline)
                return true;
            c->pResult->defs.emplace_back(pDef);
            return false;
        },
        &ctx);
    parser.Reset();
    result.bOk = parser.Parse();
    result.sError = parser.GetLastError();
    return result;
}

// The one definition of `text` (nullptr when the text does not give exactly one).
inline std::unique_ptr<CBaseSpellDef> ParseOne(const std::string& text)
{
    ParseResult r = ParseText(text);
    if (!r.bOk || r.defs.size() != 1)
        return nullptr;
    return std::move(r.defs[0]);
}

// A bare definition for the talent table: key, totem and kind bits.
inline CSpellDef* MakeDef(const char* pszKey, int32_t nTotem, uint32_t dwBits)
{
    auto* p = new CSpellDef;
    p->m_sKey = pszKey;
    p->m_nTotem = nTotem;
    p->m_dwSpellBits = dwBits;
    return p;
}

// A definition "T" holding `body` inside one phase.
inline std::string InPhase(const std::string& body, const char* pszKey = "T")
{
    return std::string("BEGIN_SPELL \"") + pszKey + "\"\nBEGIN_PHASE ACTIVE\n" + body +
           "END_PHASE\nEND_SPELL\n";
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

}  // namespace spelltest
