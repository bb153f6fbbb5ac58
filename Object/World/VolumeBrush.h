#pragma once
// Volume brushes: level brushes the engine treats as containers and reports
// each object inside every frame.
//
//     CVolumeBrush        slows what is inside by its viscosity and stops its
//                         vertical speed; tells the clients its viscosity
//     CLiquidVolumeBrush  a volume with a liquid surface the clients draw
//     CDamageVolumeBrush  changes the health of each object inside at its
//                         first contact and then once a second
//
// The laser device derives from the damage brush, so the constructors,
// destructors and members serve subclasses.
#include "Framework/QelBase.h"
#include "World/DamageTimer.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// The special-effect type of volume brushes.
constexpr uint8_t SFX_VOLUMEBRUSH = 2;

// A colour of 0..255 components as a 5-6-5 word.
uint16_t Color565(const Vector& vColor);

class CVolumeBrush : public CQelBase {
public:
    CVolumeBrush();
    ~CVolumeBrush() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    uint32_t m_dwVolumeFlags;  // added to the create record's flags
    float m_fViscosity;        // Viscosity

protected:
    // The volume message: type, viscosity, no liquid data.
    void SendVolumeMessage();
};

class CLiquidVolumeBrush : public CVolumeBrush {
public:
    CLiquidVolumeBrush();
    ~CLiquidVolumeBrush() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // The liquid message: the volume's fields, then the surface's.
    void SendLiquidMessage();

    Vector m_vColor1;
    Vector m_vColor2;
    TextHandle m_hstrSurfaceSprite;  // 0 = no surface sprite
    float m_fXScaleMin, m_fXScaleMax, m_fYScaleMin, m_fYScaleMax;
    float m_fXScaleDuration, m_fYScaleDuration;
    float m_fXPan, m_fYPan;
    float m_fAlpha;
    int32_t m_nNumPolies;
    uint8_t m_nPlasmaType;   // 1 normal, 2 four rings
    uint8_t m_nRingRate[4];  // low bytes of Ring1Rate..Ring4Rate

protected:
    void ReadProps();
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
};

class CDamageVolumeBrush : public CVolumeBrush {
public:
    CDamageVolumeBrush();
    ~CDamageVolumeBrush() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // The health change given per hit: DamagePerRate / Rate when Rate > 1.
    float HitAmount() const;

    float m_fDamagePerRate;  // DamagePerRate
    float m_fRate;           // Rate
    DamageTimerList m_DamageTimers;

protected:
    // Hurts the contact's object at its first contact and once a second.
    void DamageStep(ObjHandle hObject);
};

DECLARE_CLASS_RECORD(CVolumeBrush);
DECLARE_CLASS_RECORD(CLiquidVolumeBrush);
DECLARE_CLASS_RECORD(CDamageVolumeBrush);
