// Lexer of the talent-definition text and its keyword table.
//
// The input is read line by line into a bounded buffer; characters are
// classified through a 256-entry table and the token forms are recognised
// by small scanners, one per form, chosen by the class of the first
// character.
#include "Talents/SpellLexer.h"

#include <cstring>

#include "Talents/SpellParser.h"
#include "zHashTable.h"

// ---------------------------------------------------------------------------
// Keyword table

namespace {

constexpr CReservedWords::CReservedWord kWords[CReservedWords::kNumWords] = {
    {"BEGIN_SPELL", SPTOK_BEGIN_SPELL, 0},
    {"END_SPELL", SPTOK_END_SPELL, 0},
    {"BEGIN_PHASE", SPTOK_BEGIN_PHASE, 0},
    {"BEGIN_FX", SPTOK_BEGIN_FX, 0},
    {"END_FX", SPTOK_END_FX, 0},
    {"END_PHASE", SPTOK_END_PHASE, 0},
    {"ALTER_ATTRIBUTES", SPTOK_EFFECT_TYPE, 0},
    {"ATTACH_DAMAGE_OBJECT", SPTOK_EFFECT_TYPE, 1},
    {"SUMMON", SPTOK_EFFECT_TYPE, 2},
    {"BLOCK", SPTOK_EFFECT_TYPE, 3},
    {"SPAWN_SPELL", SPTOK_EFFECT_TYPE, 4},
    {"SHIELD_BREAK", SPTOK_EFFECT_TYPE, 5},
    {"SET_STRING", SPTOK_EFFECT_TYPE, 6},
    {"SEND_MESSAGE", SPTOK_EFFECT_TYPE, 7},
    {"ENV_EFFECT", SPTOK_EFFECT_TYPE, 8},
    {"SHAPESHIFT", SPTOK_EFFECT_TYPE, 9},
    {"REFLECT", SPTOK_EFFECT_TYPE, 10},
    {"INVULNERABILITY", SPTOK_EFFECT_TYPE, 11},
    {"SUPRESS", SPTOK_EFFECT_TYPE, 12},
    {"REPULSE", SPTOK_EFFECT_TYPE, 13},
    {"TELEKINESIS", SPTOK_EFFECT_TYPE, 14},
    {"COUNTERACTALL", SPTOK_EFFECT_TYPE, 15},
    {"CLONE", SPTOK_EFFECT_TYPE, 16},
    {"SHIELDIMPACT", SPTOK_EFFECT_TYPE, 17},
    {"RESOLUTION_END", SPTOK_EFFECT_TYPE, 18},
    {"NAME", SPTOK_NAME, 0},
    {"DESCRIPTION", SPTOK_DESCRIPTION, 0},
    {"SPELL_TYPE", SPTOK_SPELL_TYPE, 0},
    {"FALSE", SPTOK_TRUTH, 0},
    {"TRUE", SPTOK_TRUTH, 1},
    {"PHASE_LENGTH", SPTOK_PHASE_LENGTH, 0},
    {"CASTER", SPTOK_AFFECTEE, 0},
    {"TARGET", SPTOK_AFFECTEE, 1},
    {"SPHERE", SPTOK_AFFECTEE, 2},
    {"CYLINDER", SPTOK_AFFECTEE, 3},
    {"SQUARE", SPTOK_AFFECTEE, 4},
    {"CONE", SPTOK_AFFECTEE, 5},
    {"SELF", SPTOK_SPELL_TYPE_WORD, 0},
    {"POINT", SPTOK_SPELL_TYPE_WORD, 1},
    {"TARGETING", SPTOK_SPELL_TYPE_WORD, 2},
    {"TARGETACTIVATEABLE", SPTOK_SPELL_TYPE_WORD, 3},
    {"FIRE", SPTOK_TOTEM, 0},
    {"SUN", SPTOK_TOTEM, 1},
    {"ILLUSION", SPTOK_TOTEM, 2},
    {"SCIENCE", SPTOK_TOTEM, 3},
    {"DEMONOLOGY", SPTOK_TOTEM, 4},
    {"DEATH", SPTOK_TOTEM, 5},
    {"STORM", SPTOK_TOTEM, 6},
    {"TRUTH", SPTOK_TOTEM, 7},
    {"BLOOD", SPTOK_TOTEM, 8},
    {"ICE", SPTOK_TOTEM, 9},
    {"ALL_TOTEMS", SPTOK_TOTEM, 10},
    {"NO_TOTEM", SPTOK_TOTEM, 11},
    {"TOTEM_TYPE", SPTOK_TOTEM_TYPE, 0},
    {"AI_CAST_ANI", SPTOK_AI_CAST_ANI, 0},
    {"BEGIN_EFFECT", SPTOK_BEGIN_EFFECT, 0},
    {"END_EFFECT", SPTOK_END_EFFECT, 0},
    {"TARGET_EFFECT", SPTOK_TARGET_EFFECT, 0},
    {"KESMIR", SPTOK_ATTRIBUTE, 0},
    {"HEALTH", SPTOK_ATTRIBUTE, 1},
    {"MOTION", SPTOK_ATTRIBUTE, 2},
    {"HIDDEN", SPTOK_ATTRIBUTE, 3},
    {"SOLID", SPTOK_ATTRIBUTE, 3},
    {"DISPEL", SPTOK_ATTRIBUTE, 4},
    {"ACCELERATE", SPTOK_ATTRIBUTE, 5},
    {"INVISIBILITY", SPTOK_ATTRIBUTE, 6},
    {"LEVITATE", SPTOK_ATTRIBUTE, 7},
    {"TARGET_DIM", SPTOK_TARGET_DIM, 0},
    {"LIFESPAN", SPTOK_LIFESPAN, 0},
    {"BINDING", SPTOK_BINDING, 0},
    {"MODIFIER", SPTOK_MODIFIER, 0},
    {"NONE", SPTOK_NONE, 0},
    {"SPELL_BITS", SPTOK_SPELL_BITS, 0},
    {"CIRCLE", SPTOK_SHAPE, 0},
    {"RING", SPTOK_SHAPE, 1},
    {"LINE", SPTOK_SHAPE, 2},
    {"MODEL_NAME", SPTOK_MODEL_NAME, 0},
    {"SKIN_NAME", SPTOK_SKIN_NAME, 0},
    {"SPEED", SPTOK_SPEED, 0},
    {"SUBTYPE", SPTOK_SUBTYPE, 0},
    {"PROJECTILE", SPTOK_SUBTYPE_WORD, 0},
    {"BLOCKING", SPTOK_SUBTYPE_WORD, 1},
    {"GLYPH", SPTOK_SUBTYPE_WORD, 2},
    {"CASTER_KESMIR_COST", SPTOK_COST, 0},
    {"CASTER_HEALTH_COST", SPTOK_COST, 1},
    {"TARGET_KESMIR_COST", SPTOK_COST, 2},
    {"TARGET_HEALTH_COST", SPTOK_COST, 3},
    {"MODEL_SCALE", SPTOK_MODEL_SCALE, 0},
    {"MODEL_VISIBLE", SPTOK_MODEL_VISIBLE, 0},
    {"ICON", SPTOK_ICON, 0},
    {"CAST_ANI", SPTOK_CAST_ANI, 0},
    {"ACT_OFFSET", SPTOK_ACT_OFFSET, 0},
    {"LOOP_COUNT", SPTOK_LOOP_COUNT, 0},
    {"CAST", SPTOK_PHASE_WORD, 0},
    {"ACTIVE", SPTOK_PHASE_WORD, 1},
    {"RESOLUTION", SPTOK_PHASE_WORD, 2},
    {"YVELOCITY", SPTOK_YVELOCITY, 0},
    {"GRAVITY", SPTOK_GRAVITY, 0},
    {"AIPHASE", SPTOK_AIPHASE, 0},
    {"CASTTARGETID_FLAGS", SPTOK_CASTTARGETID_FLAGS, 0},
    {"EDITOR_FLAGS", SPTOK_EDITOR_FLAGS, 0},
    {"PROJECT_FLAGS", SPTOK_PROJECT_FLAGS, 0},
    {"LINK_ID", SPTOK_LINK_ID, 0},
    {"CAST_ID", SPTOK_CAST_ID, 0},
    {"ACTIVE_ID", SPTOK_ACTIVE_ID, 0},
    {"RESOLUTION_ID", SPTOK_RESOLUTION_ID, 0},
};

constexpr unsigned kKeywordBuckets = 106;

// Built once, before the module's entry points run; read-only afterwards.
// The records are the static table above; the hash table does not own them.
const zGHashTable<CReservedWords::CReservedWord>& KeywordTable()
{
    static zGHashTable<CReservedWords::CReservedWord> s_Table(
        &zHashTable::CompareRecordKeys, kKeywordBuckets, &zHashTable::HashRecordKey);
    static const bool s_bFilled = [] {
        for (const auto& word : kWords)
            s_Table.Insert(const_cast<CReservedWords::CReservedWord*>(&word));
        return true;
    }();
    (void)s_bFilled;
    return s_Table;
}
const bool s_bKeywordsBuilt = (KeywordTable(), true);

}  // namespace

