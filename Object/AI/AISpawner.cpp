#include "AI/AISpawner.h"

#include "AI/AIBase.h"
#include "Framework/CommandMgr.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Level/EffectHelpers.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SettingReads.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/ServerShell.h"
#include "Framework/SavedText.h"

#include <runtime/CrtRandom.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <runtime/PlainText.h>

namespace {

// The distance within which a player lets the spawner work, without the
// level's "ActiveRadius".
constexpr float kDefaultActiveRadius = 300.0f;
constexpr uint32_t kSpawnerFlags = OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID;
// Save counts: the fewest bytes one entry of each list takes.
constexpr uint32_t kObjectBytes = 4;
constexpr uint32_t kStringBytes = 2;

// The text around a spawned character's class name and its death message.
constexpr char kSpawnTextMiddle[] = " ;DestructTrigger player;DestructMessage \"";
constexpr char kSpawnTextEnd[] = "\";Destructible 1";

void CopyCut(char* pOut, const char* sText)
{
    std::strncpy(pOut, sText ? sText : "", kAIModelNameChars);
    pOut[kAIModelNameChars] = '\0';
}

Vector PositionOfObject(ObjHandle hObject)
{
    Vector v{0.0f, 0.0f, 0.0f};
    if (g_pEngine && hObject)
        g_pEngine->GetPosition(hObject, &v);
    return v;
}

}  // namespace

