// Beams and dynamic lights: the beam's message with its marker's serial,
// trigger texts and saves; the light's limits, message bytes, switches,
// life time and saves.
#include "Level/tests/EffectsFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using effects_test::EffectsWorld;
using effects_test::FieldReader;

class BeamTest : public EffectsWorld {};

// Reads a beam message -> the target serial; the other fields are checked
// against the defaults or the values given.
uint16_t ReadBeam(const std::vector<uint8_t>& data, int32_t nBreaks = 10)
{
    FieldReader r{data};
    EXPECT_EQ(r.Byte(), SFX_BEAM);
    const uint16_t nSerial = r.Word();
    EXPECT_EQ(static_cast<int32_t>(r.DWord()), nBreaks);
    EXPECT_EQ(r.Float(), 10.0f);  // width
    EXPECT_EQ(r.DWord(), 5u);     // randomness
    r.Float();
    r.Float();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.DWord(), 255u);  // red, green, blue, alpha
    EXPECT_EQ(r.DWord(), 0u);        // pulse
    EXPECT_EQ(r.String(), "TEXTURES\\LIGHTNING.DTX");
    EXPECT_EQ(r.Byte(), 1);  // additive alpha
    EXPECT_TRUE(r.AtEnd());
    return nSerial;
}

TEST_F(BeamTest, TargetMadeThreeFramesLaterGetsTheMessageThen)
{
    const ObjHandle hBeam = Make("CBeamTechnology", "Beam", "Target Mark;NumBreaks 7")->m_hObject;
    EXPECT_EQ(m_Engine.GetObjFlags(hBeam), OBJFLAG_VISIBLE | OBJFLAG_BIT24);
    m_Engine.RunFrames(3);
    EXPECT_TRUE(EffectsOf(hBeam).empty());
    auto* pMark = MakeAs<CClientTargetObject>("CClientTargetObject", "Mark", "");
    m_Engine.RunFrames(2);
    const auto sent = EffectsOf(hBeam);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ReadBeam(sent[0], 7), static_cast<uint16_t>(pMark->m_nTargetId));
    m_Engine.RunFrames(3);
    EXPECT_EQ(EffectsOf(hBeam).size(), 1u);
}

TEST_F(BeamTest, NonMarkerTargetGivesZeroAndCodeMadeBeamSendsDefaults)
{
    MakeAs<CClientTargetObject>("CClientTargetObject", "Other", "");  // serial above 0
    MakeTarget("Plain");
    // Made by code: no properties at all but the target.
    CObjectCreateRecord rec = VisibleRecord("Beam", {200.0f, 50.0f, 0.0f});
    auto* pBeam = static_cast<CBeamTechnology*>(SpawnFrom("CBeamTechnology", &rec));
    ASSERT_NE(pBeam, nullptr);
    std::strcpy(pBeam->m_szTarget, "Plain");
    m_Engine.RunFrames(2);
    const auto sent = EffectsOf(pBeam->m_hObject);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ReadBeam(sent[0]), 0u);
}

TEST_F(BeamTest, OffThenOnLeavesOnlyBit24)
{
    const ObjHandle hBeam = Make("CBeamTechnology", "Beam", "Target Mark")->m_hObject;
    Trigger(hBeam, "off");
    EXPECT_EQ(m_Engine.GetObjFlags(hBeam), 0u);
    Trigger(hBeam, "On");
    EXPECT_EQ(m_Engine.GetObjFlags(hBeam), OBJFLAG_BIT24);
}

TEST_F(BeamTest, LoadSendsAnEmptyThenAFullMessage)
{
    auto* pMark = MakeAs<CClientTargetObject>("CClientTargetObject", "Mark", "");
    const ObjHandle hBeam =
        Make("CBeamTechnology", "Beam", "Target Mark;Width 10;Texture TEXTURES\\LIGHTNING.DTX")
            ->m_hObject;
    m_Engine.RunFrames(2);
    ASSERT_EQ(EffectsOf(hBeam).size(), 1u);
    const int32_t nSerial = pMark->m_nTargetId;
    SaveAndRestore({pMark->m_hObject, hBeam});
    const ObjHandle hBeam2 = FirstNamed("Beam");
    m_Engine.RunFrames(2);
    const auto sent = EffectsOf(hBeam2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].empty());
    EXPECT_EQ(ReadBeam(sent[1]), static_cast<uint16_t>(nSerial));
    EXPECT_EQ(s_Beams.GetCount(), 1);
}

