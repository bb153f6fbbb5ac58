#pragma once
// CDialogueWindow: the server side of the client's dialogue window. A level
// has exactly one: the server shell removes it before each world starts and
// creates it after all the world's objects exist. A spoken line that asks
// for the window opens it; it stays open until the player continues,
// chooses or closes it, and the answer goes back to the line's owner (a
// cinematic trigger or an AI character). A saved game keeps the open
// window: the restored window takes the place of the one the world start
// made and shows itself to the clients again.
#include "Protocol/MessageIds.h"
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>

// The window goes to all clients as SMSG_DIALOGUE_WINDOW: open (dword id,
// string speaker, byte more, string decisions) or closed (dword 0).
class CDialogueWindow : public CQelBase {
public:
    CDialogueWindow();
    ~CDialogueWindow() override;

    // Clears a watched owner that goes away, gives a precreate record of
    // type 0 this object's type, and passes everything on to BaseClass;
    // saves and loads the open window after BaseClass's part.
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // 0 when already enabled; otherwise clears the owners and the open id,
    // marks the window enabled and returns 1.
    int Enable();
    // Clears the enabled mark.
    void Disable();
    bool IsOpen() const { return m_nOpenId != 0; }
    // Opens the window for a spoken line of an AI character or a cinematic
    // trigger: the owner is watched and kept with the value, the id stored,
    // and the open form (id, speaker, more, decisions) goes to all clients
    // (null texts as ""). Always 1; callers open only a window that is not open.
    int OpenForAI(uint32_t nId, ObjHandle hOwner, uint8_t bMore, const char* sSpeaker,
                  const char* sDecisions, int32_t nValue);
    int OpenForCinematic(uint32_t nId, uint8_t bMore, const char* sSpeaker, const char* sDecisions,
                         ObjHandle hCinematic, int32_t nValue);
    // Ends the open window: a cinematic owner is released and stopped
    // (whatever its CanSkip), an AI owner gets StopDialogue with the value
    // and is released; the close form goes to all clients and the open id
    // becomes 0.
    void Close();
    // The player's answer to window nId: a stale id is ignored; otherwise
    // the window is marked closed, a cinematic owner is released and gets
    // the choice (CinematicTrigger::OnChoice), an AI owner's line ends with
    // StopDialogue (value). The client closed its window itself, so no close
    // message is sent.
    void OnChoice(uint32_t nId, uint8_t nChoice, uint32_t nLineId);
    // Whether a close request of the client counts: only the client the
    // open window was shown to may close it for everyone.
    bool IsShownTo(ClientHandle hClient) const;

    int32_t m_bEnabled;
    ObjHandle m_hCinematicOwner;  // the cinematic trigger whose line holds the window (watched)
    ObjHandle m_hAIOwner;         // the AI character whose line holds the window (watched)
    int32_t m_nValue;             // the opener's value, handed back to an AI owner
    int32_t m_nOpenId;            // id of the open window; 0 = none open
    // What the open window shows, sent again after a load.
    CString m_sSpeaker;
    uint8_t m_bMore;
    CString m_sDecisions;
    // The client the window is shown to: the client of the game's first
    // player when it opened (the one client of a single-player game), 0 for none.
    ClientHandle m_hShownTo;

private:
    // Stored form: dword open id, objects cinematic owner and AI owner,
    // dword value, string speaker, byte more, string decisions.
    void Save(MessageHandle hWrite);
    // Reads the stored form; the restored window becomes the level's window
    // (the one the world start made goes), watches its owner again and, with
    // a window open, sends the open form to all clients.
    void Load(MessageHandle hRead);
    // The open form of SMSG_DIALOGUE_WINDOW to all clients; the client of
    // the first player is the one it is shown to.
    void SendOpen();
    // Releases the owner and ends its line: a cinematic is stopped
    // (bStopCinematic) or handed the choice, an AI owner gets StopDialogue.
    void EndOwnersLine(bool bStopCinematic, uint8_t nChoice, uint32_t nLineId);
    // Stops watching an owner and clears its handle.
    void ReleaseOwner(ObjHandle& rhOwner);
    // Keeps and watches an owner, stores id and value, and sends the open form.
    int Open(ObjHandle& rhOwner, ObjHandle hOwner, uint32_t nId, uint8_t bMore,
             const char* sSpeaker, const char* sDecisions, int32_t nValue);
};

// The level's window, or null between worlds (kept by the server shell).
extern CDialogueWindow* g_pDialogueWindow;

DECLARE_CLASS_RECORD(CDialogueWindow);
