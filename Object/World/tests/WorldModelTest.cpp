// Rotating doors, rotating, two-way, floating, static, see-through and roof
// world models on the door fixture's world.
#include "World/tests/DoorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using door_fixture::DoorFixture;

namespace {

constexpr float kPi = 3.14159265f;

class WorldModels : public DoorFixture {
protected:
    template <class T>
    T* Make(const char* sClass, const char* sName, const std::string& sProps)
    {
        StartWorld(std::string("object ") + sClass + "\nName " + sName + "\n" + sProps + "\nend\n");
        return DoorOf<T>(sName);
    }
};

TEST_F(WorldModels, ARotatingDoorTurnsNinetyDegreesInAboutHalfASecond)
{
    struct Case {
        const char* sAngles;
        float fYaw;
    } const kCases[] = {{"0 90 0", kPi / 2}, {"0 -90 0", -kPi / 2}};
    for (const Case& c : kCases) {
        StartDoor(std::string("RotationAngles ") + c.sAngles +
                      "\nRotationPoint -32 40 0\nMoveDist 0",
                  "CRotatingDoor");
        auto* p = static_cast<CRotatingDoor*>(m_pDoor);
        const size_t nStops = SoundCount("ostop.wav");
        EXPECT_NEAR(p->m_fSpeed, 160.0f * 0.017453292f, 1e-4f) << "degrees to radians";
        TextToDoor("");
        const float fOpen = RunUntilState(DOORSTATE_OPEN);
        EXPECT_NEAR(fOpen, 0.3f, 0.1f) << c.sAngles << ": two steps of 160 degrees a second";
        EXPECT_NEAR(p->m_vAngles.y, c.fYaw, 1e-4f);
        EXPECT_EQ(SoundCount("ostop.wav"), nStops + 2)
            << "at the door and through the door's sound";
        const Vector v = Pos(p->m_hObject);
        EXPECT_NEAR(v.x, -32.0f, 0.5f) << "turned about the hinge";
        EXPECT_GT(RunUntilState(DOORSTATE_CLOSED), 0.0f);
        EXPECT_NEAR(p->m_vAngles.y, 0.0f, 1e-4f);
    }
}

TEST_F(WorldModels, ARotatingDoorWithoutAnglesStillRunsItsStates)
{
    StartDoor("RotationAngles 0 0 0\nMoveDist 0", "CRotatingDoor");
    TextToDoor("");
    m_Engine.RunFrame();
    m_Engine.RunFrame();
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPEN);
    EXPECT_EQ(SoundCount("os.wav"), 1u);
}

TEST_F(WorldModels, ARotatingDoorStartingOpenIsTurnedAtItsFirstUpdate)
{
    StartDoor("RotationAngles 0 90 0\nRotationPoint -32 40 0\nStartOpen 1\nMoveDist 0",
              "CRotatingDoor");
    auto* p = static_cast<CRotatingDoor*>(m_pDoor);
    EXPECT_NEAR(p->m_vAngles.y, kPi / 2, 1e-4f);
    EXPECT_EQ(p->m_nDirY, -1);
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    EXPECT_NEAR(p->m_vAngles.y, 0.0f, 1e-4f) << "opening turns it back to its placed orientation";
}

TEST_F(WorldModels, ARotatingModelTurnsAQuarterTurnPerSecond)
{
    auto* p = Make<CRotatingWorldModel>("CRotatingWorldModel", "Door1",
                                        "Visible 1\nYAxisRevTime 4\nSound fan.wav");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nState, RWMSTATE_ON);
    EXPECT_EQ(SoundCount("fan.wav"), 1u);
    EXPECT_EQ(SoundsOf("fan.wav")[0].m_Request.m_dwFlags, 0x1eu);
    const float f0 = p->m_vAngles.y;
    RunFor(1.0f);
    EXPECT_NEAR(p->m_vAngles.y - f0, kPi / 2, 0.1f);

    Text(0, p->m_hObject, "ON 1");
    Text(0, p->m_hObject, "off");
    EXPECT_EQ(p->m_nState, RWMSTATE_SPINDOWN);
    m_Engine.RunFrame();
    m_Engine.RunFrame();
    EXPECT_EQ(p->m_nState, RWMSTATE_OFF) << "no spin-down time";
    const float fStopped = p->m_vAngles.y;
    RunFor(0.5f);
    EXPECT_EQ(p->m_vAngles.y, fStopped);
}

