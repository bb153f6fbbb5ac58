// The test client (see TestClient.h).
#include "TestClient.h"
#include "ClientWorldFile.h"

#include "Protocol/JoinProtocol.h"
#include "Protocol/NetGameMessages.h"
#include "Protocol/MessageIds.h"
#include "Protocol/PlayerWire.h"

#include "runtime/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstring>
#include <sstream>

namespace testclient {

TestClient::TestClient(engine::Engine& eng, ClientHandle hClient)
    : m_sVersion(kServerVersionText),
      m_pOwnView(std::make_unique<EngineView>(eng)),
      m_pView(m_pOwnView.get()),
      m_hClient(hClient),
      m_nNumber(eng.GetClientNumber(hClient)),
      m_pLink(std::make_shared<InProcessLink>(eng.GetClientLink(hClient)))
{
    m_fInputSeconds = eng.GetFrameTime();
}

TestClient::TestClient(ClientView& view, std::shared_ptr<LinkEnd> pLink, uint32_t nNumber)
    : m_sVersion(kServerVersionText),
      m_pView(&view),
      m_hClient(0),
      m_nNumber(nNumber),
      m_pLink(std::move(pLink))
{
    m_fInputSeconds = view.FrameSeconds();
}

TestClient::~TestClient()
{
    m_Chunks.Reset();
}

size_t TestClient::CountSteps(uint8_t nStep) const
{
    size_t n = 0;
    for (uint8_t s : m_Steps)
        n += s == nStep ? 1 : 0;
    return n;
}

void TestClient::Log(const std::string& sWhat)
{
    if (!m_Log)
        return;
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "client %u: %.3f s: ", m_nNumber, m_pView->Clock());
    m_Log(prefix + sWhat);
}

void TestClient::SetScript(ClientScript script)
{
    m_Script = std::move(script);
    m_nNextAction = 0;
}

void TestClient::Pump()
{
    if (m_pLink == nullptr)
        return;
    // Actions whose time has come (a thousandth of a millisecond of slack for
    // the sum of float frame lengths).
    while (m_nNextAction < m_Script.m_Actions.size() &&
           m_Script.m_Actions[m_nNextAction].m_fAt <= m_pView->Clock() + 1e-6) {
        RunAction(m_Script.m_Actions[m_nNextAction++]);
    }
    // A walking client sends one record per frame of the server.
    if (m_bWalking && m_pView->Clock() != m_fLastInputClock) {
        m_fLastInputClock = m_pView->Clock();
        SendInput(static_cast<uint8_t>(INPUT_MOVE | INPUT_DIRECTION | (m_bRunning ? INPUT_RUN : 0)),
                  m_nWalkYaw);
    }
    // A window that opened at the last frame gets its answer now.
    AnswerDialogue();
    WatchViewPoint();
    engine::WireMessage msg;
    WatchCast();
    while (m_pLink->Receive(&msg)) {
        if (msg.m_nId != SMSG_LARGE_CHUNK) {
            OnMessage(msg.m_nId, msg.m_Data);
            continue;
        }
        uint8_t nId = 0;
        LargePlain plain;
        switch (TakeLargeChunk(msg.m_Data.data(), static_cast<uint32_t>(msg.m_Data.size()),
                               SMSG_LARGE_CHUNK, &m_Chunks, &nId, &plain)) {
        case LargeChunkResult::Held: break;
        case LargeChunkResult::Complete:
            OnMessage(nId, plain.Bytes());
            break;
        case LargeChunkResult::Dropped:
        case LargeChunkResult::TooLarge:
            m_Problems.push_back("a large message was dropped");
            Log("a large message was dropped");
            break;
        }
    }
}

const TestClient::ActionHandler TestClient::s_Handlers[] = {
    {"start", &TestClient::ActStart},         {"console", &TestClient::ActText},
    {"chat", &TestClient::ActText},           {"silent", &TestClient::ActFlags},
    {"answer", &TestClient::ActFlags},        {"keepalive", &TestClient::ActFlags},
    {"talents", &TestClient::ActFlags},       {"name", &TestClient::ActFlags},
    {"walk", &TestClient::ActWalk},           {"stop", &TestClient::ActStop},
    {"save", &TestClient::ActSave},           {"load", &TestClient::ActLoad},
    {"cast", &TestClient::ActCast},           {"hand", &TestClient::ActHand},
    {"fire", &TestClient::ActFire},           {"use", &TestClient::ActUse},
    {"keypad", &TestClient::ActKeypad},       {"keypad-done", &TestClient::ActKeypad},
    {"dialogue", &TestClient::ActDialogue},   {"talkto", &TestClient::ActObjectMessage},
    {"watch", &TestClient::ActObjectMessage}, {"observer", &TestClient::ActSwitch},
    {"talk", &TestClient::ActSwitch},
};

void TestClient::RunAction(const ScriptAction& a)
{
    Log(a.m_sAction + (a.m_sRest.empty() ? "" : " " + a.m_sRest));
    for (const ActionHandler& h : s_Handlers) {
        if (a.m_sAction == h.m_sName) {
            (this->*h.m_pfnRun)(a);
            return;
        }
    }
    Finish(a, "unknown action", false);
}

void TestClient::ActStart(const ScriptAction& a)
{
    // "start <world> [difficulty level]"
    std::istringstream in(a.m_sRest);
    std::string sWorld;
    uint32_t nDifficulty = 1;
    in >> sWorld;
    if (!(in >> nDifficulty))
        nDifficulty = 1;
    SendStartWorld(sWorld, "", nullptr, nDifficulty);
    Finish(a, "sent", true);
}

void TestClient::ActText(const ScriptAction& a)
{
    ByteWriter w;
    w.String(a.m_sRest);
    SendMessage(a.m_sAction == "console" ? CMSG_CONSOLE_COMMAND : CMSG_CHAT, w.Bytes());
    Finish(a, "sent", true);
}

void TestClient::ActFlags(const ScriptAction& a)
{
    if (a.m_sAction == "silent") {
        m_bAnswer = false;
    } else if (a.m_sAction == "answer") {
        m_bAnswer = true;
    } else if (a.m_sAction == "keepalive") {
        m_bAnswerKeepAlive = a.m_sRest == "on";
    } else if (a.m_sAction == "talents") {
        m_Known = SplitCommas(a.m_sRest);
        m_Setup = m_Known;
        m_nDeckCount = static_cast<uint16_t>(m_Known.size());
    } else if (a.m_sAction == "name") {
        m_sPlayerName = a.m_sRest;
    }
    Finish(a, "set", true);
}

void TestClient::ActSwitch(const ScriptAction& a)
{
    const uint8_t nId = a.m_sAction == "observer" ? CMSG_SET_OBSERVER : CMSG_TALK_INDICATOR;
    SendMessage(nId, {static_cast<uint8_t>(a.m_sRest == "on" ? 1 : 0)});
    Finish(a, "sent", true);
}

