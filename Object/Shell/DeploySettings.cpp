#include "Shell/DeploySettings.h"

#include <cstdio>

#include "ButeMgr.h"

namespace {

// Reads one setting of the "Keys" section; every reader reports a missing
// or unfit value by the setting's name.
class CKeyReader {
public:
    CKeyReader(ButeMgr& bute, const char* pszPath)
        : m_Bute(bute),
          m_pszPath(pszPath)
    {
    }

    bool Word(const char* pszName, uint32_t& rValue)
    {
        const ButeValue* pValue = Find(pszName);
        if (pValue == nullptr)
            return false;
        if (pValue->nType == ST_INT || pValue->nType == ST_DWORD) {
            rValue = static_cast<uint32_t>(*static_cast<const int32_t*>(pValue->pData));
            return true;
        }
        return Fail(pszName, "is not an integer");
    }

    bool Byte(const char* pszName, uint8_t& rValue)
    {
        const ButeValue* pValue = Find(pszName);
        if (pValue == nullptr)
            return false;
        if (pValue->nType == ST_BYTE) {
            rValue = *static_cast<const uint8_t*>(pValue->pData);
            return true;
        }
        if (pValue->nType == ST_INT) {
            int32_t n = *static_cast<const int32_t*>(pValue->pData);
            if (n < 0 || n > 255)
                return Fail(pszName, "is outside 0..255");
            rValue = static_cast<uint8_t>(n);
            return true;
        }
        return Fail(pszName, "is not an integer");
    }

    bool Text(const char* pszName, std::string& rValue)
    {
        const ButeValue* pValue = Find(pszName);
        if (pValue == nullptr)
            return false;
        if (pValue->nType != ST_STRING)
            return Fail(pszName, "is not a quoted string");
        rValue = static_cast<const CString*>(pValue->pData)->GetString();
        if (rValue.empty())
            return Fail(pszName, "is empty");
        return true;
    }

    const std::string& Error() const { return m_sError; }

private:
    const ButeValue* Find(const char* pszName)
    {
        const ButeValue* pValue = m_Bute.FindSymbol(CDeploySettings::kSection, pszName);
        if (pValue == nullptr || pValue->pData == nullptr)
            Fail(pszName, "is missing");
        return pValue && pValue->pData ? pValue : nullptr;
    }

    bool Fail(const char* pszName, const char* pszWhat)
    {
        char buf[512];
        std::snprintf(buf, sizeof(buf), "%s: [%s] %s %s", m_pszPath, CDeploySettings::kSection,
                      pszName, pszWhat);
        m_sError = buf;
        return false;
    }

    ButeMgr& m_Bute;
    const char* m_pszPath;
    std::string m_sError;
};

}  // namespace

bool IsValidGameSpyKey(const std::string& sKey)
{
    if (sKey.size() != CDeploySettings::kGameSpyKeyLength)
        return false;
    for (unsigned char c : sKey)
        if (c < 33 || c > 126)
            return false;
    return true;
}

bool CDeploySettings::IsListedKey(const char* pszSpellKey) const
{
    if (pszSpellKey == nullptr)
        return false;
    for (const std::string& key : m_ListedKeys)
        if (key == pszSpellKey)
            return true;
    return false;
}

bool CDeploySettings::Load(const char* pszPath)
{
    if (pszPath == nullptr)
        pszPath = kDefaultPath;
    ButeMgr bute;
    if (!bute.ParseFile(pszPath)) {
        m_sError = bute.GetErrorString().IsEmpty() ? std::string(pszPath) + ": cannot be read"
                                                   : std::string(bute.GetErrorString().GetString());
        return false;
    }

    // Read into a copy so that a bad file changes nothing.
    CDeploySettings next;
    CKeyReader read(bute, pszPath);
    char szName[32];
    bool bOk = read.Word("ChecksumFactor", next.m_nChecksumFactor);
    static const char* const kSetNames[2] = {"Transform", "Listed"};
    for (int nSet = 0; nSet < 2 && bOk; ++nSet) {
        for (int k = 0; k < kNumTransforms && bOk; ++k) {
            std::snprintf(szName, sizeof(szName), "%sMul%d", kSetNames[nSet], k);
            bOk = read.Byte(szName, next.m_Mul[nSet][k]);
            std::snprintf(szName, sizeof(szName), "%sAdd%d", kSetNames[nSet], k);
            bOk = bOk && read.Byte(szName, next.m_Add[nSet][k]);
        }
    }
    for (int i = 0; i < kNumListedKeys && bOk; ++i) {
        std::snprintf(szName, sizeof(szName), "ListedKey%d", i);
        bOk = read.Text(szName, next.m_ListedKeys[i]);
    }
    for (int i = 0; i < kFileKeyLength && bOk; ++i) {
        std::snprintf(szName, sizeof(szName), "FileKey%d", i);
        bOk = read.Byte(szName, next.m_FileKey[i]);
    }
    if (!bOk) {
        m_sError = read.Error();
        return false;
    }
    if (const ButeValue* pKey = bute.FindSymbol(kSection, "GameSpyKey"); pKey != nullptr) {
        std::string sKey;
        if (pKey->nType == ST_STRING && pKey->pData != nullptr)
            sKey = static_cast<const CString*>(pKey->pData)->GetString();
        if (IsValidGameSpyKey(sKey))
            next.m_sGameSpyKey = sKey;
        else
            next.m_bGameSpyKeyMalformed = true;
    }
    next.m_bLoaded = true;
    *this = next;
    return true;
}

namespace {
CDeploySettings s_Settings;
bool s_bTriedDefault = false;
}  // namespace

const CDeploySettings* GetDeploySettings()
{
    if (!s_Settings.IsLoaded() && !s_bTriedDefault) {
        s_bTriedDefault = true;
        s_Settings.Load(CDeploySettings::kDefaultPath);
    }
    return s_Settings.IsLoaded() ? &s_Settings : nullptr;
}

std::string DeploySettingsError()
{
    if (GetDeploySettings() != nullptr)
        return std::string();
    return s_Settings.GetLastError().empty()
               ? std::string(CDeploySettings::kDefaultPath) + ": cannot be read"
               : s_Settings.GetLastError();
}

bool LoadDeploySettings(const char* pszPath, std::string* pError)
{
    CDeploySettings settings;
    if (!settings.Load(pszPath)) {
        if (pError)
            *pError = settings.GetLastError();
        return false;
    }
    s_Settings = settings;
    return true;
}
