#include "Shell/ExchangeSlot.h"

#include "Module/EngineInterface.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"

#include <algorithm>
#include <string>

uint32_t CConnection::TellJoinProgress(uint32_t nProgress)
{
    if (nProgress == JOINPROGRESS_ANSWERED)
        m_dwProgressTick = AITimerSystemTick();
    if (m_pClient == nullptr || g_pEngine == nullptr)
        return 1;
    return g_pEngine->NoteJoinProgress(m_pClient->m_hClient, nProgress);
}

CGameClient* CConnection::s_pTalentExchangeClient = nullptr;
bool CConnection::s_bSlotServedThisFrame = false;
uint64_t CConnection::s_nStepsServed = 0;
uint64_t CConnection::s_nQueueCount = 0;
crt::AddressTable<std::string, CConnection::LinePlace> CConnection::s_AddressPlaces(
    kSlotLineAddresses);

void CConnection::ReleaseSlot()
{
    if (m_pClient != nullptr && s_pTalentExchangeClient == m_pClient)
        s_pTalentExchangeClient = nullptr;
}

void CConnection::EndFrame()
{
    // A slot given up in the frame after the update of the joiner first in
    // line (the holder's comes later in the list) serves that joiner still
    // in this frame, so that each frame serves a step while one is due.
    if (s_pTalentExchangeClient == nullptr && !s_bSlotServedThisFrame) {
        if (CConnection* pNext = NextInLine())
            pNext->TakeSlot();
    }
    s_bSlotServedThisFrame = false;
}

void CConnection::GiveSlotUpIfOthersWait()
{
    // The holder waits on its link for its step's answer (an answer is
    // taken as it comes): the slot serves another joiner meanwhile.
    if (m_pClient == nullptr || s_pTalentExchangeClient != m_pClient || NextInLine() == nullptr)
        return;
    PauseExchange();
    // Its step's deadline runs on while it owes the answer (joining the
    // line's state does not start it again).
    const float fStepLeft = std::max(0.0f, kJoinStepDeadline - m_StepTimer.GetElapsed());
    JoinLine();
    m_StepTimer.Start(fStepLeft);
}

void CConnection::JoinLine()
{
    const std::string sAddress(m_sAddress.GetString());
    m_nQueuedAt = ++s_nQueueCount;
    // The address keeps the place it has in the line (its joiners connected,
    // or the last of them gone only a moment ago), or takes one at its end.
    LivePlace(sAddress);
    LinePlace& place = s_AddressPlaces.Use(sAddress, [this] {
        LinePlace fresh;
        fresh.m_nPlace = m_nQueuedAt;
        return fresh;
    });
    place.m_bLeft = false;
    EnterState(CONNSTATE_QUEUED);
}

namespace {

// Whether the place of an address whose joiners all left has lapsed.
bool PlaceLapsed(bool bLeft, uint32_t dwLeftTick)
{
    if (!bLeft)
        return false;
    const uint32_t dwAway = AITimerSystemTick() - dwLeftTick;
    return static_cast<float>(dwAway) * 0.001f >= kSlotLineRetrySeconds;
}

}  // namespace

CConnection::LinePlace* CConnection::LivePlace(const std::string& sAddress)
{
    LinePlace* pPlace = s_AddressPlaces.Find(sAddress);
    if (pPlace == nullptr || !PlaceLapsed(pPlace->m_bLeft, pPlace->m_dwLeftTick))
        return pPlace;
    s_AddressPlaces.Erase(sAddress);
    return nullptr;
}

uint64_t CConnection::PlaceOfAddress(const CString& sAddress)
{
    const LinePlace* pPlace = LivePlace(std::string(sAddress.GetString()));
    return pPlace != nullptr ? pPlace->m_nPlace : 0;
}

void CConnection::LeaveLine()
{
    if (m_sAddress.IsEmpty())
        return;
    LinePlace* pPlace = LivePlace(std::string(m_sAddress.GetString()));
    if (pPlace == nullptr || pPlace->m_bLeft)
        return;
    // Another joiner of the address, still connected (also one that has not
    // yet said HELLO), keeps the place.
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        const CConnection* pOther = p->m_Value->m_pConnection;
        if (pOther != nullptr && pOther != this && !pOther->JoinFinished() &&
            pOther->m_sAddress == m_sAddress)
            return;
    }
    pPlace->m_bLeft = true;
    pPlace->m_dwLeftTick = AITimerSystemTick();
}

void CConnection::ForgetSlotGrants()
{
    s_AddressPlaces.Clear();
}

uint64_t CConnection::PlaceInLine() const
{
    const uint64_t nPlace = PlaceOfAddress(m_sAddress);
    return nPlace != 0 ? nPlace : m_nQueuedAt;
}

CConnection* CConnection::NextInLine()
{
    CConnection* pBest = nullptr;
    uint64_t nBestPlace = 0;
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        CConnection* pWaiting = p->m_Value->m_pConnection;
        // One that owes its answer has nothing for the slot: it waits for
        // it. One whose player is gone is not updated (it could never take
        // the slot): it stands in nobody's way.
        if (pWaiting == nullptr || pWaiting->m_nState != CONNSTATE_QUEUED ||
            pWaiting->OwesAnswer() || p->m_Value->GetPlayer() == nullptr)
            continue;
        const uint64_t nPlace = pWaiting->PlaceInLine();
        if (pBest == nullptr || nPlace < nBestPlace ||
            (nPlace == nBestPlace && pWaiting->m_nQueuedAt < pBest->m_nQueuedAt)) {
            pBest = pWaiting;
            nBestPlace = nPlace;
        }
    }
    return pBest;
}

void CConnection::WaitForSlot()
{
    // Waiting in line with nothing owed is the server's wait, never the
    // client's idleness; one that owes its step's answer is marked only
    // when the answer comes (as a holder is).
    if (!OwesAnswer())
        TellJoinProgress(JOINPROGRESS_ANSWERED);
    // One step a frame in all: a slot that served a step this frame is
    // granted again at the next.
    if (s_pTalentExchangeClient != nullptr || s_bSlotServedThisFrame || NextInLine() != this)
        return;
    TakeSlot();
}

void CConnection::TakeSlot()
{
    s_pTalentExchangeClient = m_pClient;
    MarkSlotServed();
    // The address was served: it leaves the line; another of its joiners
    // still waiting queues again at the end.
    const std::string sAddress(m_sAddress.GetString());
    s_AddressPlaces.Erase(sAddress);
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        const CConnection* pWaiting = p->m_Value->m_pConnection;
        if (pWaiting != nullptr && pWaiting != this && pWaiting->m_nState == CONNSTATE_QUEUED &&
            pWaiting->m_sAddress == m_sAddress) {
            s_AddressPlaces.Use(sAddress, [] { return LinePlace(); }).m_nPlace = ++s_nQueueCount;
            break;
        }
    }
    // A paused exchange goes on where it stopped; a new one starts.
    if (m_nPausedState != 0) {
        ResumeExchange();
        return;
    }
    if (!RequestTalents())
        Fail(JOINFAIL_REQUEST_TALENTS);
}
