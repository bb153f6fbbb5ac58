// The join's rules driven on a clock of their own (JoinSim.h).
#include "JoinSim.h"

#include "LetGo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>

namespace joinsim {

const LinkKind kLinks[kLinkKinds] = {
    {"fast", 0.02, 0.0, 1.2, 1.5},
    {"0.5-s losing 15 %", 0.5, 0.15, 15.0, 35.0},
    {"1-s", 1.0, 0.0, 27.0, 28.0},
    {"2-s", 2.0, 0.0, 53.0, 55.0},
};

namespace {

constexpr double kFrame = 0.05;
constexpr double kNever = 1e9;
constexpr size_t kLastEvents = 400;
// Seconds compared on the frame's steps.
constexpr double kEps = 1e-6;

std::string Seconds(double f)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.2f", f);
    return s;
}

std::string Who(const Agent& a, size_t i)
{
    return (a.Honest() ? "honest" + std::to_string(i) : "a" + std::to_string(i)) + "@" +
           std::to_string(a.m_nHost);
}

const char* StateName(Agent::State s)
{
    switch (s) {
    case Agent::State::Waiting: return "waiting";
    case Agent::State::Joining: return "joining";
    case Agent::State::AtEnd: return "at its end";
    case Agent::State::Playing: return "playing";
    case Agent::State::Done: return "done";
    }
    return "?";
}

const char* GivesWhy(engine::JoinLine::GivesWay why)
{
    using GivesWay = engine::JoinLine::GivesWay;
    switch (why) {
    case GivesWay::Idle: return "gives its joining place (idle) to";
    case GivesWay::Shared: return "gives its joining place (its address holds the most) to";
    case GivesWay::Overran: return "gives its joining place (past an honest join's time) to";
    case GivesWay::LaterTurn: return "gives its joining place (of a later turn) to";
    case GivesWay::ClaimEnded: return "gives its joining place (its claim ended) to";
    case GivesWay::No: break;
    }
    return "gives its joining place to";
}

// When the agent tries next after an end at t, waiting fGap.
double NextTry(const Behaviour& b, double t, double fGap)
{
    if (b.m_fPeriod <= 0.0)
        return t + fGap;
    return b.m_fPhase + b.m_fPeriod * (std::floor((t + kEps - b.m_fPhase) / b.m_fPeriod) + 1.0);
}

// How long a refused try keeps its address's place after its refusal is
// heard (JoinLine's line time for that try).
double Kept(double fTryTime)
{
    return engine::kPlaceLineSeconds + 3 * std::clamp(fTryTime, 0.0, engine::kConnectSeconds);
}

class Sim {
public:
    explicit Sim(SimRun& run) : m_Run(run), m_Rng(run.m_nSeed)
    {
        m_Line.SetPlayers(run.m_nPlayers);
        m_Line.SetSpareJoiners(run.m_nSpare);
        std::map<uint32_t, size_t> byHost;
        for (const Agent& a : run.m_Agents)
            ++byHost[a.m_nHost];
        m_Shared.resize(run.m_Agents.size());
        for (size_t i = 0; i < run.m_Agents.size(); ++i) {
            Agent& a = run.m_Agents[i];
            m_Shared[i] = byHost[a.m_nHost] > 1;
            a.m_fNext = a.b.m_fStart;
            if (a.Honest()) {
                a.m_fDeadline = std::max(a.b.m_fStart, a.m_fBoundFrom) + a.m_fBound;
                m_Honest.push_back(i);
                if (m_nFirstHonest == kNone || a.b.m_fStart < run.m_Agents[m_nFirstHonest].b.m_fStart)
                    m_nFirstHonest = i;
            }
        }
        m_EmptySince.assign(run.m_Agents.size(), -1.0);
        EndAtTheDeadlines();
    }

