#pragma once
// CReflectorMgr: the manager of the light-beam puzzle. It collects the
// reflectors named BaseName0, BaseName1, ... at its first update, switches
// them all on or off ("ACTIVATE", "DEACTIVATE"), and whenever every
// reflector carries a beam at once and the object "voodoomaster" stands over
// the light target (horizontally within the larger of its x and z
// half-sizes), strikes that object and puts every beam out.
#include "Framework/QelBase.h"

#include <string>
#include <vector>

class CReflectorMgr : public CQelBase {
public:
    struct Entry {
        ObjHandle hReflector;
        int32_t nState;  // what the reflector last reported
    };

    CReflectorMgr();

    static CReflectorMgr* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void Update() override;

    void FindReflectors();
    void OnReflectorLit(ObjHandle hReflector, int32_t nState);
    void AllLightsOff();
    // Whether every listed reflector has a beam (other entries are skipped).
    bool AllLit() const;

    int32_t m_bFindReflectors;
    std::string m_sBaseName;
    std::string m_sLightOriginObject;
    std::string m_sLightTargetObject;
    ObjHandle m_hLightTarget;
    std::vector<Entry> m_Reflectors;
    float m_fLightTime;
    float m_fDamage;
    std::string m_sClientFX;

private:
    void SendToAll(const char* sText);
    void Strike();
    void SaveFields(MessageHandle hWrite);
    bool LoadFields(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CReflectorMgr);
