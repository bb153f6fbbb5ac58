// The light-beam puzzle: switching through the photocell's animation keys,
// the Sun hits that light a reflector, the beam and its end, the strike on
// "voodoomaster" inside the light target's zone, the manager's collection,
// the reflector trigger and the stored forms.
#include "Level/tests/LevelPuzzleFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

// The photocell: its switching animations end with a key.
constexpr char kPhotocell[] = "anim Off 0 1 16 32 16\n"
                              "anim OffOn 0.5 0 16 32 16\n"
                              "key 0.5 SWITCHED\n"
                              "anim On 0 1 16 32 16\n"
                              "anim OnOff 0.5 0 16 32 16\n"
                              "key 0.5 SWITCHED\n";

class Reflectors : public LevelPuzzleWorld {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(DeployDir() / "run" / "models");
        std::ofstream(DeployDir() / "run" / "models" / "photocell.abc") << kPhotocell;
        LevelPuzzleWorld::SetUp();
        // The light target: its larger horizontal half-size, 50, is the zone.
        m_hTarget = Make("CQelBase", "Target", "", {0.0f, 20.0f, 600.0f})->m_hObject;
        m_Engine.SetExtents(m_hTarget, {50.0f, 10.0f, 30.0f});
        Make("CQelBase", "Origin", "", {0.0f, 300.0f, 0.0f});
    }
    CReflector* MakeReflector(const char* sName, float x = 0.0f)
    {
        return MakeAs<CReflector>("CReflector", sName,
                                  "Model models/photocell.abc;LightOrigin Origin",
                                  {x, 40.0f, 300.0f});
    }
    CReflectorMgr* MakeManager(const char* sProps = "")
    {
        auto* p = MakeAs<CReflectorMgr>(
            "CReflectorMgr", "Mgr",
            (std::string("BaseName Ref;LightTargetObject Target;ClientFX Zap;") + sProps).c_str());
        m_Engine.RunFrame();  // collects
        return p;
    }
    // Switches the reflector on through its animation.
    void SwitchOn(CReflector* p)
    {
        Text(p->m_hObject, "ON");
        RunFor(0.6f);
    }
    void SunHit(CReflector* p, int32_t nTotem = TOTEM_SUN)
    {
        MessageFloat(SpellOf(0, nTotem)->m_hObject, p->m_hObject, OBJMSG_ALTERHEALTH, -1.0f);
    }
    size_t BeamCount()
    {
        size_t n = 0;
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            n += ObjectDerivesFrom(h, "CReflectorLightBeam");
        return n;
    }
    size_t StrikesOn(ObjHandle hVictim)
    {
        size_t n = 0;
        for (const auto& m : shell_test::Received())
            n += m.hTarget == hVictim && m.nId == OBJMSG_ALTERHEALTH;
        return n;
    }
    ObjHandle m_hTarget = 0;
};

TEST_F(Reflectors, SwitchingGoesThroughTheAnimationKeys)
{
    CReflectorMgr* pMgr = MakeManager();
    CReflector* pRef = MakeReflector("Ref0");
    pRef->m_hManager = pMgr->m_hObject;
    EXPECT_EQ(m_Engine.GetObjFlags(pRef->m_hObject), 0x96081u);
    EXPECT_EQ(pRef->m_nReflectorState, REFLECTOR_OFF);
    Text(pRef->m_hObject, "OFF");
    EXPECT_EQ(pRef->m_nReflectorState, REFLECTOR_OFF);
    Text(pRef->m_hObject, "ON");
    EXPECT_EQ(pRef->m_nReflectorState, REFLECTOR_TURNINGON);
    Text(pRef->m_hObject, "ON");
    EXPECT_EQ(pRef->m_nReflectorState, REFLECTOR_TURNINGON);
    RunFor(0.6f);
    EXPECT_EQ(pRef->m_nReflectorState, REFLECTOR_ON);
    EXPECT_EQ(m_Engine.CurrentAnimation(pRef->m_hObject),
              m_Engine.FindAnimation(pRef->m_hObject, "On"));
    Text(pRef->m_hObject, "off");
    EXPECT_EQ(pRef->m_nReflectorState, REFLECTOR_TURNINGOFF);
    RunFor(0.6f);
    EXPECT_EQ(pRef->m_nReflectorState, REFLECTOR_OFF);
}