    void Go()
    {
        bool bNoVerdict = false;
        for (uint64_t nFrame = 0;; ++nFrame) {
            m_t = static_cast<double>(nFrame) * kFrame;
            if (m_t >= m_Run.m_fEnd || !m_Run.m_sFault.empty())
                break;
            m_Line.EndFrame();
            for (size_t i = 0; i < m_Run.m_Agents.size() && m_Run.m_sFault.empty(); ++i)
                Step(i);
            if (m_Run.m_sFault.empty())
                CheckHonest();
            if (m_Run.m_nMostTries != 0 && m_nTries >= m_Run.m_nMostTries) {
                bNoVerdict = true;
                break;
            }
            if (AllHonestReady())
                break;
        }
        // The cap of a run's length or tries passed every honest deadline:
        // no verdict.
        if (m_Run.m_sFault.empty() && !bNoVerdict && !m_Honest.empty() && !AllHonestReady() &&
            m_t < kLongestRun - kEps)
            Fault("an honest joiner was not ready by the run's end");
        if (m_Run.m_bReport && m_Run.m_sReport.empty())
            m_Run.m_sReport = LineState() + Describe(m_Run) + LastEvents();
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();

    // An event: what the agent did (a text of the program's), the turn it
    // names (0: none), the agent it did it to. The last ones are kept, and
    // the first ones of the honest joiners and of the players' comings and
    // goings apart too, so that a long run still shows its story; a fault
    // prints them.
    struct Event {
        double m_fAt = 0.0;
        size_t m_nAgent = 0;
        const char* m_sWhat = "";
        uint64_t m_nTurn = 0;
        size_t m_nOther = kNone;
    };
    void Log(size_t i, const char* sWhat, uint64_t nTurn = 0, size_t nOther = kNone,
             bool bStory = false)
    {
        const Event e{m_t, i, sWhat, nTurn, nOther};
        // JOIN_SIM_TRACE=1 prints every event as it comes, for a run the
        // last events do not explain.
        static const bool s_bTrace = std::getenv("JOIN_SIM_TRACE") != nullptr;
        if (s_bTrace)
            std::fprintf(stderr, "%s\n", Print(e).c_str());
        m_Ring[m_nEvents % kLastEvents] = e;
        ++m_nEvents;
        const bool bHonest = m_Run.m_Agents[i].Honest() ||
                             (nOther != kNone && m_Run.m_Agents[nOther].Honest());
        if (bHonest && m_HonestStory.size() < kLastEvents)
            m_HonestStory.push_back(e);
        else if (bStory && !bHonest && m_Story.size() < kLastEvents)
            m_Story.push_back(e);
    }
    std::string Print(const Event& e) const
    {
        std::string s = Seconds(e.m_fAt) + " " + Who(m_Run.m_Agents[e.m_nAgent], e.m_nAgent) + " " +
                        e.m_sWhat;
        if (e.m_nOther != kNone)
            s += " " + Who(m_Run.m_Agents[e.m_nOther], e.m_nOther);
        if (e.m_nTurn != 0)
            s += " " + std::to_string(e.m_nTurn);
        return s;
    }

    void Fault(const std::string& s)
    {
        if (!m_Run.m_sFault.empty())
            return;
        m_Run.m_sFault = "at " + Seconds(m_t) + " s: " + s;
        m_Run.m_sReport = LineState() + Describe(m_Run) + LastEvents();
    }

    // The line's turns and claims of every agent that holds a client or a
    // place in the line, and of every honest joiner.
    std::string LineState() const
    {
        std::ostringstream out;
        out << "the line at " << Seconds(m_t) << " s: " << m_nPlaying << " of "
            << m_Run.m_nPlayers << " players' places taken, the free clock at "
            << Seconds(m_Line.FreeClock(m_t)) << " s\n";
        for (size_t i = 0; i < m_Run.m_Agents.size(); ++i) {
            const Agent& a = m_Run.m_Agents[i];
            const bool bInLine = m_Line.InLine(a.m_nHost, m_t);
            if (a.m_hClient == 0 && !bInLine && !a.Honest())
                continue;
            out << "  " << Who(a, i) << ": " << StateName(a.m_State);
            if (a.m_hClient != 0)
                out << ", client " << a.m_hClient << " of turn " << m_Line.Turn(a.m_hClient)
                    << (m_Line.Claims(a.m_hClient, m_t) ? ", claims" : ", no claim")
                    << (m_Line.IsIdle(a.m_hClient, m_t) ? ", idle" : "")
                    << (m_Line.IsPlayer(a.m_hClient) ? ", a player" : "")
                    << ", let in at " << Seconds(a.m_fLetIn);
            out << (bInLine ? ", in the line" : "");
            if (a.m_fLineUntil >= 0.0)
                out << " (its place expected through " << Seconds(a.m_fLineUntil) << " s)";
            out << ", " << a.m_nTries << " tries, " << a.m_nLetIns << " let in, gave way "
                << a.m_nGaveWay << "\n";
        }
        return out.str();
    }

    std::string LastEvents() const
    {
        std::ostringstream out;
        out << "the honest joiners' events:\n";
        for (const Event& e : m_HonestStory)
            out << Print(e) << "\n";
        out << "the players' comings and goings:\n";
        for (const Event& e : m_Story)
            out << Print(e) << "\n";
        const size_t nKept = std::min(m_nEvents, kLastEvents);
        out << "the last " << nKept << " of " << m_nEvents << " events:\n";
        for (size_t n = m_nEvents - nKept; n < m_nEvents; ++n)
            out << Print(m_Ring[n % kLastEvents]) << "\n";
        return out.str();
    }

    bool AllHonestReady() const
    {
        for (size_t i : m_Honest)
            if (m_Run.m_Agents[i].m_State != Agent::State::Playing)
                return false;
        return !m_Honest.empty();
    }

    void EndAtTheDeadlines()
    {
        double fLast = 0.0;
        for (size_t i : m_Honest)
            fLast = std::max(fLast, m_Run.m_Agents[i].m_fDeadline);
        if (!m_Honest.empty())
            m_Run.m_fEnd = std::min(kLongestRun, std::max(m_Run.m_fEnd, fLast + 1.0));
    }

    // The agent's address stands in the line with a turn now, unless it
    // shares its address with another agent (whose let-in takes the turn).
    void ExpectInLine(size_t i, const char* sWhy)
    {
        const Agent& a = m_Run.m_Agents[i];
        if (!m_Shared[i] && !m_Line.InLine(a.m_nHost, m_t))
            Fault(Who(a, i) + " " + sWhy + ", and its address has no place in the line: its turn "
                  "was lost without a word");
    }

    // A word for a full server on its way to the agent's address, heard
    // after its link's way back.
    // sWhy: why it must hold a turn (nullptr: it was told it holds none).
    void WordOnItsWay(Agent& a, size_t i, const char* sWhy)
    {
        m_Line.RefusalOnItsWay(a.m_nHost, m_t + engine::kLetGoSeconds);
        a.m_fHeard = m_t + 2 * a.b.m_fDelay;
        a.m_fLineUntil = sWhy != nullptr ? m_t + engine::kLetGoSeconds : -1.0;
        if (sWhy != nullptr)
            ExpectInLine(i, sWhy);
    }

    void Step(size_t i)
    {
        Agent& a = m_Run.m_Agents[i];
        switch (a.m_State) {
        case Agent::State::Waiting: Wait(a, i); break;
        case Agent::State::Joining: Join(a, i); break;
        case Agent::State::AtEnd: End(a, i); break;
        case Agent::State::Playing: Play(a, i); break;
        case Agent::State::Done: break;
        }
    }

    void Wait(Agent& a, size_t i)
    {
        const Behaviour& b = a.b;
        if (a.m_fHeard >= 0.0 && m_t >= a.m_fHeard - kEps) {
            m_Line.RefusalHeard(a.m_nHost, m_t);
            if (a.m_fLineUntil >= 0.0)
                a.m_fLineUntil = m_t + Kept(a.m_fTryTime);
            a.m_fHeard = -1.0;
        }
        if (m_t < a.m_fNext - kEps)
            return;
        if (!a.Honest() &&
            (m_t >= b.m_fStop - kEps || (m_t >= b.m_fPauseAt - kEps && m_t < b.m_fPauseAt + b.m_fPause - kEps))) {
            a.m_fNext = m_t >= b.m_fStop - kEps ? kNever : b.m_fPauseAt + b.m_fPause;
            return;
        }
        ++a.m_nTries;
        ++m_nTries;
        // A lost connect datagram is sent again a second later.
        const double fLoss = b.m_fLoss >= 0.0 ? b.m_fLoss : b.m_fDelay * 0.3;
        const double fLost = m_Unit(m_Rng) < fLoss ? 1.0 : 0.0;
        const double fTry = 1.5 * b.m_fDelay + 0.02 + fLost;
        // It comes within its place's time: the place holds its turn, or
        // this try's refusal tells it that it found no room.
        const bool bLost = a.m_fLineUntil >= 0.0 && m_t <= a.m_fLineUntil - kEps && !m_Shared[i] &&
                           !m_Line.InLine(a.m_nHost, m_t);
        const engine::JoinLine::Admission adm = m_Line.Try(a.m_nHost, m_t, fTry);
        if (adm.m_Refused != engine::JoinLine::Refused::No) {
            // Refused for a full server or taken joining places, it holds a
            // turn in the line; any other refusal says it found no room.
            const bool bTurn = adm.m_Refused == engine::JoinLine::Refused::Full ||
                               adm.m_Refused == engine::JoinLine::Refused::JoiningPlacesTaken;
            if (bLost && bTurn)
                Fault(Who(a, i) + " came back within its place's time in the line and was refused "
                      "with another turn: its turn was lost without a word");
            Log(i, adm.m_Refused == engine::JoinLine::Refused::Full ? "refused: full"
                   : bTurn ? "refused: joining places taken"
                           : "refused: no room in the line");
            a.m_fTryTime = fTry;
            WordOnItsWay(a, i, bTurn ? "was refused" : nullptr);
            a.m_fNext = NextTry(b, m_t, 2 * b.m_fDelay + b.m_fGap + 2 * b.m_fDelay + fLost);
            return;
        }
        if (adm.m_Giver != 0)
            GiveWay(adm, i);
        a.m_hClient = m_nNext++;
        m_ByClient[a.m_hClient] = i;
        m_Line.Enter(a.m_hClient, a.m_nHost, m_t, fTry, adm);
        m_Line.Progress(a.m_hClient, JOINPROGRESS_ANSWERED, m_t);
        a.m_State = Agent::State::Joining;
        a.m_fLetIn = m_t;
        a.m_fMarked = m_t;
        a.m_fLineUntil = -1.0;
        ++a.m_nLetIns;
        if (a.Honest())
            ++m_Run.m_Figures.m_nHonestLetIns;
        const double fJoin = a.Honest() || !b.m_bJitter ? b.m_fJoin : b.m_fJoin * (0.5 + m_Unit(m_Rng));
        a.m_fJoinEnd = m_t + fJoin;
        if (b.m_bLeavesAtOnce && !a.Honest()) {
            m_Line.Leave(a.m_hClient, m_t);
            Log(i, "let in, leaves at once");
            a.m_State = Agent::State::Waiting;
            a.m_hClient = 0;
            a.m_fNext = b.m_bAgain ? NextTry(b, m_t, std::max(b.m_fGap, 0.5)) : kNever;
            return;
        }
        Log(i, "let in with turn", m_Line.Turn(a.m_hClient));
    }

    void GiveWay(const engine::JoinLine::Admission& adm, size_t nTo)
    {
        const auto it = m_ByClient.find(adm.m_Giver);
        if (it == m_ByClient.end()) {
            Fault("the line named client " + std::to_string(adm.m_Giver) +
                  " to give its joining place, which no agent holds");
            return;
        }
        const size_t g = it->second;
        Agent& gives = m_Run.m_Agents[g];
        Log(g, GivesWhy(adm.m_GivesWay), 0, nTo);
        m_Line.Leave(adm.m_Giver, m_t);
        m_ByClient.erase(it);
        gives.m_State = Agent::State::Waiting;
        gives.m_fNext = m_t + 2 * gives.b.m_fDelay + gives.b.m_fGap;
        gives.m_hClient = 0;
        gives.m_fLineUntil = -1.0;
        ++gives.m_nGaveWay;
        if (gives.Honest())
            ++m_Run.m_Figures.m_nHonestGaveWay;
        // One of a later turn, or one whose claim ended, keeps its turn in
        // the line, told the server is full.
        if (adm.m_GivesWay == engine::JoinLine::GivesWay::LaterTurn ||
            adm.m_GivesWay == engine::JoinLine::GivesWay::ClaimEnded) {
            gives.m_fTryTime = 1.5 * gives.b.m_fDelay + 0.02;
            WordOnItsWay(gives, g, "gave its joining place to an older turn");
        }
    }

    void Join(Agent& a, size_t i)
    {
        const Behaviour& b = a.b;
        const double fIn = m_t - a.m_fLetIn;
        if (!a.Honest() && fIn >= b.m_fLeaveAfter - kEps) {
            Leave(a, i, "leaves its join");
            a.m_fNext = b.m_bAgain ? NextTry(b, m_t, b.m_fGap) : kNever;
            return;
        }
        if (!a.Honest() && fIn >= b.m_fSilentAfter - kEps) {
            // Silent: it answers nothing; the module fails it at its step
            // time-out (15 s) and it goes.
            if (fIn >= b.m_fSilentAfter + 15.0 - kEps) {
                Leave(a, i, "silent, let go");
                a.m_fNext = m_t + b.m_fGap;
            }
            return;
        }
        // Marked as making progress each second of its join.
        if (m_t >= a.m_fMarked + 1.0 - kEps) {
            m_Line.Progress(a.m_hClient, JOINPROGRESS_ANSWERED, m_t);
            a.m_fMarked = m_t;
        }
        if (m_t >= a.m_fJoinEnd - kEps) {
            a.m_State = Agent::State::AtEnd;
            Log(i, "join ended");
        }
    }

    void Leave(Agent& a, size_t i, const char* sWhat)
    {
        m_Line.Leave(a.m_hClient, m_t);
        m_ByClient.erase(a.m_hClient);
        Log(i, sWhat);
        a.m_State = Agent::State::Waiting;
        a.m_hClient = 0;
        a.m_fLineUntil = -1.0;
    }

    void End(Agent& a, size_t i)
    {
        const Behaviour& b = a.b;
        bool bRefused = false;
        const uint32_t n = m_Line.Progress(a.m_hClient, JOINPROGRESS_DONE, m_t, &bRefused);
        if (n == JOINPROGRESS_WAIT)
            return;
        if (n == JOINPROGRESS_REFUSED) {
            Leave(a, i, "refused at its end");
            a.m_fTryTime = 1.5 * b.m_fDelay + 0.02;
            WordOnItsWay(a, i, "was let go at its end, the server full");
            a.m_fNext = m_t + 2 * b.m_fDelay + b.m_fGap + 2 * b.m_fDelay;
            return;
        }
        Log(i, "READY with turn", m_Line.Turn(a.m_hClient), kNone, true);
        a.m_State = Agent::State::Playing;
        a.m_fReady = m_t;
        ++m_nPlaying;
        if (a.Honest()) {
            Figure(a);
            return;
        }
        const Agent* pFirst = m_nFirstHonest != kNone ? &m_Run.m_Agents[m_nFirstHonest] : nullptr;
        if (a.m_bAfterHonest && pFirst != nullptr && pFirst->m_State != Agent::State::Playing)
            Fault(Who(a, i) + " was ready before the honest joiner");
        // The last free place: no joiner of an older turn claims it.
        if (m_nPlaying >= m_Run.m_nPlayers) {
            const uint64_t nTurn = m_Line.Turn(a.m_hClient);
            for (size_t o = 0; o < m_Run.m_Agents.size(); ++o) {
                const Agent& other = m_Run.m_Agents[o];
                if (o != i && other.m_hClient != 0 && other.m_State != Agent::State::Playing &&
                    m_Line.Turn(other.m_hClient) < nTurn && m_Line.Claims(other.m_hClient, m_t))
                    Fault(Who(a, i) + " of turn " + std::to_string(nTurn) +
                          " took the last free place while " + Who(other, o) + " of turn " +
                          std::to_string(m_Line.Turn(other.m_hClient)) + " claimed it");
            }
        }
        // A player that came before an honest joiner, or in the same frame
        // ahead of it (its turn older), holds it back its stay.
        if (!m_Run.m_bStays || a.m_bStayCounted || b.m_fStay < 0.0 || a.m_Role == Role::Holder)
            return;
        a.m_bStayCounted = true;
        for (size_t h : m_Honest) {
            Agent& honest = m_Run.m_Agents[h];
            if (honest.m_State != Agent::State::Playing && b.m_fStart <= honest.b.m_fStart)
                honest.m_fDeadline += b.m_fStay + 1.0;
        }
        EndAtTheDeadlines();
    }

    void Figure(const Agent& a)
    {
        const double fFrom = std::max(a.b.m_fStart, a.m_fBoundFrom);
        const double fBound = a.m_fDeadline - fFrom;
        const double fWait = m_t - fFrom;
        Figures& f = m_Run.m_Figures;
        if (fBound > 0.0 && fWait / fBound > f.m_fWorstShare) {
            f.m_fWorstShare = fWait / fBound;
            f.m_fWorstWait = fWait;
            f.m_fWorstBound = fBound;
        }
    }

    void Play(Agent& a, size_t i)
    {
        const Behaviour& b = a.b;
        if (a.Honest() || b.m_fStay < 0.0 || m_t - a.m_fReady < b.m_fStay - kEps)
            return;
        m_Line.Leave(a.m_hClient, m_t);
        m_ByClient.erase(a.m_hClient);
        --m_nPlaying;
        Log(i, "leaves the game", 0, kNone, true);
        a.m_hClient = 0;
        a.m_fLineUntil = -1.0;
        a.m_State = b.m_bAgain ? Agent::State::Waiting : Agent::State::Done;
        a.m_fNext = m_t + b.m_fGap;
    }

    void CheckHonest()
    {
        for (size_t h : m_Honest) {
            Agent& honest = m_Run.m_Agents[h];
            if (honest.m_State == Agent::State::Playing)
                continue;
            // A place free while its join ended and waits.
            double& fSince = m_EmptySince[h];
            const bool bEmpty = m_nPlaying < m_Run.m_nPlayers && honest.m_State == Agent::State::AtEnd;
            if (!bEmpty)
                fSince = -1.0;
            else if (fSince < 0.0)
                fSince = m_t;
            else {
                m_Run.m_Figures.m_fLongestEmpty = std::max(m_Run.m_Figures.m_fLongestEmpty, m_t - fSince);
                if (m_t - fSince > EmptyPlaceBound() + kEps && !HeldAhead(h))
                    Fault("a free place stood empty " + Seconds(m_t - fSince) + " s while " +
                          Who(honest, h) + " waited at its end");
            }
            if (m_t > honest.m_fDeadline + kEps) {
                const double fFrom = std::max(honest.b.m_fStart, honest.m_fBoundFrom);
                Fault(Who(honest, h) + " was not ready within " + Seconds(honest.m_fDeadline - fFrom) +
                      " s of " + Seconds(fFrom) + " s (its start or its place coming free)");
                m_Run.m_Figures.m_fWorstShare = std::max(
                    m_Run.m_Figures.m_fWorstShare, (m_t - fFrom) / (honest.m_fDeadline - fFrom));
            }
        }
    }

    // Whether a joiner of an older turn than the honest joiner h claims a
    // free place.
    bool HeldAhead(size_t h) const
    {
        const uint64_t nTurn = m_Line.Turn(m_Run.m_Agents[h].m_hClient);
        for (size_t o = 0; o < m_Run.m_Agents.size(); ++o) {
            const Agent& a = m_Run.m_Agents[o];
            if (o != h && a.m_hClient != 0 && a.m_State != Agent::State::Playing &&
                m_Line.Turn(a.m_hClient) < nTurn && m_Line.Claims(a.m_hClient, m_t))
                return true;
        }
        return false;
    }

    SimRun& m_Run;
    engine::JoinLine m_Line;
    std::mt19937_64 m_Rng;
    std::uniform_real_distribution<double> m_Unit{0.0, 1.0};
    std::map<ClientHandle, size_t> m_ByClient;
    std::vector<bool> m_Shared;
    std::vector<size_t> m_Honest;
    size_t m_nFirstHonest = kNone;
    std::vector<double> m_EmptySince;
    std::vector<Event> m_Ring = std::vector<Event>(kLastEvents);
    std::vector<Event> m_HonestStory;
    std::vector<Event> m_Story;
    size_t m_nEvents = 0;
    uint64_t m_nTries = 0;
    ClientHandle m_nNext = 1;
    size_t m_nPlaying = 0;
    double m_t = 0.0;
};

}  // namespace

double StatedBound(const LinkKind& link)
{
    // One claim, one line time, its own join, 5 s for its end and 20 s of
    // margin.
    return engine::kJoinClaimSeconds + engine::kLineTimeSeconds + link.m_fJoinMax + 5.0 + 20.0;
}

double EmptyPlaceBound()
{
    return engine::kLineTimeSeconds + 4.0;
}

void Simulate(SimRun& run)
{
    Sim(run).Go();
}

std::string Describe(const SimRun& run)
{
    std::ostringstream out;
    out << run.m_sId << ": " << run.m_nPlayers << " players' places, " << run.m_nSpare
        << " joining places more\n";
    for (size_t i = 0; i < run.m_Agents.size(); ++i) {
        const Agent& a = run.m_Agents[i];
        const Behaviour& b = a.b;
        out << Who(a, i) << ": from " << b.m_fStart << " s";
        if (b.m_fStop < kNever)
            out << " to " << b.m_fStop << " s";
        if (b.m_fPause > 0.0)
            out << ", away " << b.m_fPause << " s at " << b.m_fPauseAt << " s";
        if (b.m_fPeriod > 0.0)
            out << ", every " << b.m_fPeriod << " s from " << b.m_fPhase << " s";
        else
            out << ", gap " << b.m_fGap << " s";
        out << ", link " << b.m_fDelay << " s, join " << b.m_fJoin << " s";
        if (b.m_fSilentAfter < kNever)
            out << ", silent after " << b.m_fSilentAfter << " s";
        if (b.m_bLeavesAtOnce)
            out << ", leaves at once";
        if (b.m_fLeaveAfter < kNever)
            out << ", leaves its join after " << b.m_fLeaveAfter << " s";
        out << ", stays " << b.m_fStay << " s" << (b.m_bAgain ? ", again" : "");
        if (a.Honest())
            out << ", bound " << a.m_fBound << " s from " << std::max(b.m_fStart, a.m_fBoundFrom)
                << " s, deadline " << a.m_fDeadline << " s";
        out << "\n";
    }
    return out.str();
}

void AddHolders(SimRun& run, uint32_t n, uint32_t nLeavers, double fLeave, double fApart)
{
    for (uint32_t i = 0; i < n; ++i) {
        Agent a;
        a.m_nHost = 1000 + i;
        a.m_Role = Role::Holder;
        a.b.m_fStart = 0.05 * i;
        a.b.m_fJoin = 1.0;
        a.b.m_bJitter = false;
        a.b.m_bAgain = false;
        // Ready one frame after its join's end.
        a.b.m_fStay = i < nLeavers ? std::max(0.0, fLeave + fApart * i - (a.b.m_fStart + 1.05)) : -1.0;
        run.m_Agents.push_back(a);
    }
}

Agent Honest(const LinkKind& link, double fStart, uint64_t nSeed)
{
    std::mt19937_64 rng(nSeed);
    Agent h;
    h.m_Role = Role::Honest;
    h.m_nHost = 1;
    h.b.m_fStart = fStart;
    h.b.m_fDelay = link.m_fDelay;
    h.b.m_fLoss = link.m_fLoss > 0.0 ? link.m_fLoss : -1.0;
    h.b.m_fGap = 1.0;
    h.b.m_fStay = -1.0;
    h.b.m_fJoin = std::uniform_real_distribution<double>(link.m_fJoinMin, link.m_fJoinMax)(rng);
    h.m_fBound = StatedBound(link);
    return h;
}

// ---- the schedule's bytes ---------------------------------------------------------------

namespace {

// A figure on a byte: b * m_fStep up to m_nKnee, then m_fStep2 a step.
struct Scale {
    double m_fStep;
    uint32_t m_nKnee = 255;
    double m_fStep2 = 0.0;

