#include "Player/PlayerState.h"

#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/StateBody.h"
#include "Player/StateCast.h"
#include "Player/StateGun.h"
#include "Player/StateItem.h"
#include "Player/StateMoves.h"
#include "Player/StatePhone.h"

#include <ObjectBank.h>

#include <new>

// ---------------------------------------------------------------------------
// The base state

CPlayerState::CPlayerState()
    : m_pPlayer(nullptr),
      m_bDone(0),
      m_bReserved(0)
{
}

void* CPlayerState::operator new(size_t nBytes) noexcept
{
    return PoolAlloc(static_cast<uint32_t>(nBytes));
}

void CPlayerState::operator delete(void* pMemory, size_t nBytes) noexcept
{
    PoolFree(pMemory, static_cast<uint32_t>(nBytes));
}

int CPlayerState::Init(CPlayer* pPlayer, const void* /*pParams*/)
{
    m_pPlayer = pPlayer;
    m_bDone = 0;
    return 1;
}

void CPlayerState::Begin()
{
    if (m_pPlayer)
        m_pPlayer->LockControls();
}

void CPlayerState::End()
{
    if (m_pPlayer)
        m_pPlayer->UnlockControls();
}

void CPlayerState::Save(MessageHandle hWrite)
{
    if (!g_pEngine || !hWrite)
        return;
    SaveState(hWrite);
    g_pEngine->WriteObject(hWrite, m_pPlayer ? m_pPlayer->m_hObject : 0);
    g_pEngine->WriteByte(hWrite, m_bDone);
    g_pEngine->WriteByte(hWrite, m_bReserved);
}

void CPlayerState::Load(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return;
    LoadState(hRead);
    // A null handle keeps the owner; an object that is not a player gives none.
    if (const ObjHandle hOwner = g_pEngine->ReadObject(hRead))
        m_pPlayer = CPlayer::FromHandle(hOwner);
    m_bDone = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
    m_bReserved = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The factory

namespace {

template <class T>
CPlayerState* MakeState()
{
    // Every state fits a slot of the size-class pools.
    static_assert(sizeof(T) <= 1024, "a player state must fit the largest pool slot");
    return new T();
}

using StateMaker = CPlayerState* (*)();

// Index = state id; an empty entry is a state not built yet.
constexpr StateMaker kStateMakers[PLAYERSTATE_COUNT + 1] = {
    nullptr,                         // 0: no state
    &MakeState<CStateItemPutAway>,   // ITEMPUTAWAY
    &MakeState<CStateItemSelect>,    // ITEMSELECT
    &MakeState<CStateGunPull>,       // GUNPULL
    &MakeState<CStateGunFire>,       // GUNFIRE
    &MakeState<CStateGunHolster>,    // GUNHOLSTER
    &MakeState<CStatePhoneRing>,     // PHONERING
    &MakeState<CStatePhonePull>,     // PHONEPULL
    &MakeState<CStatePhoneAway>,     // PHONEAWAY
    &MakeState<CStatePhoneTalking>,  // PHONETALKING
    &MakeState<CStateCast>,          // CAST
    &MakeState<CStateBadgeShow>,     // BADGESHOW
    &MakeState<CStateIdle>,          // IDLE
    &MakeState<CStateRecoil>,        // RECOIL
    &MakeState<CStatePushed>,        // PUSHED
    &MakeState<CStatePlayDialogue>,  // PLAYDIALOGUE
    &MakeState<CStateDeath>,         // DEATH
    &MakeState<CStateMove>,          // MOVE
    &MakeState<CStatePunch>,         // PUNCH
    &MakeState<CStatePickupTalent>,  // PICKUPTALENT
    &MakeState<CStateSpellMode>,     // SPELLMODE
    &MakeState<CStateFall>,          // FALL
    &MakeState<CStateLand>,          // LAND
    &MakeState<CStateClear>,         // CLEAR
    &MakeState<CStateSwapOut>,       // SWAPOUT
    &MakeState<CStatePlayAsBobby>,   // PLAYASBOBBY
};

}  // namespace

CPlayerState* CreatePlayerState(int nId)
{
    if (nId < 1 || nId > PLAYERSTATE_COUNT || !kStateMakers[nId])
        return nullptr;
    return kStateMakers[nId]();
}
