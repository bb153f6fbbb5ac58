#include "AI/AIUtilities.h"

#include "AI/AIBase.h"
#include "AI/AIBaseTasks.h"
#include "AI/PathMgr.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"

#include <runtime/CrtRandom.h>

#include <algorithm>
#include <cmath>

namespace {

// Width of an object handle in a saved record.
constexpr uint32_t kSavedObjectBytes = 4;
// Radius of the path-node search of a summoning.
constexpr float kSpawnNodeRadius = 500.0f;
// Passes of three spots each when no node is free.
constexpr int kSpawnPasses = 10;

}  // namespace

Vector AIPositionOf(ObjHandle hObject)
{
    Vector v{};
    if (g_pEngine && hObject)
        g_pEngine->GetPosition(hObject, &v);
    return v;
}

Vector AIUnitOrZero(const Vector& v)
{
    const float fLength = VecMag(v);
    if (!(fLength > 0.0f) || !std::isfinite(fLength))
        return Vector{0.0f, 0.0f, 0.0f};
    return VecScale(v, 1.0f / fLength);
}

float AIRandomBetween(float fMin, float fMax)
{
    return fMin + static_cast<float>(crt::Rand()) * (fMax - fMin) / 32767.0f;
}

ObjHandle FindObjectByName(const char* sName)
{
    if (!g_pEngine || !sName)
        return 0;
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(sName);
    const ObjHandle hFound =
        g_pEngine->GetObjectListCount(hList) > 0 ? g_pEngine->GetObjectListItem(hList, 0) : 0;
    g_pEngine->FreeObjectList(hList);
    return hFound;
}

bool IsSpotFreeOfSolids(ObjHandle hIgnore, const Vector& vPoint, const Vector& vExtents)
{
    if (!g_pEngine)
        return true;
    bool bFree = true;
    const ObjListHandle hList = g_pEngine->ListObjectsInSphere(vPoint, VecMag(vExtents));
    const uint32_t nCount = g_pEngine->GetObjectListCount(hList);
    for (uint32_t i = 0; i < nCount && bFree; ++i) {
        const ObjHandle h = g_pEngine->GetObjectListItem(hList, i);
        if (h == hIgnore || (g_pEngine->GetObjFlags(h) & OBJFLAG_SOLID) == 0)
            continue;
        Vector vPos{}, vDims{};
        g_pEngine->GetPosition(h, &vPos);
        g_pEngine->GetExtents(h, &vDims);
        if (vPoint.x >= vPos.x - vDims.x && vPoint.x <= vPos.x + vDims.x &&
            vPoint.y >= vPos.y - vDims.y && vPoint.y <= vPos.y + vDims.y &&
            vPoint.z >= vPos.z - vDims.z && vPoint.z <= vPos.z + vDims.z)
            bFree = false;
    }
    g_pEngine->FreeObjectList(hList);
    return bFree;
}

BaseClass* SpawnObjectNear(const char* sSpec, const Vector& vPos, ObjHandle hFace)
{
    if (!g_pEngine || !sSpec)
        return nullptr;
    const ObjHandle hObject = SpawnObjectFromString(sSpec, vPos, Rotation{}, Vector{});
    BaseClass* pObject = hObject ? g_pEngine->ObjectOf(hObject) : nullptr;
    if (!pObject)
        return nullptr;

    Vector vDims{};
    g_pEngine->GetExtents(hObject, &vDims);
    const Vector s = VecScale(vDims, 2.0f);

    // A free node that is neither dangerous nor a designer's key node.
    bool bFound = false;
    Vector vSpot = vPos;
    CPathNodeList nodes;
    g_PathMgr.FindNodesInRadius(vPos, kSpawnNodeRadius, &nodes, PATHRADIUS_SORT | PATHRADIUS_CLEAR);
    for (uint16_t nIndex : nodes) {
        const CPathNode* pNode = g_PathMgr.GetNode(nIndex);
        if (!pNode || (pNode->m_nFlags & (PATHFLAG_DANGEROUS | PATHFLAG_AIKEY)) != 0)
            continue;
        if (IsSpotFreeOfSolids(hObject, pNode->m_vPos, s)) {
            vSpot = pNode->m_vPos;
            bFound = true;
            break;
        }
    }
    // Otherwise step away from the point: the spot, then 2 s.x along x, then
    // 2 s.z further along z; after the last pass the last spot tried is used.
    if (!bFound) {
        Vector vTry = vPos;
        for (int nPass = 0; nPass < kSpawnPasses && !bFound; ++nPass) {
            for (int nStep = 0; nStep < 3; ++nStep) {
                if (nStep == 1)
                    vTry.x += 2.0f * s.x;
                else if (nStep == 2)
                    vTry.z += 2.0f * s.z;
                vSpot = vTry;
                if (IsSpotFreeOfSolids(hObject, vTry, s)) {
                    bFound = true;
                    break;
                }
            }
        }
    }
    g_pEngine->PlaceObject(hObject, vSpot);

    if (hFace) {
        if (CAIBase* pAI = CAIBase::FromHandle(hObject)) {
            Vector vFace{};
            g_pEngine->GetPosition(hFace, &vFace);
            pAI->m_Movement.SetFacingDirection(VecSub(vFace, vSpot), 1);
        }
    }
    return pObject;
}

