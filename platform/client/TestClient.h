#pragma once
// The test client: a stand-in for the game's client on top of a link
// (ClientEnd.h: an engine's in-process link or the network) and the protocol
// library (Protocol/). It reads what the server sent (plain messages and
// large messages in chunk runs), records it, answers the join handshake as a
// game client does, and follows a script of timed actions. The engine knows
// nothing of any of this: the client only reads and writes its link, and
// learns the clock and the objects' names from its view.
//
//     const ClientHandle h = eng.ConnectClient();   // enters when a level runs
//     testclient::TestClient client(eng, h);
//     client.SetScript(script);                     // optional
//     for (...) { client.Pump(); eng.RunFrame(); }
//
// Out of process (zclient): TestClient client(ownClockView, netLink, 1).
//
// Answers per step (step received -> request sent):
//   ACCEPTED -> HELLO (version, address, level check)
//   SEND_TALENTS -> TALENTS (deck count, known names, "")
//   TALENT_DEF -> ACK        UPLOAD_TALENT -> UPLOAD (its text or empty)
//   TALENT_NAMES -> LIST_ACK RULES -> SETUP (setup names, character, skin, name)
//   STRING_LIST -> FINISH    KEEPALIVE -> KEEPALIVE (unless switched off)
//   DECK_NAMES -> DECK (the re-entry deck)
//   the first HELLO after a FAILED -> HELLO, as to ACCEPTED
//   other HELLOs, READY, FAILED, RESYNC: recorded, no answer
// A HELLO starts the handshake again (after every world change, a load
// among them): the client is not ready until the next READY. As the game's
// client does, it answers the HELLO that follows a failure, so that the
// join goes on without a world change.
//
// Other messages it answers: an exit (SMSG_EXIT_LEVEL) stops the walk and,
// as the game's client does, asks for the destination world at the start
// point the exit names, with the maxima it announced (CMSG_START_WORLD);
// m_bAnswerExit off only records it. An exit without a destination world
// is recorded and not answered. A dialogue window that opens
// (SMSG_DIALOGUE_WINDOW) is answered one frame later with the next answer
// the script queued ("dialogue ..."): CMSG_DIALOGUE_CHOICE or
// CMSG_DIALOGUE_CLOSE (the load of a save gives again the answers given
// since it); mission texts and speakers are recorded, and the client reports
// when its view point leaves its player (a camera), moves on by 50 units,
// and comes back (a load starts from the view as at its save).
//
// Script actions are reported back as they finish (TakeFinished): at once
// for those that wait for nothing, at their answer for save and load.
// A cast waits for what comes back (see CastOutcome).
#include "ClientEnd.h"
#include "ClientScript.h"

#include "Protocol/LargeMessage.h"
#include "Protocol/WireBytes.h"

#include <engine/Engine.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testclient {

class TestClient {
public:
    TestClient(engine::Engine& eng, ClientHandle hClient);
    // A client on a link of its own (a network link) with its view (out of
    // process, OwnClockView); nNumber names it in its lines.
    TestClient(ClientView& view, std::shared_ptr<LinkEnd> pLink, uint32_t nNumber);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // ---- What the client says -------------------------------------------
    std::string m_sVersion;  // the protocol's version text
    uint32_t m_dwAddress = 0x0100007F;
    uint32_t m_dwLevelCheck = 0;
    uint16_t m_nDeckCount = 0;                     // the first names that go into the deck
    std::vector<std::string> m_Known;              // talents the client holds
    std::map<std::string, std::string> m_Uploads;  // name -> definition text to upload
    std::vector<std::string> m_Setup;              // names of JOINREQ_SETUP
    std::vector<std::string> m_DeckForReentry;     // names of JOINREQ_DECK
    uint8_t m_nCharacter = 3;
    uint8_t m_nSkin = 1;
    std::string m_sPlayerName = "Tester";
    bool m_bAnswer = true;  // answer the steps at all
    bool m_bAnswerKeepAlive = true;
    bool m_bAnswerExit = true;  // answer SMSG_EXIT_LEVEL with CMSG_START_WORLD
    // In a multiplayer game the client sends the level check of the running
    // world's file with its HELLO and reads table strings (a word id, the
    // text only after STRTAB_NONE).
    bool m_bMultiplayer = false;
    // A client over the network hears the running world's name on the
    // engine's channel, which is not ordered with the join's steps: while
    // this is set (the host program sets it until the first name arrives),
    // a HELLO the client owes waits for WorldNameArrived, so that a lost and
    // resent name does not make it answer with the level check 0 (and fail
    // its join). The server's step time-out ends a wait for a name that
    // never comes.
    bool m_bWorldNameAwaited = false;

