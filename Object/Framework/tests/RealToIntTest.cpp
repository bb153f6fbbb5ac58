// The saturating conversion of reals to integers, and the check that the
// module's sources convert reals to integers only through it.
#include "Framework/RealToInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Each input with what it gives for the 8-, 16- and 32-bit targets, signed
// and unsigned.
struct Case {
    double dValue;
    int8_t n8;
    uint8_t u8;
    int16_t n16;
    uint16_t u16;
    int32_t n32;
    uint32_t u32;
};

TEST(RealToIntTest, TruncatesInRangeAndSaturatesBeyondIt)
{
    const double k2To31 = 2147483648.0;
    const Case cases[] = {
        {0.5, 0, 0, 0, 0, 0, 0},
        {-0.5, 0, 0, 0, 0, 0, 0},
        {k2To31, 127, 255, 32767, 65535, INT32_MAX, 2147483648u},
        {-k2To31 - 1.0, -128, 0, -32768, 0, INT32_MIN, 0},
        {1e30, 127, 255, 32767, 65535, INT32_MAX, UINT32_MAX},
        {-1e30, -128, 0, -32768, 0, INT32_MIN, 0},
        {kInf, 127, 255, 32767, 65535, INT32_MAX, UINT32_MAX},
        {-kInf, -128, 0, -32768, 0, INT32_MIN, 0},
        {std::nan(""), 0, 0, 0, 0, 0, 0},
        {-std::nan(""), 0, 0, 0, 0, 0, 0},
        // The ends of each range and just past them.
        {127.9, 127, 127, 127, 127, 127, 127},
        {-128.9, -128, 0, -128, 0, -128, 0},
        {255.5, 127, 255, 255, 255, 255, 255},
        {-129.0, -128, 0, -129, 0, -129, 0},
        {65535.99, 127, 255, 32767, 65535, 65535, 65535},
        {2147483647.5, 127, 255, 32767, 65535, INT32_MAX, 2147483647u},
        {4294967295.5, 127, 255, 32767, 65535, INT32_MAX, UINT32_MAX},
        {-7.9, -7, 0, -7, 0, -7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dValue);
        EXPECT_EQ(RealToInt<int8_t>(c.dValue), c.n8);
        EXPECT_EQ(RealToInt<uint8_t>(c.dValue), c.u8);
        EXPECT_EQ(RealToInt<int16_t>(c.dValue), c.n16);
        EXPECT_EQ(RealToInt<uint16_t>(c.dValue), c.u16);
        EXPECT_EQ(RealToInt<int32_t>(c.dValue), c.n32);
        EXPECT_EQ(RealToInt<uint32_t>(c.dValue), c.u32);
        // A float input gives the same where the value is a float too.
        const float f = static_cast<float>(c.dValue);
        if (static_cast<double>(f) == c.dValue || std::isnan(c.dValue)) {
            EXPECT_EQ(RealToInt<int8_t>(f), c.n8);
            EXPECT_EQ(RealToInt<uint16_t>(f), c.u16);
            EXPECT_EQ(RealToInt<int32_t>(f), c.n32);
        }
    }
}

TEST(RealToIntTest, LargestIntegerHeldAsFloatGivesTheLimit)
{
    // 2147483647 held in a float is 2^31, one past the 32-bit range.
    const float fHealth = 2147483647.0f;
    EXPECT_EQ(RealToInt<int32_t>(fHealth), INT32_MAX);
    EXPECT_EQ(RealToInt<int64_t>(fHealth), 2147483648LL);
    EXPECT_EQ(RealToInt<int64_t>(1e30), INT64_MAX);
    EXPECT_EQ(RealToInt<uint64_t>(-1e30), 0u);
    EXPECT_EQ(RealToInt<uint64_t>(1.8446744073709552e19), UINT64_MAX);
    static_assert(RealToInt<int16_t>(1e9f) == INT16_MAX);
}

// ---------------------------------------------------------------------------
// No raw conversions in the module's sources

// The argument of the cast that starts at the opening parenthesis at i (to
// the end of the line when it does not close there).
std::string CastArgument(const std::string& sLine, size_t i)
{
    int nDepth = 0;
    for (size_t j = i; j < sLine.size(); ++j) {
        if (sLine[j] == '(')
            ++nDepth;
        else if (sLine[j] == ')' && --nDepth == 0)
            return sLine.substr(i + 1, j - i - 1);
    }
    return sLine.substr(i + 1);
}

// The module's sources the check reads: every .h and .cpp under Object/
// except tests, benchmarks and fuzz targets, and Protocol/ (which includes
// no module code; its one conversion of a real is the client's own input
// duration, clamped where it is made). Paths relative to Object/.
std::vector<std::filesystem::path> ModuleSources()
{
    namespace fs = std::filesystem;
    const fs::path root(OBJECT_SOURCE_DIR);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::path rel = fs::relative(entry.path(), root);
        const std::string sRel = "/" + rel.generic_string();
        const std::string sExt = rel.extension().string();
        if (entry.is_regular_file() && (sExt == ".h" || sExt == ".cpp") &&
            sRel.rfind("/Protocol/", 0) != 0 && sRel.find("/tests/") == std::string::npos &&
            sRel.find("/bench/") == std::string::npos && sRel.find("/fuzz/") == std::string::npos &&
            sRel != "/Framework/RealToInt.h")
            files.push_back(rel);
    }
    return files;
}