    double Of(uint8_t b) const
    {
        return b <= m_nKnee ? b * m_fStep : m_nKnee * m_fStep + (b - m_nKnee) * m_fStep2;
    }
    uint8_t To(double f) const
    {
        const double fKnee = m_nKnee * m_fStep;
        const double fByte = f <= fKnee + kEps ? f / m_fStep : m_nKnee + (f - fKnee) / m_fStep2;
        return static_cast<uint8_t>(std::clamp(std::lround(fByte), 0L, 255L));
    }
};

constexpr size_t kHeaderBytes = 12;
constexpr size_t kGroupBytes = 16;

const Scale kSeconds{1.0};
const Scale kTenths{0.1};
const Scale kHalves{0.5};
const Scale kApart{0.1, 200, 1.0};    // 0 to 20 s, then to 75 s
const Scale kStagger{0.01, 200, 1.0}; // 0 to 2 s, then to 57 s
const Scale kPace{0.05, 200, 0.5};    // 0 to 10 s, then to 37.5 s
const Scale kStep{0.1, 150, 0.5};     // 0 to 15 s, then to 67.5 s
// The honest joiners' start, on two bytes: to 300 s by 0.05 s.
constexpr double kStartStep = 0.05;
constexpr double kLatestStart = 300.0;
const double kDelays[] = {0.0, 0.02, 0.25, 0.5, 1.0, 1.5, 2.0, 3.0};
const double kLosses[] = {-1.0, 0.0, 0.1, 0.15};

// A step's answer comes within its limits: the 15-s step time-out without
// keep-alives, the 60-s deadline with them.
constexpr double kStepNoKeepAlives = 14.9;
constexpr double kStepKeepAlives = 59.0;
constexpr uint32_t kMostSteps = 21;

enum GroupFlag : uint8_t {
    kCountHigh = 1,
    kOneAddress = 2,
    kReverse = 4,
    kPeriodic = 8,
    kLeavesAtOnce = 16,
    kAgain = 32,
    kJitter = 64,
    kKeepAlives = 128,
};

size_t IndexOf(const double* p, size_t n, double f)
{
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(p[i] - f) < kEps)
            return i;
    return 0;
}

}  // namespace

