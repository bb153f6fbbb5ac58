#include "ButeMgr.h"
#include "EncFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string DataFile(const char* name)
{
    return std::string(FOUNDATION_TEST_DATA) + "/" + name;
}

bool Parse(ButeMgr& mgr, const std::string& text)
{
    return mgr.ParseMemory("test.txt", text.data(), text.size());
}

// The error text that the manager keeps for a message at a line.
std::string ErrorAt(int line, const std::string& message)
{
    return "ButeMgr (test.txt, " + std::to_string(line) + "):  " + message;
}

}  // namespace

// ---------------------------------------------------------------------------
// Values of every type from the fixture file.

TEST(ButeMgr, ReadsEveryValueType)
{
    ButeMgr mgr;
    ASSERT_TRUE(mgr.ParseFile(DataFile("General.txt").c_str())) << mgr.GetErrorString();
    EXPECT_FALSE(mgr.ParseFailed());
    EXPECT_EQ(std::string(mgr.GetErrorString()), "");

    EXPECT_EQ(mgr.GetInt("General", "Speed"), 5);
    EXPECT_EQ(mgr.GetInt("General", "Plus"), 5);
    EXPECT_EQ(mgr.GetInt("General", "Minus"), -5);
    EXPECT_EQ(mgr.GetDouble("General", "Ratio"), 5.0);
    EXPECT_EQ(mgr.GetFloat("General", "Scale"), 5.0f);
    EXPECT_EQ(mgr.GetFloat("General", "Cast"), 2.5f);
    EXPECT_EQ(mgr.GetDword("General", "Mask"), 4294967295u);
    EXPECT_EQ(mgr.GetByte("General", "Level"), 44);
    EXPECT_TRUE(mgr.GetBool("General", "On"));
    EXPECT_FALSE(mgr.GetBool("General", "Off"));
    EXPECT_TRUE(mgr.Success());
    EXPECT_EQ(mgr.GetString("General", "Name"), "Kesmir \"the\" bold");

    const ButeRect& box = mgr.GetRect("General", "Box");
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.right, 3);
    EXPECT_EQ(box.bottom, 4);
    const ButePoint& pos = mgr.GetPoint("General", "Pos");
    EXPECT_EQ(pos.x, -1);
    EXPECT_EQ(pos.y, 2);
    const ButeVector& dir = mgr.GetVector("General", "Dir");
    EXPECT_EQ(dir.x, 150.0);
    EXPECT_EQ(dir.y, -2.0);
    EXPECT_EQ(dir.z, 3.25);
    const ButeRange& span = mgr.GetRange("General", "Span");
    EXPECT_EQ(span.low, 0.5);
    EXPECT_EQ(span.high, 1.0);
    EXPECT_TRUE(mgr.Success());

    EXPECT_EQ(mgr.GetInt("Player", "Health"), 100);
    EXPECT_EQ(mgr.GetDouble("Player", "Gravity"), -5000.0);
    EXPECT_EQ(mgr.GetString("Player", "Empty", CString("x")), "");
    EXPECT_TRUE(mgr.Success());
    EXPECT_EQ(mgr.FindSymbol("General", "Ratio")->nType, ST_DOUBLE);
    EXPECT_EQ(mgr.FindSymbol("General", "Scale")->nType, ST_FLOAT);
}

