// CAIBase: the per-frame update, thinking and task control.
#include "AI/AIBase.h"
#include "AI/AIBaseTasks.h"
#include "AI/AIBrain.h"
#include "Framework/GameServices.h"
#include "Framework/TriggerMsgs.h"
#include "Level/Camera.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/Weapon.h"

#include <runtime/CrtRandom.h>

#include <cstdlib>

namespace {

// lo + r x (hi - lo) / 32767 with r the runtime's rand.
float RandomBetween(float fLow, float fHigh)
{
    return fLow + static_cast<float>(crt::Rand()) * (fHigh - fLow) / 32767.0f;
}

bool FirstPlayerDead()
{
    const CPlayer* pFirst = GetFirstPlayer();
    return pFirst && pFirst->IsDeadNow();
}

}  // namespace

void CAIBase::Update()
{
    if (m_nHoldCount != 0)
        return;
    if (!m_bUpdatedOnce) {
        m_bUpdatedOnce = 1;
        return;
    }
    CActor::Update();
    if (!g_pEngine)
        return;

    if (m_bSummoned && m_LifeTimer.IsDone())
        g_pEngine->DeleteObject(m_hObject);

    if (m_bSetupPending) {
        g_pEngine->SetIdleTimeout(m_hObject, 10.0f);
        g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
        if (m_nWeaponKind != 0) {
            if (BaseClass* pWeapon = CreateWeapon(m_nWeaponKind, m_hObject, "RightHand")) {
                m_hWeapon.Link(m_hObject, pWeapon->m_hObject);
                m_nAttackMode =
                    m_nWeaponKind == WEAPON_BASEBALLBAT ? ATTACKMODE_MELEE : ATTACKMODE_GUN;
            }
        }
        if (!m_sInitialMessage.IsEmpty())
            SendTriggerText(this, m_hObject, m_sInitialMessage);
        m_bSetupPending = 0;
    }

    if (m_PlayerLookTimer.IsDone()) {
        // The same key read twice on purpose: with the key set, the period is
        // exactly its value.
        const float fLow = GetAttributeFloat("LookPlayersTimeMin", 0.25f);
        const float fHigh = GetAttributeFloat("LookPlayersTimeMin", 0.75f);
        m_PlayerLookTimer.Start(RandomBetween(fLow, fHigh));
        LookForPlayers();
    }

    if (m_bSpotPending && m_nSeenPlayerVisibility != 0) {
        m_bSpotPending = 0;
        if (FirstPlayerDead())
            return;
        if (RespondSpot())
            return;
        if (m_nAlignment == ALIGNMENT_EVIL) {
            const CString sSound = GetSpotSound();
            if (!sSound.IsEmpty())
                PlayDialogueString(sSound, nullptr, false, 0, nullptr, nullptr, nullptr, 0, 0.0f);
            if (CurrentTaskType() == AITASK_IDLE)
                m_Movement.SetFaceTarget(1, 0);
        }
    }

    if (!m_bThawDone && m_hSeenPlayer.m_hTarget && g_pEngine->ObjectOf(m_hSeenPlayer.m_hTarget)) {
        const bool bCinematic = g_nFreezeCount != 0 || g_nActiveCameras != 0;
        if (m_bCinematicSeen && !bCinematic) {
            m_bCinematicSeen = 0;
            const float c = AIDifficultyLevel() == 1 ? 0.5f : 1.0f;
            m_ThawTimer.Start(RandomBetween(c * m_fThawDelayMin, c * m_fThawDelayMax));
            m_bThawDone = 1;
        } else if (!m_bCinematicSeen && bCinematic) {
            m_bCinematicSeen = 1;
        }
    }

    m_Movement.Update();
    m_Movement.UpdateState();
    m_Movement.PostUpdate();

    RunScripts();

    // A task that starts another task from one of these has been ended and
    // detached by that start: each step checks again before it runs.
    if (m_pCurTask && m_pCurTask->IsAttached())
        m_pCurTask->Update();
    if (m_pCurTask && m_pCurTask->IsAttached())
        m_pCurTask->UpdateState();
    if (m_pCurTask && m_pCurTask->IsAttached())
        m_pCurTask->PostUpdate();

    Think();
    CommitTask();
}