    // ---- What the client got ----------------------------------------------
    // The string table: ids from SMSG_STRING_TABLE and SMSG_STRING_ENTRY.
    std::map<uint16_t, std::string> m_TableStrings;
    size_t m_nStringTables = 0;  // SMSG_STRING_TABLE messages
    // SMSG_NETGAME: every message as its report line, in order; the level
    // endings (SMSG_LEVEL_ENDING).
    std::vector<std::string> m_NetGame;
    size_t m_nLevelEndings = 0;
    size_t m_nTalentClears = 0;                            // SMSG_CLEAR_TALENTS received
    std::vector<uint8_t> m_Steps;                          // every JOINSTEP code, in order
    std::vector<uint32_t> m_Failures;                      // reasons of JOINSTEP_FAILED
    std::vector<std::pair<uint16_t, std::string>> m_Defs;  // TALENT_DEF: string id, text
    std::vector<std::string> m_UploadRequests;
    std::vector<std::string> m_Refused;  // every name of every TALENT_NAMES
    std::vector<std::string> m_StringList;
    std::vector<std::string> m_DeckNames;
    uint16_t m_nRulesDeck = 0;
    uint32_t m_nRulesHealth = 0;
    uint32_t m_nRulesKesmir = 0;
    bool m_bReady = false;
    // A FAILED came and the HELLO after it has not yet been answered.
    bool m_bHelloAfterFailure = false;
    std::string m_sServerVersion;
    std::vector<std::string> m_ConsoleTexts, m_ChatTexts;
    std::vector<uint8_t> m_WorldErrors;
    std::vector<std::string> m_Problems;  // what the client could not read
    // The player's messages.
    // Names of SMSG_ADD_ITEM, in order, since the last world start or load
    // (the player entering a world announces its items again).
    std::vector<std::string> m_Items;
    std::vector<std::string> m_TalentsPickedUp;  // keys of SMSG_TALENT_PICKED_UP, in order
    size_t m_nPlayerStates = 0;                  // SMSG_PLAYER_STATE messages
    uint32_t m_nServerFrame = 0;                 // the last server frame they carried
    bool m_bHasPosition = false;                 // a state with the position came
    Vector m_vPosition{};                        // its position
    std::vector<uint8_t> m_HandStates;           // items of SMSG_HAND_STATE, in order
    size_t m_nGunHolstered = 0;                  // SMSG_GUN_HOLSTERED messages
    size_t m_nShots = 0;                         // shot effects (9) seen
    // What the client saw of characters: who speaks (SMSG_ACTOR_SPEAKING),
    // the health values (SMSG_ACTOR_HEALTH, "<name> <health> of <max>", a
    // value the message lacks as "?") and object events (SMSG_OBJECT_EVENT,
    // "<name> <event>"), in order.
    std::vector<std::string> m_Speakers, m_HealthReports, m_ObjectEvents;
    std::map<ObjHandle, std::string> m_KnownNames;
    size_t m_nSaved = 0, m_nLoaded = 0, m_nLoadErrors = 0, m_nLoadVersionErrors = 0;
    // The level's messages.
    struct Countdown {
        uint8_t m_nMode = 0;      // 0 start, 1 stop
        float m_fSeconds = 0.0f;  // with a start only
    };
    std::vector<Countdown> m_Countdowns;  // SMSG_COUNTDOWN, in order
    // SMSG_INFO_TEXT: the picture (and the sound, quoted), in order.
    std::vector<std::string> m_InfoTexts;
    // "open", "accepted", "rejected": the keypad messages, in order.
    std::vector<std::string> m_KeypadEvents;
    struct Exit {
        float m_fMaxKesmir = 0.0f, m_fMaxHealth = 0.0f;
        uint8_t m_nFadeout = 0;
        std::string m_sWorld, m_sStartPoint;
        bool m_bAnswered = false;  // CMSG_START_WORLD went out for it
    };
    std::vector<Exit> m_Exits;  // SMSG_EXIT_LEVEL, in order
    // The dialogue: windows that opened (SMSG_DIALOGUE_WINDOW with an id),
    // closes (id 0), the answers sent, mission texts, speakers.
    struct DialogueWindow {
        uint32_t m_nId = 0;
        std::string m_sSpeaker;
        uint8_t m_bMore = 0;
        std::string m_sDecisions;
    };
    std::vector<DialogueWindow> m_DialogueWindows;
    size_t m_nDialogueCloses = 0;
    std::vector<std::string> m_DialogueAnswersSent;  // DialogueAnswer::Describe, in order
    std::vector<std::pair<uint32_t, std::string>> m_MissionTexts;
    std::vector<uint32_t> m_MissionFailures;  // text ids of SMSG_MISSION_FAILED, in order
    size_t m_nActorSpeaking = 0, m_nActorSpeechDone = 0;
    // The view point: whether it has left the client's player (a camera
    // holds it) and how often that happened.
    bool m_bViewAway = false;
    size_t m_nViewLeftPlayer = 0;

