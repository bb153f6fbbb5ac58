#include "EncFile.h"

#include "Blowfish.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Test key only; deployments supply their own.
constexpr const char* kKey = "abcd";

Bytes Plain(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>('A' + i % 26);
    }
    return b;
}

Bytes Decipher(const Bytes& file, const char* pszKey, CBlowfish::EDecryptResult* pResult)
{
    CBlowfish bf;
    EXPECT_TRUE(bf.SetKey(pszKey));
    Bytes out(file.size());
    size_t n = 0;
    *pResult = bf.DecryptStream(file.data(), file.size(), out.data(), out.size(), &n);
    out.resize(n);
    return out;
}

TEST(EncFileTest, LayoutAndRoundTrip)
{
    struct Case {
        size_t nPlain;
        size_t nFile;
        uint8_t nTrailer;
    };
    const Case cases[] = {
        {0, 9, 0},  {1, 9, 1},   {7, 9, 7},   {8, 17, 0},
        {9, 17, 1}, {15, 17, 7}, {16, 25, 0}, {1000, 1009, 0},
    };
    for (const Case& c : cases) {
        const Bytes plain = Plain(c.nPlain);
        Bytes file;
        ASSERT_EQ(encfile::EncipherBuffer(plain.data(), plain.size(), kKey, &file),
                  encfile::ENC_OK);
        EXPECT_EQ(file.size(), c.nFile) << c.nPlain << " plaintext bytes";
        EXPECT_EQ(file.back(), c.nTrailer) << c.nPlain << " plaintext bytes";

        CBlowfish::EDecryptResult eResult;
        EXPECT_EQ(Decipher(file, kKey, &eResult), plain) << c.nPlain << " plaintext bytes";
        EXPECT_EQ(eResult, CBlowfish::DECRYPT_OK);
    }
}

TEST(EncFileTest, PaddingBlockIsEncipheredZeros)
{
    // 8 bytes: the second block is an enciphered all-zero block, and the
    // empty file is that block alone.
    Bytes empty;
    ASSERT_EQ(encfile::EncipherBuffer(nullptr, 0, kKey, &empty), encfile::ENC_OK);
    const Bytes plain = Plain(8);
    Bytes file;
    ASSERT_EQ(encfile::EncipherBuffer(plain.data(), plain.size(), kKey, &file), encfile::ENC_OK);
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 16), Bytes(empty.begin(), empty.begin() + 8));

    CBlowfish bf;
    ASSERT_TRUE(bf.SetKey(kKey));
    uint32_t l = 0, r = 0;
    bf.Encipher(&l, &r);
    uint8_t zeros[8];
    CBlowfish::WriteBlock(zeros, l, r);
    EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 8), Bytes(zeros, zeros + 8));
}

TEST(EncFileTest, MatchesIndependentlyComputedFile)
{
    // "Hello, world!" with the key text "abcd", computed with a separate
    // reference implementation.
    const std::string text = "Hello, world!";
    const Bytes expect = {0xE0, 0x70, 0x2F, 0xBE, 0x10, 0xB0, 0x5D, 0xD1, 0x64,
                          0x4A, 0x70, 0xA4, 0x49, 0x83, 0xAE, 0x5B, 0x05};
    Bytes file;
    ASSERT_EQ(encfile::EncipherBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                      kKey, &file),
              encfile::ENC_OK);
    EXPECT_EQ(file, expect);

    // Only the first four key bytes count; another key gives another file.
    Bytes longer;
    ASSERT_EQ(encfile::EncipherBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                      "abcdEFGH", &longer),
              encfile::ENC_OK);
    EXPECT_EQ(longer, expect);
    Bytes other;
    ASSERT_EQ(encfile::EncipherBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                      "abce", &other),
              encfile::ENC_OK);
    EXPECT_NE(other, expect);
}

TEST(EncFileTest, RefusesBadKeysAndArguments)
{
    const Bytes plain = Plain(3);
    Bytes file = {1, 2, 3};
    EXPECT_EQ(encfile::EncipherBuffer(plain.data(), plain.size(), nullptr, &file),
              encfile::ENC_BAD_KEY);
    EXPECT_EQ(encfile::EncipherBuffer(plain.data(), plain.size(), "abc", &file),
              encfile::ENC_BAD_KEY);
    EXPECT_EQ(encfile::EncipherBuffer(nullptr, 3, kKey, &file), encfile::ENC_BAD_ARGUMENT);
    EXPECT_EQ(encfile::EncipherBuffer(plain.data(), plain.size(), kKey, nullptr),
              encfile::ENC_BAD_ARGUMENT);
    EXPECT_EQ(file, (Bytes{1, 2, 3}));
    EXPECT_STREQ(encfile::ResultText(encfile::ENC_BAD_KEY), "the key must have at least 4 bytes");
}

class EncFileOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() /
                ("encfile_tests_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_Dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    std::string PathOf(const char* pszName) const { return (m_Dir / pszName).string(); }

    void WriteFile(const std::string& path, const Bytes& data) const
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    Bytes ReadFile(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path m_Dir;
};

TEST_F(EncFileOnDiskTest, EnciphersFileAndReportsFailures)
{
    const std::string in = PathOf("plain.txt");
    const std::string out = PathOf("plain.enc");
    const Bytes plain = Plain(21);
    WriteFile(in, plain);

    ASSERT_EQ(encfile::EncipherFile(in.c_str(), out.c_str(), kKey), encfile::ENC_OK);
    const Bytes file = ReadFile(out);
    EXPECT_EQ(file.size(), 25u);
    CBlowfish::EDecryptResult eResult;
    EXPECT_EQ(Decipher(file, kKey, &eResult), plain);
    EXPECT_EQ(eResult, CBlowfish::DECRYPT_OK);

    // Each failure says why; no named pipe or folder is read or written
    // (a pipe would hold the tool).
    const std::string pipe = PathOf("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Failure {
        std::string m_sIn, m_sOut;
        encfile::EncResult m_eResult;
        const char* m_sWhy;
    };
    for (const Failure& f :
         {Failure{PathOf("missing.txt"), out, encfile::ENC_READ_FAILED,
                  "No such file or directory"},
          Failure{pipe, out, encfile::ENC_READ_FAILED, "is a named pipe, not a regular file"},
          Failure{m_Dir.string(), out, encfile::ENC_READ_FAILED, "is a folder, not a regular file"},
          Failure{in, PathOf("no/such/dir/x.enc"), encfile::ENC_WRITE_FAILED,
                  "No such file or directory"},
          Failure{in, pipe, encfile::ENC_WRITE_FAILED, "is a named pipe, not a regular file"},
          Failure{in, m_Dir.string(), encfile::ENC_WRITE_FAILED,
                  "is a folder, not a regular file"}}) {
        SCOPED_TRACE(f.m_sIn + " -> " + f.m_sOut);
        std::string sWhy;
        EXPECT_EQ(encfile::EncipherFile(f.m_sIn.c_str(), f.m_sOut.c_str(), kKey, &sWhy),
                  f.m_eResult);
        EXPECT_EQ(sWhy, f.m_sWhy);
    }
    EXPECT_EQ(encfile::EncipherFile(in.c_str(), out.c_str(), "ab"), encfile::ENC_BAD_KEY);
    EXPECT_EQ(ReadFile(out), file);  // a refused call leaves the output alone
}

TEST_F(EncFileOnDiskTest, CommandLineTool)
{
    const std::string in = PathOf("in.txt");
    const std::string out = PathOf("out.enc");
    const Bytes plain = Plain(9);
    WriteFile(in, plain);
    const std::string tool = ENCIPHER_TOOL;
    // Runs the tool with a clean key variable; returns its exit status.
    auto run = [&](const std::string& env, const std::string& args) {
        const std::string cmd =
            "env -u ENCIPHER_KEY " + env + " '" + tool + "' " + args + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    ASSERT_EQ(run("", "-k abcd " + in + " " + out), 0);
    CBlowfish::EDecryptResult eResult;
    EXPECT_EQ(Decipher(ReadFile(out), kKey, &eResult), plain);
    EXPECT_EQ(eResult, CBlowfish::DECRYPT_OK);

    // The key may come from the environment instead; the file is the same.
    const std::string out2 = PathOf("out2.enc");
    ASSERT_EQ(run("ENCIPHER_KEY=abcd", in + " " + out2), 0);
    EXPECT_EQ(ReadFile(out2), ReadFile(out));

    struct Case {
        const char* pszWhat;
        std::string args;
        int nStatus;
    };
    const Case cases[] = {
        {"no arguments", "", 2},
        {"one file", "-k abcd " + in, 2},
        {"three files", "-k abcd " + in + " " + out + " " + out2, 2},
        {"-k without key", "-k", 2},
        {"no key at all", in + " " + out, 2},
        {"short key", "-k abc " + in + " " + out, 1},
        {"missing input", "-k abcd " + PathOf("missing") + " " + out, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run("", c.args), c.nStatus) << c.pszWhat;
    }
    EXPECT_FALSE(fs::exists(PathOf("missing")));

    // An output past the file-size limit fails as on a full disk: status 1
    // with the reason, not the end of the tool by the limit's signal.
    const std::string big = PathOf("big.txt");
    WriteFile(big, Plain(8192));
    const std::string err = PathOf("err.txt");
    const std::string cmd = "ulimit -f 4; exec env -u ENCIPHER_KEY '" + tool + "' -k abcd " + big +
                            " " + PathOf("big.enc") + " 2>" + err;
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    std::ifstream errIn(err);
    const std::string sErr((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(sErr.find("big.enc: cannot write the output file: File too large"), std::string::npos)
        << sErr;
}

// A write that fails part way (here at the file-size limit) leaves the old
// output byte for byte, also when the output is the input (then the only copy
// of the data), and no temporary file beside it.
TEST_F(EncFileOnDiskTest, FailedWriteKeepsTheOldOutput)
{
    const std::string tool = ENCIPHER_TOOL;
    const std::string in = PathOf("big.txt");
    const std::string out = PathOf("old.enc");
    const Bytes plain = Plain(200000);
    const Bytes old = Plain(100);
    struct Case {
        const char* pszWhat;
        std::string sOut;
    };
    for (const Case& c : {Case{"the output is the input", in}, Case{"an old output", out}}) {
        SCOPED_TRACE(c.pszWhat);
        WriteFile(in, plain);
        WriteFile(out, old);
        const std::string cmd = "ulimit -f 64; exec env -u ENCIPHER_KEY '" + tool + "' -k abcd " +
                                in + " " + c.sOut + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        EXPECT_EQ(ReadFile(in), plain);
        EXPECT_EQ(ReadFile(out), old);
        size_t nFiles = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_Dir))
            ++nFiles;
        EXPECT_EQ(nFiles, 2u);
    }
    // Enciphered in place when the write succeeds.
    WriteFile(in, plain);
    ASSERT_EQ(encfile::EncipherFile(in.c_str(), in.c_str(), kKey), encfile::ENC_OK);
    CBlowfish::EDecryptResult eResult;
    EXPECT_EQ(Decipher(ReadFile(in), kKey, &eResult), plain);
    EXPECT_EQ(eResult, CBlowfish::DECRYPT_OK);
}

}  // namespace
