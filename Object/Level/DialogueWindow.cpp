#include "Level/DialogueWindow.h"

#include "Actors/Actor.h"
#include "Level/CinematicTrigger.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"

CDialogueWindow* g_pDialogueWindow = nullptr;

NO_PROPERTIES(CDialogueWindow)
// Made only by the server shell; its record names BaseClass as the parent.
REGISTER_CLASS(CDialogueWindow, BaseClass, CLASSFLAG_RUNTIMEONLY | CLASSFLAG_BIT3, nullptr, nullptr)

CDialogueWindow::CDialogueWindow()
    : CQelBase(OBJTYPE_PLAIN),
      m_bEnabled(0),
      m_hCinematicOwner(0),
      m_hAIOwner(0),
      m_nValue(0),
      m_nOpenId(0)
{
}

CDialogueWindow::~CDialogueWindow()
{
    Disable();
    if (g_pDialogueWindow == this)
        g_pDialogueWindow = nullptr;
}

uint32_t CDialogueWindow::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (msgId == ENGMSG_WATCHEDGONE) {
        const ObjHandle hGone = EngineDataToHandle(pData);
        if (hGone != 0 && hGone == m_hCinematicOwner)
            m_hCinematicOwner = 0;
        if (hGone != 0 && hGone == m_hAIOwner)
            m_hAIOwner = 0;
    }
    // Not CQelBase's handler: the window has no state, no save block and no
    // trigger words.
    return BaseClass::OnEngineMessage(msgId, pData, fData);
}

int CDialogueWindow::Enable()
{
    if (m_bEnabled)
        return 0;
    m_hCinematicOwner = 0;
    m_hAIOwner = 0;
    m_nOpenId = 0;
    m_bEnabled = 1;
    return 1;
}

void CDialogueWindow::Disable()
{
    m_bEnabled = 0;
}

void CDialogueWindow::ReleaseOwner(ObjHandle& rhOwner)
{
    if (rhOwner == 0)
        return;
    if (g_pEngine != nullptr && m_hObject != 0)
        g_pEngine->UnwatchObject(m_hObject, rhOwner);
    rhOwner = 0;
}

int CDialogueWindow::Open(ObjHandle& rhOwner, ObjHandle hOwner, uint32_t nId, uint8_t bMore,
                          const char* sSpeaker, const char* sDecisions, int32_t nValue)
{
    rhOwner = hOwner;
    if (g_pEngine != nullptr && m_hObject != 0 && hOwner != 0)
        g_pEngine->WatchObject(m_hObject, hOwner);
    m_nValue = nValue;
    m_nOpenId = static_cast<int32_t>(nId);
    if (g_pEngine != nullptr) {
        const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_DIALOGUE_WINDOW);
        if (hMsg != 0) {
            g_pEngine->WriteDWord(hMsg, nId);
            g_pEngine->WriteString(hMsg, sSpeaker != nullptr ? sSpeaker : "");
            g_pEngine->WriteByte(hMsg, bMore);
            g_pEngine->WriteString(hMsg, sDecisions != nullptr ? sDecisions : "");
            g_pEngine->FinishMessage(hMsg);
        }
    }
    return 1;
}

int CDialogueWindow::OpenForAI(uint32_t nId, ObjHandle hOwner, uint8_t bMore, const char* sSpeaker,
                               const char* sDecisions, int32_t nValue)
{
    return Open(m_hAIOwner, hOwner, nId, bMore, sSpeaker, sDecisions, nValue);
}

int CDialogueWindow::OpenForCinematic(uint32_t nId, uint8_t bMore, const char* sSpeaker,
                                      const char* sDecisions, ObjHandle hCinematic, int32_t nValue)
{
    return Open(m_hCinematicOwner, hCinematic, nId, bMore, sSpeaker, sDecisions, nValue);
}

void CDialogueWindow::EndOwnersLine(bool bStopCinematic, uint8_t nChoice, uint32_t nLineId)
{
    if (m_hCinematicOwner != 0) {
        const ObjHandle hCinematic = m_hCinematicOwner;
        ReleaseOwner(m_hCinematicOwner);
        // An object of another class under that handle counts as gone.
        if (CinematicTrigger* pCinematic = CinematicTrigger::FromHandle(hCinematic)) {
            if (bStopCinematic)
                pCinematic->Stop();
            else
                pCinematic->OnChoice(nChoice, nLineId);
        }
    } else if (m_hAIOwner != 0) {
        const ObjHandle hAI = m_hAIOwner;
        if (CActor* pActor = CActor::FromHandle(hAI))
            pActor->StopDialogue(m_nValue);
        ReleaseOwner(m_hAIOwner);
    }
}

void CDialogueWindow::Close()
{
    // A scene that holds the window stops whatever its CanSkip; an AI
    // owner's line ends with the value it opened the window with.
    EndOwnersLine(true, 0, 0);
    if (g_pEngine != nullptr) {
        const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_DIALOGUE_WINDOW);
        if (hMsg != 0) {
            g_pEngine->WriteDWord(hMsg, 0);
            g_pEngine->FinishMessage(hMsg);
        }
    }
    m_nOpenId = 0;
}

void CDialogueWindow::OnChoice(uint32_t nId, uint8_t nChoice, uint32_t nLineId)
{
    if (nId != static_cast<uint32_t>(m_nOpenId))
        return;
    m_nOpenId = 0;
    // The client has closed its window itself: no close message.
    EndOwnersLine(false, nChoice, nLineId);
}
