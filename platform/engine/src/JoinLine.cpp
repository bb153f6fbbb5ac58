// The join's rules (JoinLine.h).
#include "JoinLine.h"

#include <algorithm>
#include <unordered_map>

namespace engine {

namespace {

// Two events of the line's clock this close are one instant.
constexpr double kSameInstantSeconds = 1e-6;

}  // namespace

double JoinLine::FreeClock(double fNow) const
{
    return m_fFreeClock + (m_bFree ? std::max(0.0, fNow - m_fTickAt) : 0.0);
}

void JoinLine::Tick(double fNow)
{
    m_fFreeClock = FreeClock(fNow);
    m_fTickAt = std::max(m_fTickAt, fNow);
}

bool JoinLine::Full(double /*fNow*/) const
{
    return CountClients(0).m_nPlayers >= m_nPlayers;
}

JoinLine::Count JoinLine::CountClients(Id except) const
{
    Count count;
    for (const auto& [id, j] : m_Joiners) {
        if (id == except)
            continue;
        if (j.m_bJoined)
            ++count.m_nPlayers;
        else if (j.m_bJoining)
            ++count.m_nJoiners;
        else if (Unmarked(j))
            ++count.m_nUnmarked;  // the module has not had its frame to mark it
        else
            ++count.m_nPlayers;  // never marked
    }
    return count;
}

bool JoinLine::Idle(const Joiner& j, double fNow) const
{
    // No answer for kJoinIdleSeconds beyond the link's own time for a step
    // and its answer (the far side can make its link look slower: counted at
    // most twice the connect's limit).
    // And what the host sends it waits unacknowledged as long.
    const double fIdleAfter = kJoinIdleSeconds + std::min(j.m_fLinkTime, 2 * kConnectSeconds);
    return j.m_bJoining && !j.m_bJoined &&
           (fNow - j.m_fProgress >= fIdleAfter ||
            (j.m_fUnheardSince != kHeard && fNow - j.m_fUnheardSince >= fIdleAfter));
}

bool JoinLine::Overran(const Joiner& j, double fNow) const
{
    // A join still running (not waiting at its end) an honest join's time
    // after its let-in; an idle one is counted as idle.
    return j.m_bJoining && !j.m_bJoined && !j.m_bAtEnd &&
           fNow - j.m_fEntered >= kJoinClaimSeconds && !Idle(j, fNow);
}

bool JoinLine::ClaimHolds(const Joiner& j, double fNow) const
{
    // A claim holds others back only while a player's place is free, so it
    // counts that time alone: kJoinClaimSeconds of it from its turn, or while
    // its own end waits for a place to come free.
    return FreeClock(fNow) - j.m_fFreeAtTurn < kJoinClaimSeconds ||
           (j.m_bWaitsForFree && fNow - j.m_fFullSince < kFreePlaceWaitSeconds);
}

bool JoinLine::AheadHolds(const Place& place, double fNow) const
{
    // A place in the line holds others back as a joiner's claim does, for
    // kJoinClaimSeconds of free-place time from its turn, however often its
    // address is refused meanwhile: past that it keeps its turn and place,
    // but a crowd's turns no longer keep a free place from a joiner that is
    // there, whatever the crowd's size. An ended join let go for a full
    // server holds as one waiting at its end does, through its line time;
    // a refusal for taken joining places renews that no more.
    return Holds(place, fNow) &&
           (FreeClock(fNow) - place.m_fFreeAtTurn < kJoinClaimSeconds ||
            (place.m_bEnded && !place.m_bNoJoiningPlace));
}

size_t JoinLine::ClaimsAhead(uint64_t nTurn, Id except, double fNow, bool bLine) const
{
    // A joiner whose join ended and waits for a place holds it whatever its
    // claim's time: among the joins that ended, the oldest turn goes first.
    size_t n = 0;
    for (const auto& [id, j] : m_Joiners)
        if (id != except && !j.m_bJoined && j.m_nTurn < nTurn && (j.m_bJoining || Unmarked(j)) &&
            !Idle(j, fNow) && (j.m_bAtEnd || ClaimHolds(j, fNow)))
            ++n;
    if (!bLine)
        return n;
    for (const auto& [nHost, place] : m_Line)
        if (place.m_nTurn < nTurn && AheadHolds(place, fNow))
            ++n;
    return n;
}

void JoinLine::LeaveLapsed(double fNow)
{
    for (auto* pLine : {&m_Line, &m_NoRoom}) {
        for (auto it = pLine->begin(); it != pLine->end();) {
            if (!Holds(it->second, fNow))
                it = pLine->erase(it);
            else
                ++it;
        }
    }
}

bool JoinLine::StandInLine(uint32_t nHost, uint64_t nTurn, double fFreeAtTurn, double fTryTime,
                           bool bEnded, bool bGaveWay, double fNow)
{
    LeaveLapsed(fNow);
    // Its next try comes after the refusal's way back, its token and its
    // connect, each about as long as this try's connect.
    const double fKept = kPlaceLineSeconds + 3 * std::clamp(fTryTime, 0.0, kConnectSeconds);
    const auto it = m_Line.find(nHost);
    if (it != m_Line.end()) {
        Place& place = it->second;
        if (nTurn != 0 && nTurn < place.m_nTurn) {
            place.m_nTurn = nTurn;
            place.m_fFreeAtTurn = fFreeAtTurn;
        }
        place.m_bEnded = place.m_bEnded || bEnded;
        place.m_bGaveWay = place.m_bGaveWay || bGaveWay;
        place.m_bNoJoiningPlace = false;
        place.m_fKept = fKept;
        place.m_fUntil = std::max(place.m_fUntil, fNow + fKept);
        return true;
    }
    // An address whose place made room comes back within its place's time:
    // it is told once that it found no room, and holds no turn. One that
    // comes with a turn (a joiner of it let go) holds one again.
    if (m_NoRoom.erase(nHost) != 0 && nTurn == 0)
        return false;
    if (m_Line.size() >= kPlaceLineAddresses) {
        // The line keeps the oldest turns: an address that holds a turn (a
        // joiner let go with it) takes the place of the youngest, which
        // finds no room at its next try and is told so; a new turn, the
        // youngest of all, finds none.
        if (nTurn == 0)
            return false;
        const auto youngest =
            std::max_element(m_Line.begin(), m_Line.end(), [](const auto& a, const auto& b) {
                return a.second.m_nTurn < b.second.m_nTurn;
            });
        if (youngest->second.m_nTurn < nTurn)
            return false;
        // The record is as bounded as the line: when it is full, the entry
        // whose place's time ends first makes room.
        const auto ends = [](const auto& e) {
            return std::max(e.second.m_fUntil, e.second.m_fWordBy);
        };
        if (m_NoRoom.size() >= kPlaceLineAddresses)
            m_NoRoom.erase(
                std::min_element(m_NoRoom.begin(), m_NoRoom.end(),
                                 [&](const auto& a, const auto& b) { return ends(a) < ends(b); }));
        m_NoRoom.insert(*youngest);
        m_Line.erase(youngest);
    }
    if (nTurn == 0) {
        nTurn = ++m_nTurns;
        fFreeAtTurn = FreeClock(fNow);
    }
    Place place{nTurn, fFreeAtTurn, fNow + fKept, fKept, bEnded};
    place.m_bGaveWay = bGaveWay;
    m_Line.emplace(nHost, place);
    return true;
}

bool JoinLine::FindsRoom(uint32_t nHost, uint64_t nTurn, double fNow) const
{
    // As StandInLine decides for an address that holds a turn: its own
    // place, room in the line, or a younger turn whose place it takes.
    const auto it = m_Line.find(nHost);
    if (it != m_Line.end() && Holds(it->second, fNow))
        return true;
    size_t nHeld = 0;
    bool bYounger = false;
    for (const auto& [nOther, place] : m_Line) {
        if (!Holds(place, fNow))
            continue;
        ++nHeld;
        bYounger = bYounger || place.m_nTurn > nTurn;
    }
    return nHeld < kPlaceLineAddresses || bYounger;
}

void JoinLine::HadJoiningPlace(uint32_t nHost)
{
    const auto it = m_Line.find(nHost);
    if (it != m_Line.end())
        it->second.m_bHadPlace = true;
}

void JoinLine::RefusalOnItsWay(uint32_t nHost, double fHeardBy)
{
    const auto it = m_Line.find(nHost);
    if (it != m_Line.end())
        it->second.m_fWordBy = std::max(it->second.m_fWordBy, fHeardBy);
}

void JoinLine::RefusalHeard(uint32_t nHost, double fNow)
{
    Tick(fNow);
    // An address whose place made room is told through the time the place
    // would have held.
    for (auto* pLine : {&m_Line, &m_NoRoom}) {
        const auto it = pLine->find(nHost);
        if (it == pLine->end())
            continue;
        it->second.m_fWordBy = 0.0;
        it->second.m_fUntil = std::max(it->second.m_fUntil, fNow + it->second.m_fKept);
    }
}

void JoinLine::SetUnheard(Id id, double fSince)
{
    const auto it = m_Joiners.find(id);
    if (it != m_Joiners.end())
        it->second.m_fUnheardSince = fSince;
}

JoinLine::Admission JoinLine::Giver(uint32_t nHost, double fNow) const
{
    std::unordered_map<uint32_t, size_t> held;
    for (const auto& [id, j] : m_Joiners)
        if (j.m_bJoining && !j.m_bJoined)
            ++held[j.m_nHost];
    const size_t nMine = held[nHost];
    // A joiner of an address holding two more than the newcomer's gives way
    // (a move between addresses one apart would only swap them); an idle
    // joiner also to a newcomer of an address holding none. The address
    // holding the most first, then the idle, the longest idle first, then
    // the youngest (whose join has come least far).
    Admission best;
    const Joiner* pBest = nullptr;
    size_t nBestHeld = 0;
    for (const auto& [id, j] : m_Joiners) {
        if (!j.m_bJoining || j.m_bJoined || j.m_nHost == nHost)
            continue;
        const size_t nHeld = held[j.m_nHost];
        const bool bIdle = Idle(j, fNow);
        if (nHeld < nMine + 2 && !(bIdle && nMine == 0))
            continue;
        const bool bBestIdle = best.m_GivesWay == GivesWay::Idle;
        bool bBetter = pBest == nullptr || nHeld > nBestHeld;
        if (!bBetter && nHeld == nBestHeld) {
            if (bIdle != bBestIdle)
                bBetter = bIdle;
            else if (bIdle)
                bBetter = j.m_fProgress < pBest->m_fProgress;
            else
                bBetter = j.m_fConnected > pBest->m_fConnected;
        }
        if (bBetter) {
            best.m_Giver = id;
            best.m_GivesWay = bIdle ? GivesWay::Idle : GivesWay::Shared;
            best.m_bByAddress = nHeld >= nMine + 2;
            pBest = &j;
            nBestHeld = nHeld;
        }
    }
    if (pBest != nullptr)
        return best;
    // Else a join past an honest join's time, the one let in longest ago.
    for (const auto& [id, j] : m_Joiners) {
        if (Overran(j, fNow) && (pBest == nullptr || j.m_fEntered < pBest->m_fEntered)) {
            best.m_Giver = id;
            best.m_GivesWay = GivesWay::Overran;
            pBest = &j;
        }
    }
    return best;
}

size_t JoinLine::WaitingAhead(uint32_t nHost, double fNow, double fCame) const
{
    // The order is the line's as it stood when the place came: an address
    // whose claim held then keeps its claim's order through its place in
    // the line (one line time at most), though its claim ends before its
    // next try. Else a crowd whose joins ran past an honest join's time,
    // let in again at once with new turns, takes every such place in the
    // seconds between the claim's end and the next try of a slow link.
    // A claim that ends the instant the place comes held through all the
    // time the place was taken: its address took its turn in the instant
    // the joins now past an honest join's time were let in, and was refused
    // for the taken places ever since. It still counts, unless its turn had
    // a joining place. The free clock sums the frames' times, so the instant
    // is read within kSameInstantSeconds.
    const double fFreeThen = FreeClock(fNow) - std::max(0.0, fNow - fCame);
    const auto holds = [&](const Place& place) {
        const double fEnds = kJoinClaimSeconds + (place.m_bNoJoiningPlace && !place.m_bHadPlace
                                                      ? kSameInstantSeconds
                                                      : 0.0);
        return AheadHolds(place, fNow) ||
               (Holds(place, fNow) && fFreeThen - place.m_fFreeAtTurn < fEnds);
    };
    const auto mine = m_Line.find(nHost);
    const bool bMineHolds = mine == m_Line.end() || holds(mine->second);
    const uint64_t nMine = mine != m_Line.end() ? mine->second.m_nTurn : m_nTurns + 1;
    size_t n = 0;
    for (const auto& [nOther, place] : m_Line) {
        if (nOther == nHost || !place.m_bNoJoiningPlace || !Holds(place, fNow))
            continue;
        // Those whose claims hold go first, the older turn first; then those
        // whose claims ended, the younger turn first.
        const bool bHolds = holds(place);
        if (bHolds != bMineHolds ? bHolds
                                 : (bHolds ? place.m_nTurn < nMine : place.m_nTurn > nMine))
            ++n;
    }
    return n;
}

double JoinLine::OverranSince(double fNow) const
{
    double fSince = fNow;
    for (const auto& [id, j] : m_Joiners)
        if (Overran(j, fNow))
            fSince = std::min(fSince, j.m_fEntered + kJoinClaimSeconds);
    return fSince;
}

size_t JoinLine::PlacesByOrder(double fNow) const
{
    // An idle joiner's place goes to the line's order as a free one does,
    // unless its address holds the most and gives it up by address.
    size_t n = 0;
    for (const auto& [id, j] : m_Joiners)
        if (Overran(j, fNow) || Idle(j, fNow))
            ++n;
    return n;
}

JoinLine::Admission JoinLine::LaterTurn(uint32_t nHost, uint64_t nTurn, double fNow) const
{
    Admission later;
    uint64_t nYoungest = nTurn;
    for (const auto& [id, j] : m_Joiners) {
        if (j.m_bJoined || j.m_nHost == nHost || j.m_nTurn <= nYoungest || j.m_bGaveWay ||
            (!j.m_bAtEnd && fNow - j.m_fEntered > kLineTimeSeconds))
            continue;
        nYoungest = j.m_nTurn;
        later.m_Giver = id;
        later.m_GivesWay = GivesWay::LaterTurn;
    }
    return later;
}

JoinLine::Admission JoinLine::ClaimEnded(uint32_t nHost, uint64_t nTurn, double fNow) const
{
    // Only the youngest turn whose claim ended takes such a place: the
    // crowd whose turns were older had their precedence, and a crowd
    // trying many times a second does not take the place first.
    for (const auto& [nOther, place] : m_Line)
        if (place.m_nTurn > nTurn && Holds(place, fNow) && !AheadHolds(place, fNow))
            return {};
    Admission ended;
    uint64_t nOldest = 0;
    for (const auto& [id, j] : m_Joiners) {
        // A joiner of a younger turn held the newcomer back from nothing:
        // it keeps its place.
        if (!j.m_bJoining || j.m_bJoined || j.m_bAtEnd || !j.m_bByClaim || j.m_nHost == nHost ||
            j.m_nTurn > nTurn || ClaimHolds(j, fNow) || Idle(j, fNow) ||
            (nOldest != 0 && j.m_nTurn >= nOldest))
            continue;
        nOldest = j.m_nTurn;
        ended.m_Giver = id;
        ended.m_GivesWay = GivesWay::ClaimEnded;
    }
    return ended;
}

JoinLine::Admission JoinLine::Try(uint32_t nHost, double fNow, double fTryTime)
{
    Tick(fNow);
    LeaveLapsed(fNow);
    Admission admission;
    // A client not yet marked may turn out either: it counts as both.
    const Count count = CountClients(0);
    const size_t nPlayers = count.m_nPlayers + count.m_nUnmarked;
    const size_t nJoiners = count.m_nJoiners + count.m_nUnmarked;
    const auto mine = m_Line.find(nHost);
    const bool bFull = nPlayers >= m_nPlayers;
    // An address first in the line whose join ended on a full server comes
    // back to run its join again while the places stay taken: its end then
    // waits for one to come free, as any join's does.
    const bool bAhead = mine != m_Line.end() && AheadHolds(mine->second, fNow);
    const bool bEndedFirst = bFull && bAhead && mine->second.m_bEnded &&
                             std::none_of(m_Line.begin(), m_Line.end(), [&](const auto& e) {
                                 return e.second.m_nTurn < mine->second.m_nTurn &&
                                        AheadHolds(e.second, fNow);
                             });
    // Its turn, read before a joiner that gives way to it takes its place
    // in the line.
    const uint64_t nTurn = mine != m_Line.end() ? mine->second.m_nTurn : 0;
    const double fFreeAtTurn = mine != m_Line.end() ? mine->second.m_fFreeAtTurn : 0.0;
    const bool bGaveWay = mine != m_Line.end() && mine->second.m_bGaveWay;
    if (bFull && !bEndedFirst) {
        admission.m_Refused =
            StandInLine(nHost, nTurn, fFreeAtTurn, fTryTime, false, false, fNow)
                ? Refused::Full
                : Refused::LineFull;
        return admission;
    }
    // With a player's place free, a newcomer is let in whatever the line
    // holds: the free places go by turn at the joins' ends (Progress), so
    // nobody waits on a refusal for those ahead, and the joining places go
    // by address. But a joining place that is free, or given up by a join past an honest
    // join's time, goes by the line's order, not to whoever tries first: an
    // address is let in by one only while fewer addresses refused for taken
    // joining places stand ahead of it than there are such places. Those
    // ahead keep it through their places in the line, at most one line time
    // each unless they come; a crowd trying every frame does not take it
    // from a joiner trying every second. While a join past an honest join's
    // time holds its place, a place that comes free beside it goes by the
    // order as it stood when that join ran past it too: the free places are
    // taken first, so read at their own instant they would go to the turns
    // whose claims still hold, and the one the order named when the joins
    // ran past their time would see every place go while the overrun ones
    // stay.
    const size_t nJoiningPlaces = size_t{m_nPlayers} + m_nSpareJoiners;
    const bool bJoiningFull = nJoiners >= nJoiningPlaces;
    const size_t nWaitingAhead = WaitingAhead(nHost, fNow, OverranSince(fNow));
    const bool bByOrder =
        nWaitingAhead < (bJoiningFull ? PlacesByOrder(fNow) : nJoiningPlaces - nJoiners);
    if (bJoiningFull || !bByOrder) {
        if (bJoiningFull)
            admission = Giver(nHost, fNow);
        if (!bByOrder && (admission.m_GivesWay == GivesWay::Overran ||
                          (admission.m_GivesWay == GivesWay::Idle && !admission.m_bByAddress)))
            admission = {};
        // An address whose place in the line holds others back takes the
        // joining place of a joiner of a later turn let in within one line
        // time or waiting at its end: a joining place goes by turn too,
        // whoever tries first, and a free player's place never waits on an
        // address that finds the joining places taken. The one that gives
        // way keeps its turn, and keeps the next joining place it is let in
        // with: a joining place does not go back and forth between a crowd
        // of older turns and a joiner that is there.
        // Once the claims of the turns ahead ended, the joining places their
        // turns let them in by go to the turns they held back, the youngest
        // first. The one that gives way keeps its turn, its claim ended.
        if (admission.m_Giver == 0 && nTurn != 0 && bJoiningFull)
            admission = bAhead ? LaterTurn(nHost, nTurn, fNow) : ClaimEnded(nHost, nTurn, fNow);
        // The newcomer's place in the line goes first: the one that gives
        // way takes it, so it always finds room with its turn.
        const auto gives = m_Joiners.find(admission.m_Giver);
        if (gives != m_Joiners.end() && (admission.m_GivesWay == GivesWay::LaterTurn ||
                                         admission.m_GivesWay == GivesWay::ClaimEnded)) {
            m_Line.erase(nHost);
            StandInLine(gives->second.m_nHost, gives->second.m_nTurn, gives->second.m_fFreeAtTurn,
                        fNow - gives->second.m_fConnected, gives->second.m_bAtEnd,
                        admission.m_GivesWay == GivesWay::LaterTurn || gives->second.m_bGaveWay,
                        fNow);
            HadJoiningPlace(gives->second.m_nHost);
        }
        // A join past an honest join's time let go for a newcomer keeps its
        // turn in the line: its address comes back with the claim it had,
        // not a new one that would put it ahead of every address waiting for
        // a joining place past its own claim (a crowd of crawlers would take
        // each joining place again as it comes free). An idle joiner's
        // address goes to the back: its old claim would hold a free place.
        if (gives != m_Joiners.end() && admission.m_GivesWay == GivesWay::Overran) {
            StandInLine(gives->second.m_nHost, gives->second.m_nTurn, gives->second.m_fFreeAtTurn,
                        fNow - gives->second.m_fConnected, false, gives->second.m_bGaveWay, fNow);
            HadJoiningPlace(gives->second.m_nHost);
        }
        if (admission.m_Giver == 0) {
            admission.m_Refused = Refused::LineFull;
            if (StandInLine(nHost, nTurn, fFreeAtTurn, fTryTime, false, false, fNow)) {
                admission.m_Refused = Refused::JoiningPlacesTaken;
                m_Line[nHost].m_bNoJoiningPlace = true;
            }
            return admission;
        }
    }
    // It is let in with its address's turn in the line, or a turn of its own.
    m_NoRoom.erase(nHost);
    if (nTurn != 0) {
        admission.m_nTurn = nTurn;
        admission.m_fFreeAtTurn = fFreeAtTurn;
        admission.m_bGaveWay = bGaveWay;
        m_Line.erase(nHost);
    } else {
        admission.m_nTurn = ++m_nTurns;
        admission.m_fFreeAtTurn = FreeClock(fNow);
    }
    return admission;
}

void JoinLine::Enter(Id id, uint32_t nHost, double fNow, double fTryTime,
                     const Admission& admitted)
{
    Tick(fNow);
    Joiner j;
    j.m_nHost = nHost;
    j.m_nTurn = admitted.m_nTurn != 0 ? admitted.m_nTurn : ++m_nTurns;
    j.m_fFreeAtTurn = admitted.m_nTurn != 0 ? admitted.m_fFreeAtTurn : FreeClock(fNow);
    j.m_fEntered = fNow;
    j.m_fConnected = fNow - std::max(0.0, fTryTime);
    j.m_fProgress = fNow;
    j.m_nEnterFrame = m_nFrames;
    j.m_bGaveWay = admitted.m_nTurn != 0 && admitted.m_bGaveWay;
    // A joiner let in by a place a claim's end passed on passes it on in
    // turn, once its own claim ended, to a younger turn whose claim ended:
    // the place ends with the youngest turn the claims held back. Kept by
    // its first taker, a crowd of older turns would hold every such place
    // through another honest join's time.
    j.m_bByClaim = FreeClock(fNow) - j.m_fFreeAtTurn < kJoinClaimSeconds ||
                   admitted.m_GivesWay == GivesWay::ClaimEnded;
    m_Joiners[id] = j;
    m_bFree = !Full(fNow);
}

void JoinLine::SetLinkTime(Id id, double fSeconds)
{
    const auto it = m_Joiners.find(id);
    if (it != m_Joiners.end())
        it->second.m_fLinkTime = std::max(0.0, fSeconds);
}

uint32_t JoinLine::Progress(Id id, uint32_t nWord, double fNow, bool* pRefusedNow)
{
    if (pRefusedNow != nullptr)
        *pRefusedNow = false;
    if (nWord != JOINPROGRESS_ANSWERED && nWord != JOINPROGRESS_DONE &&
        nWord != JOINPROGRESS_RESTARTED)
        return 1;
    const auto it = m_Joiners.find(id);
    if (it == m_Joiners.end())
        return 1;
    Tick(fNow);
    Joiner& j = it->second;
    if (nWord == JOINPROGRESS_RESTARTED) {
        // Its failed join gave its turn up: the join that starts again comes
        // after those let in meanwhile.
        if (!j.m_bJoined) {
            j.m_nTurn = ++m_nTurns;
            j.m_fFreeAtTurn = FreeClock(fNow);
            j.m_fEntered = fNow;
            j.m_bWaitsForFree = false;
            j.m_bAtEnd = false;
            j.m_bGaveWay = false;
            j.m_bByClaim = true;
            j.m_fLineWaitSince = -1.0;
        }
        return 0;
    }
    // A joiner's join ends: it asks for a player's place.
    const bool bEnds = nWord == JOINPROGRESS_DONE && !j.m_bJoined;
    const size_t nPlayers = bEnds ? CountClients(id).m_nPlayers : 0;
    if (bEnds && nPlayers < m_nPlayers)
        j.m_bWaitsForFree = false;
    else if (bEnds && !j.m_bWaitsForFree) {
        j.m_bWaitsForFree = true;
        j.m_fFullSince = fNow;
    }
    // A joiner whose address would find no room in a full line of older
    // turns is not let go: it would lose its turn. It waits on at its end.
    if (bEnds && (j.m_bRefusedAtEnd ||
                  (j.m_bWaitsForFree && fNow - j.m_fFullSince >= kFreePlaceWaitSeconds &&
                   FindsRoom(j.m_nHost, j.m_nTurn, fNow)))) {
        // Every player's place stayed taken: it is let go, and its address
        // stands in the line for the next place with its turn.
        if (!j.m_bRefusedAtEnd) {
            j.m_bRefusedAtEnd = true;
            if (pRefusedNow != nullptr)
                *pRefusedNow = true;
            StandInLine(j.m_nHost, j.m_nTurn, j.m_fFreeAtTurn, fNow - j.m_fConnected, true,
                        j.m_bGaveWay, fNow);
            HadJoiningPlace(j.m_nHost);
        }
        return JOINPROGRESS_REFUSED;
    }
    j.m_fProgress = fNow;
    // The addresses in the line hold a free place from an end that waits for
    // one line time (kLineTimeSeconds) from when it first found a place
    // free: those that come are joiners by then and hold it by their claims,
    // and a crowd of older turns refused again and again for taken joining
    // places keeps it empty no longer than addresses that stay away do.
    if (bEnds && j.m_bWaitsForFree)
        j.m_fLineWaitSince = -1.0;
    else if (bEnds && j.m_fLineWaitSince < 0.0)
        j.m_fLineWaitSince = fNow;
    const bool bLine = fNow - j.m_fLineWaitSince < kLineTimeSeconds;
    // With every player's place taken it keeps its turn for one that comes
    // free soon; the free places are claimed first by the joiners and the
    // addresses in the line of older turns. Either wait is the server's, so
    // it is marked as making progress, until a place is its own.
    if (bEnds &&
        (j.m_bWaitsForFree || ClaimsAhead(j.m_nTurn, id, fNow, bLine) >= m_nPlayers - nPlayers)) {
        j.m_bAtEnd = true;
        return JOINPROGRESS_WAIT;
    }
    // A player keeps its place until it leaves: a join it starts again
    // makes it no joiner.
    if (j.m_bJoined)
        return 0;
    j.m_bJoining = nWord == JOINPROGRESS_ANSWERED;
    j.m_bJoined = nWord == JOINPROGRESS_DONE;
    m_bFree = !Full(fNow);
    return 0;
}

void JoinLine::Leave(Id id, double fNow)
{
    if (m_Joiners.erase(id) == 0)
        return;
    Tick(fNow);
    m_bFree = !Full(fNow);
}

bool JoinLine::InLine(uint32_t nHost, double fNow) const
{
    const auto it = m_Line.find(nHost);
    return it != m_Line.end() && Holds(it->second, fNow);
}

bool JoinLine::IsIdle(Id id, double fNow) const
{
    const auto it = m_Joiners.find(id);
    return it != m_Joiners.end() && Idle(it->second, fNow);
}

uint64_t JoinLine::Turn(Id id) const
{
    const auto it = m_Joiners.find(id);
    return it != m_Joiners.end() ? it->second.m_nTurn : 0;
}

bool JoinLine::Claims(Id id, double fNow) const
{
    const auto it = m_Joiners.find(id);
    if (it == m_Joiners.end())
        return false;
    const Joiner& j = it->second;
    return !j.m_bJoined && !Idle(j, fNow) && (j.m_bAtEnd || ClaimHolds(j, fNow));
}

bool JoinLine::IsPlayer(Id id) const
{
    const auto it = m_Joiners.find(id);
    return it != m_Joiners.end() && it->second.m_bJoined;
}

}  // namespace engine
