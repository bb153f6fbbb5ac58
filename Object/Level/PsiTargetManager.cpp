#include "Level/PsiTargetManager.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "Shell/ServerShell.h"
#include "World/WorldModelRecord.h"

#include <runtime/CrtRandom.h>

#include <runtime/PlainText.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kTargetFlags = OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_TOUCHNOTIFY;
constexpr float kSoundRadius = 2500.0f;

// The soonest of a period and the next frame: a period of 0 or less from
// the level still brings the next update.
float AtLeastNextFrame(float fSeconds)
{
    return std::max(fSeconds, kNextFrameUpdate);
}

}  // namespace

// ---------------------------------------------------------------------------
// Target

CPsiTarget::CPsiTarget()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_nTargetState(PSITARGET_DOWN),
      m_vBasePos{},
      m_fStateStart(0.0f),
      m_fSpeed(120.0f),
      m_fHeight(120.0f),
      m_fMoveTime(1.0f),
      m_fUpTime(0.0f),
      m_bHit(0)
{
}

CPsiTarget* CPsiTarget::FromHandle(ObjHandle hObject)
{
    return LiveObjectOfClass<CPsiTarget>(hObject, "CPsiTarget");
}

CPsiTargetManager* CPsiTarget::Manager() const
{
    return CPsiTargetManager::FromHandle(m_Manager.m_hTarget);
}

uint32_t CPsiTarget::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (IsCreatedFromLevel(fData)) {
            ReadPropInto("Height", &m_fHeight);
            ReadPropInto("MoveTime", &m_fMoveTime);
            // A move of no length jumps to its end.
            m_fSpeed = m_fMoveTime > 0.0f ? m_fHeight / m_fMoveTime : 0.0f;
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
            pRecord->m_dwFlags = kTargetFlags;
            SetWorldModelFile(pRecord);
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (g_pEngine) {
            g_pEngine->GetPosition(m_hObject, &m_vBasePos);
            g_pEngine->ObjectOp108(m_hObject, 0);
        }
        return nResult;
    }
    case ENGMSG_TOUCHNOTIFY:
        OnTouch(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData,
                                                  &CPsiTarget::SaveFields, &CPsiTarget::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CPsiTarget::SaveFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    e->WriteObject(h, m_Manager.m_hTarget);
    e->WriteDWord(h, static_cast<uint32_t>(m_nTargetState));
    e->WriteVector(h, m_vBasePos);
    e->WriteFloat(h, e->GetGameTime() - m_fStateStart);
    e->WriteFloat(h, m_fSpeed);
    e->WriteFloat(h, m_fHeight);
    e->WriteFloat(h, m_fMoveTime);
    e->WriteFloat(h, m_fUpTime);
    e->WriteDWord(h, static_cast<uint32_t>(m_bHit));
}

void CPsiTarget::LoadFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    m_Manager.Link(m_hObject, e->ReadObject(h));
    m_nTargetState = static_cast<int32_t>(e->ReadDWord(h));
    e->ReadVector(h, &m_vBasePos);
    m_fStateStart = e->GetGameTime() - e->ReadFloat(h);
    m_fSpeed = e->ReadFloat(h);
    m_fHeight = e->ReadFloat(h);
    m_fMoveTime = e->ReadFloat(h);
    m_fUpTime = e->ReadFloat(h);
    m_bHit = static_cast<int32_t>(e->ReadDWord(h));
    e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

void CPsiTarget::PlaySound(const std::string& sFile)
{
    // Only a target that plays a game makes a sound.
    if (!sFile.empty() && Manager())
        PlaySoundFromObject(m_hObject, sFile.c_str(), kSoundRadius, 1, false, false, false,
                            kSoundVolumeFull, 0, false);
}

void CPsiTarget::Raise(float fUpTime)
{
    if (!g_pEngine)
        return;
    m_nTargetState = PSITARGET_RISING;
    m_fUpTime = fUpTime;
    m_fStateStart = g_pEngine->GetGameTime();
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
    m_bHit = 0;
    if (const CPsiTargetManager* pManager = Manager())
        PlaySound(pManager->m_sUpSound);
}

void CPsiTarget::PlaceAtHeight(float fHeight)
{
    g_pEngine->PlaceObject(m_hObject, Vector{m_vBasePos.x, m_vBasePos.y + fHeight, m_vBasePos.z});
}

