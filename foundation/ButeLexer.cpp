#include "ButeLexer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "zHashTable.h"

namespace {

// ---------------------------------------------------------------------------
// Character classes. The letters of the cast words (D W O R E F L A T B Y)
// have a class each, upper and lower case alike; the other letters share
// one; digits share one; line feed, carriage return, space and tab have one
// each; each printable punctuation character has its own. The end of input
// has a class, and so does the byte 0xFF, which may not appear in an
// attribute file at all. A NUL byte is the end of the input wherever it
// stands (ReadByte), so a stored text that ends in its terminator reads.

enum CharClass {
    CC_OTHER = 0,
    CC_D,
    CC_W,
    CC_O,
    CC_R,
    CC_E,
    CC_F,
    CC_L,
    CC_A,
    CC_T,
    CC_B,
    CC_Y,
    CC_LETTER,
    CC_DIGIT,
    CC_LF,
    CC_CR,
    CC_SPACE,
    CC_TAB,
    CC_PUNCT_FIRST,  // 32 classes, in kPunctuation order
    CC_END = CC_PUNCT_FIRST + 32,
    CC_BAD,
    CC_COUNT
};

constexpr char kPunctuation[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
static_assert(sizeof(kPunctuation) - 1 == 32, "32 punctuation classes");

constexpr int kEndOfInput = 256;

int PunctClass(char c)
{
    const char* p = std::strchr(kPunctuation, c);
    return CC_PUNCT_FIRST + static_cast<int>(p - kPunctuation);
}

struct ClassTable {
    uint8_t cls[257];

    ClassTable()
    {
        for (int c = 0; c < 256; ++c)
            cls[c] = CC_OTHER;
        for (int c = 'a'; c <= 'z'; ++c)
            cls[c] = cls[c - 'a' + 'A'] = CC_LETTER;
        const char* own = "DWOREFLATBY";
        for (int i = 0; own[i]; ++i) {
            cls[static_cast<unsigned char>(own[i])] = static_cast<uint8_t>(CC_D + i);
            cls[static_cast<unsigned char>(own[i] - 'A' + 'a')] = static_cast<uint8_t>(CC_D + i);
        }
        for (int c = '0'; c <= '9'; ++c)
            cls[c] = CC_DIGIT;
        cls['\n'] = CC_LF;
        cls['\r'] = CC_CR;
        cls[' '] = CC_SPACE;
        cls['\t'] = CC_TAB;
        for (int i = 0; kPunctuation[i]; ++i)
            cls[static_cast<unsigned char>(kPunctuation[i])] =
                static_cast<uint8_t>(CC_PUNCT_FIRST + i);
        cls[0] = CC_BAD;
        cls[0xFF] = CC_BAD;
        cls[kEndOfInput] = CC_END;
    }
};

// ---------------------------------------------------------------------------
// The automaton. Each entry holds an action and its argument (the next
// state, the token kind, or for a failure the message).

enum Action : uint8_t {
    ACT_FAIL = 0,     // arg: message index
    ACT_APPEND,       // append the byte, read the next; arg: next state
    ACT_SKIP,         // drop the byte, read the next; arg: next state
    ACT_ACCEPT_WITH,  // append the byte and accept; arg: token kind
    ACT_ACCEPT_DROP,  // drop the byte and accept; arg: token kind
    ACT_ACCEPT_KEEP,  // accept; the byte is the next token's first; arg: kind
};

enum FailMessage : uint8_t {
    FAIL_BAD_SYMBOL = 0,
    FAIL_OPEN_COMMENT,
};

const char* const kFailMessages[] = {
    "Bad symbol encountered.",
    "Unterminated block comment at the end of the file.",
};

const char* const kTooLongMessage = "Token or comment longer than 4097 characters.";

struct Transition {
    uint8_t action;
    uint8_t arg;
};

constexpr int kMaxStates = 128;

// A set of character classes.
struct Classes {
    uint64_t bits = 0;
    Classes() = default;
    Classes(std::initializer_list<int> list)
    {
        for (int c : list)
            bits |= uint64_t(1) << c;
    }
    Classes operator|(const Classes& o) const
    {
        Classes r;
        r.bits = bits | o.bits;
        return r;
    }
    bool Has(int c) const { return (bits >> c) & 1; }
};

Classes Chars(const char* text)
{
    Classes r;
    for (; *text; ++text)
        r.bits |= uint64_t(1) << PunctClass(*text);
    return r;
}

Classes LetterClasses()
{
    Classes r;
    for (int c = CC_D; c <= CC_LETTER; ++c)
        r.bits |= uint64_t(1) << c;
    return r;
}

// One letter of a cast word, either case.
Classes Letter(char c)
{
    static const char* own = "DWOREFLATBY";
    return Classes{CC_D + static_cast<int>(std::strchr(own, c) - own)};
}

class Automaton {
public:
    Automaton();

    const Transition& At(int state, int cls) const { return m_Table[state][cls]; }
    int Start() const { return m_nStart; }

private:
    int NewState()
    {
        if (m_nStates >= kMaxStates)
            std::abort();  // the table is fixed at build time; cannot happen
        int s = m_nStates++;
        for (int c = 0; c < CC_COUNT; ++c)
            m_Table[s][c] = {ACT_FAIL, FAIL_BAD_SYMBOL};
        return s;
    }
    void On(int s, const Classes& cls, Action a, int arg)
    {
        for (int c = 0; c < CC_COUNT; ++c)
            if (cls.Has(c))
                m_Table[s][c] = {a, static_cast<uint8_t>(arg)};
    }
    // Every class but the end of input and the bad bytes.
    void OnAnyByte(int s, Action a, int arg)
    {
        for (int c = 0; c < CC_END; ++c)
            m_Table[s][c] = {a, static_cast<uint8_t>(arg)};
    }
    void OnAll(int s, Action a, int arg)
    {
        for (int c = 0; c < CC_COUNT; ++c)
            m_Table[s][c] = {a, static_cast<uint8_t>(arg)};
    }

    // A number of a vector or range: optional sign, digits, optionally "."
    // with an optional "+" and digits, optionally an exponent. Entered from
    // `entries` on a sign or digit; after it, spaces may stand, then
    // `separator` leads to `next` (when next >= 0) or `closer` accepts
    // `kind`.
    void Number(std::initializer_list<int> entries, char separator, int next, char closer,
                int kind);
    // An integer of a point or rectangle, entered from `entry` (which
    // allows spaces); "," leads to `next` (when next >= 0), ")" accepts
    // `kind` (when kind >= 0).
    void ParenInteger(int entry, int next, int kind);
    // A cast word: from `entry`, the letters of `word` then spaces and ")".
    void CastWord(int entry, const char* word, int kind);

    Transition m_Table[kMaxStates][CC_COUNT];
    int m_nStates = 0;
    int m_nStart = 0;
};

void Automaton::Number(std::initializer_list<int> entries, char separator, int next, char closer,
                       int kind)
{
    const Classes digit{CC_DIGIT};
    const Classes sign = Chars("+-");
    const Classes expo = Letter('E');
    const Classes space{CC_SPACE};
    int sSign = NewState();
    int sInt = NewState();
    int sDot = NewState();
    int sDotPlus = NewState();
    int sFrac = NewState();
    int sExp = NewState();
    int sExpSign = NewState();
    int sExpDig = NewState();
    int sTrail = NewState();
    for (int e : entries) {
        On(e, sign, ACT_APPEND, sSign);
        On(e, digit, ACT_APPEND, sInt);
    }
    On(sSign, digit, ACT_APPEND, sInt);
    On(sInt, digit, ACT_APPEND, sInt);
    On(sInt, Chars("."), ACT_APPEND, sDot);
    On(sInt, expo, ACT_APPEND, sExp);
    On(sDot, Chars("+"), ACT_APPEND, sDotPlus);
    On(sDot, digit, ACT_APPEND, sFrac);
    On(sDotPlus, digit, ACT_APPEND, sFrac);
    On(sFrac, digit, ACT_APPEND, sFrac);
    On(sFrac, expo, ACT_APPEND, sExp);
    On(sExp, sign, ACT_APPEND, sExpSign);
    On(sExp, digit, ACT_APPEND, sExpDig);
    On(sExpSign, digit, ACT_APPEND, sExpDig);
    On(sExpDig, digit, ACT_APPEND, sExpDig);
    for (int s : {sInt, sFrac, sExpDig, sTrail}) {
        On(s, space, ACT_APPEND, sTrail);
        if (next >= 0) {
            const char sep[2] = {separator, 0};
            On(s, Chars(sep), ACT_APPEND, next);
        } else {
            const char close[2] = {closer, 0};
            On(s, Chars(close), ACT_ACCEPT_WITH, kind);
        }
    }
}

void Automaton::ParenInteger(int entry, int next, int kind)
{
    const Classes digit{CC_DIGIT};
    const Classes space{CC_SPACE};
    int sSign = NewState();
    int sDig = NewState();
    int sTrail = NewState();
    On(entry, space, ACT_APPEND, entry);
    On(entry, Chars("+-"), ACT_APPEND, sSign);
    On(entry, digit, ACT_APPEND, sDig);
    On(sSign, digit, ACT_APPEND, sDig);
    On(sDig, digit, ACT_APPEND, sDig);
    for (int s : {sDig, sTrail}) {
        On(s, space, ACT_APPEND, sTrail);
        if (next >= 0)
            On(s, Chars(","), ACT_APPEND, next);
        if (kind >= 0)
            On(s, Chars(")"), ACT_ACCEPT_WITH, kind);
    }
}

void Automaton::CastWord(int entry, const char* word, int kind)
{
    int s = entry;
    for (const char* p = word; *p; ++p) {
        int n = NewState();
        On(s, Letter(*p), ACT_APPEND, n);
        s = n;
    }
    On(s, Classes{CC_SPACE}, ACT_APPEND, s);
    On(s, Chars(")"), ACT_ACCEPT_WITH, kind);
}

Automaton::Automaton()
{
    const Classes letters = LetterClasses() | Chars("_");
    const Classes digit{CC_DIGIT};
    const Classes blank{CC_SPACE, CC_TAB, CC_CR, CC_LF};
    const Classes expo = Letter('E');
    const Classes fsuffix = Letter('F');

    m_nStart = NewState();
    int sName = NewState();
    int sInt = NewState();
    int sPlus = NewState();
    int sMinus = NewState();
    int sPlusInt = NewState();
    int sMinusInt = NewState();
    int sDot = NewState();
    int sDotPlus = NewState();
    int sFrac = NewState();
    int sExp = NewState();
    int sExpSign = NewState();
    int sExpDig = NewState();
    int sString = NewState();
    int sQuote = NewState();
    int sSlash = NewState();
    int sLineComment = NewState();
    int sBlockComment = NewState();
    int sBlockStar = NewState();
    int sParen = NewState();
    int sVector = NewState();
    int sBracket = NewState();
    int sBracketSpace = NewState();

    // Start of a token.
    const int S = m_nStart;
    On(S, blank, ACT_SKIP, S);
    On(S, letters, ACT_APPEND, sName);
    On(S, digit, ACT_APPEND, sInt);
    On(S, Chars("+"), ACT_APPEND, sPlus);
    On(S, Chars("-"), ACT_APPEND, sMinus);
    On(S, Chars("\""), ACT_SKIP, sString);
    On(S, Chars("("), ACT_APPEND, sParen);
    On(S, Chars("<"), ACT_APPEND, sVector);
    On(S, Chars("["), ACT_APPEND, sBracket);
    On(S, Chars("="), ACT_ACCEPT_WITH, BTOK_EQUALS);
    On(S, Chars("]"), ACT_ACCEPT_WITH, BTOK_TAGCLOSE);
    On(S, Chars("/"), ACT_APPEND, sSlash);
    On(S, Classes{CC_END}, ACT_ACCEPT_KEEP, BTOK_END);

    // Names: letters, digits and "_".
    OnAll(sName, ACT_ACCEPT_KEEP, BTOK_NAME);
    On(sName, letters | digit, ACT_APPEND, sName);

    // Unsigned digits: a letter makes the whole token a name.
    OnAll(sInt, ACT_ACCEPT_KEEP, BTOK_INT);
    On(sInt, digit, ACT_APPEND, sInt);
    On(sInt, Chars("."), ACT_APPEND, sDot);
    On(sInt, letters, ACT_APPEND, sName);

    // Signed integers: a digit must follow the sign; "e" starts an exponent.
    On(sPlus, digit, ACT_APPEND, sPlusInt);
    On(sMinus, digit, ACT_APPEND, sMinusInt);
    OnAll(sPlusInt, ACT_ACCEPT_KEEP, BTOK_INT);
    OnAll(sMinusInt, ACT_ACCEPT_KEEP, BTOK_NEGINT);
    for (int s : {sPlusInt, sMinusInt}) {
        On(s, digit, ACT_APPEND, s);
        On(s, Chars("."), ACT_APPEND, sDot);
        On(s, expo, ACT_APPEND, sExp);
    }

    // Reals: "." then an optional "+" and at least one digit; then an
    // optional exponent; "f" makes a float literal.
    On(sDot, Chars("+"), ACT_APPEND, sDotPlus);
    On(sDot, digit, ACT_APPEND, sFrac);
    On(sDotPlus, digit, ACT_APPEND, sFrac);
    OnAll(sFrac, ACT_ACCEPT_KEEP, BTOK_REAL);
    On(sFrac, digit, ACT_APPEND, sFrac);
    On(sFrac, expo, ACT_APPEND, sExp);
    On(sFrac, fsuffix, ACT_ACCEPT_WITH, BTOK_FLOAT);
    On(sExp, Chars("+-"), ACT_APPEND, sExpSign);
    On(sExp, digit, ACT_APPEND, sExpDig);
    On(sExpSign, digit, ACT_APPEND, sExpDig);
    OnAll(sExpDig, ACT_ACCEPT_KEEP, BTOK_REAL);
    On(sExpDig, digit, ACT_APPEND, sExpDig);
    On(sExpDig, fsuffix, ACT_ACCEPT_WITH, BTOK_FLOAT);

    // Strings: a doubled quote stands for one quote; no line breaks.
    OnAnyByte(sString, ACT_APPEND, sString);
    On(sString, Classes{CC_LF, CC_CR}, ACT_FAIL, FAIL_BAD_SYMBOL);
    On(sString, Chars("\""), ACT_SKIP, sQuote);
    OnAll(sQuote, ACT_ACCEPT_KEEP, BTOK_STRING);
    On(sQuote, Chars("\""), ACT_APPEND, sString);

    // Comments. A line comment runs up to the line feed and is gathered
    // like a token; a block comment is passed over up to "*/" and must be
    // closed before the end of the input.
    On(sSlash, Chars("/"), ACT_APPEND, sLineComment);
    On(sSlash, Chars("*"), ACT_SKIP, sBlockComment);
    OnAnyByte(sLineComment, ACT_APPEND, sLineComment);
    On(sLineComment, Classes{CC_LF, CC_END}, ACT_ACCEPT_KEEP, BTOK_SKIP);
    OnAnyByte(sBlockComment, ACT_SKIP, sBlockComment);
    On(sBlockComment, Chars("*"), ACT_SKIP, sBlockStar);
    On(sBlockComment, Classes{CC_END}, ACT_FAIL, FAIL_OPEN_COMMENT);
    OnAnyByte(sBlockStar, ACT_SKIP, sBlockComment);
    On(sBlockStar, Chars("*"), ACT_SKIP, sBlockStar);
    On(sBlockStar, Chars("/"), ACT_ACCEPT_DROP, BTOK_SKIP);
    On(sBlockStar, Classes{CC_END}, ACT_FAIL, FAIL_OPEN_COMMENT);

    // "(": a cast word, or two or four integers.
    CastWord(sParen, "DWORD", BTOK_DWORDCAST);
    CastWord(sParen, "FLOAT", BTOK_FLOATCAST);
    CastWord(sParen, "BYTE", BTOK_BYTECAST);
    int sComma2 = NewState();
    int sComma3 = NewState();
    int sComma4 = NewState();
    ParenInteger(sParen, sComma2, -1);
    ParenInteger(sComma2, sComma3, BTOK_POINT);
    ParenInteger(sComma3, sComma4, -1);
    ParenInteger(sComma4, -1, BTOK_RECT);

    // "<": three numbers.
    int sVec2 = NewState();
    int sVec3 = NewState();
    On(sVector, Classes{CC_SPACE}, ACT_APPEND, sVector);
    On(sVec2, Classes{CC_SPACE}, ACT_APPEND, sVec2);
    On(sVec3, Classes{CC_SPACE}, ACT_APPEND, sVec3);
    Number({sVector}, ',', sVec2, 0, 0);
    Number({sVec2}, ',', sVec3, 0, 0);
    Number({sVec3}, 0, -1, '>', BTOK_VECTOR);

    // "[": a range when a number follows (spaces allowed before it),
    // else the opener of a tag header, with that byte left for the name.
    int sRange2 = NewState();
    OnAll(sBracket, ACT_ACCEPT_KEEP, BTOK_TAGOPEN);
    On(sBracket, Classes{CC_SPACE}, ACT_APPEND, sBracketSpace);
    On(sBracketSpace, Classes{CC_SPACE}, ACT_APPEND, sBracketSpace);
    On(sRange2, Classes{CC_SPACE}, ACT_APPEND, sRange2);
    Number({sBracket, sBracketSpace}, ',', sRange2, 0, 0);
    Number({sRange2}, 0, -1, ']', BTOK_RANGE);

    // Bytes that may not appear anywhere.
    for (int s = 0; s < m_nStates; ++s)
        m_Table[s][CC_BAD] = {ACT_FAIL, FAIL_BAD_SYMBOL};
}

const ClassTable& Classes256()
{
    static const ClassTable s_Classes;
    return s_Classes;
}

const Automaton& TheAutomaton()
{
    static const Automaton s_Automaton;
    return s_Automaton;
}

// ---------------------------------------------------------------------------
// Reserved words: a keyword table of two entries, matched exactly.

struct ReservedWord {
    const char* pszWord;  // first field: the key text
    int nKind;
    int nValue;
};

class ReservedWords {
public:
    ReservedWords()
        : m_Table(&zHashTable::CompareRecordKeys, 2, &zHashTable::HashRecordKey, ZCOLL_OWNS,
                  ZHASH_APPEND)
    {
        m_Table.Insert(new ReservedWord{"TRUE", BTOK_BOOL, 1});
        m_Table.Insert(new ReservedWord{"FALSE", BTOK_BOOL, 0});
    }
    const ReservedWord* Find(const char* word) const
    {
        ReservedWord key{word, 0, 0};
        return m_Table.Find(&key);
    }

private:
    zGHashTable<ReservedWord> m_Table;
};

const ReservedWords& TheReservedWords()
{
    static const ReservedWords s_Words;
    return s_Words;
}

}  // namespace

void ButeLexer::Reset(const unsigned char* pData, size_t nLength)
{
    m_pData = pData;
    m_nLength = pData ? nLength : 0;
    m_nPos = 0;
    m_nLookahead = -1;
    m_bPrevLineFeed = true;
    m_nLine = 0;
    m_nKind = BTOK_END;
    m_nValue = 0;
    m_nTextLength = 0;
    m_pszError = nullptr;
    m_szText[0] = 0;
}

int ButeLexer::ReadByte()
{
    int c = (m_nPos < m_nLength) ? m_pData[m_nPos++] : kEndOfInput;
    if (c == 0) {
        // A NUL ends the input: nothing after it is read.
        m_nLength = m_nPos;
        c = kEndOfInput;
    }
    if (m_bPrevLineFeed)
        ++m_nLine;
    m_bPrevLineFeed = (c == '\n');
    return c;
}

bool ButeLexer::Next()
{
    const ClassTable& classes = Classes256();
    const Automaton& dfa = TheAutomaton();
    if (m_nLookahead < 0)
        m_nLookahead = ReadByte();

    int state = dfa.Start();
    m_nTextLength = 0;
    m_nValue = 0;
    for (;;) {
        int c = m_nLookahead;
        const Transition& t = dfa.At(state, classes.cls[c]);
        switch (t.action) {
        case ACT_APPEND:
        case ACT_ACCEPT_WITH:
            if (m_nTextLength >= kMaxTokenText) {
                m_szText[m_nTextLength] = 0;
                m_pszError = kTooLongMessage;
                return false;
            }
            m_szText[m_nTextLength++] = static_cast<char>(c);
            m_nLookahead = ReadByte();
            if (t.action == ACT_APPEND) {
                state = t.arg;
                continue;
            }
            break;
        case ACT_SKIP:
            m_nLookahead = ReadByte();
            state = t.arg;
            continue;
        case ACT_ACCEPT_DROP: m_nLookahead = ReadByte(); break;
        case ACT_ACCEPT_KEEP: break;
        default:
            m_szText[m_nTextLength] = 0;
            m_pszError = kFailMessages[t.arg < 2 ? t.arg : 0];
            return false;
        }

        // A token was accepted.
        m_szText[m_nTextLength] = 0;
        if (t.arg == BTOK_SKIP) {
            state = dfa.Start();
            m_nTextLength = 0;
            continue;
        }
        m_nKind = t.arg;
        if (m_nKind == BTOK_NAME) {
            if (const ReservedWord* w = TheReservedWords().Find(m_szText)) {
                m_nKind = w->nKind;
                m_nValue = w->nValue;
            }
        }
        return true;
    }
}
