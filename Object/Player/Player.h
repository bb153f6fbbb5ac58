#pragma once
// CPlayer: the game object of one client's player character (and the base
// of the network player). The server shell creates it when a client enters
// the world and attaches it to the client's record; the player then runs its
// queue of action states, keeps its client informed of its stats, items and
// state, and is placed at a start point.
//
// Player.cpp holds the class, its construction, engine messages, animation
// names, speeds, the state queue, the control lock and the hooks the player
// fills; PlayerPlacement.cpp the attachment, placement, stats, death and
// hand items; PlayerCharacters.cpp the two playable characters and the
// talent operations; PlayerInlineStates.cpp the inline states and the swap
// with the AI proxy.
#include "Actors/Actor.h"
#include "Actors/Motion.h"
#include "Framework/AITimer.h"
#include "Framework/HashTable.h"
#include "Framework/ILink.h"
#include "Framework/PtrList.h"
#include "Player/PlayerState.h"
#include "Protocol/MessageIds.h"
#include "Protocol/PlayerWire.h"
#include "zBitSet.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>
#include <vector>

class CGameClient;
class CPlayer;

// Item ids (also the kinds of OBJMSG_PICKUP, SMSG_ADD_ITEM and SMSG_REMOVE_ITEM).
constexpr uint8_t ITEM_NONE = 0;
constexpr uint8_t ITEM_TALENT = 2;
constexpr uint8_t ITEM_PHONE = 3;
constexpr uint8_t ITEM_GUN = 4;
constexpr uint8_t ITEM_BADGE = 5;
constexpr uint8_t ITEM_CLUE = 6;

// Player status bits.
constexpr uint32_t PLAYERSTATUS_RUNNING = 0;
constexpr uint32_t PLAYERSTATUS_INSANE = 1;
constexpr uint32_t PLAYERSTATUS_DEAD = 2;
constexpr uint32_t PLAYERSTATUS_PHONECALL = 3;
constexpr uint32_t PLAYERSTATUS_HASPHONE = 4;
constexpr uint32_t PLAYERSTATUS_HASBADGE = 5;
constexpr uint32_t PLAYERSTATUS_HASGUN = 6;

// The player's messages to its client.
constexpr uint8_t SMSG_REMOVE_ITEM = 18;     // byte item [, string model of a clue]
constexpr uint8_t SMSG_CAMERA_KEY_END = 36;  // none
constexpr uint8_t SMSG_MUSIC = 42;           // byte, string
constexpr uint8_t SMSG_CAST_DELAY = 52;      // float seconds
constexpr uint8_t SMSG_CHARACTER = 53;       // byte: 1 main character, 0 second
constexpr uint8_t SMSG_SWAP_STATE = 60;      // byte: 1 swapped out
constexpr uint8_t SMSG_PLAY_AS_BOBBY = 61;   // byte: 1 to the second character
constexpr uint8_t SMSG_DECK_RESTORE = 62;    // the deck-slot names, no count
constexpr uint8_t SMSG_SCREEN_FADE = 20;     // byte in, float seconds [, vector colour]
constexpr uint8_t SMSG_CAMERA_KEY = 35;      // vector location, object key
constexpr uint8_t SMSG_CLIENT_CONSOLE = 38;  // string variable name
constexpr uint8_t SMSG_SONG = 58;            // byte 1-5
// The client's messages to its player that the shell's list leaves out.
constexpr uint8_t CMSG_DEBUG_COMMAND = 19;  // dword command, dword value [, vector]
constexpr uint8_t CMSG_RESPAWN = 20;        // none

// One queued client input record (a 32-byte pool slot).
struct PlayerInputRecord {
    float m_fDuration;  // seconds, 0.001 to 0.2
    uint8_t m_nFlags;   // INPUT_*
    uint8_t m_Pad[3];
    Vector m_vDirection;  // with INPUT_DIRECTION
    Vector m_vPosition;   // with INPUT_POSITION: where the client has the player
};
static_assert(sizeof(PlayerInputRecord) == 32, "an input record fills a 32-byte slot");
// A record that would be the 65th queued resynchronises the player.
constexpr int kMaxInputRecords = 64;
// The heading byte of a direction (x, z) in SMSG_PLAYER_STATE.
uint8_t HeadingByte(float x, float z);
// The client's answer to SMSG_PLAY_AS_BOBBY: its ten deck-slot names.
constexpr uint8_t CMSG_SWITCH_CHARACTER = 38;

