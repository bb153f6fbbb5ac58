#include "Shell/TalentFiles.h"

#include "Shell/ClientFxFormat.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellParser.h"

#include <Blowfish.h>

#include <engine/EngineTypes.h>

#include <runtime/PlainText.h>

#include <cstring>
#include <sstream>

const char* const s_RetailTalentKeys[kNumRetailTalentKeys] = {
    "Fireball",
    "FistsOfFire",
    "Inferno",
    "SuppressFire",
    "InfernoGlyph",
    "SummonFireEfreet",
    "WallOfFlames",
    "Haste",
    "ShieldOfFire",
    "FireProtection",
    "StarBlast",
    "StarShower",
    "EyesOfRa",
    "SuppressSun",
    "StarShowerGlyph",
    "MummysRevenge",
    "SandPit",
    "Heal",
    "ShieldOfSun",
    "SunProtection",
    "FanOfBlades",
    "RainOfSwords",
    "DeckOfDeath",
    "SuppressIllusion",
    "DeckOfDeathGlyph",
    "Levitate",
    "Invisibility",
    "LesserShieldOfReflect",
    "ShieldOfIllusion",
    "IllusionProtection",
    "GreaterShieldOfReflect",
    "LaserBeam",
    "BinaryGrid",
    "PsiSuppressant",
    "SuppressScience",
    "PsiSuppressantGlyph",
    "ShieldBreak",
    "SummonSuicideDroid",
    "Clone",
    "ShieldOfScience",
    "ScienceProtection",
    "SphereOfTheDemon",
    "DemonicRift",
    "Demonstrike",
    "SuppressDemonology",
    "DemonstrikeGlyph",
    "PrimordialOoze",
    "SummonGlyphDevil",
    "SummonLesserWingedDemon",
    "ShieldOfDemonology",
    "DemonologyProtection",
    "DeathsHead",
    "HandsOfTheDead",
    "PitOfVenom",
    "SuppressDeath",
    "ImprisonGlyph",
    "Imprison",
    "SummonZombie",
    "WallOfBones",
    "ShieldOfDeath",
    "DeathProtection",
    "LightningBolt",
    "FistsOfLightning",
    "LightningStrike",
    "SuppressStorm",
    "ElectricalStormGlyph",
    "ElectricalStorm",
    "SummonStormDjinns",
    "WaveOfForce",
    "ShieldOfStorm",
    "StormProtection",
    "PsionicPush",
    "WaveOfRepulsion",
    "Telekinesis",
    "SuppressTruth",
    "WaveOfRepulsionGlyph",
    "Dispel",
    "Reveal",
    "MindsEye",
    "ShieldOfTruth",
    "TruthProtection",
    "GreaterShieldOfReflect",
    "FanOfBladesProjectile",
    "FistsOfFireProjectile",
    "FistsOfLightningProjectile",
    "StarShowerProjectile",
    "InvisibilityFX",
    "Teleport",
};

bool IsRetailTalentKey(const char* sKey)
{
    if (sKey == nullptr)
        return false;
    for (const char* s : s_RetailTalentKeys) {
        if (std::strcmp(s, sKey) == 0)
            return true;
    }
    return false;
}

std::vector<ClientFxGroup> s_ClientFxGroups;

float GetClientFxDuration(const char* sGroup)
{
    if (sGroup == nullptr)
        return 0.0f;
    for (const ClientFxGroup& group : s_ClientFxGroups) {
        if (crt::CompareNoCase(group.m_sName, sGroup) == 0)
            return group.m_fDuration;
    }
    return 0.0f;
}

bool SplitResourceText(const char* sText, char (&sType)[4], const char** ppFile)
{
    if (sText == nullptr || std::strlen(sText) <= 4 || sText[3] != '|')
        return false;
    std::memcpy(sType, sText, 3);
    sType[3] = '\0';
    if (ppFile != nullptr)
        *ppFile = sText + 4;
    return true;
}

namespace {

// What the reader passes over in an item: uint32, char[40], uint32 after
// the name, the words after the end time.
constexpr size_t kItemSkipAfterName = 4 + kClientFxItemTextBytes + 4;
constexpr size_t kItemSkipAfterTime = 4 * kClientFxItemWordsAfterTime;

// A bounded reader over the file's bytes: every read fails once the data
// runs out, and nothing is read past it.
class FxReader {
public:
    FxReader(const uint8_t* pData, size_t nLength)
        : m_pData(pData),
          m_nLength(nLength)
    {
    }