TEST(ButeMgr, ExistMatchesExactly)
{
    ButeMgr mgr;
    ASSERT_TRUE(mgr.ParseFile(DataFile("General.txt").c_str()));
    EXPECT_TRUE(mgr.Exist("NoSymbols", nullptr));
    EXPECT_TRUE(mgr.Exist("General", "Speed"));
    EXPECT_FALSE(mgr.Exist("general", nullptr));
    EXPECT_FALSE(mgr.Exist("General", "speed"));
    EXPECT_FALSE(mgr.Exist("NoSymbols", "Speed"));
    EXPECT_FALSE(mgr.Exist(nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Getters: defaults, failure values, success flag and error texts.

TEST(ButeMgr, GettersWithAndWithoutDefaults)
{
    ButeMgr mgr;
    ASSERT_TRUE(Parse(mgr, "[T]\nI = 3\nD = 3.0\nF = 3.0f\nS = \"s\"\n"));
    const int kLine = mgr.GetLineNumber();

    // Float accepts INT and FLOAT, not DOUBLE.
    EXPECT_EQ(mgr.GetFloat("T", "I", 9.0f), 3.0f);
    EXPECT_TRUE(mgr.Success());
    EXPECT_EQ(mgr.GetFloat("T", "F", 9.0f), 3.0f);
    EXPECT_TRUE(mgr.Success());
    EXPECT_EQ(mgr.GetFloat("T", "D", 9.0f), 9.0f);
    EXPECT_FALSE(mgr.Success());
    EXPECT_EQ(std::string(mgr.GetErrorString()), ErrorAt(kLine, "Type mismatch - [T]:D"));

    // Double accepts INT and DOUBLE, not FLOAT.
    EXPECT_EQ(mgr.GetDouble("T", "I", 9.0), 3.0);
    EXPECT_EQ(mgr.GetDouble("T", "D", 9.0), 3.0);
    EXPECT_EQ(mgr.GetDouble("T", "F", 9.0), 9.0);
    EXPECT_FALSE(mgr.Success());

    // A missing symbol with a default: no report.
    mgr.GetInt("T", "I");  // succeeds, leaves the error text alone
    CString before = mgr.GetErrorString();
    EXPECT_EQ(mgr.GetInt("T", "Missing", 42), 42);
    EXPECT_FALSE(mgr.Success());
    EXPECT_EQ(mgr.GetErrorString(), before);
    EXPECT_EQ(mgr.GetString("Nope", "S", CString("dflt")), "dflt");

    // Without a default: the fixed failure values and a report.
    struct {
        const char* what;
        bool ok;
    } checks[] = {
        {"int", mgr.GetInt("T", "Missing") == INT32_MIN},
        {"dword", mgr.GetDword("T", "Missing") == 0u},
        {"byte", mgr.GetByte("T", "Missing") == 0},
        {"bool", mgr.GetBool("T", "Missing") == false},
        {"float", mgr.GetFloat("T", "Missing") == FLT_MIN},
        {"double", mgr.GetDouble("T", "Missing") == DBL_MIN},
        {"string", mgr.GetString("T", "Missing").IsEmpty()},
        {"rect", mgr.GetRect("T", "Missing").right == 0},
        {"point", mgr.GetPoint("T", "Missing").y == 0},
        {"vector", mgr.GetVector("T", "Missing").z == 0.0},
        {"range", mgr.GetRange("T", "Missing").high == 0.0},
    };
    for (const auto& c : checks)
        EXPECT_TRUE(c.ok) << c.what;
    EXPECT_FALSE(mgr.Success());
    EXPECT_EQ(std::string(mgr.GetErrorString()), ErrorAt(kLine, "Symbol not found - [T]:Missing"));
    EXPECT_EQ(FLT_MIN, 1.17549435e-38f);
    EXPECT_EQ(DBL_MIN, 2.2250738585072014e-308);

    EXPECT_EQ(mgr.GetInt("T", "S"), INT32_MIN);
    EXPECT_EQ(std::string(mgr.GetErrorString()), ErrorAt(kLine, "Type mismatch - [T]:S"));
    EXPECT_EQ(mgr.GetString("T", "S"), "s");
    EXPECT_TRUE(mgr.Success());
}

TEST(ButeMgr, ErrorCallbackReceivesEachText)
{
    static std::vector<std::string> s_Texts;
    s_Texts.clear();
    ButeMgr mgr;
    mgr.SetErrorCallback([](const char* text) { s_Texts.push_back(text); });
    Parse(mgr, "[A]\nX = 1\nX = 2\n");
    mgr.GetBool("A", "X");
    ASSERT_EQ(s_Texts.size(), 2u);
    EXPECT_EQ(s_Texts[0], ErrorAt(3, "duplicate symbol encountered - X"));
    EXPECT_EQ(s_Texts[1], ErrorAt(4, "Type mismatch - [A]:X"));
    EXPECT_EQ(mgr.GetInt("A", "X"), 1);  // the first value stays
}

// ---------------------------------------------------------------------------
// The text format: one table of values and one of failures.

TEST(ButeParse, ValueForms)
{
    struct Case {
        const char* value;
        int type;
        double number;  // the value read back as a double (where it applies)
    } cases[] = {
        {"5", ST_INT, 5},
        {"+5", ST_INT, 5},
        {"-5", ST_INT, -5},
        {"0", ST_INT, 0},
        {"99999999999", ST_INT, 2147483647},  // saturates
        {"-99999999999", ST_INT, -2147483648.0},
        {"5.0", ST_DOUBLE, 5},
        {"-2.5e2", ST_DOUBLE, -250},
        {"+1e3", ST_DOUBLE, 1000},
        {"-3e-1", ST_DOUBLE, -0.3},
        {"1.+5", ST_DOUBLE, 1},
        {"5.0f", ST_FLOAT, 5},
        {"1.5e1F", ST_FLOAT, 15},
        {"(FLOAT) 5.0", ST_FLOAT, 5},
        {"(float)-0.5", ST_FLOAT, -0.5},
        {"( DWORD ) 7", ST_DWORD, 7},
        {"(DWORD) 99999999999", ST_DWORD, 4294967295.0},
        {"(BYTE) 300", ST_BYTE, 44},
        {"(Byte) 255", ST_BYTE, 255},
        {"TRUE", ST_BOOL, 1},
        {"FALSE", ST_BOOL, 0},
        {"\"text\"", ST_STRING, 0},
        {"(1,2,3,4)", ST_RECT, 0},
        {"( +1 , -2 )", ST_POINT, 0},
        {"<1,2,3>", ST_VECTOR, 0},
        {"[ -1.5, 2e1]", ST_RANGE, 0},
    };
    for (const Case& c : cases) {
        ButeMgr mgr;
        std::string text = std::string("[General]\nValue = ") + c.value + "\n";
        ASSERT_TRUE(Parse(mgr, text)) << c.value << ": " << mgr.GetErrorString();
        ButeValue* v = mgr.FindSymbol("General", "Value");
        ASSERT_NE(v, nullptr) << c.value;
        EXPECT_EQ(v->nType, c.type) << c.value;
        switch (c.type) {
        case ST_INT:
            EXPECT_EQ(mgr.GetInt("General", "Value"), static_cast<int32_t>(c.number)) << c.value;
            break;
        case ST_DOUBLE:
            EXPECT_DOUBLE_EQ(mgr.GetDouble("General", "Value"), c.number) << c.value;
            break;
        case ST_FLOAT:
            EXPECT_FLOAT_EQ(mgr.GetFloat("General", "Value"), static_cast<float>(c.number))
                << c.value;
            break;
        case ST_DWORD:
            EXPECT_EQ(mgr.GetDword("General", "Value"), static_cast<uint32_t>(c.number)) << c.value;
            break;
        case ST_BYTE:
            EXPECT_EQ(mgr.GetByte("General", "Value"), static_cast<uint8_t>(c.number)) << c.value;
            break;
        case ST_BOOL: EXPECT_EQ(mgr.GetBool("General", "Value"), c.number != 0) << c.value; break;
        default: break;
        }
    }
}

TEST(ButeParse, EmptyAndCommentOnlyFilesSucceed)
{
    const char* texts[] = {"",     "  \r\n\t\n",      "// only a comment", "/* block */\n// line\n",
                           "/**/", "/* a * b ** / */"};
    for (const char* text : texts) {
        ButeMgr mgr;
        EXPECT_TRUE(Parse(mgr, text)) << text;
        EXPECT_FALSE(mgr.ParseFailed()) << text;
        EXPECT_EQ(std::string(mgr.GetErrorString()), "") << text;
        EXPECT_FALSE(mgr.Exist("General")) << text;
    }
}

TEST(ButeParse, Failures)
{
    const std::string kFormat = "A formatting error in the attribute file was encountered";
    const std::string kBad = "Bad symbol encountered.";
    const std::string kInvalid = "Invalid token encountered.";
    struct Case {
        const char* text;
        int line;
        std::string message;  // empty: the parse fails without a message
    } cases[] = {
        {"[General]\nSpeed = (FLOAT) 5\n", 2, kFormat},
        {"[General]\nSpeed = (FLOAT) 5.0f\n", 2, kFormat},
        {"[General]\nSpeed = 5f\n", 2, kInvalid},
        {"[General]\nFlag = true\n", 2, kInvalid},
        {"[General]\nMask = (DWORD) -1\n", 2, kFormat},
        {"[General]\nB = (BYTE) 1.5\n", 2, kFormat},
        {"[General]\nS = \"line\nbreak\"\n", 2, kBad},
        {"[General]\nBox = (1, 2, 3)\n", 2, kBad},
        {"[General]\nPos = (1,\t2)\n", 2, kBad},
        {"[General]\nV = <1, 2>\n", 2, kBad},
        {"[General]\nV = <1., 2, 3>\n", 2, kBad},
        {"[General]\nX = 1 -\n", 2, kBad},
        {"[ General]\n", 1, kBad},
        {"[General]\nSpeed 5\n", 2, kFormat},
        {"[General\nSpeed = 5\n", 2, kFormat},
        {"[5]\n", 1, kBad},  // "[" and a digit start a range
        {"[_5]\n[General]\n[General]", 3, "Duplicate tag encountered - General"},
        {"[General]\n[General]\n", 2, "Duplicate tag encountered - General"},
        {"[General]\n/ x\n", 2, kBad},
        {"[General]\nX = #\n", 2, kBad},
        {"Speed = 5\n[General]\n", 1, ""},
        {"[General]\n5 = 5\n", 2, ""},
        {"[General]\nX = 1\n= 2\n", 3, ""},
    };
    for (const Case& c : cases) {
        ButeMgr mgr;
        EXPECT_FALSE(Parse(mgr, c.text)) << c.text;
        EXPECT_TRUE(mgr.ParseFailed()) << c.text;
        if (c.message.empty())
            EXPECT_EQ(std::string(mgr.GetErrorString()), "") << c.text;
        else
            EXPECT_EQ(std::string(mgr.GetErrorString()), ErrorAt(c.line, c.message)) << c.text;
    }
}

TEST(ButeParse, DuplicateSymbolKeepsFirstValueAndGoesOn)
{
    ButeMgr mgr;
    EXPECT_TRUE(Parse(mgr, "[General]\nSpeed = 5\nSpeed = \"x\"\nNext = 6\n"));
    EXPECT_EQ(std::string(mgr.GetErrorString()),
              ErrorAt(3, "duplicate symbol encountered - Speed"));
    EXPECT_EQ(mgr.GetInt("General", "Speed"), 5);
    EXPECT_EQ(mgr.GetInt("General", "Next"), 6);
    EXPECT_FALSE(mgr.ParseFailed());
}

// Input the reader must refuse cleanly, with file and line, never reading
// or writing out of bounds: overlong tokens and line comments, an open
// block comment, and bytes that have no place in an attribute file.
TEST(ButeParse, HostileInputGivesClearErrors)
{
    const std::string kTooLong = "Token or comment longer than 4097 characters.";
    const std::string kBad = "Bad symbol encountered.";
    std::string longest(4097, 'n');
    std::string tooLong(4098, 'n');
    struct Case {
        std::string text;
        bool ok;
        int line;
        std::string message;
    } cases[] = {
        {"[General]\n" + longest + " = 1\n", true, 0, ""},
        {"[General]\n" + tooLong + " = 1\n", false, 2, kTooLong},
        {"[General]\nS = \"" + tooLong + "\"\n", false, 2, kTooLong},
        {"[General]\n//" + std::string(4095, 'c') + "\nX = 1\n", true, 0, ""},
        {"[General]\n//" + std::string(4096, 'c') + "\nX = 1\n", false, 2, kTooLong},
        {"[General]\n/*" + std::string(20000, 'c') + "*/\nX = 1\n", true, 0, ""},
        {"[General]\nX = 1\n/* open\n\n", false, 5,
         "Unterminated block comment at the end of the file."},
        {"[General]\nX = 1\n/* open *", false, 3,
         "Unterminated block comment at the end of the file."},
        {"[General]\nX = 1\n\xff", false, 3, kBad},
        {"[General]\nS = \"a\xff\"\n", false, 2, kBad},
        {"[General]\n// \xff\n", false, 2, kBad},
        {std::string("[General]\nS = \"a\0b\"\n", 20), false, 2, kBad},
        {"[General]\nS = \"caf\xe9\"\n", true, 0, ""},  // other high bytes are text
    };
    for (const Case& c : cases) {
        ButeMgr mgr;
        EXPECT_EQ(Parse(mgr, c.text), c.ok) << c.text.substr(0, 40);
        if (!c.ok)
            EXPECT_EQ(std::string(mgr.GetErrorString()), ErrorAt(c.line, c.message))
                << c.text.substr(0, 40);
        else
            EXPECT_EQ(std::string(mgr.GetErrorString()), "") << c.text.substr(0, 40);
    }
}

// ---------------------------------------------------------------------------
// Files.

// A NUL byte ends the input wherever it stands, as the end of the stream
// does: a stored text that ends in its terminator loads again, and nothing
// after a NUL is read.
TEST(ButeParse, NulByteEndsTheInput)
{
    struct Case {
        std::string text;
        bool hasY;
    } cases[] = {
        {std::string("[General]\nX = 1\n\0", 17), false},
        {std::string("[General]\nX = 1\n\0Y = 2\n", 23), false},
        {std::string("[General]\nX = 1\n\0\xff garbage", 26), false},
        {std::string("[General]\nX = 1 // note\0", 24), false},
        {std::string("[General]\nX = 1\nY = 2\0\0", 23), true},
    };
    for (const Case& c : cases) {
        ButeMgr mgr;
        EXPECT_TRUE(Parse(mgr, c.text)) << mgr.GetErrorString();
        EXPECT_EQ(mgr.GetInt("General", "X"), 1);
        EXPECT_EQ(mgr.Exist("General", "Y"), c.hasY);
    }
}

TEST(ButeMgr, FailedParseKeepsWhatWasRead)
{
    ButeMgr mgr;
    EXPECT_FALSE(mgr.ParseFile(DataFile("FailsAtLine12.txt").c_str()));
    EXPECT_TRUE(mgr.ParseFailed());
    EXPECT_EQ(std::string(mgr.GetErrorString()),
              "ButeMgr (" + DataFile("FailsAtLine12.txt") +
                  ", 12):  A formatting error in the attribute file was encountered");
    EXPECT_EQ(mgr.GetInt("Server", "A"), 1);
    EXPECT_EQ(mgr.GetInt("Server", "J"), 10);
    EXPECT_FALSE(mgr.Exist("Server", "K"));
    EXPECT_FALSE(mgr.Exist("Server", "L"));
}

TEST(ButeMgr, MissingFileKeepsEarlierContents)
{
    ButeMgr mgr;
    ASSERT_TRUE(mgr.ParseFile(DataFile("General.txt").c_str()));
    EXPECT_FALSE(mgr.ParseFile(DataFile("NoSuchFile.txt").c_str()));
    EXPECT_FALSE(mgr.ParseFailed());
    EXPECT_EQ(mgr.GetInt("General", "Speed"), 5);

    // A new parse replaces everything.
    ASSERT_TRUE(mgr.ParseMemory("other", "[Other]\nA = 1\n", 14));
    EXPECT_FALSE(mgr.Exist("General"));
    EXPECT_EQ(mgr.GetInt("Other", "A"), 1);
}

TEST(ButeMgr, GlobalManagersExist)
{
    EXPECT_FALSE(g_ServerButes.Exist("General"));
    EXPECT_FALSE(g_AIButes.ParseFailed());
    EXPECT_EQ(g_MultiPlaySettings.GetInt("Server", "NewTalents", 1), 1);
}

// ---------------------------------------------------------------------------
// Enciphered files.

namespace {

// Writes `plain` enciphered with `key` in the layout of the ".enc" files.
std::vector<unsigned char> Encipher(const std::string& plain, const char* key)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(encfile::EncipherBuffer(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                                      key, &out),
              encfile::ENC_OK);
    return std::vector<unsigned char>(out.begin(), out.end());
}

std::string WriteTemp(const char* name, const std::vector<unsigned char>& bytes)
{
    std::string path = FoundationTempPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

const char kTestKey[] = "tK9#";  // any key serves the tests

}  // namespace

TEST(ButeMgrEnciphered, ReadsLikeThePlainFile)
{
    std::string plain = ReadText(DataFile("General.txt"));
    ASSERT_FALSE(plain.empty());
    std::string path = WriteTemp("General.enc", Encipher(plain, kTestKey));

    ButeMgr mgr;
    ASSERT_TRUE(mgr.ParseEncrypted(path.c_str(), kTestKey)) << mgr.GetErrorString();
    EXPECT_EQ(mgr.GetInt("General", "Speed"), 5);
    EXPECT_EQ(mgr.GetString("General", "Name"), "Kesmir \"the\" bold");
    EXPECT_EQ(mgr.GetRange("General", "Span").high, 1.0);
    EXPECT_TRUE(mgr.Exist("NoSymbols"));

    // Only the first 4 key bytes count.
    ButeMgr longer;
    EXPECT_TRUE(longer.ParseEncrypted(path.c_str(), "tK9#and more"));
    EXPECT_EQ(longer.GetInt("Player", "Health"), 100);

    // Text lengths around the block size, down to the empty file.
    for (const std::string& text : {std::string(""), std::string("[A]\nX=1"),
                                    std::string("[A]\nX=12"), std::string("[A]\nX=123")}) {
        std::string p = WriteTemp("Short.enc", Encipher(text, kTestKey));
        ButeMgr m;
        EXPECT_TRUE(m.ParseEncrypted(p.c_str(), kTestKey)) << text;
        EXPECT_EQ(m.Exist("A", "X"), !text.empty()) << text;
    }
}

TEST(ButeMgrEnciphered, WrongKeyAndDamagedFilesFail)
{
    std::string plain = "[General]\nSpeed = 5\nName = \"value\"\n";
    std::vector<unsigned char> good = Encipher(plain, kTestKey);

    ButeMgr mgr;
    std::string path = WriteTemp("Good.enc", good);
    EXPECT_FALSE(mgr.ParseEncrypted(path.c_str(), "nope"));
    EXPECT_TRUE(mgr.ParseFailed());

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 3)},
        {"trailer 9", good},
        {"trailer 255", good},
        {"no blocks", std::vector<unsigned char>{0}},
        {"empty", std::vector<unsigned char>{}},
    };
    cases[1].bytes.back() = 9;
    cases[2].bytes.back() = 255;
    for (Case& c : cases) {
        ButeMgr m;
        ASSERT_TRUE(m.ParseMemory("earlier", "[Old]\nA = 1\n", 12));
        std::string p = WriteTemp("Damaged.enc", c.bytes);
        EXPECT_FALSE(m.ParseEncrypted(p.c_str(), kTestKey)) << c.what;
        EXPECT_TRUE(m.ParseFailed()) << c.what;
        EXPECT_EQ(std::string(m.GetErrorString())
                      .rfind("ButeMgr (" + p + ", 0):  Cannot decipher the file: ", 0),
                  0u)
            << c.what << ": " << m.GetErrorString();
        EXPECT_FALSE(m.Exist("General")) << c.what;
        EXPECT_FALSE(m.Exist("Old")) << c.what;
    }

    // An empty key is refused, never taken as four zero bytes.
    ButeMgr noKey;
    const std::string zeroKeyed = WriteTemp("ZeroKey.enc", good);
    EXPECT_FALSE(noKey.ParseEncrypted(zeroKeyed.c_str(), ""));
    EXPECT_EQ(std::string(noKey.GetErrorString()),
              "ButeMgr (" + zeroKeyed + ", 0):  Cannot decipher the file: the file key is empty.");
    EXPECT_FALSE(noKey.Exist("General"));

    ButeMgr missing;
    EXPECT_FALSE(missing.ParseEncrypted(FoundationTempPath("NoSuch.enc").c_str(), kTestKey));
    EXPECT_FALSE(missing.ParseFailed());
}

