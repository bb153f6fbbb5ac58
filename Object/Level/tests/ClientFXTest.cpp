// Client effects, mini effects and markers on the single-player shell's
// world: flags, effect messages, damage once a second, the id counter,
// saves, and the damage records of objects that went.
#include "Level/tests/EffectsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using effects_test::EffectsWorld;
using effects_test::FieldReader;

class ClientFXTest : public EffectsWorld {};

TEST_F(ClientFXTest, FlagsMessagesDamageAndEndByKind)
{
    struct Case {
        const char* sName;
        const char* sProps;
        uint32_t dwFlags;      // object flags after the first update
        uint32_t dwFxFlags;    // flags sent with the effect
        size_t nHitsBy2s;      // health changes of a target in the box by 2.0 s
        uint32_t dwFlagsAt2s;  // object flags at 2.0 s
    };
    const Case cases[] = {
        {"plain once", "FxName SparkGlow;Loop 0;Dims 32 32 32", OBJFLAG_VISIBLE | OBJFLAG_BIT24, 0,
         0, 0},
        {"looping", "FxName SparkGlow;Loop 1;Dims 32 32 32", OBJFLAG_VISIBLE | OBJFLAG_BIT24, 1, 0,
         OBJFLAG_VISIBLE | OBJFLAG_BIT24},
        {"damaging once", "FxName SparkGlow;Loop 0;Damage -5;Dims 32 32 32",
         OBJFLAG_VISIBLE | OBJFLAG_BIT24 | OBJFLAG_CONTAINER | OBJFLAG_TOUCHNOTIFY, 0, 2, 0},
        {"damaging loop", "FxName SparkGlow;Loop 1;Damage -5;Dims 32 32 32",
         OBJFLAG_VISIBLE | OBJFLAG_BIT24 | OBJFLAG_CONTAINER | OBJFLAG_TOUCHNOTIFY, 1, 3,
         OBJFLAG_VISIBLE | OBJFLAG_BIT24 | OBJFLAG_CONTAINER | OBJFLAG_TOUCHNOTIFY},
        {"waiting for ON", "FxName SparkGlow;Loop 1;Damage -5;TriggerActivate 1;Dims 32 32 32",
         OBJFLAG_VISIBLE, 3, 0, OBJFLAG_VISIBLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        shell_test::Received().clear();
        const ObjHandle hTarget = MakeTarget("Victim");
        BaseClass* pFx = Make("CClientFX", "Fx", c.sProps);
        ASSERT_NE(pFx, nullptr);
        const ObjHandle hFx = pFx->m_hObject;
        m_Engine.RunFrame();
        EXPECT_EQ(m_Engine.GetObjFlags(hFx), c.dwFlags);
        const auto sent = EffectsOf(hFx);
        ASSERT_EQ(sent.size(), 1u);
        FieldReader r{sent[0]};
        EXPECT_EQ(r.Byte(), SFX_CLIENTFX);
        EXPECT_NE(r.DWord(), 0u);
        EXPECT_EQ(r.String(), "SparkGlow");
        EXPECT_EQ(r.DWord(), c.dwFxFlags);
        EXPECT_TRUE(r.AtEnd());
        Vector vDims{};
        m_Engine.GetExtents(hFx, &vDims);
        EXPECT_EQ(vDims.x, 32.0f);

        const float fStart = m_Engine.GetGameTime();
        RunUntil(fStart + 2.0f);
        EXPECT_EQ(HealthChangesTo(hTarget).size(), c.nHitsBy2s);
        for (float f : HealthChangesTo(hTarget))
            EXPECT_EQ(f, -5.0f);
        EXPECT_EQ(m_Engine.GetObjFlags(hFx), c.dwFlagsAt2s);
        m_Engine.DeleteObject(hFx);
        m_Engine.DeleteObject(hTarget);
        m_Engine.RunFrame();
    }
}

TEST_F(ClientFXTest, HitsAtFirstContactThenOnceASecond)
{
    const ObjHandle hTarget = MakeTarget("Victim");
    const ObjHandle hFx =
        Make("CClientFX", "Fx", "FxName SparkGlow;Loop 1;Damage -3;Dims 32 32 32")->m_hObject;
    std::vector<float> times;
    const float fStart = m_Engine.GetGameTime();
    size_t nSeen = 0;
    while (m_Engine.GetGameTime() < fStart + 3.5f) {
        m_Engine.RunFrame();
        const size_t n = HealthChangesTo(hTarget).size();
        if (n != nSeen)
            times.push_back(m_Engine.GetGameTime() - fStart);
        nSeen = n;
    }
    ASSERT_EQ(times.size(), 4u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 1.0f, 0.051f);
    auto* pFx = static_cast<CClientFX*>(m_Engine.ObjectOf(hFx));
    EXPECT_EQ(pFx->m_DamageTimers.Count(), 1u);
}

TEST_F(ClientFXTest, TriggeredEffectHurtsOnlyAfterOnAndOnRestartsWithoutNewMessage)
{
    const ObjHandle hTarget = MakeTarget("Victim");
    const ObjHandle hFx =
        Make("CClientFX", "Fx", "FxName SparkGlow;Loop 0;Damage -2;TriggerActivate 1;Dims 32 32 32")
            ->m_hObject;
    RunUntil(1.0f);
    EXPECT_TRUE(HealthChangesTo(hTarget).empty());

    Trigger(hFx, "on");
    EXPECT_EQ(m_Engine.GetObjFlags(hFx), OBJFLAG_CONTAINER | OBJFLAG_BIT24);
    const float fOn = m_Engine.GetGameTime();
    RunUntil(fOn + 2.0f);
    // Hurt at once and again a second later; spent after 1.25 s.
    EXPECT_EQ(HealthChangesTo(hTarget).size(), 2u);
    EXPECT_EQ(m_Engine.GetObjFlags(hFx), 0u);

    Trigger(hFx, "ON");
    EXPECT_EQ(m_Engine.GetObjFlags(hFx), OBJFLAG_CONTAINER | OBJFLAG_BIT24);
    RunUntil(m_Engine.GetGameTime() + 0.5f);
    EXPECT_EQ(HealthChangesTo(hTarget).size(), 3u);
    EXPECT_EQ(CountEffects(hFx, SFX_CLIENTFX), 1);

    Trigger(hFx, "OFF");
    EXPECT_EQ(m_Engine.GetObjFlags(hFx), 0u);
    RunUntil(m_Engine.GetGameTime() + 2.0f);
    EXPECT_EQ(HealthChangesTo(hTarget).size(), 3u);
}

TEST_F(ClientFXTest, ConsecutiveIdsAndTheCounterSkipsZero)
{
    auto* pA = MakeAs<CClientFX>("CClientFX", "A", "FxName SparkGlow");
    auto* pB = MakeAs<CClientFX>("CClientFX", "B", "FxName SparkGlow");
    m_Engine.RunFrame();
    EXPECT_EQ(static_cast<uint32_t>(pB->m_nEffectId), static_cast<uint32_t>(pA->m_nEffectId) + 1);

    m_pShell->m_nNextClientFxId = -1;  // the last id before the wrap
    auto* pC = MakeAs<CClientFX>("CClientFX", "C", "FxName SparkGlow");
    auto* pD = MakeAs<CClientFX>("CClientFX", "D", "FxName SparkGlow");
    m_Engine.RunFrame();
    EXPECT_EQ(static_cast<uint32_t>(pC->m_nEffectId), 0xFFFFFFFFu);
    EXPECT_EQ(pD->m_nEffectId, 1);
}

TEST_F(ClientFXTest, FxNameOf63CharactersFitsALongerOneIsCut)
{
    const std::string s63(63, 'a');
    const std::string s64 = s63 + "b";
    auto* p63 = MakeAs<CClientFX>("CClientFX", "A", ("FxName " + s63).c_str());
    auto* p64 = MakeAs<CClientFX>("CClientFX", "B", ("FxName " + s64).c_str());
    EXPECT_EQ(std::string(p63->m_szFxName), s63);
    EXPECT_EQ(std::string(p64->m_szFxName), s63);
    m_Engine.RunFrame();
    const auto sent = EffectsOf(p64->m_hObject);
    ASSERT_EQ(sent.size(), 1u);
    FieldReader r{sent[0]};
    r.Byte();
    r.DWord();
    EXPECT_EQ(r.String(), s63);
}

TEST_F(ClientFXTest, UnknownGroupEndsAtTheNextFrame)
{
    // Its length is 0: without an update at the next frame it would stay
    // on for good.
    const ObjHandle hFx = Make("CClientFX", "Fx", "FxName NoSuchGroup;Loop 0")->m_hObject;
    m_Engine.RunFrames(2);
    EXPECT_EQ(CountEffects(hFx, SFX_CLIENTFX), 1);
    EXPECT_EQ(m_Engine.GetObjFlags(hFx), 0u);
    EXPECT_EQ(static_cast<CClientFX*>(m_Engine.ObjectOf(hFx))->m_bDamageActive, 0);
}

TEST_F(ClientFXTest, SaveAndLoadOfLoopingAndNonLoopingEffects)
{
    Make("CClientFX", "Loop", "FxName SparkGlow;Loop 1;Damage -1;Dims 10 20 30");
    Make("CClientFX", "Once", "FxName SparkGlow;Loop 0");
    m_Engine.RunFrame();
    SaveAndRestore({FirstNamed("Loop"), FirstNamed("Once")});
    auto* pLoop = static_cast<CClientFX*>(m_Engine.ObjectOf(FirstNamed("Loop")));
    auto* pOnce = static_cast<CClientFX*>(m_Engine.ObjectOf(FirstNamed("Once")));
    ASSERT_NE(pLoop, nullptr);
    ASSERT_NE(pOnce, nullptr);
    EXPECT_STREQ(pLoop->m_szFxName, "SparkGlow");
    EXPECT_EQ(pLoop->m_fDuration, 1.25f);
    EXPECT_EQ(pLoop->m_bOn, 1);
    EXPECT_EQ(pLoop->m_fDamage, -1.0f);
    EXPECT_EQ(pLoop->m_vDims.z, 30.0f);
    EXPECT_EQ(pLoop->m_dwFxFlags, CLIENTFX_LOOP);
    EXPECT_EQ(pOnce->m_bOn, 0);
    EXPECT_EQ(pOnce->m_bDamageActive, 0);
    EXPECT_EQ(m_Engine.GetObjFlags(pOnce->m_hObject), 0u);
    m_Engine.RunFrames(3);
    // A restored effect sends no new placed-effect message.
    EXPECT_EQ(CountEffects(pLoop->m_hObject, SFX_CLIENTFX), 0);
    EXPECT_FALSE(m_Engine.GetObjectEffect(pLoop->m_hObject).empty());
}

TEST_F(ClientFXTest, RecordsOfObjectsThatWentAreDropped)
{
    auto* pFx =
        MakeAs<CClientFX>("CClientFX", "Fx", "FxName SparkGlow;Loop 1;Damage -1;Dims 32 32 32");
    const ObjHandle hA = MakeTarget("A");
    const ObjHandle hB = MakeTarget("B");
    m_Engine.RunFrames(2);
    EXPECT_EQ(pFx->m_DamageTimers.Count(), 2u);
    m_Engine.DeleteObject(hA);
    m_Engine.RunFrames(2);
    EXPECT_EQ(pFx->m_DamageTimers.Count(), 1u);
    EXPECT_NE(pFx->m_DamageTimers.Find(hB), nullptr);
}

TEST_F(ClientFXTest, MiniEffectFollowsSendsOnceLinksAfterLoadAndGoesWithItsObject)
{
    const ObjHandle hCarrier = MakeTarget("Carrier", {10.0f, 50.0f, 0.0f});
    const ObjHandle hFx = CreateMiniClientFX(hCarrier, "Talk", 1);
    ASSERT_NE(hFx, 0u);
    auto* pFx = static_cast<CMiniClientFX*>(m_Engine.ObjectOf(hFx));
    pFx->Start(hCarrier, "Talk", 1);
    pFx->Start(0, "Other", 0);
    EXPECT_EQ(m_Engine.GetObjFlags(hFx), OBJFLAG_BIT24);
    m_Engine.RunFrame();
    const auto sent = EffectsOf(hFx);
    ASSERT_EQ(sent.size(), 1u);
    FieldReader r{sent[0]};
    EXPECT_EQ(r.Byte(), SFX_MINICLIENTFX);
    EXPECT_EQ(r.String(), "Talk");
    EXPECT_EQ(r.DWord(), 3u);

    for (int i = 1; i <= 3; ++i) {
        m_Engine.PlaceObject(hCarrier, Vector{10.0f + 5.0f * i, 50.0f, 0.0f});
        m_Engine.RunFrame();
        Vector v{};
        m_Engine.GetPosition(hFx, &v);
        EXPECT_EQ(v.x, 10.0f + 5.0f * i);
    }

    SaveAndRestore({hCarrier, hFx});
    const ObjHandle hCarrier2 = FirstNamed("Carrier");
    ObjHandle hFx2 = 0;
    for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h)) {
        if (m_Engine.GetClassOf(h) == m_Engine.FindClass("CMiniClientFX"))
            hFx2 = h;
    }
    ASSERT_NE(hFx2, 0u);
    auto* pFx2 = static_cast<CMiniClientFX*>(m_Engine.ObjectOf(hFx2));
    EXPECT_EQ(pFx2->m_Follow.m_hTarget, hCarrier2);
    m_Engine.RunFrame();
    m_Engine.PlaceObject(hCarrier2, Vector{99.0f, 50.0f, 0.0f});
    m_Engine.RunFrames(2);
    Vector v{};
    m_Engine.GetPosition(hFx2, &v);
    EXPECT_EQ(v.x, 99.0f);

    m_Engine.DeleteObject(hCarrier2);
    m_Engine.RunFrames(3);
    EXPECT_EQ(m_Engine.ObjectOf(hFx2), nullptr);
    EXPECT_EQ(CountEffects(hFx2, SFX_MINICLIENTFX), 0);
}

