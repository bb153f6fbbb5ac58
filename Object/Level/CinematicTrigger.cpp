#include "Level/CinematicTrigger.h"

#include "Actors/Actor.h"
#include "Framework/ObjectMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"

#include <strings.h>

namespace {
constexpr float kNextFrame = 0.001f;
constexpr float kIdleTimeout = 1.0f;
// fData of a first update after a restore from a saved game.
constexpr float kRestoredFirstUpdate = 3.0f;

bool FirstPlayerDead()
{
    const CPlayer* pPlayer = GetFirstPlayer();
    return pPlayer && pPlayer->IsDeadNow();
}

// The entries of the spoken-dialogue hooks that concern scenes.
void HookStop(CinematicTrigger* pCinematic)
{
    if (pCinematic)
        pCinematic->Stop();
}
int HookHasPriorityOver(CinematicTrigger* pThis, CinematicTrigger* pOther)
{
    return pThis ? pThis->HasPriorityOver(pOther) : 0;
}
CinematicTrigger* HookCinematicOf(ObjHandle hObject)
{
    return CinematicTrigger::FromHandle(hObject);
}
ObjHandle HookHandleOfCinematic(CinematicTrigger* pCinematic)
{
    return pCinematic ? pCinematic->m_hObject : 0;
}

void InstallCinematicHooks()
{
    g_ActorDialogueHooks.m_pfnStopCinematic = &HookStop;
    g_ActorDialogueHooks.m_pfnHasPriorityOver = &HookHasPriorityOver;
    g_ActorDialogueHooks.m_pfnCinematicOf = &HookCinematicOf;
    g_ActorDialogueHooks.m_pfnHandleOfCinematic = &HookHandleOfCinematic;
}

[[maybe_unused]] const bool s_bHooksInstalled = (InstallCinematicHooks(), true);

}  // namespace

BEGIN_PROPERTIES(CinematicTrigger)
PropBool("CanSkip", true), PropBool("OneTimeOnly", true),
    END_PROPERTIES REGISTER_CLASS(CinematicTrigger, BaseClass, 0, nullptr, nullptr)

        CinematicTrigger::CinematicTrigger()
    : m_bRunning(0),
      m_bOneTimeOnly(1),
      m_bCanSkip(1),
      m_bDialogueDone(0)
{
    m_nObjectType = OBJTYPE_PLAIN;
}

CinematicTrigger::~CinematicTrigger() = default;

CinematicTrigger* CinematicTrigger::FromHandle(ObjHandle hObject)
{
    if (!ObjectDerivesFrom(hObject, "CinematicTrigger"))
        return nullptr;
    return static_cast<CinematicTrigger*>(g_pEngine->ObjectOf(hObject));
}

void CinematicTrigger::ReadProps()
{
    CPropValue value;
    if (ReadLevelProp("CanSkip", &value))
        m_bCanSkip = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("OneTimeOnly", &value))
        m_bOneTimeOnly = value.m_bBool ? 1 : 0;
}

uint32_t CinematicTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData);
        if (static_cast<int>(fData) == 1 || static_cast<int>(fData) == 2)
            ReadProps();
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData);
        if (nResult != 0)
            return nResult;
        // A restored scene keeps what its save left; a new one sleeps until "ON".
        if (fData != kRestoredFirstUpdate && g_pEngine && !m_bRunning) {
            g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
            g_pEngine->SetIdleTimeout(m_hObject, kIdleTimeout);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
        }
        return 0;
    }
    case ENGMSG_UPDATE:
        if (m_bRunning)
            Update();
        break;
    default: break;
    }
    return BaseClass::OnEngineMessage(msgId, pData, fData);
}

uint32_t CinematicTrigger::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (msgId == OBJMSG_TRIGGER && hRead && g_pEngine) {
        char sText[kTriggerTextSize];
        g_pEngine->ReadString(hRead, sText, sizeof sText);
        HandleTriggerMsg(hSender, sText);
        RewindMessage(msgId, hRead);
    }
    return BaseClass::OnObjectMessage(hSender, msgId, hRead);
}

void CinematicTrigger::HandleTriggerMsg(ObjHandle /*hSender*/, const char* sText)
{
    if (!g_pEngine || !sText)
        return;
    CWordList words;
    WordListBegin(&words, sText);
    // Statement by statement until the splitter reports the end; a statement
    // too long for the list is skipped.
    for (;;) {
        const uint32_t nSplit = g_pEngine->Utility()->SplitWords(&words);
        if (nSplit == SPLIT_END)
            break;
        if (nSplit != SPLIT_OK || words.m_nWords <= 0)
            continue;
        if (strcasecmp(words.m_Words[0], "ON") == 0)
            Start();
        else if (strcasecmp(words.m_Words[0], "OFF") == 0 && m_bCanSkip)
            Stop();
    }
}

void CinematicTrigger::Start()
{
    if (m_bRunning || FirstPlayerDead())
        return;
    m_bRunning = 1;
    m_bDialogueDone = 0;
    if (g_pEngine) {
        g_pEngine->ScheduleUpdate(m_hObject, kNextFrame);
        g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
    }
}

uint8_t CinematicTrigger::Stop()
{
    if (!m_bRunning)
        return 0;
    m_bRunning = 0;
    if (g_pEngine) {
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        g_pEngine->SetIdleTimeout(m_hObject, kIdleTimeout);
        if (m_bOneTimeOnly)
            g_pEngine->DeleteObject(m_hObject);
    }
    return 1;
}

bool CinematicTrigger::UpdateDialogue()
{
    if (FirstPlayerDead())
        return false;
    // The first slot without a line ends the sequence: a scene has none yet.
    return false;
}

void CinematicTrigger::Update()
{
    if (g_pEngine) {
        g_pEngine->ScheduleUpdate(m_hObject, kNextFrame);
        g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
    }
    const bool bDone = m_bDialogueDone || !UpdateDialogue();
    if (!bDone)
        return;
    m_bDialogueDone = 1;
    // Without a key framer or camera to wait for, the run is over.
    if (!HasKeyFramer() && !HasCamera())
        Stop();
}

int CinematicTrigger::HasPriorityOver(const CinematicTrigger* pOther) const
{
    if (!pOther)
        return 1;
    const int nMine = CountTriggerSlots(), nTheirs = pOther->CountTriggerSlots();
    if (nMine != nTheirs)
        return nMine > nTheirs ? 1 : 0;
    if (HasDecisions() != pOther->HasDecisions())
        return HasDecisions() ? 1 : 0;
    if (HasKeyFramer() != pOther->HasKeyFramer())
        return HasKeyFramer() ? 1 : 0;
    return HasCamera() && !pOther->HasCamera() ? 1 : 0;
}
