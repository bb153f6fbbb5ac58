#include "Talents/SpellDef.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "Talents/BaseEffect.h"
#include "Shell/DeploySettings.h"
#include "Framework/HashTable.h"

const char* const g_szTotemNames[NUM_TOTEMS] = {"FIRE",       "SUN",   "ILLUSION",   "SCIENCE",
                                                "DEMONOLOGY", "DEATH", "STORM",      "TRUTH",
                                                "BLOOD",      "ICE",   "ALL_TOTEMS", "NO_TOTEM"};

const char* const g_szSpellBitNames[32] = {"Caster Health",
                                           "Target Health",
                                           "Caster Kesmir",
                                           "Target Kesmir",
                                           "Caster Melee Health Damage",
                                           "Target Melee Health Damage",
                                           "Caster Melee Kesmir Damage",
                                           "Target Melee Kesmir Damage",
                                           "Caster Speed",
                                           "Target Speed",
                                           "Summon",
                                           "Glyph",
                                           "Environmental Effect",
                                           "Invisibility",
                                           "Levitate",
                                           "Shield",
                                           "Reflect",
                                           "Dispel",
                                           "Projectile",
                                           "Target",
                                           "Point",
                                           "Self",
                                           "Reveal",
                                           "Suppression",
                                           "Push",
                                           "Pull",
                                           "Wall",
                                           "Pit",
                                           "Shield Break",
                                           "Protection",
                                           "Custom 1",
                                           "Custom 2"};

const char* const g_szSpellTypeNames[NUM_SPELLTYPES] = {"SELF", "POINT", "TARGETING",
                                                        "TARGETACTIVATEABLE"};
const char* const g_szSubTypeNames[NUM_SUBTYPES] = {"PROJECTILE", "BLOCKING", "GLYPH", "NONE"};
const char* const g_szModifierNames[NUM_MODIFIERS] = {"BINDING", "NONE"};
const char* const g_szPhaseKindNames[NUM_PHASE_KINDS] = {"CAST", "ACTIVE", "RESOLUTION"};

uint32_t CBaseSpellDef::*const CBaseSpellDef::s_IntegrityWords[8] = {
    &CBaseSpellDef::m_dwAIPhase,     &CBaseSpellDef::m_dwCastTargetIdFlags,
    &CBaseSpellDef::m_dwEditorFlags, &CBaseSpellDef::m_dwProjectFlags,
    &CBaseSpellDef::m_dwLinkId,      &CBaseSpellDef::m_dwCastId,
    &CBaseSpellDef::m_dwActiveId,    &CBaseSpellDef::m_dwResolutionId,
};

// ---------------------------------------------------------------------------
// String pool

namespace {
// Module-wide; texts are entered as keys and never removed.
CHashTable& SpellStrings()
{
    static CHashTable s_SpellStrings;
    return s_SpellStrings;
}
}  // namespace

const char* PoolSpellString(const char* psz)
{
    if (psz == nullptr)
        return nullptr;
    const char* pPooled = nullptr;
    if (SpellStrings().LookupKey(psz, pPooled))
        return pPooled;
    return SpellStrings().SetAt(psz, 0);
}

int CountPooledSpellStrings()
{
    return SpellStrings().GetCount();
}

const char* CBaseSpellDef::HoldText(const char* psz)
{
    if (psz == nullptr)
        return nullptr;
    const size_t n = std::strlen(psz) + 1;
    std::unique_ptr<char[]> pCopy(new (std::nothrow) char[n]);
    if (pCopy == nullptr)
        return nullptr;
    std::memcpy(pCopy.get(), psz, n);
    m_HeldTexts.push_back(std::move(pCopy));
    return m_HeldTexts.back().get();
}