void TestClient::ActWalk(const ScriptAction& a)
{
    if (!ParseWalk(a.m_sRest, &m_nWalkYaw, &m_bRunning)) {
        Finish(a, "bad words", false);
        return;
    }
    m_bWalking = true;
    m_bWalkEndedByExit = false;
    Finish(a, "walking", true);
}

void TestClient::ActStop(const ScriptAction& a)
{
    m_bWalking = false;
    m_bWalkEndedByExit = false;
    SendInput(INPUT_STOP, 0);
    Finish(a, "stopped", true);
}

namespace {
const char* const kClientDataName = "test client data";
}  // namespace

void TestClient::ActSave(const ScriptAction& a)
{
    ByteWriter w;
    w.String(a.m_sRest);  // file
    w.String(a.m_sRest);  // title
    w.U32(0);             // start level
    // The client's data: its name, then the walk under way (flags: 1
    // walking, 2 running; the direction), the count of dialogue answers
    // given and whether the view point was away from the player (1), which
    // the load hands back. Answers and reports that go out after this
    // message reach the server after the save: they are not in it.
    w.String(kClientDataName);
    w.U8(static_cast<uint8_t>((m_bWalking ? 1 : 0) | (m_bRunning ? 2 : 0)));
    w.U8(m_nWalkYaw);
    w.U32(static_cast<uint32_t>(m_nNextDialogueAnswer));
    w.U8(m_bViewAway ? 1 : 0);
    SendMessage(CMSG_SAVE_GAME, w.Bytes());
    m_Waiting.push_back(a);
}

void TestClient::ActLoad(const ScriptAction& a)
{
    ByteWriter w;
    w.String(a.m_sRest);
    SendMessage(CMSG_LOAD_GAME, w.Bytes());
    m_Waiting.push_back(a);
}

void TestClient::Finish(const ScriptAction& a, const std::string& sResult, bool bOk)
{
    ActionOutcome out;
    out.m_Action = a;
    out.m_sResult = sResult;
    out.m_bOk = bOk;
    m_Finished.push_back(std::move(out));
}

void TestClient::Answer(const char* sAction, const std::string& sResult, bool bOk)
{
    FinishWaiting([&](const ScriptAction& w) { return *sAction == 0 || w.m_sAction == sAction; },
                  sResult, bOk);
}

void TestClient::CloseOutcome(CastOutcome& c, const std::string& sResult, bool bOk)
{
    c.m_bDone = true;
    const ScriptAction& a = c.m_Action;
    FinishWaiting(
        [&](const ScriptAction& w) {
            return w.m_nLine == a.m_nLine && w.m_fAt == a.m_fAt && w.m_sAction == a.m_sAction;
        },
        sResult, bOk);
}

void TestClient::FinishWaiting(const std::function<bool(const ScriptAction&)>& match,
                               const std::string& sResult, bool bOk)
{
    for (auto it = m_Waiting.begin(); it != m_Waiting.end(); ++it) {
        if (match(*it)) {
            const ScriptAction a = *it;
            m_Waiting.erase(it);
            Finish(a, sResult, bOk);
            return;
        }
    }
}

std::vector<TestClient::ActionOutcome> TestClient::TakeFinished()
{
    std::vector<ActionOutcome> out;
    out.swap(m_Finished);
    return out;
}

// ---- casting ----------------------------------------------------------------------

namespace {

constexpr double kCastWaitSeconds = 5.0;
// Messages the engine's record keeps once a cast turned it on.
constexpr size_t kCastRecordLimit = 4096;
constexpr uint8_t kActionCast = 2;
// The object message of a player's use (OBJMSG_ACTIVATE).
constexpr uint8_t kObjectMsgActivate = 3;
constexpr uint8_t kActionFire = 4;
// The weapon's shot: object weapon, byte hit kind, vector end.
constexpr uint8_t kShotEffect = 9;
// A broken object's debris: dword id, dword debris kinds, object.
constexpr uint8_t kDebrisEffect = 10;
// Special effects a cast reports, with their names.
const char* EffectName(uint8_t nType)
{
    switch (nType) {
    case 11: return "cast";
    case 12: return "phase";
    case 14: return "resolution";
    case 18: return "death";
    case kShotEffect: return "shot";
    case kDebrisEffect: return "debris";
    default: return nullptr;
    }
}

}  // namespace

void TestClient::SendCast(const std::string& sTalent, ObjHandle hTarget, const Vector& vPoint)
{
    ByteWriter w;
    w.U8(kActionCast);
    w.String(sTalent);
    w.U32(hTarget);
    w.F32(vPoint.x);
    w.F32(vPoint.y);
    w.F32(vPoint.z);
    SendMessage(CMSG_PLAYER_ACTION, w.Bytes());
}

void TestClient::SendFire(ObjHandle hTarget, const Vector& vPoint)
{
    ByteWriter w;
    w.U8(kActionFire);
    w.String("");
    w.U32(hTarget);
    w.F32(vPoint.x);
    w.F32(vPoint.y);
    w.F32(vPoint.z);
    SendMessage(CMSG_PLAYER_ACTION, w.Bytes());
}

void TestClient::OpenOutcome(CastOutcome outcome, const ScriptAction& a)
{
    // What came since the last look belongs to the actions already open;
    // effects from before this action are not its own.
    ScanEffects(true);
    m_SeenEffects.clear();
    ScanEffects(false);
    if (engine::Engine* pEngine = m_pView->Engine()) {
        if (!m_bRecording) {
            pEngine->SetCaptureLimit(kCastRecordLimit);
            m_bRecording = true;
        }
        m_nEffectsRecordedSeen = pEngine->EffectMessagesRecorded();
    }
    // A fire kept over a load is fired by the restored world in the
    // player's first updates after the join, before any fire sent after
    // it: one whose shot has not come when the next fire goes out was not
    // in the saved world (the server had dropped it), and the new fire's
    // shot is not its own.
    if (outcome.m_bFire)
        for (CastOutcome& c : m_Casts)
            if (!c.m_bDone && c.m_bKeptOverLoad && c.m_nShotKind < 0)
                CloseOutcome(c, "lost in the load", false);
    outcome.m_Action = a;
    outcome.m_fSent = m_pView->Clock();
    m_Casts.push_back(std::move(outcome));
    m_Waiting.push_back(a);
}

void TestClient::ActCast(const ScriptAction& a)
{
    CastWords words;
    ParseCast(a.m_sRest, &words);
    CastOutcome cast;
    cast.m_sTalent = words.m_sTalent;
    cast.m_sTarget = words.m_sObject;
    const ObjHandle hTarget = FindTarget(cast.m_sTarget);
    cast.m_hTarget = hTarget;
    if (hTarget == 0)
        Log("cast: no object named " + cast.m_sTarget + " is seen");
    OpenOutcome(cast, a);
    SendCast(words.m_sTalent, hTarget, words.m_vPoint);
}

