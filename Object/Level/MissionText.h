#pragma once
// MissionText: a level object that, whenever it receives a trigger text
// (whatever the text), sends its mission text with its number to every
// client (SMSG_MISSION_TEXT: dword id, string text). It needs no updates.
#include "Framework/QelBase.h"

#include <cstdint>
#include <string>

class MissionText : public CQelBase {
public:
    MissionText();
    ~MissionText() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void ReadProps(CObjectCreateRecord* pRecord);
    void Send();
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);

    int32_t m_nId;
    std::string m_sText;
};

DECLARE_CLASS_RECORD(MissionText);
