#pragma once
// Level geometry that does not move:
// - CStaticWorldModel: put to sleep at its first update, never updated.
// - CSeeThroughStaticWorldModel: drawn see-through by the clients (render
//   flags 0x900 from its first update).
// - CRoof: never solid; any trigger text but "UnHide" fades it away over a
//   second, "UnHide" fades it back.
#include "Framework/AITimer.h"
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

// The render flags of a see-through model.
constexpr uint32_t kSeeThroughRenderFlags = 0x900;
// The length of a roof's fade, seconds.
constexpr float kRoofFadeTime = 1.0f;

class CStaticWorldModel : public CQelBase {
public:
    CStaticWorldModel();
    ~CStaticWorldModel() override;
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

class CSeeThroughStaticWorldModel : public CStaticWorldModel {
public:
    CSeeThroughStaticWorldModel();
    ~CSeeThroughStaticWorldModel() override;
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

class CRoof : public CStaticWorldModel {
public:
    CRoof();
    ~CRoof() override;
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    void HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender) override;

    void UpdateFade();
    bool Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);

    // The alpha of a running fade now: m_fMaxOpacity / 255 x the shown
    // fraction (held to 0..1).
    float FadeAlpha() const;

    int32_t m_bHiding;
    int32_t m_bShowing;
    CAITimer m_FadeTimer;
    float m_fMaxOpacity;  // 1..255

private:
    // Seconds since the fade started, and whether it is over.
    float Elapsed() const;
    bool FadeOver() const;
    void SetAlpha(float fAlpha);
};

DECLARE_CLASS_RECORD(CStaticWorldModel);
DECLARE_CLASS_RECORD(CSeeThroughStaticWorldModel);
DECLARE_CLASS_RECORD(CRoof);
