#include "Level/DialogueWindow.h"

#include "Actors/Actor.h"
#include "Level/CinematicTrigger.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Shell/GameClient.h"
#include "Framework/SavedText.h"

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
      m_nOpenId(0),
      m_bMore(0),
      m_hShownTo(0)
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
    if (msgId == ENGMSG_SAVESIZE)
        return 64 + static_cast<uint32_t>(m_sSpeaker.GetLength() + m_sDecisions.GetLength());
    // Not CQelBase's handler: the window has no state map and no trigger
    // words; its own part follows BaseClass's in a saved game.
    return ParentMessageWithOwnPart<BaseClass>(this, msgId, pData, fData, &CDialogueWindow::Save,
                                               &CDialogueWindow::Load);
}

void CDialogueWindow::Save(MessageHandle hWrite)
{
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nOpenId));
    g_pEngine->WriteObject(hWrite, m_hCinematicOwner);
    g_pEngine->WriteObject(hWrite, m_hAIOwner);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nValue));
    g_pEngine->WriteString(hWrite, m_sSpeaker);
    g_pEngine->WriteByte(hWrite, m_bMore);
    g_pEngine->WriteString(hWrite, m_sDecisions);
}

void CDialogueWindow::Load(MessageHandle hRead)
{
    m_nOpenId = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    const ObjHandle hCinematic = g_pEngine->ReadObject(hRead);
    const ObjHandle hAI = g_pEngine->ReadObject(hRead);
    m_nValue = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_sSpeaker = ReadSavedCString(hRead);
    m_bMore = g_pEngine->ReadByte(hRead);
    m_sDecisions = ReadSavedCString(hRead);

    // The restored window is the level's window from now on.
    if (g_pDialogueWindow != nullptr && g_pDialogueWindow != this &&
        g_pDialogueWindow->m_hObject != 0)
        g_pEngine->DeleteObject(g_pDialogueWindow->m_hObject);
    g_pDialogueWindow = this;
    m_bEnabled = 1;
    m_hCinematicOwner = 0;
    m_hAIOwner = 0;
    // A window whose owner did not come back is closed.
    if (m_nOpenId == 0 || (hCinematic == 0 && hAI == 0)) {
        m_nOpenId = 0;
        return;
    }
    // One owner at a time: the cinematic's line comes first, as in Close.
    if (hCinematic != 0)
        m_hCinematicOwner = hCinematic;
    else
        m_hAIOwner = hAI;
    if (m_hObject != 0)
        g_pEngine->WatchObject(m_hObject, hCinematic != 0 ? hCinematic : hAI);
    SendOpen();
}

namespace {
// The client of the game's first player (clients in the order they came),
// else the first client there is; 0 when none is there.
ClientHandle FirstPlayersClient()
{
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        if (p->m_Value->m_hClient != 0 && p->m_Value->m_hPlayer != 0)
            return p->m_Value->m_hClient;
    }
    return g_pEngine != nullptr ? g_pEngine->NextClient(0) : 0;
}
}  // namespace

bool CDialogueWindow::IsShownTo(ClientHandle hClient) const
{
    if (m_nOpenId == 0 || hClient == 0)
        return false;
    // A client that has gone since passes the window on to the first player's.
    const ClientHandle hShownTo =
        m_hShownTo != 0 && CGameClient::FindByHandle(m_hShownTo) != nullptr ? m_hShownTo
                                                                             : FirstPlayersClient();
    return hClient == hShownTo;
}

void CDialogueWindow::SendOpen()
{
    m_hShownTo = FirstPlayersClient();
    if (g_pEngine == nullptr)
        return;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_DIALOGUE_WINDOW);
    if (hMsg == 0)
        return;
    g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(m_nOpenId));
    g_pEngine->WriteString(hMsg, m_sSpeaker);
    g_pEngine->WriteByte(hMsg, m_bMore);
    g_pEngine->WriteString(hMsg, m_sDecisions);
    g_pEngine->FinishMessage(hMsg);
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
    m_sSpeaker = sSpeaker != nullptr ? sSpeaker : "";
    m_bMore = bMore;
    m_sDecisions = sDecisions != nullptr ? sDecisions : "";
    SendOpen();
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
