#pragma once
// Reader of the talent-definition text.
//
// One CSpellParser lives on its caller's stack for one parse. The caller sets
// the input stream and the prototype definition (whose CreateNew makes each
// new definition), calls Reset() and then Parse(). After every complete
// "BEGIN_SPELL" ... "END_SPELL" block the callback gets the definition; it
// returns true to decline it (the reader then destroys it) and false to take
// it (the callee owns it from then on). The reader stops at the first error;
// the definition under construction at that moment is destroyed, so a
// definition is handed over complete or not at all.
//
// Bounds: an input line is read in pieces of at most kMaxLineLength
// characters (a longer line becomes several lines); a definition may hold at
// most kMaxPhases phases, a phase at most kMaxPhaseBlocks effect blocks and
// kMaxPhaseBlocks FX blocks, and an FX block at most kMaxFxParams parameters.
// A text beyond these bounds is refused through the error path.
#include <cstdint>
#include <istream>

#include "Talents/BaseEffect.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellLexer.h"

class CSpellParser {
public:
    // Returns true to decline the definition (the reader destroys it),
    // false to take it.
    typedef bool (*SpellDefCallback)(CBaseSpellDef* pDef, void* pUserData);

    static constexpr int kMaxLineLength = 255;
    static constexpr int kMaxTokenLength = 255;
    static constexpr int kMaxErrorLength = 255;
    // A talent's phase index travels to clients as one byte.
    static constexpr int kMaxPhases = 255;
    static constexpr int kMaxPhaseBlocks = 255;
    static constexpr int kMaxFxParams = 255;

    CSpellParser();
    ~CSpellParser();

    CSpellParser(const CSpellParser&) = delete;
    CSpellParser& operator=(const CSpellParser&) = delete;

    void SetStream(std::istream* pStream) { m_pStream = pStream; }
    void SetPrototype(const CBaseSpellDef* pPrototype) { m_pPrototype = pPrototype; }
    void SetCallback(SpellDefCallback pCallback, void* pUserData)
    {
        m_pCallback = pCallback;
        m_pUserData = pUserData;
    }

    // Line counter 0, token cleared, line buffer emptied.
    void Reset();
    // Reads every definition of the stream. False on the first error, and
    // for a text that holds no definition at all.
    bool Parse();

    // The most recent message of the reader or the lexer ("" until one).
    const char* GetLastError() const { return m_szError; }
    int GetLineNumber() const { return m_nLine; }

    // Lexer (also used by the tests). NextToken skips blanks and comments and
    // makes the next token current; false after a bad symbol.
    void NextChar();
    bool NextToken();
    uint16_t TokenClass() const { return m_nTokenClass; }
    uint16_t TokenValue() const { return m_nTokenValue; }
    const char* TokenText() const { return m_szToken; }

    // Formats a message (cut to kMaxErrorLength characters) into the last
    // error text.
    void ReportSpellParseError(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

private:
    // Each reader fills the record it is given; on failure the caller
    // destroys that record (nothing half-read is ever attached).
    bool ParseSpell(CBaseSpellDef& def);
    bool ParseSpellKey(CBaseSpellDef& def);
    bool ParsePhase(CBaseSpellDef::Phase& phase);
    bool ParseFx(CBaseSpellDef::Fx& fx);
    bool ParseFxParam(CBaseSpellDef::Id& param);
    bool ParseEffect(CBaseSpellDef::Phase& phase, int nType);
    bool ReadEffectValue(EEffectParamForm eForm, SEffectParamValue& value);

    // Reads the next token and checks its class; reports the formatting
    // error when it differs.
    bool Expect(uint16_t nClass);
    void ReportFormatError(uint16_t nExpected);
    bool ReportTooMany(const char* pszWhat, int nLimit);
    bool ReportOutOfMemory();
    // A copy of the current token's text held by the definition being read
    // (the pool takes it only with the definition); nullptr when out of memory.
    const char* HoldToken();

    // Lexer helpers.
    bool BadSymbol();
    void Keep(char c);
    void KeepAndAdvance();
    bool ScanNumber();
    bool ScanVector();
    bool ScanString();
    bool ScanIdentifier();
    bool ReadLine();

    std::istream* m_pStream = nullptr;
    const CBaseSpellDef* m_pPrototype = nullptr;
    SpellDefCallback m_pCallback = nullptr;
    void* m_pUserData = nullptr;
    CBaseSpellDef* m_pDef = nullptr;  // the definition being read

    // Lexer state.
    int m_nLine = 0;
    char m_cChar = 0;
    bool m_bEndOfInput = false;
    char m_LineBuf[kMaxLineLength + 2] = {};
    int m_nLineLen = 0;
    int m_nLinePos = -1;  // -1: no line buffered
    uint16_t m_nTokenClass = SPTOK_WHITE;
    uint16_t m_nTokenValue = 0;
    int m_nTokenLen = 0;
    char m_szToken[kMaxTokenLength + 1] = {};

    char m_szError[kMaxErrorLength + 1] = {};
};
