// CAIBase: the stored form of the character, written after CActor's block.
// Every count in a record is checked against its own limit and against the
// bytes left before it drives a loop; a record that breaks a limit, names a
// task type the class cannot make, or holds a brain, task, movement or
// script record of another character fails this object's load (with a
// console line naming the character).
#include "AI/AIBase.h"
#include "AI/AIBaseTasks.h"
#include "AI/AIBrain.h"
#include "AI/AIScript.h"
#include "Framework/SaveGuard.h"
#include "Framework/SavedText.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellDefs.h"

#include <ObjectBank.h>

#include <cmath>
#include <new>
#include <string>

namespace {

constexpr const char* kSource = "AIBase";
constexpr int kFirstGuardLine = 4640;
constexpr int kLastGuardLine = 4842;
// Lists stored with a byte count hold at most this many entries.
constexpr int kMaxByteCount = 255;
constexpr uint32_t kObjectBytes = 4;
// The fewest bytes of a stored action profile and a path entry.
constexpr uint32_t kProfileBytes = 1;
constexpr uint32_t kPathEntryBytes = 2;

bool Fits(MessageHandle hRead, uint64_t nCount, uint32_t nEach)
{
    return nCount * nEach <= g_pEngine->GetMessageBytesLeft(hRead);
}

void WriteLink(MessageHandle hWrite, const CILink& link)
{
    g_pEngine->WriteObject(hWrite, link.m_hTarget);
}

void WriteLinkList(MessageHandle hWrite, const CILinkList& list)
{
    const int nCount = list.GetCount() > kMaxByteCount ? kMaxByteCount : list.GetCount();
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(nCount));
    int n = 0;
    for (CILinkList::Position pos = list.GetHeadPosition(); pos && n < nCount; ++n) {
        const CILink* pLink = list.GetNext(pos);
        g_pEngine->WriteObject(hWrite, pLink ? pLink->m_hTarget : 0);
    }
}

uint8_t ReadByte(MessageHandle hRead)
{
    return g_pEngine->ReadByte(hRead);
}

float ReadFloat(MessageHandle hRead)
{
    return g_pEngine->ReadFloat(hRead);
}

Vector ReadVector(MessageHandle hRead)
{
    Vector v{0.0f, 0.0f, 0.0f};
    g_pEngine->ReadVector(hRead, &v);
    return v;
}

}  // namespace

bool CAIBase::IsOwnOrNone(const CAIState* pState) const
{
    // A state that was ended before the save (a task replaced in the same
    // frame) was stored without an owner.
    return pState->m_pAI == this || pState->m_pAI == nullptr;
}

void CAIBase::ReadLink(MessageHandle hRead, CILink* pLink)
{
    const ObjHandle hObject = g_pEngine->ReadObject(hRead);
    if (hObject && g_pEngine->ObjectOf(hObject))
        pLink->Link(m_hObject, hObject);
    else
        pLink->Unlink();
}

bool CAIBase::ReadLinkList(MessageHandle hRead, CILinkList* pList)
{
    FreeLinks(*pList);
    const uint32_t nCount = ReadByte(hRead);
    if (!Fits(hRead, nCount, kObjectBytes))
        return false;
    for (uint32_t i = 0; i < nCount; ++i) {
        CILink* pLink = NewLink();
        if (!pLink)
            return false;
        ReadLink(hRead, pLink);
        pList->AddTail(pLink);
    }
    return true;
}

bool CAIBase::SaveTask(MessageHandle hWrite, CAITask* pTask)
{
    g_pEngine->WriteByte(hWrite, pTask ? 1 : 0);
    if (!pTask)
        return true;
    g_pEngine->WriteWord(hWrite, static_cast<uint16_t>(pTask->GetType()));
    return pTask->Save(hWrite, 0);
}

CAITask* CAIBase::LoadTask(MessageHandle hRead, bool* pbOk)
{
    if (ReadByte(hRead) != 1)
        return nullptr;
    const int32_t nType = g_pEngine->ReadWord(hRead);
    CAITask* pTask = CreateTask(nType);
    if (!pTask || pTask->GetType() != nType || !pTask->Load(hRead, 0) || !IsOwnOrNone(pTask)) {
        delete pTask;
        *pbOk = false;
        return nullptr;
    }
    return pTask;
}