Schedule ReadSchedule(const uint8_t* pData, size_t nSize)
{
    uint8_t h[kHeaderBytes] = {};
    std::copy(pData, pData + std::min(nSize, kHeaderBytes), h);
    Schedule s;
    s.m_nPlayers = 1 + h[0] % 16;
    s.m_nHolders = h[1] % (s.m_nPlayers + 1);
    s.m_nLeavers = h[2] % (std::min<uint32_t>(s.m_nHolders, 8) + 1);
    // A place comes free for at least one honest joiner.
    if (s.m_nHolders == s.m_nPlayers && s.m_nLeavers == 0)
        s.m_nLeavers = 1;
    s.m_fLeave = kSeconds.Of(h[3]);
    s.m_fApart = kApart.Of(h[4]);
    const uint32_t nFree = s.m_nPlayers - s.m_nHolders + s.m_nLeavers;
    const uint32_t nHonest = std::min<uint32_t>(1 + h[5] % kMostHonest, nFree);
    for (uint32_t k = 0; k < nHonest; ++k)
        s.m_Links.push_back(static_cast<uint8_t>((h[6] >> (2 * k)) & 3));
    s.m_fHonestStart = std::min(kLatestStart, (h[7] | h[11] << 8) * kStartStep);
    s.m_fHonestApart = kHalves.Of(h[8]);
    s.m_nSeed = static_cast<uint16_t>(h[9] | h[10] << 8);

    uint32_t nAddresses = 0;
    for (size_t off = kHeaderBytes; off + kGroupBytes <= nSize && s.m_Groups.size() < kMostGroups &&
                                    nAddresses < kMostAddresses;
         off += kGroupBytes) {
        const uint8_t* g = pData + off;
        Group grp;
        const uint8_t nFlags = g[1];
        grp.m_nCount = std::min<uint32_t>(1 + g[0] + ((nFlags & kCountHigh) ? 256 : 0),
                                          kMostAddresses - nAddresses);
        nAddresses += grp.m_nCount;
        grp.m_bOneAddress = (nFlags & kOneAddress) != 0;
        grp.m_bReverse = (nFlags & kReverse) != 0;
        Behaviour& b = grp.b;
        b.m_fStart = kSeconds.Of(g[2]);
        grp.m_fStagger = kStagger.Of(g[3]);
        const double fPace = kPace.Of(g[4]);
        if (nFlags & kPeriodic) {
            b.m_fPeriod = std::max(fPace, 0.05);
            b.m_fGap = 0.0;
        } else {
            b.m_fGap = fPace;
        }
        b.m_bLeavesAtOnce = (nFlags & kLeavesAtOnce) != 0;
        b.m_bAgain = (nFlags & kAgain) != 0;
        b.m_bJitter = (nFlags & kJitter) != 0;
        b.m_fDelay = kDelays[g[5] & 7];
        b.m_fLoss = kLosses[(g[5] >> 3) & 3];
        grp.m_bKeepAlives = (nFlags & kKeepAlives) != 0;
        const double fLimit = grp.m_bKeepAlives ? kStepKeepAlives : kStepNoKeepAlives;
        grp.m_fFirstStep = std::min(kTenths.Of(g[6]), fLimit);
        grp.m_nSteps = 1 + g[8] % kMostSteps;
        grp.m_fStep = grp.m_nSteps > 1 ? std::min(kStep.Of(g[7]), fLimit) : 0.0;
        b.m_fLeaveAfter = g[9] == 0 ? kNever : kSeconds.Of(g[9]);
        b.m_fStay = kApart.Of(g[10]);
        b.m_fStop = g[11] == 0 ? kNever : b.m_fStart + 2.0 * g[11];
        grp.m_fEachLater = kTenths.Of(g[12]);
        if (g[13] != 0) {
            b.m_fPauseAt = b.m_fStart + kSeconds.Of(g[13]);
            b.m_fPause = kHalves.Of(g[14]);
        }
        if ((g[5] & 0x20) != 0)
            b.m_fSilentAfter = kHalves.Of(g[15]);
        s.m_Groups.push_back(grp);
    }
    return s;
}

