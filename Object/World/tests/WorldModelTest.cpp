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
    // A solid box of a walker's size stepped 5 units at a time along +z from
    // the point (as a walker moves, with collision) -> where it ends.
    Vector WalkSolidBox(Vector vFrom, int nSteps)
    {
        const ObjHandle hBox = Receiver("Walker");
        m_Engine.SetExtents(hBox, {10.0f, 20.0f, 10.0f});
        m_Engine.SetObjFlags(hBox, OBJFLAG_VISIBLE | OBJFLAG_SOLID);
        m_Engine.PlaceObject(hBox, vFrom);
        for (int i = 0; i < nSteps; ++i) {
            const Vector v = Pos(hBox);
            m_Engine.MoveObjectTo(hBox, {v.x, v.y, v.z + 5.0f});
        }
        const Vector v = Pos(hBox);
        m_Engine.DeleteObject(hBox);
        return v;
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

// A door placed turned reads its closed angles from its Rotation: its
// angles, not the numbers written, whichever form the world file uses.
TEST_F(WorldModels, ARotatingDoorPlacedTurnedStartsFromItsRotation)
{
    struct Case {
        const char* sRotation;
        float fClosedYaw;
    } const kCases[] = {{"0 90 0", kPi / 2}, {"0 0.7071068 0 0.7071068", kPi / 2}, {"0 0 0", 0}};
    for (const Case& c : kCases) {
        StartDoor(std::string("Rotation ") + c.sRotation +
                      "\nRotationAngles 0 90 0\nRotationPoint 0 40 0\nMoveDist 0",
                  "CRotatingDoor");
        auto* p = static_cast<CRotatingDoor*>(m_pDoor);
        EXPECT_NEAR(p->m_vClosedAngles.y, c.fClosedYaw, 1e-4f) << c.sRotation;
        EXPECT_NEAR(p->m_vOpenAngles.y, c.fClosedYaw + kPi / 2, 1e-4f) << c.sRotation;
        EXPECT_NEAR(p->m_vClosedAngles.x, 0.0f, 1e-4f) << c.sRotation;
        EXPECT_NEAR(p->m_vClosedAngles.z, 0.0f, 1e-4f) << c.sRotation;
        TextToDoor("");
        EXPECT_GT(RunUntilState(DOORSTATE_OPEN), 0.0f);
        EXPECT_GT(RunUntilState(DOORSTATE_CLOSED), 0.0f);
        // Closed again, it stands as it was placed.
        Rotation r{}, want{};
        m_Engine.GetOrientation(p->m_hObject, &r);
        m_Engine.RotationFromAngles(&want, 0.0f, c.fClosedYaw, 0.0f);
        EXPECT_NEAR(std::fabs(r.x * want.x + r.y * want.y + r.z * want.z + r.w * want.w), 1.0f,
                    1e-4f)
            << c.sRotation;
    }
}

// Started open, the door stands turned about its hinge, clear of the
// doorway: a walker passes beside the hinge. The same door started closed
// keeps it back.
TEST_F(WorldModels, AWalkerPassesTheDoorwayOfARotatingDoorStartedOpen)
{
    for (const bool bStartOpen : {true, false}) {
        StartDoor(std::string("RotationAngles 0 90 0\nRotationPoint -32 40 0\nMoveDist 0\n") +
                      "StartOpen " + (bStartOpen ? "1" : "0"),
                  "CRotatingDoor");
        const float z = WalkSolidBox({12.0f, 20.01f, -100.0f}, 40).z;
        EXPECT_EQ(z > 90.0f, bStartOpen) << "StartOpen " << bStartOpen << ": z " << z;
        EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSED) << "the door stands where it started";
    }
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

// The timetable begins InitialDelay after the first "ON"; each touch sends
// the toucher Damage x frame time; Start halts the model for good at its
// start, without damage or touches.
TEST_F(WorldModels, ATwoWayModelWaitsItsInitialDelayDamagesPerTouchAndStartHaltsIt)
{
    auto* p = Make<CTwoWayWorldModel>(
        "CTwoWayWorldModel", "Lift1",
        "Dir 0 1 0\nDist 50\nInitialDelay 2\nStartDelay 0\nEndDelay 2\nDamage -20");
    ASSERT_NE(p, nullptr);
    const float y0 = Pos(p->m_hObject).y;
    Text(0, p->m_hObject, "ON");
    m_Engine.RunFrame();
    const float fOn = m_Engine.GetGameTime();
    RunFor(1.5f);
    EXPECT_EQ(Pos(p->m_hObject).y, y0) << "still in its initial delay";
    RunFor(fOn + 3.0f - m_Engine.GetGameTime());
    EXPECT_NEAR(Pos(p->m_hObject).y - y0, 25.0f, 2.6f) << "half-way one second into the travel";

    CPlayer* pPlayer = EnterPlayerAway();
    ASSERT_NE(pPlayer, nullptr);
    CDamage& damage = pPlayer->GetDamage();
    const float fBefore = damage.GetPendingDamage();
    const float fPerTouch = -20.0f * m_Engine.GetFrameSeconds();
    for (int i = 1; i <= 3; ++i) {
        Touch(p, pPlayer->m_hObject);
        EXPECT_NEAR(damage.GetPendingDamage() - fBefore, i * fPerTouch, 1e-4f) << i << " touches";
    }

    p->Start();
    EXPECT_TRUE(p->IsHalted());
    EXPECT_EQ(Pos(p->m_hObject).y, y0) << "back at its start";
    EXPECT_FALSE(m_Engine.GetObjFlags(p->m_hObject) & OBJFLAG_TOUCHNOTIFY);
    const float fHalted = damage.GetPendingDamage();
    Touch(p, pPlayer->m_hObject);
    EXPECT_EQ(damage.GetPendingDamage(), fHalted) << "no damage once halted";
    Text(0, p->m_hObject, "ON");
    RunFor(3.0f);
    EXPECT_EQ(Pos(p->m_hObject).y, y0) << "ON does not restart a halted model";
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

// A see-through model keeps the solidity its level gives while it is drawn
// see-through; a roof is never solid, whatever Solid says. A player walks
// into a solid see-through model and stops; it walks through a roof.
TEST_F(WorldModels, SeeThroughModelsKeepTheirSolidityAndRoofsNeverHaveIt)
{
    struct Case {
        const char* sClass;
        const char* sSolid;
        bool bSolid;
        uint32_t dwRender;
    } const kCases[] = {
        {"CSeeThroughStaticWorldModel", "Solid 1", true, 0x900u},
        {"CSeeThroughStaticWorldModel", "Solid 0", false, 0x900u},
        {"CRoof", "Solid 1", false, ~0u},
        {"CRoof", "Visible 1", false, ~0u},
    };
    for (const Case& c : kCases) {
        CQelBase* p = Make<CQelBase>(c.sClass, "Door1", c.sSolid);
        ASSERT_NE(p, nullptr) << c.sClass;
        const uint32_t dwFlags = m_Engine.GetObjFlags(p->m_hObject);
        EXPECT_EQ((dwFlags & OBJFLAG_SOLID) != 0, c.bSolid) << c.sClass << " " << c.sSolid;
        if (c.dwRender != ~0u) {
            EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject), c.dwRender) << c.sClass;
        }
        // A walker stepping toward the doorway from the near side.
        const float z = WalkSolidBox({0.0f, 20.01f, -60.0f}, 30).z;
        EXPECT_EQ(z < 0.0f, c.bSolid) << c.sClass << " " << c.sSolid << ": z " << z;
    }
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