    // What a script action came to.
    struct ActionOutcome {
        ScriptAction m_Action;
        std::string m_sResult;  // "sent", "saved", "loaded", "load error", ...
        bool m_bOk = true;
    };
    // The actions finished since the last call, in the order they finished.
    std::vector<ActionOutcome> TakeFinished();
    // Actions still waiting for their answer.
    size_t WaitingActions() const { return m_Waiting.size(); }
    // Seconds of one input record (the engine's frame time by default).
    float m_fInputSeconds = 0.0f;

    // What came back for one script action "cast": the refusal, the special
    // effects (talent cast 11, phase 12, resolution 14, death 18), the damage
    // events (object name, kind, amount; a health loss only of its target)
    // and the stat updates. A cast is
    // done at its refusal, at the talent's resolution, or 5 s after it was
    // sent; its action then finishes with Describe as its result.
    // A "fire" is one too, with no talent: done at its shot (with the
    // damage it did) and described by the shot's hit kind. Several may be
    // open at once, each finishing its own action. A load finishes every
    // cast still open as "lost in the load"; a fire still waiting for its
    // shot stays open, since the restored world fires it once the player has
    // joined again: until then nothing that comes is its own, and its wait
    // starts again at the load. One whose shot has not come when the next
    // fire goes out, or by the end of its wait, ends "lost in the load".
    struct CastOutcome {
        ScriptAction m_Action;  // the action this answers
        std::string m_sTalent, m_sTarget;
        ObjHandle m_hTarget = 0;  // the target as seen when it went out, 0 none
        bool m_bFire = false;
        int m_nShotKind = -1;  // hit kind of the shot effect, -1 none yet
        double m_fSent = 0.0;  // when its wait began: sent, or the load it outlived
        bool m_bKeptOverLoad = false;  // open at a load that it outlived
        bool m_bAwaitsRejoin = false;  // kept over a load, the player not joined again yet
        bool m_bRefused = false;
        bool m_bDone = false;
        std::vector<uint8_t> m_Effects;
        struct Damage {
            std::string m_sObject;
            uint8_t m_nKind = 0;
            uint32_t m_nAmount = 0;
        };
        std::vector<Damage> m_Damage;
        size_t m_nStatUpdates = 0;
        // One line: "refused", or the effects, damage and stats that came.
        std::string Describe() const;
    };
    std::vector<CastOutcome> m_Casts;

    size_t CountSteps(uint8_t nStep) const;
    // The level check value of the running world's file (found through the
    // engine's resource folders), 0 when none runs or it cannot be read (the
    // reason logged).
    uint32_t RunningLevelCheck();
    // A table string as the server wrote it.
    std::string ReadTableString(ByteReader& in) const;
    ClientHandle Handle() const { return m_hClient; }  // 0 on a link of its own
    // The number its lines carry, kept after the server let it go.
    uint32_t Number() const { return m_nNumber; }
    bool LinkClosed() const { return m_pLink == nullptr || m_pLink->Closed(); }

    // Where the client reports what happens (join steps, failures, script
    // actions), one line each: "client <number>: <seconds> s: <what>".
    void SetLog(std::function<void(const std::string&)> log) { m_Log = std::move(log); }
    // The script's actions run in Pump once the engine's clock reaches their time.
    void SetScript(ClientScript script);
    bool ScriptDone() const { return m_nNextAction >= m_Script.m_Actions.size(); }

    // Runs the due script actions, then reads and answers everything that
    // arrived since the last call. Answers go out through the link and reach
    // the server at its next frame.
    void Pump();
    // The running world's name arrived (see m_bWorldNameAwaited): a HELLO
    // that waited for it goes out now.
    void WorldNameArrived();
    // Sets the client up as one over the network (zclient, the load
    // program): a multiplayer game whose HELLO waits for the running world's
    // name, its player named sName.
    void JoinOverNetwork(const std::string& sName);