TEST_F(WorldModels, ASpinUpRampsStraightAndOffIsIgnoredDuringIt)
{
    auto* p = Make<CRotatingWorldModel>("CRotatingWorldModel", "Door1",
                                        "StartOn 0\nYAxisRevTime 1\nYAxisSpinUpTime 2\n"
                                        "YRotateForward 0");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nState, RWMSTATE_OFF);
    Text(0, p->m_hObject, "On");
    EXPECT_EQ(p->m_nState, RWMSTATE_SPINUP);
    RunFor(1.0f);
    EXPECT_NEAR(p->m_vSpeed.y, p->m_vFullSpeed.y / 2, p->m_vFullSpeed.y * 0.06f);
    Text(0, p->m_hObject, "OFF");
    EXPECT_EQ(p->m_nState, RWMSTATE_SPINUP);
    RunFor(1.2f);
    EXPECT_EQ(p->m_nState, RWMSTATE_ON);
    EXPECT_GT(p->m_vAngles.y, kPi) << "turned backwards (kept within 0..2 pi)";
}

TEST_F(WorldModels, ALongRunKeepsTheAnglesWithinAFullTurn)
{
    auto* p = Make<CRotatingWorldModel>("CRotatingWorldModel", "Door1", "XAxisRevTime 0.3");
    ASSERT_NE(p, nullptr);
    RunFor(0.1f);
    const double fStart = p->m_fLastTime, fAngle0 = p->m_vAngles.x;
    RunFor(60.0f);
    const double fUnwrapped = fAngle0 + (p->m_fLastTime - fStart) * 2.0 * 3.14159265358979 / 0.3;
    const double fExpected = std::fmod(fUnwrapped, 2.0 * 3.14159265358979);
    EXPECT_GE(p->m_vAngles.x, 0.0f);
    EXPECT_LT(p->m_vAngles.x, 2.0f * kPi);
    EXPECT_NEAR(std::cos(p->m_vAngles.x), std::cos(fExpected), 0.05);
    EXPECT_NEAR(std::sin(p->m_vAngles.x), std::sin(fExpected), 0.05);
}

TEST_F(WorldModels, ATwoWayModelKeepsToItsTimetable)
{
    auto* p = Make<CTwoWayWorldModel>("CTwoWayWorldModel", "Lift1", "Dir 0 2 0\nDist 50");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject), 0x1a001u);
    const float y0 = Pos(p->m_hObject).y;
    Text(0, p->m_hObject, "ON");
    m_Engine.RunFrame();
    const float fStart = p->m_fCycleStart;
    struct Step {
        float fAt, fY;
    } const kSteps[] = {{1.0f, 0.0f}, {3.0f, 50.0f}, {5.0f, 100.0f}, {7.0f, 50.0f}};
    for (const Step& s : kSteps) {
        RunFor(fStart + s.fAt - m_Engine.GetGameTime());
        EXPECT_NEAR(Pos(p->m_hObject).y - y0, s.fY, 2.6f) << "at " << s.fAt << " s";
    }
    Text(0, p->m_hObject, "OFF");
    const float fFrozen = Pos(p->m_hObject).y;
    RunFor(2.0f);
    EXPECT_EQ(Pos(p->m_hObject).y, fFrozen);
}

