#pragma once
// Talent definitions: CBaseSpellDef and CSpellDef.
//
// A definition describes one talent completely: key and display texts, looks,
// classification, costs, motion constants and its ordered phases, each with a
// length, client effect (FX) blocks and timed effects. Definitions are built
// by the reader (CSpellParser), kept in the talent table (g_SpellDefs), written
// back as the canonical text for clients and for the integrity check, and
// read in place by everyone else. They are never copied, and never changed
// once they are in the table.
//
// FX names, FX parameter names and FX string values are pooled
// (PoolSpellString): equal texts share one copy that lives as long as the
// module. The pool takes a definition's texts only when the talent table
// takes the definition; until then the definition holds copies of its own
// (HoldText), so that a refused or broken definition leaves nothing behind.
// The definition's own strings and the effects' strings are owned.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zDList.h"
#include "zSList.h"

#include "Talents/BaseEffect.h"

enum ESpellType : int32_t {
    SPELLTYPE_SELF = 0,
    SPELLTYPE_POINT,
    SPELLTYPE_TARGETING,
    SPELLTYPE_TARGETACTIVATEABLE,
    NUM_SPELLTYPES
};
enum ESpellSubType : int32_t {
    SUBTYPE_PROJECTILE = 0,
    SUBTYPE_BLOCKING,
    SUBTYPE_GLYPH,
    SUBTYPE_NONE,
    NUM_SUBTYPES
};
enum ESpellModifier : int32_t { MODIFIER_BINDING = 0, MODIFIER_NONE, NUM_MODIFIERS };
enum ETotem : int32_t {
    TOTEM_FIRE = 0,
    TOTEM_SUN,
    TOTEM_ILLUSION,
    TOTEM_SCIENCE,
    TOTEM_DEMONOLOGY,
    TOTEM_DEATH,
    TOTEM_STORM,
    TOTEM_TRUTH,
    TOTEM_BLOOD,
    TOTEM_ICE,
    TOTEM_ALL_TOTEMS,
    TOTEM_NO_TOTEM,
    NUM_TOTEMS
};
enum EPhaseKind : int32_t { PHASE_CAST = 0, PHASE_ACTIVE, PHASE_RESOLUTION, NUM_PHASE_KINDS };

// Bits of CBaseSpellDef::m_dwSpellBits.
enum ESpellBit : uint32_t {
    SPELLBIT_CASTER_HEALTH = 1u << 0,
    SPELLBIT_TARGET_HEALTH = 1u << 1,
    SPELLBIT_CASTER_KESMIR = 1u << 2,
    SPELLBIT_TARGET_KESMIR = 1u << 3,
    SPELLBIT_CASTER_MELEE_HEALTH_DAMAGE = 1u << 4,
    SPELLBIT_TARGET_MELEE_HEALTH_DAMAGE = 1u << 5,
    SPELLBIT_CASTER_MELEE_KESMIR_DAMAGE = 1u << 6,
    SPELLBIT_TARGET_MELEE_KESMIR_DAMAGE = 1u << 7,
    SPELLBIT_CASTER_SPEED = 1u << 8,
    SPELLBIT_TARGET_SPEED = 1u << 9,
    SPELLBIT_SUMMON = 1u << 10,
    SPELLBIT_GLYPH = 1u << 11,
    SPELLBIT_ENVIRONMENTAL_EFFECT = 1u << 12,
    SPELLBIT_INVISIBILITY = 1u << 13,
    SPELLBIT_LEVITATE = 1u << 14,
    SPELLBIT_SHIELD = 1u << 15,
    SPELLBIT_REFLECT = 1u << 16,
    SPELLBIT_DISPEL = 1u << 17,
    SPELLBIT_PROJECTILE = 1u << 18,
    SPELLBIT_TARGET = 1u << 19,
    SPELLBIT_POINT = 1u << 20,
    SPELLBIT_SELF = 1u << 21,
    SPELLBIT_REVEAL = 1u << 22,
    SPELLBIT_SUPPRESSION = 1u << 23,
    SPELLBIT_PUSH = 1u << 24,
    SPELLBIT_PULL = 1u << 25,
    SPELLBIT_WALL = 1u << 26,
    SPELLBIT_PIT = 1u << 27,
    SPELLBIT_SHIELD_BREAK = 1u << 28,
    SPELLBIT_PROTECTION = 1u << 29,
    SPELLBIT_CUSTOM1 = 1u << 30,
    SPELLBIT_CUSTOM2 = 1u << 31,
};