BEGIN_PROPERTIES(_CAISpawner)
PropString("AIList", ""), PropString("BaseSpawnName", ""), PropLongInt("MaxAIs", 3),
    PropReal("SpawnDelay", 0.0f), PropBool("ImmediateSpawn", false), PropBool("StartOn", true),
    PropReal("ActiveRadius", 300.0f), PropLongInt("HitPoints", 100),
    PropString("DeathResponse", ""), PropString("AIDeathResponse", ""),
    PropString("AISpawnCmd", ""), PropBool("Destructible", false),
    PropString("DestructTrigger", ""), PropString("DestructMessage", ""),
    PropGroup("Debris", PROPFLAG_GROUP1), PropBool("Stone", false, PROPFLAG_GROUP1),
    PropBool("Metal", false, PROPFLAG_GROUP1), PropBool("Wood", false, PROPFLAG_GROUP1),
    PropBool("Energy", false, PROPFLAG_GROUP1), PropBool("Glass", false, PROPFLAG_GROUP1),
    PropBool("Terrain", false, PROPFLAG_GROUP1), PropBool("Plastic", false, PROPFLAG_GROUP1),
    PropBool("Flesh", false, PROPFLAG_GROUP1), PropBool("Liquid", false, PROPFLAG_GROUP1),
    PropBool("Exploding", false, PROPFLAG_GROUP1), PropBool("Custom", false, PROPFLAG_GROUP1),
    PropString("CustomFxName", "", PROPFLAG_GROUP1),
    PropReal("DamageRadius", 0.0f, PROPFLAG_GROUP1),
    PropLongInt("DamageAmount", 0, PROPFLAG_GROUP1),
    END_PROPERTIES REGISTER_CLASS(_CAISpawner, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

        BEGIN_PROPERTIES(CAISpawner) PropString("Model", "", PROPFLAG_FILENAME),
    PropString("Skin", "", PROPFLAG_FILENAME),
    END_PROPERTIES REGISTER_CLASS(CAISpawner, _CAISpawner, 0, nullptr, nullptr)

        NO_PROPERTIES(CAIWorldModelSpawner)
            REGISTER_CLASS(CAIWorldModelSpawner, _CAISpawner, 0, nullptr, nullptr)

    // ---------------------------------------------------------------------------
    // _CAISpawner

    _CAISpawner::_CAISpawner()
    : CQelBase(OBJTYPE_PLAIN),
      m_bCollectPending(1),
      m_nMaxAIs(3),
      m_fSpawnDelay(0.0f),
      m_bImmediateSpawn(0),
      m_fActiveRadiusSq(kDefaultActiveRadius * kDefaultActiveRadius),
      m_fNextSpawnTime(0.0f),
      m_bOn(1),
      m_nHitPoints(100)
{
    AddAggregate(&m_Damage);
}

_CAISpawner::~_CAISpawner()
{
    ClearLists();
}

void _CAISpawner::ClearLists()
{
    for (CILinkList::Position pos = m_Spawned.GetHeadPosition(); pos;)
        FreeLink(m_Spawned.GetNext(pos));
    m_Spawned.RemoveAll();
    for (auto* p = m_AIClasses.First(); p; p = p->m_pNext)
        std::free(p->m_Value);
    m_AIClasses.Clear();
    m_SpawnPoints.Clear();
}

void _CAISpawner::AddClass(const char* sClass)
{
    char* pCopy = strdup(sClass ? sClass : "");
    if (pCopy && !m_AIClasses.AddTail(pCopy))
        std::free(pCopy);
}

uint32_t _CAISpawner::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (fData == 1.0f || fData == 2.0f)
            ReadProps(pRecord);
        if (pRecord) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = 0;
            pRecord->m_sFilename[0] = '\0';
            pRecord->m_sSkinName[0] = '\0';
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f && g_pEngine) {
            m_Damage.SetOwner(m_hObject);
            m_Damage.SetHealth(static_cast<float>(m_nHitPoints), 0, false);
            g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_UPDATE:
        SpawnStep();
        if (g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, kSpawnStepSeconds);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
        CQelBase::OnEngineMessage(msgId, pData, fData);
        return Save(EngineDataToHandle(pData)) ? 0 : 1;
    case ENGMSG_LOAD:
        CQelBase::OnEngineMessage(msgId, pData, fData);
        return Load(EngineDataToHandle(pData)) ? 0 : 1;
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t _CAISpawner::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_KILLED && g_pEngine) {
        if (CCommandMgr::IsValidCmd(m_sDeathResponse))
            CCommandMgr::ProcessCmd(this, m_sDeathResponse, -1);
        g_pEngine->DeleteObject(m_hObject);
    } else if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
        RewindMessage(msgId, hRead);
        if (crt::CompareNoCase(sText, "ON") == 0)
            m_bOn = 1;
        else if (crt::CompareNoCase(sText, "OFF") == 0)
            m_bOn = 0;
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void _CAISpawner::ReadProps(const CObjectCreateRecord* pRecord)
{
    if (!g_pEngine)
        return;
    CPropValue value;
    auto readString = [&](const char* sName, CString* pOut) {
        if (g_pEngine->ReadPropAny(sName, &value) == 0)
            *pOut = value.m_sString;
    };
    readString("AIList", &m_sAIList);
    readString("BaseSpawnName", &m_sBaseSpawnName);
    if (g_pEngine->ReadPropAny("MaxAIs", &value) == 0)
        m_nMaxAIs = value.m_nLong;
    if (g_pEngine->ReadPropAny("SpawnDelay", &value) == 0)
        m_fSpawnDelay = value.m_fReal;
    if (g_pEngine->ReadPropAny("ImmediateSpawn", &value) == 0)
        m_bImmediateSpawn = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("ActiveRadius", &value) == 0) {
        const float fRadius = LengthOr(value.m_fReal, kDefaultActiveRadius);
        m_fActiveRadiusSq = fRadius * fRadius;
    }
    if (g_pEngine->ReadPropAny("StartOn", &value) == 0)
        m_bOn = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("HitPoints", &value) == 0)
        m_nHitPoints = value.m_nLong;
    readString("DeathResponse", &m_sDeathResponse);
    readString("AIDeathResponse", &m_sAIDeathResponse);
    readString("AISpawnCmd", &m_sAISpawnCmd);

    CWordList words;
    WordListBegin(&words, m_sAIList);
    size_t nLongestClass = 0;
    if (g_pEngine->Utility()->SplitWords(&words) == SPLIT_OK) {
        for (int i = 0; i < words.m_nWords; ++i) {
            AddClass(words.m_Words[i]);
            nLongestClass = std::max(nLongestClass, std::strlen(words.m_Words[i]));
        }
    }

    // The death message goes into the spawn text as one quoted value: a
    // quote inside it, or a text that would pass the spawn text's limit,
    // would change what the spawned character is made of.
    const size_t nText = nLongestClass + sizeof kSpawnTextMiddle - 1 +
                         static_cast<size_t>(m_sAIDeathResponse.GetLength()) +
                         sizeof kSpawnTextEnd - 1;
    if (std::strchr(m_sAIDeathResponse, '"') || nText >= static_cast<size_t>(kMaxSpawnerText)) {
        g_pEngine->ConsolePrintf("AI spawner %s: AIDeathResponse refused (a quote, or too long)",
                                 pRecord ? pRecord->m_sName : "");
        m_sAIDeathResponse = "";
    }
}

