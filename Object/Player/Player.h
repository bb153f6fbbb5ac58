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
#include "Framework/ILink.h"
#include "Framework/PtrList.h"
#include "Player/PlayerState.h"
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
constexpr uint8_t SMSG_HAND_STATE = 4;       // byte item
constexpr uint8_t SMSG_ADD_ITEM = 9;         // byte item, string name
constexpr uint8_t SMSG_GUN_HOLSTERED = 16;   // none
constexpr uint8_t SMSG_REMOVE_ITEM = 18;     // byte item [, string model of a clue]
constexpr uint8_t SMSG_PHONE_AWAY = 25;      // none
constexpr uint8_t SMSG_CAMERA_KEY_END = 36;  // none
constexpr uint8_t SMSG_MUSIC = 42;           // byte, string
constexpr uint8_t SMSG_CAST_DELAY = 52;      // float seconds
constexpr uint8_t SMSG_CHARACTER = 53;       // byte: 1 main character, 0 second
constexpr uint8_t SMSG_SWAP_STATE = 60;      // byte: 1 swapped out
constexpr uint8_t SMSG_PLAY_AS_BOBBY = 61;   // byte: 1 to the second character
constexpr uint8_t SMSG_DECK_RESTORE = 62;    // the deck-slot names, no count
// The client's answer to SMSG_PLAY_AS_BOBBY: its ten deck-slot names.
constexpr uint8_t CMSG_SWITCH_CHARACTER = 38;

// Object special effect of a player's death (byte type, dword serial).
constexpr uint8_t SFX_PLAYER_DEATH = 18;

// Deck slots the character switch carries.
constexpr int kDeckSlots = 10;
// Longest deck-slot or talent name a switch keeps (terminator included).
constexpr uint32_t kSwitchNameSize = 256;

// Change-mask bits of the client-state report.
constexpr uint8_t PLAYERDIRTY_POSITION = 0x01;
constexpr uint8_t PLAYERDIRTY_LOCK = 0x08;
constexpr uint8_t PLAYERDIRTY_LOCKFLAG = 0x10;
constexpr uint8_t PLAYERDIRTY_ALL = 0x1F;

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

// The first player, or null.
CPlayer* GetFirstPlayer();

// The player object of a client record when its class derives from
// "CPlayer", else null.
CPlayer* PlayerOfRecord(const CGameClient* pRecord);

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
    bool IsPunching(bool bForce) override;
    void MoveTo(const Vector& vPos) override;
    void Update() override;

    // ---- Actor operations ----------------------------------------------------
    void StopDialogue() override { StopDialogue(false); }
    virtual void StopDialogue(bool bHangUp);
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

private:
    void FreeInputRecords();
    void OnWatchedGone(ObjHandle hGone);
    void OnTeleportToProxy();
    void DetachHeld(CILink& link);
    void ApplyCharacterModel();
    void SendToClient(uint8_t nId);
    void SendByteToClient(uint8_t nId, uint8_t nValue);
    void SendByteToAll(uint8_t nId, uint8_t nValue);
    // OBJMSG_PICKUP: an item or a talent for the player.
    void OnPickup(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CPlayer);