std::vector<uint8_t> WriteSchedule(const Schedule& s)
{
    std::vector<uint8_t> out(kHeaderBytes, 0);
    out[0] = static_cast<uint8_t>(s.m_nPlayers - 1);
    out[1] = static_cast<uint8_t>(s.m_nHolders);
    out[2] = static_cast<uint8_t>(s.m_nLeavers);
    out[3] = kSeconds.To(s.m_fLeave);
    out[4] = kApart.To(s.m_fApart);
    out[5] = static_cast<uint8_t>(s.m_Links.empty() ? 0 : s.m_Links.size() - 1);
    for (size_t k = 0; k < s.m_Links.size() && k < kMostHonest; ++k)
        out[6] = static_cast<uint8_t>(out[6] | (s.m_Links[k] & 3) << (2 * k));
    const long nStart = std::clamp(std::lround(s.m_fHonestStart / kStartStep), 0L, 0xFFFFL);
    out[7] = static_cast<uint8_t>(nStart & 0xFF);
    out[11] = static_cast<uint8_t>(nStart >> 8);
    out[8] = kHalves.To(s.m_fHonestApart);
    out[9] = static_cast<uint8_t>(s.m_nSeed & 0xFF);
    out[10] = static_cast<uint8_t>(s.m_nSeed >> 8);
    for (const Group& grp : s.m_Groups) {
        uint8_t g[kGroupBytes] = {};
        const Behaviour& b = grp.b;
        const uint32_t nCount = std::clamp<uint32_t>(grp.m_nCount, 1, 512) - 1;
        g[0] = static_cast<uint8_t>(nCount & 0xFF);
        uint8_t nFlags = nCount >= 256 ? kCountHigh : 0;
        nFlags |= grp.m_bOneAddress ? kOneAddress : 0;
        nFlags |= grp.m_bReverse ? kReverse : 0;
        nFlags |= b.m_fPeriod > 0.0 ? kPeriodic : 0;
        nFlags |= b.m_bLeavesAtOnce ? kLeavesAtOnce : 0;
        nFlags |= b.m_bAgain ? kAgain : 0;
        nFlags |= b.m_bJitter ? kJitter : 0;
        nFlags |= grp.m_bKeepAlives ? kKeepAlives : 0;
        g[1] = nFlags;
        g[2] = kSeconds.To(b.m_fStart);
        g[3] = kStagger.To(grp.m_fStagger);
        g[4] = kPace.To(b.m_fPeriod > 0.0 ? b.m_fPeriod : b.m_fGap);
        g[5] = static_cast<uint8_t>(IndexOf(kDelays, std::size(kDelays), b.m_fDelay) |
                                    IndexOf(kLosses, std::size(kLosses), b.m_fLoss) << 3 |
                                    (b.m_fSilentAfter < kNever ? 0x20 : 0));
        g[6] = kTenths.To(grp.m_fFirstStep);
        g[7] = grp.m_nSteps > 1 ? kStep.To(grp.m_fStep) : 0;
        g[8] = static_cast<uint8_t>(std::clamp<uint32_t>(grp.m_nSteps, 1, kMostSteps) - 1);
        g[9] = b.m_fLeaveAfter < kNever ? kSeconds.To(b.m_fLeaveAfter) : 0;
        g[10] = kApart.To(b.m_fStay);
        g[11] = b.m_fStop < kNever ? static_cast<uint8_t>(std::lround((b.m_fStop - b.m_fStart) / 2.0)) : 0;
        g[12] = kTenths.To(grp.m_fEachLater);
        if (b.m_fPauseAt < kNever) {
            g[13] = kSeconds.To(b.m_fPauseAt - b.m_fStart);
            g[14] = kHalves.To(b.m_fPause);
        }
        g[15] = b.m_fSilentAfter < kNever ? kHalves.To(b.m_fSilentAfter) : 0;
        out.insert(out.end(), g, g + kGroupBytes);
    }
    return out;
}