const CReservedWords::CReservedWord* CReservedWords::Find(const char* pszWord)
{
    // A key is passed as a record whose first field is the text.
    return KeywordTable().Find(&pszWord);
}

const CReservedWords::CReservedWord* CReservedWords::Words()
{
    return kWords;
}

// ---------------------------------------------------------------------------
// Character classes

namespace {

enum ECharClass : uint8_t {
    CC_END,     // byte 0: end of input
    CC_BLANK,   // blank, tab, carriage return, line feed
    CC_LETTER,  // letters and "_"
    CC_DIGIT,
    CC_QUOTE,
    CC_SLASH,
    CC_SIGN,  // "+" and "-"
    CC_LESS,  // "<"
    CC_EQUALS,
    CC_COMMA,
    CC_OTHER,  // anything that cannot begin a token
};

struct CharTable {
    uint8_t cls[256];
    constexpr CharTable()
        : cls()
    {
        for (int i = 0; i < 256; ++i)
            cls[i] = CC_OTHER;
        cls[0] = CC_END;
        cls[' '] = cls['\t'] = cls['\r'] = cls['\n'] = CC_BLANK;
        for (int c = 'A'; c <= 'Z'; ++c)
            cls[c] = CC_LETTER;
        for (int c = 'a'; c <= 'z'; ++c)
            cls[c] = CC_LETTER;
        cls['_'] = CC_LETTER;
        for (int c = '0'; c <= '9'; ++c)
            cls[c] = CC_DIGIT;
        cls['"'] = CC_QUOTE;
        cls['/'] = CC_SLASH;
        cls['+'] = cls['-'] = CC_SIGN;
        cls['<'] = CC_LESS;
        cls['='] = CC_EQUALS;
        cls[','] = CC_COMMA;
    }
};
constexpr CharTable kChars;

inline ECharClass ClassOf(char c)
{
    return static_cast<ECharClass>(kChars.cls[static_cast<unsigned char>(c)]);
}
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool IsIdentChar(char c)
{
    ECharClass k = ClassOf(c);
    return k == CC_LETTER || k == CC_DIGIT;
}

}  // namespace