void ParseStringList(CStringVector* pOut, const CString& sText)
{
    if (!pOut || !g_pEngine)
        return;
    CWordList words;
    WordListBegin(&words, sText.GetString());
    while (g_pEngine->Utility()->SplitWords(&words) == SPLIT_OK) {
        if (words.m_nWords > 0)
            pOut->emplace_back(words.m_Words[0]);
    }
}

void SetObjectVisible(ObjHandle hObject, bool bVisible)
{
    if (!g_pEngine || !hObject)
        return;
    const uint32_t dwFlags = g_pEngine->GetRenderFlags(hObject);
    g_pEngine->SetRenderFlags(hObject, bVisible ? (dwFlags | 0x1u) : (dwFlags & ~0x1u));
}

// ---- Summoned objects ---------------------------------------------------------

CAISummonList::~CAISummonList()
{
    FreeAll();
}

void CAISummonList::FreeAll()
{
    for (auto* p = m_Links.First(); p; p = p->m_pNext)
        FreeLink(p->m_Value);
    m_Links.Clear();
}

CILink* CAISummonList::PushFront()
{
    CILink* pLink = NewLink();
    if (!pLink)
        return nullptr;
    if (!m_Links.AddHead(pLink)) {
        FreeLink(pLink);
        return nullptr;
    }
    return pLink;
}

void CAISummonList::Reset(ObjHandle hOwner)
{
    FreeAll();
    m_hOwner = hOwner;
}

bool CAISummonList::Add(ObjHandle hObject)
{
    if (hObject == 0 || m_hOwner == 0 || Count() >= m_nMax)
        return false;
    CILink* pLink = PushFront();
    if (!pLink)
        return false;
    // The owner itself (Link gives 1 without a target) or a refused link.
    if (hObject == m_hOwner || pLink->Link(m_hOwner, hObject) != 0 || pLink->m_hTarget == 0) {
        m_Links.Remove(m_Links.First());
        FreeLink(pLink);
        return false;
    }
    return true;
}

int CAISummonList::Count()
{
    for (auto* p = m_Links.First(); p;) {
        if (p->m_Value->m_hTarget == 0) {
            FreeLink(p->m_Value);
            p = m_Links.Remove(p);
        } else {
            p = p->m_pNext;
        }
    }
    return m_Links.GetCount();
}

void CAISummonList::KillAll()
{
    if (!g_pEngine || Count() == 0)
        return;
    MessageHandle hMsg = 0;
    if (g_pEngine->Utility()->NewMessage(&hMsg, 1024) != 0 || !hMsg)
        return;
    // Deliveries may delete objects and so clear links: collect the targets first.
    std::vector<ObjHandle> targets;
    targets.reserve(static_cast<size_t>(m_Links.GetCount()));
    for (auto* p = m_Links.First(); p; p = p->m_pNext)
        if (p->m_Value->m_hTarget)
            targets.push_back(p->m_Value->m_hTarget);
    for (ObjHandle hTarget : targets) {
        // A creature still in its first updates or its appearance takes the
        // kill too: its summoner ends it whatever shields it.
        if (CAIBase* pAI = CAIBase::FromHandle(hTarget))
            pAI->EndAppearance();
        g_pEngine->ResetReadPos(hMsg);
        g_pEngine->DeliverToObject(hMsg, OBJMSG_KILLED, m_hOwner, hTarget, 0);
    }
    g_pEngine->ReleaseMessage(hMsg);
}

void CAISummonList::Save(MessageHandle hWrite) const
{
    if (!g_pEngine || !hWrite)
        return;
    g_pEngine->WriteObject(hWrite, m_hOwner);
    g_pEngine->WriteByte(hWrite, m_nMax);
    const int nCount = std::min(m_Links.GetCount(), kMaxLinks);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(nCount));
    int i = 0;
    for (auto* p = m_Links.First(); p && i < nCount; p = p->m_pNext, ++i)
        g_pEngine->WriteObject(hWrite, p->m_Value->m_hTarget);
}

