#pragma once
// CSpawner: a level object that creates objects of another class, described
// by a spawn text "<class> <property string>", when triggered or on a timer,
// with a random velocity between two vectors and an optional sound.
//
// Trigger texts: "START" starts the timer (one spawn every "RespawnRate"
// seconds), "STOP" stops it, any other text spawns once (at the sender when
// "UseTriggerObjPos" is set). "RespawnCount" limits the timed spawns (-1:
// without limit; 0: one more).
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Set by the AI character class: gives an AI character the spawner's
// "CanBeAttacked" (objects of other classes are left alone). Null while no
// AI class fills it.
extern void (*g_pfnSpawnerSetCanBeAttacked)(ObjHandle hObject, bool bCanBeAttacked);

class CSpawner : public CQelBase {
public:
    // Longest spawn text taken; longer texts are cut.
    static constexpr int kMaxSpawnText = 200;
    static constexpr float kDefaultSoundRadius = 500.0f;

    CSpawner();
    ~CSpawner() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Reads the level properties (made from the world file only).
    void ReadProps();
    // Creates one object from the spawn text (at the sender hSender when
    // "UseTriggerObjPos" is set and there is one) and plays the sound ->
    // false without a spawn text.
    bool Spawn(ObjHandle hSender);

    TextHandle m_hSound;        // sound file
    TextHandle m_hSpawnObject;  // spawn text: class name, a blank, a property string
    Vector m_vMinVelocity;
    Vector m_vMaxVelocity;
    float m_fSoundRadius;
    uint8_t m_bUseTriggerObjPos;
    uint8_t m_bStartActive;
    int32_t m_nRespawnCount;   // timed spawns left; -1 = without limit
    float m_fRespawnRate;      // seconds between timed spawns
    int32_t m_bCanBeAttacked;  // given to the AI characters it creates

private:
    void StartTimer();
    void StopTimer();
    void SaveBlock(MessageHandle hWrite);
    void LoadBlock(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CSpawner);
