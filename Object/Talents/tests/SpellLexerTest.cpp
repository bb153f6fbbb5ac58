// The talent-definition lexer: token forms, classes and the keyword table.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Talents/SpellParser.h"

namespace {

struct Tok {
    int nClass;
    std::string text;
    int nValue = 0;
    bool operator==(const Tok& o) const
    {
        return nClass == o.nClass && text == o.text && nValue == o.nValue;
    }
};

std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    return os << '{' << t.nClass << ",\"" << t.text << "\"," << t.nValue << '}';
}

constexpr int kBad = -1;  // the lexer reported a bad symbol

// Every token of `text` up to the end token or a bad symbol.
std::vector<Tok> Lex(const std::string& text, std::string* pError = nullptr, int* pLines = nullptr)
{
    std::istringstream in(text);
    CSpellParser parser;
    parser.SetStream(&in);
    parser.Reset();
    parser.NextChar();
    std::vector<Tok> tokens;
    for (int guard = 0; guard < 1000; ++guard) {
        if (!parser.NextToken()) {
            tokens.push_back({kBad, ""});
            break;
        }
        tokens.push_back({parser.TokenClass(), parser.TokenText(), parser.TokenValue()});
        if (parser.TokenClass() == SPTOK_EOF)
            break;
    }
    if (pError)
        *pError = parser.GetLastError();
    if (pLines)
        *pLines = parser.GetLineNumber();
    return tokens;
}

const Tok kEnd{SPTOK_EOF, ""};
const Tok kBadTok{kBad, ""};

}  // namespace

TEST(SpellLexer, TokenForms)
{
    struct Case {
        const char* text;
        std::vector<Tok> tokens;
    };
    const Case cases[] = {
        {"NAME = \"Fire\"\n", {{16, "NAME"}, {3, "="}, {7, "Fire"}, kEnd}},
        // Keywords are case-sensitive.
        {"name Name\n", {{2, "name"}, {2, "Name"}, kEnd}},
        // A totem line with and without blanks gives the same tokens.
        {"TOTEM_TYPE=FIRE,3\n",
         {{24, "TOTEM_TYPE"}, {3, "="}, {23, "FIRE", 0}, {26, ","}, {4, "3"}, kEnd}},
        {"TOTEM_TYPE = FIRE , 3\n",
         {{24, "TOTEM_TYPE"}, {3, "="}, {23, "FIRE", 0}, {26, ","}, {4, "3"}, kEnd}},
        {"ICE NO_TOTEM\n", {{23, "ICE", 9}, {23, "NO_TOTEM", 11}, kEnd}},
        // A real followed by a blank must go on with a comma.
        {"PHASE_LENGTH 2.5\n", {{20, "PHASE_LENGTH"}, {6, "2.5"}, kEnd}},
        {"PHASE_LENGTH 2.5 \n", {{20, "PHASE_LENGTH"}, kBadTok}},
        {"7\t8\n", {{4, "7"}, {4, "8"}, kEnd}},
        // Integers carry value 1 when negative; reals with point and/or exponent.
        {"-5\n+7\n1e5\n2.5E-3\n1.+5\n",
         {{4, "-5", 1}, {4, "+7", 0}, {6, "1e5"}, {6, "2.5E-3"}, {6, "1.+5"}, kEnd}},
        {"1.+\n", {kBadTok}},
        // Digits and a bare point are a real (the writer's "500000.").
        {"5.\n500000.\n-3.e2\n", {{6, "5."}, {6, "500000."}, {6, "-3.e2", 1}, kEnd}},
        {"500000., 0x1\n", {{50, "500000., 0x1"}, kEnd}},
        {"<500000., 1., -2.>\n", {{8, "<500000., 1., -2.>"}, kEnd}},
        {"-5 +7\n", {kBadTok}},
        {"12abc\n", {{4, "12"}, {2, "abc"}, kEnd}},
        // Hexadecimal and number-hex pairs (blanks around the comma kept).
        {"0x1F 0XAb\n", {{51, "0x1F"}, {51, "0XAb"}, kEnd}},
        {"1.5, 0x1f\n", {{50, "1.5, 0x1f"}, kEnd}},
        {"1.5 ,0x1f\n", {{50, "1.5 ,0x1f"}, kEnd}},
        {"-2,0x0\n", {{50, "-2,0x0"}, kEnd}},
        {"1.5, 2.5\n", {kBadTok}},
        {"0x\n", {kBadTok}},
        {"-0x1\n", {{4, "-0", 1}, {2, "x1"}, kEnd}},
        // Vectors: three or four numbers, blanks but no tabs.
        {"<1.0, 2.0, 3.0>\n", {{8, "<1.0, 2.0, 3.0>"}, kEnd}},
        {"< 1 ,2, -3e2 >\n", {{8, "< 1 ,2, -3e2 >"}, kEnd}},
        {"<1, 2, 3, 4>\n", {{49, "<1, 2, 3, 4>"}, kEnd}},
        {"<1,\t2, 3>\n", {kBadTok}},
        {"<1, 2>\n", {kBadTok}},
        {"<1, 2, 3, 4, 5>\n", {kBadTok}},
        // Strings: doubled quotes, tabs kept, no line break inside.
        {"\"a\"\"b\"\n", {{7, "a\"b"}, kEnd}},
        {"\"a\tb\"\n", {{7, "a\tb"}, kEnd}},
        {"\"abc\nd\"\n", {kBadTok}},
        {"\"\"\n", {{7, ""}, kEnd}},
        // Comments and bad symbols.
        {"// c\n/* b\n c */ END_SPELL // x\n", {{10, "END_SPELL"}, kEnd}},
        {"/* never closed\n", {kBadTok}},
        {"/x\n", {kBadTok}},
        {"a\n", {kBadTok}},
        {".5\n", {kBadTok}},
        {"- 5\n", {kBadTok}},
        {"# \n", {kBadTok}},
        // A last line without a line feed is not delivered.
        {"BEGIN_SPELL\nEND_SPELL", {{9, "BEGIN_SPELL"}, kEnd}},
        {"", {kEnd}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lex(c.text), c.tokens) << "text: " << c.text;
}

TEST(SpellLexer, BadSymbolMessageNamesTheLine)
{
    std::string error;
    Lex("NAME\n\n  $\n", &error);
    EXPECT_EQ(error, "SpellParser (3):  Bad symbol encountered.");
}

TEST(SpellLexer, LongLinesAreSplitNotOverrun)
{
    // A 300-character line is a 255-character line and a 45-character line.
    int nLines = 0;
    std::vector<Tok> tokens = Lex(std::string(300, 'a') + "\n", nullptr, &nLines);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], (Tok{SPTOK_IDENT, std::string(255, 'a')}));
    EXPECT_EQ(tokens[1], (Tok{SPTOK_IDENT, std::string(45, 'a')}));
    EXPECT_EQ(nLines, 2);
    // A string cut by the split has lost its closing quote: a bad symbol.
    EXPECT_EQ(Lex("\"" + std::string(400, 'x') + "\"\n"), std::vector<Tok>{kBadTok});
    // Exactly 255 characters stay one line.
    Lex(std::string(255, 'b') + "\nEND_SPELL\n", nullptr, &nLines);
    EXPECT_EQ(nLines, 2);
}