    bool Skip(size_t n)
    {
        if (n > m_nLength - m_nPos)
            return false;
        m_nPos += n;
        return true;
    }
    bool Bytes(void* pOut, size_t n)
    {
        if (n > m_nLength - m_nPos)
            return false;
        std::memcpy(pOut, m_pData + m_nPos, n);
        m_nPos += n;
        return true;
    }
    bool U8(uint8_t* pOut) { return Bytes(pOut, 1); }
    bool U32(uint32_t* pOut)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        *pOut = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool F32(float* pOut)
    {
        uint32_t n = 0;
        if (!U32(&n))
            return false;
        std::memcpy(pOut, &n, 4);
        return true;
    }
    // A fixed field of n bytes into a buffer of nSize: cut to nSize - 1
    // characters and always terminated.
    bool Text(size_t n, char* pOut, size_t nSize)
    {
        if (n > m_nLength - m_nPos || nSize == 0)
            return false;
        size_t nCopy = 0;
        while (nCopy < n && nCopy + 1 < nSize && m_pData[m_nPos + nCopy] != 0)
            ++nCopy;
        std::memcpy(pOut, m_pData + m_nPos, nCopy);
        pOut[nCopy] = '\0';
        m_nPos += n;
        return true;
    }

private:
    const uint8_t* m_pData;
    size_t m_nLength;
    size_t m_nPos = 0;
};

// Adds the cache item a resource parameter names, if any.
void AddResourceItem(ClientFxGroup* pGroup, const char* sParam, const char* sText,
                     bool bMultiplayer)
{
    char sType[4];
    const char* sFile = nullptr;
    if (!SplitResourceText(sText, sType, &sFile))
        return;
    int32_t nType = -1;
    if (std::strcmp(sType, "SPR") == 0) {
        nType = static_cast<int32_t>(PRELOAD_SPRITE);
    } else if (std::strcmp(sType, "ABC") == 0) {
        nType = static_cast<int32_t>(PRELOAD_MODEL);
    } else if (std::strcmp(sType, "WAV") == 0) {
        // The game kind's own sound parameter, and the chunk sound in both.
        const bool bSound = std::strcmp(sParam, bMultiplayer ? "MultiPlaySound" : "Sound") == 0 ||
                            std::strcmp(sParam, "ChunkSound") == 0;
        if (bSound)
            nType = static_cast<int32_t>(PRELOAD_SOUND);
    }
    if (nType < 0)
        return;
    ClientFxCacheItem item;
    item.m_nType = nType;
    std::strncpy(item.m_sFile, sFile, sizeof(item.m_sFile) - 1);
    item.m_sFile[sizeof(item.m_sFile) - 1] = '\0';
    pGroup->m_Items.push_back(item);
}

bool Stop(std::string* pError, const char* sReason)
{
    if (pError != nullptr)
        *pError = sReason;
    return false;
}

}  // namespace

bool ReadClientFxGroups(const uint8_t* pData, size_t nLength, bool bMultiplayer,
                        std::vector<ClientFxGroup>* pGroups, std::string* pError)
{
    if (pGroups == nullptr || (pData == nullptr && nLength != 0))
        return Stop(pError, "no data");
    FxReader in(pData, nLength);
    uint32_t nGroups = 0;
    if (!in.U32(&nGroups))
        return Stop(pError, "the file ends before its group count");
    if (nGroups > kMaxClientFxGroups)
        return Stop(pError, "too many groups");
    for (uint32_t g = 0; g < nGroups; ++g) {
        ClientFxGroup group;
        uint32_t nItems = 0;
        if (!in.U32(&nItems) ||
            !in.Text(kClientFxGroupNameBytes, group.m_sName, sizeof(group.m_sName))) {
            return Stop(pError, "the file ends inside a group");
        }
        if (nItems > kMaxClientFxItems)
            return Stop(pError, "too many items in a group");
        for (uint32_t i = 0; i < nItems; ++i) {
            float fEnd = 0.0f;
            uint32_t nParams = 0;
            if (!in.Skip(kClientFxItemNameBytes + kItemSkipAfterName) || !in.F32(&fEnd) ||
                !in.Skip(kItemSkipAfterTime) || !in.U32(&nParams)) {
                return Stop(pError, "the file ends inside an item");
            }
            if (nParams > kMaxClientFxParams)
                return Stop(pError, "too many parameters in an item");
            if (fEnd > group.m_fDuration)
                group.m_fDuration = fEnd;
            for (uint32_t p = 0; p < nParams; ++p) {
                uint8_t nNameLength = 0;
                char sName[256];
                uint32_t nType = 0;
                if (!in.U8(&nNameLength) || !in.Bytes(sName, nNameLength) || !in.U32(&nType)) {
                    return Stop(pError, "the file ends inside a parameter");
                }
                sName[nNameLength] = '\0';
                if (nType == kClientFxValueResource) {
                    char sText[kClientFxResourceTextBytes + 1];
                    if (!in.Text(kClientFxResourceTextBytes, sText, sizeof(sText))) {
                        return Stop(pError, "the file ends inside a parameter");
                    }
                    AddResourceItem(&group, sName, sText, bMultiplayer);
                } else if (!in.Skip(ClientFxValueBytes(nType))) {
                    return Stop(pError, "the file ends inside a parameter");
                }
            }
        }
        pGroups->push_back(std::move(group));
    }
    return true;
}

ETalentFileResult ReadTalentFile(const uint8_t* pCipher, size_t nLength, const char* sKey,
                                 TalentFileCallback pfnCallback, void* pUser, std::string* pError)
{
    // The deciphered text, then a newline.
    CBlowfish blowfish;
    std::vector<uint8_t> plain(nLength + kTalentTextSlack, 0);
    size_t nPlain = 0;
    const CBlowfish::EDecryptResult eResult =
        blowfish.SetKey(sKey)
            ? blowfish.DecryptStream(pCipher, nLength, plain.data(), plain.size(), &nPlain)
            : CBlowfish::DECRYPT_BAD_ARGUMENT;
    if (eResult != CBlowfish::DECRYPT_OK) {
        if (pError != nullptr)
            *pError = CBlowfish::ResultText(eResult);
        return TALENTFILE_DAMAGED;
    }
    std::string sText(reinterpret_cast<const char*>(plain.data()), nPlain);
    sText += '\n';

    std::istringstream in(sText);
    CSpellDef prototype;
    CSpellParser parser;
    parser.SetStream(&in);
    parser.SetPrototype(&prototype);
    parser.SetCallback(pfnCallback, pUser);
    parser.Reset();
    if (!parser.Parse()) {
        if (pError != nullptr)
            *pError =
                "line " + std::to_string(parser.GetLineNumber()) + ": " + parser.GetLastError();
        return TALENTFILE_BAD_TEXT;
    }
    return TALENTFILE_READ;
}