    // ---- Sending (tests use these directly too) ------------------------------
    // A join request: code, then the payload the caller writes.
    void Send(uint8_t nRequest, const std::function<void(ByteWriter&)>& fill = nullptr);
    // A message of any length: plain while it fits an engine message, else as
    // a CMSG_LARGE_CHUNK run carrying nId.
    void SendMessage(uint8_t nId, const std::vector<uint8_t>& data);
    void SendChunks(uint8_t nId, const std::vector<uint8_t>& data);
    void SendHello();
    // The answer to ACCEPTED and to the HELLO after a failure: in a
    // multiplayer game with the running world's level check.
    void AnswerWithHello();
    bool m_bHelloAwaitsWorld = false;  // a HELLO owed, waiting for the world's name
    void SendTalents();
    void SendUpload(const std::string& sText);
    void SendNames(uint8_t nRequest, const std::vector<std::string>& names, bool bSetupTail);
    void SendStartWorld(const std::string& sWorld);
    // The same at a named start point; with pMaxima (Kesmir, health) the
    // maxima the player keeps into the new world; on a difficulty level.
    void SendStartWorld(const std::string& sWorld, const std::string& sStartPoint,
                        const float (*pMaxima)[2], uint32_t nDifficulty = 1);
    // CMSG_PLAYER_ACTION 2: cast the talent at the object (0 = none) and point.
    void SendCast(const std::string& sTalent, ObjHandle hTarget, const Vector& vPoint);
    // CMSG_PLAYER_ACTION 4: fire the gun at the object (0 = none) and point.
    void SendFire(ObjHandle hTarget, const Vector& vPoint);
    // One CMSG_PLAYER_UPDATE record: its flags, the yaw byte with
    // INPUT_DIRECTION, the last server frame with INPUT_FRAME (when one came).
    void SendInput(uint8_t nFlags, uint8_t nYaw);

private:
    void Log(const std::string& sWhat);
    void RunAction(const ScriptAction& action);
    void OnMessage(uint8_t nId, const std::vector<uint8_t>& data);
    void OnStep(const std::vector<uint8_t>& data);
    void OnPlayerState(ByteReader& in);
    void OnCountdown(ByteReader& in);
    void OnExitLevel(ByteReader& in);
    void OnNetGame(ByteReader& in);
    void OnStringTable(ByteReader& in);
    // A join step whose field passes the end of its message: the step is
    // refused (not answered, nothing of it kept) and the problem recorded.
    void RefuseStep(uint8_t nStep, const std::string& sWhy);
    static bool ReadNameList(ByteReader& in, std::vector<std::string>* pOut);
    // The object a script names: "client:<number>" is that client's player,
    // anything else the first object of the name.
    ObjHandle FindTarget(const std::string& sName);
    // Ends the oldest waiting action named sAction (or any waiting one with
    // an empty name) with its result.
    void Answer(const char* sAction, const std::string& sResult, bool bOk);
    void Finish(const ScriptAction& a, const std::string& sResult, bool bOk);

