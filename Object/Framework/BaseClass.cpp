#include "Framework/BaseClass.h"

#include "Framework/SaveGuard.h"

#include "Module/EngineInterface.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// BaseClass

// The engine hands over zeroed memory, but the chain and the handle are
// cleared here too so that an object never starts with a stale chain. The
// engine's word is left as the engine has it.
BaseClass::BaseClass()
    : m_pFirstAggregate(nullptr),
      m_hObject(0),
      m_nObjectType(0)
{
}

BaseClass::~BaseClass() = default;

uint32_t BaseClass::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (msgId == ENGMSG_PRECREATE && pData) {
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (pRecord->m_nObjectType == 0)
            pRecord->m_nObjectType = m_nObjectType;
    }
    return CommonEngineMessage(this, msgId, pData, fData);
}

uint32_t BaseClass::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    return CommonObjectMessage(this, hSender, msgId, hRead);
}

bool BaseClass::TakesClientMessage(uint8_t /*nId*/) const
{
    return false;
}

bool BaseClass::TakesOwnClientMessage(uint8_t /*nId*/) const
{
    return false;
}

void BaseClass::AddAggregate(Aggregate* pAggregate)
{
    if (!pAggregate)
        return;
    pAggregate->m_pNext = m_pFirstAggregate;
    m_pFirstAggregate = pAggregate;
}

// ---------------------------------------------------------------------------
// Aggregate

static uint32_t ForwardAggregateEngineMessage(BaseClass* pOwner, Aggregate* pAggregate,
                                              uint32_t msgId, void* pData, float fData)
{
    return pAggregate ? pAggregate->OnEngineMessage(pOwner, msgId, pData, fData) : 0;
}

static uint32_t ForwardAggregateObjectMessage(BaseClass* pOwner, Aggregate* pAggregate,
                                              ObjHandle hSender, uint32_t msgId,
                                              MessageHandle hRead)
{
    return pAggregate ? pAggregate->OnObjectMessage(pOwner, hSender, msgId, hRead) : 0;
}

Aggregate::Aggregate()
    : m_pNext(nullptr),
      m_pfnEngineMsg(ForwardAggregateEngineMessage),
      m_pfnObjectMsg(ForwardAggregateObjectMessage)
{
}

Aggregate::~Aggregate() = default;

uint32_t Aggregate::OnEngineMessage(BaseClass*, uint32_t, void*, float)
{
    return 0;
}

uint32_t Aggregate::OnObjectMessage(BaseClass*, ObjHandle, uint32_t, MessageHandle)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Creation record

void ClearCreateRecord(CObjectCreateRecord* pRecord)
{
    if (!pRecord)
        return;
    pRecord->m_nObjectType = 0;
    pRecord->m_nContainerCode = 0;
    pRecord->m_dwReserved = 1;
    pRecord->m_dwFlags = 0;
    pRecord->m_vPos = Vector{0.0f, 0.0f, 0.0f};
    pRecord->m_vScale = Vector{1.0f, 1.0f, 1.0f};
    pRecord->m_rRotation = Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    pRecord->m_dwUserData = 0;
    pRecord->m_sFilename[0] = '\0';
    pRecord->m_sSkinName[0] = '\0';
    pRecord->m_sName[0] = '\0';
    pRecord->m_dwReserved2[0] = 0;
    pRecord->m_dwReserved2[1] = 0;
}

void CopyRecordText(char (&sDest)[128], const char* sSource)
{
    const size_t nLength = sSource ? strnlen(sSource, sizeof(sDest) - 1) : 0;
    if (nLength)
        std::memcpy(sDest, sSource, nLength);
    sDest[nLength] = '\0';
}

// ---------------------------------------------------------------------------
// Level properties

bool ReadLevelProp(const char* sName, CPropValue* pValue)
{
    return g_pEngine && pValue && g_pEngine->ReadPropAny(sName, pValue) == 0;
}

bool ReadLevelPropText(const char* sName, char* sDest, size_t nSize)
{
    if (!sDest || nSize == 0)
        return false;
    CPropValue value;
    if (!ReadLevelProp(sName, &value))
        return false;
    const size_t nLength =
        strnlen(value.m_sString, std::min(nSize - 1, sizeof(value.m_sString) - 1));
    std::memcpy(sDest, value.m_sString, nLength);
    sDest[nLength] = '\0';
    return true;
}

