#include "Characters/AIMeatMonsterBrain.h"

#include "AI/AIActionTasks.h"
#include "AI/AIBaseTasks.h"
#include "Characters/AIMeatMonster.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"

#include <runtime/CrtRandom.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <runtime/PlainText.h>

namespace {

constexpr char kSource[] = "aimeatmonsterbrain";

// A step's delay as a decimal number read the same in every locale (as
// atof reads it in the C locale: leading blanks and a sign, then as many
// characters as form a number; 0 without one). A delay that is not a
// finite number waits nothing.
float ReadDelay(const char* sText)
{
    while (*sText == ' ' || *sText == '\t')
        ++sText;
    if (*sText == '+')
        ++sText;
    float f = 0.0f;
    const char* pEnd = sText;
    while (*pEnd)
        ++pEnd;
    if (std::from_chars(sText, pEnd, f).ec != std::errc{} || !std::isfinite(f))
        return 0.0f;
    return f;
}

int32_t StepKindOfWord(const char* sWord)
{
    if (crt::CompareNoCase(sWord, "Left") == 0)
        return MEATSTEP_LEFT;
    if (crt::CompareNoCase(sWord, "Right") == 0)
        return MEATSTEP_RIGHT;
    if (crt::CompareNoCase(sWord, "Double") == 0)
        return MEATSTEP_DOUBLE;
    return MEATSTEP_PAUSE;
}

// A random index below the count (the module's generator).
int32_t DrawIndex(int32_t nCount)
{
    return nCount > 0 ? crt::Rand() % nCount : 0;
}

}  // namespace

