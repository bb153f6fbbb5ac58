// Volume brushes: the contact's velocity, the damage once a second per
// object, the volume and liquid messages and the stored forms.
#include "World/tests/DamageWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using damage_test::DamageWorld;
using effects_test::FieldReader;

class VolumeBrushTest : public DamageWorld {
protected:
    std::vector<float> Hits(ObjHandle hObject) { return HealthChangesTo(hObject); }
};

TEST_F(VolumeBrushTest, ContactsScaleHorizontalSpeedAndStopVerticalSpeed)
{
    struct Case {
        const char* sProps;
        Vector vExpected;
    };
    const Case cases[] = {
        {"Viscosity 0.5", {50.0f, 0.0f, 10.0f}},
        {"Viscosity 1", {100.0f, 0.0f, 20.0f}},
        {"", {100.0f, 0.0f, 20.0f}},
    };
    const ObjHandle hTarget = MakeTarget("Inside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProps);
        BaseClass* p = Make("CVolumeBrush", "Pool", c.sProps, {});
        ASSERT_NE(p, nullptr);
        const CContainerContact contact = Contact(p->m_hObject, hTarget, {100.0f, -50.0f, 20.0f});
        EXPECT_FLOAT_EQ(contact.m_vVelocity.x, c.vExpected.x);
        EXPECT_FLOAT_EQ(contact.m_vVelocity.y, 0.0f);
        EXPECT_FLOAT_EQ(contact.m_vVelocity.z, c.vExpected.z);
        EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) &
                      (OBJFLAG_CONTAINER | OBJFLAG_BIT24 | OBJFLAG_RAYHIT),
                  OBJFLAG_CONTAINER | OBJFLAG_BIT24);
        m_Engine.DeleteObject(p->m_hObject);
    }
}

TEST_F(VolumeBrushTest, ObjectInVolumeAndWindAtOnce)
{
    BaseClass* pPool = Make("CVolumeBrush", "Pool", "Viscosity 0.5", {});
    BaseClass* pWind = Make("CWindBrush", "Pool", "Magnitude 0 0 100", {});
    ASSERT_NE(pPool, nullptr);
    ASSERT_NE(pWind, nullptr);
    const ObjHandle hTarget = MakeTarget("Inside");
    CContainerContact contact{};
    contact.m_hObject = hTarget;
    contact.m_vVelocity = {10.0f, 10.0f, 10.0f};
    m_Engine.SendEngineMessage(pPool->m_hObject, ENGMSG_CONTAINEREFFECT, &contact, 0.0f);
    m_Engine.SendEngineMessage(pWind->m_hObject, ENGMSG_CONTAINEREFFECT, &contact, 0.0f);
    EXPECT_FLOAT_EQ(contact.m_vVelocity.x, 5.0f);
    EXPECT_FLOAT_EQ(contact.m_vVelocity.y, 0.0f);
    EXPECT_FLOAT_EQ(contact.m_vAcceleration.z, 100.0f);
}

TEST_F(VolumeBrushTest, DamageAtFirstContactThenOnceASecondPerObject)
{
    struct Case {
        const char* sProps;
        float fHit;
    };
    const Case cases[] = {
        {"DamagePerRate -20;Rate 4", -5.0f},
        {"DamagePerRate -20;Rate 1", -20.0f},
        {"DamagePerRate -20;Rate 0.5", -20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProps);
        shell_test::Received().clear();
        auto* pBrush = MakeAs<CDamageVolumeBrush>("CDamageVolumeBrush", "Acid", c.sProps, {});
        ASSERT_NE(pBrush, nullptr);
        const ObjHandle hA = MakeTarget("A"), hB = MakeTarget("B");
        const float fStart = m_Engine.GetGameTime();
        // A is inside from the start; B comes 0.5 s later; every frame both
        // are reported while inside.
        while (m_Engine.GetGameTime() < fStart + 2.2f) {
            Contact(pBrush->m_hObject, hA);
            if (m_Engine.GetGameTime() >= fStart + 0.5f - 1e-4f)
                Contact(pBrush->m_hObject, hB);
            m_Engine.RunFrame();
        }
        const std::vector<float> hitsA = Hits(hA), hitsB = Hits(hB);
        ASSERT_EQ(hitsA.size(), 3u);  // 0, 1, 2
        ASSERT_EQ(hitsB.size(), 2u);  // 0.5, 1.5
        for (float f : hitsA)
            EXPECT_FLOAT_EQ(f, c.fHit);
        EXPECT_EQ(pBrush->m_DamageTimers.Count(), 2u);
        m_Engine.DeleteObject(pBrush->m_hObject);
        m_Engine.DeleteObject(hA);
        m_Engine.DeleteObject(hB);
        m_Engine.RunFrame();
    }
}