void CAIBase::PostUpdate()
{
    if (g_pEngine)
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    if (!m_sCurAnim.IsEmpty()) {
        CQelBase::SetAnimation(m_sCurAnim, m_bCurAnimLoop != 0, m_fCurAnimValue);
        m_sCurAnim = "";
    }
    PreemptScript();
    if (m_nDamageGrace > 0)
        --m_nDamageGrace;
}

void CAIBase::Think()
{
    if (!m_pBrain || !m_pBrain->IsAttached())
        return;
    if (g_nFreezeCount != 0 && !m_bThinkInCinematics && !m_bIgnoreCinematics)
        return;
    if (!IsMultiplayer() && FirstPlayerDead())
        return;
    if (m_pCurScript && !(m_pCurScript->m_nFlags & AISCRIPT_THINK))
        return;
    if (!IsTaskDone() && (m_bTaskLocked || !m_ThinkTimer.IsDone()))
        return;
    if (m_bThawDone && !m_ThawTimer.IsDone())
        return;

    // The brain may replace itself or detach from one of these: check again
    // before each.
    if (m_pBrain && m_pBrain->IsAttached())
        m_pBrain->Update();
    if (m_pBrain && m_pBrain->IsAttached())
        m_pBrain->UpdateState();
    if (m_pBrain && m_pBrain->IsAttached())
        m_pBrain->PostUpdate();

    float fPeriod = RandomBetween(GetAttributeFloat("UpdateTimeMin", 0.1f),
                                  GetAttributeFloat("UpdateTimeMax", 0.2f));
    if (!m_hTarget.m_hTarget)
        fPeriod += GetAttributeFloat("NoTargetSlackTime", 1.0f);
    m_ThinkTimer.Start(fPeriod);
}

void CAIBase::SetMood(int32_t nMood)
{
    if (m_pBrain)
        m_pBrain->SetMood(nMood);
}

CAITask* CAIBase::CreateTask(int32_t nId)
{
    return CreateTaskById(nId);
}

int CAIBase::CreateBrain()
{
    delete m_pBrain;
    m_pBrain = new CAIBrain();
    if (!m_pBrain)
        return 0;
    if (!m_pBrain->Start(this, nullptr)) {
        delete m_pBrain;
        m_pBrain = nullptr;
        return 0;
    }
    m_pBrain->SetMood(AIMOOD_AGGRESSIVE);
    return 1;
}

int CAIBase::StartTask(int32_t nId, const void* pParams, int bForce)
{
    if (m_pNextTask) {
        if (!bForce)
            return 0;
        EndNextTask();
    }
    m_pNextTask = CreateTask(nId);
    if (m_pNextTask && m_pNextTask->GetType() == nId) {
        // The current task ends before the new one starts, even when the new
        // one then refuses.
        if (m_pCurTask)
            m_pCurTask->End();
        if (m_pNextTask->Start(this, pParams)) {
            if (bForce)
                m_pNextTask->m_bForced = 1;
            return 1;
        }
    }
    EndNextTask();
    return 0;
}

void CAIBase::EndNextTask()
{
    delete m_pNextTask;
    m_pNextTask = nullptr;
}

void CAIBase::CommitTask()
{
    if (m_pNextTask) {
        delete m_pCurTask;
        m_pCurTask = m_pNextTask;
        m_pNextTask = nullptr;
    }
    if (m_pCurTask && !m_pCurTask->IsAttached()) {
        delete m_pCurTask;
        m_pCurTask = nullptr;
    }
}

int CAIBase::IsTaskDone()
{
    if (!m_pCurTask || !m_pCurTask->IsAttached())
        return 1;
    return m_pCurTask->IsDone();
}

int CAIBase::TaskSucceeded()
{
    if (!m_pCurTask || !m_pCurTask->IsAttached())
        return 0;
    return m_pCurTask->Succeeded();
}

int32_t CAIBase::CurrentTaskType() const
{
    return m_pCurTask ? m_pCurTask->GetType() : -1;
}

void CAIBase::EndAppearance()
{
    m_nDamageGrace = 0;
    if (m_pNextTask && m_pNextTask->GetType() == AITASK_BESUMMONED)
        EndNextTask();
    if (m_pCurTask && m_pCurTask->IsAttached() && m_pCurTask->GetType() == AITASK_BESUMMONED)
        m_pCurTask->End();
}