CAIMeatMonsterBrain::CAIMeatMonsterBrain()
    : m_bFirstUpdate(1),
      m_bLeftSide(1),
      m_bDown(1),
      m_nLevels(0),
      m_nLevel(0),
      m_nStep(0),
      m_nDeathNotice(kNoticePending)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(MMS_DOWN, nullptr, nullptr);
        s_StateMap.Set(MMS_UP, &CAIMeatMonsterBrain::UpdateUp, nullptr);
        s_StateMap.Set(MMS_PAINSTART, &CAIMeatMonsterBrain::UpdatePainStart, nullptr);
        s_StateMap.Set(MMS_PAINPAUSE, &CAIMeatMonsterBrain::UpdatePainPause, nullptr);
        s_StateMap.Set(MMS_PAINEND, &CAIMeatMonsterBrain::UpdatePainEnd, nullptr);
        s_StateMap.Set(MMS_RISE, &CAIMeatMonsterBrain::UpdateRise, nullptr);
        s_StateMap.Set(MMS_SINK, &CAIMeatMonsterBrain::UpdateSink, nullptr);
        s_StateMap.Set(MMS_STAYDOWN, &CAIMeatMonsterBrain::UpdateStayDown, nullptr);
        s_StateMap.Set(MMS_POUNDSTART, &CAIMeatMonsterBrain::UpdatePoundStart, nullptr);
        s_StateMap.Set(MMS_POUNDPAUSE, &CAIMeatMonsterBrain::UpdatePoundPause, nullptr);
        s_StateMap.Set(MMS_POUNDEND, &CAIMeatMonsterBrain::UpdatePoundEnd, nullptr);
        s_StateMap.Set(MMS_DOUBLESTART, &CAIMeatMonsterBrain::UpdateDoubleStart, nullptr);
        s_StateMap.Set(MMS_DOUBLEPAUSE, &CAIMeatMonsterBrain::UpdateDoublePause, nullptr);
        s_StateMap.Set(MMS_DOUBLEEND, &CAIMeatMonsterBrain::UpdateDoubleEnd, nullptr);
        s_StateMap.Set(MMS_DEATH1, &CAIMeatMonsterBrain::UpdateDeath1, nullptr);
        s_StateMap.Set(MMS_DEATH2, &CAIMeatMonsterBrain::UpdateDeath2, nullptr);
        s_StateMap.Set(MMS_DEATH3, &CAIMeatMonsterBrain::UpdateDeath3, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

CAIMeatMonster* CAIMeatMonsterBrain::Monster() const
{
    return dynamic_cast<CAIMeatMonster*>(m_pAI);
}

int CAIMeatMonsterBrain::Start(CAIBase* pAI, const void* pParams)
{
    const int nResult = CAIBossBrain::Start(pAI, pParams);
    ReadLevelScript();
    return nResult;
}

void CAIMeatMonsterBrain::ReadLevelScript()
{
    m_LevelKinds.clear();
    m_LevelDelays.clear();
    m_LevelRandom.clear();
    m_nLevels = 0;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    for (int n = 1;; ++n) {
        char sKey[24];
        std::snprintf(sKey, sizeof sKey, "Level%d", n);
        const CString sValue = pAI->GetAttributeString(sKey, "");
        if (sValue.IsEmpty())
            break;
        std::vector<int32_t> kinds;
        std::vector<float> delays;
        int32_t bRandom = 0;
        ForEachAIStatement(sValue.GetString(), [&](const CWordList& words) {
            if (words.m_nWords >= 2) {
                kinds.push_back(StepKindOfWord(words.m_Words[0]));
                delays.push_back(ReadDelay(words.m_Words[1]));
            } else if (words.m_nWords == 1 && crt::CompareNoCase(words.m_Words[0], "Random") == 0) {
                bRandom = 1;
            }
            return true;
        });
        m_LevelKinds.push_back(std::move(kinds));
        m_LevelDelays.push_back(std::move(delays));
        m_LevelRandom.push_back(bRandom);
        ++m_nLevels;
    }
}

int32_t CAIMeatMonsterBrain::StepCount(int32_t nLevel) const
{
    if (nLevel < 0 || nLevel >= m_nLevels || m_LevelKinds[nLevel].empty())
        return 1;
    return static_cast<int32_t>(m_LevelKinds[nLevel].size());
}

int32_t CAIMeatMonsterBrain::StepKind(int32_t nLevel, int32_t nStep) const
{
    if (nLevel < 0 || nLevel >= m_nLevels || nStep < 0 ||
        nStep >= static_cast<int32_t>(m_LevelKinds[nLevel].size()))
        return MEATSTEP_PAUSE;
    return m_LevelKinds[nLevel][nStep];
}

float CAIMeatMonsterBrain::StepDelay(int32_t nLevel, int32_t nStep) const
{
    if (nLevel < 0 || nLevel >= m_nLevels || nStep < 0 ||
        nStep >= static_cast<int32_t>(m_LevelDelays[nLevel].size()))
        return 0.0f;
    return m_LevelDelays[nLevel][nStep];
}

void CAIMeatMonsterBrain::Update()
{
    CAIBrain::Update();
    if (!m_pAI)
        return;
    KeepPlayerTarget();
    m_bFirstUpdate = 0;
    m_Task.Validate();
}

int CAIMeatMonsterBrain::PlayAnimation(const char* sKey, const char* sDefault, int32_t bLoop,
                                       bool bWatch)
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const CString sAnim = sKey ? pAI->GetAttributeString(sKey, sDefault) : CString(sDefault);
    const AITaskPlayAnimationParams params{sAnim.GetString(), bLoop};
    if (!pAI->StartTask(AITASK_PLAYANIMATION, &params, 0))
        return 0;
    if (bWatch) {
        m_Task.m_pAI = pAI;
        m_Task.m_pTask = pAI->m_pNextTask;
    }
    return 1;
}

int CAIMeatMonsterBrain::PlayAndEnter(const char* sKey, const char* sDefault, int32_t bLoop,
                                      int32_t nState)
{
    if (!PlayAnimation(sKey, sDefault, bLoop, !bLoop))
        return 0;
    return EnterState(nState);
}

void CAIMeatMonsterBrain::PlayDeathSound()
{
    if (m_pAI) {
        const CString sSound = m_pAI->GetDeathSound();
        m_pAI->PlayDialogueSound(sSound.GetString(), false, true, false);
    }
}

// ---------------------------------------------------------------------------
// Moods and levels

int CAIMeatMonsterBrain::BeginMoodIdle()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(0, 0);
    pAI->m_bTaskLocked = 0;
    m_bDown = 1;
    return EnterState(MMS_DOWN);
}

