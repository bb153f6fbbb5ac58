#include "Module/ClassRegistry.h"

#include "Framework/BaseClass.h"

#include <cstring>

// Constant-initialised, so it is null before any registering initialiser runs,
// whatever order the source files' initialisers take.
static ClassListNode* s_pClassListHead = nullptr;

const char g_szNoPropString[] = "";
const char g_szNoPropName[] = "\"__NOPROP__!!\"";

ClassListNode* GetClassListHead()
{
    return s_pClassListHead;
}

void LinkClassNode(ClassListNode* pNode, ClassRecord* pRecord)
{
    pNode->m_pRecord = pRecord;
    pNode->m_pNext = s_pClassListHead;
    s_pClassListHead = pNode;
}

ClassRecord** BuildClassRecordArray(const ClassListNode* pHead, int* pCount)
{
    int nCount = 0;
    for (const ClassListNode* pNode = pHead; pNode; pNode = pNode->m_pNext)
        ++nCount;

    // One extra slot keeps the array non-empty (and null-terminated).
    ClassRecord** ppRecords = new ClassRecord*[nCount + 1];
    int i = 0;
    for (const ClassListNode* pNode = pHead; pNode; pNode = pNode->m_pNext)
        ppRecords[i++] = pNode->m_pRecord;
    ppRecords[nCount] = nullptr;
    if (pCount)
        *pCount = nCount;
    return ppRecords;
}

void SetPropertyEntry(PropertyEntry* pEntry, const char* sName, int16_t nType, float x, float y,
                      float z, float fDefault, const char* sDefault, uint16_t nFlags)
{
    pEntry->m_sName = sName;
    pEntry->m_nType = nType;
    pEntry->m_vDefault.x = x;
    pEntry->m_vDefault.y = y;
    pEntry->m_vDefault.z = z;
    pEntry->m_fDefault = fDefault;
    pEntry->m_sDefault = sDefault ? sDefault : g_szNoPropString;
    pEntry->m_nFlags = nFlags;
    pEntry->m_pReserved = nullptr;
}

void FillPropertyTable(PropertyEntry* pTable, const PropertyDef* pDefs, size_t nDefs)
{
    // Entry 0 is always the placeholder, whatever the list says.
    SetPropertyEntry(&pTable[0], g_szNoPropName, PROPTYPE_STRING, 0, 0, 0, 0, nullptr, 0);
    for (size_t i = 1; i < nDefs; ++i) {
        const PropertyDef& def = pDefs[i];
        SetPropertyEntry(&pTable[i], def.m_sName, def.m_nType, def.m_fX, def.m_fY, def.m_fZ,
                         def.m_fDefault, def.m_sDefault, def.m_nFlags);
    }
}

void FillClassRecord(ClassRecord* pRecord, const char* sName, const ClassRecord* pParent,
                     uint32_t dwFlags, ClassCreateFn pfnCreate, ClassDestroyFn pfnDestroy,
                     ClassEngineMsgFn pfnEngineMsg, ClassObjectMsgFn pfnObjectMsg,
                     PropertyEntry* pTable, size_t nTableEntries, size_t nObjectSize)
{
    pRecord->m_sName = sName;
    pRecord->m_pParent = const_cast<ClassRecord*>(pParent);
    pRecord->m_dwFlags = dwFlags;
    pRecord->m_pfnCreate = pfnCreate;
    pRecord->m_pfnDestroy = pfnDestroy;
    pRecord->m_pfnEngineMsg = pfnEngineMsg;
    pRecord->m_pfnObjectMsg = pfnObjectMsg;
    pRecord->m_nProperties = static_cast<int32_t>(nTableEntries - 1);
    pRecord->m_pProperties = pTable + 1;
    pRecord->m_nObjectSize = static_cast<int32_t>(nObjectSize);
    pRecord->m_dwReserved[0] = 0;
    pRecord->m_dwReserved[1] = 0;
}

void DestroyObjectInPlace(BaseClass* pObject)
{
    if (pObject)
        pObject->~BaseClass();
}
