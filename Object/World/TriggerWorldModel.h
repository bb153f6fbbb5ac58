#pragma once
// CTriggerWorldModel: a brush that the player uses (OBJMSG_ACTIVATE) or a
// telekinesis talent moves (OBJMSG_TELEKINESIS) to run a command of the
// command language. Locked, a use makes the player say its line and plays
// the locked sound instead. The use distance goes to the clients in the top
// byte of the render flags; a player's use from farther away is refused.
#include "Framework/QelBase.h"

#include <mfc/CString.h>

class CTriggerWorldModel : public CQelBase {
public:
    CTriggerWorldModel();
    ~CTriggerWorldModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // A client may send this class OBJMSG_ACTIVATE (its use) and nothing else.
    bool TakesClientMessage(uint8_t nMsgId) const override;

    CString m_sCommand;             // run on use
    CString m_sTelekinesisCommand;  // run on telekinesis
    int32_t m_bLocked;
    TextHandle m_hstrLockedSound;
    int32_t m_nLockedDialogue;       // line the player says on use while locked (0 none)
    uint32_t m_nDistanceToActivate;  // normalised at the first update

private:
    void OnUse(ObjHandle hSender);
    void RunCommand(const CString& sCommand);
    void SetLocked(bool bLocked);
    void PreloadLockedSound();
};

DECLARE_CLASS_RECORD(CTriggerWorldModel);