bool CAISummonList::Load(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return false;
    FreeAll();
    m_hOwner = g_pEngine->ReadObject(hRead);
    m_nMax = g_pEngine->ReadByte(hRead);
    const uint32_t nCount = g_pEngine->ReadByte(hRead);
    if (nCount * kSavedObjectBytes > g_pEngine->GetMessageBytesLeft(hRead)) {
        g_pEngine->ConsolePrintf("SaveGame load function error: damaged summon list. (%s::%d)",
                                 "AIUtilities", __LINE__);
        return false;
    }
    for (uint32_t i = 0; i < nCount; ++i) {
        const ObjHandle hTarget = g_pEngine->ReadObject(hRead);
        if (CILink* pLink = PushFront())
            pLink->Link(m_hOwner, hTarget);
    }
    return true;
}

// ---- Client effects ----------------------------------------------------------

uint32_t StartClientFX(ObjHandle hObject, const char* sFxName, uint8_t nFlags)
{
    const uint32_t nId = NextClientFxId();
    if (!g_pEngine)
        return nId;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_CLIENT_FX);
    if (!hMsg)
        return nId;
    Vector vPos{};
    g_pEngine->GetPosition(hObject, &vPos);
    g_pEngine->WriteDWord(hMsg, nId);
    GameServices().WriteTableString(hMsg, sFxName ? sFxName : "");
    g_pEngine->WriteVector(hMsg, vPos);
    g_pEngine->WriteDWord(hMsg, nFlags);
    g_pEngine->WriteObject(hMsg, hObject);
    g_pEngine->FinishMessage(hMsg);
    return nId;
}

void StopClientFX(uint32_t nId)
{
    if (!g_pEngine)
        return;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_CLIENT_FX_REMOVE);
    if (!hMsg)
        return;
    g_pEngine->WriteDWord(hMsg, nId);
    g_pEngine->FinishMessage(hMsg);
}

// ---- Strings in saved records ------------------------------------------------

void WriteCString(MessageHandle hWrite, const CString& s)
{
    if (!g_pEngine || !hWrite)
        return;
    const uint32_t nLength = static_cast<uint32_t>(s.GetLength());
    g_pEngine->WriteDWord(hWrite, nLength);
    if (nLength > 0)
        g_pEngine->WriteData(hWrite, s.GetString(), nLength);
}

bool ReadCString(MessageHandle hRead, CString& s)
{
    s = "";
    if (!g_pEngine || !hRead)
        return false;
    const uint32_t nLength = g_pEngine->ReadDWord(hRead);
    if (nLength > g_pEngine->GetMessageBytesLeft(hRead))
        return false;
    if (nLength == 0)
        return true;
    std::vector<char> buffer(nLength);
    g_pEngine->ReadData(hRead, buffer.data(), nLength);
    s = CString(buffer.data(), static_cast<int>(nLength));
    return true;
}

// ---- Task references -----------------------------------------------------------

void CAITaskRef::Validate()
{
    if (m_nLoaded && m_pAI) {
        m_pTask = (m_nLoaded & 2) ? m_pAI->m_pCurTask : m_pAI->m_pNextTask;
        m_nLoaded = 0;
    }
    if (!m_pAI || (m_pTask != m_pAI->m_pCurTask && m_pTask != m_pAI->m_pNextTask))
        m_pTask = nullptr;
}

int CAITaskRef::IsDone() const
{
    if (!m_pTask || !m_pTask->IsAttached())
        return 1;
    return m_pTask->IsDone() ? 1 : 0;
}

int CAITaskRef::Succeeded() const
{
    return m_pTask && m_pTask->IsAttached() && m_pTask->Succeeded() ? 1 : 0;
}

void CAITaskRef::Save(MessageHandle hWrite) const
{
    if (!g_pEngine || !hWrite)
        return;
    const bool bNext = m_pTask && m_pAI && m_pTask == m_pAI->m_pNextTask;
    const bool bCur = m_pTask && m_pAI && m_pTask == m_pAI->m_pCurTask;
    g_pEngine->WriteByte(hWrite, bNext ? 1 : 0);
    g_pEngine->WriteByte(hWrite, bCur ? 1 : 0);
}

void CAITaskRef::Load(MessageHandle hRead, CAIBase* pAI)
{
    if (!g_pEngine || !hRead || !pAI)
        return;
    m_pAI = pAI;
    const uint8_t bNext = g_pEngine->ReadByte(hRead);
    const uint8_t bCur = g_pEngine->ReadByte(hRead);
    m_pTask = nullptr;
    if (bNext)
        m_pTask = pAI->m_pNextTask;
    if (bCur)
        m_pTask = pAI->m_pCurTask;
    m_nLoaded = static_cast<uint8_t>((bNext ? 1 : 0) | (bCur ? 2 : 0));
}