SimRun BuildRun(const Schedule& s)
{
    SimRun run;
    run.m_nSeed = s.m_nSeed;
    run.m_nPlayers = s.m_nPlayers;
    AddHolders(run, s.m_nHolders, s.m_nLeavers, s.m_fLeave, s.m_fApart);
    uint32_t nHost = 100;
    for (const Group& grp : s.m_Groups) {
        for (uint32_t i = 0; i < grp.m_nCount; ++i) {
            Agent a;
            a.b = grp.b;
            a.m_nHost = grp.m_bOneAddress ? nHost : nHost + i;
            a.b.m_fStart = grp.b.m_fStart + grp.m_fStagger * i;
            a.b.m_fJoin = grp.m_fFirstStep + (grp.m_nSteps - 1) * grp.m_fStep;
            if (a.b.m_fPeriod > 0.0)
                a.b.m_fPhase = grp.m_bReverse ? grp.b.m_fStart - grp.m_fStagger * i : a.b.m_fStart;
            if (a.b.m_fStop < kNever)
                a.b.m_fStop += grp.m_fEachLater * i;
            if (a.b.m_fPauseAt < kNever)
                a.b.m_fPause += grp.m_fEachLater * i;
            run.m_Agents.push_back(a);
        }
        nHost += grp.m_bOneAddress ? 1 : grp.m_nCount;
    }
    // The places that come free, in time: those free from the start, then
    // the leavers'. The k-th honest joiner counts from the k-th.
    std::vector<double> free(s.m_nPlayers - s.m_nHolders, 0.0);
    for (uint32_t k = 0; k < s.m_nLeavers; ++k)
        free.push_back(s.m_fLeave + s.m_fApart * k);
    for (size_t k = 0; k < s.m_Links.size() && k < free.size(); ++k) {
        Agent h = Honest(kLinks[s.m_Links[k] % kLinkKinds], s.m_fHonestStart + s.m_fHonestApart * k,
                         s.m_nSeed * 4 + k);
        h.m_nHost = 1 + static_cast<uint32_t>(k);
        h.m_fBoundFrom = free[k];
        run.m_Agents.push_back(h);
    }
    run.m_fEnd = 0.0;
    run.m_nMostTries = kMostTries;
    return run;
}

}  // namespace joinsim
