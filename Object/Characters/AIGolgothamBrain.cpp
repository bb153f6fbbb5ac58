#include "Characters/AIGolgothamBrain.h"

#include "AI/AIAttackTasks.h"
#include "AI/AIBaseTasks.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Level/Shield.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

#include <runtime/CrtRandom.h>

#include <string>

namespace {

constexpr char kSource[] = "AIGolgothamBrain";
// The totems whose phases the fight goes through.
constexpr int32_t kPhaseTotems[] = {1, 2, 3, 4, 5, 7};
// The nested lists and the string list the saved record keeps empty.
constexpr int kSavedEmptyNestedLists = 11;

// Reads and drops a byte-counted list of strings -> false when the count
// cannot be in the bytes left.
bool SkipSavedStrings(MessageHandle hRead)
{
    const uint32_t nCount = g_pEngine->ReadByte(hRead);
    if (nCount > g_pEngine->GetMessageBytesLeft(hRead))
        return false;
    for (uint32_t i = 0; i < nCount; ++i)
        ReadSavedString(hRead);
    return true;
}

// Reads a dword-counted list of names -> false when the count cannot be in
// the bytes left (the list is then left short).
bool LoadNames(MessageHandle hRead, std::vector<CString>* pOut)
{
    uint32_t nCount = 0;
    if (!ReadSavedCount(hRead, 1, kSource, &nCount))
        return false;
    for (uint32_t i = 0; i < nCount; ++i)
        pOut->push_back(ReadSavedCString(hRead));
    return true;
}

void SaveNames(MessageHandle hWrite, const auto& names)
{
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(names.size()));
    for (const CString& s : names)
        g_pEngine->WriteString(hWrite, s.GetString());
}

}  // namespace

CAIGolgothamBrain::CAIGolgothamBrain()
    : m_pGolgotham(nullptr),
      m_bGroupsPending(1),
      m_bDamaged(0),
      m_nCurrentTotem(kNoTotem)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(GS_SHIELDDELAY, &CAIGolgothamBrain::UpdateShieldDelay, nullptr);
        s_StateMap.Set(GS_SUMMON, &CAIGolgothamBrain::UpdateSummon, nullptr);
        s_StateMap.Set(GS_TRIGGERWAIT, nullptr, nullptr);
        s_StateMap.Set(GS_FIGHT, &CAIGolgothamBrain::UpdateFight, nullptr);
        s_StateMap.Set(GS_TOTEMDONE, nullptr, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_SpawnTimer.Start(0.0f);
    m_nState = kStateAfterOwn;
}

const char* CAIGolgothamBrain::TotemName(int32_t nTotem)
{
    static const char* const kNames[kTotemCount] = {
        "Fire", "Sun", "Illusion", "Science", "Demon", "Death", "Storm", "Truth", "Blood", "Ice"};
    return nTotem >= 0 && nTotem < kTotemCount ? kNames[nTotem] : "None";
}

int CAIGolgothamBrain::Start(CAIBase* pAI, const void* pParams)
{
    const int nResult = CAIBossBrain::Start(pAI, pParams);
    m_pGolgotham = dynamic_cast<CAIGolgotham*>(pAI);
    m_nCurrentTotem = kNoTotem;
    return nResult;
}

void CAIGolgothamBrain::Update()
{
    CAIBrain::Update();
    if (!m_pAI)
        return;
    KeepPlayerTarget();
    if (m_bGroupsPending) {
        BuildSummonGroups();
        m_bGroupsPending = 0;
    }
    m_Task.Validate();
}