// ---------------------------------------------------------------------------
// Input

bool CSpellParser::ReadLine()
{
    m_nLineLen = 0;
    m_nLinePos = 0;
    if (m_pStream == nullptr || m_bEndOfInput)
        return false;
    int n = 0;
    for (;;) {
        int ch = m_pStream->get();
        if (ch == std::char_traits<char>::eof()) {
            // A last line without a line feed is not delivered.
            m_bEndOfInput = true;
            return false;
        }
        if (ch == '\n')
            break;
        m_LineBuf[n++] = static_cast<char>(ch);
        if (n == kMaxLineLength) {
            // A longer line continues as a line of its own.
            int next = m_pStream->peek();
            if (next == '\n') {
                m_pStream->get();
            } else if (next == std::char_traits<char>::eof()) {
                m_bEndOfInput = true;
                return false;
            }
            break;
        }
    }
    m_nLineLen = n;
    ++m_nLine;
    return true;
}

void CSpellParser::NextChar()
{
    if (m_bEndOfInput) {
        m_cChar = 0;
        return;
    }
    if (m_nLinePos < 0 || m_nLinePos > m_nLineLen) {
        if (!ReadLine()) {
            m_cChar = 0;
            return;
        }
    }
    if (m_nLinePos < m_nLineLen) {
        m_cChar = m_LineBuf[m_nLinePos++];
    } else {
        m_cChar = '\n';  // the end of a buffered line
        ++m_nLinePos;
    }
}