TEST_F(VolumeBrushTest, LeavingKeepsTheRecordAndRemovedObjectsLoseTheirs)
{
    auto* pBrush = MakeAs<CDamageVolumeBrush>("CDamageVolumeBrush", "Acid", "DamagePerRate -3", {});
    ASSERT_NE(pBrush, nullptr);
    const ObjHandle hA = MakeTarget("A"), hGone = MakeTarget("Gone");
    Contact(pBrush->m_hObject, hA);
    Contact(pBrush->m_hObject, hGone);
    EXPECT_EQ(Hits(hA).size(), 1u);
    // A leaves and is back after 0.4 s: still within its second, no hit.
    RunUntil(m_Engine.GetGameTime() + 0.4f);
    Contact(pBrush->m_hObject, hA);
    EXPECT_EQ(Hits(hA).size(), 1u);
    // Back after its second: hit again.
    RunUntil(m_Engine.GetGameTime() + 0.7f);
    Contact(pBrush->m_hObject, hA);
    EXPECT_EQ(Hits(hA).size(), 2u);
    // The removed object's record goes at the next contact.
    m_Engine.DeleteObject(hGone);
    m_Engine.RunFrame();
    Contact(pBrush->m_hObject, hA);
    EXPECT_EQ(pBrush->m_DamageTimers.Count(), 1u);
    EXPECT_NE(pBrush->m_DamageTimers.Find(hA), nullptr);
}

TEST_F(VolumeBrushTest, DamageBrushMadeByCodeHurtsByTheDefault)
{
    CDamageVolumeBrush brush;
    EXPECT_FLOAT_EQ(brush.m_fDamagePerRate, 1.0f);
    EXPECT_FLOAT_EQ(brush.m_fRate, 1.0f);
    EXPECT_FLOAT_EQ(brush.HitAmount(), 1.0f);
    CLiquidVolumeBrush liquid;
    EXPECT_EQ(liquid.m_nPlasmaType, 1);
    EXPECT_EQ(liquid.m_nNumPolies, 160);
    EXPECT_FLOAT_EQ(liquid.m_fAlpha, 0.7f);
    EXPECT_EQ(liquid.m_nRingRate[0], 50);
}

TEST_F(VolumeBrushTest, ColoursAsFiveSixFiveWords)
{
    EXPECT_EQ(Color565({255.0f, 128.0f, 0.0f}), 0xFC00);
    EXPECT_EQ(Color565({255.0f, 255.0f, 255.0f}), 0xFFFF);
    EXPECT_EQ(Color565({16.0f, 32.0f, 64.0f}), 0x1108);
    // Out of range or not a number: held to 0..255.
    EXPECT_EQ(Color565({1e20f, -5.0f, std::nanf("")}), 0xF800);
}

