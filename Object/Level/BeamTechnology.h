#pragma once
// CBeamTechnology: a placed beam (lightning by default) that the clients draw
// from the beam object to a marker (CClientTargetObject) named by its
// Target. The server sends the beam's look once, with the marker's serial,
// and switches the beam on and off on trigger texts.
#include "Framework/PtrList.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <cstdint>

constexpr uint8_t SFX_BEAM = 6;
constexpr size_t kBeamTargetSize = 132;  // 131 characters and the end

class CBeamTechnology : public CQelBase {
public:
    CBeamTechnology();
    ~CBeamTechnology() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void ReadProps(CObjectCreateRecord* pRecord);
    // Sends the effect message once an object of the target's name exists
    // -> whether it was sent.
    bool SendBeamFX();
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);

    // Every member starts at its property's default, so a beam made by code
    // or placed without some properties sends sensible values.
    char m_szTarget[kBeamTargetSize];
    int32_t m_nNumBreaks;
    float m_fWidth;
    int32_t m_nRandomness;
    float m_fUPan;
    float m_fVPan;
    int32_t m_bSendPending;
    int32_t m_nRed;
    int32_t m_nGreen;
    int32_t m_nBlue;
    int32_t m_nAlpha;
    int32_t m_nPulse;
    CString m_sTexture;
    int32_t m_bAddAlpha;
};

// The live beams, kept by their constructor and destructor; the player
// hands them to the engine when it gathers its client's objects.
extern PtrList<CBeamTechnology*> s_Beams;

DECLARE_CLASS_RECORD(CBeamTechnology);