ObjHandle TestClient::FindTarget(const std::string& sName)
{
    static const std::string kClientPrefix = "client:";
    if (sName.rfind(kClientPrefix, 0) != 0)
        return m_pView->FirstNamed(sName);
    engine::Engine* pEngine = m_pView->Engine();
    if (pEngine == nullptr)
        return 0;
    const uint32_t nNumber =
        static_cast<uint32_t>(std::strtoul(sName.c_str() + kClientPrefix.size(), nullptr, 10));
    for (ClientHandle h = pEngine->NextClient(0); h != 0; h = pEngine->NextClient(h)) {
        if (pEngine->GetClientNumber(h) != nNumber)
            continue;
        BaseClass* pPlayer = pEngine->GetClientPlayer(h);
        const ObjHandle hPlayer = pPlayer != nullptr ? pEngine->HandleOf(pPlayer) : 0;
        if (hPlayer != 0)
            m_KnownNames[hPlayer] = sName;
        return hPlayer;
    }
    return 0;
}

std::vector<uint8_t> EnterData(const std::string& sName)
{
    std::vector<uint8_t> data(engine::kEnterDataBytes, 0);
    std::memcpy(data.data(), sName.data(), std::min<size_t>(sName.size(), data.size() - 1));
    return data;
}

uint32_t TestClient::RunningLevelCheck()
{
    const std::string sPath = m_pView->RunningWorldFile();
    if (sPath.empty())
        return 0;
    uint32_t dwCheck = 0;
    const crt::FileResult read = LevelCheckOfWorldFile(sPath, &dwCheck);
    if (!read.Ok()) {
        Log("level check: world file " + sPath + " not read: " + read.m_sWhy);
        return 0;
    }
    return dwCheck;
}

std::string TestClient::ReadTableString(ByteReader& in) const
{
    if (!m_bMultiplayer)
        return in.String();
    const uint16_t nId = in.U16();
    if (nId == STRTAB_NONE)
        return in.String();
    const auto it = m_TableStrings.find(nId);
    return it != m_TableStrings.end() ? it->second : "string " + std::to_string(nId);
}

void TestClient::OnStringTable(ByteReader& in)
{
    ++m_nStringTables;
    const uint16_t nCount = in.U16();
    for (uint16_t i = 0; i < nCount && !in.Overran(); ++i) {
        const uint16_t nId = in.U16();
        m_TableStrings[nId] = in.String();
    }
    Log("string table of " + std::to_string(nCount) + " names");
}

void TestClient::OnNetGame(ByteReader& in)
{
    const uint8_t nCode = in.U8();
    std::string sLine;
    switch (nCode) {
    case NETGAME_PLAYER_INFO: {
        const uint32_t nClient = in.U32();
        const std::string sName = in.String();
        const uint8_t nCharacter = in.U8();
        const uint8_t nSkin = in.U8();
        const int16_t nFrags = static_cast<int16_t>(in.U16());
        const int16_t nScore = static_cast<int16_t>(in.U16());
        const uint16_t nPing = in.U16();
        sLine = "player info " + std::to_string(nClient) + " '" + sName + "' character " +
                std::to_string(nCharacter) + " skin " + std::to_string(nSkin) + " frags " +
                std::to_string(nFrags) + " score " + std::to_string(nScore) + " ping " +
                std::to_string(nPing);
        break;
    }
    case NETGAME_PLAYER_LEFT: sLine = "player left " + std::to_string(in.U32()); break;
    case NETGAME_KILL: {
        const uint32_t nVictim = in.U32();
        sLine = "kill victim " + std::to_string(nVictim) + " killer " + std::to_string(in.U32());
        break;
    }
    case NETGAME_SUICIDE: sLine = "suicide " + std::to_string(in.U32()); break;
    case NETGAME_OBSERVER: sLine = "observer " + std::to_string(in.U8()); break;
    case NETGAME_UPDATE: {
        sLine = "update progress " + std::to_string(in.U8());
        for (uint32_t nClient = in.U32(); nClient != kNetGameUpdateEnd && !in.Overran();
             nClient = in.U32()) {
            const int16_t nFrags = static_cast<int16_t>(in.U16());
            const int16_t nScore = static_cast<int16_t>(in.U16());
            const uint16_t nPing = in.U16();
            sLine += "; " + std::to_string(nClient) + " frags " + std::to_string(nFrags) +
                     " score " + std::to_string(nScore) + " ping " + std::to_string(nPing);
        }
        break;
    }
    default: sLine = "sub-code " + std::to_string(nCode); break;
    }
    m_NetGame.push_back(sLine);
    Log("netgame " + sLine);
}

std::string TestClient::NameOf(ObjHandle hObject)
{
    // A name seen once stays known: a character's death event comes after
    // its object has gone.
    const std::string sName = m_pView->NameOf(hObject);
    if (!sName.empty())
        m_KnownNames[hObject] = sName;
    const auto it = m_KnownNames.find(hObject);
    return it != m_KnownNames.end() ? it->second : "object " + std::to_string(hObject);
}

void TestClient::ActFire(const ScriptAction& a)
{
    CastWords words;
    ParseFire(a.m_sRest, &words);
    CastOutcome fire;
    fire.m_bFire = true;
    fire.m_sTarget = words.m_sObject;
    const ObjHandle hTarget = FindTarget(fire.m_sTarget);
    fire.m_hTarget = hTarget;
    if (hTarget != 0)
        m_KnownNames[hTarget] = fire.m_sTarget;
    if (hTarget == 0)
        Log("fire: no object named " + fire.m_sTarget + " is seen");
    OpenOutcome(fire, a);
    SendFire(hTarget, words.m_vPoint);
}

void TestClient::ActObjectMessage(const ScriptAction& a)
{
    // Object-message ids a player's client sends a character.
    constexpr uint8_t kWatchStats = 16;
    constexpr uint8_t kTalkTo = 18;
    SendToNamed(a, a.m_sAction == "watch" ? kWatchStats : kTalkTo);
}

void TestClient::SendToNamed(const ScriptAction& a, uint8_t nMessageId)
{
    const ObjHandle hObject = m_pView->FirstNamed(a.m_sRest);
    if (hObject == 0) {
        Finish(a, "no object named " + a.m_sRest + " is seen", false);
        return;
    }
    m_KnownNames[hObject] = a.m_sRest;
    ByteWriter w;
    w.U32(hObject);
    w.U8(nMessageId);
    SendMessage(CMSG_OBJECT_MESSAGE, w.Bytes());
    Finish(a, "sent", true);
}

void TestClient::ActDialogue(const ScriptAction& a)
{
    DialogueAnswer answer;
    if (!ParseDialogueAnswer(a.m_sRest, &answer)) {
        Finish(a, "bad answer", false);
        return;
    }
    m_DialogueAnswers.push_back(answer);
    Finish(a, "queued", true);
}

