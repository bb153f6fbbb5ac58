#pragma once
// CInfoSprite: a sprite with the scale sprite's properties and render
// options (and its DAMAGE and DESTROY pictures) that shows the player a
// piece of information when used (by the player, or by a telekinesis talent
// a player cast): the player's client gets SMSG_INFO_TEXT with BitmapName,
// then the sprite sends its trigger message. Unlike the scale sprite it
// takes its box from Dims.
#include "World/ScaleSprite.h"

#include <string>

class CInfoSprite : public CScaleSprite {
public:
    CInfoSprite();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    bool TakesClientMessage(uint8_t nId) const override;

    // SMSG_INFO_TEXT (the picture) to the client, then the trigger message.
    void ShowInfo(ClientHandle hClient);

    Vector m_vDims;
    std::string m_sBitmapName;
    std::string m_sTriggerTarget;
    std::string m_sTriggerMessage;

private:
    void FillInfoRecord(CObjectCreateRecord* pRecord) const;
};

DECLARE_CLASS_RECORD(CInfoSprite);