// What is no regular file is refused at once with what it is, plain or
// enciphered, and the manager keeps what it held: a named pipe would hold a
// reader that opened it for ever.
TEST(ButeMgr, WhatIsNoRegularFileIsRefusedWithWhatItIs)
{
    const std::string folder = FoundationTempPath("AFolder.txt");
    std::filesystem::create_directories(folder);
    const std::string pipe = FoundationTempPath("APipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string missing = FoundationTempPath("Missing.txt");
    struct Case {
        std::string path;
        const char* why;
    };
    for (const Case& c : {Case{folder, "is a folder, not a regular file"},
                          Case{pipe, "is a named pipe, not a regular file"},
                          Case{missing, "No such file or directory"}}) {
        SCOPED_TRACE(c.path);
        const std::string want = "ButeMgr (" + c.path + "):  the file cannot be read: " + c.why;
        ButeMgr mgr;
        ASSERT_TRUE(mgr.ParseFile(DataFile("General.txt").c_str()));
        EXPECT_FALSE(mgr.ParseFile(c.path.c_str()));
        EXPECT_EQ(std::string(mgr.GetErrorString()), want);
        EXPECT_EQ(mgr.GetInt("General", "Speed"), 5);
        EXPECT_FALSE(mgr.ParseEncrypted(c.path.c_str(), kTestKey));
        EXPECT_EQ(std::string(mgr.GetErrorString()), want);
    }
}

TEST(ButeMgr, BackslashPathsAreFound)
{
    std::vector<unsigned char> text = {'[', 'A', ']', '\n', 'X', '=', '1', '\n'};
    std::string path = WriteTemp("Backslash.txt", text);
    std::string windows = path;
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    ButeMgr mgr;
    ASSERT_TRUE(mgr.ParseFile(windows.c_str()));
    EXPECT_EQ(mgr.GetInt("A", "X"), 1);
    // Errors name the path as it was found on disk.
    EXPECT_EQ(mgr.GetFileName(), path.c_str());
    const std::string missing = windows + ".gone";
    EXPECT_FALSE(mgr.ParseFile(missing.c_str()));
    EXPECT_EQ(std::string(mgr.GetErrorString())
                  .rfind("ButeMgr (" + path + ".gone):  the file cannot be read: ", 0),
              0u)
        << mgr.GetErrorString();
}
