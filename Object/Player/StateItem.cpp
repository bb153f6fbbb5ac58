#include "Player/StateItem.h"

#include "Module/EngineInterface.h"
#include "Player/Player.h"

// ---------------------------------------------------------------------------
// The composite

CStateItem::~CStateItem()
{
    if (m_pSubState)
        m_pSubState->End();
    DropSubState();
}

void CStateItem::DropSubState()
{
    delete m_pSubState;
    m_pSubState = nullptr;
}

int CStateItem::StartItem()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    const int nId = m_pPlayer ? SubStateFor(ItemByte()) : 0;
    if (nId)
        m_pSubState = CreatePlayerState(nId);
    if (!m_pSubState) {
        // Neither phone nor gun: nothing to run, and the controls must not
        // stay locked for nothing.
        EndAction(this);
        return 0;
    }
    m_pSubState->Init(m_pPlayer, nullptr);
    m_pSubState->Begin();
    return 1;
}

void CStateItem::RunSubState()
{
    if (!m_pSubState) {
        EndAction(this);
        return;
    }
    m_pSubState->Update();
    m_pSubState->UpdateState();
    m_pSubState->PostUpdate();
    if (!m_pSubState->m_bDone)
        return;
    m_bDone = 1;
    m_pSubState->End();
    DropSubState();
    ExitState();
    m_nState = ACTION_ENDED;
}

void CStateItem::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (!g_pEngine || !hWrite)
        return;
    g_pEngine->WriteByte(hWrite, m_pSubState ? static_cast<uint8_t>(m_pSubState->GetType()) : 0);
    if (m_pSubState)
        m_pSubState->Save(hWrite);
}

bool CStateItem::LoadItem(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (!g_pEngine || !hRead)
        return true;
    DropSubState();
    const int nId = g_pEngine->ReadByte(hRead);
    if (nId == 0)
        return true;
    // Only the phone's or the gun's state of this class: any other id would
    // nest item states or run a state this class never chooses.
    if (nId != SubStateFor(ITEM_PHONE) && nId != SubStateFor(ITEM_GUN)) {
        g_pEngine->ConsolePrintf("Item state: saved sub-state %d refused", nId);
        return false;
    }
    m_pSubState = CreatePlayerState(nId);
    if (!m_pSubState) {
        g_pEngine->ConsolePrintf("Item state: saved sub-state %d refused", nId);
        return false;
    }
    m_pSubState->Init(m_pPlayer, nullptr);
    m_pSubState->Load(hRead);
    return true;
}

// ---------------------------------------------------------------------------
// Put away and select

CStateItemPutAway::CStateItemPutAway()
{
    m_nState = 0;
    FillActionMap(s_StateMap, &CStateItemPutAway::UpdateRunning);
}

void CStateItemPutAway::Begin()
{
    CPlayerState::Begin();
    Start();
}

int CStateItemPutAway::SubStateFor(uint8_t nItem) const
{
    return nItem == ITEM_PHONE ? PLAYERSTATE_PHONEAWAY
           : nItem == ITEM_GUN ? PLAYERSTATE_GUNHOLSTER
                               : 0;
}

uint8_t CStateItemPutAway::ItemByte() const
{
    return m_pPlayer ? m_pPlayer->m_nHeldItem : ITEM_NONE;
}

CStateItemSelect::CStateItemSelect()
{
    m_nState = 0;
    FillActionMap(s_StateMap, &CStateItemSelect::UpdateRunning);
}

void CStateItemSelect::Begin()
{
    CPlayerState::Begin();
    Start();
}

int CStateItemSelect::SubStateFor(uint8_t nItem) const
{
    return nItem == ITEM_PHONE ? PLAYERSTATE_PHONEPULL
           : nItem == ITEM_GUN ? PLAYERSTATE_GUNPULL
                               : 0;
}

uint8_t CStateItemSelect::ItemByte() const
{
    return m_pPlayer ? m_pPlayer->m_nSelectedItem : ITEM_NONE;
}
