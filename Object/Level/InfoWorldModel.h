#pragma once
// CInfoWorldModel: a world-model brush that shows the player a piece of
// information when used (by the player, or by a telekinesis talent a player
// cast): the player's client gets SMSG_INFO_TEXT with the picture and sound
// names, then the model sends its trigger message. "LOCK" and "UNLOCK" only
// change what the clients are told ("the object can be used now") and
// whether "swap <picture>" may change the picture.
#include "Framework/QelBase.h"

#include <string>

class CPlayer;

// The player a use or a telekinesis stands for: the sender itself when it is
// a player (OBJMSG_ACTIVATE), or the caster of a talent instance when that
// is a player (OBJMSG_TELEKINESIS); null for every other sender.
CPlayer* InfoUserOf(uint32_t msgId, ObjHandle hSender);

class CInfoWorldModel : public CQelBase {
public:
    CInfoWorldModel();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    bool TakesClientMessage(uint8_t nId) const override;

    // SMSG_INFO_TEXT (picture, sound) to the client, then the trigger message.
    void ShowInfo(ClientHandle hClient);

    std::string m_sBitmapName;
    std::string m_sSoundName;
    std::string m_sTriggerTarget;
    std::string m_sTriggerMessage;
    uint8_t m_bLocked;
    uint32_t m_nDistanceToActivate;

private:
    void OnTriggerText(const char* sText);
    void SaveFields(MessageHandle hWrite);
    void LoadFields(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CInfoWorldModel);
