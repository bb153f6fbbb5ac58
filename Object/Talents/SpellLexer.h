#pragma once
// Tokens of the talent-definition text and the keyword table.
//
// The lexer itself is part of CSpellParser (SpellParser.h), which holds its
// state; this header gives the token classes, which the reader's error
// messages print as numbers, and the table of reserved words.
#include <cstdint>

// Token classes. The numbers appear in the reader's error messages
// ("token expected(%d), token found(%d)") and so must not change.
enum ESpellToken : uint16_t {
    SPTOK_WHITE = 0,    // blanks or a comment (never returned)
    SPTOK_EOF = 1,      // end of input
    SPTOK_IDENT = 2,    // identifier that is not a keyword
    SPTOK_EQUALS = 3,   // "="
    SPTOK_INTEGER = 4,  // integer; value 1 when written with a leading "-"
    SPTOK_REAL = 6,     // real number
    SPTOK_STRING = 7,   // quoted string (text without the quotes)
    SPTOK_VECTOR3 = 8,  // "<a, b, c>"
    SPTOK_BEGIN_SPELL = 9,
    SPTOK_END_SPELL = 10,
    SPTOK_BEGIN_PHASE = 11,
    SPTOK_BEGIN_FX = 12,
    SPTOK_END_FX = 13,
    SPTOK_END_PHASE = 14,
    SPTOK_EFFECT_TYPE = 15,  // effect type words, value = effect type
    SPTOK_NAME = 16,
    SPTOK_DESCRIPTION = 17,
    SPTOK_SPELL_TYPE = 18,
    SPTOK_TRUTH = 19,  // "FALSE" 0, "TRUE" 1
    SPTOK_PHASE_LENGTH = 20,
    SPTOK_AFFECTEE = 21,         // "CASTER" .. "CONE"
    SPTOK_SPELL_TYPE_WORD = 22,  // "SELF" .. "TARGETACTIVATEABLE"
    SPTOK_TOTEM = 23,            // totem words, value = totem index
    SPTOK_TOTEM_TYPE = 24,
    SPTOK_AI_CAST_ANI = 25,
    SPTOK_COMMA = 26,  // ","
    SPTOK_BEGIN_EFFECT = 39,
    SPTOK_END_EFFECT = 40,
    SPTOK_TARGET_EFFECT = 41,  // reserved; no reader accepts it
    SPTOK_ATTRIBUTE = 42,      // attribute words; also the "HEALTH" key
    SPTOK_TARGET_DIM = 43,     // reserved; no reader accepts it
    SPTOK_LIFESPAN = 44,
    SPTOK_BINDING = 45,
    SPTOK_MODIFIER = 46,
    SPTOK_NONE = 47,
    SPTOK_SPELL_BITS = 48,
    SPTOK_VECTOR4 = 49,     // "<a, b, c, d>"
    SPTOK_NUMBER_HEX = 50,  // "1.5, 0x1f"
    SPTOK_HEX = 51,         // "0x1f"
    SPTOK_SHAPE = 52,       // "CIRCLE", "RING", "LINE"
    SPTOK_MODEL_NAME = 53,
    SPTOK_SKIN_NAME = 54,
    SPTOK_SPEED = 55,
    SPTOK_SUBTYPE = 56,
    SPTOK_SUBTYPE_WORD = 57,  // "PROJECTILE", "BLOCKING", "GLYPH"
    SPTOK_COST = 58,          // cost keys, value 0-3
    SPTOK_MODEL_SCALE = 59,
    SPTOK_MODEL_VISIBLE = 60,
    SPTOK_ICON = 62,
    SPTOK_CAST_ANI = 63,
    SPTOK_ACT_OFFSET = 64,
    SPTOK_LOOP_COUNT = 65,
    SPTOK_PHASE_WORD = 66,  // "CAST", "ACTIVE", "RESOLUTION"
    SPTOK_YVELOCITY = 67,
    SPTOK_GRAVITY = 68,
    SPTOK_AIPHASE = 70,  // 70-77: the eight integrity-word keys
    SPTOK_CASTTARGETID_FLAGS = 71,
    SPTOK_EDITOR_FLAGS = 72,
    SPTOK_PROJECT_FLAGS = 73,
    SPTOK_LINK_ID = 74,
    SPTOK_CAST_ID = 75,
    SPTOK_ACTIVE_ID = 76,
    SPTOK_RESOLUTION_ID = 77,
};

// The reserved words of the talent-definition text. Matching is exact and
// case-sensitive. The table is built once, when the module starts, and is
// read-only afterwards.
class CReservedWords {
public:
    struct CReservedWord {
        const char* m_pszWord;
        uint16_t m_nClass;
        uint16_t m_nValue;
    };

    static constexpr int kNumWords = 106;

    // The keyword record of `pszWord`, or nullptr when it is no keyword.
    static const CReservedWord* Find(const char* pszWord);

    // All reserved words, in table order.
    static const CReservedWord* Words();
};
