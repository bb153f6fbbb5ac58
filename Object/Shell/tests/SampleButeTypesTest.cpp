// The sample deployment's attribute files ("data/AIButes.txt" and
// "data/ServerButes.txt") hold every key in a type its readers take. A float
// reader takes a float ("1.0f") or an integer but refuses a real written
// without "f" (a double) as a type mismatch, and then quietly falls back on
// its default or on the parent section's value: the key has no effect. The
// readers are found in the module's sources (each call that names its key
// with a string literal); keys named at run time ("HintDelay%d", a chance
// picked by name) are covered by the rule that no real of the files is a
// double unless a double reader reads its key.
#include "Module/tests/SourceLines.h"

#include <ButeMgr.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

enum ReaderKind { READ_FLOAT, READ_INT, READ_DOUBLE };
enum ButeFile { FILE_AI, FILE_SERVER };

const char* const kFileNames[] = {"AIButes.txt", "ServerButes.txt"};

struct KeyRead {
    ButeFile nFile;
    ReaderKind nKind;
    std::string sKey;
    std::string sWhere;  // path:line of the call
};

// The reader a call names and the attribute file it reads, from the call's
// name and its receiver: the AI attribute getters read the AI file, the
// weapons' getters the server file, the managers' own getters their file.
// False for a call that reads neither file (the multiplayer settings, a
// settings object passed in).
bool ClassifyCall(const std::string& sReceiver, const std::string& sName,
                  const std::string& sFirstArg, ButeFile* pFile, ReaderKind* pKind)
{
    if (sName.find("Float") != std::string::npos)
        *pKind = READ_FLOAT;
    else if (sName.find("Double") != std::string::npos)
        *pKind = READ_DOUBLE;
    else
        *pKind = READ_INT;
    if (sName.rfind("GetAttribute", 0) == 0) {
        *pFile = FILE_AI;
        return true;
    }
    if (sName.rfind("GetBute", 0) == 0) {
        if (sFirstArg.find("g_AIButes") != std::string::npos)
            *pFile = FILE_AI;
        else if (sFirstArg.find("g_ServerButes") != std::string::npos)
            *pFile = FILE_SERVER;
        else
            return false;
        return true;
    }
    if (sReceiver == "g_AIButes.") {
        *pFile = FILE_AI;
        return true;
    }
    if (sReceiver == "g_ServerButes.") {
        *pFile = FILE_SERVER;
        return true;
    }
    // The weapons' own getters, called in CWeapon or through a pointer.
    if (sReceiver.empty() || sReceiver.ends_with("->")) {
        *pFile = FILE_SERVER;
        return true;
    }
    return false;
}

// The top-level arguments of the call whose "(" is at nOpen, or nothing
// when the text ends before its ")".
std::vector<std::string> ArgumentsAt(const std::string& sText, size_t nOpen)
{
    std::vector<std::string> args(1);
    int nDepth = 0;
    bool bInString = false;
    for (size_t i = nOpen + 1; i < sText.size(); ++i) {
        const char c = sText[i];
        if (bInString) {
            args.back() += c;
            if (c == '\\' && i + 1 < sText.size())
                args.back() += sText[++i];
            else if (c == '"')
                bInString = false;
            continue;
        }
        if (c == '"')
            bInString = true;
        if (c == '(')
            ++nDepth;
        if (c == ')' && nDepth-- == 0)
            return args;
        if (c == ',' && nDepth == 0)
            args.emplace_back();
        else
            args.back() += c;
    }
    return {};
}

// Every read of the two attribute files with a literal key in the module's
// sources (tests, benchmarks and fuzz targets left out).
std::vector<KeyRead> KeyReadsOfTheSources()
{
    static const std::regex kCall(
        R"((g_\w+\.|[\w\]\)]+(?:->|\.))?\b(GetAttribute(?:Float|Int)|GetBute(?:Float|Int)Inherited|Get(?:Float|Int|Double))\s*\()");
    static const std::regex kLiteralKey(R"re(^\s*"(\w+)"\s*$)re");
    std::map<std::string, std::string> code;  // path -> code with literals
    std::map<std::string, std::vector<size_t>> lineStarts;
    bool bInBlock = false;
    std::string sFile;
    source_lines::ForEachLine(
        "", true, [&](const std::string& sPath, int, const std::string& sLine) {
            if (sPath != sFile) {
                sFile = sPath;
                bInBlock = false;
            }
            lineStarts[sPath].push_back(code[sPath].size());
            code[sPath] += source_lines::CodeOf(sLine, &bInBlock, true) + "\n";
        });
    std::vector<KeyRead> reads;
    for (const auto& [sPath, sText] : code) {
        if (sPath.find("/tests/") != std::string::npos ||
            sPath.find("/bench/") != std::string::npos || sPath.find("/fuzz/") != std::string::npos)
            continue;
        for (auto it = std::sregex_iterator(sText.begin(), sText.end(), kCall);
             it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            const size_t nOpen = static_cast<size_t>(m.position(0) + m.length(0)) - 1;
            const std::vector<std::string> args = ArgumentsAt(sText, nOpen);
            if (args.empty())
                continue;
            ButeFile nFile;
            ReaderKind nKind;
            if (!ClassifyCall(m[1].str(), m[2].str(), args[0], &nFile, &nKind))
                continue;
            // The key is the last argument that is one string literal (the
            // tag, when there is one, comes before it).
            std::string sKey;
            for (const std::string& sArg : args) {
                std::smatch key;
                if (std::regex_match(sArg, key, kLiteralKey))
                    sKey = key[1].str();
            }
            if (sKey.empty())
                continue;
            const std::vector<size_t>& starts = lineStarts[sPath];
            const auto line =
                std::upper_bound(starts.begin(), starts.end(), static_cast<size_t>(m.position(0)));
            reads.push_back(
                {nFile, nKind, sKey, sPath + ":" + std::to_string(line - starts.begin())});
        }
    }
    return reads;
}

