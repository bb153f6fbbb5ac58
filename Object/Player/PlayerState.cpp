#include "Player/PlayerState.h"

#include "Module/EngineInterface.h"
#include "Player/Player.h"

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
    return new T();
}

using StateMaker = CPlayerState* (*)();

// Index = state id; an empty entry is a state not built yet.
constexpr StateMaker kStateMakers[PLAYERSTATE_COUNT + 1] = {
    nullptr,                         // 0: no state
    nullptr,                         // ITEMPUTAWAY
    nullptr,                         // ITEMSELECT
    nullptr,                         // GUNPULL
    nullptr,                         // GUNFIRE
    nullptr,                         // GUNHOLSTER
    nullptr,                         // PHONERING
    nullptr,                         // PHONEPULL
    nullptr,                         // PHONEAWAY
    nullptr,                         // PHONETALKING
    nullptr,                         // CAST
    nullptr,                         // BADGESHOW
    &MakeState<CStateIdle>,          // IDLE
    nullptr,                         // RECOIL
    &MakeState<CStatePushed>,        // PUSHED
    &MakeState<CStatePlayDialogue>,  // PLAYDIALOGUE
    nullptr,                         // DEATH
    &MakeState<CStateMove>,          // MOVE
    nullptr,                         // PUNCH
    nullptr,                         // PICKUPTALENT
    nullptr,                         // SPELLMODE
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

// ---------------------------------------------------------------------------
// Idle

CStateIdle::CStateIdle()
{
    m_nState = ACTION_WAITING;
    if (s_StateMap.BeginFill())
        s_StateMap.Set(ACTION_RUNNING, &CStateIdle::UpdateRunning, nullptr);
}

int CStateIdle::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    if (m_pPlayer) {
        m_pPlayer->SetAnimation(m_pPlayer->GetIdleAnim(), true, 1.0f);
        m_pPlayer->m_Motion.SetSpeed(0.0f);
    }
    return 1;
}

void CStateIdle::UpdateRunning()
{
    // The animation follows the player's condition; a looping animation
    // that plays already is not restarted.
    if (m_pPlayer)
        m_pPlayer->SetAnimation(m_pPlayer->GetIdleAnim(), true, 1.0f);
}

// ---------------------------------------------------------------------------
// Move

CStateMove::CStateMove()
    : m_vDest{}
{
    m_nState = ACTION_WAITING;
    if (s_StateMap.BeginFill())
        s_StateMap.Set(ACTION_RUNNING, &CStateMove::UpdateRunning, nullptr);
}

int CStateMove::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (pParams)
        m_vDest = *static_cast<const Vector*>(pParams);
    return 1;
}

int CStateMove::Start(const Vector& vDest)
{
    ExitState();
    m_nState = ACTION_RUNNING;
    // The movement itself comes from the client's input.
    m_vDest = vDest;
    return 1;
}

void CStateMove::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteVector(hWrite, m_vDest);
}

void CStateMove::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        g_pEngine->ReadVector(hRead, &m_vDest);
}
