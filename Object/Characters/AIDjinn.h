#pragma once
// The djinn: a summoned ally that floats round its summoner on a horizontal
// orbit, vanishes once the summoner is gone and throws "LightningBolt" at
// targets nearer to it than to the summoner (CAIDjinnBrain). Two djinns of
// one summoner circle on opposite sides.
#include "Characters/CharacterFrame.h"

class CAIDjinn : public CAIBase {
public:
    CAIDjinn();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // It floats: one animation whatever it does.
    const char* GetWalkAnim() override { return "Idle"; }
    int CreateBrain() override;
    // CAIBase's update, then the orbit round the summoner.
    void Update() override;

    // The orbit from the attribute set ("Radius" a length within the
    // settings' range); a fresh djinn's phase is not yet settled, a restored
    // one keeps its saved angle and phase.
    void SetUpOrbit(bool bRestored);

    float m_fAngle = 0.0f;         // radians
    float m_fRadius = 0.0f;        // "Radius"
    float m_fAngularSpeed = 0.0f;  // radians per second ("AngVel" turns)
    float m_fCatchUpSpeed = 0.0f;  // the flight back to the orbit
    int32_t m_bPhaseSet = 0;       // the orbit's phase is settled

private:
    // The second djinn of a summoner takes the side opposite the first.
    void SettlePhase(ObjHandle hSummoner);
    void SaveDjinn(MessageHandle hWrite);
    void LoadDjinn(MessageHandle hRead);
};
DECLARE_CLASS_RECORD(CAIDjinn);

DECLARE_AI_VARIANT(CAIDjinnA, CAIDjinn);
