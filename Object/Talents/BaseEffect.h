#pragma once
// The timed effects of a talent phase: CBaseEffect and its nineteen kinds.
//
// An effect is built by the talent reader (CSpellParser::ParseEffect) from
// an effect block of the talent-definition text, owned by its phase, never
// changed afterwards, and written back as its text block by WriteText. What
// an effect does when a talent runs belongs to the live talent; these
// classes only carry the data.
//
// The reader is table-driven: GetEffectType(type) gives, for each effect
// type, its keyword, its factory and the table of parameters the reader
// accepts (names matched without regard to case), each with its value form
// and the setter that stores it.
#include <cstdint>
#include <ostream>
#include <string>

enum EEffectType : int32_t {
    EFFECT_ALTER_ATTRIBUTES = 0,
    EFFECT_ATTACH_DAMAGE_OBJECT = 1,
    EFFECT_SUMMON = 2,
    EFFECT_BLOCK = 3,
    EFFECT_SPAWN_SPELL = 4,
    EFFECT_SHIELD_BREAK = 5,
    EFFECT_SET_STRING = 6,
    EFFECT_SEND_MESSAGE = 7,
    EFFECT_ENV_EFFECT = 8,
    EFFECT_SHAPESHIFT = 9,
    EFFECT_REFLECT = 10,
    EFFECT_INVULNERABILITY = 11,
    EFFECT_SUPRESS = 12,
    EFFECT_REPULSE = 13,
    EFFECT_TELEKINESIS = 14,
    EFFECT_COUNTERACTALL = 15,
    EFFECT_CLONE = 16,
    EFFECT_SHIELDIMPACT = 17,
    EFFECT_RESOLUTION_END = 18,
    NUM_EFFECT_TYPES = 19,
};

// Affectee words of ALTER_ATTRIBUTES.
enum EEffectAffectee : int32_t {
    AFFECTEE_CASTER = 0,
    AFFECTEE_TARGET,
    AFFECTEE_SPHERE,
    AFFECTEE_CYLINDER,
    AFFECTEE_SQUARE,
    AFFECTEE_CONE,
    NUM_AFFECTEES
};

// Attribute words. HIDDEN is also written "SOLID" (an ENV_EFFECT area uses
// the first four: KESMIR, HEALTH, MOTION, SOLID).
enum EEffectAttribute : int32_t {
    ATTRIBUTE_KESMIR = 0,
    ATTRIBUTE_HEALTH,
    ATTRIBUTE_MOTION,
    ATTRIBUTE_HIDDEN,
    ATTRIBUTE_DISPEL,
    ATTRIBUTE_ACCELERATE,
    ATTRIBUTE_INVISIBILITY,
    ATTRIBUTE_LEVITATE,
    NUM_ATTRIBUTES
};

// Area shapes of ENV_EFFECT.
enum EEffectShape : int32_t { SHAPE_CIRCLE = 0, SHAPE_RING, SHAPE_LINE, NUM_SHAPES };

class CBaseEffect {
public:
    virtual ~CBaseEffect();
    // Appends the effect's text block. `pszSpellKey` is the key of the
    // definition being written (a few talents write SPAWN_SPELL without its
    // "YLock=" line).
    virtual void WriteText(std::ostream& os, const char* pszSpellKey) const = 0;

    // The effect of the given type with its defaults; nullptr for a type
    // outside 0..18.
    static CBaseEffect* Create(int nType);

    float m_fStart = 0.0f;     // "tmStart": seconds from the phase start
    float m_fDuration = 0.0f;  // "Duration" where the type reads it
    float m_fRate = 0.0f;      // "Rate" where the type reads it: seconds between ticks
    int32_t m_nEffectType;

protected:
    explicit CBaseEffect(int32_t nType)
        : m_nEffectType(nType)
    {
    }
    CBaseEffect(const CBaseEffect&) = delete;
    CBaseEffect& operator=(const CBaseEffect&) = delete;

    // Block framing and parameter lines.
    void WriteBegin(std::ostream& os) const;
    static void WriteEnd(std::ostream& os);
    void WriteTimes(std::ostream& os) const;  // tmStart, Duration, Rate
};

class CAlterAttributes : public CBaseEffect {
public:
    CAlterAttributes()
        : CBaseEffect(EFFECT_ALTER_ATTRIBUTES)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    int32_t m_nAttribute = ATTRIBUTE_HEALTH;
    int32_t m_nAmount = 0;
    int32_t m_nAffectee = AFFECTEE_TARGET;
    float m_fFloat = 0.0f;
    float m_fFloat1 = 0.0f;
};

class CAttachDamageObject : public CBaseEffect {
public:
    CAttachDamageObject()
        : CBaseEffect(EFFECT_ATTACH_DAMAGE_OBJECT)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    std::string m_sModelName;
    std::string m_sSkinName;
    uint8_t m_bVisible = 0;
    float m_fScale = 0.0f;
    std::string m_sNodeName;
    int32_t m_nDamage = 0;
    float m_fDamageDuration = 0.0f;  // "Duration" of this type; m_fDuration stays 0
};

class CSummon : public CBaseEffect {
public:
    CSummon()
        : CBaseEffect(EFFECT_SUMMON)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    std::string m_sObjectName;
};

class CBlock : public CBaseEffect {
public:
    CBlock()
        : CBaseEffect(EFFECT_BLOCK)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
};