// Object special effect of a player's death (byte type, dword serial).
constexpr uint8_t SFX_PLAYER_DEATH = 18;

// Deck slots the character switch carries.
constexpr int kDeckSlots = 10;
// Longest deck-slot or talent name a switch keeps (terminator included).
constexpr uint32_t kSwitchNameSize = 256;

// Every live player, in construction order; the first is the first player.
using CPlayerList = PtrList<CPlayer*>;
extern CPlayerList s_PlayerList;
// Raised and lowered by the client's freeze messages; set to 0 by every
// construction, attachment and placement.
extern int32_t g_nFreezeCount;

// The flags a player loses at precreate and gains once placed.
constexpr uint32_t kPlayerPlacedFlags = OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID |
                                        OBJFLAG_TOUCHNOTIFY | OBJFLAG_GRAVITY;

// Adds or removes object flags of an object.
void AddObjectFlags(ObjHandle hObject, uint32_t dwFlags);
void RemoveObjectFlags(ObjHandle hObject, uint32_t dwFlags);

// The player's trigger-command words (filled by the first construction).
extern CHashTable s_PlayerCmds;
void FillPlayerCommands();

// The first player, or null.
CPlayer* GetFirstPlayer();

// The player object of a client record when its class derives from
// "CPlayer", else null.
CPlayer* PlayerOfRecord(const CGameClient* pRecord);

// Every player whose client record is pRecord forgets it (the record is
// reset or freed; the player may outlive it).
void ForgetClientRecord(const CGameClient* pRecord);

class CPlayer : public CActor {
public:
    CPlayer();
    ~CPlayer() override;

    // The player of a handle, or null when the object is none or its class
    // does not derive from "CPlayer".
    static CPlayer* FromHandle(ObjHandle hObject);