    // What each script action does (walk, stop, save, load, ...): one row each.
    struct ActionHandler {
        const char* m_sName;
        void (TestClient::*m_pfnRun)(const ScriptAction&);
    };
    static const ActionHandler s_Handlers[];
    void ActStart(const ScriptAction& a);
    void ActText(const ScriptAction& a);
    void ActFlags(const ScriptAction& a);
    // observer, talk: the switch byte (1 on, 0 off) in its message.
    void ActSwitch(const ScriptAction& a);
    void ActWalk(const ScriptAction& a);
    void ActStop(const ScriptAction& a);
    void ActSave(const ScriptAction& a);
    void ActLoad(const ScriptAction& a);
    // "cast <talent> <object name> [x y z]": the object's handle is the
    // engine's (a real client knows the handles of what it sees).
    void ActCast(const ScriptAction& a);
    // "hand <item>": CMSG_HAND_ITEM, done at once.
    void ActHand(const ScriptAction& a);
    // "fire <object name> [x y z]": CMSG_PLAYER_ACTION 4 at the object.
    void ActFire(const ScriptAction& a);
    // "talkto <name>" and "watch <name>": the object message (18 or 16) to
    // the first object of the name through the player.
    void ActObjectMessage(const ScriptAction& a);
    // CMSG_OBJECT_MESSAGE with the id to the first object named by the
    // action's words, as a player does; done at once (failed without one).
    void SendToNamed(const ScriptAction& a, uint8_t nMessageId);
    // The object's name (also of one gone since its name was seen), or
    // "object <handle>".
    std::string NameOf(ObjHandle hObject);
    // "use <object name>": CMSG_OBJECT_MESSAGE with the object's handle and
    // OBJMSG_ACTIVATE, as a player uses something; done at once.
    void ActUse(const ScriptAction& a);
    // "dialogue <answer>": queued for the next window that opens.
    void ActDialogue(const ScriptAction& a);
    // Answers the window that opened a frame ago from the queued answers.
    void AnswerDialogue();
    void OnDialogueWindow(ByteReader& in);
    // Reports the view point when it leaves the player, moves on, or returns.
    void WatchViewPoint();
    // At a load: what the client showed at the save (the dialogue answers
    // given by then, the view point away from the player) holds again.
    void RestoreShownState(uint32_t nAnswersGiven, bool bViewAway);
    // "keypad <object> <entry>" and "keypad-done <object>": CMSG_OBJECT_MESSAGE
    // with KEYPADMSG_ENTRY and the entry, or KEYPADMSG_DONE; done at once.
    void ActKeypad(const ScriptAction& a);
    // Starts watching the effects and messages that answer a cast or fire.
    void OpenOutcome(CastOutcome outcome, const ScriptAction& a);
    // Gathers the special effects since the last call into the open casts
    // and fires and answers each that is done.
    void WatchCast();
    // Records every object's special effect and every point effect that
    // came since the last scan; with bAttribute into the open actions (a
    // shot to the oldest fire still waiting for one, a talent's stage to
    // the newest open cast, anything else to the action last seen active).
    void ScanEffects(bool bAttribute);
    // The newest action sent when it is still open, else none.
    CastOutcome* OpenCast();
    // The newest open cast or fire (with bCastsOnly: cast).
    CastOutcome* NewestOpen(bool bCastsOnly);
    // The open action that last saw something of its own, else the newest open.
    CastOutcome* ActiveOutcome();
    // The open action a damage event belongs to, else none (a blow from
    // outside): a health loss only to an action at the object that lost it.
    CastOutcome* DamageOutcome(ObjHandle hOwner, const CastOutcome::Damage& d);
    // Marks the outcome as the one last active -> the outcome.
    CastOutcome* Attribute(CastOutcome* pOutcome);
    // Marks the outcome done and finishes exactly its own waiting action.
    void CloseOutcome(CastOutcome& c, const std::string& sResult, bool bOk);
    // Finishes the first waiting action that matches.
    void FinishWaiting(const std::function<bool(const ScriptAction&)>& match,
                       const std::string& sResult, bool bOk);

    std::unique_ptr<ClientView> m_pOwnView;  // the engine's view it made itself
    ClientView* m_pView;
    ClientHandle m_hClient;
    uint32_t m_nNumber;
    std::shared_ptr<LinkEnd> m_pLink;
    LargeChunkState m_Chunks;
    std::function<void(const std::string&)> m_Log;
    ClientScript m_Script;
    size_t m_nNextAction = 0;
    size_t m_nKeepAlives = 0;
    // The engine keeps the last special effect with each object instead of
    // sending it; the client reads it there, as a real client sees the
    // effects on the objects it draws (one look per frame).
    std::map<ObjHandle, std::vector<uint8_t>> m_SeenEffects;
    uint64_t m_nEffectsRecordedSeen = 0;  // the engine's effect count at the last look
    size_t m_nLastActive = SIZE_MAX;      // index in m_Casts
    bool m_bRecording = false;
    bool m_bWalking = false, m_bRunning = false;
    bool m_bWalkEndedByExit = false;  // an exit, not the script, ended the last walk
    double m_fLastInputClock = -1.0;
    uint8_t m_nWalkYaw = 0;
    std::vector<ActionOutcome> m_Finished;
    std::vector<ScriptAction> m_Waiting;            // save and load until their answer
    std::vector<DialogueAnswer> m_DialogueAnswers;  // queued, used in order
    size_t m_nNextDialogueAnswer = 0;
    bool m_bWindowToAnswer = false;  // a window opened since the last pump
    size_t m_nHandsUnanswered = 0;   // hand items sent, their answer not yet come
    uint32_t m_nWindowToAnswer = 0;
    Vector m_vViewLogged{};  // the view point of the last report
};

}  // namespace testclient
