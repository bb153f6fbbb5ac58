#include "Shell/ExchangeSlot.h"

#include "Module/EngineInterface.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"

#include <algorithm>
#include <string>

void TellJoinProgress(const CGameClient* pClient, uint32_t nProgress)
{
    if (pClient != nullptr && g_pEngine != nullptr)
        g_pEngine->NoteJoinProgress(pClient->m_hClient, nProgress);
}

CGameClient* CConnection::s_pTalentExchangeClient = nullptr;
uint64_t CConnection::s_nQueueCount = 0;
crt::AddressTable<std::string, CConnection::LinePlace> CConnection::s_AddressPlaces(
    kSlotLineAddresses);


// ---------------------------------------------------------------------------
// The slot holder's pace

namespace {

// The part of a step's time that is the link's round trip.
float LinkShare(float fTook, float fRoundTrip)
{
    return std::min(fTook, std::clamp(fRoundTrip, 0.0f, kSlotRoundTripExcused));
}

// What explains a step: the link seen resending, an answer perhaps lost on
// its way (the engine cannot see that; a client answering late looks the
// same), or nothing.
enum class Explained { kNo, kResent, kLostAnswer };

// What explains a step that took fTook seconds, its message acknowledged
// after fLinkTook of them (-1: not yet, or not known).
Explained LinkExplains(float fTook, float fLinkTook, const SlotLinkTimes& link)
{
    if (link.m_fSilent >= kSlotIdleSeconds)
        return Explained::kNo;
    if (link.m_bSlowed)
        return Explained::kResent;
    if (!link.m_bDeliveryKnown)
        return Explained::kNo;
    if (fLinkTook < 0.0f)
        return Explained::kResent;  // not acknowledged (yet): resent, or its acknowledgement lost
    if (fLinkTook - LinkShare(fLinkTook, link.m_fRoundTrip) > kSlotStepMargin)
        return Explained::kResent;  // acknowledged late: resent
    // An answer lost on its way, resent once or twice by the client's link.
    return fTook - fLinkTook <= 3.0f * (link.m_fRoundTrip + link.m_fResendWait) + kSlotStepMargin
               ? Explained::kLostAnswer
               : Explained::kNo;
}

}  // namespace

CSlotPace::Step CSlotPace::Measure(float fTook, const SlotLinkTimes& link) const
{
    float fLinkTook = -1.0f;
    if (link.m_bDeliveryKnown && link.m_fDelivered >= 0.0f)
        fLinkTook = std::clamp(link.m_fDelivered - m_fLastAnswer, 0.0f, fTook);
    Step step;
    step.m_fOwn = fTook - LinkShare(fTook, link.m_fRoundTrip);
    // Slower than a plain round trip where the link explains it: the link's
    // delay, excused only while excused steps are at most three more than the
    // others, and those only guessed lost answers at most two more (a client
    // that withholds its acknowledgements or its answers to look lossy gains
    // a few steps, no more).
    const Explained explained = LinkExplains(fTook, fLinkTook, link);
    step.m_bExcused = step.m_fOwn > kSlotStepMargin && explained != Explained::kNo &&
                      MayExcuse() && (explained != Explained::kLostAnswer || MayGuess());
    step.m_bGuessed = step.m_bExcused && explained == Explained::kLostAnswer;
    // Its time may be the link's when the link was seen resending or two
    // resends explain it: the engine cannot always see an answer lost, and
    // the client waits for its own acknowledgement at least as long as the
    // server does.
    step.m_bMaybeResent =
        explained == Explained::kResent ||
        fTook <= link.m_fRoundTrip + 2.0f * link.m_fResendWait + kSlotStepMargin;
    return step;
}

void CSlotPace::Answered(float fAt, const SlotLinkTimes& link)
{
    const Step step = Measure(std::max(0.0f, fAt - m_fLastAnswer), link);
    if (step.m_bExcused)
        ++m_nExcused;
    if (step.m_bGuessed)
        ++m_nGuessed;
    m_Steps.push_back(step);
    m_fLastAnswer = std::max(m_fLastAnswer, fAt);
}