void CAIGolgothamBrain::BuildSummonGroups()
{
    if (!m_pAI)
        return;
    for (int32_t nTotem = 0; nTotem < kTotemCount; ++nTotem) {
        m_SummonGroups[nTotem].clear();
        for (int n = 0;; ++n) {
            const std::string sKey =
                std::string(TotemName(nTotem)) + "SummonGroup" + std::to_string(n);
            const CString sValue = m_pAI->GetAttributeString(sKey.c_str(), "");
            if (sValue.IsEmpty())
                break;
            Group group;
            ParseStringList(&group, sValue);
            m_SummonGroups[nTotem].push_back(std::move(group));
        }
    }
    std::vector<int32_t> candidates(std::begin(kPhaseTotems), std::end(kPhaseTotems));
    m_PhaseOrder.clear();
    while (!candidates.empty()) {
        const size_t i = static_cast<size_t>(crt::Rand()) % candidates.size();
        m_PhaseOrder.push_back(candidates[i]);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CAIGolgothamBrain::FillQueue()
{
    m_SummonQueue.clear();
    if (m_nCurrentTotem < 0 || m_nCurrentTotem >= kTotemCount)
        return;
    // A totem without groups has waves without creatures.
    const std::vector<Group>& groups = m_SummonGroups[m_nCurrentTotem];
    if (groups.empty())
        return;
    const size_t nIndex = static_cast<size_t>(crt::Rand()) % groups.size();
    for (const CString& s : groups[nIndex])
        m_SummonQueue.push_back(s);
}

int32_t CAIGolgothamBrain::NextTotem()
{
    if (!m_PhaseOrder.empty()) {
        m_nCurrentTotem = m_PhaseOrder.front();
        m_PhaseOrder.pop_front();
    }
    FillQueue();
    return m_nCurrentTotem;
}

int CAIGolgothamBrain::BeginMoodAggressive()
{
    if (m_pGolgotham) {
        m_pGolgotham->SetGolgothamShield(true);
        m_pGolgotham->SwitchPostsOff();
    }
    if (m_pAI)
        m_StateTimer.Start(BossSeconds(*m_pAI, "ShieldDelay", 3.0f));
    EnterState(GS_SHIELDDELAY);
    return 1;
}

int CAIGolgothamBrain::ReactMoodAggressive()
{
    UpdateSummon();
    return 1;
}

int CAIGolgothamBrain::FilterDamage(ObjHandle hSender, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    m_bDamaged = 1;
    return !m_pAI || hSender != m_pAI->m_hObject;
}

void CAIGolgothamBrain::UpdateShieldDelay()
{
    if (m_StateTimer.IsDone())
        BeginSummon();
}

int CAIGolgothamBrain::UseSummonTrigger(const char* sName)
{
    const ObjHandle hObject = FindObjectByName(sName);
    if (!hObject || !m_pAI)
        return 0;
    const CString sText = m_pAI->GetAttributeString("SummonMessage", "trigger");
    if (!SendTriggerText(m_pAI, hObject, sText.GetString()))
        return 0;
    EnterState(GS_TRIGGERWAIT);
    return 1;
}

int CAIGolgothamBrain::BeginSummon()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(1, 1);
    const CString sTrigger = pAI->GetAttributeString("SummonTrigger", "");
    if (!sTrigger.IsEmpty() && UseSummonTrigger(sTrigger.GetString()))
        return 1;
    m_SpawnTimer.Start(0.0f);
    const AITaskCastParams params{"SummonCreature", 0, Vector{}, 0};
    if (pAI->m_hTarget.m_hTarget && pAI->StartTask(AITASK_CAST, &params, 0)) {
        if (m_nCurrentTotem == kNoTotem)
            NextTotem();
        FillQueue();
        m_Task.m_pAI = pAI;
        m_Task.m_pTask = pAI->m_pNextTask;
    } else if (m_nCurrentTotem == kNoTotem) {
        // Without a cast (no target yet, or refused) the first phase still
        // takes its totem, so that the fight has a shield to drop and a wave
        // to bring; this wave makes nothing.
        NextTotem();
        m_SummonQueue.clear();
    }
    EnterState(GS_SUMMON);
    return 1;
}

void CAIGolgothamBrain::UpdateSummon()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !m_pGolgotham)
        return;
    if (!m_SummonQueue.empty()) {
        if (m_SpawnTimer.IsDone() &&
            m_pGolgotham->CountLiveCreatures() < kGolgothamMaxLiveCreatures) {
            const CString sClass = m_SummonQueue.front();
            m_SummonQueue.pop_front();
            if (BaseClass* p = SpawnObjectNear(sClass.GetString(), pAI->m_vTargetPos,
                                               pAI->m_hTarget.m_hTarget)) {
                const ObjHandle hCreature = static_cast<CQelBase*>(p)->m_hObject;
                SendTriggerText(pAI, hCreature, "script;BeSummoned");
                m_pGolgotham->AddCreature(hCreature);
            }
        }
        return;
    }
    m_Task.Validate();
    if (m_Task.IsDone())
        BeginFight();
}

int CAIGolgothamBrain::BeginFight()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !m_pGolgotham)
        return 0;
    if (m_nCurrentTotem != kNoTotem && m_nCurrentTotem >= 0 && m_nCurrentTotem < kTotemCount &&
        !m_pGolgotham->m_TotemBrains[m_nCurrentTotem].Target())
        NextTotem();
    pAI->ClearTalentUse();
    const std::string sKey = std::string(TotemName(m_nCurrentTotem)) + "Spells";
    pAI->ParseTalentList(pAI->GetAttributeString(sKey.c_str(), "").GetString());
    m_AttackTimer.Start(0.0f);
    m_StateTimer.Start(BossSeconds(*pAI, "FightingTime", 60.0f));
    m_Task = CAITaskRef{};
    EnterState(GS_FIGHT);
    return 1;
}

