#include "Level/PuzzleHelpers.h"

#include "Framework/BaseClass.h"

#include <runtime/PlainText.h>

bool ReadPropInto(const char* sName, std::string* pOut)
{
    CPropValue value{};
    if (!ReadLevelProp(sName, &value))
        return false;
    value.m_sString[CPropValue::kStringSize - 1] = '\0';
    *pOut = value.m_sString;
    return true;
}

bool ReadPropInto(const char* sName, float* pOut)
{
    CPropValue value{};
    if (!ReadLevelProp(sName, &value))
        return false;
    *pOut = value.m_fReal;
    return true;
}

bool ReadPropInto(const char* sName, int32_t* pOut)
{
    CPropValue value{};
    if (!ReadLevelProp(sName, &value))
        return false;
    *pOut = value.m_nLong;
    return true;
}

bool ReadPropBoolInto(const char* sName, int32_t* pOut)
{
    CPropValue value{};
    if (!ReadLevelProp(sName, &value))
        return false;
    *pOut = value.m_bBool ? 1 : 0;
    return true;
}

bool ReadPropVectorInto(const char* sName, Vector* pOut)
{
    CPropValue value{};
    if (!ReadLevelProp(sName, &value))
        return false;
    *pOut = value.m_vVector;
    return true;
}

void CopyBounded(char* sDest, size_t nSize, const char* sSource)
{
    if (nSize == 0)
        return;
    size_t n = 0;
    if (sSource)
        for (; n + 1 < nSize && sSource[n]; ++n)
            sDest[n] = sSource[n];
    sDest[n] = '\0';
}

bool ReadPropChars(const char* sName, char* sDest, size_t nSize)
{
    CPropValue value{};
    if (!ReadLevelProp(sName, &value))
        return false;
    value.m_sString[CPropValue::kStringSize - 1] = '\0';
    CopyBounded(sDest, nSize, value.m_sString);
    return true;
}

bool ReadSavedCount(MessageHandle hRead, uint32_t nBytesEach, const char* sSource, uint32_t* pCount)
{
    *pCount = 0;
    if (!hRead || !g_pEngine)
        return false;
    const uint32_t nCount = g_pEngine->ReadDWord(hRead);
    const uint64_t nNeeded = static_cast<uint64_t>(nCount) * nBytesEach;
    if (nNeeded > g_pEngine->GetMessageBytesLeft(hRead)) {
        g_pEngine->ConsolePrintf("SaveGame load error: %u entries do not fit. (%s)", nCount,
                                 sSource);
        return false;
    }
    *pCount = nCount;
    return true;
}

ObjHandle FirstObjectNamed(const char* sName, uint32_t* pCount)
{
    if (pCount)
        *pCount = 0;
    if (!g_pEngine || !sName || !sName[0])
        return 0;
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(sName);
    if (!hList)
        return 0;
    const uint32_t nCount = g_pEngine->GetObjectListCount(hList);
    const ObjHandle hFirst = nCount ? g_pEngine->GetObjectListItem(hList, 0) : 0;
    g_pEngine->FreeObjectList(hList);
    if (pCount)
        *pCount = nCount;
    return hFirst;
}

float GameTimeNow()
{
    return g_pEngine ? g_pEngine->GetGameTime() : 0.0f;
}

void SendClientStrings(ClientHandle hClient, uint8_t nId, const char* sFirst, const char* sSecond)
{
    if (!g_pEngine || !hClient)
        return;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, nId);
    if (!hMsg)
        return;
    if (sFirst)
        g_pEngine->WriteString(hMsg, sFirst);
    if (sSecond)
        g_pEngine->WriteString(hMsg, sSecond);
    g_pEngine->FinishMessage(hMsg);
}

int OnOffWord(const char* sText)
{
    if (!sText)
        return -1;
    if (crt::CompareNoCase(sText, "ON") == 0)
        return 1;
    return crt::CompareNoCase(sText, "OFF") == 0 ? 0 : -1;
}