TEST_F(Reflectors, OnlyASunHitLightsAnOnReflectorWithoutABeam)
{
    struct Case {
        const char* sName;
        int nSwitch;  // 0 off, 1 switching, 2 on, 3 on with a beam
        int32_t nTotem;
        bool bLit;
    };
    const Case cases[] = {
        {"off, Sun", 0, TOTEM_SUN, false}, {"switching, Sun", 1, TOTEM_SUN, false},
        {"on, Sun", 2, TOTEM_SUN, true},   {"on, Fire", 2, TOTEM_FIRE, false},
        {"lit, Sun", 3, TOTEM_SUN, false},
    };
    CReflectorMgr* pMgr = MakeManager("LightTime 5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        CReflector* pRef = MakeReflector("Lone");
        pRef->m_hManager = pMgr->m_hObject;
        if (c.nSwitch >= 1)
            Text(pRef->m_hObject, "ON");
        if (c.nSwitch >= 2)
            RunFor(0.6f);
        if (c.nSwitch == 3) {
            Text(pRef->m_hObject, "LIGHTON");
            ASSERT_NE(pRef->m_hBeam, 0u);
        }
        const ObjHandle hBeamBefore = pRef->m_hBeam;
        SunHit(pRef, c.nTotem);
        m_Engine.RunFrame();
        if (c.bLit) {
            EXPECT_NE(pRef->m_hBeam, 0u);
            EXPECT_EQ(pRef->m_bLit, 1);
        } else {
            EXPECT_EQ(pRef->m_hBeam, hBeamBefore);
        }
        m_Engine.DeleteObject(pRef->m_hObject);
        if (pRef->m_hBeam)
            m_Engine.DeleteObject(pRef->m_hBeam);
        m_Engine.RunFrame();
    }
}