bool CAIBase::SaveAI(MessageHandle hWrite)
{
    if (!g_pEngine || !hWrite)
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    const int nScripts = m_nScripts > kAIMaxScripts ? kAIMaxScripts : m_nScripts;
    e->WriteDWord(hWrite, static_cast<uint32_t>(nScripts));
    int n = 0;
    for (CAIScript* p = m_Scripts.m_pFirst; p && n < nScripts; p = p->m_pNextScript, ++n) {
        p->Save(hWrite);
        e->WriteByte(hWrite, p == m_pCurScript ? 1 : 0);
    }
    WriteLink(hWrite, m_hTarget);
    WriteLink(hWrite, m_hFollowObject);
    e->WriteFloat(hWrite, m_fFollowDistance);
    WriteLink(hWrite, m_hSeenPlayer);
    e->WriteVector(hWrite, m_vTargetPos);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nTargetVisibility));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nPrevTargetVisibility));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nSeenPlayerVisibility));
    WriteLinkList(hWrite, m_IncomingTalents);
    WriteLinkList(hWrite, m_Enemies);
    WriteLinkList(hWrite, m_Friends);
    WriteLinkList(hWrite, m_Allies);
    m_EnemyLookTimer.Save(hWrite);
    m_PlayerLookTimer.Save(hWrite);
    m_AllyLookTimer.Save(hWrite);
    m_TalentLookTimer.Save(hWrite);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nAttackMode));
    e->WriteFloat(hWrite, m_fMaxAttackRange);
    e->WriteFloat(hWrite, m_fMinAttackRange);
    e->WriteString(hWrite, m_sInitialMessage);
    e->WriteString(hWrite, m_sAttributeSet);
    e->WriteString(hWrite, m_sSpawnObject);
    for (int i = 0; i < AIRESPONSE_COUNT; ++i) {
        e->WriteString(hWrite, m_sResponses[i]);
        e->WriteByte(hWrite, m_nResponseIndex[i]);
    }
    e->WriteVector(hWrite, m_vSpawnObjectVel);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nCharacterId));
    e->WriteFloat(hWrite, m_fSightRange);
    e->WriteFloat(hWrite, m_fHearRange);
    e->WriteFloat(hWrite, m_fGunSightRange);
    e->WriteFloat(hWrite, m_fPunchDamage);
    WriteLinkList(hWrite, m_Accessories);
    e->WriteString(hWrite, m_sAccessories);
    e->WriteByte(hWrite, m_nHeadphones);
    e->WriteByte(hWrite, m_nWeaponKind);
    WriteLink(hWrite, m_hWeapon);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bSetupPending));
    e->WriteByte(hWrite, m_bInvulnerable);
    m_ThinkTimer.Save(hWrite);
    e->WriteByte(hWrite, m_pBrain ? 1 : 0);
    if (m_pBrain)
        m_pBrain->Save(hWrite, 0);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bTaskLocked));
    SaveTask(hWrite, m_pCurTask);
    SaveTask(hWrite, m_pNextTask);
    m_Movement.Save(hWrite, 0);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bRun));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bWasHit));
    m_HitTimer.Save(hWrite);
    e->WriteVector(hWrite, m_vEyeOffset);
    for (int32_t b :
         {m_bCanBeAttacked, m_bAutoRemoveClueItem, m_bCanFeelPain, m_bSpotPending, m_bMoodLock})
        e->WriteByte(hWrite, static_cast<uint8_t>(b));
    WriteLink(hWrite, m_hSummoner);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bSummoned));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nCharacterFlag));
    e->WriteByte(hWrite, 0);  // m_bKeepTarget
    for (int32_t b : {m_bIgnoreCinematics, m_bTalentsBad, m_bGunBad, m_bStrictPath})
        e->WriteByte(hWrite, static_cast<uint8_t>(b));
    const int nProfiles =
        m_ActionProfiles.GetCount() > kMaxByteCount ? kMaxByteCount : m_ActionProfiles.GetCount();
    e->WriteByte(hWrite, static_cast<uint8_t>(nProfiles));
    n = 0;
    for (auto* p = m_ActionProfiles.First(); p && n < nProfiles; p = p->m_pNext, ++n) {
        const CActionProfile* pProfile = p->m_Value;
        e->WriteByte(hWrite, pProfile ? 1 : 0);
        if (!pProfile)
            continue;
        e->WriteByte(hWrite, static_cast<uint8_t>(pProfile->nType));
        e->WriteFloat(hWrite, pProfile->fA);
        e->WriteFloat(hWrite, pProfile->fB);
        if (pProfile->nType == ACTIONPROFILE_CAST)
            e->WriteString(hWrite, pProfile->pTalent ? pProfile->pTalent->m_sKey.c_str() : "");
    }
    e->WriteFloat(hWrite, 0.0f);  // reserved
    WriteLink(hWrite, m_hToucher);
    e->WriteString(hWrite, m_sCharacterText);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nHoldCount));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bNoRetreat));
    e->WriteFloat(hWrite, m_fLookEnemiesTimeMin);
    e->WriteFloat(hWrite, m_fLookEnemiesTimeMax);
    e->WriteFloat(hWrite, m_fShieldTime);
    e->WriteFloat(hWrite, m_fHealTime);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_Path.GetCount()));
    for (uint16_t nNode : m_Path)
        e->WriteWord(hWrite, nNode);
    m_LifeTimer.Save(hWrite);
    e->WriteString(hWrite, m_sWalkAnim);
    e->WriteString(hWrite, m_sIdleAnim);
    e->WriteString(hWrite, m_sCurAnim);
    e->WriteByte(hWrite, m_bCurAnimLoop);
    e->WriteFloat(hWrite, m_fCurAnimValue);
    for (int32_t b :
         {m_bDialogueDone, m_bMindReadDialogue, m_bAutoFace, m_bTalkAnim, m_bThinkInCinematics})
        e->WriteByte(hWrite, static_cast<uint8_t>(b));
    e->WriteByte(hWrite, 0);  // m_bRescan
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bNoDifficultyScaling));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bSummonedByPlayer));
    // Settings that change what the character does for the rest of the level.
    e->WriteFloat(hWrite, m_fSightAngle);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nNumShots));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bCheckFloor));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIBase::LoadAI(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return false;
    const bool bOk = LoadAIFields(hRead);
    if (!bOk)
        g_pEngine->ConsolePrintf("SaveGame load refused: the AI record of %s is not valid",
                                 g_pEngine->GetNameOf(m_hObject));
    return bOk;
}