int CAIMeatMonsterBrain::BeginMoodAggressive()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (m_bDown)
        return BeginRise();
    pAI->m_Movement.Stop();
    if (!CAIBrain::BeginMoodAggressive()) {
        EnterState(MMS_DOWN);
        return 0;
    }
    const int32_t nCount = StepCount(m_nLevel);
    if (m_nLevel >= 0 && m_nLevel < m_nLevels && m_LevelRandom[m_nLevel]) {
        m_nStep = DrawIndex(nCount);
    } else {
        ++m_nStep;
        if (m_nStep < 0 || m_nStep >= nCount)
            m_nStep = 0;
    }
    float fDelay = StepDelay(m_nLevel, m_nStep);
    const float fDivider = pAI->GetAttributeFloat("DelayDivider", 1.0f);
    if (fDivider != 0.0f)
        fDelay /= fDivider;
    m_AttackTimer.Start(fDelay);
    m_SinkTimer.Start(BossSeconds(*pAI, "GoDownTime", 120.0f));
    return EnterState(MMS_UP);
}

int CAIMeatMonsterBrain::ReactMoodAggressive()
{
    CheckUp();
    return 1;
}

void CAIMeatMonsterBrain::SetLevel(int32_t n)
{
    if (n < 0)
        return;
    m_nLevel = n - 1;
    NextLevel();
}

void CAIMeatMonsterBrain::OnBrainLost()
{
    NextLevel();
}

int CAIMeatMonsterBrain::NextLevel()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const int64_t nNext = static_cast<int64_t>(m_nLevel) + 1;
    if (nNext >= m_nLevels) {
        // Past the last level: the death, which starts whatever animations
        // the model lacks.
        m_nLevel = 0;
        if (BeginDeath1())
            return 1;
    } else {
        m_nLevel = nNext < 0 ? 0 : static_cast<int32_t>(nNext);
    }
    m_nStep = DrawIndex(StepCount(m_nLevel));
    if (!PlayAnimation("StartPain", "RecoilStart", 0, true))
        return 0;
    PlayDeathSound();
    return EnterState(MMS_PAINSTART);
}

void CAIMeatMonsterBrain::NextAttack()
{
    int nStarted = 0;
    switch (StepKind(m_nLevel, m_nStep)) {
    case MEATSTEP_LEFT:
        m_bLeftSide = 1;
        nStarted = BeginPound();
        break;
    case MEATSTEP_RIGHT:
        m_bLeftSide = 0;
        nStarted = BeginPound();
        break;
    case MEATSTEP_DOUBLE: nStarted = BeginDoublePound(); break;
    default: break;
    }
    if (!nStarted)
        BeginMoodAggressive();
}

void CAIMeatMonsterBrain::CheckUp()
{
    m_Task.Validate();
    if (!m_pAI || !m_Task.IsDone())
        return;
    PlayIdleSound(true);
    if (m_SinkTimer.IsDone())
        BeginSink();
    if (m_pAI && m_AttackTimer.IsDone())
        NextAttack();
}

// ---------------------------------------------------------------------------
// Pain, sinking and rising

int CAIMeatMonsterBrain::BeginPausePain()
{
    if (!PlayAnimation("PausePain", "RecoilStart", 1, false))
        return 0;
    m_StateTimer.Start(BossSeconds(*m_pAI, "PainPauseTime", 3.0f));
    return EnterState(MMS_PAINPAUSE);
}

int CAIMeatMonsterBrain::BeginEndPain()
{
    return PlayAndEnter("EndPain", "RecoilEnd", 0, MMS_PAINEND);
}

int CAIMeatMonsterBrain::BeginSink()
{
    return PlayAndEnter("GoingDown", "Sink", 0, MMS_SINK);
}

int CAIMeatMonsterBrain::BeginStayDown()
{
    if (!m_pAI)
        return 0;
    m_bDown = 1;
    if (CAIMeatMonster* pMonster = Monster()) {
        pMonster->CreateMissingPieces();
        pMonster->MoveToNextSide();
    }
    m_StateTimer.Start(BossSeconds(*m_pAI, "StayDownPause", 3.0f));
    return EnterState(MMS_STAYDOWN);
}

int CAIMeatMonsterBrain::BeginRise()
{
    return PlayAndEnter("ComingUp", "RaiseUp", 0, MMS_RISE);
}

// ---------------------------------------------------------------------------
// Pounds

int CAIMeatMonsterBrain::BeginPound()
{
    return m_bLeftSide ? PlayAndEnter("StartLeftPound", "LeftHitStart", 0, MMS_POUNDSTART)
                       : PlayAndEnter("StartRightPound", "RightHitStart", 0, MMS_POUNDSTART);
}