// ---------------------------------------------------------------------------
// Tokens

bool CSpellParser::BadSymbol()
{
    ReportSpellParseError("SpellParser (%d):  Bad symbol encountered.", m_nLine);
    return false;
}

void CSpellParser::Keep(char c)
{
    if (m_nTokenLen < kMaxTokenLength) {
        m_szToken[m_nTokenLen++] = c;
        m_szToken[m_nTokenLen] = '\0';
    }
}

void CSpellParser::KeepAndAdvance()
{
    Keep(m_cChar);
    NextChar();
}

bool CSpellParser::ScanIdentifier()
{
    KeepAndAdvance();
    if (!IsIdentChar(m_cChar))
        return BadSymbol();  // one-character identifier
    while (IsIdentChar(m_cChar))
        KeepAndAdvance();
    m_nTokenClass = SPTOK_IDENT;
    if (const CReservedWords::CReservedWord* pWord = CReservedWords::Find(m_szToken)) {
        m_nTokenClass = pWord->m_nClass;
        m_nTokenValue = pWord->m_nValue;
    }
    return true;
}

bool CSpellParser::ScanString()
{
    NextChar();  // the opening quote is not kept
    for (;;) {
        char c = m_cChar;
        if (c == '\0' || c == '\n' || c == '\r')
            return BadSymbol();
        if (c == '"') {
            NextChar();
            if (m_cChar != '"')
                break;  // closing quote
            // Two quotes in a row stand for one.
        }
        KeepAndAdvance();
    }
    m_nTokenClass = SPTOK_STRING;
    return true;
}

bool CSpellParser::ScanNumber()
{
    bool bSigned = false;
    if (m_cChar == '+' || m_cChar == '-') {
        m_nTokenValue = m_cChar == '-' ? 1 : 0;
        bSigned = true;
        KeepAndAdvance();
    }
    if (!IsDigit(m_cChar))
        return BadSymbol();

    if (!bSigned && m_cChar == '0') {
        KeepAndAdvance();
        if (m_cChar == 'x' || m_cChar == 'X') {
            KeepAndAdvance();
            if (!IsHexDigit(m_cChar))
                return BadSymbol();
            while (IsHexDigit(m_cChar))
                KeepAndAdvance();
            m_nTokenClass = SPTOK_HEX;
            return true;
        }
    }
    while (IsDigit(m_cChar))
        KeepAndAdvance();
    m_nTokenClass = SPTOK_INTEGER;

    if (m_cChar == '.') {
        KeepAndAdvance();
        m_nTokenClass = SPTOK_REAL;
        // A "+" directly after the point is accepted; the conversion of the
        // number then stops there ("1.+5" is 1.0). Digits followed by a bare
        // point are a real too: the writer's six-digit form gives "500000.".
        if (m_cChar == '+') {
            KeepAndAdvance();
            if (!IsDigit(m_cChar))
                return BadSymbol();
        }
        while (IsDigit(m_cChar))
            KeepAndAdvance();
    }
    if (m_cChar == 'e' || m_cChar == 'E') {
        KeepAndAdvance();
        m_nTokenClass = SPTOK_REAL;
        if (m_cChar == '+' || m_cChar == '-')
            KeepAndAdvance();
        if (!IsDigit(m_cChar))
            return BadSymbol();
        while (IsDigit(m_cChar))
            KeepAndAdvance();
    }

    // A blank or a comma after a number makes it a number-hex pair.
    if (m_cChar != ' ' && m_cChar != ',')
        return true;
    while (m_cChar == ' ')
        KeepAndAdvance();
    if (m_cChar != ',')
        return BadSymbol();
    KeepAndAdvance();
    while (m_cChar == ' ')
        KeepAndAdvance();
    if (m_cChar != '0')
        return BadSymbol();
    KeepAndAdvance();
    if (m_cChar != 'x' && m_cChar != 'X')
        return BadSymbol();
    KeepAndAdvance();
    if (!IsHexDigit(m_cChar))
        return BadSymbol();
    while (IsHexDigit(m_cChar))
        KeepAndAdvance();
    m_nTokenClass = SPTOK_NUMBER_HEX;
    m_nTokenValue = 0;
    return true;
}

