#pragma once
// CinematicTrigger: the level designer's scripted scene. Switched on ("ON",
// or StartOn at its first update) it turns on a camera of its own (made at
// its creation, "<name>__CAMERA"), starts a key framer that flies that
// camera along a path of keys, and plays up to twenty dialogue lines one
// after the other, each spoken by a named character after a delay,
// optionally in the client's dialogue window with decisions for the player
// and scripted replies. It sends trigger texts at the start and end of the
// scene, before or after each line and after each reply, and it stops once
// its dialogue is over and its camera path has ended.
//
// A slot's line text: the line proper (a number, "#" and a number for a
// windowed line, or a sound file), optionally "*" for a quick line, then
// optionally a blank and the talk animation. A speaker text may add a blank
// and a title shown in the window. Replies hold one statement per decision:
// "<speaker> <line>", "NONE", or "Cinematic <name>" (another scene takes
// over).
//
// The player's phone call starts a named scene with "ON" and ends the call
// once m_bDialogueDone is set; spoken lines that want the dialogue window
// ask which scene keeps it (HasPriorityOver) and stop the loser (Stop).
// Both reach this class through g_ActorDialogueHooks, which this file fills.
#include "Framework/BaseClass.h"

#include <engine/EngineTypes.h>

#include <cstdint>
#include <string>

class CActor;
class Camera;
class CKeyFramer;

constexpr int kCinematicSlots = 20;

class CinematicTrigger : public BaseClass {
public:
    CinematicTrigger();
    // Removes its camera and key framer and frees every text.
    ~CinematicTrigger() override;

    // The scene of a handle, or null when the object is none or its class
    // does not derive from "CinematicTrigger".
    static CinematicTrigger* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Reads the properties (and makes the camera and the key framer when
    // asked) -> false only without an engine.
    bool ReadProps(CObjectCreateRecord* pRecord);
    void CreateCamera(CObjectCreateRecord* pRecord);
    void CreateKeyFramer(CObjectCreateRecord* pRecord);

    // "ON", "OFF" (when it may be skipped), "CAMERA w..", "KEYFRAMER w..".
    void HandleTriggerMsg(ObjHandle hSender, const char* sText);
    // Starts a run; nothing while running or while the first player is dead.
    void Start();
    // Ends a run -> 0 when none ran. A one-time-only scene removes itself.
    uint8_t Stop();
    // The step of every update while running.
    void Update();
    // Advances the dialogue sequence -> true while it still runs.
    bool UpdateDialogue();
    // Speaks the line of the current slot (0) or the reply to a decision ->
    // true when a line started.
    bool PlayLine(uint8_t nChoice);
    // The player's answer in the dialogue window (the window has already
    // dropped this scene as its owner).
    bool OnChoice(uint8_t nChoice, uint32_t nLineId);
    // Whether this scene keeps the dialogue window against the other: the
    // one with more slots that send trigger texts, then the one with
    // decisions, then the one with a key framer, then the one with a camera.
    int HasPriorityOver(const CinematicTrigger* pOther) const;

    // The first character (class derived from "CActor") of that name; 0
    // when none.
    ObjHandle FindSpeaker(const char* sName) const;
    static bool IsActor(ObjHandle hObject);
    void SetSpeaker(ObjHandle hSpeaker);
    void SendLineTrigger();
    void SendReplyTrigger(uint8_t nChoice);
    int CountTriggerSlots() const;
    bool HasDecisions() const;
    bool HasKeyFramer() const { return m_hKeyFramer != 0; }
    bool HasCamera() const { return m_hCamera != 0; }
    void OnLinkBroken(ObjHandle hObject);
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);

    // The owned objects and the speaker, resolved with a class check (null
    // when gone or of another class).
    Camera* GetCamera() const;
    CKeyFramer* GetKeyFramer() const;
    static CActor* ActorOf(ObjHandle hObject);

    float m_fDelay[kCinematicSlots];
    TextHandle m_hstrDialogue[kCinematicSlots];
    TextHandle m_hstrWhoPlaysDialogue[kCinematicSlots];
    TextHandle m_hstrStartDialogueTriggerTarget[kCinematicSlots];
    TextHandle m_hstrStartDialogueTriggerMsg[kCinematicSlots];
    TextHandle m_hstrDecisions[kCinematicSlots];
    TextHandle m_hstrReplies[kCinematicSlots];
    TextHandle m_hstrRepliesTriggerTarget[kCinematicSlots];
    TextHandle m_hstrRepliesTriggerMsg[kCinematicSlots];
    uint8_t m_bWindow[kCinematicSlots];
    uint8_t m_bRunning;
    uint8_t m_bCreateCamera;
    uint8_t m_bCreateKeyFramer;
    uint8_t m_bStartOn;
    uint8_t m_bOneTimeOnly;
    uint8_t m_bCanSkip;
    uint8_t m_bAllWindows;
    // The dialogue sequence of the current run has ended.
    uint8_t m_bDialogueDone;
    uint8_t m_bPreSend;
    uint8_t m_nPendingChoice;  // decision just chosen (1-based); 0 none
    uint8_t m_nReplyChoice;    // decision whose reply is being spoken; 0 none
    uint8_t m_nLine;           // current slot 0..19; 20 = none left
    float m_fNextLineTime;     // game time the slot's line is due; < 0 none
    ObjHandle m_hSpeaker;      // watched
    ObjHandle m_hSpeaker2;     // watched, set with m_hSpeaker
    ObjHandle m_hCamera;       // watched
    ObjHandle m_hKeyFramer;    // watched
    TextHandle m_hstrCleanUpTriggerTarget;
    TextHandle m_hstrCleanUpTriggerMsg;
    TextHandle m_hstrDialogueDoneTriggerTarget;
    TextHandle m_hstrDialogueDoneTriggerMsg;
    TextHandle m_hstrDialogueStartTriggerTarget;
    TextHandle m_hstrDialogueStartTriggerMsg;

private:
    // The text of a handle ("" for none).
    static const char* TextOf(TextHandle hText);
    // Sends the pair by name when both texts exist.
    void SendPair(TextHandle hTarget, TextHandle hMsg);
    // Statement n (1-based) of a text, its words split; false when the
    // text has fewer statements.
    static bool FindStatement(const char* sText, int nStatement, CWordList* pWords);
    float AdvanceTime(bool bQuick) const;
    void StopSpeaker(ObjHandle& rhSpeaker);
    void Watch(ObjHandle hObject);
    void Unwatch(ObjHandle hObject);
    void SendWordsTo(ObjHandle hTarget, const CWordList& words);
};

DECLARE_CLASS_RECORD(CinematicTrigger);
