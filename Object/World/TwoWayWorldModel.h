#pragma once
// CTwoWayWorldModel: level geometry that travels out and back on a fixed
// timetable once switched on; whatever touches it takes continuous damage.
// A talent can halt it for good (Start).
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

// Phases of the timetable.
constexpr int32_t TWPHASE_ATSTART = 1;
constexpr int32_t TWPHASE_FORWARD = 2;
constexpr int32_t TWPHASE_ATEND = 3;
constexpr int32_t TWPHASE_BACKWARD = 4;

class CTwoWayWorldModel : public CQelBase {
public:
    CTwoWayWorldModel();
    ~CTwoWayWorldModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Halts the model for good (a talent's area took it in): back at its
    // start position, no more damage, no more touches, its travel sound
    // stopped.
    void Start();

    bool IsHalted() const { return m_bHalted != 0; }

    Vector m_vDir;             // "Dir": direction of travel, its length scales the travel
    float m_fDist;             // "Dist"
    float m_fInitialDelay;     // "InitialDelay"
    float m_fStartDelay;       // "StartDelay": wait at the start position
    float m_fEndDelay;         // "EndDelay": wait at the end position
    float m_fTravelTime;       // "TravelTime" of each way
    float m_fCycleStart;       // game time at which the first cycle began
    float m_fStartTime;        // game time of the first update
    int32_t m_bCycling;        // the initial delay is over
    float m_fDamage;           // "Damage" per second of contact
    int32_t m_bNeedPositions;  // the end positions are still to be taken
    int32_t m_nPhase;          // TWPHASE_* of the last update
    Vector m_vStartPos;        // position at the first update
    Vector m_vEndPos;          // m_vStartPos + m_fDist x m_vDir
    int32_t m_bHalted;         // set by Start: the model no longer cycles
    CString m_sForwardSound;   // "ForwardSound"
    CString m_sBackwardSound;  // "BackwardSound"
    SoundHandle m_hSound;      // the travel sound playing

private:
    // Takes the start and end positions from where the model is now.
    void TakePositions();
    void StopSound();
    void ReadProps();
    // One update of the timetable.
    void UpdateTimetable();
    // Starts the travel sound when none plays.
    void StartTravelSound(const CString& sSound);
    bool Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CTwoWayWorldModel);