    // ---- Engine and object messages ------------------------------------------
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The client messages the player reads from its own client.
    bool TakesOwnClientMessage(uint8_t nId) const override;
    bool IsPunching(bool bForce) override;
    void MoveTo(const Vector& vPos) override;
    void Update() override;
    void PostUpdate() override;
    void HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender) override;

    // ---- Update, input and falls -------------------------------------------------
    // The queued client input moves the player; a drifting client is resynchronised.
    void ProcessInput();
    // The engine's motion step over the seconds, with fall and landing detection.
    void MoveStep(float fSeconds);
    int MoveInDirection(const Vector& vDir);
    // SMSG_PLAYER_STATE with what changed since the last one.
    void SendPlayerState();
    void NotifyGunPointTarget();
    void CheckTouchingAI();
    // The client record's connection is in the game.
    bool HasClientInGame() const;
    // The dead status bit or the damage aggregate's dead flag.
    bool IsDeadNow() const;
    // Drops the queued input and reports the position and lock again.
    void Resynchronise();
    // A stop from the client: the motion stops and the player idles (not
    // while the client's controls are shown locked, nor when it idles).
    void StopFromInput();

    // ---- Messages -----------------------------------------------------------------
    bool IsOnPhoneCall() const { return HasStatus(PLAYERSTATUS_PHONECALL); }
    // Single player: a phone call, an open dialogue window or an action delay.
    bool IsBusy() const;
    uint32_t OnDebugCommand(MessageHandle hRead);
    // OBJMSG_PICKUP to itself of every talent of the totems, totem by totem.
    void GrantTalentsOfTotems(int32_t nFirst, int32_t nLast);

    // ---- Save, load and level statistics ---------------------------------------
    void Save(MessageHandle hWrite);
    // -> false when the record is damaged (nothing more is read).
    bool Load(MessageHandle hRead);
    void ApplyLevelStats();
    // The room the record needs: 8192 bytes, the talent names and the stashes.
    uint32_t GetSaveSize() const;

    // ---- Actor operations ----------------------------------------------------
    // A value other than 0 also hangs up the phone.
    void StopDialogue(int32_t nValue = 0) override;
    float GetRunSpeed() override;
    float GetWalkSpeed() override;
    float GetMoveSpeed() override;
    const char* GetIdleAnim() override;
    const char* GetWalkAnim() override;
    void OnDeath() override;

    // ---- Client, placement, stats ----------------------------------------------
    virtual int AttachClient(CGameClient* pRecord, const void* pData, uint32_t nLength);
    virtual int PlaceAtStart();
    virtual int GiveDefaultItems();
    virtual void ResetStats();
    int PlaceAtStartPoint();
    int PlaceAt(const Vector& vPos, const Rotation& rRot);
    void Die();
    // A player restored dead: its body, locked in the death state, without
    // the death's sound, effects or mission text again.
    void RestoreDead();
    void RemoveHandItems();
    bool HangUpPhone(bool bForce);
    bool RemoveClueItem(const char* sName);
    void SayLocked();
    ClientHandle GetClient() const;

    // ---- State queue and control lock --------------------------------------------
    uint8_t AddState(int nId, const void* pParams, bool bClear);
    void ClearStates();
    // Opens the state lock (unless dead), adds the state with the queue
    // cleared and closes the lock.
    void ForceState(int nId, const void* pParams);
    CPlayerState* GetCurrentState() const;
    int GetStateCount() const { return m_States.GetCount(); }
    // One run of the queue (the player's update calls it) -> false when the
    // queue stayed empty and the rest of the update is skipped.
    bool RunStates();
    void LockControls();
    int32_t UnlockControls();
    void SetClientLockFlag(int32_t nValue);

    // ---- Swap with the AI proxy -----------------------------------------------------
    void SwapOut();
    void SwapBack();

    // ---- Characters and talents -----------------------------------------------------
    void SwitchCharacter(MessageHandle hRead);
    void SendPlayAsBobby();
    void AddTalent(const char* sKey);
    void RemoveTalent(const char* sKey);
    void AddCastDelay(float fSeconds);
    // SMSG_CAST_DELAY with the seconds to the player's client (with flags
    // 0x81) -> false when there is no client to send it to.
    bool SendCastDelay(float fSeconds);
    static const char* GetTalentPickupFx(const char* sKey);

    // ---- Status bits ----------------------------------------------------------------
    bool HasStatus(uint32_t nBit) const { return m_Status.Test(nBit); }
    void SetStatus(uint32_t nBit);
    void ClearStatus(uint32_t nBit);

    // The cinematic of the phone call: the linked object when its class
    // still derives from "CinematicTrigger", else null.
    CinematicTrigger* GetPhoneCinematic() const;
    // The AI proxy's object while it lives, else 0.
    ObjHandle GetProxy() const { return m_AIProxy.m_hTarget; }

    // ---- Fields, in order --------------------------------------------------------
    CMotion m_Motion;
    int32_t m_bSpeedBoost;
    int32_t m_bGodMode;
    CString m_sPhoneCinematic;
    CString m_sPhoneReminder;
    int32_t m_nLockCount;
    uint32_t m_nResumeFrame;
    zBitSet m_Status;
    CAITimer m_CastDelay;
    CAITimer m_TickTimer;
    CString m_sSelectedTalent;
    CString m_sClueItem;
    CString m_sClueModel;
    CString m_sClueSkin;
    uint8_t m_nSelectedItem;
    uint8_t m_nHeldItem;
    int32_t m_nStateType;
    CAITimer m_InsaneTimer;
    CAITimer m_KesmirTimer;
    CILink m_CameraKey;
    uint8_t m_bInCameraKey;
    CILink m_PhoneModel;
    CILink m_Weapon;
    CILink m_BadgeModel;
    CILink m_GunPointTarget;
    CILink m_RightFist;
    CILink m_LeftFist;
    float m_fKesmirRejuvVal;
    float m_fKesmirRejuvTime;
    float m_fKesmirRegenVal;
    float m_fKesmirRegenTime;
    float m_fInsaneDelay;
    PtrList<CPlayerState*> m_States;
    uint8_t m_bStateLock;
    int32_t m_bSwappedOut;
    CILink m_AIProxy;
    int32_t m_bMissionFailed;
    CPlayerList::Node* m_pPlayerNode;
    int32_t m_bRestored;
    // Set once the player was placed in the world (PlaceAt); saved, so that
    // a player saved before its join placed it is placed as a new one.
    uint8_t m_bPlaced = 0;
    // Set when a changed cast delay could not reach the client (a loaded
    // player has no client yet); AttachClient sends what is left of it.
    uint8_t m_bCastDelayUnsent;
    CGameClient* m_pClient;
    CString m_sCharacter;
    SoundHandle m_hRingSound;
    PtrList<void*> m_InputRecords;  // queued 32-byte input records (pool memory)
    Vector m_vLastInputPos;
    Vector m_vPrevPos;
    uint8_t m_nDirty;
    float m_fSentRunSpeed;
    float m_fSentWalkSpeed;
    uint8_t m_nSentItem;
    uint8_t m_nSentStatus;
    uint32_t m_nSentObjFlags;
    Vector m_vSentPhysics;
    int32_t m_bPlayingAsBobby;
    MessageHandle m_hCainStash;
    MessageHandle m_hBobbyStash;
    int32_t m_bLockedSent;
    int32_t m_bDied;
    // The phone call's cinematic, held as a link: the object may remove
    // itself at any time.
    CILink m_PhoneCinematic;
    Vector m_vFallStart;
    int32_t m_bOnGround;
    float m_fSafeFallDist;
    float m_fDeathFallDist;
    float m_fMinFallDist;
    Vector m_vPosition;
    CAITimer m_PushTimer;
    CILink m_TouchingAI;
    CAITimer m_ActionDelay;
    // A character switch was asked of the client (SMSG_PLAY_AS_BOBBY) and
    // not yet answered: only then does CMSG_SWITCH_CHARACTER switch.
    int32_t m_bSwitchPending;
    // Freezes this player's client asked for and has not released yet.
    int32_t m_nClientFreezes;
    // A CELLPHONE came while the state lock was set (a cast, a landing, a
    // death): the call rings once the lock clears. Saved with the player.
    uint8_t m_bPhonePending;

