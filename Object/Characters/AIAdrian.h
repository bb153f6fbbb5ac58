#pragma once
// CAIAdrian: Adrian the showman, the boss who performs in his chamber and
// summons hot chicks (CAIAdrianBrain). A level trigger text lets him out of
// the chamber; his death is the level's: a kill message only starts the
// death cinematic.
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"

inline constexpr char kAdrianModel[] = "models\\characters\\Adrian_1.abc";
constexpr int32_t kAdrianCharacterId = 2;

class CAIAdrianBrain;

class CAIAdrian : public CAIBoss {
public:
    CAIAdrian();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // A kill message from a death world model is dropped.
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // "ON" to the first "DeathCinematicTrigger" object -> 1; without one
    // nothing happens -> 0 (never the ordinary death).
    uint32_t OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The whole text "TriggerOutOfChamber" (any case) ends the chamber phase.
    void OnTriggerString(const char* sText, ObjHandle hSender) override;
    // The idle mood first; talent pushes never move him.
    int CreateBrain() override;

    CAIAdrianBrain* AdrianBrain() const;
};
DECLARE_CLASS_RECORD(CAIAdrian);
