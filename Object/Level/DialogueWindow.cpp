#include "Level/DialogueWindow.h"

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

void CDialogueWindow::Close()
{
    // The cinematic trigger is stopped (CinematicTrigger::Stop) and an AI
    // owner gets its StopDialogue with m_nValue once those classes exist;
    // until then the owner is only released.
    if (m_hCinematicOwner != 0) {
        ReleaseOwner(m_hCinematicOwner);
    } else if (m_hAIOwner != 0) {
        ReleaseOwner(m_hAIOwner);
    }
    if (g_pEngine != nullptr) {
        const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_DIALOGUE_WINDOW);
        if (hMsg != 0) {
            g_pEngine->WriteDWord(hMsg, 0);
            g_pEngine->FinishMessage(hMsg);
        }
    }
    m_nOpenId = 0;
}

void CDialogueWindow::OnChoice(uint32_t nId, uint8_t /*nChoice*/, uint32_t /*nLineId*/)
{
    if (nId != static_cast<uint32_t>(m_nOpenId))
        return;
    m_nOpenId = 0;
    // A cinematic owner receives the choice (CinematicTrigger::OnChoice)
    // and an AI owner its StopDialogue once those classes exist.
    if (m_hCinematicOwner != 0) {
        ReleaseOwner(m_hCinematicOwner);
    } else if (m_hAIOwner != 0) {
        ReleaseOwner(m_hAIOwner);
    }
}