TEST_F(WorldModels, ATwoWayModelWithoutACycleStaysAtItsStart)
{
    auto* p = Make<CTwoWayWorldModel>("CTwoWayWorldModel", "Lift1",
                                      "Dir 0 1 0\nStartDelay 0\nEndDelay 0\nTravelTime 0");
    ASSERT_NE(p, nullptr);
    const Vector v0 = Pos(p->m_hObject);
    Text(0, p->m_hObject, "ON");
    RunFor(1.0f);
    const Vector v = Pos(p->m_hObject);
    EXPECT_EQ(v.y, v0.y);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

TEST_F(WorldModels, AFloatingModelDipsHalfItsVarianceHalfWay)
{
    auto* p =
        Make<CFloatingWorldModel>("CFloatingWorldModel", "Lift1", "YVariance 40\nTimeToRest 2");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject), 0x2001u);
    const float y0 = Pos(p->m_hObject).y;
    p->Disturb();
    RunFor(1.0f);
    EXPECT_NEAR(Pos(p->m_hObject).y, y0 - 20.0f, 0.5f);
    p->Disturb();
    RunFor(1.1f);
    EXPECT_FALSE(p->IsMoving());
    EXPECT_EQ(Pos(p->m_hObject).y, y0);

    p->m_fTimeToRest = 0.0f;
    p->Disturb();
    m_Engine.RunFrame();
    EXPECT_FALSE(p->IsMoving()) << "a dip without length ends at once";
    EXPECT_EQ(Pos(p->m_hObject).y, y0);
}

TEST_F(WorldModels, StaticModelsSleepAndSeeThroughOnesHaveTheirFlags)
{
    auto* pSee =
        Make<CSeeThroughStaticWorldModel>("CSeeThroughStaticWorldModel", "Door1", "BoxPhysics 1");
    ASSERT_NE(pSee, nullptr);
    EXPECT_EQ(m_Engine.GetRenderFlags(pSee->m_hObject), 0x900u);
    EXPECT_TRUE(m_Engine.GetObjFlags(pSee->m_hObject) & OBJFLAG_BOXPHYSICS);
    EXPECT_EQ(m_Engine.GetActivity(pSee->m_hObject), ACTIVITY_ASLEEP);

    CObjectCreateRecord rec = VisibleRecord("Made", {0.0f, 300.0f, 0.0f});
    BaseClass* pMade = SpawnFrom("CStaticWorldModel", &rec);
    ASSERT_NE(pMade, nullptr);
    EXPECT_FALSE(m_Engine.GetObjFlags(pMade->m_hObject) & OBJFLAG_BOXPHYSICS)
        << "made by code: no box physics from the class";
}

TEST_F(WorldModels, RoofOpacityFromTheLevel)
{
    struct Case {
        const char* sProps;
        float fMax;
    } const kCases[] = {{"MaxOpactiy 0.5", 127.5f},
                        {"MaxOpactiy 0", 1.0f},
                        {"MaxOpactiy 2", 255.0f},
                        {"Visible 1", 255.0f}};
    for (const Case& c : kCases) {
        auto* p = Make<CRoof>("CRoof", "Door1", std::string("Solid 1\n") + c.sProps);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->m_fMaxOpacity, c.fMax) << c.sProps;
        EXPECT_FALSE(m_Engine.GetObjFlags(p->m_hObject) & OBJFLAG_SOLID) << "never solid";
    }
}

