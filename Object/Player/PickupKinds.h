#pragma once
// The pickup kinds: each fixes its look at pre-create and, in GiveTo, sends
// the taker one object message. The phone, gun, badge and clue item go to
// the player as OBJMSG_PICKUP with their kind byte; health and Kesmir items
// and containers change the taker's stats. Amounts come from the game's
// attribute file; multiplayer respawn times may be overridden from the
// multiplayer settings.
#include "Player/PickupObject.h"

#include <mfc/CString.h>

#include <cstdint>

// The personal items: OBJMSG_PICKUP with the kind byte, never refused.
class CPersonalItem : public CPickupObject {
public:
    CPersonalItem(uint8_t nKind, const char* sSound, const char* sModel, const char* sSkin,
                  float fScale);
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int GiveTo(ObjHandle hToucher) override;

    uint8_t m_nKind;
    const char* m_sFixedModel;
    const char* m_sFixedSkin;
    float m_fScale;  // 0: the record's scale stays
};

class CPhoneObject : public CPersonalItem {
public:
    CPhoneObject();
};

class CGunObject : public CPersonalItem {
public:
    CGunObject();
};

class CBadgeObject : public CPersonalItem {
public:
    CBadgeObject();
};

// A clue item: the player holds one at a time. Its touch command runs
// inside GiveTo; taken, it only hides (it stays in the world) until its
// holder uses it (message 33), which runs "Command" and takes it away.
class CClueObject : public CPickupObject {
public:
    CClueObject();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Clients use the clue they hold (OBJMSG_USECLUE).
    bool TakesClientMessage(uint8_t nId) const override;
    int GiveTo(ObjHandle hToucher) override;
    void RunTouchCommand() override {}
    void OnPickedUp() override;

    CString m_sItemName;
    CString m_sTouchCommand;
};

// Health and Kesmir items of a level ("Health%d", "Kesmir%d" sections).
class CLevelItem : public CPickupObject {
public:
    explicit CLevelItem(bool bKesmir);
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int GiveTo(ObjHandle hToucher) override;

    int32_t m_nAmount;
    bool m_bKesmir;
};

class CHealthObject : public CLevelItem {
public:
    CHealthObject()
        : CLevelItem(false)
    {
    }
};

class CKesmirObject : public CLevelItem {
public:
    CKesmirObject()
        : CLevelItem(true)
    {
    }
};

// The containers: they raise the taker's maximum health or Kesmir.
class CPickupContainer : public CPickupObject {
public:
    enum Kind : uint8_t { HEALTH, KESMIR, POWERUP };
    explicit CPickupContainer(Kind nKind);
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int GiveTo(ObjHandle hToucher) override;

    Kind m_nContainerKind;
};

class CHealthContainer : public CPickupContainer {
public:
    CHealthContainer()
        : CPickupContainer(HEALTH)
    {
    }
};

class CKesmirContainer : public CPickupContainer {
public:
    CKesmirContainer()
        : CPickupContainer(KESMIR)
    {
    }
};

class CPowerupContainer : public CPickupContainer {
public:
    CPowerupContainer()
        : CPickupContainer(POWERUP)
    {
    }
};

DECLARE_CLASS_RECORD(CPhoneObject);
DECLARE_CLASS_RECORD(CGunObject);
DECLARE_CLASS_RECORD(CBadgeObject);
DECLARE_CLASS_RECORD(CClueObject);
DECLARE_CLASS_RECORD(CHealthObject);
DECLARE_CLASS_RECORD(CKesmirObject);
DECLARE_CLASS_RECORD(CHealthContainer);
DECLARE_CLASS_RECORD(CKesmirContainer);
DECLARE_CLASS_RECORD(CPowerupContainer);