// ---------------------------------------------------------------------------
// Common handlers

namespace {

// The boolean level properties and the flag bits each one sets or clears.
struct FlagProperty {
    const char* m_sName;
    uint32_t m_dwBits;
};

constexpr FlagProperty kFlagProperties[] = {
    {"Visible", OBJFLAG_VISIBLE},
    {"Shadow", OBJFLAG_SHADOW},
    {"RotateableSprite", OBJFLAG_ROTATEABLESPRITE},
    {"Chromakey", OBJFLAG_CHROMAKEY},
    {"Solid", OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID},
    {"Gravity", OBJFLAG_GRAVITY},
    {"TouchNotify", OBJFLAG_TOUCHNOTIFY},
    {"Rayhit", OBJFLAG_RAYHIT},
};

// Fills the creation record from the level properties of the object being
// created. A property that is absent leaves its field as it was.
void ReadCommonProperties(CObjectCreateRecord* pRecord)
{
    if (!pRecord)
        return;
    CPropValue value;

    ReadLevelPropText("Name", pRecord->m_sName, sizeof(pRecord->m_sName));
    if (ReadLevelProp("Pos", &value))
        pRecord->m_vPos = value.m_vVector;
    if (ReadLevelProp("Rotation", &value))
        pRecord->m_rRotation = value.m_rRotation;
    if (ReadLevelProp("Flags", &value))
        pRecord->m_dwFlags = static_cast<uint32_t>(value.m_nLong);

    // After "Flags", so that each boolean overrides its bits.
    for (const FlagProperty& flag : kFlagProperties) {
        if (!ReadLevelProp(flag.m_sName, &value))
            continue;
        if (value.m_bBool)
            pRecord->m_dwFlags |= flag.m_dwBits;
        else
            pRecord->m_dwFlags &= ~flag.m_dwBits;
    }

    ReadLevelPropText("Filename", pRecord->m_sFilename, sizeof(pRecord->m_sFilename));
    ReadLevelPropText("Skin", pRecord->m_sSkinName, sizeof(pRecord->m_sSkinName));
}

}  // namespace

uint32_t CommonEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    if (!pObject)
        return 0;
    if (msgId == ENGMSG_PRECREATE && (fData == 1.0f || fData == 2.0f))
        ReadCommonProperties(static_cast<CObjectCreateRecord*>(pData));

    for (Aggregate* pAggregate = pObject->m_pFirstAggregate; pAggregate;
         pAggregate = pAggregate->m_pNext)
        if (pAggregate->m_pfnEngineMsg)
            pAggregate->m_pfnEngineMsg(pObject, pAggregate, msgId, pData, fData);
    return 0;
}

uint32_t CommonObjectMessage(BaseClass* pObject, ObjHandle hSender, uint32_t msgId,
                             MessageHandle hRead)
{
    if (!pObject)
        return 0;
    for (Aggregate* pAggregate = pObject->m_pFirstAggregate; pAggregate;
         pAggregate = pAggregate->m_pNext)
        if (pAggregate->m_pfnObjectMsg)
            pAggregate->m_pfnObjectMsg(pObject, pAggregate, hSender, msgId, hRead);
    return 1;
}

uint32_t BaseClassEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    if (!pObject)
        return 0;
    if (msgId != ENGMSG_LOAD)
        return pObject->OnEngineMessage(msgId, pData, fData);
    // A record whose guard words do not hold is refused whole: what its
    // classes read around the damaged guard is not what they wrote.
    const uint32_t nMismatches = SaveGuardMismatches();
    const uint32_t r = pObject->OnEngineMessage(msgId, pData, fData);
    return SaveGuardMismatches() != nMismatches ? 1 : r;
}

uint32_t BaseClassObjectMessage(BaseClass* pObject, ObjHandle hSender, uint32_t msgId,
                                MessageHandle hRead)
{
    return pObject ? pObject->OnObjectMessage(hSender, msgId, hRead) : 0;
}

// ---------------------------------------------------------------------------
// Registration: the root class, with no parent.

BEGIN_PROPERTIES(BaseClass)
PropString("Name", "noname"), PropVector("Pos"), PropRotation("Rotation"),
    END_PROPERTIES
    REGISTER_CLASS_RECORD(BaseClass, nullptr, 0, BaseClassEngineMessage, BaseClassObjectMessage)
