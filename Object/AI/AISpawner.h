#pragma once
// AI spawners: level objects that create AI characters while a player is
// near. A spawner picks a free spawn point among the numbered objects
// BaseSpawnName0, BaseSpawnName1, ..., creates a character of a class drawn
// from its AIList and keeps the number of its characters below MaxAIs. It is
// switched on and off by the trigger texts "ON" and "OFF", carries a damage
// aggregate and, when destroyed, runs DeathResponse and removes itself (its
// characters stay).
//
// _CAISpawner is the invisible point object; CAISpawner shows a model,
// CAIWorldModelSpawner a world-model brush.
#include "Actors/Damage.h"
#include "Framework/ILink.h"
#include "Framework/LinkList.h"
#include "Framework/PtrList.h"
#include "Framework/QelBase.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>

// The half size of the cube around a spawn point that another AI character
// must stay out of for the point to be used.
constexpr float kSpawnPointClearance = 200.0f;
// Seconds between spawn steps.
constexpr float kSpawnStepSeconds = 0.1f;
// The longest spawn text a spawner builds (SpawnObjectFromString's limit).
constexpr int kMaxSpawnerText = 1024;

class _CAISpawner : public CQelBase {
public:
    _CAISpawner();
    ~_CAISpawner() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // The level properties; the record gives the spawner's name.
    void ReadProps(const CObjectCreateRecord* pRecord);
    void CollectSpawnPoints();
    // Whether a solid player is nearer than ActiveRadius.
    int IsPlayerNear();
    // Drops the links to characters that no longer exist.
    void PruneSpawned();
    void SpawnAI();
    // One update: collect once, prune, spawn when on and a player is near.
    void SpawnStep();
    // The text a character is spawned from.
    CString SpawnText(const char* sClass) const;

    bool Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);

    int32_t m_bCollectPending;
    CDamage m_Damage;
    CString m_sBaseSpawnName;
    CString m_sAIList;
    CILinkList m_Spawned;
    PtrList<char*> m_AIClasses;  // owned copies of the AIList words
    int32_t m_nMaxAIs;
    float m_fSpawnDelay;
    int32_t m_bImmediateSpawn;
    float m_fActiveRadiusSq;
    PtrList<ObjHandle> m_SpawnPoints;
    float m_fNextSpawnTime;
    int32_t m_bOn;
    int32_t m_nHitPoints;
    CString m_sDeathResponse;
    CString m_sAIDeathResponse;
    CString m_sAISpawnCmd;

private:
    void ClearLists();
    void AddClass(const char* sClass);
};

class CAISpawner : public _CAISpawner {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    CString m_sModel;
    CString m_sSkin;
};

class CAIWorldModelSpawner : public _CAISpawner {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

DECLARE_CLASS_RECORD(_CAISpawner);
DECLARE_CLASS_RECORD(CAISpawner);
DECLARE_CLASS_RECORD(CAIWorldModelSpawner);
