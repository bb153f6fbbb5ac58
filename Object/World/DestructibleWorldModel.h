#pragma once
// CDestructibleWorldModel: a world-model brush with health that its damage
// aggregate breaks (the brush disappears and shows its debris). It never
// removes itself.
#include "Actors/Damage.h"
#include "Framework/QelBase.h"

#include <cstdint>

class CDestructibleWorldModel : public CQelBase {
public:
    CDestructibleWorldModel();
    ~CDestructibleWorldModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    bool IsAttackable() override { return true; }

    CDamage m_Damage;
    float m_fHitPoints;  // starting health
    uint32_t m_bGone;    // saved; a restored non-zero value clears the flags

protected:
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CDestructibleWorldModel);
