#pragma once
// CPressurePlate: a world model in the floor that sinks while a character
// stands on it and rises again once the character has gone, sending one
// trigger text when it goes down (OnMessage) and another when it comes up
// (OffMessage). The plate senses its riders through a companion container
// volume, CPressurePlateContainer, spawned at its first update over the plate
// and 64 units higher: every player and AI character inside presses the
// plate, except an AI character a talent has summoned. A StayDown plate stays
// down once pressed until the trigger word RESET raises it.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Longest trigger object name or message text a plate keeps.
constexpr int kPlateTextMax = 63;
// Half-height the container adds above and below the plate's box.
constexpr float kPlateContainerExtraHeight = 64.0f;
// Updates without a contact after which a pressed plate rises: it rises once
// its release counter passes this value.
constexpr int32_t kPlateReleaseCount = 5;

class CPressurePlate : public CQelBase {
public:
    CPressurePlate();
    ~CPressurePlate() override;

    static CPressurePlate* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // A character stands in the plate's container.
    void Press();

    Vector m_vRestPos;  // the raised position (at the first update)
    char m_sTriggerObject[kPlateTextMax + 1];
    char m_sOnMessage[kPlateTextMax + 1];
    char m_sOffMessage[kPlateTextMax + 1];
    float m_fDownOffset;  // added to the rest position's y when pressed
    int32_t m_bDown;
    int32_t m_bStayDown;
    CILink m_Container;
    int32_t m_nReleaseCount;  // counts updates since the last press
    // Game time of the last press that counted: presses of one frame count
    // once, however many characters stand on the plate.
    float m_fLastPressTime;
    int32_t m_bPressedOnce;

private:
    void ReadProps();
    void FirstUpdate();
    void UpdatePlate();
    void PressedPosition(Vector* pPos) const;
    void OnPlateContact(const CContainerContact* pContact);
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

class CPressurePlateContainer : public CQelBase {
public:
    CPressurePlateContainer();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Called once by the plate right after spawning: the plate's handle and
    // the container's box (the plate's, 64 units higher each way).
    void SetPlate(ObjHandle hPlate);

    ObjHandle m_hPlate;
};

// True for an object that presses plates: an actor, unless it is an AI
// character a talent summoned.
bool IsPlateCharacter(ObjHandle hObject);

DECLARE_CLASS_RECORD(CPressurePlate);
DECLARE_CLASS_RECORD(CPressurePlateContainer);
