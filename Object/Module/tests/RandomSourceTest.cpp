// Every random draw of the module goes through the runtime's 15-bit generator
// (crt::Rand, 0 to 32767), which the engine seeds at each world start: the C
// library's rand() has another range (2^31 - 1 here) and is seeded by nobody,
// so a chance compared with rand() / 32767 never holds and a run cannot be
// repeated. No source of Object/ calls rand() or srand().
#include "Module/tests/SourceLines.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Whether the code calls the C library's generator.
bool CallsCRandom(const std::string& sCode)
{
    static const std::regex kCall(R"((^|[^A-Za-z0-9_])s?rand\s*\()");
    return std::regex_search(sCode, kCall);
}

TEST(RandomSource, FindsCallsOfTheCLibraryGenerator)
{
    const struct {
        const char* sLine;
        bool bCalls;
    } kCases[] = {
        {"int n = std::rand() % 3;", true},
        {"float r = rand() / 32767.0f;", true},
        {"::rand ();", true},
        {"std::srand(7);", true},
        {"int n = crt::Rand() % 3;", false},
        {"int n = GetRandom(4);", false},
        {"Strand(x);", false},
        {"// rand() modulo the word count", false},
        {"int n = 1; /* rand() */ int m = 2;", false},
        {"Print(\"rand() is banned\");", false},
        {"char c = '\\''; int k = rand();", true},
    };
    for (const auto& c : kCases) {
        bool bInBlock = false;
        EXPECT_EQ(CallsCRandom(source_lines::CodeOf(c.sLine, &bInBlock)), c.bCalls) << c.sLine;
    }
    // A block comment that spans lines hides the calls inside it.
    bool bInBlock = false;
    EXPECT_FALSE(CallsCRandom(source_lines::CodeOf("/* a draw:", &bInBlock)));
    EXPECT_FALSE(CallsCRandom(source_lines::CodeOf("   rand() */ int x;", &bInBlock)));
    EXPECT_FALSE(bInBlock);
}

TEST(RandomSource, NoSourceOfTheModuleCallsTheCLibraryGenerator)
{
    std::vector<std::string> calls;
    bool bInBlock = false;
    std::string sFile;
    const int nFiles = source_lines::ForEachLine(
        "", true, [&](const std::string& sPath, int nLine, const std::string& sLine) {
            if (sPath != sFile) {
                sFile = sPath;
                bInBlock = false;
            }
            if (CallsCRandom(source_lines::CodeOf(sLine, &bInBlock)))
                calls.push_back(sPath + ":" + std::to_string(nLine) + ": " + sLine);
        });
    // The walk found the module's sources: a wrong folder must not pass.
    EXPECT_GT(nFiles, 100);
    std::string sAll;
    for (const std::string& s : calls)
        sAll += s + "\n";
    EXPECT_TRUE(calls.empty()) << "use crt::Rand instead:\n" << sAll;
}

}  // namespace
