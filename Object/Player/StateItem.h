#pragma once
// The item states: put away (whatever is in the hand) and select (the item
// the player chose). Each picks, by the item byte, the phone's or the gun's
// state and runs it inside itself as a sub-state (Update, UpdateState,
// PostUpdate each update; End and delete once it is done), so one queued
// state handles either item. The sub-state takes its own control lock
// besides the item state's.
#include "Player/ActionStateFrame.h"
#include "Player/PlayerState.h"

class CStateItem : public CPlayerState {
public:
    ~CStateItem() override;
    // CPlayerState's part, a byte with the sub-state's id (0 none) and the
    // sub-state's own record.
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override { LoadItem(hRead); }
    // -> false when the saved sub-state id is not one this class chooses
    // (nothing more is read, no sub-state is kept, the console is told).
    bool LoadItem(MessageHandle hRead);

    // The sub-state id for the item byte, 0 for neither phone nor gun.
    virtual int SubStateFor(uint8_t nItem) const = 0;
    // The item byte this class reads.
    virtual uint8_t ItemByte() const = 0;

    CPlayerState* m_pSubState = nullptr;

protected:
    // Chooses, creates and begins the sub-state -> 0 when there is none (the
    // state then ends at once).
    int StartItem();
    // One cycle of the sub-state; ends this state once it is done.
    void RunSubState();

private:
    void DropSubState();
};

class CStateItemPutAway : public CStateItem {
    DECLARE_STATE_MAP(CStateItemPutAway, CStateItem)
public:
    CStateItemPutAway();
    void Begin() override;
    int GetType() const override { return PLAYERSTATE_ITEMPUTAWAY; }
    int SubStateFor(uint8_t nItem) const override;
    uint8_t ItemByte() const override;
    int Start() { return StartItem(); }
    void UpdateRunning() { RunSubState(); }
};

class CStateItemSelect : public CStateItem {
    DECLARE_STATE_MAP(CStateItemSelect, CStateItem)
public:
    CStateItemSelect();
    void Begin() override;
    int GetType() const override { return PLAYERSTATE_ITEMSELECT; }
    int SubStateFor(uint8_t nItem) const override;
    uint8_t ItemByte() const override;
    int Start() { return StartItem(); }
    void UpdateRunning() { RunSubState(); }
};