void CBaseSpellDef::PoolTexts()
{
    // A text the pool cannot take (out of memory) stays held.
    bool bAllPooled = true;
    auto pool = [&bAllPooled](const char*& psz) {
        if (psz == nullptr)
            return;
        const char* pPooled = PoolSpellString(psz);
        if (pPooled != nullptr)
            psz = pPooled;
        else
            bAllPooled = false;
    };
    zGDListIter<Phase> itPhase(m_Phases);
    for (Phase* pPhase = itPhase.Step(0); pPhase; pPhase = itPhase.Step(1)) {
        zGDListIter<Fx> itFx(pPhase->m_FxList);
        for (Fx* pFx = itFx.Step(0); pFx; pFx = itFx.Step(1)) {
            pool(pFx->m_pszName);
            zGDListIter<Id> itParam(pFx->m_Params);
            for (Id* pParam = itParam.Step(0); pParam; pParam = itParam.Step(1)) {
                pool(pParam->m_pszName);
                if (pParam->m_nType == FXPARAM_STRING)
                    pool(pParam->m_Value.psz);
            }
        }
    }
    if (bAllPooled)
        m_HeldTexts.clear();
}

// ---------------------------------------------------------------------------
// Records

CBaseSpellDef::Fx::~Fx() = default;

bool CBaseSpellDef::Fx::AddParam(Id* pParam)
{
    if (m_Params.Insert(pParam, ZLIST_BACK) == nullptr)
        return false;
    ++m_nParams;
    return true;
}

CBaseSpellDef::Phase::~Phase()
{
    // The effects first, then the FX blocks with their parameters.
    m_Effects.Clear(true);
    m_FxList.Clear();
}

bool CBaseSpellDef::Phase::AddFx(Fx* pFx)
{
    if (m_FxList.Insert(pFx, ZLIST_BACK) == nullptr)
        return false;
    ++m_nFx;
    return true;
}

bool CBaseSpellDef::Phase::AddEffect(CBaseEffect* pEffect)
{
    if (m_Effects.Append(pEffect) == nullptr)
        return false;
    ++m_nEffects;
    return true;
}

// The phases go first (m_Phases is the last member), then the strings.
CBaseSpellDef::~CBaseSpellDef() = default;

CBaseSpellDef* CBaseSpellDef::CreateNew() const
{
    return new CBaseSpellDef;
}
CBaseSpellDef* CSpellDef::CreateNew() const
{
    return new CSpellDef;
}

bool CBaseSpellDef::AddPhase(Phase* pPhase)
{
    if (m_Phases.Insert(pPhase, ZLIST_BACK) == nullptr)
        return false;
    ++m_nPhases;
    return true;
}

// ---------------------------------------------------------------------------
// Writer

namespace {

using namespace spelltext;

std::ostream& Key(std::ostream& os, const char* pszKey)
{
    return os << '\t' << pszKey << '=';
}

void StringKey(std::ostream& os, const char* pszKey, const std::string& s)
{
    Key(os, pszKey);
    Quoted(os, s);
    os << '\n';
}
void WordKey(std::ostream& os, const char* pszKey, const char* pszWord)
{
    Key(os, pszKey) << pszWord << '\n';
}
void IntKey(std::ostream& os, const char* pszKey, int32_t n)
{
    Key(os, pszKey);
    Int(os, n);
    os << '\n';
}
void HexKey(std::ostream& os, const char* pszKey, uint32_t dw)
{
    Key(os, pszKey);
    Hex(os, dw);
    os << '\n';
}
void RealKey(std::ostream& os, const char* pszKey, float f)
{
    Key(os, pszKey);
    Real(os, f);
    os << '\n';
}

void WriteFxParam(std::ostream& os, const CBaseSpellDef::Id& param)
{
    const CBaseSpellDef::Id::Value& v = param.m_Value;
    os << "\t\t\t" << param.m_pszName << '=';
    switch (param.m_nType) {
    case FXPARAM_INT: Int(os, v.n); break;
    case FXPARAM_HEX: Hex(os, v.dw); break;
    case FXPARAM_REAL: Real(os, v.f[0]); break;
    case FXPARAM_STRING: Quoted(os, v.psz); break;
    case FXPARAM_VECTOR3:
    case FXPARAM_VECTOR4: {
        const int n = param.m_nType == FXPARAM_VECTOR3 ? 3 : 4;
        os << '<';
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                os << ", ";
            Real(os, v.f[i]);
        }
        os << '>';
        break;
    }
    case FXPARAM_REAL_HEX:
        Real(os, v.pair.f);
        os << ", ";
        Hex(os, v.pair.dw);
        break;
    default: break;
    }
    os << '\n';
}

}  // namespace