private:
    void FreeInputRecords();
    // Drops the queued input when the client learns its place anew; a stop
    // as the newest of it still stops the player.
    void DropQueuedInput();
    void OnWatchedGone(ObjHandle hGone);
    void OnTeleportToProxy();
    void DetachHeld(CILink& link);
    // ENGMSG_GATHEROBJECTS: every beam end point and every beam, while room is left.
    void GatherClientObjects(CGatherObjects* pGather);
    void ApplyCharacterModel();
    void SendToClient(uint8_t nId);
    void SendByteToClient(uint8_t nId, uint8_t nValue);
    void SendByteToAll(uint8_t nId, uint8_t nValue);
    // OBJMSG_PICKUP: an item or a talent for the player.
    void OnPickup(MessageHandle hRead);
    // The client's and the object messages of the player -> true when the
    // message was handled and must not reach the actor; *pResult holds the answer.
    bool OnClientMessageId(uint32_t msgId, MessageHandle hRead, uint32_t* pResult);
    bool OnPlayerObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead,
                               uint32_t* pResult);
    void OnPlayerAction(MessageHandle hRead);
    void OnHandItem(MessageHandle hRead);
    void OnPlayerUpdateMessage(MessageHandle hRead);
    void OnSetDeck(MessageHandle hRead);
    void Refuse();
    void SendSpecialEffect(uint8_t nType);
    void SendFloatToSelf(uint32_t msgId, float fValue);
    // A step stopped at once by what touches the player goes on along its main axis.
    void SlideOnContact(const Vector& vFrom, const Vector& vStep, Vector* pPos);
    void CheckFall(const Vector& vNewPos);
    // The CELLPHONE call: the phone is pulled (a drawn gun holstered first),
    // taken and put away, and the ring plays. Needs the lock clear.
    void StartPhoneCall();
};

// Small message helpers the player's sources share.
MessageHandle NewPlayerMessage(uint32_t nSize);
void ReleasePlayerMessage(MessageHandle& hMsg);
bool PlayerTableHas(const CHashTable& table, const char* sKey);

DECLARE_CLASS_RECORD(CPlayer);
