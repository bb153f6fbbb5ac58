#pragma once
// CQelBase: the common base of nearly every game object class. It joins the
// engine object base BaseClass with a CBaseState (state id and the four
// update hooks) and handles what all game objects share: the "Hidden" flag
// and the list of hidden objects, the generic trigger words (TELEPORT,
// ADDFLAG, REMOVEFLAG, SETSKIN, SETANI, SETCOLOR), the model key "SOUND",
// the deferred teleport, the moved-since check and its own save block.
#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include "Framework/BaseClass.h"
#include "Framework/BaseState.h"
#include "Framework/HashTable.h"
#include "Framework/PtrList.h"
#include "zBitSet.h"

#include <cstdint>

class CQelBase;

// The hidden objects in the order they were hidden (talent effects that
// reveal objects walk it).
using CHiddenList = PtrList<CQelBase*>;
extern CHiddenList s_HiddenObjects;

// Generic trigger words: upper-case word -> command number.
extern CHashTable s_GenericCommands;
enum GenericCommand : int {
    GENCMD_TELEPORT = 0,
    GENCMD_ADDFLAG = 1,
    GENCMD_REMOVEFLAG = 2,
    GENCMD_SETSKIN = 3,
    GENCMD_SETANI = 4,
    GENCMD_SETCOLOR = 5,
};

// The server shell's values that game objects read. The shell points these
// at its frame number and its model-key words (upper-case word -> number)
// when it is created and clears them when it goes; without a shell the frame
// number reads as 1 and no model key is known.
extern const int32_t* g_pShellFrame;
extern const CHashTable* g_pModelKeyWords;
int32_t GetShellFrame();

// Model-key numbers (the shell's model-key words).
constexpr int MODELKEY_CAST = 0;
constexpr int MODELKEY_LEFTFOOT = 1;
constexpr int MODELKEY_RIGHTFOOT = 2;
constexpr int MODELKEY_ATTACH = 3;
constexpr int MODELKEY_DETACH = 4;
constexpr int MODELKEY_ACTIVATE = 5;
constexpr int MODELKEY_FIRE = 6;
constexpr int MODELKEY_JUMP = 7;
constexpr int MODELKEY_LAND = 8;
constexpr int MODELKEY_SOUND = 9;

class CQelBase : public BaseClass, public CBaseState {
public:
    explicit CQelBase(int16_t nObjectType = OBJTYPE_PLAIN);
    ~CQelBase() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Clients may use (OBJMSG_ACTIVATE) any game object; what a use does is
    // the object's own affair (most do nothing).
    bool TakesClientMessage(uint8_t nId) const override;

    virtual bool IsAttackable() { return false; }
    virtual bool IsPunching(bool /*bForce*/) { return false; }
    // Whether the object moved since the last check (or always with bForce);
    // a move stores the position and the shell's frame number.
    virtual bool HasMoved(bool bForce);
    // Places the object (no collision).
    virtual void MoveTo(const Vector& vPos);
    // A teleport's arrival: MoveTo, the orientation, and the new forward
    // axis as the facing direction of an object that steers itself.
    void ArriveAt(const Vector& vPos, const Rotation& rRot);
    // The generic trigger words; subclasses handle their own words and pass
    // the rest on. Wrong word counts and unknown words do nothing.
    virtual void HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender);

    // Plays the named animation of this object's model.
    int SetAnimation(const char* sAnimation, bool bLoop, float fScale);

    // The object flags that a text of flag words stands for: SOLID,
    // VISIBLE, BOXPHYSICS, OBJECTSOLID, WORLDSOLID, GRAVITY, STAIRSTEP in any
    // case; other words are ignored; 0 when the text cannot be split.
    static uint32_t ParseFlagWords(const char* sText);

    bool IsHidden() const { return m_bHidden != 0; }
    // Hides the object: hidden render flag, not visible, listed in
    // s_HiddenObjects (once).
    void Hide();
    // Shows a hidden object again and takes it off the list.
    void Unhide();

    zBitSet m_ModelKeys;     // model keys seen (set and read by subclasses)
    int32_t m_bHidden;       // the level property "Hidden"
    int32_t m_bPendingMove;  // a TELEPORT waits for the next update
    Vector m_vMoveTarget;    // where the teleport goes
    Rotation m_rMoveRotation;
    CHiddenList::Node* m_pHiddenNode;  // place in s_HiddenObjects, null when not listed
    Vector m_vLastPos;                 // position at the last moved check
    int32_t m_nLastMoveFrame;          // shell frame of the last moved check

protected:
    // After a teleport: gives an object that steers itself (AI characters)
    // the forward axis of the new orientation as its facing direction.
    // Nothing here.
    virtual void OnTeleportFacing(const Vector& /*vForward*/) {}

    // The CQelBase save block (after BaseClass's part and the state id).
    void SaveBlock(MessageHandle hWrite);
    // Reads it back; false when the block is damaged beyond its guard words
    // (a bit-set text that does not fit the message or does not parse).
    bool LoadBlock(MessageHandle hRead);

private:
    void PlayModelKeySound(const CWordList& words);
    void Teleport(const char* sTargetName);
};

DECLARE_CLASS_RECORD(CQelBase);
