#include "Blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const char* psz)
{
    Bytes out;
    for (size_t i = 0; psz[i] != '\0' && psz[i + 1] != '\0'; i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(psz + i, 2), nullptr, 16)));
    }
    return out;
}

// Big-endian 32-bit word from 4 bytes of a published vector.
uint32_t BigEndianWord(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// A vector block in the file's byte order: each 32-bit half byte-swapped.
Bytes SwapHalves(const Bytes& b)
{
    return {b[3], b[2], b[1], b[0], b[7], b[6], b[5], b[4]};
}

struct KnownAnswer {
    const char* pszKey;
    const char* pszPlain;
    const char* pszCipher;
};

// The ECB table of the published Blowfish test set (8-byte keys).
const KnownAnswer kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// A 4-byte key, the length the data files use: the first four bytes of the
// published variable-key-length key. Computed independently with a separate
// reference implementation; it equals the published entry for length 4.
const KnownAnswer kFourByteKey = {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"};

void CheckVector(const KnownAnswer& v)
{
    const Bytes key = FromHex(v.pszKey);
    const Bytes plain = FromHex(v.pszPlain);
    const Bytes cipher = FromHex(v.pszCipher);
    CBlowfish bf;
    ASSERT_TRUE(bf.Initialize(key.data(), key.size()));

    uint32_t l = BigEndianWord(plain, 0);
    uint32_t r = BigEndianWord(plain, 4);
    bf.Encipher(&l, &r);
    EXPECT_EQ(l, BigEndianWord(cipher, 0)) << "key " << v.pszKey;
    EXPECT_EQ(r, BigEndianWord(cipher, 4)) << "key " << v.pszKey;
    bf.Decipher(&l, &r);
    EXPECT_EQ(l, BigEndianWord(plain, 0));
    EXPECT_EQ(r, BigEndianWord(plain, 4));

    // Through the file's byte order: the vector's halves byte-swapped.
    uint8_t block[8];
    const Bytes swapped = SwapHalves(plain);
    CBlowfish::ReadBlock(swapped.data(), &l, &r);
    bf.Encipher(&l, &r);
    CBlowfish::WriteBlock(block, l, r);
    EXPECT_EQ(Bytes(block, block + 8), SwapHalves(cipher)) << "key " << v.pszKey;
}

TEST(BlowfishTest, PublishedEcbVectors)
{
    for (const KnownAnswer& v : kEcbVectors) {
        CheckVector(v);
    }
}

TEST(BlowfishTest, FourByteKeyVectorAndKeyText)
{
    CheckVector(kFourByteKey);

    // SetKey takes the first four bytes of a text: keys that agree in them
    // encipher identically.
    const uint32_t kExpectL = 0xBE1E6394;
    const uint32_t kExpectR = 0x08640F05;
    for (const char* pszKey : {"\xF0\xE1\xD2\xC3", "\xF0\xE1\xD2\xC3"
                                                   "anything after"}) {
        CBlowfish bf;
        ASSERT_TRUE(bf.SetKey(pszKey));
        uint32_t l = 0xFEDCBA98;
        uint32_t r = 0x76543210;
        bf.Encipher(&l, &r);
        EXPECT_EQ(l, kExpectL);
        EXPECT_EQ(r, kExpectR);
    }
}

TEST(BlowfishTest, ShortAndInvalidKeys)
{
    CBlowfish bf;
    // A text shorter than four bytes is padded with zero bytes, not read
    // past its end.
    const uint8_t padded[4] = {'a', 'b', 0, 0};
    ASSERT_TRUE(bf.Initialize(padded, 4));
    uint32_t l1 = 1, r1 = 2;
    bf.Encipher(&l1, &r1);
    ASSERT_TRUE(bf.SetKey("ab"));
    uint32_t l2 = 1, r2 = 2;
    bf.Encipher(&l2, &r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);

    // Refused keys leave the state as it was.
    const uint8_t big[CBlowfish::kMaxKeyLength + 1] = {};
    EXPECT_FALSE(bf.SetKey(nullptr));
    EXPECT_FALSE(bf.SetKey(""));
    EXPECT_FALSE(bf.Initialize(nullptr, 4));
    EXPECT_FALSE(bf.Initialize(padded, 0));
    EXPECT_FALSE(bf.Initialize(big, sizeof(big)));
    uint32_t l3 = 1, r3 = 2;
    bf.Encipher(&l3, &r3);
    EXPECT_EQ(l3, l1);
    EXPECT_EQ(r3, r1);
}

TEST(BlowfishTest, BlockHalvesAreLittleEndian)
{
    const uint8_t bytes[8] = {0x01, 0, 0, 0, 0x02, 0, 0, 0};
    uint32_t l = 0, r = 0;
    CBlowfish::ReadBlock(bytes, &l, &r);
    EXPECT_EQ(l, 1u);
    EXPECT_EQ(r, 2u);
    uint8_t out[8];
    CBlowfish::WriteBlock(out, 0x04030201, 0x08070605);
    const uint8_t expect[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(out, expect, 8));
}

// ---------------------------------------------------------------------------
// Whole files

// "Hello, world!" enciphered with the key text "abcd" (computed with a
// separate reference implementation): one full block, one block holding
// five plaintext bytes, trailer 5.
const char kHelloFile[] = "E0702FBE10B05DD1644A70A44983AE5B05";
const char kHelloText[] = "Hello, world!";

// Output buffer with a guard area to catch writes past what was reported.
struct Output {
    static constexpr uint8_t kGuard = 0xCC;
    Bytes buf;
    size_t nCap;
    explicit Output(size_t cap)
        : buf(cap + 32, kGuard),
          nCap(cap)
    {
    }
    bool UntouchedFrom(size_t at) const
    {
        for (size_t i = at; i < buf.size(); ++i) {
            if (buf[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
};

TEST(BlowfishFileTest, DeciphersSoundFile)
{
    CBlowfish bf;
    ASSERT_TRUE(bf.SetKey("abcd"));
    const Bytes file = FromHex(kHelloFile);
    ASSERT_EQ(file.size(), CBlowfish::EncipheredSize(std::strlen(kHelloText)));

    Output out(file.size());
    size_t n = 99;
    EXPECT_EQ(bf.DecryptStream(file.data(), file.size(), out.buf.data(), out.nCap, &n),
              CBlowfish::DECRYPT_OK);
    ASSERT_EQ(n, std::strlen(kHelloText));
    EXPECT_EQ(std::string(out.buf.begin(), out.buf.begin() + n), kHelloText);
    EXPECT_TRUE(out.UntouchedFrom(n));

    // Exactly as large as the plaintext is enough.
    Output exact(n);
    EXPECT_EQ(bf.DecryptStream(file.data(), file.size(), exact.buf.data(), exact.nCap, &n),
              CBlowfish::DECRYPT_OK);
    EXPECT_EQ(n, std::strlen(kHelloText));
    EXPECT_TRUE(exact.UntouchedFrom(n));
}

TEST(BlowfishFileTest, PublishedVectorThroughTheFileLayout)
{
    // Block 0 is a published cipher block in file byte order, block 1 any
    // block, trailer 0: the plaintext is the vector's plaintext, swapped.
    const KnownAnswer& v = kEcbVectors[6];
    const Bytes key = FromHex(v.pszKey);
    CBlowfish bf;
    ASSERT_TRUE(bf.Initialize(key.data(), key.size()));
    Bytes file = SwapHalves(FromHex(v.pszCipher));
    file.insert(file.end(), 8, 0x5A);
    file.push_back(0);

    Output out(16);
    size_t n = 0;
    ASSERT_EQ(bf.DecryptStream(file.data(), file.size(), out.buf.data(), out.nCap, &n),
              CBlowfish::DECRYPT_OK);
    ASSERT_EQ(n, 8u);
    EXPECT_EQ(Bytes(out.buf.begin(), out.buf.begin() + 8), SwapHalves(FromHex(v.pszPlain)));
}

TEST(BlowfishFileTest, DamagedFilesFailAndWriteOnlyConfirmedBlocks)
{
    CBlowfish bf;
    ASSERT_TRUE(bf.SetKey("abcd"));
    const Bytes sound = FromHex(kHelloFile);  // 17 bytes
    const Bytes firstBlock(kHelloText, kHelloText + 8);

    struct Case {
        const char* pszWhat;
        Bytes file;
        CBlowfish::EDecryptResult eResult;
        size_t nWritten;  // confirmed full blocks only
    };
    auto withTrailer = [&](uint8_t k) {
        Bytes b = sound;
        b.back() = k;
        return b;
    };
    auto cut = [&](size_t len) { return Bytes(sound.begin(), sound.begin() + len); };
    Bytes tooLong = sound;
    tooLong.push_back(0);

    const Case cases[] = {
        {"trailer 8", withTrailer(8), CBlowfish::DECRYPT_BAD_TRAILER, 8},
        {"trailer 255", withTrailer(0xFF), CBlowfish::DECRYPT_BAD_TRAILER, 8},
        {"trailer missing", cut(16), CBlowfish::DECRYPT_BAD_LENGTH, 8},
        {"last block cut", cut(12), CBlowfish::DECRYPT_BAD_LENGTH, 0},
        {"one byte too many", tooLong, CBlowfish::DECRYPT_BAD_LENGTH, 8},
        {"trailer only", cut(1), CBlowfish::DECRYPT_BAD_LENGTH, 0},
        {"one block only", cut(8), CBlowfish::DECRYPT_BAD_LENGTH, 0},
        {"empty", Bytes(), CBlowfish::DECRYPT_BAD_LENGTH, 0},
    };
    for (const Case& c : cases) {
        Output out(c.file.size());
        size_t n = 99;
        EXPECT_EQ(bf.DecryptStream(c.file.data(), c.file.size(), out.buf.data(), out.nCap, &n),
                  c.eResult)
            << c.pszWhat;
        EXPECT_EQ(n, c.nWritten) << c.pszWhat;
        EXPECT_TRUE(out.UntouchedFrom(c.nWritten)) << c.pszWhat;
        if (c.nWritten == 8) {
            EXPECT_EQ(Bytes(out.buf.begin(), out.buf.begin() + 8), firstBlock) << c.pszWhat;
        }
        EXPECT_STRNE(CBlowfish::ResultText(c.eResult),
                     CBlowfish::ResultText(CBlowfish::DECRYPT_OK));
    }
}

TEST(BlowfishFileTest, NeverWritesPastTheOutputBuffer)
{
    CBlowfish bf;
    ASSERT_TRUE(bf.SetKey("abcd"));
    const Bytes file = FromHex(kHelloFile);

    struct Case {
        size_t nCap;
        size_t nWritten;  // whole blocks that fit
    };
    const Case cases[] = {{12, 8}, {8, 8}, {7, 0}, {0, 0}};
    for (const Case& c : cases) {
        Output out(c.nCap);
        size_t n = 99;
        EXPECT_EQ(bf.DecryptStream(file.data(), file.size(), out.buf.data(), c.nCap, &n),
                  CBlowfish::DECRYPT_OUTPUT_FULL)
            << "capacity " << c.nCap;
        EXPECT_EQ(n, c.nWritten) << "capacity " << c.nCap;
        EXPECT_TRUE(out.UntouchedFrom(c.nWritten)) << "capacity " << c.nCap;
    }

    size_t n = 99;
    EXPECT_EQ(bf.DecryptStream(nullptr, 17, nullptr, 0, &n), CBlowfish::DECRYPT_BAD_ARGUMENT);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(bf.DecryptStream(file.data(), file.size(), nullptr, 16, nullptr),
              CBlowfish::DECRYPT_BAD_ARGUMENT);
}

}  // namespace