TEST_F(WorldModels, ARoofHidesShowsAndReversesItsFade)
{
    auto* p = Make<CRoof>("CRoof", "Door1", "Visible 1\nMaxOpactiy 1");
    ASSERT_NE(p, nullptr);
    const ObjHandle h = p->m_hObject;
    auto Alpha = [&] {
        float r, g, b, a;
        m_Engine.GetColor(h, &r, &g, &b, &a);
        return a;
    };
    Text(0, h, "Hide");
    EXPECT_EQ(p->m_bHiding, 1);
    RunFor(0.25f);
    const float fEarly = Alpha();
    RunFor(0.25f);
    EXPECT_LT(Alpha(), fEarly) << "falling while hiding";
    Text(0, h, "Hide");
    EXPECT_EQ(p->m_bHiding, 1) << "nothing restarts";
    RunFor(0.6f);
    EXPECT_FALSE(m_Engine.GetObjFlags(h) & OBJFLAG_VISIBLE);
    EXPECT_EQ(p->m_bHiding, 0);
    Text(0, h, "Hide");
    EXPECT_EQ(p->m_bHiding, 0) << "an invisible roof does not hide";

    Text(0, h, "unhide");
    EXPECT_EQ(p->m_bShowing, 1);
    EXPECT_TRUE(m_Engine.GetObjFlags(h) & OBJFLAG_VISIBLE);
    RunFor(0.3f);
    const float fShow = Alpha();
    RunFor(0.3f);
    EXPECT_GT(Alpha(), fShow) << "rising while showing";
    RunFor(0.5f);
    EXPECT_EQ(p->m_bShowing, 0);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);

    // Reversed 0.25 s into a hide: the show counts as 0.75 s run.
    Text(0, h, "Hide");
    RunFor(0.25f);
    Text(0, h, "UnHide");
    EXPECT_EQ(p->m_bHiding, 0);
    EXPECT_EQ(p->m_bShowing, 1);
    RunFor(0.2f);
    EXPECT_EQ(p->m_bShowing, 1);
    RunFor(0.1f);
    EXPECT_EQ(p->m_bShowing, 0) << "ended 0.25 s after the reversal";
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
}

TEST_F(WorldModels, MoversAndRoofsSurviveASaveMidMotion)
{
    StartWorld("object CTwoWayWorldModel\nName Lift1\nDir 0 1 0\n"
               "end\nobject CRoof\nName Door1\nVisible 1\nend\n"
               "object CFloatingWorldModel\nName Float1\nTimeToRest 2\nend\n");
    auto* pLift = DoorOf<CTwoWayWorldModel>("Lift1");
    auto* pRoof = DoorOf<CRoof>("Door1");
    auto* pFloat = DoorOf<CFloatingWorldModel>("Float1");
    ASSERT_TRUE(pLift && pRoof && pFloat);
    Text(0, pLift->m_hObject, "ON");
    Text(0, pRoof->m_hObject, "Hide");
    pFloat->Disturb();
    RunFor(0.5f);
    const float fCycle = m_Engine.GetGameTime() - pLift->m_fCycleStart;
    const float fFade = pRoof->m_FadeTimer.GetElapsed();
    const float fDip = m_Engine.GetGameTime() - pFloat->m_fDisturbTime;
    SaveObjectsToFile("movers.sav", {pLift->m_hObject, pRoof->m_hObject, pFloat->m_hObject});
    RestoreObjectsFromFile("doortest", door_fixture::kDoorWorldHead, "movers.sav");
    pLift = DoorOf<CTwoWayWorldModel>("Lift1");
    pRoof = DoorOf<CRoof>("Door1");
    pFloat = DoorOf<CFloatingWorldModel>("Float1");
    ASSERT_TRUE(pLift && pRoof && pFloat);
    EXPECT_NEAR(m_Engine.GetGameTime() - pLift->m_fCycleStart, fCycle, 1e-3f);
    EXPECT_NEAR(pRoof->m_FadeTimer.GetElapsed(), fFade, 1e-3f);
    EXPECT_EQ(pRoof->m_bHiding, 1);
    EXPECT_NEAR(m_Engine.GetGameTime() - pFloat->m_fDisturbTime, fDip, 1e-3f);
    EXPECT_TRUE(pFloat->IsMoving());
    RunFor(2.0f);
    EXPECT_FALSE(pFloat->IsMoving()) << "the dip went on and ended";
}

}  // namespace
