#pragma once
// CMeatArm: an arm of the meat monster that follows a node of the monster's
// model and carries a collision box sized from four further nodes. The
// monster switches its arms on (they follow and hit) and off (asleep).
#include "Framework/AITimer.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <cstdint>

class CAIMeatMonster;

// Box nodes an arm is sized by.
constexpr int kMeatArmBoxNodes = 4;

class CMeatArm : public CQelBase {
public:
    CMeatArm();
    ~CMeatArm() override;

    static CMeatArm* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    void SetMonster(CAIMeatMonster* pMonster, const char* sNode);
    void SetAnimations(const char* sNode1, const char* sNode2, const char* sNode3,
                       const char* sNode4);
    void SetDims(const Vector& vDims);
    void DamageOn();
    void DamageOff();

    // The owner, resolved now: null once the monster is gone.
    CAIMeatMonster* GetMonster() const;
    void Follow();

    ObjHandle m_hMonster;  // the owner (resolved at each use)
    CString m_sNode;
    CString m_sBoxNodes[kMeatArmBoxNodes];
    int32_t m_bDamaging;
    int32_t m_bContact;
    ObjHandle m_hLastContact;
    uint8_t m_bHasBoxNodes;
    float m_fBoxInterval;  // seconds between box updates
    CAITimer m_BoxTimer;

private:
    void OnTouch(ObjHandle hToucher);
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CMeatArm);