// The tags and symbols of an attribute file, in the order written.
struct TaggedKey {
    std::string sTag, sKey;
    int nLine;
};

std::vector<TaggedKey> KeysOfTheFile(const std::string& sPath)
{
    static const std::regex kTag(R"(^\s*\[(\w+)\])");
    static const std::regex kSymbol(R"(^\s*(\w+)\s*=)");
    std::vector<TaggedKey> keys;
    std::ifstream file(sPath);
    std::string sLine, sTag;
    for (int nLine = 1; std::getline(file, sLine); ++nLine) {
        std::smatch m;
        if (std::regex_search(sLine, m, kTag))
            sTag = m[1].str();
        else if (std::regex_search(sLine, m, kSymbol) && !sTag.empty())
            keys.push_back({sTag, m[1].str(), nLine});
    }
    return keys;
}

class SampleButeTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int n : {FILE_AI, FILE_SERVER}) {
            m_sPaths[n] = std::string(OBJECT_SOURCE_DIR) + "/../data/" + kFileNames[n];
            ASSERT_TRUE(m_Butes[n].ParseFile(m_sPaths[n].c_str()))
                << m_sPaths[n] << ": " << m_Butes[n].GetErrorString().GetString();
            m_Keys[n] = KeysOfTheFile(m_sPaths[n]);
            ASSERT_GT(m_Keys[n].size(), 20u) << m_sPaths[n];
        }
        m_Reads = KeyReadsOfTheSources();
    }

    int32_t TypeOf(ButeFile nFile, const TaggedKey& k)
    {
        const ButeValue* p = m_Butes[nFile].FindSymbol(k.sTag.c_str(), k.sKey.c_str());
        return p ? p->nType : 0;
    }

    std::string m_sPaths[2];
    ButeMgr m_Butes[2];
    std::vector<TaggedKey> m_Keys[2];
    std::vector<KeyRead> m_Reads;
};

TEST_F(SampleButeTypes, TheScanFindsTheReadersOfBothFiles)
{
    // A few reads of each kind the scan must see, so that a scan that
    // finds nothing cannot pass the checks below.
    const struct {
        ButeFile nFile;
        ReaderKind nKind;
        const char* sKey;
    } kKnown[] = {
        {FILE_AI, READ_FLOAT, "AttackChance"},       {FILE_AI, READ_FLOAT, "AngVel"},
        {FILE_AI, READ_INT, "MaxSummonedCreatures"}, {FILE_AI, READ_DOUBLE, "MaxAutoLinkY"},
        {FILE_SERVER, READ_FLOAT, "MaxMeleeRange"},  {FILE_SERVER, READ_FLOAT, "KesmirRegenVal"},
        {FILE_SERVER, READ_INT, "MaxHealth"},        {FILE_SERVER, READ_DOUBLE, "Gravity"},
    };
    for (const auto& k : kKnown) {
        bool bFound = false;
        for (const KeyRead& r : m_Reads)
            bFound |= r.nFile == k.nFile && r.nKind == k.nKind && r.sKey == k.sKey;
        EXPECT_TRUE(bFound) << kFileNames[k.nFile] << " " << k.sKey << " kind " << k.nKind;
    }
    EXPECT_GT(m_Reads.size(), 150u);
}

TEST_F(SampleButeTypes, EveryKeyIsOfATypeItsReadersTake)
{
    // Each refused entry of the files once, with the first reader found.
    std::map<std::string, std::string> bad;
    for (const KeyRead& r : m_Reads) {
        for (const TaggedKey& k : m_Keys[r.nFile]) {
            if (k.sKey != r.sKey)
                continue;
            const int32_t nType = TypeOf(r.nFile, k);
            const bool bTaken = nType == ST_INT || (r.nKind == READ_FLOAT && nType == ST_FLOAT) ||
                                (r.nKind == READ_DOUBLE && nType == ST_DOUBLE);
            const char* const kKinds[] = {"float", "int", "double"};
            if (!bTaken)
                bad.emplace(std::string(kFileNames[r.nFile]) + ":" + std::to_string(k.nLine) +
                                " [" + k.sTag + "] " + k.sKey + " (type " + std::to_string(nType) +
                                ")",
                            std::string(kKinds[r.nKind]) + " at " + r.sWhere);
        }
    }
    std::string sBad;
    for (const auto& [sEntry, sReader] : bad)
        sBad += sEntry + " read as " + sReader + "\n";
    EXPECT_TRUE(bad.empty()) << sBad;
}

TEST_F(SampleButeTypes, NoRealIsADoubleUnlessADoubleReaderReadsIt)
{
    std::string sBad;
    for (int n : {FILE_AI, FILE_SERVER}) {
        std::set<std::string> doubles;
        for (const KeyRead& r : m_Reads)
            if (r.nFile == n && r.nKind == READ_DOUBLE)
                doubles.insert(r.sKey);
        for (const TaggedKey& k : m_Keys[n])
            if (TypeOf(static_cast<ButeFile>(n), k) == ST_DOUBLE && !doubles.count(k.sKey))
                sBad += std::string(kFileNames[n]) + ":" + std::to_string(k.nLine) + " [" + k.sTag +
                        "] " + k.sKey + "\n";
    }
    EXPECT_TRUE(sBad.empty()) << "write these with \"f\":\n" << sBad;
}

}  // namespace