int CAIMeatMonsterBrain::BeginPausePound()
{
    const int nStarted = m_bLeftSide ? PlayAnimation("PauseLeftPound", "LeftHitLoop", 1, false)
                                     : PlayAnimation("PauseRightPound", "RightHitLoop", 1, false);
    if (!nStarted)
        return 0;
    m_StateTimer.Start(BossSeconds(*m_pAI, "PoundPauseTime", 3.0f));
    return EnterState(MMS_POUNDPAUSE);
}

int CAIMeatMonsterBrain::BeginEndPound()
{
    if (CAIMeatMonster* pMonster = Monster()) {
        pMonster->m_bPounding = 1;
        pMonster->m_bDoublePound = 0;
        pMonster->m_bPoundLeft = m_bLeftSide;
    }
    return m_bLeftSide ? PlayAndEnter("EndLeftPound", "LeftHitEnd", 0, MMS_POUNDEND)
                       : PlayAndEnter("EndRightPound", "RightHitEnd", 0, MMS_POUNDEND);
}

int CAIMeatMonsterBrain::BeginDoublePound()
{
    return PlayAndEnter("StartDoublePound", "FrontHitStart", 0, MMS_DOUBLESTART);
}

int CAIMeatMonsterBrain::BeginPauseDoublePound()
{
    if (!PlayAnimation("PauseDoublePound", "FrontHitLoop", 1, false))
        return 0;
    m_StateTimer.Start(BossSeconds(*m_pAI, "DoublePoundPauseTime", 3.0f));
    return EnterState(MMS_DOUBLEPAUSE);
}

int CAIMeatMonsterBrain::BeginEndDoublePound()
{
    if (!PlayAnimation("EndDoublePound", "FrontHitEnd", 0, true))
        return 0;
    if (CAIMeatMonster* pMonster = Monster()) {
        pMonster->m_bPounding = 1;
        pMonster->m_bDoublePound = 1;
        pMonster->m_bPoundLeft = m_bLeftSide;
    }
    return EnterState(MMS_DOUBLEEND);
}

// ---------------------------------------------------------------------------
// The staged death

void CAIMeatMonsterBrain::PlayDeathStage(const char* sAnim, int32_t bLoop, bool bWatch)
{
    // A stage whose animation the model lacks goes on all the same with
    // nothing to wait for: the notice and the final death must still come.
    if (!PlayAnimation(nullptr, sAnim, bLoop, bWatch) && bWatch)
        m_Task = CAITaskRef{};
}

int CAIMeatMonsterBrain::BeginDeath1()
{
    if (!m_pAI)
        return 0;
    PlayDeathStage("Death1", 0, true);
    PlayDeathSound();
    m_nDeathNotice = kNoticePending;
    return EnterState(MMS_DEATH1);
}

int CAIMeatMonsterBrain::BeginDeath2()
{
    CAIMeatMonster* pMonster = Monster();
    if (!pMonster)
        return 0;
    pMonster->RemoveAllPieces();
    PlayDeathStage("Death2", 1, false);
    m_StateTimer.Start(BossSeconds(*m_pAI, "DeathPauseTime", 3.0f));
    return EnterState(MMS_DEATH2);
}

int CAIMeatMonsterBrain::BeginDeath3()
{
    if (!m_pAI)
        return 0;
    PlayDeathStage("Death3", 0, false);
    return EnterState(MMS_DEATH3);
}

void CAIMeatMonsterBrain::SendDeathNotice()
{
    CAIMeatMonster* pMonster = Monster();
    if (!pMonster)
        return;
    pMonster->m_bThinkInCinematics = 1;
    TriggerNamed(pMonster->m_sDeathTarget.GetString(), pMonster->m_sDeathMessage.GetString());
}

void CAIMeatMonsterBrain::FinalDeath()
{
    CAIMeatMonster* pMonster = Monster();
    EngineServer* e = g_pEngine;
    if (!pMonster || !e)
        return;
    const ObjHandle hMonster = pMonster->m_hObject;
    const CString sFx = pMonster->GetAttributeString("DeathFX", "MeatMonsterDeath");
    if (const MessageHandle hMsg = e->BeginClientMessage(0, SMSG_OBJECT_EVENT)) {
        e->WriteObject(hMsg, hMonster);
        e->WriteString(hMsg, sFx.GetString());
        GameServices().WriteTableString(hMsg, sFx.GetString());
        e->FinishMessage(hMsg);
    }
    e->SetObjFlags(hMonster, e->GetObjFlags(hMonster) & ~OBJFLAG_VISIBLE);
    if (const MessageHandle hKill = e->BeginObjectMessage(hMonster, hMonster, OBJMSG_KILLED))
        e->FinishMessage(hKill);
    // The kill may have taken the brain away.
    if (m_pAI == pMonster)
        BeginMoodIdle();
}