// Finds raw conversions of reals to integers on lines of code: a cast to an
// integer type of something that reads as a real (the code's names of reals
// start with f or d and a capital; a real literal; a component of a vector;
// a real function of <cmath>; a call of a function the sources declare to
// give a real), a C-style cast to an integer type, or the rounding functions
// that give integers.
class RawConversionFinder {
public:
    // Learns the functions that give reals from declarations in the text.
    void LearnRealFunctions(const std::string& sText)
    {
        static const std::regex kDecl(R"(\b(float|double)\s+(\w+::)?([A-Za-z_]\w*)\s*\()");
        for (std::sregex_iterator it(sText.begin(), sText.end(), kDecl), end; it != end; ++it)
            m_Names.push_back((*it)[3]);
        std::string sAlternatives;
        for (const std::string& s : m_Names)
            sAlternatives += (sAlternatives.empty() ? "" : "|") + s;
        m_RealCall = std::regex("\\b(" + sAlternatives + ")\\s*\\(");
    }

    bool HasRawConversion(const std::string& sLine) const
    {
        static const std::regex kIntCast(
            R"(static_cast<\s*(std::)?((un)?signed\s+)?(u?int(8|16|32|64)_t|int|long|short|char|size_t)\s*>\s*\()");
        static const std::regex kReal(
            R"(\b((m_|s_|g_)?[fd][A-Z]\w*|f)\b|\b\d+\.\d*([eE][-+]?\d+)?f?|\b\d+[eE][-+]?\d+|(\.|->)(x|y|z)\b|)"
            R"(\bstd::(sqrt|floor|ceil|trunc|round|atan2?|sin|cos|pow|fabs|fmod|hypot|exp|log)\b)");
        static const std::regex kCStyle(
            R"((^|[=(,?:!+\-*/<>&|]|return)\s*\(\s*((un)?signed\s+)?(u?int(8|16|32|64)_t|int|long|short|size_t)\s*\)\s*[\w(])");
        static const std::regex kRounding(R"(\b(std::)?(l?lround|l?lrint)f?\s*\()");
        const std::string sCode = sLine.substr(0, sLine.find("//"));
        if (std::regex_search(sCode, kCStyle) || std::regex_search(sCode, kRounding))
            return true;
        for (std::sregex_iterator it(sCode.begin(), sCode.end(), kIntCast), end; it != end; ++it) {
            const size_t nOpen = static_cast<size_t>(it->position() + it->length() - 1);
            // A cast of what the conversion gave is a cast of an integer.
            const std::string sArgument = CastArgument(sCode, nOpen);
            if (sArgument.rfind("RealToInt<", 0) == 0)
                continue;
            if (std::regex_search(sArgument, kReal) ||
                (!m_Names.empty() && std::regex_search(sArgument, m_RealCall)))
                return true;
        }
        return false;
    }

private:
    std::vector<std::string> m_Names;
    std::regex m_RealCall;
};

TEST(RealToIntTest, RawConversionsAreRecognised)
{
    RawConversionFinder finder;
    finder.LearnRealFunctions("float GetHealth() const;\ndouble CActor::Reach(int n)\n");
    const struct {
        const char* sLine;
        bool bRaw;
    } kCases[] = {
        {"m_nBumperTextID = static_cast<int32_t>(value.m_fReal);", true},
        {"const int32_t h = static_cast<int32_t>(m_Damage.GetHealth());", true},
        {"return static_cast<int>(pActor->Reach(2)) > 0;", true},
        {"return static_cast<uint8_t>(fValue);", true},
        {"int n = static_cast<int>(std::floor(x));", true},
        {"int n = static_cast<int>(v.x) + 1;", true},
        {"const auto n = static_cast<std::size_t>(dLength);", true},
        {"n = static_cast<unsigned int>(h * 0.5);", true},
        {"int n = (int)fSpeed;", true},
        {"return (uint32_t)(m_fHeight * 2);", true},
        {"long n = std::lround(fValue);", true},
        {"m_nId = RealToInt<int32_t>(value.m_fReal);", false},
        {"msg.DWord(static_cast<uint32_t>(RealToInt<int32_t>(m_fHealth)));", false},
        {"return static_cast<uint32_t>(m_dwFlags);", false},
        {"const size_t n = static_cast<size_t>(s.GetLength());", false},
        {"float f = static_cast<float>(nCount);", false},
        {"uint32_t Seek(uint32_t) override { return 1; }", false},
        {"uint8_t n = static_cast<uint8_t>(nIndex); // not static_cast<int>(fData)", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(finder.HasRawConversion(c.sLine), c.bRaw) << c.sLine;
}

TEST(RealToIntTest, ModuleConvertsRealsOnlyThroughTheSaturatingConversion)
{
    const std::filesystem::path root(OBJECT_SOURCE_DIR);
    const std::vector<std::filesystem::path> files = ModuleSources();
    ASSERT_GT(files.size(), 100u);  // the module's sources were found
    std::vector<std::string> texts;
    RawConversionFinder finder;
    std::string sAllText;
    for (const std::filesystem::path& rel : files) {
        std::ifstream file(root / rel);
        ASSERT_TRUE(file) << rel;
        std::ostringstream text;
        text << file.rdbuf();
        texts.push_back(text.str());
        sAllText += texts.back();
    }
    finder.LearnRealFunctions(sAllText);

    std::string sViolations;
    for (size_t i = 0; i < files.size(); ++i) {
        std::istringstream in(texts[i]);
        std::string sLine;
        for (int nLine = 1; std::getline(in, sLine); ++nLine) {
            if (finder.HasRawConversion(sLine))
                sViolations +=
                    files[i].generic_string() + ":" + std::to_string(nLine) + ": " + sLine + "\n";
        }
    }
    EXPECT_TRUE(sViolations.empty()) << "raw conversions of reals to integers (use RealToInt):\n"
                                     << sViolations;
}

}  // namespace
