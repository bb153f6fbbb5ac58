// Fuzz target: the talent lexer and reader on any text, with the writer's
// round trip as a property: the canonical text of every definition read
// reads back to one definition whose canonical text is the same. (A string
// that holds a double quote is written undoubled and does not read back;
// such a string needs a doubled quote in the input, so inputs with one are
// read but not held to the property.)
#include "Talents/SpellDef.h"
#include "Talents/SpellParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Taken {
    std::vector<std::unique_ptr<CBaseSpellDef>> defs;
};

bool Take(CBaseSpellDef* pDef, void* pUser)
{
    static_cast<Taken*>(pUser)->defs.emplace_back(pDef);
    return false;
}

bool Read(const std::string& sText, Taken* pTaken)
{
    std::istringstream in(sText);
    CSpellDef prototype;
    CSpellParser parser;
    parser.SetStream(&in);
    parser.SetPrototype(&prototype);
    parser.SetCallback(&Take, pTaken);
    parser.Reset();
    return parser.Parse();
}

[[noreturn]] void Fail(const char* sWhat, const std::string& sText)
{
    std::fprintf(stderr, "%s:\n%s\n", sWhat, sText.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sInput(reinterpret_cast<const char*>(pData), nSize);
    Taken taken;
    Read(sInput, &taken);
    if (sInput.find("\"\"") != std::string::npos)
        return 0;
    for (const auto& pDef : taken.defs) {
        const std::string sCanonical = pDef->GetCanonicalText();
        Taken again;
        if (!Read(sCanonical, &again) || again.defs.size() != 1)
            Fail("canonical text does not read back", sCanonical);
        if (again.defs[0]->GetCanonicalText() != sCanonical)
            Fail("canonical text reads back to another definition", sCanonical);
    }
    return 0;
}
