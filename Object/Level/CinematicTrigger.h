#pragma once
// CinematicTrigger: the level designer's scripted scene. The trigger text
// "ON" starts a run (not while one runs, nor while the first player is
// dead) and clears the dialogue-done flag; "OFF" stops it when the scene may
// be skipped. A run ends once its dialogue sequence is over; a scene without
// dialogue lines is over at its first update. A one-time-only scene removes
// itself when it stops.
//
// The player's phone call starts a named scene with "ON" and ends the call
// once m_bDialogueDone is set; spoken lines that want the dialogue window
// ask which scene keeps it (HasPriorityOver) and stop the loser (Stop).
// Both reach this class through g_ActorDialogueHooks, which this file fills.
#include "Framework/BaseClass.h"

#include <engine/EngineTypes.h>

#include <cstdint>

class CinematicTrigger : public BaseClass {
public:
    CinematicTrigger();
    ~CinematicTrigger() override;

    // The scene of a handle, or null when the object is none or its class
    // does not derive from "CinematicTrigger".
    static CinematicTrigger* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // The trigger words of a text, statement by statement: "ON", "OFF".
    void HandleTriggerMsg(ObjHandle hSender, const char* sText);
    // Starts a run; nothing while running or while the first player is dead.
    void Start();
    // Ends a run -> 0 when none ran. A one-time-only scene removes itself.
    uint8_t Stop();
    // The step of every update while running.
    void Update();
    // Advances the dialogue sequence -> true while it still runs.
    bool UpdateDialogue();
    // Whether this scene keeps the dialogue window against the other: the
    // one with more slots that send trigger texts, then the one with
    // decisions, then the one with a key framer, then the one with a camera.
    int HasPriorityOver(const CinematicTrigger* pOther) const;

    // What the priority rule compares; a scene without dialogue slots,
    // camera or key framer has none of them.
    int CountTriggerSlots() const { return 0; }
    bool HasDecisions() const { return false; }
    bool HasKeyFramer() const { return false; }
    bool HasCamera() const { return false; }

    uint8_t m_bRunning;
    uint8_t m_bOneTimeOnly;
    uint8_t m_bCanSkip;
    // The dialogue sequence of the current run has ended.
    uint8_t m_bDialogueDone;

private:
    void ReadProps();
};

DECLARE_CLASS_RECORD(CinematicTrigger);