class LightTest : public EffectsWorld {
protected:
    struct LightMsg {
        Vector vColor;
        uint32_t dwFlags;
        float fIntMin, fIntMax;
        uint8_t nIntWave;
        float fIntFreq, fIntPhase, fRadMin, fRadMax;
        uint8_t nRadWave;
        float fRadFreq, fRadPhase;
        std::string sUp, sDown;
    };
    LightMsg ReadLight(ObjHandle hLight)
    {
        const auto sent = EffectsOf(hLight);
        EXPECT_EQ(sent.size(), 1u);
        LightMsg m{};
        if (sent.empty())
            return m;
        FieldReader r{sent[0]};
        EXPECT_EQ(r.Byte(), SFX_LIGHT);
        m.vColor = r.Vec();
        m.dwFlags = r.DWord();
        m.fIntMin = r.Float();
        m.fIntMax = r.Float();
        m.nIntWave = r.Byte();
        m.fIntFreq = r.Float();
        m.fIntPhase = r.Float();
        m.fRadMin = r.Float();
        m.fRadMax = r.Float();
        m.nRadWave = r.Byte();
        m.fRadFreq = r.Float();
        m.fRadPhase = r.Float();
        m.sUp = r.String();
        m.sDown = r.String();
        EXPECT_TRUE(r.AtEnd());
        return m;
    }
};

