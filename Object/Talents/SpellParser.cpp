// Reader of the talent-definition text: definitions, phases, FX blocks and
// effect blocks. The lexer half of CSpellParser is in SpellLexer.cpp.
#include "Talents/SpellParser.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <runtime/PlainText.h>

namespace {

int32_t ToInt(const char* psz)
{
    errno = 0;
    long long n = std::strtoll(psz, nullptr, 10);
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(n);
}

uint32_t ToHex(const char* psz)
{
    unsigned long long n = std::strtoull(psz, nullptr, 16);
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// A real beyond the float range reads as the largest float of its sign, so
// that what the writer gives for it reads again.
float ClampToFloat(double d)
{
    if (d > FLT_MAX)
        return FLT_MAX;
    if (d < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(d);
}

float ToReal(const char* psz)
{
    return ClampToFloat(crt::ReadDouble(psz, nullptr));
}

// One real of a pattern: blanks, then the number. Null when no number
// stands there.
const char* ReadPatternReal(const char* p, float* pOut)
{
    char* pEnd = nullptr;
    const double d = crt::ReadDouble(p, &pEnd);
    if (pEnd == p)
        return nullptr;
    *pOut = ClampToFloat(d);
    return pEnd;
}

// The comma and blanks between two components of a pattern.
const char* ReadPatternComma(const char* p)
{
    if (*p != ',')
        return nullptr;
    ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Reads "<%f, %f, ...>" with `nCount` reals: the components in order,
// stopping at the first place where the text departs from the pattern (a
// blank before a comma stops it); components not reached keep their value.
void ReadVector(const char* psz, float* pOut, int nCount)
{
    if (*psz != '<')
        return;
    const char* p = psz + 1;
    for (int i = 0; i < nCount && p != nullptr; ++i) {
        if (i > 0 && (p = ReadPatternComma(p)) == nullptr)
            return;
        p = ReadPatternReal(p, &pOut[i]);
    }
}

// Reads "%f, %x": a real, then a hexadecimal number (up to 0xFFFFFFFF).
void ReadRealHex(const char* psz, float* pReal, uint32_t* pHex)
{
    const char* p = ReadPatternReal(psz, pReal);
    if (p == nullptr || (p = ReadPatternComma(p)) == nullptr)
        return;
    char* pEnd = nullptr;
    const unsigned long long n = std::strtoull(p, &pEnd, 16);
    if (pEnd != p)
        *pHex = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// Key lines whose value is one token of a fixed class stored in one field.
struct SStringKey {
    uint16_t nClass;
    std::string CBaseSpellDef::*pField;
};
const SStringKey kStringKeys[] = {
    {SPTOK_NAME, &CBaseSpellDef::m_sName},
    {SPTOK_DESCRIPTION, &CBaseSpellDef::m_sDescription},
    {SPTOK_MODEL_NAME, &CBaseSpellDef::m_sModelName},
    {SPTOK_SKIN_NAME, &CBaseSpellDef::m_sSkinName},
    {SPTOK_ICON, &CBaseSpellDef::m_sIcon},
    {SPTOK_CAST_ANI, &CBaseSpellDef::m_sCastAni},
    {SPTOK_AI_CAST_ANI, &CBaseSpellDef::m_sAICastAni},
};

struct SRealKey {
    uint16_t nClass;
    float CBaseSpellDef::*pField;
};
const SRealKey kRealKeys[] = {
    {SPTOK_MODEL_SCALE, &CBaseSpellDef::m_fModelScale},
    {SPTOK_ACT_OFFSET, &CBaseSpellDef::m_fActOffset},
    {SPTOK_LIFESPAN, &CBaseSpellDef::m_fLifespan},
    {SPTOK_SPEED, &CBaseSpellDef::m_fSpeed},
    {SPTOK_YVELOCITY, &CBaseSpellDef::m_fYVelocity},
    {SPTOK_GRAVITY, &CBaseSpellDef::m_fGravity},
};

struct SIntKey {
    uint16_t nClass;
    int32_t CBaseSpellDef::*pField;
};
const SIntKey kIntKeys[] = {
    {SPTOK_MODEL_VISIBLE, &CBaseSpellDef::m_bModelVisible},
    {SPTOK_LOOP_COUNT, &CBaseSpellDef::m_nLoopCount},
    // Every attribute word ("HEALTH", "KESMIR", ...) is the health key.
    {SPTOK_ATTRIBUTE, &CBaseSpellDef::m_nHealth},
};

struct SHexKey {
    uint16_t nClass;
    uint32_t CBaseSpellDef::*pField;
};
const SHexKey kHexKeys[] = {
    {SPTOK_SPELL_BITS, &CBaseSpellDef::m_dwSpellBits},
    {SPTOK_AIPHASE, &CBaseSpellDef::m_dwAIPhase},
    {SPTOK_CASTTARGETID_FLAGS, &CBaseSpellDef::m_dwCastTargetIdFlags},
    {SPTOK_EDITOR_FLAGS, &CBaseSpellDef::m_dwEditorFlags},
    {SPTOK_PROJECT_FLAGS, &CBaseSpellDef::m_dwProjectFlags},
    {SPTOK_LINK_ID, &CBaseSpellDef::m_dwLinkId},
    {SPTOK_CAST_ID, &CBaseSpellDef::m_dwCastId},
    {SPTOK_ACTIVE_ID, &CBaseSpellDef::m_dwActiveId},
    {SPTOK_RESOLUTION_ID, &CBaseSpellDef::m_dwResolutionId},
};

// Cost keys by their keyword value.
int32_t CBaseSpellDef::*const kCostFields[] = {
    &CBaseSpellDef::m_nCasterKesmirCost,
    &CBaseSpellDef::m_nCasterHealthCost,
    &CBaseSpellDef::m_nTargetKesmirCost,
    &CBaseSpellDef::m_nTargetHealthCost,
};

template <class T, size_t N>
const T* FindKey(const T (&table)[N], uint16_t nClass)
{
    for (const T& entry : table)
        if (entry.nClass == nClass)
            return &entry;
    return nullptr;
}

}  // namespace

CSpellParser::CSpellParser() = default;
CSpellParser::~CSpellParser() = default;

void CSpellParser::Reset()
{
    m_nLine = 0;
    m_cChar = 0;
    m_bEndOfInput = false;
    m_nLineLen = 0;
    m_nLinePos = -1;  // no line buffered: the next character reads a line
    m_nTokenClass = SPTOK_WHITE;
    m_nTokenValue = 0;
    m_nTokenLen = 0;
    m_szToken[0] = '\0';
}

void CSpellParser::ReportSpellParseError(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    crt::FormatTextV(m_szError, sizeof(m_szError), pszFormat, args);
    va_end(args);
}

void CSpellParser::ReportFormatError(uint16_t nExpected)
{
    ReportSpellParseError(
        "Formatting error in the spelldef file was encountered: line(%d), token expected(%d), "
        "token found(%d)",
        m_nLine, nExpected, m_nTokenClass);
}

bool CSpellParser::ReportTooMany(const char* pszWhat, int nLimit)
{
    ReportSpellParseError("SpellParser (%d):  More than %d %s.", m_nLine, nLimit, pszWhat);
    return false;
}

bool CSpellParser::ReportOutOfMemory()
{
    ReportSpellParseError("SpellParser (%d):  Out of memory.", m_nLine);
    return false;
}

bool CSpellParser::Expect(uint16_t nClass)
{
    if (!NextToken())
        return false;
    if (m_nTokenClass == nClass)
        return true;
    ReportFormatError(nClass);
    return false;
}

bool CSpellParser::Parse()
{
    NextChar();
    if (!NextToken())
        return false;
    if (m_nTokenClass == SPTOK_EOF)
        return false;  // no definition at all
    for (;;) {
        // The definition under construction dies with this pointer on any
        // failure; only a complete one is handed on.
        std::unique_ptr<CBaseSpellDef> pDef;
        if (m_nTokenClass != SPTOK_BEGIN_SPELL)
            return false;
        if (m_pPrototype == nullptr) {
            ReportSpellParseError("SpellParser (%d):  No prototype definition.", m_nLine);
            return false;
        }
        pDef.reset(m_pPrototype->CreateNew());
        const bool bRead = pDef && ParseSpell(*pDef);
        m_pDef = nullptr;
        if (!bRead)
            return false;
        CBaseSpellDef* p = pDef.release();
        if (m_pCallback == nullptr || m_pCallback(p, m_pUserData))
            delete p;

        if (!NextToken())
            return false;
        if (m_nTokenClass == SPTOK_EOF)
            return true;
    }
}

const char* CSpellParser::HoldToken()
{
    return m_pDef != nullptr ? m_pDef->HoldText(m_szToken) : nullptr;
}

bool CSpellParser::ParseSpell(CBaseSpellDef& def)
{
    m_pDef = &def;
    if (!Expect(SPTOK_STRING))
        return false;
    def.m_sKey = m_szToken;
    for (;;) {
        if (!NextToken())
            return false;
        if (m_nTokenClass == SPTOK_END_SPELL)
            return true;
        // Any other token, the end of the input included, goes to the key
        // readers; one that none takes fails without a message.
        if (!ParseSpellKey(def))
            return false;
    }
}

bool CSpellParser::ParseSpellKey(CBaseSpellDef& def)
{
    const uint16_t nKey = m_nTokenClass;
    const uint16_t nKeyValue = m_nTokenValue;

    if (nKey == SPTOK_BEGIN_PHASE) {
        if (!Expect(SPTOK_PHASE_WORD))
            return false;
        if (def.m_nPhases >= kMaxPhases)
            return ReportTooMany("phases in a definition", kMaxPhases);
        auto pPhase = std::make_unique<CBaseSpellDef::Phase>();
        pPhase->m_nKind = m_nTokenValue;
        if (!ParsePhase(*pPhase))
            return false;
        if (!def.AddPhase(pPhase.get()))
            return ReportOutOfMemory();
        pPhase.release();
        return true;
    }

    const SStringKey* pString = FindKey(kStringKeys, nKey);
    const SRealKey* pReal = FindKey(kRealKeys, nKey);
    const SIntKey* pInt = FindKey(kIntKeys, nKey);
    const SHexKey* pHex = FindKey(kHexKeys, nKey);
    const bool bKnown = pString || pReal || pInt || pHex || nKey == SPTOK_SPELL_TYPE ||
                        nKey == SPTOK_SUBTYPE || nKey == SPTOK_MODIFIER ||
                        nKey == SPTOK_TOTEM_TYPE || nKey == SPTOK_COST;
    if (!bKnown)
        return false;  // an identifier, a number or a keyword no key reader takes
    if (!Expect(SPTOK_EQUALS))
        return false;

    if (pString) {
        if (!Expect(SPTOK_STRING))
            return false;
        def.*(pString->pField) = m_szToken;
    } else if (pReal) {
        if (!Expect(SPTOK_REAL))
            return false;
        def.*(pReal->pField) = ToReal(m_szToken);
    } else if (pInt) {
        if (!Expect(SPTOK_INTEGER))
            return false;
        def.*(pInt->pField) = ToInt(m_szToken);
    } else if (pHex) {
        if (!Expect(SPTOK_HEX))
            return false;
        def.*(pHex->pField) = ToHex(m_szToken);
    } else if (nKey == SPTOK_COST) {
        if (!Expect(SPTOK_INTEGER))
            return false;
        def.*(kCostFields[nKeyValue & 3]) = ToInt(m_szToken);
    } else if (nKey == SPTOK_SPELL_TYPE) {
        if (!Expect(SPTOK_SPELL_TYPE_WORD))
            return false;
        def.m_nSpellType = m_nTokenValue;
    } else if (nKey == SPTOK_SUBTYPE) {
        if (!NextToken())
            return false;
        if (m_nTokenClass == SPTOK_SUBTYPE_WORD)
            def.m_nSubType = m_nTokenValue;
        else if (m_nTokenClass == SPTOK_NONE)
            def.m_nSubType = SUBTYPE_NONE;
        else
            return false;
    } else if (nKey == SPTOK_MODIFIER) {
        if (!NextToken())
            return false;
        if (m_nTokenClass == SPTOK_BINDING)
            def.m_nModifier = MODIFIER_BINDING;
        else if (m_nTokenClass == SPTOK_NONE)
            def.m_nModifier = MODIFIER_NONE;
        else
            return false;
    } else {  // TOTEM_TYPE
        if (!Expect(SPTOK_TOTEM))
            return false;
        def.m_nTotem = m_nTokenValue;
        if (!Expect(SPTOK_COMMA) || !Expect(SPTOK_INTEGER))
            return false;
        def.m_nTotemLevel = ToInt(m_szToken);
    }
    return true;
}

bool CSpellParser::ParsePhase(CBaseSpellDef::Phase& phase)
{
    for (;;) {
        if (!NextToken())
            return false;
        switch (m_nTokenClass) {
        case SPTOK_END_PHASE: return true;
        case SPTOK_BEGIN_FX: {
            if (phase.m_nFx >= kMaxPhaseBlocks)
                return ReportTooMany("FX blocks in a phase", kMaxPhaseBlocks);
            auto pFx = std::make_unique<CBaseSpellDef::Fx>();
            if (!ParseFx(*pFx))
                return false;
            if (!phase.AddFx(pFx.get()))
                return ReportOutOfMemory();
            pFx.release();
            break;
        }
        case SPTOK_PHASE_LENGTH:
            if (!Expect(SPTOK_REAL))
                return false;
            phase.m_fLength = ToReal(m_szToken);
            break;
        case SPTOK_BEGIN_EFFECT: {
            if (!NextToken())
                return false;
            if (m_nTokenClass != SPTOK_EFFECT_TYPE) {
                // Reported, and the block is still read as the effect whose
                // type number is the token's value.
                ReportFormatError(SPTOK_EFFECT_TYPE);
            }
            if (phase.m_nEffects >= kMaxPhaseBlocks)
                return ReportTooMany("effect blocks in a phase", kMaxPhaseBlocks);
            if (!ParseEffect(phase, m_nTokenValue))
                return false;
            break;
        }
        default:  // the end of the input included: fails without a message
            return false;
        }
    }
}

bool CSpellParser::ParseFx(CBaseSpellDef::Fx& fx)
{
    if (!Expect(SPTOK_STRING))
        return false;
    fx.m_pszName = HoldToken();
    if (fx.m_pszName == nullptr)
        return ReportOutOfMemory();
    for (;;) {
        if (!NextToken())
            return false;
        if (m_nTokenClass == SPTOK_END_FX)
            return true;
        // Every other token starts a parameter; at the end of the input the
        // parameter's "=" is missing (the formatting error).
        if (fx.m_nParams >= kMaxFxParams)
            return ReportTooMany("parameters in an FX block", kMaxFxParams);
        auto pParam = std::make_unique<CBaseSpellDef::Id>();
        if (!ParseFxParam(*pParam))
            return false;
        if (!fx.AddParam(pParam.get()))
            return ReportOutOfMemory();
        pParam.release();
    }
}

namespace {

// True when a parameter name written bare ("name=", as the writer writes
// it) reads back as one token of the same text that can start a parameter.
bool FxNameReadsBack(const char* pszName)
{
    std::istringstream in(std::string(pszName) + "=\n");
    CSpellParser probe;
    probe.SetStream(&in);
    probe.Reset();
    probe.NextChar();
    if (!probe.NextToken() || probe.TokenClass() == SPTOK_EOF ||
        probe.TokenClass() == SPTOK_END_FX || std::strcmp(probe.TokenText(), pszName) != 0)
        return false;
    return probe.NextToken() && probe.TokenClass() == SPTOK_EQUALS;
}

}  // namespace

bool CSpellParser::ParseFxParam(CBaseSpellDef::Id& param)
{
    // The name is the current token's text, whatever its class. A quoted
    // name is written without its quotes, so it must read back as the same
    // name ("a b", "END_FX" or "" would not): such a name is refused.
    if (m_nTokenClass == SPTOK_STRING && !FxNameReadsBack(m_szToken)) {
        ReportSpellParseError("SpellParser (%d):  FX parameter name \"%.64s\" cannot be written "
                              "back.",
                              m_nLine, m_szToken);
        return false;
    }
    param.m_pszName = HoldToken();
    if (param.m_pszName == nullptr)
        return ReportOutOfMemory();
    if (!Expect(SPTOK_EQUALS))
        return false;
    if (!NextToken())
        return false;

    CBaseSpellDef::Id::Value& v = param.m_Value;
    switch (m_nTokenClass) {
    case SPTOK_INTEGER:
        param.m_nType = FXPARAM_INT;
        v.n = ToInt(m_szToken);
        return true;
    case SPTOK_HEX:
        param.m_nType = FXPARAM_HEX;
        v.dw = ToHex(m_szToken);
        return true;
    case SPTOK_REAL:
        param.m_nType = FXPARAM_REAL;
        v.f[0] = ToReal(m_szToken);
        return true;
    case SPTOK_STRING:
        param.m_nType = FXPARAM_STRING;
        v.psz = HoldToken();
        return v.psz != nullptr || ReportOutOfMemory();
    case SPTOK_VECTOR3:
        // Components the pattern does not reach stay 0.
        param.m_nType = FXPARAM_VECTOR3;
        ReadVector(m_szToken, v.f, 3);
        return true;
    case SPTOK_VECTOR4:
        param.m_nType = FXPARAM_VECTOR4;
        ReadVector(m_szToken, v.f, 4);
        return true;
    case SPTOK_NUMBER_HEX: {
        param.m_nType = FXPARAM_REAL_HEX;
        uint32_t dw = 0;
        ReadRealHex(m_szToken, &v.pair.f, &dw);
        v.pair.dw = dw;
        return true;
    }
    default:  // a keyword, an identifier, the end of the input
        return false;
    }
}

bool CSpellParser::ReadEffectValue(EEffectParamForm eForm, SEffectParamValue& value)
{
    const uint16_t nClass = EffectParamTokenClass(eForm);
    if (!Expect(nClass))
        return false;
    switch (eForm) {
    case EPF_REAL: value.fReal = ToReal(m_szToken); break;
    case EPF_INTEGER: value.nInt = ToInt(m_szToken); break;
    case EPF_STRING: value.pszText = m_szToken; break;
    case EPF_VECTOR: ReadVector(m_szToken, value.vVec, 3); break;
    default:  // words: the keyword's value
        value.nInt = m_nTokenValue;
        break;
    }
    return true;
}

bool CSpellParser::ParseEffect(CBaseSpellDef::Phase& phase, int nType)
{
    const SEffectType* pType = GetEffectType(nType);
    if (pType == nullptr)
        return false;
    std::unique_ptr<CBaseEffect> pEffect(CBaseEffect::Create(nType));
    for (;;) {
        if (!NextToken())
            return false;
        if (m_nTokenClass == SPTOK_END_EFFECT)
            break;
        // The end of the input inside a block fails the read (no more
        // tokens will come).
        if (m_nTokenClass == SPTOK_EOF)
            return false;
        // A token that names none of the type's parameters is passed over.
        const SEffectParam* pParam = nullptr;
        for (int i = 0; i < pType->nParams && !pParam; ++i)
            if (crt::CompareNoCase(m_szToken, pType->pParams[i].pszName) == 0)
                pParam = &pType->pParams[i];
        if (pParam == nullptr)
            continue;

        if (!Expect(SPTOK_EQUALS))
            return false;
        SEffectParamValue value;
        if (!ReadEffectValue(pParam->eForm, value))
            return false;
        pParam->pfnSet(pEffect.get(), value);
    }
    if (!phase.AddEffect(pEffect.get()))
        return ReportOutOfMemory();
    pEffect.release();
    return true;
}