TEST_F(Reflectors, ThreeBeamsStrikeTheMasterInsideTheZone)
{
    struct Case {
        const char* sName;
        float fDistance;
        bool bStruck;
    };
    const Case cases[] = {{"inside", 30.0f, true},
                          {"on the radius", 50.0f, false},
                          {"outside", 70.0f, false},
                          {"inside, far below", 30.0f, true}};
    const ObjHandle hMaster = Make("ShellTestTarget", "voodoomaster", "")->m_hObject;
    int nCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        shell_test::Received().clear();
        const float fY = std::string(c.sName).find("below") != std::string::npos ? -150.0f : 20.0f;
        m_Engine.PlaceObject(hMaster, {c.fDistance, fY, 600.0f});
        const std::string sBase = "Set" + std::to_string(nCase++) + "_";
        CReflector* pRefs[] = {MakeReflector((sBase + "0").c_str(), -100.0f),
                               MakeReflector((sBase + "1").c_str(), 0.0f),
                               MakeReflector((sBase + "2").c_str(), 100.0f)};
        auto* pMgr = MakeAs<CReflectorMgr>(
            "CReflectorMgr", "Mgr",
            ("BaseName " + sBase + ";LightTargetObject Target;ClientFX Zap;LightTime 5").c_str());
        m_Engine.RunFrame();
        ASSERT_EQ(pMgr->m_Reflectors.size(), 3u);
        Text(pMgr->m_hObject, "ACTIVATE");
        RunFor(0.6f);
        for (CReflector* p : pRefs) {
            ASSERT_EQ(p->m_nReflectorState, REFLECTOR_ON);
            SunHit(p);
            m_Engine.RunFrame();
        }
        EXPECT_EQ(StrikesOn(hMaster), c.bStruck ? 1u : 0u);
        EXPECT_EQ(BeamCount(), c.bStruck ? 0u : 3u);
        if (!c.bStruck) {
            // The beam's effect message.
            const std::vector<uint8_t> fx = m_Engine.GetObjectEffect(pRefs[0]->m_hBeam);
            ASSERT_EQ(fx.size(), 1u + 3 * 12 + 4 + 1);
            EXPECT_EQ(fx[0], SFX_LIGHTBEAM);
            EXPECT_EQ(fx.back(), 10);
        }
        Text(pMgr->m_hObject, "DEACTIVATE");
        for (CReflector* p : pRefs)
            m_Engine.DeleteObject(p->m_hObject);
        m_Engine.DeleteObject(pMgr->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(Reflectors, ABeamThatExpiredMeansNoStrike)
{
    const ObjHandle hMaster =
        Make("ShellTestTarget", "voodoomaster", "", {0.0f, 20.0f, 600.0f})->m_hObject;
    CReflector* pRefs[] = {MakeReflector("Ref0", -100.0f), MakeReflector("Ref1", 100.0f)};
    CReflectorMgr* pMgr = MakeManager("LightTime 1");
    Text(pMgr->m_hObject, "ACTIVATE");
    RunFor(0.6f);
    SunHit(pRefs[0]);
    m_Engine.RunFrame();
    ASSERT_NE(pRefs[0]->m_hBeam, 0u);
    RunFor(1.2f);
    EXPECT_EQ(pRefs[0]->m_hBeam, 0u);
    SunHit(pRefs[1]);
    m_Engine.RunFrame();
    EXPECT_EQ(StrikesOn(hMaster), 0u);
    EXPECT_EQ(BeamCount(), 1u);
    // DEACTIVATE puts it out with the switch.
    Text(pMgr->m_hObject, "DEACTIVATE");
    EXPECT_EQ(BeamCount(), 0u);
    EXPECT_EQ(pRefs[1]->m_nReflectorState, REFLECTOR_TURNINGOFF);
}

TEST_F(Reflectors, ANonReflectorInTheSeriesIsSkipped)
{
    const ObjHandle hMaster =
        Make("ShellTestTarget", "voodoomaster", "", {0.0f, 20.0f, 600.0f})->m_hObject;
    CReflector* pRef0 = MakeReflector("Ref0");
    Make("CQelBase", "Ref1", "");
    MakeReflector("Ref3");
    CReflectorMgr* pMgr = MakeManager();
    ASSERT_EQ(pMgr->m_Reflectors.size(), 2u);
    Text(pMgr->m_hObject, "ACTIVATE");
    RunFor(0.6f);
    SunHit(pRef0);
    m_Engine.RunFrame();
    EXPECT_EQ(StrikesOn(hMaster), 1u);

    // A duplicate name: the console hears of it, the collection goes on.
    MakeReflector("Dup0");
    MakeReflector("Dup0");
    MakeReflector("Dup1");
    auto* pDup = MakeAs<CReflectorMgr>("CReflectorMgr", "Mgr2", "BaseName Dup");
    m_Engine.RunFrame();
    EXPECT_EQ(pDup->m_Reflectors.size(), 2u);
    EXPECT_TRUE(ConsoleTextSent("Error, duplicate named switches in level !!!!, (Dup0)"));
}

TEST_F(Reflectors, LightOnTwiceLeavesOneBeam)
{
    CReflectorMgr* pMgr = MakeManager("LightTime 2");
    CReflector* pRef = MakeReflector("Lone");
    Text(pRef->m_hObject, "LIGHTON");  // no manager: nothing
    EXPECT_EQ(BeamCount(), 0u);
    pRef->m_hManager = pMgr->m_hObject;
    Text(pRef->m_hObject, "LIGHTON");
    Text(pRef->m_hObject, "LIGHTON");
    m_Engine.RunFrame();
    EXPECT_EQ(BeamCount(), 1u);
    EXPECT_EQ(m_Engine.GetObjFlags(pRef->m_hBeam), 0x1000001u);
    RunFor(2.1f);
    EXPECT_EQ(BeamCount(), 0u);
}

TEST_F(Reflectors, ReflectorTriggerReportsCharactersOnly)
{
    Receiver("Watcher");
    auto* pTrigger =
        MakeAs<CReflectorTrigger>("CReflectorTrigger", "RT", "Manager Watcher;Dims 10 20 30");
    ASSERT_NE(pTrigger, nullptr);
    Vector vDims{};
    m_Engine.GetExtents(pTrigger->m_hObject, &vDims);
    EXPECT_FLOAT_EQ(vDims.z, 30.0f);
    EXPECT_EQ(m_Engine.GetObjFlags(pTrigger->m_hObject), OBJFLAG_TOUCHNOTIFY);
    const ObjHandle hActor = Make("CActor", "A1", "", {600.0f, 20.0f, 0.0f})->m_hObject;
    const ObjHandle hProp = Make("CQelBase", "Prop", "")->m_hObject;
    m_Engine.SendEngineMessage(pTrigger->m_hObject, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hProp),
                               0.0f);
    EXPECT_TRUE(Received().empty());
    m_Engine.SendEngineMessage(pTrigger->m_hObject, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hActor),
                               0.0f);
    EXPECT_EQ(Received(), std::vector<std::string>{"Watcher:TEST"});
}