void CBaseSpellDef::WriteText(std::ostream& os, bool bIntegrityWords) const
{
    auto word = [bIntegrityWords](uint32_t dw) { return bIntegrityWords ? dw : 0u; };

    os << "BEGIN_SPELL ";
    Quoted(os, m_sKey);
    os << "\n\n";
    StringKey(os, "NAME", m_sName);
    StringKey(os, "DESCRIPTION", m_sDescription);
    WordKey(os, "SPELL_TYPE", Word(g_szSpellTypeNames, NUM_SPELLTYPES, m_nSpellType));
    WordKey(os, "SUBTYPE", Word(g_szSubTypeNames, NUM_SUBTYPES, m_nSubType));
    WordKey(os, "MODIFIER", Word(g_szModifierNames, NUM_MODIFIERS, m_nModifier));
    HexKey(os, "EDITOR_FLAGS", word(m_dwEditorFlags));
    Key(os, "TOTEM_TYPE") << Word(g_szTotemNames, NUM_TOTEMS, m_nTotem) << ',';
    Int(os, m_nTotemLevel);
    os << '\n';
    StringKey(os, "MODEL_NAME", m_sModelName);
    RealKey(os, "MODEL_SCALE", m_fModelScale);
    IntKey(os, "MODEL_VISIBLE", m_bModelVisible);
    HexKey(os, "LINK_ID", word(m_dwLinkId));
    StringKey(os, "SKIN_NAME", m_sSkinName);
    RealKey(os, "SPEED", m_fSpeed);
    HexKey(os, "PROJECT_FLAGS", word(m_dwProjectFlags));
    HexKey(os, "CASTTARGETID_FLAGS", word(m_dwCastTargetIdFlags));
    StringKey(os, "ICON", m_sIcon);
    StringKey(os, "CAST_ANI", m_sCastAni);
    StringKey(os, "AI_CAST_ANI", m_sAICastAni);
    HexKey(os, "AIPHASE", word(m_dwAIPhase));
    RealKey(os, "ACT_OFFSET", m_fActOffset);
    IntKey(os, "LOOP_COUNT", m_nLoopCount);
    IntKey(os, "HEALTH", m_nHealth);
    IntKey(os, "CASTER_KESMIR_COST", m_nCasterKesmirCost);
    IntKey(os, "CASTER_HEALTH_COST", m_nCasterHealthCost);
    IntKey(os, "TARGET_KESMIR_COST", m_nTargetKesmirCost);
    IntKey(os, "TARGET_HEALTH_COST", m_nTargetHealthCost);
    HexKey(os, "CAST_ID", word(m_dwCastId));
    HexKey(os, "ACTIVE_ID", word(m_dwActiveId));
    HexKey(os, "RESOLUTION_ID", word(m_dwResolutionId));
    RealKey(os, "LIFESPAN", m_fLifespan);
    HexKey(os, "SPELL_BITS", m_dwSpellBits);
    RealKey(os, "YVELOCITY", m_fYVelocity);
    RealKey(os, "GRAVITY", m_fGravity);
    os << '\n';

    zGDListIter<Phase> itPhase(m_Phases);
    for (const Phase* pPhase = itPhase.Step(0); pPhase; pPhase = itPhase.Step(1)) {
        os << "\tBEGIN_PHASE " << Word(g_szPhaseKindNames, NUM_PHASE_KINDS, pPhase->m_nKind)
           << "\n\n";
        os << "\t\tPHASE_LENGTH ";
        Real(os, pPhase->m_fLength);
        os << "\n\n";
        // All effect blocks come before all FX blocks.
        zSListIter itEffect(const_cast<zSList&>(pPhase->m_Effects));
        for (; !itEffect.AtEnd(); itEffect.Next())
            static_cast<const CBaseEffect*>(itEffect.Current())->WriteText(os, m_sKey.c_str());
        zGDListIter<Fx> itFx(pPhase->m_FxList);
        for (const Fx* pFx = itFx.Step(0); pFx; pFx = itFx.Step(1)) {
            os << "\t\tBEGIN_FX ";
            Quoted(os, pFx->m_pszName);
            os << '\n';
            zGDListIter<Id> itParam(pFx->m_Params);
            for (const Id* pParam = itParam.Step(0); pParam; pParam = itParam.Step(1))
                WriteFxParam(os, *pParam);
            os << "\t\tEND_FX\n\n";
        }
        os << "\tEND_PHASE\n\n";
    }
    os << "END_SPELL\n";
}