bool CSpellParser::ScanVector()
{
    KeepAndAdvance();  // "<"
    for (int i = 0; i < 4; ++i) {
        while (m_cChar == ' ')
            KeepAndAdvance();
        if (m_cChar == '+' || m_cChar == '-')
            KeepAndAdvance();
        if (!IsDigit(m_cChar))
            return BadSymbol();
        while (IsDigit(m_cChar))
            KeepAndAdvance();
        if (m_cChar == '.') {
            // Digits after the point are optional ("500000.").
            KeepAndAdvance();
            while (IsDigit(m_cChar))
                KeepAndAdvance();
        }
        if (m_cChar == 'e' || m_cChar == 'E') {
            KeepAndAdvance();
            if (m_cChar == '+' || m_cChar == '-')
                KeepAndAdvance();
            if (!IsDigit(m_cChar))
                return BadSymbol();
            while (IsDigit(m_cChar))
                KeepAndAdvance();
        }
        while (m_cChar == ' ')
            KeepAndAdvance();
        if (i >= 2 && m_cChar == '>') {
            KeepAndAdvance();
            m_nTokenClass = i == 2 ? SPTOK_VECTOR3 : SPTOK_VECTOR4;
            return true;
        }
        if (i == 3 || m_cChar != ',')
            return BadSymbol();
        KeepAndAdvance();
    }
    return BadSymbol();
}

bool CSpellParser::NextToken()
{
    for (;;) {
        m_nTokenClass = SPTOK_WHITE;
        m_nTokenValue = 0;
        m_nTokenLen = 0;
        m_szToken[0] = '\0';

        switch (ClassOf(m_cChar)) {
        case CC_END: m_nTokenClass = SPTOK_EOF; return true;
        case CC_BLANK:
            while (ClassOf(m_cChar) == CC_BLANK)
                NextChar();
            continue;
        case CC_SLASH:
            NextChar();
            if (m_cChar == '/') {
                while (m_cChar != '\n' && m_cChar != '\0')
                    NextChar();
                if (m_cChar == '\n')
                    NextChar();
                continue;
            }
            if (m_cChar == '*') {
                NextChar();
                for (;;) {
                    if (m_cChar == '\0')
                        return BadSymbol();  // never closed
                    if (m_cChar == '*') {
                        NextChar();
                        if (m_cChar == '/')
                            break;
                        continue;
                    }
                    NextChar();
                }
                NextChar();
                continue;
            }
            return BadSymbol();
        case CC_LETTER: return ScanIdentifier();
        case CC_DIGIT:
        case CC_SIGN: return ScanNumber();
        case CC_QUOTE: return ScanString();
        case CC_LESS: return ScanVector();
        case CC_EQUALS:
            KeepAndAdvance();
            m_nTokenClass = SPTOK_EQUALS;
            return true;
        case CC_COMMA:
            KeepAndAdvance();
            m_nTokenClass = SPTOK_COMMA;
            return true;
        case CC_OTHER: return BadSymbol();
        }
    }
}