TEST_F(ClientFXTest, MarkersTakeConsecutiveSerialsAndSendThemAgainAfterALoad)
{
    auto* pA = MakeAs<CClientTargetObject>("CClientTargetObject", "MarkA", "");
    auto* pB = MakeAs<CClientTargetObject>("CClientTargetObject", "MarkB", "");
    EXPECT_EQ(pB->m_nTargetId, pA->m_nTargetId + 1);
    EXPECT_EQ(m_Engine.GetObjFlags(pA->m_hObject), OBJFLAG_BIT24);
    const int32_t nA = pA->m_nTargetId;
    m_Engine.RunFrame();
    const auto sent = EffectsOf(pB->m_hObject);
    ASSERT_EQ(sent.size(), 1u);
    FieldReader r{sent[0]};
    EXPECT_EQ(r.Byte(), SFX_CLIENTTARGET);
    EXPECT_EQ(r.Word(), static_cast<uint16_t>(pB->m_nTargetId));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_NE(s_ClientTargets.Find(pA), nullptr);

    SaveAndRestore({pA->m_hObject});
    EXPECT_EQ(s_ClientTargets.GetCount(), 1);
    const ObjHandle hA = FirstNamed("MarkA");
    EXPECT_EQ(CClientTargetObject::SerialOf(hA), nA);
    m_Engine.RunFrame();
    EXPECT_EQ(CountEffects(hA, SFX_CLIENTTARGET), 1);
}

TEST_F(ClientFXTest, ThePlayerGathersMarkersAndBeams)
{
    const ClientHandle hClient = m_Engine.AddClient();
    ASSERT_NE(m_Engine.ClientEnterWorld(hClient), nullptr);
    const ClientHandle hOther = m_Engine.AddClient();
    ASSERT_NE(m_Engine.ClientEnterWorld(hOther), nullptr);
    const ObjHandle hMark = Make("CClientTargetObject", "Mark", "")->m_hObject;
    const ObjHandle hBeam = Make("CBeamTechnology", "Beam", "Target Mark")->m_hObject;
    Make("CClientFX", "Fx", "FxName SparkGlow");
    m_Engine.RunFrame();
    for (ClientHandle h : {hClient, hOther}) {
        const std::vector<ObjHandle> got = m_Engine.GatheredObjects(h);
        EXPECT_EQ(got, (std::vector<ObjHandle>{hMark, hBeam}));
    }
    m_Engine.DeleteObject(hMark);
    m_Engine.RunFrames(2);
    EXPECT_EQ(m_Engine.GatheredObjects(hClient), std::vector<ObjHandle>{hBeam});
}

}  // namespace