TEST_F(Reflectors, SaveAndLoadKeepTheManagersOrder)
{
    CReflector* pRefs[] = {MakeReflector("Ref0"), MakeReflector("Ref1")};
    CReflectorMgr* pMgr = MakeManager("LightTime 4;Damage -7;ClientFX Zap");
    Text(pMgr->m_hObject, "ACTIVATE");
    RunFor(0.6f);
    Text(pRefs[1]->m_hObject, "LIGHTON");
    const std::vector<uint8_t> refBytes = SaveBlockOf(pRefs[1]->m_hObject);
    const std::vector<uint8_t> mgrBytes = SaveBlockOf(pMgr->m_hObject);

    auto* pRefCopy = MakeAs<CReflector>("CReflector", "Copy", "");
    ASSERT_EQ(LoadBlockInto(pRefCopy->m_hObject, refBytes), 0u);
    EXPECT_EQ(pRefCopy->m_hManager, pMgr->m_hObject);
    EXPECT_EQ(pRefCopy->m_sLightOrigin, "Origin");
    EXPECT_EQ(pRefCopy->m_nReflectorState, REFLECTOR_ON);
    EXPECT_EQ(pRefCopy->m_hBeam, pRefs[1]->m_hBeam);
    EXPECT_EQ(pRefCopy->m_bLit, 1);

    auto* pMgrCopy = MakeAs<CReflectorMgr>("CReflectorMgr", "Mgr2", "");
    ASSERT_EQ(LoadBlockInto(pMgrCopy->m_hObject, mgrBytes), 0u);
    ASSERT_EQ(pMgrCopy->m_Reflectors.size(), 2u);
    EXPECT_EQ(pMgrCopy->m_Reflectors[0].hReflector, pRefs[0]->m_hObject);
    EXPECT_EQ(pMgrCopy->m_Reflectors[1].hReflector, pRefs[1]->m_hObject);
    EXPECT_EQ(pMgrCopy->m_Reflectors[1].nState, 1);
    EXPECT_EQ(pMgrCopy->m_hLightTarget, m_hTarget);
    EXPECT_FLOAT_EQ(pMgrCopy->m_fLightTime, 4.0f);
    EXPECT_FLOAT_EQ(pMgrCopy->m_fDamage, -7.0f);
    EXPECT_EQ(pMgrCopy->m_sClientFX, "Zap");
    EXPECT_FALSE(m_Engine.ConsoleHas("SaveGame load function error"));
}

}  // namespace