void CPsiTarget::Update()
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    const CPsiTargetManager* pManager = Manager();
    float fElapsed = e->GetGameTime() - m_fStateStart;
    if ((m_nTargetState == PSITARGET_RISING || m_nTargetState == PSITARGET_LOWERING) &&
        fElapsed > m_fMoveTime) {
        if (m_nTargetState == PSITARGET_RISING) {
            m_nTargetState = PSITARGET_UP;
            if (m_fMoveTime <= 0.0f)
                PlaceAtHeight(m_fHeight);
            if (pManager)
                PlaySound(pManager->m_sStoppedSound);
        } else {
            m_nTargetState = PSITARGET_DOWN;
            if (m_fMoveTime <= 0.0f)
                PlaceAtHeight(0.0f);
            if (CPsiTargetManager* pGame = Manager())
                pGame->OnTargetDown();
            m_bHit = 0;
        }
        e->ScheduleUpdate(m_hObject, AtLeastNextFrame(m_fUpTime));
        return;
    }
    if (m_nTargetState == PSITARGET_UP) {
        m_nTargetState = PSITARGET_LOWERING;
        m_fStateStart = e->GetGameTime();
        fElapsed = 0.0f;
        if (pManager)
            PlaySound(pManager->m_sDownSound);
    }
    if (m_nTargetState == PSITARGET_LOWERING)
        PlaceAtHeight(m_fHeight - fElapsed * m_fSpeed);
    else if (m_nTargetState == PSITARGET_RISING)
        PlaceAtHeight(fElapsed * m_fSpeed);
    e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

void CPsiTarget::OnTouch(ObjHandle hToucher)
{
    if (m_bHit || !g_pEngine || !ObjectDerivesFrom(hToucher, "CSpellInst"))
        return;
    if (m_nTargetState != PSITARGET_UP && m_nTargetState != PSITARGET_LOWERING)
        return;
    if (CPsiTargetManager* pManager = Manager())
        pManager->OnTargetHit();
    m_bHit = 1;
    if (m_nTargetState == PSITARGET_UP) {
        m_nTargetState = PSITARGET_LOWERING;
        m_fStateStart = g_pEngine->GetGameTime();
        if (const CPsiTargetManager* pManager = Manager()) {
            PlaySound(pManager->m_sDownSound);
            PlaySound(pManager->m_sImpactSound);
        }
        g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
    }
}

// ---------------------------------------------------------------------------
// Manager

CPsiTargetManager::CPsiTargetManager()
    : CQelBase(OBJTYPE_PLAIN),
      m_bFindTargets(1),
      m_bFinished(0),
      m_fInitialDelay(5.0f),
      m_nLevel(0),
      m_nLevelHits(0),
      m_nRaised(0),
      m_nTotalDown(0),
      m_nTotalHits(0),
      m_nReserved(0),
      m_nLevelDown(0),
      m_nSavedTotalDown(0),
      m_nSavedTotalHits(0),
      m_sUpSound("Sounds\\Doors\\tech2open.wav"),
      m_sDownSound("Sounds\\Doors\\tech2close.wav"),
      m_sStoppedSound("Sounds\\Doors\\openstop04.wav"),
      m_sFinishedLoseObject("psifailtrigger"),
      m_sFinishedLoseMessage("ON"),
      m_sFinishedPerfectObject("psisuccesstrigger"),
      m_sFinishedPerfectMessage("ON")
{
    // Everything as the level properties give it by default, so that a
    // level that leaves a property out, or a manager made by code, plays
    // the default game.
    const float fUpTimes[kPsiLevels] = {6.0f, 5.0f, 3.0f};
    const int32_t nToShow[kPsiLevels] = {1, 2, 2};
    for (int i = 0; i < kPsiLevels; ++i) {
        PsiLevel& level = m_Levels[i];
        level.m_fUpTime = fUpTimes[i];
        level.m_nLevelsInTarget = 6;
        level.m_nTargetsToShow = nToShow[i];
        level.m_nMissesToReset = 3;
        const std::string sLevel = "level" + std::to_string(i + 1);
        level.m_sTriggerObject = sLevel + "up";
        level.m_sTriggerMessage = "ON";
        level.m_sTriggerFailObject = sLevel + "fail";
        level.m_sTriggerFailMessage = "ON";
    }
}

CPsiTargetManager* CPsiTargetManager::FromHandle(ObjHandle hObject)
{
    return LiveObjectOfClass<CPsiTargetManager>(hObject, "CPsiTargetManager");
}

const PsiLevel* CPsiTargetManager::CurrentLevel() const
{
    return m_nLevel >= 0 && m_nLevel < kPsiLevels ? &m_Levels[m_nLevel] : nullptr;
}