float CSlotPace::Pace() const
{
    std::vector<float> steps;
    for (const Step& step : m_Steps) {
        if (!step.m_bExcused)
            steps.push_back(step.m_fOwn);
    }
    if (steps.empty())
        return 0.0f;
    // One step alone sets no pace when a resent answer the engine cannot
    // see (the answer lost, its acknowledgement not) explains its time.
    if (steps.size() == 1) {
        for (const Step& step : m_Steps) {
            if (!step.m_bExcused && step.m_bMaybeResent)
                return std::min(step.m_fOwn, kSlotStepMargin);
        }
    }
    const auto third = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) / 3);
    std::nth_element(steps.begin(), third, steps.end());
    return *third;
}

CSlotPace::Verdict CSlotPace::Judge(float fNow, uint32_t nStepsAfter, float fExchangeTime,
                                    const SlotLinkTimes& linkNow) const
{
    if (fNow >= kSlotHoldBound * fExchangeTime)
        return Verdict::kHoldBound;
    const float fPace = Pace();
    // The time judged: the excused steps counted at the usual pace, each
    // excusing at most kSlotExcusedStepSeconds.
    auto judged = [fPace](const Step& step) {
        return step.m_fOwn -
               (step.m_bExcused
                    ? std::min(std::max(0.0f, step.m_fOwn - fPace), kSlotExcusedStepSeconds)
                    : 0.0f);
    };
    float fJudged = 0.0f;
    for (const Step& step : m_Steps)
        fJudged += judged(step);
    // The step it waits on, as far as an answered step would be excused.
    const float fWaitJudged = judged(Measure(std::max(0.0f, fNow - m_fLastAnswer), linkNow));
    fJudged += fWaitJudged;
    if (fJudged >= fExchangeTime)
        return Verdict::kTimeUp;
    const size_t nAnswered = m_Steps.size();
    if (fJudged > kSlotIdleSeconds * static_cast<float>(nAnswered + 1))
        return Verdict::kIdle;
    if (m_nExcused == nAnswered)
        return Verdict::kKeeps;  // no step at the client's own pace yet
    // The step it waits on takes at least the usual pace, then the others.
    const float fEnd = fJudged + std::max(0.0f, fPace - fWaitJudged) +
                       fPace * static_cast<float>(nStepsAfter);
    return fEnd > fExchangeTime ? Verdict::kPace : Verdict::kKeeps;
}

const char* CSlotPace::Describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::kKeeps: return "it keeps its pace";
    case Verdict::kHoldBound: return "it held the slot three times the slot's time";
    case Verdict::kTimeUp: return "its own time reached the slot's time";
    case Verdict::kIdle: return "its steps took more than 3 s each";
    case Verdict::kPace: return "at its pace the steps to come end after the slot's time";
    }
    return "";
}


void CConnection::ReleaseSlot()
{
    if (m_pClient != nullptr && s_pTalentExchangeClient == m_pClient)
        s_pTalentExchangeClient = nullptr;
}


uint32_t CConnection::SlotStepsAfter() const
{
    switch (m_nState) {
    case CONNSTATE_TALENT_SENT:
        return static_cast<uint32_t>(m_TalentsToSend.size() + m_RequestNames.GetCount());
    case CONNSTATE_UPLOAD_REQUESTED: return static_cast<uint32_t>(m_RequestNames.GetCount());
    default: return 0;  // the talent names not yet known, or the last step
    }
}

bool CConnection::SlotLink(ClientLinkState* pLink) const
{
    *pLink = ClientLinkState();
    return m_pClient != nullptr && g_pEngine != nullptr &&
           g_pEngine->GetClientLinkState(m_pClient->m_hClient, pLink) == 0;
}