// Type tags of FX parameters (CBaseSpellDef::Id::m_nType).
enum EFxParamType : int32_t {
    FXPARAM_INT = 1,       // integer
    FXPARAM_HEX = 2,       // "0x" hexadecimal
    FXPARAM_REAL = 3,      // real
    FXPARAM_STRING = 4,    // quoted string (pooled)
    FXPARAM_VECTOR3 = 5,   // <x, y, z>
    FXPARAM_VECTOR4 = 6,   // <x, y, z, w>
    FXPARAM_REAL_HEX = 7,  // real, hexadecimal
};

// Names of the totems by index; also the text keywords, and the names under
// which the multiplayer talent restrictions name totems.
extern const char* const g_szTotemNames[NUM_TOTEMS];
// Display names of the 32 bits of m_dwSpellBits, by bit number.
extern const char* const g_szSpellBitNames[32];
extern const char* const g_szSpellTypeNames[NUM_SPELLTYPES];
extern const char* const g_szSubTypeNames[NUM_SUBTYPES];
extern const char* const g_szModifierNames[NUM_MODIFIERS];
extern const char* const g_szPhaseKindNames[NUM_PHASE_KINDS];

// The pool's copy of `psz` (entered on first use); nullptr only when memory
// ran out. Texts are never removed while the module runs.
const char* PoolSpellString(const char* psz);
// How many texts the pool holds.
int CountPooledSpellStrings();

class CBaseSpellDef {
public:
    // One typed FX parameter.
    struct Id {
        const char* m_pszName = "";  // pooled
        int32_t m_nType = 0;         // EFxParamType
        union Value {
            int32_t n;        // FXPARAM_INT
            uint32_t dw;      // FXPARAM_HEX
            float f[4];       // FXPARAM_REAL (f[0]), FXPARAM_VECTOR3, FXPARAM_VECTOR4
            const char* psz;  // FXPARAM_STRING (pooled)
            struct {
                float f;
                uint32_t dw;
            } pair;  // FXPARAM_REAL_HEX
        } m_Value = {};
    };

    // One named client effect block of a phase; the server does not
    // interpret it, it only reaches the clients with the text.
    struct Fx {
        Fx() = default;
        ~Fx();
        Fx(const Fx&) = delete;
        Fx& operator=(const Fx&) = delete;
        // Appends; takes ownership. False (nothing taken) when the list
        // could not grow.
        bool AddParam(Id* pParam);

        const char* m_pszName = "";        // pooled
        zGDList<Id> m_Params{ZCOLL_OWNS};  // in file order; owned
        int32_t m_nParams = 0;
    };

    struct Phase {
        Phase() = default;
        ~Phase();
        Phase(const Phase&) = delete;
        Phase& operator=(const Phase&) = delete;
        // Append; take ownership. False (nothing taken) when the list could
        // not grow.
        bool AddFx(Fx* pFx);
        bool AddEffect(CBaseEffect* pEffect);

        int32_t m_nKind = PHASE_CAST;      // EPhaseKind
        float m_fLength = 0.0f;            // "PHASE_LENGTH" in seconds
        zGDList<Fx> m_FxList{ZCOLL_OWNS};  // client effect blocks in file order; owned
        int32_t m_nFx = 0;                 // number of entries in m_FxList
        int32_t m_nEffects = 0;            // number of entries in m_Effects
        // CBaseEffect pointers in file order; owned (destroyed through the
        // effect's virtual destructor).
        zSList m_Effects{&zDestroyAs<CBaseEffect>};
    };

    CBaseSpellDef() = default;
    virtual ~CBaseSpellDef();
    CBaseSpellDef(const CBaseSpellDef&) = delete;
    CBaseSpellDef& operator=(const CBaseSpellDef&) = delete;

    // A new default-constructed definition of the same class.
    virtual CBaseSpellDef* CreateNew() const;

    // Appends; takes ownership. False (nothing taken) when the list could
    // not grow.
    bool AddPhase(Phase* pPhase);

    // Appends the definition's text. With bIntegrityWords false all eight
    // integrity words are written as 0: the canonical form, which is what
    // clients get and what the integrity code is computed over.
    void WriteText(std::ostream& os, bool bIntegrityWords) const;
    // The canonical text as a string.
    std::string GetCanonicalText() const;
    // An estimate of the written size in bytes (the sender to clients sizes
    // its buffer at twice this).
    int GetTextSize() const;

