// The server shell's talent files (every ".ENC" file of the "Talents"
// folder, "TALENTDEFS.ENC" among them) and the effect groups of
// "..\clientfx.fxf": loaded at start-up, cached per talent and per group.
#include "Shell/ServerShell.h"
#include "Framework/GameServices.h"

#include "Shell/Connection.h"
#include "Shell/ServerShellConsole.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellParser.h"
#include "Shell/TalentFiles.h"

#include <Blowfish.h>
#include <engine/EngineServer.h>

#include <runtime/PlainText.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Source name and line of the report when no main talent file was read.
constexpr const char* kShellSourceName = "servershell";
constexpr int kTalentFilesLine = 2473;

bool ContainsUpper(const char* sPath, const char* sUpperPart)
{
    std::string s(sPath != nullptr ? sPath : "");
    for (char& c : s)
        c = crt::AsciiUpper(c);
    return s.find(sUpperPart) != std::string::npos;
}

// The whole of an opened stream, which is released -> false with the reason
// in *pWhy when it is longer than nMaxBytes or reads short.
bool ReadWholeStream(CEngineStream* pStream, size_t nMaxBytes, std::vector<uint8_t>* pBytes,
                     std::string* pWhy)
{
    const uint32_t nLength = pStream->Length();
    bool bOk = nLength <= nMaxBytes;
    if (!bOk) {
        *pWhy =
            "larger than " + std::to_string(nMaxBytes) + " bytes (" + std::to_string(nLength) + ")";
    } else {
        pBytes->assign(nLength, 0);
        bOk = nLength == 0 || pStream->Read(pBytes->data(), nLength) == nLength;
        if (!bOk)
            *pWhy = "it reads short of its " + std::to_string(nLength) + " bytes";
    }
    pStream->Release();
    return bOk;
}

// A whole engine resource -> false with the reason in *pWhy when it does
// not open (the engine's console line tells more) or is too large.
bool ReadResource(EngineServer* pServer, const char* sPath, std::vector<uint8_t>* pBytes,
                  std::string* pWhy)
{
    CEngineStream* pStream = nullptr;
    if (pServer->OpenResource(sPath, &pStream) != 0 || pStream == nullptr) {
        *pWhy = "it does not open as a regular file";
        return false;
    }
    return ReadWholeStream(pStream, kMaxTalentFileBytes, pBytes, pWhy);
}

// A whole disk file, opened through the engine's file layer (which maps the
// path) -> false with the reason in *pWhy when it does not open, is too
// large or reads short.
bool ReadDiskFile(EngineServer* pServer, const char* sPath, std::vector<uint8_t>* pBytes,
                  std::string* pWhy)
{
    CEngineUtility* pUtility = pServer->Utility();
    CEngineStream* pStream = nullptr;
    if (pUtility == nullptr || pUtility->OpenDiskFile(sPath, "rb", &pStream) != 0 ||
        pStream == nullptr) {
        *pWhy = "it is missing or no regular file";
        return false;
    }
    return ReadWholeStream(pStream, kMaxClientFxFileBytes, pBytes, pWhy);
}

bool LoadedTalentCallback(CBaseSpellDef* pDef, void* pUser)
{
    return static_cast<CServerShell*>(pUser)->OnLoadedTalentDef(static_cast<CSpellDef*>(pDef));
}

void Preload(EngineServer* pServer, uint32_t nType, const char* sFile, int nCache)
{
    if (sFile == nullptr || *sFile == '\0' || std::strcmp(sFile, "...") == 0)
        return;
    pServer->PreloadFile(nType, sFile, static_cast<uint32_t>(nCache));
}

}  // namespace

bool CServerShell::OnLoadedTalentDef(CSpellDef* pDef)
{
    if (pDef == nullptr)
        return true;
    if (IsMultiplayer() && GetJoinRules().m_bRetailOnly && !IsRetailTalentKey(pDef->m_sKey.c_str()))
        return true;
    if (AddSpellDef(pDef) == 0)
        return true;
    AddUniqueString(pDef->m_sKey.c_str());
    return false;
}