void CPsiTargetManager::ReadProps()
{
    ReadPropInto("PsiTarget", &m_sPsiTarget);
    ReadPropInto("InitialDelay", &m_fInitialDelay);
    for (int i = 0; i < kPsiLevels; ++i) {
        PsiLevel& level = m_Levels[i];
        char sName[48];
        const auto Name = [&](const char* sFormat) {
            std::snprintf(sName, sizeof sName, sFormat, i + 1);
            return sName;
        };
        ReadPropInto(Name("L%dUpTime"), &level.m_fUpTime);
        ReadPropInto(Name("L%dLevelsInTarget"), &level.m_nLevelsInTarget);
        ReadPropInto(Name("L%dTargetsToShow"), &level.m_nTargetsToShow);
        ReadPropInto(Name("L%dMissesToReset"), &level.m_nMissesToReset);
        ReadPropInto(Name("L%dTriggerObject"), &level.m_sTriggerObject);
        ReadPropInto(Name("L%dTriggerMessage"), &level.m_sTriggerMessage);
        ReadPropInto(Name("L%dTriggerFailObject"), &level.m_sTriggerFailObject);
        ReadPropInto(Name("L%dTriggerFailMessage"), &level.m_sTriggerFailMessage);
    }
    ReadPropInto("UpSound", &m_sUpSound);
    ReadPropInto("DownSound", &m_sDownSound);
    ReadPropInto("StoppedSound", &m_sStoppedSound);
    ReadPropInto("ImpactSound", &m_sImpactSound);
    ReadPropInto("FinishedLoseTriggerObject", &m_sFinishedLoseObject);
    ReadPropInto("FinishedPassTriggerObject", &m_sFinishedPassObject);
    ReadPropInto("FinishedPerfectTriggerObject", &m_sFinishedPerfectObject);
    ReadPropInto("FinishedLoseMessage", &m_sFinishedLoseMessage);
    ReadPropInto("FinishedPassMessage", &m_sFinishedPassMessage);
    ReadPropInto("FinishedPerfectMessage", &m_sFinishedPerfectMessage);
}

uint32_t CPsiTargetManager::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    bool bHandled = false;
    const uint32_t nResult = ManagerSetUpMessage(
        this, msgId, pData, fData, [this] { ReadProps(); }, &bHandled);
    if (bHandled)
        return nResult;
    switch (msgId) {
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithCheckedPart<CQelBase>(this, msgId, pData, fData,
                                                      &CPsiTargetManager::SaveFields,
                                                      &CPsiTargetManager::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CPsiTargetManager::SaveFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    const auto Str = [&](const std::string& s) { e->WriteString(h, s.c_str()); };
    const auto DWord = [&](int32_t n) { e->WriteDWord(h, static_cast<uint32_t>(n)); };
    WriteSaveGuard(h);
    DWord(m_bFindTargets);
    DWord(m_bFinished);
    e->WriteFloat(h, m_fInitialDelay);
    for (const PsiLevel& level : m_Levels) {
        e->WriteFloat(h, level.m_fUpTime);
        DWord(level.m_nLevelsInTarget);
        DWord(level.m_nTargetsToShow);
        DWord(level.m_nMissesToReset);
        Str(level.m_sTriggerObject);
        Str(level.m_sTriggerMessage);
        Str(level.m_sTriggerFailObject);
        Str(level.m_sTriggerFailMessage);
    }
    Str(m_sPsiTarget);
    for (int32_t n :
         {m_nLevel, m_nLevelHits, m_nRaised, m_nTotalDown, m_nTotalHits, m_nReserved, m_nLevelDown})
        DWord(n);
    for (const std::string* s :
         {&m_sUpSound, &m_sDownSound, &m_sStoppedSound, &m_sImpactSound, &m_sFinishedLoseObject,
          &m_sFinishedLoseMessage, &m_sFinishedPassObject, &m_sFinishedPassMessage,
          &m_sFinishedPerfectObject, &m_sFinishedPerfectMessage})
        Str(*s);
    DWord(m_nSavedTotalDown);
    DWord(m_nSavedTotalHits);
    DWord(static_cast<int32_t>(m_Targets.size()));
    for (ObjHandle hTarget : m_Targets)
        e->WriteObject(h, hTarget);
    WriteSaveGuard(h);
}

bool CPsiTargetManager::LoadFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    const auto DWord = [&] { return static_cast<int32_t>(e->ReadDWord(h)); };
    ReadSaveGuard(h, "PsiTargetManager", __LINE__);
    m_bFindTargets = DWord();
    m_bFinished = DWord();
    m_fInitialDelay = e->ReadFloat(h);
    for (PsiLevel& level : m_Levels) {
        level.m_fUpTime = e->ReadFloat(h);
        level.m_nLevelsInTarget = DWord();
        level.m_nTargetsToShow = DWord();
        level.m_nMissesToReset = DWord();
        level.m_sTriggerObject = ReadSavedString(h);
        level.m_sTriggerMessage = ReadSavedString(h);
        level.m_sTriggerFailObject = ReadSavedString(h);
        level.m_sTriggerFailMessage = ReadSavedString(h);
    }
    m_sPsiTarget = ReadSavedString(h);
    for (int32_t* p : {&m_nLevel, &m_nLevelHits, &m_nRaised, &m_nTotalDown, &m_nTotalHits,
                       &m_nReserved, &m_nLevelDown})
        *p = DWord();
    for (std::string* s :
         {&m_sUpSound, &m_sDownSound, &m_sStoppedSound, &m_sImpactSound, &m_sFinishedLoseObject,
          &m_sFinishedLoseMessage, &m_sFinishedPassObject, &m_sFinishedPassMessage,
          &m_sFinishedPerfectObject, &m_sFinishedPerfectMessage})
        *s = ReadSavedString(h);
    m_nSavedTotalDown = DWord();
    m_nSavedTotalHits = DWord();
    m_Targets.clear();
    uint32_t nTargets = 0;
    if (!ReadSavedCount(h, sizeof(ObjHandle), "PsiTargetManager", &nTargets))
        return false;
    for (uint32_t i = 0; i < nTargets; ++i)
        m_Targets.push_back(e->ReadObject(h));
    ReadSaveGuard(h, "PsiTargetManager", __LINE__);
    return true;
}

