#pragma once
// What the player's action states share: the end of the player's animation,
// the model keys the animations carry, held models in the right hand, item
// sounds, a random sound from a list of the played character, and the bound
// on the talent keys states keep.
//
// An action state starts waiting (ACTION_WAITING), runs once Start succeeds
// (ACTION_RUNNING, its state map's entry 1 = UpdateRunning) and ends with
// EndAction (ACTION_ENDED and done); the player's queue then calls End and
// deletes it.
#include "Framework/ILink.h"
#include "Player/PlayerState.h"

#include <mfc/CString.h>

#include <cstdint>

class CPlayer;

// Longest talent key a state keeps, terminator included: 255 characters.
constexpr uint32_t kStateKeySize = 256;
// Copies a key into a state's buffer: a longer key is cut, the result is
// always terminated; null gives an empty key.
void CopyStateKey(char (&sDest)[kStateKeySize], const char* sSource);

// True when the player's current animation has finished (bit 0 of the
// engine's animation status).
bool PlayerAnimationDone(const CPlayer* pPlayer);

// True once per arrival of the model key nKey (MODELKEY_*): the bit is
// tested and cleared. A bit beyond the size of the set counts as clear.
bool TakeModelKey(CPlayer* pPlayer, int nKey);

// A held model (phone, badge) in the player's right hand: any object the
// link still holds is removed first, then a visible model with the files is
// spawned, linked, attached at "RightHand" and the sound played (none for
// null) -> its handle, 0 when the class or the object could not be had.
ObjHandle MakeHeldModel(CPlayer* pPlayer, CILink& link, const char* sModel, const char* sSkin,
                        const char* sSound);
// Removes a held object: its attachment to the player is ended, the object
// deleted and the link broken. An empty link does nothing.
void RemoveHeldObject(CPlayer* pPlayer, CILink& link);

// An item sound from the player: radius 1000, priority 6, full volume.
void PlayItemSound(const CPlayer* pPlayer, const char* sFile);

// One word of the attribute list sKey ("painsounds", "deathsounds") of the
// player's character, picked at random -> false (and an empty result) when
// the list is empty.
bool PickCharacterSound(const CPlayer* pPlayer, const char* sKey, CString* pOut);

// A message to the player's client (null player or no client: 0).
MessageHandle BeginPlayerClientMessage(const CPlayer* pPlayer, uint8_t nId);
// The same without payload, sent at once.
void SendPlayerClientMessage(const CPlayer* pPlayer, uint8_t nId);

// Ends the running action: the exit hook, ACTION_ENDED, done.
void EndAction(CPlayerState* pState);

// Fills an action state's map once: entry 1 is its running handler; the
// waiting and ended numbers are known (a loaded state may hold them).
template <class T>
void FillActionMap(TStateMap<T>& map, void (T::*pfnRunning)())
{
    if (map.BeginFill()) {
        map.Set(ACTION_RUNNING, pfnRunning, nullptr);
        map.DeclareStates(ACTION_WAITING + 1);
    }
}
