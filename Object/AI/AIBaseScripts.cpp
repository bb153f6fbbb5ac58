// CAIBase: trigger words, the script queue and the script commands.
#include "AI/AIActionTasks.h"
#include "AI/AIAttackTasks.h"
#include "AI/AIBase.h"
#include "AI/AIBaseTasks.h"
#include "AI/AIBrain.h"
#include "AI/AIMoveTasks.h"
#include "AI/AIRegistry.h"
#include "AI/AIScript.h"
#include "AI/PathMgr.h"
#include "Framework/GameServices.h"
#include "Framework/SettingReads.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"

#include <ButeMgr.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <runtime/PlainText.h>

namespace {

// How long a character with a script stays awake without a player near.
constexpr float kScriptIdleTimeout = 10.0f;
// The object flags TELEPORTIN gives and TELEPORTOUT takes: visible, shadow,
// object-solid, world-solid, touch notify and gravity.
constexpr uint32_t kTeleportFlags = 0x36003u;

int ArgInt(const CAIScriptCmd& cmd, int i)
{
    return i < cmd.m_nArgs ? std::atoi(cmd.m_sArgs[i]) : 0;
}

float ArgFloat(const CAIScriptCmd& cmd, int i)
{
    return i < cmd.m_nArgs ? static_cast<float>(crt::ReadDouble(cmd.m_sArgs[i])) : 0.0f;
}

// The response a *RESPONSE command sets, by command id.
int ResponseOfCommand(int32_t nCmd)
{
    switch (nCmd) {
    case AICMD_SPOTRESPONSE: return AIRESPONSE_SPOT;
    case AICMD_IDLERESPONSE: return AIRESPONSE_IDLE;
    case AICMD_DAMAGERESPONSE: return AIRESPONSE_DAMAGE;
    case AICMD_DEATHRESPONSE: return AIRESPONSE_DEATH;
    case AICMD_TALKRESPONSE: return AIRESPONSE_TALK;
    case AICMD_CLUEITEMRESPONSE: return AIRESPONSE_CLUEITEM;
    case AICMD_BADGERESPONSE: return AIRESPONSE_BADGE;
    case AICMD_GUNRESPONSE: return AIRESPONSE_GUN;
    case AICMD_HOLSTERRESPONSE: return AIRESPONSE_HOLSTER;
    case AICMD_NONHOLSTERRESPONSE: return AIRESPONSE_NONHOLSTER;
    case AICMD_MINDREADRESPONSE: return AIRESPONSE_MINDREAD;
    case AICMD_SPELLRESPONSE: return AIRESPONSE_SPELL;
    default: return -1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Trigger words

void CAIBase::OnTriggerString(const char* sText, ObjHandle /*hSender*/)
{
    if (!g_pEngine || !sText)
        return;
    CWordList words;
    WordListBegin(&words, sText);
    for (;;) {
        const uint32_t nSplit = g_pEngine->SplitScriptStatement(&words);
        if (nSplit == SPLIT_END)
            return;
        if (nSplit != SPLIT_OK || words.m_nWords < 1) {
            if (!words.m_pInput || !*words.m_pInput)
                return;
            continue;
        }
        const char* sFirst = words.m_Words[0];
        if (crt::CompareNoCase(sFirst, "STARTHINT") == 0) {
            if (words.m_nWords >= 2 && m_pBrain)
                m_pBrain->StartHint(std::atoi(words.m_Words[1]));
        } else if (crt::CompareNoCase(sFirst, "KILLHINT") == 0) {
            if (m_pBrain)
                m_pBrain->KillHint();
        }
        int nId = -1;
        if (s_AITriggerMap.LookupUpper(sFirst, nId)) {
            if (nId == AITRIGGER_HOLD) {
                if (words.m_nWords >= 2) {
                    if (std::atoi(words.m_Words[1]) != 0)
                        ++m_nHoldCount;
                    else if (m_nHoldCount > 0)
                        --m_nHoldCount;
                }
            } else if (nId == AITRIGGER_SCRIPT) {
                int32_t nFlags = 0;
                for (int i = 1; i < words.m_nWords; ++i)
                    nFlags += std::atoi(words.m_Words[i]);
                if (nFlags & AISCRIPT_CLEAR)
                    ClearScripts();
                if (words.m_pInput && *words.m_pInput)
                    QueueScript(nFlags, words.m_pInput);
                return;
            }
        }
        if (!words.m_pInput || !*words.m_pInput)
            return;
    }
}

// ---------------------------------------------------------------------------
// The queue

void CAIBase::QueueScript(int32_t nFlags, const char* sText)
{
    if (!g_pEngine || !sText || !*sText)
        return;
    auto* pScript = new CAIScript();
    if (!pScript)
        return;
    pScript->SetOwner(this);
    pScript->m_nFlags = nFlags;
    g_pEngine->SetIdleTimeout(m_hObject, kScriptIdleTimeout);

    CWordList words;
    WordListBegin(&words, sText);
    for (;;) {
        const uint32_t nSplit = g_pEngine->SplitScriptStatement(&words);
        if (nSplit == SPLIT_END)
            break;
        if (nSplit == SPLIT_OK && words.m_nWords >= 1) {
            int nId = -1;
            if (s_AICommandMap.LookupUpper(words.m_Words[0], nId)) {
                pScript->AddCommand(nId, words.m_Words + 1, words.m_nWords - 1, 1);
            } else if (GetConsoleVarInt("debuglevel", 0) > 0) {
                g_pEngine->ConsolePrintf("Illegal script command for object %s:  %s",
                                         g_pEngine->GetNameOf(m_hObject), words.m_Words[0]);
                g_pEngine->ConsolePrintf("Full script message: %s", sText);
            }
        }
        if (!words.m_pInput || !*words.m_pInput)
            break;
    }
    if (pScript->m_nCmds == 0) {
        delete pScript;
        return;
    }
    if (m_pCurScript && m_Scripts.Contains(m_pCurScript))
        m_Scripts.InsertBefore(pScript, m_pCurScript);
    else
        m_Scripts.AddTail(pScript);
    if (++m_nScripts > kAIMaxScripts)
        RemoveScript(m_Scripts.m_pLast);
}

void CAIBase::RemoveScript(CAIScript* pScript)
{
    if (!pScript)
        return;
    m_Scripts.Unlink(pScript);
    --m_nScripts;
    if (m_pCurScript == pScript)
        m_pCurScript = nullptr;
    delete pScript;
}

void CAIBase::ClearScripts()
{
    while (CAIScript* pScript = m_Scripts.m_pFirst) {
        m_Scripts.Unlink(pScript);
        delete pScript;
    }
    m_pCurScript = nullptr;
    if (m_pCurTask)
        m_pCurTask->End();
    m_nScripts = 0;
}

int CAIBase::RunScripts()
{
    if (m_Scripts.IsEmpty())
        return 0;
    if (g_pEngine)
        g_pEngine->SetIdleTimeout(m_hObject, kScriptIdleTimeout);
    if (m_pCurTask && m_pCurTask->m_bForced && !IsTaskDone())
        return 0;

    // A looping script that comes back to its first command without having
    // waited ends this run; it goes on at the next update.
    CAIScript* pRan = nullptr;
    while (!m_Scripts.IsEmpty()) {
        CAIScript* pScript = m_Scripts.m_pFirst;
        m_pCurScript = pScript;
        if (pScript->m_nCmds == 0 || !pScript->FirstCmd()) {
            RemoveScript(pScript);
            continue;
        }
        pScript->Advance();
        if (pScript->m_pCurCmd == pScript->Sentinel()) {
            if (pScript->m_nFlags & AISCRIPT_LOOP) {
                if (pRan == pScript) {
                    pScript->StepBack();
                    return 1;
                }
                pScript->Advance();
            } else {
                RemoveScript(pScript);
                continue;
            }
        }
        CAIScriptCmd* pCmd = pScript->m_pCurCmd;
        if (!pCmd->m_bEnabled) {
            if (pScript->m_bStarted)
                RemoveScript(pScript);
            continue;
        }
        CAITask* pParked = pScript->m_pTask;
        if (pParked) {
            delete m_pCurTask;
            m_pCurTask = pParked;
            pScript->m_pTask = nullptr;
        }
        pRan = pScript;
        if (ExecuteScriptCommand(pCmd, pParked)) {
            // The command may have cleared the queue (a trigger sent to
            // itself): the script is only touched while it is still queued.
            if (m_Scripts.Contains(pScript))
                pScript->m_bStarted = 1;
            return 1;
        }
        if (!m_Scripts.Contains(pScript))
            continue;
    }
    m_pCurScript = nullptr;
    m_bTaskLocked = 0;
    return 0;
}

void CAIBase::PreemptScript()
{
    if (!m_pCurScript || m_Scripts.m_pFirst == m_pCurScript)
        return;
    if (!m_Scripts.Contains(m_pCurScript)) {
        m_pCurScript = nullptr;
        return;
    }
    m_pCurScript->StepBack();
    if (m_pCurTask) {
        delete m_pCurScript->m_pTask;
        m_pCurScript->m_pTask = m_pCurTask;
        m_pCurTask = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Commands

int CAIBase::ScriptNameRule(const CAIScriptCmd& cmd, bool bNeedTarget)
{
    if (cmd.m_nArgs != 1)
        return 1;
    if (!SetTargetByName(cmd.m_sArgs[0], nullptr, 1))
        return 0;
    return !bNeedTarget || m_hTarget.m_hTarget ? 1 : 0;
}

int CAIBase::ExecuteScriptCommand(CAIScriptCmd* pCmd, CAITask* pParkedTask)
{
    if (!pCmd)
        return 0;
    const CAIScriptCmd& cmd = *pCmd;
    const int n = cmd.m_nArgs;
    const char* a1 = n >= 1 ? static_cast<const char*>(cmd.m_sArgs[0]) : "";
    const char* a2 = n >= 2 ? static_cast<const char*>(cmd.m_sArgs[1]) : "";

    switch (cmd.m_nCmd) {
    case AICMD_NONE: return 1;
    case AICMD_PROPERTY: return 0;
    case AICMD_TARGET:
        if (n >= 1)
            SetTargetByName(a1, nullptr, 1);
        return 0;
    case AICMD_FOLLOW:
        m_bDialogueDone = 1;
        if (n >= 1)
            SetFollowObjectByName(a1, nullptr, 1);
        if (n >= 2)
            m_fFollowDistance = ArgFloat(cmd, 1);
        return 0;
    case AICMD_TALK:
        if (n >= 1) {
            const float fAdvance =
                g_bSubtitles ? g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f) : 0.0f;
            PlayDialogueString(a1, nullptr, false, 0, n == 2 ? a2 : nullptr, nullptr, nullptr, 0,
                               fAdvance);
        }
        return 0;
    case AICMD_PLAYSOUND:
        if (n >= 1)
            PlayDialogueSound(a1, false, true, false);
        return 0;
    case AICMD_PLAYANIMATION: {
        if (pParkedTask && pParkedTask->GetType() == AITASK_PLAYANIMATION)
            return pParkedTask->Resume();
        if (n < 1)
            return 0;
        const AITaskPlayAnimationParams record{n == 2 ? a2 : a1, n == 2 ? 1 : 0};
        return StartTask(AITASK_PLAYANIMATION, &record, 1);
    }
    case AICMD_PLAYDIALOGUE: {
        if (pParkedTask)
            return pParkedTask->Resume();
        if (n < 4)
            return 0;
        const AITaskPlayDialogueParams record{ArgInt(cmd, 0), ArgInt(cmd, 1) != 0, cmd.m_sArgs[2],
                                              ArgInt(cmd, 3) != 0};
        return StartTask(AITASK_PLAYDIALOGUE, &record, 1);
    }
    case AICMD_AUTOFACE:
        if (n >= 1)
            m_bAutoFace = ArgInt(cmd, 0);
        return 0;
    case AICMD_TALKANIM:
        if (n >= 1)
            m_bTalkAnim = ArgInt(cmd, 0);
        return 0;
    case AICMD_FACEDIRECTION: {
        if (n < 3)
            return 0;
        const Vector vDir{ArgFloat(cmd, 0), ArgFloat(cmd, 1), ArgFloat(cmd, 2)};
        return StartTask(AITASK_FACEDIRECTION, &vDir, 1);
    }
    case AICMD_MOVETO: {
        m_bDialogueDone = 1;
        if (!ScriptNameRule(cmd, true))
            return 0;
        const AITaskMoveToObjectParams record{0.0f, 0.0f};
        return StartTask(AITASK_MOVETOOBJECT, &record, 1);
    }
    case AICMD_IDLE: return StartTask(AITASK_IDLE, nullptr, 1);
    case AICMD_CHASE:
        m_bDialogueDone = 1;
        if (!ScriptNameRule(cmd, true))
            return 0;
        return StartTask(AITASK_CHASE, nullptr, 1);
    case AICMD_FLEE: {
        m_bDialogueDone = 1;
        if (!ScriptNameRule(cmd, true))
            return 0;
        const AITaskFleeParams record{m_hTarget.m_hTarget, Vector{0.0f, 0.0f, 0.0f}, 10000.0f, 1};
        return StartTask(AITASK_FLEE, &record, 1);
    }
    case AICMD_ATTACK:
        m_bDialogueDone = 1;
        if (!ScriptNameRule(cmd, true))
            return 0;
        ChooseAttackMode();
        return Attack();
    case AICMD_IGNORECIN:
        if (n == 1)
            m_bIgnoreCinematics = ArgInt(cmd, 0);
        return 0;
    case AICMD_MOODLOCK:
        if (n == 1)
            m_bMoodLock = ArgInt(cmd, 0);
        return 0;
    case AICMD_DEATH: {
        m_bDialogueDone = 1;
        const AITaskDeathParams record{nullptr, 0};
        return StartTask(AITASK_DEATH, &record, 1);
    }
    case AICMD_STRICTPATH:
        if (n == 1)
            m_bStrictPath = ArgInt(cmd, 0);
        return 0;
    case AICMD_TALENTSBAD:
        if (n == 1)
            m_bTalentsBad = ArgInt(cmd, 0);
        return 0;
    case AICMD_GUNBAD:
        if (n == 1)
            m_bGunBad = ArgInt(cmd, 0);
        return 0;
    case AICMD_FOLLOWPATH: {
        m_bDialogueDone = 1;
        if (pParkedTask && pParkedTask->GetType() == AITASK_FOLLOWPATH)
            return pParkedTask->Resume();
        CPathNodeList route;
        if (n < 1 || !g_PathMgr.GetAIKeyRoute(a1, &route))
            return 0;
        const AITaskFollowPathParams record{&route, 1};
        return StartTask(AITASK_FOLLOWPATH, &record, 1);
    }
    case AICMD_PATROLPATH: {
        m_bDialogueDone = 1;
        CPathNodeList route;
        if (n < 1 || !g_PathMgr.GetAIKeyRoute(a1, &route))
            return 0;
        m_Path = route;
        return 1;
    }
    case AICMD_PAIN: return StartTask(AITASK_PAIN, nullptr, 1);
    case AICMD_NUMSHOTS: {
        int nShots = 1;
        if (n == 1) {
            nShots = ArgInt(cmd, 0);
            nShots = nShots < 1 ? 1 : (nShots > 50 ? 50 : nShots);
        }
        m_nNumShots = nShots;
        return 0;
    }
    case AICMD_FIREWEAPON: {
        m_bDialogueDone = 1;
        if (n == 1) {
            SetTargetByName(a1, nullptr, 0);
            return 0;
        }
        const uint8_t nShots = static_cast<uint8_t>(m_nNumShots);
        return StartTask(AITASK_FIREWEAPON, &nShots, 1);
    }
    case AICMD_MELEE:
        m_bDialogueDone = 1;
        if (!ScriptNameRule(cmd, false))
            return 0;
        return StartTask(AITASK_MELEE, nullptr, 1);
    case AICMD_WARNING:
        m_bDialogueDone = 1;
        if (!ScriptNameRule(cmd, false))
            return 0;
        return StartTask(AITASK_WARNING, nullptr, 1);
    case AICMD_TAKENHOSTAGE:
        m_bDialogueDone = 1;
        if (!ScriptNameRule(cmd, true))
            return 0;
        return m_pBrain ? m_pBrain->BeginHostage() : 0;
    case AICMD_CAST: {
        m_bDialogueDone = 1;
        if (n < 1)
            return 0;
        const char* sTalent = a1;
        if (n == 2) {
            if (!SetTargetByName(a1, nullptr, 1))
                return 0;
            sTalent = a2;
        }
        const AITaskCastParams record{sTalent, m_hTarget.m_hTarget, Vector{0.0f, 0.0f, 0.0f}, 1};
        return StartTask(AITASK_CAST, &record, 1);
    }
    case AICMD_FACETARGET:
        m_bDialogueDone = 1;
        if (n >= 1)
            m_Movement.SetFaceTarget(ArgInt(cmd, 0), n == 2 ? ArgInt(cmd, 1) : 0);
        return 0;
    case AICMD_INVULNERABLE:
        if (n >= 1)
            m_Damage.SetInvulnerable(ArgInt(cmd, 0) != 0);
        return 0;
    case AICMD_ALLIANCE:
        if (n >= 2)
            SetAllianceByName(a1, ArgInt(cmd, 1));
        return 0;
    case AICMD_ALIGNMENT:
        // Every group below 3 is taken, a negative one too: it is stored,
        // joins none of the three group lists and shows render code 0.
        if (n >= 1 && ArgInt(cmd, 0) < 3)
            SetAlignment(ArgInt(cmd, 0));
        return 0;
    case AICMD_RUN:
        if (n >= 1)
            m_bRun = ArgInt(cmd, 0);
        return 0;
    case AICMD_PUNCHDAMAGE:
        if (n >= 1)
            m_fPunchDamage = ArgFloat(cmd, 0);
        return 0;
    case AICMD_MAXHEALTH:
        if (n >= 1 && ArgFloat(cmd, 0) > 0.0f) {
            const bool bNotify = m_Damage.IsNotify();
            m_Damage.SetNotify(false);
            m_Damage.SetMaxHealth(ArgFloat(cmd, 0));
            m_Damage.SetNotify(bNotify);
        }
        return 0;
    case AICMD_HEALTH:
        if (n >= 1) {
            const bool bNotify = m_Damage.IsNotify();
            m_Damage.SetNotify(false);
            m_Damage.SetHealth(ArgFloat(cmd, 0), 0, false);
            m_Damage.SetNotify(bNotify);
        }
        return 0;
    case AICMD_RUNSPEED:
        if (n >= 1)
            m_fRunSpeed = ArgFloat(cmd, 0);
        return 0;
    case AICMD_WALKSPEED:
        if (n >= 1)
            m_fWalkSpeed = ArgFloat(cmd, 0);
        return 0;
    case AICMD_MOOD:
        if (n >= 1) {
            const int32_t bLock = m_bMoodLock;
            m_bMoodLock = 0;
            SetMood(ArgInt(cmd, 0));
            m_bMoodLock = bLock;
        }
        return 0;
    case AICMD_SIGHTRANGE:
        if (n >= 1) {
            m_fSightRange = ArgFloat(cmd, 0);
            ResetPerception();
        }
        return 0;
    case AICMD_HEARRANGE:
        if (n >= 1) {
            m_fHearRange = ArgFloat(cmd, 0);
            ResetPerception();
        }
        return 0;
    case AICMD_GUNSTAY:
    case AICMD_GUNHOSTAGE: return 0;
    case AICMD_SPOTRESPONSE:
    case AICMD_IDLERESPONSE:
    case AICMD_DAMAGERESPONSE:
    case AICMD_DEATHRESPONSE:
    case AICMD_TALKRESPONSE:
    case AICMD_CLUEITEMRESPONSE:
    case AICMD_BADGERESPONSE:
    case AICMD_GUNRESPONSE:
    case AICMD_HOLSTERRESPONSE:
    case AICMD_NONHOLSTERRESPONSE:
    case AICMD_MINDREADRESPONSE:
    case AICMD_SPELLRESPONSE:
        if (n >= 1) {
            if (cmd.m_nCmd == AICMD_SPOTRESPONSE)
                m_bSpotPending = 1;
            m_nResponseIndex[ResponseOfCommand(cmd.m_nCmd)] = static_cast<uint8_t>(ArgInt(cmd, 0));
        }
        return 0;
    case AICMD_ALLRESPONSE:
        if (n >= 1)
            for (uint8_t& nIndex : m_nResponseIndex)
                nIndex = static_cast<uint8_t>(ArgInt(cmd, 0));
        return 0;
    case AICMD_BESUMMONED:
        pCmd->m_bEnabled = 0;
        m_bDialogueDone = 1;
        return StartTask(AITASK_BESUMMONED, nullptr, 1);
    case AICMD_HOLSTERWEAPON: return StartTask(AITASK_HOLSTERWEAPON, nullptr, 1);
    case AICMD_PULLWEAPON: {
        if (n < 1)
            return 0;
        const uint8_t nKind = static_cast<uint8_t>(ArgInt(cmd, 0));
        return StartTask(AITASK_PULLWEAPON, &nKind, 1);
    }
    case AICMD_TRIGGER:
        if (n >= 2)
            SendTriggerTextByName(this, a1, a2);
        return 0;
    case AICMD_CHECKFLOOR:
        if (n == 1)
            m_bCheckFloor = ArgInt(cmd, 0);
        return 0;
    case AICMD_SETWALKANI: m_sWalkAnim = n == 1 ? a1 : ""; return 0;
    case AICMD_SETIDLEANI: m_sIdleAnim = n == 1 ? a1 : ""; return 0;
    case AICMD_TELEPORTIN:
    case AICMD_TELEPORTOUT: {
        m_bDialogueDone = 1;
        if (!g_pEngine)
            return 0;
        const bool bIn = cmd.m_nCmd == AICMD_TELEPORTIN;
        const CString sEffect =
            n >= 1 ? CString(a1)
                   : GetAttributeString(bIn ? "SummonFX" : "TeleportOutFX", "GenericDeath");
        Vector vPos{0.0f, 0.0f, 0.0f};
        g_pEngine->GetPosition(m_hObject, &vPos);
        CreateClientFXAtPos(vPos, sEffect, 2);
        const uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject);
        g_pEngine->SetObjFlags(m_hObject,
                               bIn ? (dwFlags | kTeleportFlags) : (dwFlags & ~kTeleportFlags));
        return 0;
    }
    default: return 0;
    }
}
