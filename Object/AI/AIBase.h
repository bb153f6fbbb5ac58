#pragma once
// CAIBase: the AI character, an actor with a brain. This is its first part:
// the module-wide list of every AI character, the flags other classes set
// on it (can be attacked, player contact) and the link to the object that
// summoned it.
#include "Actors/Actor.h"
#include "Framework/ILink.h"
#include "Framework/PtrList.h"

#include <cstdint>

class CAIBase;

// Every live AI character in construction order.
using CAIList = PtrList<CAIBase*>;
extern CAIList s_AIList;

class CAIBase : public CActor {
public:
    CAIBase();
    ~CAIBase() override;

    // The AI character of a handle, or null when the object is none or not
    // of this class.
    static CAIBase* FromHandle(ObjHandle hObject);

    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Single player: an innocent character hurt by the player (its talent,
    // an area of its talent, a creature it summoned, or the player itself)
    // fails the player's mission: "MissionFailed Innocent" goes to the
    // player. Not while the player plays its second character, nor for the
    // player's AI proxy, a character outside alignment group 0 or a summoned
    // one.
    void CheckMissionFailedInnocent(ObjHandle hDamager);

    int32_t m_bCanBeAttacked;  // set by the spawner that made the character
    int32_t m_nPlayerContact;  // 1 when a player touched it from above or below
    CILink m_hSummoner;        // who summoned it (OBJMSG_SUMMONED), cleared when it goes

private:
    CAIList::Node* m_pAINode;  // the character's entry in s_AIList
};

DECLARE_CLASS_RECORD(CAIBase);
