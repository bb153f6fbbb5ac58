// The word splitter's grammar.
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Statements = std::vector<std::vector<std::string>>;

Statements Split(engine::Engine& eng, const char* text, uint32_t* pLast = nullptr)
{
    Statements out;
    CWordList list;
    WordListBegin(&list, text);
    uint32_t r;
    while ((r = eng.Utility()->SplitWords(&list)) == SPLIT_OK) {
        out.emplace_back(list.m_Words, list.m_Words + list.m_nWords);
    }
    if (pLast != nullptr)
        *pLast = r;
    return out;
}

TEST(WordSplitter, Grammar)
{
    engine::Engine eng;
    const struct {
        const char* text;
        Statements expected;
    } cases[] = {
        {"", {}},
        {" ; ;; ", {}},
        {"MSG door open", {{"MSG", "door", "open"}}},
        {"  a\tb  ;c ", {{"a", "b"}, {"c"}}},
        {"MSG (door1 door2) (trigger; now)", {{"MSG", "door1 door2", "trigger; now"}}},
        {"RAND 0.5 (MSG a (b c)) (DELAY 1 (MSG x y))",
         {{"RAND", "0.5", "MSG a (b c)", "DELAY 1 (MSG x y)"}}},
        {"say \"hello; there\" x", {{"say", "hello; there", "x"}}},
        {"a (unclosed ; group", {{"a", "unclosed ; group"}}},
        {"a \"open quote", {{"a", "open quote"}}},
        {"() \"\"", {{"", ""}}},
        {"x;y;z", {{"x"}, {"y"}, {"z"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(eng, c.text), c.expected) << c.text;
    }
}

TEST(WordSplitter, KeepsTheFirst64WordsAndRefusesOverlongStatements)
{
    engine::Engine eng;
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += "w" + std::to_string(i) + " ";
    text += "; next";
    Statements s = Split(eng, text.c_str());
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[0].size(), 64u);
    EXPECT_EQ(s[0][63], "w63");
    EXPECT_EQ(s[1], std::vector<std::string>{"next"});

    const std::string huge(CWordList::kTextSize + 10, 'q');
    uint32_t last = SPLIT_OK;
    s = Split(eng, (huge + "; after").c_str(), &last);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(last, SPLIT_TOOLONG);
}

// Every word and its terminator fit the text buffer, or the statement is
// refused: a word that fills the buffer to its last byte followed by an
// empty word has no room for the empty word's terminator.
TEST(WordSplitter, WordsAndTerminatorsFitOrTheStatementIsRefused)
{
    engine::Engine eng;
    const std::string fill(CWordList::kTextSize - 1, 'k');
    const std::string almost(CWordList::kTextSize - 2, 'k');
    const struct {
        std::string text;
        uint32_t last;
        size_t words;
    } cases[] = {
        {fill, SPLIT_END, 1},
        {fill + " \"\"", SPLIT_TOOLONG, 0},
        {fill + " ()", SPLIT_TOOLONG, 0},
        {fill + " x", SPLIT_TOOLONG, 0},
        {almost + " \"\"", SPLIT_END, 2},
        {almost + " \"\" \"\"", SPLIT_TOOLONG, 0},
    };
    for (const auto& c : cases) {
        uint32_t last = SPLIT_OK;
        const Statements s = Split(eng, c.text.c_str(), &last);
        EXPECT_EQ(last, c.last) << c.text.substr(c.text.size() - 8);
        EXPECT_EQ(s.empty() ? 0u : s[0].size(), c.words) << c.text.substr(c.text.size() - 8);
    }
}

}  // namespace