TEST(SpellLexer, KeywordTableHoldsEveryWordOnce)
{
    std::set<std::string> seen;
    const CReservedWords::CReservedWord* pWords = CReservedWords::Words();
    for (int i = 0; i < CReservedWords::kNumWords; ++i) {
        const CReservedWords::CReservedWord* pFound = CReservedWords::Find(pWords[i].m_pszWord);
        ASSERT_NE(pFound, nullptr) << pWords[i].m_pszWord;
        EXPECT_EQ(pFound, &pWords[i]);
        EXPECT_TRUE(seen.insert(pWords[i].m_pszWord).second) << pWords[i].m_pszWord;
    }
    EXPECT_EQ(seen.size(), 106u);
    const struct {
        const char* word;
        int nClass, nValue;
    } samples[] = {{"SUPRESS", 15, 12},
                   {"SOLID", 42, 3},
                   {"HIDDEN", 42, 3},
                   {"RESOLUTION_ID", 77, 0},
                   {"TARGET_HEALTH_COST", 58, 3},
                   {"TRUE", 19, 1},
                   {"CONE", 21, 5},
                   {"LINE", 52, 2}};
    for (const auto& s : samples) {
        const CReservedWords::CReservedWord* p = CReservedWords::Find(s.word);
        ASSERT_NE(p, nullptr) << s.word;
        EXPECT_EQ(p->m_nClass, s.nClass) << s.word;
        EXPECT_EQ(p->m_nValue, s.nValue) << s.word;
    }
    EXPECT_EQ(CReservedWords::Find("Supress"), nullptr);
}