class CSpawnSpell : public CBaseEffect {
public:
    CSpawnSpell()
        : CBaseEffect(EFFECT_SPAWN_SPELL)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    // True for the talents whose SPAWN_SPELL blocks are written without
    // their "YLock=" line.
    static bool OmitsYLock(const char* pszSpellKey);
    std::string m_sName;
    float m_vOffset[3] = {0.0f, 0.0f, 0.0f};
    float m_vDirection[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_nYLock = 0;
};

class CShieldBreak : public CBaseEffect {
public:
    CShieldBreak()
        : CBaseEffect(EFFECT_SHIELD_BREAK)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
};

class CSetString : public CBaseEffect {
public:
    CSetString()
        : CBaseEffect(EFFECT_SET_STRING)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    std::string m_sString;
};

class CSendMessage : public CBaseEffect {
public:
    CSendMessage()
        : CBaseEffect(EFFECT_SEND_MESSAGE)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    std::string m_sMessage;
};

class CEnviroEffect : public CBaseEffect {
public:
    CEnviroEffect()
        : CBaseEffect(EFFECT_ENV_EFFECT)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    uint8_t m_nFxId = 0;  // low 8 bits of the integer read
    int32_t m_nShape = 0;
    int32_t m_nAttribute = 0;
    int32_t m_nRadius = 0;
    float m_fGrowthDuration = 0.0f;
    float m_fRateOfEffect = 0.0f;
};

class CShapeShift : public CBaseEffect {
public:
    CShapeShift()
        : CBaseEffect(EFFECT_SHAPESHIFT)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    float m_fShiftDuration = 0.0f;  // "Duration" of this type; m_fDuration stays 0
};

class CReflect : public CBaseEffect {
public:
    CReflect()
        : CBaseEffect(EFFECT_REFLECT)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    float m_fRadius = 0.0f;
    float m_fSpeedMultiplier = 0.0f;
    float m_fSpeedUpDuration = 0.0f;
};

class CInvulnerability : public CBaseEffect {
public:
    CInvulnerability()
        : CBaseEffect(EFFECT_INVULNERABILITY)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    uint8_t m_nTotem = 0;
};

class CSupress : public CBaseEffect {
public:
    CSupress()
        : CBaseEffect(EFFECT_SUPRESS)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    uint8_t m_nTotem = 0;
    float m_fRadius = 0.0f;
};

class CRepulse : public CBaseEffect {
public:
    CRepulse()
        : CBaseEffect(EFFECT_REPULSE)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    float m_fRadius = 0.0f;
    float m_fAccel = 0.0f;
};

class CTelekinesis : public CBaseEffect {
public:
    CTelekinesis()
        : CBaseEffect(EFFECT_TELEKINESIS)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
};

class CCounteractAll : public CBaseEffect {
public:
    CCounteractAll()
        : CBaseEffect(EFFECT_COUNTERACTALL)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
};

class CClone : public CBaseEffect {
public:
    CClone()
        : CBaseEffect(EFFECT_CLONE)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    int32_t m_nNumClones = 0;
    float m_fRadius = 0.0f;
    float m_fLifespan = 0.0f;
};

class CShieldImpact : public CBaseEffect {
public:
    CShieldImpact()
        : CBaseEffect(EFFECT_SHIELDIMPACT)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
    std::string m_sFx;
};

class CResolutionEnd : public CBaseEffect {
public:
    CResolutionEnd()
        : CBaseEffect(EFFECT_RESOLUTION_END)
    {
    }
    void WriteText(std::ostream& os, const char* pszSpellKey) const override;
};

// ---------------------------------------------------------------------------
// Parameter tables of the reader

// Value forms of effect parameters; each names the token class it takes.
enum EEffectParamForm : uint8_t {
    EPF_REAL,  // real number (an integer literal is refused)
    EPF_INTEGER,
    EPF_STRING,
    EPF_VECTOR,     // "<x, y, z>"
    EPF_TRUTH,      // TRUE / FALSE
    EPF_AFFECTEE,   // CASTER .. CONE
    EPF_ATTRIBUTE,  // KESMIR .. LEVITATE
    EPF_SHAPE,      // CIRCLE, RING, LINE
    EPF_TOTEM,      // FIRE .. NO_TOTEM
};

// A value as read from the text; the setter takes the member of its form.
struct SEffectParamValue {
    float fReal = 0.0f;
    int32_t nInt = 0;          // integers and the values of words
    const char* pszText = "";  // strings
    float vVec[3] = {0.0f, 0.0f, 0.0f};
};

struct SEffectParam {
    const char* pszName;
    EEffectParamForm eForm;
    void (*pfnSet)(CBaseEffect* pEffect, const SEffectParamValue& value);
};

struct SEffectType {
    const char* pszKeyword;
    const SEffectParam* pParams;
    int nParams;
};

// The description of an effect type; nullptr outside 0..18.
const SEffectType* GetEffectType(int nType);
// The token class a value form takes (for the reader's error messages).
uint16_t EffectParamTokenClass(EEffectParamForm eForm);

// ---------------------------------------------------------------------------
// Number and word formats of the talent text, shared by the definition
// writer and the effects: reals with six significant digits and the decimal
// point always shown (exponent with a sign and three digits),
// integers in decimal, hexadecimal as "0x" and lower-case digits.
namespace spelltext {
void Real(std::ostream& os, float f);
void Int(std::ostream& os, int32_t n);
void Hex(std::ostream& os, uint32_t dw);
void Quoted(std::ostream& os, const std::string& s);
void Quoted(std::ostream& os, const char* psz);
// `names[n]` for 0 <= n < count, else "" (the key is then written with no
// value).
const char* Word(const char* const* names, int count, int32_t n);
}  // namespace spelltext

extern const char* const g_szAffecteeNames[NUM_AFFECTEES];
extern const char* const g_szAttributeNames[NUM_ATTRIBUTES];
extern const char* const g_szShapeNames[NUM_SHAPES];