TEST_F(LightTest, PropertyValuesAgainstTheMessage)
{
    struct Case {
        const char* sProps;
        void (*check)(const LightMsg&);
    };
    const Case cases[] = {
        {"IntensityMax 300", [](const LightMsg& m) { EXPECT_EQ(m.fIntMax, 255.0f); }},
        {"IntensityMin -1", [](const LightMsg& m) { EXPECT_EQ(m.fIntMin, 0.0f); }},
        {"RadiusMin -5", [](const LightMsg& m) { EXPECT_EQ(m.fRadMin, 0.0f); }},
        {"Color 255 255 255",
         [](const LightMsg& m) {
             EXPECT_NEAR(m.vColor.x, 0.499f, 0.001f);
             EXPECT_NEAR(m.vColor.z, 0.499f, 0.001f);
         }},
        {"IntensityPhase 90;RadiusPhase 90",
         [](const LightMsg& m) {
             EXPECT_NEAR(m.fIntPhase, 1.5708f, 1e-4f);
             EXPECT_NEAR(m.fRadPhase, 1.5708f, 1e-4f);
         }},
        {"IntensityWaveform 300;RadiusWaveform -4",
         [](const LightMsg& m) {
             EXPECT_EQ(m.nIntWave, 255);
             EXPECT_EQ(m.nRadWave, 0);
         }},
        {"CastShadowsFlag 1;FogLightFlag 1;SolidLightFlag 0",
         [](const LightMsg& m) {
             EXPECT_EQ(m.dwFlags, LIGHTFLAG_CASTSHADOWS | LIGHTFLAG_FOGLIGHT);
         }},
        {"RampUpSound up.wav;RampDownSound \"\"",
         [](const LightMsg& m) {
             EXPECT_EQ(m.sUp, "up.wav");
             EXPECT_EQ(m.sDown, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProps);
        m_Engine.ClearCaptures();
        const ObjHandle hLight = Make("CClientLightFX", "Light", c.sProps)->m_hObject;
        m_Engine.RunFrame();
        c.check(ReadLight(hLight));
        m_Engine.DeleteObject(hLight);
        m_Engine.RunFrame();
    }
}

TEST_F(LightTest, RecordWordFlagsAndRenderFlags)
{
    const ObjHandle hOn = Make("CClientLightFX", "On", "LightSwitch 1")->m_hObject;
    const ObjHandle hOff = Make("CClientLightFX", "Off", "LightSwitch 0")->m_hObject;
    EXPECT_EQ(m_Engine.GetObjFlags(hOn), OBJFLAG_VISIBLE | OBJFLAG_BIT24);
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetRenderFlags(hOn) & (RENDERFLAG_BIT0 | RENDERFLAG_HIDDEN),
              RENDERFLAG_BIT0 | RENDERFLAG_HIDDEN);
    EXPECT_EQ(m_Engine.GetRenderFlags(hOff) & RENDERFLAG_BIT0, 0u);
    // The light that is off still tells the clients its settings.
    EXPECT_EQ(CountEffects(hOff, SFX_LIGHT), 1);

    // The record word the engine gets: 0.01 when on, 0 when off (read
    // outside a creation, no property is found and only the record changes).
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_dwReserved2[0] = 0xFFFFFFFFu;
    CClientLightFX probe;
    probe.m_bOn = 1;
    probe.ReadProps(&rec);
    float fWord;
    std::memcpy(&fWord, &rec.m_dwReserved2[0], sizeof fWord);
    EXPECT_EQ(fWord, 0.01f);
    probe.m_bOn = 0;
    rec.m_dwReserved2[0] = 0xFFFFFFFFu;
    probe.ReadProps(&rec);
    EXPECT_EQ(rec.m_dwReserved2[0], 0u);
}

TEST_F(LightTest, ToggleTwiceReturnsAndOnOffSetFlags)
{
    const ObjHandle hLight = Make("CClientLightFX", "Light", "LightSwitch 1")->m_hObject;
    m_Engine.RunFrame();
    const uint32_t dwObj = m_Engine.GetObjFlags(hLight);
    const uint32_t dwRender = m_Engine.GetRenderFlags(hLight);
    Trigger(hLight, "toggle");
    EXPECT_EQ(m_Engine.GetObjFlags(hLight) & (OBJFLAG_VISIBLE | OBJFLAG_BIT24), 0u);
    EXPECT_EQ(m_Engine.GetRenderFlags(hLight) & RENDERFLAG_BIT0, 0u);
    Trigger(hLight, "TOGGLE");
    EXPECT_EQ(m_Engine.GetObjFlags(hLight), dwObj);
    EXPECT_EQ(m_Engine.GetRenderFlags(hLight), dwRender);
    Trigger(hLight, "OFF");
    EXPECT_EQ(static_cast<CClientLightFX*>(m_Engine.ObjectOf(hLight))->m_bOn, 0);
    Trigger(hLight, "ON");
    EXPECT_EQ(m_Engine.GetObjFlags(hLight), dwObj);
    EXPECT_EQ(m_Engine.GetRenderFlags(hLight) & RENDERFLAG_BIT0, RENDERFLAG_BIT0);
}

TEST_F(LightTest, LifeTimeRemovesOnlyAPositiveOne)
{
    // A light made by code starts without the random delay.
    CObjectCreateRecord rec = VisibleRecord("Timed", {200.0f, 50.0f, 0.0f});
    auto* pTimed = static_cast<CClientLightFX*>(SpawnFrom("CClientLightFX", &rec));
    pTimed->m_fLifeTime = 2.5f;
    const ObjHandle hTimed = pTimed->m_hObject;
    const ObjHandle hZero = Make("CClientLightFX", "Zero", "LifeTime 0")->m_hObject;
    const ObjHandle hNeg = Make("CClientLightFX", "Negative", "LifeTime -3")->m_hObject;
    const ObjHandle hOff = Make("CClientLightFX", "Off", "LifeTime 1;LightSwitch 0")->m_hObject;
    m_Engine.RunFrame();
    const float fStart = m_Engine.GetGameTime();
    float fGone = -1.0f;
    while (m_Engine.GetGameTime() < fStart + 4.0f) {
        m_Engine.RunFrame();
        if (fGone < 0.0f && !m_Engine.ObjectExists(hTimed))
            fGone = m_Engine.GetGameTime() - fStart;
    }
    // Removed at the first 0.1-s look at or after 2.5 s (give or take the
    // frame in which the removal shows).
    EXPECT_GT(fGone, 2.5f - 0.051f);
    EXPECT_LT(fGone, 2.5f + 0.1f + 0.051f);
    EXPECT_TRUE(m_Engine.ObjectExists(hZero));
    EXPECT_TRUE(m_Engine.ObjectExists(hNeg));
    // Kept as made: a light first updated while off gets no updates, so its
    // life time does not run even after "ON".
    Trigger(hOff, "ON");
    m_Engine.RunFrames(40);
    EXPECT_TRUE(m_Engine.ObjectExists(hOff));
}

TEST_F(LightTest, SubclassDefaultWaveformAndRestoredLightKeepsItsMessage)
{
    // A level file writes every property with its class's default.
    const ObjHandle hSine =
        Make("CSineWaveLightFX", "Sine", "IntensityWaveform 5;RadiusWaveform 5")->m_hObject;
    const ObjHandle hFlicker = Make("CFlickerLight", "Flicker", "RadiusWaveform 2")->m_hObject;
    m_Engine.RunFrame();
    EXPECT_EQ(ReadLight(hSine).nIntWave, LIGHTWAVE_SINE);
    EXPECT_EQ(ReadLight(hFlicker).nRadWave, LIGHTWAVE_SAW);
    const ClassRecord* pRecord = m_Engine.GetClassRecord(m_Engine.FindClass("CFlickerLight"));
    ASSERT_NE(pRecord, nullptr);
    ASSERT_EQ(pRecord->m_nProperties, 2);
    EXPECT_STREQ(pRecord->m_pProperties[0].m_sName, "IntensityWaveform");
    EXPECT_EQ(pRecord->m_pProperties[0].m_fDefault, 7.0f);

    auto* pSine = static_cast<CClientLightFX*>(m_Engine.ObjectOf(hSine));
    pSine->m_fLifeTime = 30.0f;
    const std::vector<uint8_t> kept = m_Engine.GetObjectEffect(hSine);
    ASSERT_FALSE(kept.empty());
    SaveAndRestore({hSine});
    const ObjHandle hRestored = FirstNamed("Sine");
    auto* pRestored = static_cast<CClientLightFX*>(m_Engine.ObjectOf(hRestored));
    EXPECT_EQ(pRestored->m_fLifeTime, 30.0f);
    EXPECT_EQ(pRestored->m_bOn, 1);
    EXPECT_EQ(pRestored->m_bNoStartDelay, 0);
    m_Engine.RunFrames(2);
    EXPECT_EQ(m_Engine.GetObjectEffect(hRestored), kept);
    EXPECT_EQ(CountEffects(hRestored, SFX_LIGHT), 0);
}

}  // namespace