    // True when the eight integrity words hold the integrity code of the
    // canonical text cut to `nBufferSize` bytes. Needs the deployment's
    // keys (DeploySettings.h); fails when they are not available.
    bool Validate(int nBufferSize) const;
    // The eight integrity bytes of the canonical text cut to nBufferSize
    // bytes; false when the keys are not available or the size is 0.
    bool ComputeIntegrity(int nBufferSize, uint32_t adwCode[8]) const;
    // Stores the integrity code of the whole canonical text in the eight
    // words (used by the stamping tool).
    bool Stamp();

    // A copy of the text that lives as long as the definition (the reader
    // gives FX names, FX parameter names and FX string values one); nullptr
    // only when memory ran out.
    const char* HoldText(const char* psz);
    // The FX texts move to the pool and the held copies go (the talent
    // table calls it when it takes the definition).
    void PoolTexts();

    std::string m_sKey;          // talent key; unique in the table
    std::string m_sName;         // "NAME"
    std::string m_sDescription;  // "DESCRIPTION"
    std::string m_sModelName;    // "MODEL_NAME"
    std::string m_sSkinName;     // "SKIN_NAME"
    std::string m_sIcon;         // "ICON"
    std::string m_sCastAni;      // "CAST_ANI"
    std::string m_sAICastAni;    // "AI_CAST_ANI"
    // The eight integrity words (0-255 each; all 0: no code).
    uint32_t m_dwAIPhase = 0;                 // word 0 "AIPHASE"
    uint32_t m_dwCastTargetIdFlags = 0;       // word 1 "CASTTARGETID_FLAGS"
    uint32_t m_dwEditorFlags = 0;             // word 2 "EDITOR_FLAGS"
    uint32_t m_dwProjectFlags = 0;            // word 3 "PROJECT_FLAGS"
    uint32_t m_dwLinkId = 0;                  // word 4 "LINK_ID"
    uint32_t m_dwCastId = 0;                  // word 5 "CAST_ID"
    uint32_t m_dwActiveId = 0;                // word 6 "ACTIVE_ID"
    uint32_t m_dwResolutionId = 0;            // word 7 "RESOLUTION_ID"
    int32_t m_nSpellType = SPELLTYPE_SELF;    // "SPELL_TYPE"
    int32_t m_nSubType = SUBTYPE_PROJECTILE;  // "SUBTYPE"
    int32_t m_nModifier = MODIFIER_BINDING;   // "MODIFIER"
    int32_t m_nTotem = TOTEM_FIRE;            // "TOTEM_TYPE", first value
    int32_t m_nTotemLevel = 0;                // "TOTEM_TYPE", second value
    int32_t m_bModelVisible = 0;              // "MODEL_VISIBLE"
    int32_t m_nHealth = 0;                    // "HEALTH": hit points of the talent object
    uint32_t m_dwSpellBits = 0;               // "SPELL_BITS" (ESpellBit)
    int32_t m_nCasterKesmirCost = 0;          // "CASTER_KESMIR_COST"
    int32_t m_nCasterHealthCost = 0;          // "CASTER_HEALTH_COST"
    int32_t m_nTargetKesmirCost = 0;          // "TARGET_KESMIR_COST"
    int32_t m_nTargetHealthCost = 0;          // "TARGET_HEALTH_COST"
    float m_fLifespan = 0.0f;                 // "LIFESPAN", seconds
    float m_fSpeed = 0.0f;                    // "SPEED"
    float m_fModelScale = 1.0f;               // "MODEL_SCALE"
    float m_fActOffset = 0.0f;                // "ACT_OFFSET", seconds to the release
    int32_t m_nLoopCount = 1;                 // "LOOP_COUNT"
    float m_fYVelocity = 0.0f;                // "YVELOCITY"
    float m_fGravity = 0.0f;                  // "GRAVITY"
    // HoldText's copies.
    std::vector<std::unique_ptr<char[]>> m_HeldTexts;
    zGDList<Phase> m_Phases{ZCOLL_OWNS};  // in file order; owned
    int32_t m_nPhases = 0;                // number of phases in m_Phases

    // The integrity words in code order (word k holds byte k of the code).
    static uint32_t CBaseSpellDef::*const s_IntegrityWords[8];
};

class CSpellDef : public CBaseSpellDef {
public:
    CBaseSpellDef* CreateNew() const override;
};