CString _CAISpawner::SpawnText(const char* sClass) const
{
    return CString(sClass) + kSpawnTextMiddle + m_sAIDeathResponse + kSpawnTextEnd;
}

void _CAISpawner::CollectSpawnPoints()
{
    if (!g_pEngine)
        return;
    char sName[256];
    for (int n = 0;; ++n) {
        std::snprintf(sName, sizeof sName, "%s%d", static_cast<const char*>(m_sBaseSpawnName), n);
        const ObjListHandle hList = g_pEngine->ListObjectsNamed(sName);
        const uint32_t nCount = g_pEngine->GetObjectListCount(hList);
        if (nCount == 1)
            m_SpawnPoints.AddTail(g_pEngine->GetObjectListItem(hList, 0));
        else if (nCount > 1 && g_pServerShell)
            g_pServerShell->BroadcastConsoleText(
                "Error, duplicate named psi targets in level !!!!, (%s)", sName);
        g_pEngine->FreeObjectList(hList);
        if (nCount != 1)
            return;
    }
}

int _CAISpawner::IsPlayerNear()
{
    if (!g_pEngine)
        return 0;
    const Vector vHere = PositionOfObject(m_hObject);
    for (auto* p = s_PlayerList.First(); p; p = p->m_pNext) {
        const CPlayer* pPlayer = p->m_Value;
        if (!pPlayer || !(g_pEngine->GetObjFlags(pPlayer->m_hObject) & OBJFLAG_OBJECTSOLID))
            continue;
        const Vector v = PositionOfObject(pPlayer->m_hObject);
        const float dx = v.x - vHere.x, dy = v.y - vHere.y, dz = v.z - vHere.z;
        if (dx * dx + dy * dy + dz * dz < m_fActiveRadiusSq)
            return 1;
    }
    return 0;
}

void _CAISpawner::PruneSpawned()
{
    for (CILinkList::Position pos = m_Spawned.GetHeadPosition(); pos;) {
        const CILinkList::Position here = pos;
        CILink* pLink = m_Spawned.GetNext(pos);
        if (!pLink || !pLink->m_hTarget || !g_pEngine || !g_pEngine->ObjectOf(pLink->m_hTarget)) {
            m_Spawned.RemoveAt(here);
            if (pLink)
                FreeLink(pLink);
        }
    }
}

void _CAISpawner::SpawnStep()
{
    if (!g_pEngine)
        return;
    if (m_bCollectPending) {
        CollectSpawnPoints();
        m_bCollectPending = 0;
    }
    PruneSpawned();
    if (m_bOn && IsPlayerNear() &&
        (m_Spawned.IsEmpty() || g_pEngine->GetGameTime() > m_fNextSpawnTime))
        SpawnAI();
}