void TestClient::OnDialogueWindow(ByteReader& in)
{
    DialogueWindow w;
    w.m_nId = in.U32();
    if (w.m_nId == 0) {
        ++m_nDialogueCloses;
        m_bWindowToAnswer = false;
        Log("dialogue window closed");
        return;
    }
    w.m_sSpeaker = in.String();
    w.m_bMore = in.U8();
    w.m_sDecisions = in.String();
    if (in.Overran())
        return;
    m_DialogueWindows.push_back(w);
    m_bWindowToAnswer = true;
    m_nWindowToAnswer = w.m_nId;
    Log("dialogue window " + std::to_string(w.m_nId) + " speaker '" + w.m_sSpeaker + "' more " +
        std::to_string(w.m_bMore) + " decisions '" + w.m_sDecisions + "'");
}

void TestClient::AnswerDialogue()
{
    if (!m_bWindowToAnswer || m_nNextDialogueAnswer >= m_DialogueAnswers.size())
        return;
    m_bWindowToAnswer = false;
    const DialogueAnswer& a = m_DialogueAnswers[m_nNextDialogueAnswer++];
    if (a.m_Kind == DialogueAnswer::Kind::Close) {
        SendMessage(CMSG_DIALOGUE_CLOSE, {});
    } else {
        ByteWriter w;
        w.U32(m_nWindowToAnswer);
        w.U8(a.m_Kind == DialogueAnswer::Kind::Choose ? a.m_nChoice : 0);
        w.U32(a.m_nLineId);
        SendMessage(CMSG_DIALOGUE_CHOICE, w.Bytes());
    }
    m_DialogueAnswersSent.push_back(a.Describe());
    Log("dialogue answer " + a.Describe() + " to window " + std::to_string(m_nWindowToAnswer));
}

void TestClient::RestoreShownState(uint32_t nAnswersGiven, bool bViewAway)
{
    // The restored world has not had the answers given after the save: the
    // windows it opens again get them again, as a player answers a window
    // that is shown again. Answers never given stay queued as they are.
    if (nAnswersGiven < m_nNextDialogueAnswer) {
        Log("dialogue answers from " + std::to_string(nAnswersGiven + 1) + " given again");
        m_nNextDialogueAnswer = nAnswersGiven;
    }
    // The view point starts from where it was at the save: a camera that
    // held it then holds it again, so its return (in the load's frame, when
    // the restored scene ends at once) is reported again.
    m_bViewAway = bViewAway;
}