void CPsiTargetManager::Update()
{
    if (m_bFindTargets) {
        FindTargets();
        m_bFindTargets = 0;
        return;
    }
    RaiseTargets();
}

void CPsiTargetManager::FindTargets()
{
    for (int k = 0; k < kMaxNumberedMembers; ++k) {
        char sName[160];
        std::snprintf(sName, sizeof sName, "%s%d", m_sPsiTarget.c_str(), k);
        uint32_t nCount = 0;
        const ObjHandle hObject = FirstObjectNamed(sName, &nCount);
        if (nCount == 0)
            return;
        if (nCount > 1) {
            if (g_pServerShell)
                g_pServerShell->BroadcastConsoleText(
                    "Error, duplicate named psi targets in level !!!!, (%s)", sName);
            return;
        }
        CPsiTarget* pTarget = CPsiTarget::FromHandle(hObject);
        if (!pTarget)
            continue;
        pTarget->m_Manager.Link(pTarget->m_hObject, m_hObject);
        m_Targets.push_back(hObject);
    }
}

void CPsiTargetManager::RaiseTargets()
{
    const PsiLevel* pLevel = CurrentLevel();
    if (!pLevel)
        return;
    std::vector<ObjHandle> work;
    for (ObjHandle hTarget : m_Targets)
        if (CPsiTarget::FromHandle(hTarget))
            work.push_back(hTarget);
    // A wave asks for distinct targets; it ends early when none are left.
    for (int32_t i = 0; i < pLevel->m_nTargetsToShow && !work.empty(); ++i) {
        const size_t nIndex = static_cast<size_t>(static_cast<uint32_t>(crt::Rand())) % work.size();
        const ObjHandle hTarget = work[nIndex];
        work.erase(work.begin() + static_cast<std::ptrdiff_t>(nIndex));
        if (CPsiTarget* pTarget = CPsiTarget::FromHandle(hTarget))
            pTarget->Raise(pLevel->m_fUpTime);
        ++m_nRaised;
    }
}

void CPsiTargetManager::OnTargetHit()
{
    ++m_nLevelHits;
    ++m_nTotalHits;
}

void CPsiTargetManager::OnTargetDown()
{
    --m_nRaised;
    ++m_nLevelDown;
    ++m_nTotalDown;
    const PsiLevel* pLevel = CurrentLevel();
    if (m_bFinished || m_nRaised != 0 || !pLevel || !g_pEngine)
        return;
    if (m_nLevelDown - m_nLevelHits >= pLevel->m_nMissesToReset) {
        m_bFinished = 1;
        SendTriggerTextByName(this, m_sFinishedLoseObject.c_str(), m_sFinishedLoseMessage.c_str());
        SendTriggerTextByName(this, pLevel->m_sTriggerFailObject.c_str(),
                              pLevel->m_sTriggerFailMessage.c_str());
        return;
    }
    if (m_nLevelDown < pLevel->m_nLevelsInTarget) {
        g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        return;
    }
    if (m_nLevel == kPsiLevels - 1) {
        if (m_nTotalDown == m_nTotalHits)
            SendTriggerTextByName(this, m_sFinishedPerfectObject.c_str(),
                                  m_sFinishedPerfectMessage.c_str());
        else
            SendTriggerTextByName(this, m_sFinishedPassObject.c_str(),
                                  m_sFinishedPassMessage.c_str());
        m_bFinished = 1;
        return;
    }
    SendTriggerTextByName(this, pLevel->m_sTriggerObject.c_str(),
                          pLevel->m_sTriggerMessage.c_str());
}

