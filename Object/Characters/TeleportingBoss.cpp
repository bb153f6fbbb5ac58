#include "Characters/TeleportingBoss.h"

#include "AI/AIActionTasks.h"
#include "AI/AIAttackTasks.h"
#include "AI/AIBaseTasks.h"
#include "Actors/Damage.h"
#include "Characters/BossSummons.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Level/ClientFX.h"
#include "Level/EffectHelpers.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

#include <runtime/CrtRandom.h>

int CAITeleportingBossBrain::WatchNewTask(int32_t nTaskId, const void* pParams)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !pAI->StartTask(nTaskId, pParams, 0))
        return 0;
    m_Task.m_pAI = pAI;
    m_Task.m_pTask = pAI->m_pNextTask;
    return 1;
}

int CAITeleportingBossBrain::StartTeleportAnim(int32_t nState)
{
    if (!m_pAI)
        return 0;
    const CString sAnim = m_pAI->GetAttributeString("TeleportAnim", "Cast_6");
    const AITaskPlayAnimationParams params{sAnim.GetString(), 0};
    if (!WatchNewTask(AITASK_PLAYANIMATION, &params))
        return 0;
    return EnterState(nState);
}

int CAITeleportingBossBrain::StartTeleportOut(int32_t nState)
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const CString sFx = pAI->GetAttributeString("TeleportOutFX", "DemonologyTeleportOut");
    CreateClientFXOnObject(pAI->m_hObject, sFx, kTeleportOutFxFlags);
    EnterState(nState);
    m_StateTimer.Start(BossSeconds(*pAI, "TeleportFXTime", 1.0f));
    return 1;
}

int CAITeleportingBossBrain::StartArrival(int32_t nState)
{
    if (!WatchNewTask(AITASK_BESUMMONED, nullptr))
        return 0;
    return EnterState(nState);
}

void CAITeleportingBossBrain::FaceAndWalk()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    pAI->m_Movement.SetFaceTarget(1, 1);
    pAI->m_bRun = 0;
    m_AttackTimer.Start(m_AttackTimer.m_fDuration);
}

bool CAITeleportingBossBrain::ReactedFirst()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return true;
    pAI->LookForTalents();
    if (ReactToTalents() || m_pAI != pAI)
        return true;
    m_Task.Validate();
    return false;
}

bool CAITeleportingBossBrain::CastSummon()
{
    if (!m_pAI || !m_pAI->m_hTarget.m_hTarget)
        return false;
    const AITaskCastParams params{kSummonCreatureTalent, 0, Vector{}, 0};
    return WatchNewTask(AITASK_CAST, &params) != 0;
}

bool CAITeleportingBossBrain::StartTalentAttack()
{
    if (!m_pAI)
        return false;
    m_pAI->SelectAttackMode(ATTACKMODE_TALENT);
    m_pAI->ChooseTalent(1);
    return BeginAttack() != 0;
}

void CAITeleportingBossBrain::SetInvulnerable(bool bOn)
{
    if (!m_pAI)
        return;
    m_pAI->m_bInvulnerable = bOn ? 1 : 0;
    m_pAI->GetDamage().SetInvulnerable(bOn);
}

CAITeleportingBossBrain::SummonResult CAITeleportingBossBrain::SummonNear(const char* sClass,
                                                                          const Vector& vPos)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine || !sClass || !*sClass)
        return kNothingCreated;
    BaseClass* pCreature = SpawnObjectNear(sClass, vPos, pAI->m_hTarget.m_hTarget);
    if (!pCreature)
        return kNothingCreated;
    if (!m_Summoned.Add(pCreature->m_hObject)) {
        g_pEngine->DeleteObject(pCreature->m_hObject);
        return kListFull;
    }
    SendTriggerText(pAI, pCreature->m_hObject, "script;BeSummoned");
    return kSummoned;
}

const CString* CAITeleportingBossBrain::DrawEntry(const CStringVector& list)
{
    if (list.empty())
        return nullptr;
    return &list[static_cast<size_t>(crt::Rand()) % list.size()];
}

int CAITeleportingBossBrain::DrawCount(const char* sMinKey, int nMinDefault, const char* sMaxKey,
                                       int nMaxDefault)
{
    if (!m_pAI)
        return 0;
    const int nMin = m_pAI->GetAttributeInt(sMinKey, nMinDefault);
    const int nMax = m_pAI->GetAttributeInt(sMaxKey, nMaxDefault);
    if (nMax <= nMin)
        return nMin;
    const int64_t nSpan = static_cast<int64_t>(nMax) - nMin + 1;
    return static_cast<int>(nMin + static_cast<int64_t>(crt::Rand()) % nSpan);
}

CStringVector CAITeleportingBossBrain::ReadClassList(const char* sKey, const char* sDefault)
{
    CStringVector list;
    if (m_pAI)
        ParseStringList(&list, m_pAI->GetAttributeString(sKey, sDefault));
    return list;
}

void CAITeleportingBossBrain::SaveList(MessageHandle hWrite, const CStringVector& list)
{
    const size_t nCount = list.size() < 255 ? list.size() : 255;
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(nCount));
    for (size_t i = 0; i < nCount; ++i)
        g_pEngine->WriteString(hWrite, list[i]);
}

void CAITeleportingBossBrain::LoadList(MessageHandle hRead, CStringVector& list)
{
    list.clear();
    const uint8_t nCount = g_pEngine->ReadByte(hRead);
    for (uint8_t i = 0; i < nCount; ++i)
        list.push_back(ReadSavedCString(hRead));
}

void SetBossShield(CAIBase& ai, ObjHandle& hShieldFX, bool bOn)
{
    if (!g_pEngine)
        return;
    if (!hShieldFX) {
        const CString sFx = ai.GetAttributeString("ShieldEffect", "ZapSmoking");
        hShieldFX = CreateMiniClientFX(ai.m_hObject, sFx, 1);
    }
    if (hShieldFX)
        g_pEngine->SetObjFlags(hShieldFX, bOn ? OBJFLAG_BIT24 : 0);
}

void DeleteBossShield(ObjHandle& hShieldFX)
{
    if (hShieldFX && g_pEngine && g_pEngine->ObjectOf(hShieldFX))
        g_pEngine->DeleteObject(hShieldFX);
    hShieldFX = 0;
}

bool ReadWordPair(const char* sProperty, CString* pTarget, CString* pMessage)
{
    CPropValue value;
    if (!g_pEngine || g_pEngine->ReadPropAny(sProperty, &value) != 0)
        return false;
    CWordList words;
    WordListBegin(&words, value.m_sString);
    if (g_pEngine->Utility()->SplitWords(&words) != SPLIT_OK || words.m_nWords != 2)
        return false;
    *pTarget = words.m_Words[0];
    *pMessage = words.m_Words[1];
    return true;
}

int StartBossDeathTask(CAIBase& ai)
{
    const CString sFx = ai.GetAttributeString("DeathFX", "");
    ai.EndNextTask();
    const AITaskDeathParams params{sFx.IsEmpty() ? nullptr : sFx.GetString(), 1};
    return ai.StartTask(AITASK_DEATH, &params, 0);
}

uint32_t EndBossLife(CAIBase& ai, bool bRespond, ObjHandle hSender, uint32_t msgId,
                     MessageHandle hRead)
{
    if (bRespond && ai.RespondDeath())
        return 1;
    if (StartBossDeathTask(ai))
        return 1;
    RewindMessage(msgId, hRead);
    return ai.CAIBase::OnKilled(hSender, msgId, hRead);
}