std::string CBaseSpellDef::GetCanonicalText() const
{
    std::ostringstream os;
    WriteText(os, false);
    return std::move(os).str();
}

int CBaseSpellDef::GetTextSize() const
{
    size_t n = 180;
    for (const std::string* s : {&m_sKey, &m_sName, &m_sDescription, &m_sModelName, &m_sSkinName,
                                 &m_sIcon, &m_sCastAni, &m_sAICastAni})
        n += s->size();
    zGDListIter<Phase> itPhase(m_Phases);
    for (const Phase* pPhase = itPhase.Step(0); pPhase; pPhase = itPhase.Step(1)) {
        n += 56 + 512 * static_cast<size_t>(pPhase->m_nEffects);
        zGDListIter<Fx> itFx(pPhase->m_FxList);
        for (const Fx* pFx = itFx.Step(0); pFx; pFx = itFx.Step(1)) {
            n += 36;
            zGDListIter<Id> itParam(pFx->m_Params);
            for (const Id* pParam = itParam.Step(0); pParam; pParam = itParam.Step(1)) {
                n += 24 + std::strlen(pParam->m_pszName);
                if (pParam->m_nType == FXPARAM_STRING && pParam->m_Value.psz)
                    n += std::strlen(pParam->m_Value.psz);
            }
        }
    }
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

// ---------------------------------------------------------------------------
// Integrity

bool CBaseSpellDef::ComputeIntegrity(int nBufferSize, uint32_t adwCode[8]) const
{
    const CDeploySettings* pKeys = GetDeploySettings();
    if (pKeys == nullptr || nBufferSize <= 0)
        return false;

    // The canonical text as a buffer of nBufferSize bytes would hold it.
    std::string text = GetCanonicalText();
    if (text.size() > static_cast<size_t>(nBufferSize))
        text.resize(static_cast<size_t>(nBufferSize));

    // Each byte weighted by its position and the factor; wraps at 32 bits.
    uint32_t dwSum = 0;
    for (size_t i = 0; i < text.size(); ++i)
        dwSum += static_cast<uint32_t>(static_cast<unsigned char>(text[i])) *
                 static_cast<uint32_t>(i) * pKeys->m_nChecksumFactor;

    char szHex[9];
    std::snprintf(szHex, sizeof(szHex), "%08x", static_cast<unsigned>(dwSum));
    const int nSet = pKeys->IsListedKey(m_sKey.c_str()) ? 1 : 0;
    for (int k = 0; k < 8; ++k)
        adwCode[k] = static_cast<uint8_t>(
            static_cast<unsigned char>(szHex[k]) * pKeys->m_Mul[nSet][k] + pKeys->m_Add[nSet][k]);
    return true;
}

bool CBaseSpellDef::Validate(int nBufferSize) const
{
    uint32_t adwCode[8];
    if (!ComputeIntegrity(nBufferSize, adwCode))
        return false;
    for (int k = 0; k < 8; ++k)
        if (this->*s_IntegrityWords[k] != adwCode[k])
            return false;
    return true;
}

bool CBaseSpellDef::Stamp()
{
    uint32_t adwCode[8];
    const std::string text = GetCanonicalText();
    if (!ComputeIntegrity(static_cast<int>(text.size()), adwCode))
        return false;
    for (int k = 0; k < 8; ++k)
        this->*s_IntegrityWords[k] = adwCode[k];
    return true;
}