void TestClient::WatchViewPoint()
{
    engine::Engine* pEngine = m_pView->Engine();
    BaseClass* pPlayer = pEngine != nullptr ? pEngine->GetClientPlayer(m_hClient) : nullptr;
    if (pPlayer == nullptr)
        return;
    Vector vPlayer{};
    pEngine->GetPosition(pEngine->HandleOf(pPlayer), &vPlayer);
    const Vector vView = pEngine->GetClientViewPoint(m_hClient);
    auto distance = [](const Vector& a, const Vector& b) {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    auto where = [](const Vector& v) {
        char s[96];
        std::snprintf(s, sizeof s, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
        return std::string(s);
    };
    // A view point away from the player is a camera's; a report each time
    // it has moved 50 units keeps a flight to a few lines.
    constexpr float kAway = 1.0f, kReportStep = 50.0f;
    const bool bAway = distance(vView, vPlayer) > kAway;
    if (bAway && !m_bViewAway) {
        ++m_nViewLeftPlayer;
        Log("view point left the player: at " + where(vView));
    } else if (bAway && distance(vView, m_vViewLogged) > kReportStep) {
        Log("view point at " + where(vView));
    } else if (!bAway && m_bViewAway) {
        Log("view point back at the player");
    } else {
        return;
    }
    m_bViewAway = bAway;
    m_vViewLogged = vView;
}

void TestClient::ActHand(const ScriptAction& a)
{
    uint8_t nItem = 0;
    ParseHand(a.m_sRest, &nItem);
    SendMessage(CMSG_HAND_ITEM, {nItem});
    ++m_nHandsUnanswered;
    Finish(a, "sent", true);
}

void TestClient::ActUse(const ScriptAction& a)
{
    SendToNamed(a, kObjectMsgActivate);
}

namespace {

// The object messages a keypad takes from its player's client: the entry
// (a string) and the screen closed.
constexpr uint8_t kKeypadEntry = 8;
constexpr uint8_t kKeypadDone = 15;

}  // namespace

void TestClient::ActKeypad(const ScriptAction& a)
{
    std::string sObject = a.m_sRest, sEntry;
    const bool bEntry = a.m_sAction == "keypad";
    if (bEntry)
        ParseKeypad(a.m_sRest, &sObject, &sEntry);
    const ObjHandle hObject = m_pView->FirstNamed(sObject);
    if (hObject == 0) {
        Finish(a, "no object named " + sObject + " is seen", false);
        return;
    }
    ByteWriter w;
    w.U32(hObject);
    w.U8(bEntry ? kKeypadEntry : kKeypadDone);
    if (bEntry)
        w.String(sEntry);
    SendMessage(CMSG_OBJECT_MESSAGE, w.Bytes());
    Finish(a, "sent", true);
}

// An outcome that may take what comes now: open, and not a fire kept over a
// load whose player has not joined the restored game again (what the
// restored world tells while the player joins is not the fire's).
static bool Takes(const TestClient::CastOutcome& c)
{
    return !c.m_bDone && !c.m_bAwaitsRejoin;
}

TestClient::CastOutcome* TestClient::OpenCast()
{
    return !m_Casts.empty() && Takes(m_Casts.back()) ? &m_Casts.back() : nullptr;
}

TestClient::CastOutcome* TestClient::ActiveOutcome()
{
    if (m_nLastActive < m_Casts.size() && Takes(m_Casts[m_nLastActive]))
        return &m_Casts[m_nLastActive];
    return NewestOpen(false);
}

TestClient::CastOutcome* TestClient::NewestOpen(bool bCastsOnly)
{
    for (size_t i = m_Casts.size(); i-- > 0;)
        if (Takes(m_Casts[i]) && !(bCastsOnly && m_Casts[i].m_bFire))
            return &m_Casts[i];
    return nullptr;
}

TestClient::CastOutcome* TestClient::DamageOutcome(ObjHandle hOwner, const CastOutcome::Damage& d)
{
    CastOutcome* pActive = ActiveOutcome();
    if (pActive == nullptr || d.m_nKind != DAMAGEEVENT_HEALTHLOSS)
        return pActive;
    // A health loss is an action's only when it is its target's: a blow
    // that another fighter lands meanwhile (on the player, on a bystander)
    // is no part of what the cast or shot did. The newest open action at
    // the object takes it; an action at no object seen takes any.
    auto hits = [&](const CastOutcome& c) {
        return c.m_hTarget == 0 || c.m_hTarget == hOwner || c.m_sTarget == d.m_sObject;
    };
    if (hits(*pActive))
        return pActive;
    for (size_t i = m_Casts.size(); i-- > 0;)
        if (Takes(m_Casts[i]) && hits(m_Casts[i]))
            return Attribute(&m_Casts[i]);
    return nullptr;
}

TestClient::CastOutcome* TestClient::Attribute(CastOutcome* pOutcome)
{
    if (pOutcome != nullptr)
        m_nLastActive = static_cast<size_t>(pOutcome - m_Casts.data());
    return pOutcome;
}

void TestClient::ScanEffects(bool bAttribute)
{
    engine::Engine* pEngine = m_pView->Engine();
    if (pEngine == nullptr)
        return;
    engine::Engine& eng = *pEngine;
    // A talent's stage belongs to the newest cast still open, other
    // effects to the action that last saw something of its own.
    auto talentOutcome = [&]() -> CastOutcome* {
        if (!bAttribute)
            return nullptr;
        CastOutcome* p = NewestOpen(true);
        return Attribute(p != nullptr ? p : ActiveOutcome());
    };
    auto scan = [&](ObjHandle h) {
        std::vector<uint8_t> fx = eng.GetObjectEffect(h);
        std::vector<uint8_t>& seen = m_SeenEffects[h];
        if (fx == seen)
            return;
        if (!fx.empty() && EffectName(fx[0]))
            if (CastOutcome* p = talentOutcome())
                p->m_Effects.push_back(fx[0]);
        seen = std::move(fx);
    };
    for (ObjHandle h = eng.NextActiveObject(0); h; h = eng.NextActiveObject(h))
        scan(h);
    for (ObjHandle h = eng.NextInactiveObject(0); h; h = eng.NextInactiveObject(h))
        scan(h);
    // The record keeps the newest messages only: what came since the last
    // look is its tail, as long as the record still holds it.
    const auto& record = eng.EffectMessages();
    const uint64_t nRecorded = eng.EffectMessagesRecorded();
    const uint64_t nNew = nRecorded >= m_nEffectsRecordedSeen ? nRecorded - m_nEffectsRecordedSeen : 0;
    m_nEffectsRecordedSeen = nRecorded;
    const size_t nFirst = record.size() - static_cast<size_t>(std::min<uint64_t>(nNew, record.size()));
    for (size_t i = nFirst; i < record.size(); ++i) {
        const engine::CapturedMessage& fx = record[i];
        if (fx.m_Kind != engine::CapturedMessage::Kind::PointEffect || fx.m_Data.empty())
            continue;
        CastOutcome* pTo = nullptr;
        if (fx.m_Data[0] == kShotEffect) {
            ++m_nShots;
            // Shots come in the order the fires were sent: the oldest fire
            // still waiting for its shot takes it.
            for (size_t k = 0; bAttribute && pTo == nullptr && k < m_Casts.size(); ++k)
                if (Takes(m_Casts[k]) && m_Casts[k].m_bFire && m_Casts[k].m_nShotKind < 0)
                    pTo = Attribute(&m_Casts[k]);
            if (pTo != nullptr && fx.m_Data.size() > 5)
                pTo->m_nShotKind = fx.m_Data[5];
        } else if (bAttribute) {
            pTo = Attribute(ActiveOutcome());
        }
        if (pTo != nullptr && EffectName(fx.m_Data[0]))
            pTo->m_Effects.push_back(fx.m_Data[0]);
    }
}

void TestClient::WatchCast()
{
    if (std::none_of(m_Casts.begin(), m_Casts.end(), [](const CastOutcome& c) { return !c.m_bDone; }))
        return;
    ScanEffects(true);
    // Every open action is watched: one sent while another waited still
    // gets its own answer.
    for (CastOutcome& c : m_Casts) {
        if (c.m_bDone)
            continue;
        // A cast is over at its resolution; a shot once it came with the
        // damage of a hit actor.
        const bool bOver = c.m_bFire ? c.m_nShotKind >= 0 &&
                                           (c.m_nShotKind != 2 || !c.m_Damage.empty())
                                     : std::find(c.m_Effects.begin(), c.m_Effects.end(), 14) !=
                                           c.m_Effects.end();
        // Done well when the action went out and something was hurt or healed.
        if (c.m_bRefused || bOver)
            CloseOutcome(c, c.Describe(), !c.m_bRefused && !c.m_Damage.empty());
        else if (m_pView->Clock() - c.m_fSent >= kCastWaitSeconds)
            CloseOutcome(c, c.m_bKeptOverLoad && c.m_nShotKind < 0 ? "lost in the load" : c.Describe(),
                         !c.m_Damage.empty());
    }
}

std::string TestClient::CastOutcome::Describe() const
{
    if (m_bRefused)
        return "refused";
    std::string s = "effects";
    if (m_bFire) {
        static const char* const kKinds[] = {"nothing", "the world", "an actor"};
        s = m_nShotKind < 0   ? "no shot"
            : m_nShotKind < 3 ? std::string("shot hit ") + kKinds[m_nShotKind]
                              : "shot hit kind " + std::to_string(m_nShotKind);
        s += "; damage";
        if (m_Damage.empty())
            s += " none";
        for (size_t i = 0; i < m_Damage.size(); ++i)
            s += std::string(i ? ", " : " ") + m_Damage[i].m_sObject + " " +
                 (m_Damage[i].m_nKind == DAMAGEEVENT_HEALTHLOSS
                      ? "health lost "
                      : "kind " + std::to_string(m_Damage[i].m_nKind) + " ") +
                 std::to_string(m_Damage[i].m_nAmount);
        if (std::find(m_Effects.begin(), m_Effects.end(), kDebrisEffect) != m_Effects.end())
            s += "; debris";
        return s;
    }
    if (m_Effects.empty())
        s += " none";
    for (size_t i = 0; i < m_Effects.size(); ++i)
        s += std::string(i ? ", " : " ") + EffectName(m_Effects[i]);
    s += "; damage";
    if (m_Damage.empty())
        s += " none";
    for (size_t i = 0; i < m_Damage.size(); ++i) {
        const uint8_t nKind = m_Damage[i].m_nKind;
        const char* sKind = nKind == DAMAGEEVENT_HEALTHLOSS   ? "health lost"
                            : nKind == DAMAGEEVENT_HEALTHGAIN ? "health gained"
                            : nKind == DAMAGEEVENT_KESMIRLOSS ? "Kesmir lost"
                                                              : "Kesmir gained";
        s += std::string(i ? ", " : " ") + m_Damage[i].m_sObject + " " + sKind + " " +
             std::to_string(m_Damage[i].m_nAmount);
    }
    return s + "; stat updates " + std::to_string(m_nStatUpdates);
}

// ---- sending ----------------------------------------------------------------------

void TestClient::SendMessage(uint8_t nId, const std::vector<uint8_t>& data)
{
    if (IsLargePayload(static_cast<uint32_t>(data.size())))
        SendChunks(nId, data);
    else if (m_pLink == nullptr || !m_pLink->Send(nId, data))
        m_Problems.push_back("a message could not be sent");
}

void TestClient::SendChunks(uint8_t nId, const std::vector<uint8_t>& data)
{
    std::vector<std::vector<uint8_t>> chunks;
    if (!SplitLargeMessage(nId, data.data(), static_cast<uint32_t>(data.size()), &chunks)) {
        m_Problems.push_back("a large message could not be packed");
        return;
    }
    for (const std::vector<uint8_t>& chunk : chunks) {
        if (m_pLink == nullptr || !m_pLink->Send(CMSG_LARGE_CHUNK, chunk)) {
            m_Problems.push_back("a chunk could not be sent");
            return;
        }
    }
}

void TestClient::Send(uint8_t nRequest, const std::function<void(ByteWriter&)>& fill)
{
    ByteWriter w;
    w.U8(nRequest);
    if (fill)
        fill(w);
    SendMessage(CMSG_JOIN, w.Bytes());
}

void TestClient::AnswerWithHello()
{
    if (m_bMultiplayer && m_bWorldNameAwaited) {
        if (!m_bHelloAwaitsWorld)
            Log("HELLO waits for the running world's name");
        m_bHelloAwaitsWorld = true;
        return;
    }
    if (m_bMultiplayer)
        m_dwLevelCheck = RunningLevelCheck();
    if (m_bAnswer)
        SendHello();
}

void TestClient::JoinOverNetwork(const std::string& sName)
{
    m_bMultiplayer = true;
    m_bWorldNameAwaited = true;
    m_sPlayerName = sName;
}

void TestClient::WorldNameArrived()
{
    m_bWorldNameAwaited = false;
    if (m_bHelloAwaitsWorld) {
        m_bHelloAwaitsWorld = false;
        AnswerWithHello();
    }
}

void TestClient::SendHello()
{
    Send(JOINREQ_HELLO, [&](ByteWriter& w) {
        w.String(m_sVersion);
        w.U32(m_dwAddress);
        w.U32(m_dwLevelCheck);
    });
}

void TestClient::SendTalents()
{
    Send(JOINREQ_TALENTS, [&](ByteWriter& w) {
        w.U16(m_nDeckCount);
        for (const std::string& s : m_Known)
            w.String(s);
        w.String("");
    });
}

void TestClient::SendUpload(const std::string& sText)
{
    Send(JOINREQ_UPLOAD, [&](ByteWriter& w) {
        w.U32(static_cast<uint32_t>(sText.size()));
        w.Data(sText.data(), sText.size());
    });
}

void TestClient::SendNames(uint8_t nRequest, const std::vector<std::string>& names, bool bSetupTail)
{
    Send(nRequest, [&](ByteWriter& w) {
        w.U16(static_cast<uint16_t>(names.size()));
        for (const std::string& s : names)
            w.String(s);
        if (bSetupTail) {
            w.U8(m_nCharacter);
            w.U8(m_nSkin);
            w.String(m_sPlayerName);
        }
    });
}

void TestClient::SendInput(uint8_t nFlags, uint8_t nYaw)
{
    const bool bFrame = m_nPlayerStates > 0;
    ByteWriter w;
    w.U16(InputDurationWord(m_fInputSeconds));
    w.U8(static_cast<uint8_t>(nFlags | (bFrame ? INPUT_FRAME : 0)));
    if (nFlags & INPUT_DIRECTION)
        w.U8(nYaw);
    if (bFrame)
        w.U32(m_nServerFrame);
    SendMessage(CMSG_PLAYER_UPDATE, w.Bytes());
}

void TestClient::SendStartWorld(const std::string& sWorld)
{
    SendStartWorld(sWorld, "", nullptr);
}

void TestClient::SendStartWorld(const std::string& sWorld, const std::string& sStartPoint,
                                const float (*pMaxima)[2], uint32_t nDifficulty)
{
    ByteWriter w;
    w.String(sWorld);
    w.String(sStartPoint);
    w.U8(0);  // restore
    w.U32(nDifficulty);
    w.U32(0);  // start level
    w.U8(pMaxima != nullptr ? 1 : 0);
    if (pMaxima != nullptr) {
        w.F32((*pMaxima)[0]);  // Kesmir
        w.F32((*pMaxima)[1]);  // health
    }
    SendMessage(CMSG_START_WORLD, w.Bytes());
}

// ---- receiving ----------------------------------------------------------------------

void TestClient::OnMessage(uint8_t nId, const std::vector<uint8_t>& data)
{
    ByteReader in(data);
    switch (nId) {
    case SMSG_SERVER_VERSION: m_sServerVersion = in.String(); break;
    case SMSG_CONSOLE_TEXT: m_ConsoleTexts.push_back(in.String()); break;
    case SMSG_CHAT:
        m_ChatTexts.push_back(in.String());
        Log("chat '" + m_ChatTexts.back() + "'");
        break;
    case SMSG_WORLD_ERROR:
        m_WorldErrors.push_back(in.U8());
        Log("world error " + std::to_string(m_WorldErrors.back()));
        if (m_WorldErrors.back() == WORLDERR_PLAYER_SAVE)
            Answer("save", "world error " + std::to_string(m_WorldErrors.back()), false);
        break;
    case SMSG_PLAYER_STATE: OnPlayerState(in); break;
    case SMSG_ADD_ITEM:
        in.U8();
        m_Items.push_back(in.String());
        Log("item " + m_Items.back());
        return;  // a clue carries more
    case SMSG_TALENT_PICKED_UP:
        m_TalentsPickedUp.push_back(in.String());
        Log("talent picked up " + m_TalentsPickedUp.back());
        break;
    case SMSG_GAME_SAVED:
        ++m_nSaved;
        Log("game saved");
        Answer("save", "saved", true);
        break;
    case SMSG_GAME_LOADED:
        ++m_nLoaded;
        Log("game loaded");
        // The restored player announces its items again, and the hand
        // items sent to the player that is gone get no answer.
        m_Items.clear();
        m_nHandsUnanswered = 0;
        // The world the open casts went to is gone: nothing of it answers
        // them any more. A fire whose shot has not come was saved with the
        // player's weapon about to fire: the restored world fires it once
        // the player has joined again, so it stays open for its shot.
        for (CastOutcome& c : m_Casts) {
            if (c.m_bDone)
                continue;
            if (c.m_bFire && c.m_nShotKind < 0) {
                c.m_bAwaitsRejoin = true;
                c.m_bKeptOverLoad = true;
                c.m_fSent = m_pView->Clock();
            } else {
                CloseOutcome(c, "lost in the load", false);
            }
        }
        // The client data of the save, as this client wrote it. A walk that
        // an exit ended since goes on: the load took the exit back, and the
        // player runs on into the world as at the save (a walk the script
        // stopped stays stopped).
        if (in.String() == kClientDataName && in.Left() >= 2) {
            const uint8_t nFlags = in.U8();
            const uint8_t nYaw = in.U8();
            if (m_bWalkEndedByExit && (nFlags & 1) != 0) {
                m_bWalking = true;
                m_bRunning = (nFlags & 2) != 0;
                m_nWalkYaw = nYaw;
                m_bWalkEndedByExit = false;
                Log("walking again, as at the save");
            }
            if (in.Left() >= 5) {
                const uint32_t nAnswersGiven = in.U32();
                const bool bViewAway = in.U8() != 0;
                RestoreShownState(nAnswersGiven, bViewAway);
            }
        }
        Answer("load", "loaded", true);
        return;
    case SMSG_LOAD_ERROR:
    case SMSG_LOAD_VERSION_ERROR: {
        const bool bVersion = nId == SMSG_LOAD_VERSION_ERROR;
        ++(bVersion ? m_nLoadVersionErrors : m_nLoadErrors);
        Log(bVersion ? "load version error" : "load error");
        Answer("load", bVersion ? "load version error" : "load error", false);
        break;
    }
    case SMSG_COUNTDOWN: OnCountdown(in); break;
    case SMSG_INFO_TEXT: {
        std::string sText = in.String();
        if (in.Left() > 0)
            sText += "' '" + in.String();
        m_InfoTexts.push_back(sText);
        Log("info '" + sText + "'");
        break;
    }
    case SMSG_KEYPAD_OPEN: {
        const ObjHandle hKeypad = in.U32();
        const std::string sType = in.String();
        m_KeypadEvents.push_back("open");
        Log("keypad " + m_pView->NameOf(hKeypad) + " opened (type '" + sType + "')");
        break;
    }
    case SMSG_KEYPAD_ACCEPTED:
    case SMSG_KEYPAD_REJECTED:
        m_KeypadEvents.push_back(nId == SMSG_KEYPAD_ACCEPTED ? "accepted" : "rejected");
        Log("keypad " + m_KeypadEvents.back());
        return;
    case SMSG_DIALOGUE_WINDOW: OnDialogueWindow(in); break;
    case SMSG_MISSION_TEXT: {
        const uint32_t nId = in.U32();
        m_MissionTexts.emplace_back(nId, in.String());
        Log("mission text " + std::to_string(nId) + " '" + m_MissionTexts.back().second + "'");
        break;
    }
    case SMSG_MISSION_FAILED: {
        const uint32_t nText = in.U32();
        if (in.Overran())
            break;
        m_MissionFailures.push_back(nText);
        Log("mission failed " + std::to_string(nText));
        break;
    }
    case SMSG_ACTOR_SPEAKING:
        ++m_nActorSpeaking;
        m_Speakers.push_back(NameOf(in.U32()));
        Log("speaking " + m_Speakers.back());
        break;
    case SMSG_ACTOR_SPEECH_DONE: ++m_nActorSpeechDone; return;
    case SMSG_EXIT_LEVEL: OnExitLevel(in); break;
    case SMSG_JOIN: OnStep(data); return;
    case SMSG_NETGAME: OnNetGame(in); break;
    case SMSG_STRING_TABLE: OnStringTable(in); break;
    case SMSG_STRING_ENTRY: {
        const uint16_t nStringId = in.U16();
        m_TableStrings[nStringId] = in.String();
        break;
    }
    case SMSG_CLEAR_TALENTS:
        ++m_nTalentClears;
        Log("talents cleared");
        break;
    case SMSG_LEVEL_ENDING:
        ++m_nLevelEndings;
        Log("level ending");
        return;
    case SMSG_HAND_STATE:
        m_HandStates.push_back(in.U8());
        if (m_nHandsUnanswered > 0)
            --m_nHandsUnanswered;
        break;
    case SMSG_GUN_HOLSTERED: ++m_nGunHolstered; return;
    case SMSG_ACTION_REFUSED:
        // The server answers every hand item it reads, with its hand state
        // or this refusal; a cast it takes gets no answer, and one it
        // refuses here refuses the hand items after it too. So a refusal
        // while a hand item waits for its answer is that hand item's, and
        // only one beyond them is the newest cast's.
        if (m_nHandsUnanswered > 0)
            --m_nHandsUnanswered;
        else if (CastOutcome* pCast = OpenCast())
            pCast->m_bRefused = true;
        return;
    case SMSG_DAMAGE_EVENT: {
        const ObjHandle hOwner = in.U32();
        CastOutcome::Damage d;
        d.m_nKind = in.U8();
        d.m_nAmount = in.U32();
        d.m_sObject = NameOf(hOwner);
        if (in.Overran())
            break;
        if (CastOutcome* pCast = DamageOutcome(hOwner, d))
            pCast->m_Damage.push_back(d);
        else  // a blow from outside the client's own talents (a character's punch)
            Log("damage event " + d.m_sObject + " kind " + std::to_string(d.m_nKind) + " amount " +
                std::to_string(d.m_nAmount));
        break;
    }
    case SMSG_ACTOR_HEALTH: {
        const std::string sName = NameOf(in.U32());
        in.U8();  // the first value's index
        const uint8_t nMask = in.U8();
        const std::string sHealth = (nMask & 1) != 0 ? std::to_string(in.U16()) : "?";
        const std::string sMax = (nMask & 4) != 0 ? std::to_string(in.U16()) : "?";
        m_HealthReports.push_back(sName + " " + sHealth + " of " + sMax);
        Log("health " + m_HealthReports.back());
        break;
    }
    case SMSG_OBJECT_EVENT: {
        const std::string sName = NameOf(in.U32());
        m_ObjectEvents.push_back(sName + " " + ReadTableString(in));
        Log("object event " + m_ObjectEvents.back());
        break;
    }
    case SMSG_STAT_UPDATE:
        if (CastOutcome* pCast = ActiveOutcome())
            ++pCast->m_nStatUpdates;
        return;
    default: return;
    }
    if (in.Overran())
        m_Problems.push_back("short message " + std::to_string(nId));
}

void TestClient::OnPlayerState(ByteReader& in)
{
    ++m_nPlayerStates;
    m_nServerFrame = in.U32();
    const uint8_t nMask = in.U8();
    auto vector = [&] {
        Vector v{};
        v.x = in.F32();
        v.y = in.F32();
        v.z = in.F32();
        return v;
    };
    if (nMask & PLAYERDIRTY_SPEEDS) {
        in.F32();
        in.F32();
        in.U8();
        vector();
    }
    if (nMask & PLAYERDIRTY_STATUS) {
        in.U8();
        in.U32();
    }
    if (nMask & PLAYERDIRTY_POSITION) {
        m_vPosition = vector();
        m_bHasPosition = true;
        in.U8();
    }
    if (nMask & PLAYERDIRTY_LOCK)
        in.U8();
    if (nMask & PLAYERDIRTY_LOCKFLAG)
        in.U8();
}

void TestClient::OnCountdown(ByteReader& in)
{
    Countdown c;
    c.m_nMode = in.U8();
    if (c.m_nMode == 0)
        c.m_fSeconds = in.F32();
    if (in.Overran())
        return;
    m_Countdowns.push_back(c);
    char text[64];
    if (c.m_nMode == 0)
        std::snprintf(text, sizeof text, "countdown start %.1f s", c.m_fSeconds);
    else
        std::snprintf(text, sizeof text, "countdown stop");
    Log(text);
}

void TestClient::OnExitLevel(ByteReader& in)
{
    Exit e;
    e.m_fMaxKesmir = in.F32();
    e.m_fMaxHealth = in.F32();
    e.m_nFadeout = in.U8();
    e.m_sWorld = in.String();
    e.m_sStartPoint = in.String();
    if (in.Overran())
        return;
    char text[96];
    std::snprintf(text, sizeof text, " (max Kesmir %.1f, max health %.1f, fadeout %u)",
                  e.m_fMaxKesmir, e.m_fMaxHealth, e.m_nFadeout);
    Log("exit level to '" + e.m_sWorld + "' at '" + e.m_sStartPoint + "'" + text);
    // An exit while a load waits for its answer comes from the world the
    // load replaces: the restored world has its own exit to come.
    const bool bLoading = std::any_of(m_Waiting.begin(), m_Waiting.end(),
                                      [](const ScriptAction& w) { return w.m_sAction == "load"; });
    if (bLoading) {
        Log("exit not answered: a load is under way");
        m_Exits.push_back(std::move(e));
        return;
    }
    // The player leaves this world: no more walking into it.
    m_bWalkEndedByExit = m_bWalkEndedByExit || m_bWalking;
    m_bWalking = false;
    if (m_bAnswerExit && !e.m_sWorld.empty()) {
        const float maxima[2] = {e.m_fMaxKesmir, e.m_fMaxHealth};
        SendStartWorld(e.m_sWorld, e.m_sStartPoint, &maxima);
        e.m_bAnswered = true;
        Log("start " + e.m_sWorld + " at '" + e.m_sStartPoint + "'");
    }
    m_Exits.push_back(std::move(e));
}

// A word count, then that many strings -> false when the list passes the
// end of the message.
bool TestClient::ReadNameList(ByteReader& in, std::vector<std::string>* pOut)
{
    const uint16_t n = in.U16();
    for (uint16_t i = 0; i < n && !in.Overran(); ++i)
        pOut->push_back(in.String());
    return !in.Overran();
}

void TestClient::RefuseStep(uint8_t nStep, const std::string& sWhy)
{
    m_Problems.push_back("join step " + JoinStepName(nStep) + " refused: " + sWhy);
    Log(m_Problems.back());
}

void TestClient::OnStep(const std::vector<uint8_t>& data)
{
    if (data.empty()) {
        m_Problems.push_back("empty join message");
        return;
    }
    ByteReader in(data);
    const uint8_t nStep = in.U8();
    m_Steps.push_back(nStep);
    if (nStep == JOINSTEP_KEEPALIVE) {
        // Once a second: only the first is reported.
        if (m_nKeepAlives++ == 0)
            Log("join step KEEPALIVE (further ones not reported)");
    } else {
        Log("join step " + JoinStepName(nStep));
    }
    switch (nStep) {
    case JOINSTEP_ACCEPTED: AnswerWithHello(); break;
    case JOINSTEP_SEND_TALENTS:
        if (m_bAnswer)
            SendTalents();
        break;
    case JOINSTEP_TALENT_DEF: {
        const uint16_t nId = in.U16();
        const uint32_t nLength = in.U32();
        // The text is read only when all of it is there.
        if (in.Overran() || !in.HasLeft(nLength))
            return RefuseStep(nStep, "a text of " + std::to_string(nLength) + " bytes announced, " +
                                         std::to_string(in.Left()) + " left");
        std::string sText(nLength, '\0');
        in.Data(sText.data(), sText.size(), nLength);
        m_Defs.emplace_back(nId, sText);
        if (m_bAnswer)
            Send(JOINREQ_ACK);
        break;
    }
    case JOINSTEP_UPLOAD_TALENT: {
        const std::string sName = in.String();
        if (in.Overran())
            return RefuseStep(nStep, "its talent name passes the end of the message");
        m_UploadRequests.push_back(sName);
        const auto it = m_Uploads.find(sName);
        if (m_bAnswer)
            SendUpload(it != m_Uploads.end() ? it->second : std::string());
        break;
    }
    case JOINSTEP_TALENT_NAMES: {
        std::vector<std::string> names;
        if (!ReadNameList(in, &names))
            return RefuseStep(nStep, "its name list passes the end of the message");
        m_Refused.insert(m_Refused.end(), names.begin(), names.end());
        if (m_bAnswer)
            Send(JOINREQ_LIST_ACK);
        break;
    }
    case JOINSTEP_RULES:
        m_nRulesDeck = in.U16();
        m_nRulesHealth = in.U32();
        m_nRulesKesmir = in.U32();
        if (m_bAnswer)
            SendNames(JOINREQ_SETUP, m_Setup, true);
        break;
    case JOINSTEP_STRING_LIST: {
        // The one step whose strings are C strings: word count, then
        // NUL-terminated texts (zero bytes follow).
        const uint16_t n = in.U16();
        m_StringList.clear();
        for (uint16_t i = 0; i < n && in.Left() > 0; ++i)
            m_StringList.push_back(in.CString());
        if (m_bAnswer)
            Send(JOINREQ_FINISH);
        break;
    }
    case JOINSTEP_READY:
        m_bReady = true;
        for (CastOutcome& c : m_Casts)
            c.m_bAwaitsRejoin = false;
        break;
    case JOINSTEP_FAILED:
        m_Failures.push_back(in.U32());
        m_bReady = false;
        m_bHelloAfterFailure = true;
        Log("join failed, reason " + std::to_string(m_Failures.back()));
        break;
    case JOINSTEP_KEEPALIVE:
        if (m_bAnswer && m_bAnswerKeepAlive)
            Send(JOINREQ_KEEPALIVE);
        break;
    case JOINSTEP_DECK_NAMES: {
        std::vector<std::string> names;
        if (!ReadNameList(in, &names))
            return RefuseStep(nStep, "its name list passes the end of the message");
        m_DeckNames = std::move(names);
        if (m_bAnswer)
            SendNames(JOINREQ_DECK, m_DeckForReentry, false);
        break;
    }
    case JOINSTEP_HELLO:
        // The handshake starts again; after a failure the server waits for
        // the client's HELLO.
        m_bReady = false;
        m_nHandsUnanswered = 0;
        if (m_bHelloAfterFailure) {
            m_bHelloAfterFailure = false;
            AnswerWithHello();
        } else {
            // A world start (a load among them, or a level started again
            // after a refused load): the player that enters it announces
            // its items anew.
            m_Items.clear();
        }
        break;
    default: break;  // RESYNC and unknown steps need no answer
    }
    if (in.Overran())
        m_Problems.push_back("short join message, step " + JoinStepName(nStep));
}

}  // namespace testclient
