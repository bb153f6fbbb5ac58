#pragma once
// CAIAbel2: Abel's second meeting, an open fight in which he takes damage.
// His first blow fires the level's first-blood target; when his health runs
// out he does not die but fires the second-stage target and fights on with
// "LightningBolt" (CAIAbel2Brain), at every later kill message firing it
// again.
#include "Characters/AIAbel.h"

class CAIAbel2 : public CAIBoss {
public:
    CAIAbel2();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;

    CString m_sFirstBloodTrg;
    CString m_sFirstBloodMsg;
    CString m_sSecondStageTrg;
    CString m_sSecondStageMsg;

protected:
    // The brain's pause, appended to the stored form after the texts so that
    // a load keeps the time it had left; a record without it leaves the
    // pause as the brain was made.
    void SaveOrLoadPause(uint32_t msgId, MessageHandle h, uint32_t nResult);
    // A damage volume's absorbed blow also cancels the pending hint.
    void OnDamageAbsorbed(ObjHandle hSender) override;
};
DECLARE_CLASS_RECORD(CAIAbel2);