uint32_t CPsiTargetManager::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText))
        OnText(sText);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CPsiTargetManager::OnText(const char* sText)
{
    EngineServer* e = g_pEngine;
    if (crt::CompareNoCase(sText, "START") == 0) {
        m_nLevel = m_nLevelHits = m_nReserved = m_bFinished = m_nTotalDown = m_nTotalHits =
            m_nRaised = m_nLevelDown = m_nSavedTotalDown = m_nSavedTotalHits = 0;
        e->ScheduleUpdate(m_hObject, AtLeastNextFrame(m_fInitialDelay));
    } else if (crt::CompareNoCase(sText, "LEVELUP") == 0) {
        if (m_nLevel >= kPsiLevels)
            return;
        m_nSavedTotalDown = m_nTotalDown;
        m_nSavedTotalHits = m_nTotalHits;
        const int32_t nBefore = m_nLevel++;
        if (nBefore != kPsiLevels - 1) {
            m_nLevelHits = m_nReserved = m_nRaised = m_nLevelDown = 0;
            e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        }
    } else if (crt::CompareNoCase(sText, "RESTARTLEVEL") == 0) {
        if (m_nLevel == kPsiLevels)
            return;
        m_nLevelHits = m_nReserved = m_nRaised = m_nLevelDown = 0;
        m_nTotalDown = m_nSavedTotalDown;
        m_nTotalHits = m_nSavedTotalHits;
        e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        m_bFinished = 0;
    }
}

// Level properties and class records.
// clang-format off
BEGIN_PROPERTIES(CPsiTarget)
    PropReal("Height", 120.0f),
    PropReal("MoveTime", 1.0f),
END_PROPERTIES
REGISTER_CLASS(CPsiTarget, CQelBase, 0, nullptr, nullptr)

BEGIN_PROPERTIES(CPsiTargetManager)
    PropString("PsiTarget", ""),
    PropReal("InitialDelay", 5.0f),
    PropReal("L1UpTime", 6.0f), PropLongInt("L1LevelsInTarget", 6),
    PropLongInt("L1TargetsToShow", 1), PropLongInt("L1MissesToReset", 3),
    PropString("L1TriggerObject", "level1up"), PropString("L1TriggerMessage", "ON"),
    PropString("L1TriggerFailObject", "level1fail"), PropString("L1TriggerFailMessage", "ON"),
    PropReal("L2UpTime", 5.0f), PropLongInt("L2LevelsInTarget", 6),
    PropLongInt("L2TargetsToShow", 2), PropLongInt("L2MissesToReset", 3),
    PropString("L2TriggerObject", "level2up"), PropString("L2TriggerMessage", "ON"),
    PropString("L2TriggerFailObject", "level2fail"), PropString("L2TriggerFailMessage", "ON"),
    PropReal("L3UpTime", 3.0f), PropLongInt("L3LevelsInTarget", 6),
    PropLongInt("L3TargetsToShow", 2), PropLongInt("L3MissesToReset", 3),
    PropString("L3TriggerObject", "level3up"), PropString("L3TriggerMessage", "ON"),
    PropString("L3TriggerFailObject", "level3fail"), PropString("L3TriggerFailMessage", "ON"),
    PropString("UpSound", "Sounds\\Doors\\tech2open.wav", PROPFLAG_FILENAME),
    PropString("DownSound", "Sounds\\Doors\\tech2close.wav", PROPFLAG_FILENAME),
    PropString("StoppedSound", "Sounds\\Doors\\openstop04.wav", PROPFLAG_FILENAME),
    PropString("ImpactSound", "", PROPFLAG_FILENAME),
    PropString("FinishedLoseTriggerObject", "psifailtrigger"),
    PropString("FinishedPassTriggerObject", ""),
    PropString("FinishedPerfectTriggerObject", "psisuccesstrigger"),
    PropString("FinishedLoseMessage", "ON"),
    PropString("FinishedPassMessage", ""),
    PropString("FinishedPerfectMessage", "ON"),
END_PROPERTIES
REGISTER_CLASS(CPsiTargetManager, CQelBase, 0, nullptr, nullptr)
    // clang-format on