// ---------------------------------------------------------------------------
// State updates

void CAIMeatMonsterBrain::UpdateUp()
{
    CheckUp();
}

void CAIMeatMonsterBrain::UpdatePainStart()
{
    if (m_Task.IsDone() && !BeginPausePain())
        BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdatePainPause()
{
    if (m_StateTimer.IsDone() && !BeginEndPain())
        BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdatePainEnd()
{
    if (m_Task.IsDone() && !BeginSink())
        BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdateRise()
{
    if (!m_Task.IsDone())
        return;
    m_bDown = 0;
    BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdateSink()
{
    if (m_Task.IsDone())
        BeginStayDown();
}

void CAIMeatMonsterBrain::UpdateStayDown()
{
    if (m_StateTimer.IsDone())
        BeginRise();
}

void CAIMeatMonsterBrain::UpdatePoundStart()
{
    if (m_Task.IsDone() && !BeginPausePound())
        BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdatePoundPause()
{
    if (m_StateTimer.IsDone() && !BeginEndPound())
        BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdatePoundEnd()
{
    if (!m_Task.IsDone())
        return;
    if (CAIMeatMonster* pMonster = Monster()) {
        pMonster->m_bPounding = 0;
        pMonster->m_bDoublePound = 0;
    }
    BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdateDoubleStart()
{
    if (m_Task.IsDone() && !BeginPauseDoublePound())
        BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdateDoublePause()
{
    if (m_StateTimer.IsDone() && !BeginEndDoublePound())
        BeginMoodAggressive();
}

void CAIMeatMonsterBrain::UpdateDoubleEnd()
{
    UpdatePoundEnd();
}

void CAIMeatMonsterBrain::UpdateDeath1()
{
    if (m_nDeathNotice == kNoticeUnknown)
        m_nDeathNotice = m_pAI && m_pAI->m_bThinkInCinematics ? kNoticeSent : kNoticePending;
    if (m_nDeathNotice == kNoticePending) {
        m_nDeathNotice = kNoticeSent;
        SendDeathNotice();
    }
    if (m_Task.IsDone() && !BeginDeath2())
        BeginMoodIdle();
}

void CAIMeatMonsterBrain::UpdateDeath2()
{
    if (m_StateTimer.IsDone() && !BeginDeath3())
        BeginMoodIdle();
}

void CAIMeatMonsterBrain::UpdateDeath3()
{
    if (m_Task.IsDone())
        FinalDeath();
}

// ---------------------------------------------------------------------------
// Stored form

bool CAIMeatMonsterBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    EngineServer* e = g_pEngine;
    if (!e || !hWrite || !CAIBrain::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    e->WriteByte(hWrite, m_bFirstUpdate);
    m_SinkTimer.Save(hWrite);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bLeftSide));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bDown));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nLevel));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nStep));
    m_StateTimer.Save(hWrite);
    m_IdleSoundTimer.Save(hWrite);
    m_Task.Save(hWrite);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIMeatMonsterBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    EngineServer* e = g_pEngine;
    if (!e || !hRead || !CAIBrain::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 571);
    m_bFirstUpdate = e->ReadByte(hRead);
    m_SinkTimer.Load(hRead);
    m_bLeftSide = e->ReadByte(hRead);
    m_bDown = e->ReadByte(hRead);
    m_nLevel = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nStep = static_cast<int32_t>(e->ReadDWord(hRead));
    m_StateTimer.Load(hRead);
    m_IdleSoundTimer.Load(hRead);
    m_Task.Load(hRead, m_pAI);
    ReadSaveGuard(hRead, kSource, 596);
    // The script is the one read at attach: a level or step outside it
    // starts again at the first.
    if (m_nLevel < 0 || m_nLevel >= m_nLevels)
        m_nLevel = 0;
    if (m_nStep < 0 || m_nStep >= StepCount(m_nLevel))
        m_nStep = 0;
    m_nDeathNotice = kNoticeUnknown;
    return true;
}
