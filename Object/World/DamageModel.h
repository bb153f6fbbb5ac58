#pragma once
// Placed models that hurt or kill what touches them:
//
//     CDamageModel      a model with health that, while switched on by the
//                       trigger text DAMAGEON (off by DAMAGEOFF), drains the
//                       health of every object touching it each frame
//     CDeathModel       a model that kills every actor touching it
//     CDeathWorldModel  a world-model brush (also a container) that kills what
//                       touches it or, with a Damage amount, changes the
//                       health of what touches it and of actors inside it at
//                       once and then once a second
//
// CDamageObject (World/DamageObject.h) is the fourth of the family. Talents
// push CDeathModel objects and characters test senders of class
// CDeathWorldModel, so the class names are part of the game's contract.
#include "Actors/Damage.h"
#include "Framework/QelBase.h"
#include "World/DamageTimer.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Sizes the object's box to its current animation's extents turned by its
// orientation (nothing when it plays none). bSetExtents12C chooses the
// engine's collision-extents call over SetExtents.
void SizeBoxToCurrentAnimation(ObjHandle hObject, bool bSetExtents12C);

// A placed model's own health at its first update: the aggregate owned by
// the object, set to the hit points without a damager or a notice, and no
// damage events to clients for its changes.
void SetUpModelHealth(CDamage* pDamage, ObjHandle hOwner, float fHitPoints);

class CDamageModel : public CQelBase {
public:
    CDamageModel();
    ~CDamageModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    CDamage m_Damage;
    float m_fDamageRate;  // health change per second given to touching objects
    int32_t m_bDamageOn;  // 1 while damaging is switched on
    float m_fHitPoints;   // the model's own starting health

protected:
    void ReadProps(CObjectCreateRecord* pRecord);
    void FirstUpdate();
    void OnTouch(ObjHandle hToucher);
};

class CDeathModel : public CQelBase {
public:
    CDeathModel();
    ~CDeathModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

protected:
    void OnTouch(ObjHandle hToucher);
};

class CDeathWorldModel : public CQelBase {
public:
    CDeathWorldModel();
    ~CDeathWorldModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // The record of the object, null when it has none.
    DamageTimer* FindContact(ObjHandle hObject) const { return m_Contacts.Find(hObject); }

    float m_fDamage;  // 0 kills; otherwise the health change once a second
    DamageTimerList m_Contacts;

protected:
    // Kills the object or hurts it on its timer. bTouch: a touch (the kill
    // names the world model), else a container contact (no payload).
    void Handle(ObjHandle hObject, bool bTouch);
};

DECLARE_CLASS_RECORD(CDamageModel);
DECLARE_CLASS_RECORD(CDeathModel);
DECLARE_CLASS_RECORD(CDeathWorldModel);