void _CAISpawner::SpawnAI()
{
    if (!g_pEngine)
        return;
    m_fNextSpawnTime = g_pEngine->GetGameTime() + m_fSpawnDelay;
    if (m_Spawned.GetCount() >= m_nMaxAIs || m_AIClasses.IsEmpty())
        return;

    // The points still to try; a point whose object is gone is skipped.
    ObjHandle points[256];
    int nPoints = 0;
    for (auto* p = m_SpawnPoints.First(); p && nPoints < 256; p = p->m_pNext)
        if (p->m_Value && g_pEngine->ObjectOf(p->m_Value))
            points[nPoints++] = p->m_Value;

    while (nPoints > 0) {
        const int nPick = crt::Rand() % nPoints;
        const ObjHandle hPoint = points[nPick];
        points[nPick] = points[--nPoints];
        const Vector vPoint = PositionOfObject(hPoint);

        bool bBlocked = false;
        for (auto* p = s_AIList.First(); p && !bBlocked; p = p->m_pNext) {
            const CAIBase* pAI = p->m_Value;
            if (!pAI || !pAI->m_hObject)
                continue;
            const Vector vPos = PositionOfObject(pAI->m_hObject);
            Vector vExt{0.0f, 0.0f, 0.0f};
            g_pEngine->GetExtents(pAI->m_hObject, &vExt);
            bBlocked = std::fabs(vPos.x - vPoint.x) < vExt.x + kSpawnPointClearance &&
                       std::fabs(vPos.y - vPoint.y) < vExt.y + kSpawnPointClearance &&
                       std::fabs(vPos.z - vPoint.z) < vExt.z + kSpawnPointClearance;
        }
        if (bBlocked)
            continue;

        const int nClass = crt::Rand() % m_AIClasses.GetCount();
        auto* pEntry = m_AIClasses.First();
        for (int i = 0; i < nClass && pEntry; ++i)
            pEntry = pEntry->m_pNext;
        if (!pEntry || !pEntry->m_Value || !pEntry->m_Value[0])
            continue;

        const CString sText = SpawnText(pEntry->m_Value);
        const ObjHandle hNew = SpawnObjectFromString(
            sText, vPoint, Rotation{0.0f, 0.0f, 0.0f, 1.0f}, Vector{0.0f, 0.0f, 0.0f});
        if (hNew) {
            if (CILink* pLink = NewLink()) {
                pLink->Link(m_hObject, hNew);
                m_Spawned.AddTail(pLink);
            }
            if (CCommandMgr::IsValidCmd(m_sAISpawnCmd))
                CCommandMgr::ProcessCmd(this, m_sAISpawnCmd, -1);
        }
        return;
    }
}

bool _CAISpawner::Save(MessageHandle hWrite)
{
    if (!g_pEngine || !hWrite)
        return false;
    EngineServer* e = g_pEngine;
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bCollectPending));
    e->WriteString(hWrite, m_sBaseSpawnName);
    e->WriteString(hWrite, m_sAIList);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_Spawned.GetCount()));
    for (CILinkList::Position pos = m_Spawned.GetHeadPosition(); pos;) {
        const CILink* pLink = m_Spawned.GetNext(pos);
        e->WriteObject(hWrite, pLink ? pLink->m_hTarget : 0);
    }
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_AIClasses.GetCount()));
    for (auto* p = m_AIClasses.First(); p; p = p->m_pNext)
        e->WriteString(hWrite, p->m_Value);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nMaxAIs));
    e->WriteFloat(hWrite, m_fSpawnDelay);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bImmediateSpawn));
    e->WriteFloat(hWrite, m_fActiveRadiusSq);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_SpawnPoints.GetCount()));
    for (auto* p = m_SpawnPoints.First(); p; p = p->m_pNext)
        e->WriteObject(hWrite, p->m_Value);
    e->WriteFloat(hWrite, e->GetGameTime() - m_fNextSpawnTime);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bOn));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nHitPoints));
    e->WriteString(hWrite, m_sDeathResponse);
    e->WriteString(hWrite, m_sAIDeathResponse);
    e->WriteString(hWrite, m_sAISpawnCmd);
    return true;
}

bool _CAISpawner::Load(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return false;
    EngineServer* e = g_pEngine;
    ClearLists();
    auto readString = [&](CString* pOut) { *pOut = ReadSavedCString(hRead); };
    // A count is taken only when the bytes left can hold that many entries.
    auto countFits = [&](uint32_t nCount, uint32_t nEach) {
        return static_cast<uint64_t>(nCount) * nEach <= e->GetMessageBytesLeft(hRead);
    };
    bool bOk = true;
    m_bCollectPending = static_cast<int32_t>(e->ReadDWord(hRead));
    readString(&m_sBaseSpawnName);
    readString(&m_sAIList);
    uint32_t nCount = e->ReadDWord(hRead);
    if (!countFits(nCount, kObjectBytes))
        return false;
    for (uint32_t i = 0; i < nCount; ++i) {
        const ObjHandle hObject = e->ReadObject(hRead);
        if (!hObject || !e->ObjectOf(hObject))
            continue;
        if (CILink* pLink = NewLink()) {
            pLink->Link(m_hObject, hObject);
            m_Spawned.AddTail(pLink);
        }
    }
    nCount = e->ReadDWord(hRead);
    if (!countFits(nCount, kStringBytes))
        return false;
    for (uint32_t i = 0; i < nCount; ++i)
        AddClass(ReadSavedString(hRead).c_str());
    m_nMaxAIs = static_cast<int32_t>(e->ReadDWord(hRead));
    m_fSpawnDelay = e->ReadFloat(hRead);
    m_bImmediateSpawn = static_cast<int32_t>(e->ReadDWord(hRead));
    m_fActiveRadiusSq = e->ReadFloat(hRead);
    nCount = e->ReadDWord(hRead);
    if (!countFits(nCount, kObjectBytes))
        return false;
    for (uint32_t i = 0; i < nCount; ++i)
        m_SpawnPoints.AddTail(e->ReadObject(hRead));
    const float fToNext = e->ReadFloat(hRead);
    m_fNextSpawnTime = e->GetGameTime() - (std::isfinite(fToNext) ? fToNext : 0.0f);
    m_bOn = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nHitPoints = static_cast<int32_t>(e->ReadDWord(hRead));
    readString(&m_sDeathResponse);
    readString(&m_sAIDeathResponse);
    readString(&m_sAISpawnCmd);
    return bOk;
}