TEST_F(VolumeBrushTest, NewBrushSendsVolumeThenLiquidMessage)
{
    BaseClass* p = Make("CLiquidVolumeBrush", "Pool",
                        "Viscosity 0.25;Color1 255 128 0;Color2 16 32 64;"
                        "SpriteSurfaceName Sprites\\Lava.spr;Alpha 0.5;NumPolies 70000;"
                        "PlasmaNormal 1;Plasma4Ring 1;Ring1Rate 300",
                        {});
    ASSERT_NE(p, nullptr);
    m_Engine.RunFrame();
    const auto sent = EffectsOf(p->m_hObject);
    ASSERT_EQ(sent.size(), 2u);
    {
        FieldReader r{sent[0]};
        EXPECT_EQ(r.Byte(), SFX_VOLUMEBRUSH);
        EXPECT_FLOAT_EQ(r.Float(), 0.25f);
        EXPECT_EQ(r.Byte(), 0);
        EXPECT_TRUE(r.AtEnd());
    }
    FieldReader r{sent[1]};
    EXPECT_EQ(r.Byte(), SFX_VOLUMEBRUSH);
    EXPECT_FLOAT_EQ(r.Float(), 0.25f);
    EXPECT_EQ(r.Byte(), 1);
    const Vector vHalf = r.Vec();
    EXPECT_FLOAT_EQ(vHalf.x, 100.0f);
    EXPECT_FLOAT_EQ(vHalf.y, 50.0f);
    EXPECT_EQ(r.Word(), 0xFC00);
    EXPECT_EQ(r.Word(), 0x1108);
    const float expected[] = {15, 15, 15, 15, 10, 10, 10, 10, 0.5f};
    for (float f : expected)
        EXPECT_FLOAT_EQ(r.Float(), f);
    EXPECT_EQ(r.String(), "Sprites\\Lava.spr");
    EXPECT_EQ(r.Word(), 70000 & 0xFFFF);
    EXPECT_EQ(r.Byte(), 2);  // Plasma4Ring wins
    EXPECT_EQ(r.Byte(), 300 & 0xFF);
    EXPECT_EQ(r.Byte(), 10);
    EXPECT_EQ(r.Byte(), 30);
    EXPECT_EQ(r.Byte(), 20);
    EXPECT_TRUE(r.AtEnd());
}

TEST_F(VolumeBrushTest, BrushesSavedAndRestored)
{
    BaseClass* pLiquid =
        Make("CLiquidVolumeBrush", "Pool", "Viscosity 0.5;Color1 255 128 0;Ring1Rate 7", {});
    auto* pDamage = MakeAs<CDamageVolumeBrush>("CDamageVolumeBrush", "Acid",
                                               "Viscosity 0.75;DamagePerRate -8;Rate 2", {});
    ASSERT_NE(pLiquid, nullptr);
    ASSERT_NE(pDamage, nullptr);
    m_Engine.RunFrame();
    Contact(pDamage->m_hObject, MakeTarget("Inside"));

    // The damage brush writes its viscosity twice, then its two values.
    const std::vector<uint8_t> block = SaveBlockOf(pDamage->m_hObject);
    ASSERT_GE(block.size(), 16u);
    FieldReader tail{block};
    tail.pos = block.size() - 16;
    EXPECT_FLOAT_EQ(tail.Float(), 0.75f);
    EXPECT_FLOAT_EQ(tail.Float(), 0.75f);
    EXPECT_FLOAT_EQ(tail.Float(), -8.0f);
    EXPECT_FLOAT_EQ(tail.Float(), 2.0f);

    SaveObjectsToFile("volumes.sav", {pLiquid->m_hObject, pDamage->m_hObject});
    m_Engine.ClearCaptures();
    RestoreObjectsFromFile("damage", damage_test::kWorldText, "volumes.sav");
    ASSERT_EQ(m_Engine.StartLevel(), 0u);
    const ObjHandle hPool = FirstNamed("Pool"), hAcid = FirstNamed("Acid");
    auto* pPool = static_cast<CLiquidVolumeBrush*>(m_Engine.ObjectOf(hPool));
    auto* pAcid = static_cast<CDamageVolumeBrush*>(m_Engine.ObjectOf(hAcid));
    ASSERT_NE(pPool, nullptr);
    ASSERT_NE(pAcid, nullptr);
    EXPECT_FLOAT_EQ(pPool->m_fViscosity, 0.5f);
    EXPECT_EQ(pPool->m_nRingRate[0], 7);
    EXPECT_EQ(Color565(pPool->m_vColor1), 0xFC00);
    EXPECT_EQ(std::string(m_Engine.GetText(pPool->m_hstrSurfaceSprite)),
              "Sprites\\BlueWater_04.spr");
    EXPECT_FLOAT_EQ(pAcid->m_fViscosity, 0.75f);
    EXPECT_FLOAT_EQ(pAcid->HitAmount(), -4.0f);
    EXPECT_EQ(pAcid->m_DamageTimers.Count(), 0u);
    // A restored liquid brush sends its liquid message again, no volume message.
    m_Engine.RunFrame();
    const auto sent = EffectsOf(hPool);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][5], 1);
    EXPECT_TRUE(EffectsOf(hAcid).empty());
}

}  // namespace
