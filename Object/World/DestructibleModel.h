#pragma once
// CDestructibleModel: a placed model that takes damage through its damage
// aggregate and breaks when its health runs out (the aggregate does the
// destruction: radius damage, the destruct message, the object's flags
// cleared, the debris effect). The model can switch to a damaged model and
// skin at each damaging hit and can be made untouchable. The brain derives
// from it and calls its two handlers for what it does not take itself.
#include "Actors/Damage.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <cstdint>

// Flags every destructible model has: visible, shadow, 0x8, world solid,
// touch notify, gravity and 0x100000.
constexpr uint32_t kDestructibleModelFlags = 0x13400B;
// The create flag of Chrome.
constexpr uint32_t kChromeFlag = 0x20;

// Caches the ten debris effect groups through the shell, only when the
// server runs in preload mode.
void PreloadDebrisGroups();

class CDestructibleModel : public CQelBase {
public:
    CDestructibleModel();
    ~CDestructibleModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    bool IsAttackable() override { return m_bUntouchable == 0; }

    void PreloadDebris() { PreloadDebrisGroups(); }

    CDamage m_Damage;
    CString m_sDamageFilename;  // model shown once damaged
    CString m_sDamageSkin;      // skin shown once damaged
    CString m_sInitAnim;        // played once at the first update
    float m_fHitPoints;         // starting health
    uint8_t m_bChrome;
    uint8_t m_bUntouchable;  // damage and pushes ignored, not attackable

protected:
    void ReadProps(CObjectCreateRecord* pRecord);
    void FirstUpdate();
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CDestructibleModel);
