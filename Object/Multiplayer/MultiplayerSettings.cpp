#include "Multiplayer/MultiplayerSettings.h"

#include "Framework/RealToInt.h"
#include "Protocol/WireBytes.h"

#include <mfc/CString.h>

#include <runtime/PlainText.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
const char* const kServer = "Server";
const char* const kDeathMatch = "DeathMatch";

std::string ReadString(ButeMgr& settings, const char* sSection, const char* sKey)
{
    const CString s = settings.GetString(sSection, sKey, CString(""));
    return std::string(s.GetString());
}

void PutInt16(uint8_t* p, int32_t nValue)
{
    const uint16_t v = static_cast<uint16_t>(nValue);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutInt32(uint8_t* p, int32_t nValue)
{
    const uint32_t v = static_cast<uint32_t>(nValue);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A float setting as a whole number within the 16 bits of the record.
int32_t RecordInt16(float fValue)
{
    return RealToInt<int16_t>(fValue);
}
}  // namespace

int32_t DeckTypeOf(const char* sText)
{
    if (sText && crt::CompareNoCase(sText, "Unlimited") == 0)
        return DECKTYPE_UNLIMITED;
    if (sText && crt::CompareNoCase(sText, "Limited") == 0)
        return DECKTYPE_LIMITED;
    return DECKTYPE_EMPTY;
}

const char* WorldListKeyName(int32_t nGameType)
{
    return nGameType == GAMETYPE_TEAM ? "TeamWorlds" : "DMWorlds";
}

std::vector<std::string> SplitSettingList(const std::string& sText)
{
    std::vector<std::string> out;
    size_t nStart = 0;
    while (nStart < sText.size()) {
        const size_t nEnd = sText.find(';', nStart);
        if (nEnd == std::string::npos) {
            out.push_back(sText.substr(nStart));
            break;
        }
        out.push_back(sText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return out;
}

// A number written either way ("100", "250.5", "250.5f").
static float ReadReal(ButeMgr& settings, const char* sSection, const char* sKey, float fDefault)
{
    const ButeValue* pValue = settings.FindSymbol(sSection, sKey);
    if (pValue != nullptr && pValue->nType == ST_DOUBLE)
        return static_cast<float>(settings.GetDouble(sSection, sKey, fDefault));
    return settings.GetFloat(sSection, sKey, fDefault);
}

float ClampStartingValue(float fValue, float fCap)
{
    if (std::isnan(fValue))
        return fCap;
    if (fValue > fCap)
        fValue = fCap;
    return fValue < kMinStartingValue ? kMinStartingValue : fValue;
}

MultiplayerSettings ResolveMultiplayerSettings(ButeMgr& settings)
{
    MultiplayerSettings s;
    std::string sName = ReadString(settings, kServer, "SessionName");
    if (sName.empty())
        sName = "Kesmir Server";
    if (sName.size() > kMaxSessionNameLength)
        sName.resize(kMaxSessionNameLength);
    s.m_sSessionName = sName;

    const int32_t nPort = settings.GetInt(kServer, "Port", 0);
    s.m_nPort = nPort > 0 && nPort <= 0xFFFF ? static_cast<uint16_t>(nPort) : kDefaultGamePort;
    s.m_nMaxPlayers = settings.GetInt(kServer, "MaxPlayers", 8);
    s.m_nGameType = settings.GetInt(kServer, "GameType", GAMETYPE_DEATHMATCH);
    s.m_bUseWON = settings.GetInt(kServer, "UseWON", 1);
    s.m_bUseGameSpy = settings.GetInt(kServer, "UseGameSpy", 1);
    s.m_sGameSpyMaster = ReadString(settings, kServer, "GameSpyMaster");
    s.m_fClientUpdate = ReadReal(settings, kServer, "ClientUpdate", 5.0f);
    s.m_fStartingHealth =
        ClampStartingValue(ReadReal(settings, kServer, "StartingHealth", kStartingValueCap));
    s.m_fStartingKesmir =
        ClampStartingValue(ReadReal(settings, kServer, "StartingKesmir", kStartingValueCap));

    s.m_bHasWalkSpeed = settings.Exist(kServer, "WalkSpeed");
    s.m_nWalkSpeed = settings.GetInt(kServer, "WalkSpeed", 90);
    s.m_bHasRunSpeed = settings.Exist(kServer, "RunSpeed");
    s.m_nRunSpeed = settings.GetInt(kServer, "RunSpeed", 180);

    s.m_bTalentRestrictions = settings.GetInt(kServer, "TalentRestrictions", 0);
    s.m_nDeckType = DeckTypeOf(ReadString(settings, kServer, "DeckType").c_str());
    if (s.m_nDeckType == DECKTYPE_UNLIMITED)
        s.m_nDeckSize = -1;
    else if (s.m_nDeckType == DECKTYPE_LIMITED)
        s.m_nDeckSize = settings.GetInt(kServer, "DeckSize", 0);
    if (s.m_bTalentRestrictions) {
        s.m_bNewTalents = settings.GetInt(kServer, "NewTalents", 1);
        s.m_bRetailOnly = settings.GetInt(kServer, "RetailOnly", 0);
        s.m_RestrictedTalents =
            SplitSettingList(ReadString(settings, kServer, "RestrictedTalents"));
        s.m_RestrictedTotems = SplitSettingList(ReadString(settings, kServer, "RestrictedTotems"));
        s.m_RestrictedTypes = SplitSettingList(ReadString(settings, kServer, "RestrictedTypes"));
    }

    s.m_nKillLimit = settings.GetInt(kDeathMatch, "KillLimit", 0);
    s.m_nTimeLimit = settings.GetInt(kDeathMatch, "TimeLimit", 0);
    s.m_nPlayerKillPoints = settings.GetInt(kDeathMatch, "PlayerKillPoints", 1);
    s.m_nSelfKillPoints = settings.GetInt(kDeathMatch, "SelfKillPoints", -1);

    const char* sKey = WorldListKeyName(s.m_nGameType);
    s.m_bHasWorldList = settings.Exist(kServer, sKey);
    if (s.m_bHasWorldList)
        s.m_Worlds = SplitSettingList(ReadString(settings, kServer, sKey));
    return s;
}

void WriteServerRules(const MultiplayerSettings& s, RulesListing listing,
                      uint8_t (&record)[kServerRulesRecordSize])
{
    std::memset(record, 0, sizeof(record));
    PutInt16(record + 0, RecordInt16(s.m_fStartingHealth));
    PutInt16(record + 2, RecordInt16(s.m_fStartingKesmir));
    PutInt32(record + 4, s.m_bTalentRestrictions ? 1 : 0);
    PutInt32(record + 8, s.m_bTalentRestrictions ? s.m_bNewTalents : 1);
    PutInt32(record + 12, s.m_bTalentRestrictions ? s.m_bRetailOnly : 0);
    record[16] = static_cast<uint8_t>(s.m_nDeckType);
    char sSize[9] = {};
    if (s.m_nDeckType == DECKTYPE_UNLIMITED)
        std::snprintf(sSize, sizeof(sSize), "%s", listing == RulesListing::Won ? "ALL" : "All");
    else if (s.m_nDeckType == DECKTYPE_LIMITED)
        std::snprintf(sSize, sizeof(sSize), "%d", s.m_nDeckSize);
    else
        std::snprintf(sSize, sizeof(sSize), "0");
    std::memcpy(record + 17, sSize, sizeof(sSize));
    PutInt16(record + 26, s.IsTeamGame() ? 0 : s.m_nKillLimit);
    PutInt32(record + 28, s.IsTeamGame() ? 0 : s.m_nTimeLimit);
}

std::vector<uint8_t> WriteStartData(int32_t nMode, int32_t nMaxPlayers)
{
    std::vector<uint8_t> data(kStartDataMaxPlayersOffset + 4, 0);
    PutInt32(data.data() + kStartDataModeOffset, nMode);
    PutInt32(data.data() + kStartDataMaxPlayersOffset, nMaxPlayers);
    return data;
}

int32_t StartDataMaxPlayers(const void* pData, uint32_t nLength)
{
    if (pData == nullptr || nLength < kStartDataMaxPlayersOffset + 4)
        return 0;
    ByteReader r(static_cast<const uint8_t*>(pData) + kStartDataMaxPlayersOffset, 4);
    const int32_t n = static_cast<int32_t>(r.U32());
    return n > 0 ? n : 0;
}