void CAIGolgothamBrain::UpdateFight()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !m_pGolgotham)
        return;
    if (m_nCurrentTotem >= 0 && m_nCurrentTotem < kTotemCount &&
        m_pGolgotham->CountLiveCreatures() == 0) {
        if (CShield* pShield =
                CShield::FromHandle(m_pGolgotham->m_TotemShields[m_nCurrentTotem].Target())) {
            if (pShield->m_nShieldState == SHIELD_ON) {
                SetCurrentTotemShield(false);
                m_ShieldDownTimer.Start(kTotemShieldDownSeconds);
            } else if (m_ShieldDownTimer.IsDone()) {
                SetCurrentTotemShield(true);
                BeginSummon();
                return;
            }
        }
    }
    m_Task.Validate();
    if (m_Task.IsDone() && m_AttackTimer.IsDone() && pAI->m_nTargetVisibility == TARGETVIS_FULL) {
        if (BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f)) {
            pAI->SelectAttackMode(ATTACKMODE_TALENT);
            pAI->ChooseTalent(1);
            if (pAI->Attack()) {
                m_Task.m_pAI = pAI;
                m_Task.m_pTask = pAI->m_pNextTask;
            }
        }
        m_AttackTimer.Start(BossSeconds(*pAI, "NextAttackTime", 3.0f));
    }
}

void CAIGolgothamBrain::OnCreaturesKilled()
{
    if (m_nState == GS_TRIGGERWAIT)
        BeginSummon();
}

void CAIGolgothamBrain::Continue()
{
    NextTotem();
    BeginSummon();
}

void CAIGolgothamBrain::BeginTotemDone()
{
    EnterState(GS_TOTEMDONE);
}

void CAIGolgothamBrain::SetCurrentTotemShield(bool bOn)
{
    if (m_pGolgotham)
        m_pGolgotham->SetTotemShield(m_nCurrentTotem, bOn);
}

bool CAIGolgothamBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite || !CAIBrain::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, m_bGroupsPending);
    g_pEngine->WriteByte(hWrite, m_bDamaged);
    m_StateTimer.Save(hWrite);
    m_SpawnTimer.Save(hWrite);
    CAITimer().Save(hWrite);
    // The nested lists and the string list the record keeps, always empty.
    for (int i = 0; i < kSavedEmptyNestedLists + 1; ++i)
        g_pEngine->WriteByte(hWrite, 0);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nCurrentTotem));
    m_Task.Save(hWrite);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_PhaseOrder.size()));
    for (const int32_t n : m_PhaseOrder)
        g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(n));
    for (const std::vector<Group>& groups : m_SummonGroups) {
        g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(groups.size()));
        for (const Group& group : groups)
            SaveNames(hWrite, group);
    }
    SaveNames(hWrite, m_SummonQueue);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIGolgothamBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead || !CAIBrain::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 795);
    m_bGroupsPending = g_pEngine->ReadByte(hRead);
    m_bDamaged = g_pEngine->ReadByte(hRead);
    m_StateTimer.Load(hRead);
    m_SpawnTimer.Load(hRead);
    CAITimer().Load(hRead);
    for (int i = 0; i < kSavedEmptyNestedLists; ++i) {
        const uint32_t nItems = g_pEngine->ReadByte(hRead);
        if (nItems > g_pEngine->GetMessageBytesLeft(hRead))
            return false;
        for (uint32_t j = 0; j < nItems; ++j)
            if (!SkipSavedStrings(hRead))
                return false;
    }
    if (!SkipSavedStrings(hRead))
        return false;
    const int32_t nTotem = g_pEngine->ReadByte(hRead);
    m_nCurrentTotem = nTotem < kTotemCount ? nTotem : kNoTotem;
    m_Task.Load(hRead, m_pAI);
    uint32_t nCount = 0;
    m_PhaseOrder.clear();
    if (!ReadSavedCount(hRead, 4, kSource, &nCount))
        return false;
    for (uint32_t i = 0; i < nCount; ++i)
        m_PhaseOrder.push_back(static_cast<int32_t>(g_pEngine->ReadDWord(hRead)));
    for (std::vector<Group>& groups : m_SummonGroups) {
        groups.clear();
        if (!ReadSavedCount(hRead, 4, kSource, &nCount))
            return false;
        for (uint32_t i = 0; i < nCount; ++i) {
            Group group;
            if (!LoadNames(hRead, &group))
                return false;
            groups.push_back(std::move(group));
        }
    }
    std::vector<CString> queue;
    if (!LoadNames(hRead, &queue))
        return false;
    m_SummonQueue.assign(queue.begin(), queue.end());
    ReadSaveGuard(hRead, kSource, 895);
    return true;
}