bool CServerShell::LoadTalentFiles()
{
    if (m_pServer == nullptr)
        return false;
    CFolderEntry* pListing = m_pServer->ListFolder(kTalentFolder);
    if (pListing == nullptr) {
        m_pServer->ConsolePrintf("(Server) No talent folder '%s' in the resources: players have "
                                 "no talents.",
                                 kTalentFolder);
        return false;
    }

    char sKey[kFileKeyTextSize];
    std::string sKeyError;
    const bool bKey = GetFileKeyText(sKey, &sKeyError);
    if (!bKey)
        m_pServer->ConsolePrintf("Talent file key missing: %s", sKeyError.c_str());

    bool bFoundMain = false;
    bool bParseFailed = false;
    for (CFolderEntry* pEntry = pListing; pEntry != nullptr && bKey; pEntry = pEntry->m_pNext) {
        if (!ContainsUpper(pEntry->m_sPath, ".ENC"))
            continue;
        if (pEntry->m_bDirectory) {
            m_pServer->ConsolePrintf("Talent file '%s' skipped: it is a folder", pEntry->m_sPath);
            continue;
        }
        std::vector<uint8_t> cipher;
        std::string sWhy;
        if (!ReadResource(m_pServer, pEntry->m_sPath, &cipher, &sWhy)) {
            m_pServer->ConsolePrintf("Talent file '%s' skipped: %s", pEntry->m_sPath, sWhy.c_str());
            continue;
        }

        std::string sError;
        const ETalentFileResult eRead = ReadTalentFile(cipher.data(), cipher.size(), sKey,
                                                       &LoadedTalentCallback, this, &sError);
        if (eRead == TALENTFILE_DAMAGED) {
            // A damaged file is skipped like one that does not open.
            m_pServer->ConsolePrintf("Talent file '%s' skipped: %s", pEntry->m_sPath,
                                     sError.c_str());
            continue;
        }
        if (eRead == TALENTFILE_BAD_TEXT) {
            // One pack that does not read does not stop the others; the
            // definitions before its error stay.
            m_pServer->ConsolePrintf("Talent file '%s' skipped at %s", pEntry->m_sPath,
                                     sError.c_str());
            bParseFailed = true;
            continue;
        }
        if (crt::CompareNoCase(pEntry->m_sName, kMainTalentFile) == 0) {
            bFoundMain = true;
        } else {
            // An extra pack: its name without the extension.
            std::string sPack(pEntry->m_sName);
            sPack.resize(sPack.size() >= 4 ? sPack.size() - 4 : 0);
            char sText[300];
            std::snprintf(sText, sizeof(sText), "(Server) Found extra Talent Pack: %s",
                          sPack.c_str());
            m_pServer->ConsolePrintf("%s", sText);
            SendHostConsoleText(m_pServer, sText, true);
        }
    }
    m_pServer->FreeFolderListing(pListing);

    bool bAnyTalent = false;
    ForEachSpellDef([](const char*, CSpellDef*, void* pUser) { *static_cast<bool*>(pUser) = true; },
                    &bAnyTalent);
    if (!bAnyTalent)
        m_pServer->ConsolePrintf(
            "(Server) No talent definitions were loaded: players have no talents.");

    if (!bFoundMain) {
        BroadcastConsoleText("Failed to read spell definitions:  %s, %d", kShellSourceName,
                             kTalentFilesLine);
        return false;
    }
    return !bParseFailed;
}

void CServerShell::LoadClientFxFile()
{
    FreeClientFxGroups();
    std::vector<uint8_t> bytes;
    std::string sWhy;
    if (m_pServer == nullptr)
        return;
    if (!ReadDiskFile(m_pServer, kClientFxFile, &bytes, &sWhy)) {
        // No groups: every effect group's duration is 0.
        m_pServer->ConsolePrintf("Effect group file '%s' not read: %s; no effect groups",
                                 kClientFxFile, sWhy.c_str());
        return;
    }
    std::string sError;
    if (!ReadClientFxGroups(bytes.data(), bytes.size(), IsMultiplayer(), &s_ClientFxGroups,
                            &sError) &&
        m_pServer != nullptr) {
        m_pServer->ConsolePrintf("Effect group file '%s': %s", kClientFxFile, sError.c_str());
    }
}

int CServerShell::CacheClientFx(const char* sGroup)
{
    if (sGroup == nullptr || *sGroup == '\0' || m_pServer == nullptr)
        return 1;
    for (const ClientFxGroup& group : s_ClientFxGroups) {
        if (crt::CompareNoCase(group.m_sName, sGroup) != 0)
            continue;
        for (const ClientFxCacheItem& item : group.m_Items) {
            Preload(m_pServer, static_cast<uint32_t>(item.m_nType), item.m_sFile, 1);
        }
        break;
    }
    return 1;
}

void CServerShell::CacheSpellDef(CSpellDef* pDef, int nCache)
{
    if (pDef == nullptr || m_pServer == nullptr)
        return;
    Preload(m_pServer, PRELOAD_MODEL, pDef->m_sModelName.c_str(), nCache);
    Preload(m_pServer, PRELOAD_TEXTURE, pDef->m_sSkinName.c_str(), nCache);
    const char* sSoundParam = IsMultiplayer() ? "MultiPlaySound" : "Sound";
    zGDListIter<CBaseSpellDef::Phase> itPhase(pDef->m_Phases);
    for (const CBaseSpellDef::Phase* pPhase = itPhase.Step(0); pPhase != nullptr;
         pPhase = itPhase.Step(1)) {
        zGDListIter<CBaseSpellDef::Fx> itFx(pPhase->m_FxList);
        for (const CBaseSpellDef::Fx* pFx = itFx.Step(0); pFx != nullptr; pFx = itFx.Step(1)) {
            zGDListIter<CBaseSpellDef::Id> itParam(pFx->m_Params);
            for (const CBaseSpellDef::Id* pParam = itParam.Step(0); pParam != nullptr;
                 pParam = itParam.Step(1)) {
                if (pParam->m_nType != FXPARAM_STRING || pParam->m_Value.psz == nullptr)
                    continue;
                // At most 255 characters of the value are used.
                char sValue[256];
                std::strncpy(sValue, pParam->m_Value.psz, sizeof(sValue) - 1);
                sValue[sizeof(sValue) - 1] = '\0';
                char sType[4];
                const char* sFile = nullptr;
                if (!SplitResourceText(sValue, sType, &sFile))
                    continue;
                if (std::strcmp(sType, "SPR") == 0) {
                    Preload(m_pServer, PRELOAD_SPRITE, sFile, nCache);
                } else if (std::strcmp(sType, "ABC") == 0) {
                    Preload(m_pServer, PRELOAD_MODEL, sFile, nCache);
                } else if (std::strcmp(sType, "DTX") == 0) {
                    Preload(m_pServer, PRELOAD_TEXTURE, sFile, nCache);
                } else if (std::strcmp(sType, "WAV") == 0 &&
                           std::strcmp(pParam->m_pszName, sSoundParam) == 0) {
                    Preload(m_pServer, PRELOAD_SOUND, sFile, nCache);
                }
            }
        }
    }
}

void FreeClientFxGroups()
{
    s_ClientFxGroups.clear();
}