namespace {

// The link's times as the slot's pace takes them; m_bSlowed: it resends now.
SlotLinkTimes LinkTimes(const ClientLinkState& link)
{
    SlotLinkTimes times;
    times.m_bSlowed = link.m_bResending != 0;
    times.m_fRoundTrip = static_cast<float>(link.m_nRoundTripMs) / 1000.0f;
    times.m_fResendWait = static_cast<float>(link.m_nResendWaitMs) / 1000.0f;
    times.m_fSilent = static_cast<float>(link.m_nSilentMs) / 1000.0f;
    return times;
}

}  // namespace

SlotLinkTimes CConnection::SlotLinkNow(ClientLinkState* pLink) const
{
    ClientLinkState link;
    const bool bKnown = SlotLink(&link);
    SlotLinkTimes times = LinkTimes(link);
    times.m_bDeliveryKnown = bKnown && !m_bSlotSerialDue;
    times.m_fDelivered = m_fSlotDelivered;
    if (pLink != nullptr)
        *pLink = link;
    return times;
}

void CConnection::WatchSlotStep()
{
    ClientLinkState link;
    if (m_pClient == nullptr || s_pTalentExchangeClient != m_pClient || !SlotLink(&link))
        return;
    // The step's messages went out this frame (the answer before it was
    // taken, or the grant): the last of them is the client's latest.
    if (m_bSlotSerialDue) {
        m_nSlotStepSerial = link.m_nPosted;
        m_bSlotSerialDue = false;
    }
    if (m_fSlotDelivered < 0.0f && link.m_nAckedThrough >= m_nSlotStepSerial)
        m_fSlotDelivered = m_SlotTimer.GetElapsed();
}

CSlotPace::Verdict CConnection::SlotVerdict() const
{
    return m_SlotPace.Judge(m_SlotTimer.GetElapsed(), SlotStepsAfter(),
                            GetJoinRules().m_fExchangeTime, SlotLinkNow());
}

bool CConnection::KeepsSlotPace() const
{
    return m_pClient != nullptr && s_pTalentExchangeClient == m_pClient &&
           SlotVerdict() == CSlotPace::Verdict::kKeeps;
}

void CConnection::NoteSlotAnswer()
{
    if (m_pClient == nullptr || s_pTalentExchangeClient != m_pClient)
        return;
    // An acknowledgement that came with the answer counts as delivered now.
    WatchSlotStep();
    // The link slowed the step when it delivered late since the last answer
    // or is resending now.
    ClientLinkState link;
    SlotLinkTimes times = SlotLinkNow(&link);
    times.m_bSlowed = times.m_bSlowed || link.m_nLateDeliveries != m_nSlotLateSeen;
    m_nSlotLateSeen = link.m_nLateDeliveries;
    m_SlotPace.Answered(m_SlotTimer.GetElapsed(), times);
    // The next step's message goes out with this answer's handling.
    m_bSlotSerialDue = true;
    m_fSlotDelivered = -1.0f;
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
        if (pWaiting == nullptr || pWaiting->m_nState != CONNSTATE_QUEUED)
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
    // Waiting in line is the server's wait, never the client's idleness.
    TellJoinProgress(m_pClient, JOINPROGRESS_ANSWERED);
    if (s_pTalentExchangeClient != nullptr || NextInLine() != this)
        return;
    s_pTalentExchangeClient = m_pClient;
    // The address's turn came: it leaves the line; another of its joiners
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
    m_SlotTimer.Start(GetJoinRules().m_fExchangeTime);
    m_SlotPace = CSlotPace();
    ClientLinkState link;
    SlotLink(&link);
    m_nSlotLateSeen = link.m_nLateDeliveries;
    m_bSlotSerialDue = true;
    m_fSlotDelivered = -1.0f;
    if (!RequestTalents())
        Fail(JOINFAIL_REQUEST_TALENTS);
}