bool CAIBase::LoadAIFields(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, kSource, kFirstGuardLine);

    // Scripts, into an empty queue.
    ClearScripts();
    const uint32_t nScripts = e->ReadDWord(hRead);
    if (nScripts > static_cast<uint32_t>(kAIMaxScripts) ||
        !Fits(hRead, nScripts, AIScriptMinBytes() + 1))
        return false;
    for (uint32_t i = 0; i < nScripts; ++i) {
        auto* pScript = new CAIScript();
        if (!pScript)
            return false;
        m_Scripts.AddTail(pScript);
        ++m_nScripts;
        if (!pScript->Load(hRead, this))
            return false;
        if (ReadByte(hRead) == 1)
            m_pCurScript = pScript;
    }

    ReadLink(hRead, &m_hTarget);
    ReadLink(hRead, &m_hFollowObject);
    m_fFollowDistance = ReadFloat(hRead);
    ReadLink(hRead, &m_hSeenPlayer);
    m_vTargetPos = ReadVector(hRead);
    m_nTargetVisibility = ReadByte(hRead);
    m_nPrevTargetVisibility = ReadByte(hRead);
    m_nSeenPlayerVisibility = ReadByte(hRead);
    for (CILinkList* pList : {&m_IncomingTalents, &m_Enemies, &m_Friends, &m_Allies})
        if (!ReadLinkList(hRead, pList))
            return false;
    for (CAITimer* pTimer :
         {&m_EnemyLookTimer, &m_PlayerLookTimer, &m_AllyLookTimer, &m_TalentLookTimer})
        pTimer->Load(hRead);
    m_nAttackMode = ReadByte(hRead);
    m_fMaxAttackRange = ReadFloat(hRead);
    m_fMinAttackRange = ReadFloat(hRead);
    m_sInitialMessage = ReadSavedCString(hRead);
    m_sAttributeSet = ReadSavedCString(hRead);
    m_sSpawnObject = ReadSavedCString(hRead);
    for (int i = 0; i < AIRESPONSE_COUNT; ++i) {
        m_sResponses[i] = ReadSavedCString(hRead);
        m_nResponseIndex[i] = ReadByte(hRead);
    }
    m_vSpawnObjectVel = ReadVector(hRead);
    m_nCharacterId = ReadByte(hRead);
    m_fSightRange = ReadFloat(hRead);
    m_fHearRange = ReadFloat(hRead);
    m_fGunSightRange = ReadFloat(hRead);
    m_fPunchDamage = ReadFloat(hRead);
    if (!ReadLinkList(hRead, &m_Accessories))
        return false;
    m_sAccessories = ReadSavedCString(hRead);
    m_nHeadphones = ReadByte(hRead);
    m_nWeaponKind = ReadByte(hRead);
    ReadLink(hRead, &m_hWeapon);
    m_bSetupPending = ReadByte(hRead);
    m_bInvulnerable = ReadByte(hRead);
    m_ThinkTimer.Load(hRead);

    if (ReadByte(hRead) == 1) {
        if (!CreateBrain() || !m_pBrain || !m_pBrain->Load(hRead, 0) || !IsOwnOrNone(m_pBrain))
            return false;
    }
    m_bTaskLocked = ReadByte(hRead);
    bool bOk = true;
    CAITask* pCurrent = LoadTask(hRead, &bOk);
    if (!bOk)
        return false;
    delete m_pCurTask;
    m_pCurTask = pCurrent;
    EndNextTask();
    m_pNextTask = LoadTask(hRead, &bOk);
    if (!bOk)
        return false;
    if (!m_Movement.Load(hRead, 0) || !IsOwnOrNone(&m_Movement))
        return false;

    m_bRun = ReadByte(hRead);
    m_bWasHit = ReadByte(hRead);
    m_HitTimer.Load(hRead);
    m_vEyeOffset = ReadVector(hRead);
    for (int32_t* p : {&m_bCanBeAttacked, &m_bAutoRemoveClueItem, &m_bCanFeelPain, &m_bSpotPending,
                       &m_bMoodLock})
        *p = ReadByte(hRead);
    ReadLink(hRead, &m_hSummoner);
    m_bSummoned = ReadByte(hRead);
    m_nCharacterFlag = ReadByte(hRead);
    m_bKeepTarget = ReadByte(hRead);
    for (int32_t* p : {&m_bIgnoreCinematics, &m_bTalentsBad, &m_bGunBad, &m_bStrictPath})
        *p = ReadByte(hRead);

    // The saved profiles replace the list: whatever the character's creation
    // put there (a talent of its precreate) is among them already.
    const uint32_t nProfiles = ReadByte(hRead);
    if (!Fits(hRead, nProfiles, kProfileBytes))
        return false;
    FreeActionProfiles();
    for (uint32_t i = 0; i < nProfiles; ++i) {
        if (ReadByte(hRead) != 1)
            continue;
        const int32_t nType = ReadByte(hRead);
        const float fA = ReadFloat(hRead);
        const float fB = ReadFloat(hRead);
        CSpellDef* pTalent = nullptr;
        if (nType == ACTIONPROFILE_CAST) {
            const std::string sKey = ReadSavedString(hRead);
            pTalent = !sKey.empty() ? FindSpellDef(sKey.c_str()) : nullptr;
        }
        void* pMemory = PoolAlloc(sizeof(CActionProfile));
        if (!pMemory)
            return false;
        m_ActionProfiles.AddTail(new (pMemory) CActionProfile{nType, fA, fB, pTalent});
    }
    ReadFloat(hRead);  // reserved
    ReadLink(hRead, &m_hToucher);
    m_sCharacterText = ReadSavedCString(hRead);
    m_nHoldCount = static_cast<int32_t>(e->ReadDWord(hRead));
    m_bNoRetreat = ReadByte(hRead);
    m_fLookEnemiesTimeMin = ReadFloat(hRead);
    m_fLookEnemiesTimeMax = ReadFloat(hRead);
    m_fShieldTime = ReadFloat(hRead);
    m_fHealTime = ReadFloat(hRead);
    const uint32_t nPath = e->ReadDWord(hRead);
    if (!Fits(hRead, nPath, kPathEntryBytes))
        return false;
    m_Path.RemoveAll();
    for (uint32_t i = 0; i < nPath; ++i)
        m_Path.AddTail(e->ReadWord(hRead));
    m_LifeTimer.Load(hRead);
    m_sWalkAnim = ReadSavedCString(hRead);
    m_sIdleAnim = ReadSavedCString(hRead);
    m_sCurAnim = ReadSavedCString(hRead);
    m_bCurAnimLoop = ReadByte(hRead);
    m_fCurAnimValue = ReadFloat(hRead);
    for (int32_t* p : {&m_bDialogueDone, &m_bMindReadDialogue, &m_bAutoFace, &m_bTalkAnim,
                       &m_bThinkInCinematics})
        *p = ReadByte(hRead);
    m_bRescan = ReadByte(hRead);
    m_bNoDifficultyScaling = ReadByte(hRead);
    m_bSummonedByPlayer = ReadByte(hRead);
    const float fSightAngle = ReadFloat(hRead);
    if (std::isfinite(fSightAngle))
        m_fSightAngle = fSightAngle;
    m_nNumShots = ReadByte(hRead);
    m_bCheckFloor = ReadByte(hRead);

    if (e->GetServerModeFlags() & SERVERMODE_PRELOAD)
        PreloadResources();
    if (!m_sCurAnim.IsEmpty())
        SetAnimation(CString(m_sCurAnim), m_bCurAnimLoop, 1.0f);
    if (m_pCurTask)
        m_pCurTask->Resume();
    ReadSaveGuard(hRead, kSource, kLastGuardLine);
    return true;
}