// ---------------------------------------------------------------------------
// CAISpawner

uint32_t CAISpawner::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        // A restored spawner's record holds the files it was saved with (the
        // base clears them); its own names are read only after this.
        std::string sSavedModel, sSavedSkin;
        if (const auto* pIn = static_cast<const CObjectCreateRecord*>(pData)) {
            sSavedModel.assign(pIn->m_sFilename,
                               strnlen(pIn->m_sFilename, sizeof pIn->m_sFilename));
            sSavedSkin.assign(pIn->m_sSkinName, strnlen(pIn->m_sSkinName, sizeof pIn->m_sSkinName));
        }
        const uint32_t nResult = _CAISpawner::OnEngineMessage(msgId, pData, fData);
        const bool bFromLevel = (fData == 1.0f || fData == 2.0f) && g_pEngine;
        if (bFromLevel) {
            CPropValue value;
            if (g_pEngine->ReadPropAny("Model", &value) == 0)
                m_sModel = value.m_sString;
            if (g_pEngine->ReadPropAny("Skin", &value) == 0)
                m_sSkin = value.m_sString;
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags |= kSpawnerFlags;
            const bool bOwnNames = bFromLevel || !m_sModel.IsEmpty() || !m_sSkin.IsEmpty();
            CopyCut(pRecord->m_sFilename, bOwnNames ? m_sModel.GetString() : sSavedModel.c_str());
            CopyCut(pRecord->m_sSkinName, bOwnNames ? m_sSkin.GetString() : sSavedSkin.c_str());
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = _CAISpawner::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine) {
            const int32_t nAnim = g_pEngine->CurrentAnimation(m_hObject);
            if (nAnim != -1) {
                Vector vDims{0.0f, 0.0f, 0.0f};
                g_pEngine->GetAnimationExtents(m_hObject, nAnim, &vDims);
                Rotation rRot{0.0f, 0.0f, 0.0f, 1.0f};
                g_pEngine->GetOrientation(m_hObject, &rRot);
                GetRotatedBoxDims(rRot, &vDims);
                g_pEngine->SetExtents(m_hObject, vDims);
            }
        }
        return nResult;
    }
    case ENGMSG_SAVE: {
        const uint32_t nResult = _CAISpawner::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData); hWrite && g_pEngine) {
            g_pEngine->WriteString(hWrite, m_sModel);
            g_pEngine->WriteString(hWrite, m_sSkin);
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = _CAISpawner::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && g_pEngine) {
            m_sModel = ReadSavedCString(hRead);
            m_sSkin = ReadSavedCString(hRead);
        }
        return nResult;
    }
    default: return _CAISpawner::OnEngineMessage(msgId, pData, fData);
    }
}

// ---------------------------------------------------------------------------
// CAIWorldModelSpawner

uint32_t CAIWorldModelSpawner::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (msgId != ENGMSG_PRECREATE)
        return _CAISpawner::OnEngineMessage(msgId, pData, fData);
    const uint32_t nResult = _CAISpawner::OnEngineMessage(msgId, pData, fData);
    if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
        pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
        std::memcpy(pRecord->m_sFilename, pRecord->m_sName, sizeof pRecord->m_sFilename);
        pRecord->m_sFilename[sizeof pRecord->m_sFilename - 1] = '\0';
        pRecord->m_dwFlags |= kSpawnerFlags;
    }
    return nResult;
}
