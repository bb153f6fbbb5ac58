// The security camera: the sweep's timeline and cone, line-of-sight
// detection of a shown camera, the light spot's detection (height slack,
// white and coloured spots, the player's shield), ON and OFF, fixed and
// targeted cameras, a target that appears later, level faults and the
// stored form.
#include "Framework/VectorOps.h"
#include "Level/tests/LevelPuzzleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

constexpr float kPi = 3.14159265f;

class SecurityCameras : public LevelPuzzleWorld {
protected:
    // A camera at the position facing the direction.
    CSecurityCamera* MakeCamera(const std::string& sProps, Vector vPos = {0.0f, 300.0f, 0.0f},
                                Vector vFacing = {0.0f, 0.0f, 1.0f}, const char* sName = "Cam")
    {
        Rotation r{};
        const Vector vUp =
            std::fabs(vFacing.y) > 0.9f ? Vector{0.0f, 0.0f, 1.0f} : Vector{0.0f, 1.0f, 0.0f};
        m_Engine.RotationFromDirection(&r, vFacing, &vUp);
        CObjectCreateRecord rec = VisibleRecord(sName, vPos, r);
        if (!FirstNamed("Alarm"))
            Receiver("Alarm");
        BaseClass* p = SpawnFrom("CSecurityCamera", &rec,
                                 ("TriggerObject Alarm;TriggerMessage SEEN;" + sProps).c_str());
        return p ? static_cast<CSecurityCamera*>(static_cast<CQelBase*>(p)) : nullptr;
    }
    // The camera's yaw (radians, about y, 0 along +z).
    float Yaw(ObjHandle h)
    {
        Rotation r{};
        m_Engine.GetOrientation(h, &r);
        Vector vUp{}, vRight{}, vForward{};
        m_Engine.RotationAxes(r, &vUp, &vRight, &vForward);
        return std::atan2(vForward.x, vForward.z);
    }
    size_t Alarms()
    {
        size_t n = 0;
        for (const std::string& s : Received())
            n += s == "Alarm:SEEN";
        return n;
    }
};

TEST_F(SecurityCameras, SweepCycleLastsTwelveSeconds)
{
    CSecurityCamera* pCam = MakeCamera("ShowCamera 1;ConeAngle 90");
    ASSERT_NE(pCam, nullptr);
    EXPECT_EQ(m_Engine.GetObjFlags(pCam->m_hObject), OBJFLAG_VISIBLE);
    const float fStart = m_Engine.GetGameTime();
    struct Step {
        float fAt;
        int32_t nState;
        float fYaw;  // degrees
    };
    const Step steps[] = {
        {0.05f, SECURITYCAMERA_SWEEPOUT, -45.0f},  {2.5f, SECURITYCAMERA_SWEEPOUT, 0.0f},
        {5.5f, SECURITYCAMERA_PAUSEOUT, 45.0f},    {8.5f, SECURITYCAMERA_SWEEPBACK, 0.0f},
        {11.5f, SECURITYCAMERA_PAUSEBACK, -45.0f}, {12.2f, SECURITYCAMERA_SWEEPOUT, -40.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.fAt);
        while (m_Engine.GetGameTime() - fStart < s.fAt - 0.001f)
            m_Engine.RunFrame();
        EXPECT_EQ(pCam->m_nCameraState, s.nState);
        EXPECT_NEAR(std::fabs(Yaw(pCam->m_hObject)) * 180.0f / kPi, std::fabs(s.fYaw), 3.0f);
    }
}

TEST_F(SecurityCameras, ConeIsClampedAndNoScanTimeDoesNotDivide)
{
    struct Case {
        const char* sCone;
        float fDegrees;
    };
    const Case cases[] = {{"0", 1.0f}, {"-5", 1.0f}, {"270", 180.0f}, {"60", 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sCone);
        CSecurityCamera* pCam = MakeCamera(std::string("ShowCamera 1;ConeAngle ") + c.sCone);
        EXPECT_NEAR(pCam->m_fConeAngle * 180.0f / kPi, c.fDegrees, 0.01f);
        m_Engine.DeleteObject(pCam->m_hObject);
        m_Engine.RunFrame();
    }
    CSecurityCamera* pCam = MakeCamera("ShowCamera 1;ConeAngle 90;ScanTime 0;ScanEndTime 1");
    EXPECT_FLOAT_EQ(pCam->m_fSweepSpeed, 0.0f);
    RunFor(1.5f);
    EXPECT_TRUE(std::isfinite(Yaw(pCam->m_hObject)));
    EXPECT_NEAR(std::fabs(Yaw(pCam->m_hObject)) * 180.0f / kPi, 45.0f, 1.0f);  // at an end
}

TEST_F(SecurityCameras, ShownCameraSeesVisibleCharactersAlongItsView)
{
    BaseClass* pActor = Make("CActor", "Guard", "", {0.0f, 300.0f, 150.0f});
    m_Engine.SetObjFlags(pActor->m_hObject, OBJFLAG_VISIBLE | OBJFLAG_SOLID);
    m_Engine.SetExtents(pActor->m_hObject, {20.0f, 20.0f, 20.0f});
    CActor* pGuard = CActor::FromHandle(pActor->m_hObject);
    pGuard->m_bInvisible = 1;
    CSecurityCamera* pCam = MakeCamera("ShowCamera 1;ConeAngle 1;DetectionSound alarm.wav");
    RunFor(0.5f);
    EXPECT_EQ(Alarms(), 0u);
    pGuard->m_bInvisible = 0;
    m_Engine.RunFrame();
    EXPECT_EQ(Alarms(), 1u);
    EXPECT_EQ(pCam->m_nCameraState, SECURITYCAMERA_DETECTED);
    EXPECT_EQ(pCam->m_nSavedState, SECURITYCAMERA_SWEEPOUT);
    // A sweeping camera resumes and sees again at every update while the
    // character stays in sight.
    RunFor(0.2f);
    EXPECT_GE(Alarms(), 2u);
    size_t nSounds = 0;
    for (const auto& s : m_Engine.Sounds())
        nSounds += std::string(s.m_Request.m_sFile) == "alarm.wav";
    EXPECT_EQ(nSounds, Alarms());
    // A fixed shown camera never detects.
    ClearReceived();
    m_Engine.DeleteObject(pCam->m_hObject);
    MakeCamera("ShowCamera 1;FixedCamera 1", {0.0f, 300.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, "Cam2");
    RunFor(0.5f);
    EXPECT_EQ(Alarms(), 0u);
}

TEST_F(SecurityCameras, SpotSeesPlayersNearItWithAClearLine)
{
    ClientHandle hClient = 0;
    CPlayer* pPlayer = PlayerAt({0.0f, 40.0f, 0.0f}, &hClient);
    ASSERT_NE(pPlayer, nullptr);
    const ObjHandle hPlayer = pPlayer->m_hObject;
    CSecurityCamera* pWhite = MakeCamera("FixedCamera 1;ConeAngle 1;LightRadius 50",
                                         {300.0f, 400.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, "White");
    CSecurityCamera* pRed = MakeCamera("FixedCamera 1;ConeAngle 1;LightRadius 50;Color 255 0 0",
                                       {300.0f, 400.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, "Red");
    ASSERT_NE(pWhite->m_hLight, 0u);
    pWhite->SetOn(false);  // frames below must not detect by themselves
    pRed->SetOn(false);
    // The spot lies 2 units above the floor under the camera.
    pWhite->m_bOn = 1;
    pWhite->UpdateLight();
    pWhite->m_nCameraState = SECURITYCAMERA_SWEEPOUT;
    EXPECT_NEAR(PosOf(pWhite->m_hLight).y, 2.0f, 0.01f);
    EXPECT_NEAR(PosOf(pWhite->m_hLight).x, 300.0f, 5.0f);

    CSpellInst* pShield = SpellOf(hPlayer, TOTEM_FIRE, SPELLBIT_SHIELD, {300.0f, 250.0f, 0.0f});
    CSpellInst* pOther = SpellOf(hPlayer, TOTEM_FIRE, 0, {300.0f, 250.0f, 0.0f});
    for (CSpellInst* p : {pShield, pOther})
        m_Engine.PlaceObject(p->m_hObject, {2000.0f, 900.0f, 2000.0f});
    struct Case {
        const char* sName;
        float fHeight;  // above the spot
        bool bInvisible;
        CSpellInst* pBlocker;
        bool bWhiteSees, bRedSees;
    };
    const Case cases[] = {
        {"95 up", 95.0f, false, nullptr, true, true},
        {"96 up", 96.0f, false, nullptr, false, false},
        {"invisible", 40.0f, true, nullptr, false, true},
        {"behind his shield", 40.0f, false, pShield, true, true},
        {"behind another talent", 40.0f, false, pOther, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        m_Engine.PlaceObject(hPlayer, {310.0f, 2.0f + c.fHeight, 0.0f});
        pPlayer->m_bInvisible = c.bInvisible ? 1 : 0;
        if (c.pBlocker) {
            m_Engine.PlaceObject(c.pBlocker->m_hObject, {300.0f, 250.0f, 0.0f});
            m_Engine.SetExtents(c.pBlocker->m_hObject, {30.0f, 10.0f, 30.0f});
        }
        for (CSecurityCamera* pCam : {pWhite, pRed}) {
            const bool bExpected = pCam == pWhite ? c.bWhiteSees : c.bRedSees;
            pCam->m_bOn = 1;
            pCam->m_nCameraState = SECURITYCAMERA_SWEEPOUT;
            pCam->UpdateLight();
            EXPECT_EQ(pCam->m_nCameraState == SECURITYCAMERA_DETECTED, bExpected)
                << m_Engine.GetNameOf(pCam->m_hObject);
            pCam->m_bOn = 0;
        }
        if (c.pBlocker)
            m_Engine.PlaceObject(c.pBlocker->m_hObject, {2000.0f, 900.0f, 2000.0f});
    }
}

TEST_F(SecurityCameras, OffHidesTheSpotAndStopsDetection)
{
    CPlayer* pPlayer = PlayerAt({0.0f, 40.0f, 0.0f});
    CSecurityCamera* pCam =
        MakeCamera("ConeAngle 1;LightRadius 80", {0.0f, 400.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    m_Engine.PlaceObject(pPlayer->m_hObject, {500.0f, 40.0f, 500.0f});
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetObjFlags(pCam->m_hLight), 9u);
    Text(pCam->m_hObject, "OFF");
    EXPECT_EQ(m_Engine.GetObjFlags(pCam->m_hLight) & OBJFLAG_VISIBLE, 0u);
    m_Engine.PlaceObject(pPlayer->m_hObject, {0.0f, 40.0f, 0.0f});
    RunFor(0.5f);
    EXPECT_EQ(Alarms(), 0u);
    Text(pCam->m_hObject, "on");
    m_Engine.RunFrame();
    EXPECT_EQ(Alarms(), 1u);
    EXPECT_EQ(m_Engine.GetObjFlags(pCam->m_hLight), 9u);
}

TEST_F(SecurityCameras, FixedAndTargetedCamerasStayDetected)
{
    CPlayer* pPlayer = PlayerAt({0.0f, 40.0f, 0.0f});
    CSecurityCamera* pFixed = MakeCamera("FixedCamera 1;ConeAngle 1;LightRadius 80",
                                         {0.0f, 400.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    m_Engine.RunFrame();
    EXPECT_EQ(pFixed->m_nCameraState, SECURITYCAMERA_DETECTED);
    RunFor(1.0f);
    EXPECT_EQ(pFixed->m_nCameraState, SECURITYCAMERA_DETECTED);
    EXPECT_EQ(Alarms(), 1u);
    m_Engine.DeleteObject(pFixed->m_hObject);
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.ObjectOf(pFixed->m_hLight), nullptr);  // the spot goes with it

    // A target that appears later is found then; the spot sits on it.
    ClearReceived();
    m_Engine.PlaceObject(pPlayer->m_hObject, {900.0f, 40.0f, 900.0f});
    CSecurityCamera* pTargeted = MakeCamera("UseTarget 1;Target Mark;LightRadius 80",
                                            {0.0f, 400.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, "Cam2");
    RunFor(0.5f);
    EXPECT_EQ(pTargeted->m_bTargetFound, 0);
    const ObjHandle hMark = Make("CQelBase", "Mark", "", {-300.0f, 10.0f, 200.0f})->m_hObject;
    m_Engine.RunFrame();
    EXPECT_EQ(pTargeted->m_Target.m_hTarget, hMark);
    EXPECT_NEAR(PosOf(pTargeted->m_hLight).x, -300.0f, 0.01f);
    EXPECT_EQ(Alarms(), 0u);
    m_Engine.PlaceObject(pPlayer->m_hObject, {-300.0f, 40.0f, 200.0f});
    m_Engine.RunFrame();
    EXPECT_EQ(Alarms(), 1u);
    RunFor(1.0f);
    EXPECT_EQ(pTargeted->m_nCameraState, SECURITYCAMERA_DETECTED);
    EXPECT_EQ(Alarms(), 1u);
}

TEST_F(SecurityCameras, SaveAndLoadMidSweep)
{
    CSecurityCamera* pCam =
        MakeCamera("ShowCamera 1;ConeAngle 60;ScanTime 4;ScanEndTime 2;DetectionSound d.wav;"
                   "Range 500;Color 10 20 30;Target " +
                   std::string(40, 'x'));
    RunFor(5.0f);
    ASSERT_EQ(pCam->m_nCameraState, SECURITYCAMERA_PAUSEOUT);
    EXPECT_EQ(std::string(pCam->m_sTarget), std::string(31, 'x'));  // cut to fit
    const std::vector<uint8_t> bytes = SaveBlockOf(pCam->m_hObject);
    auto* pCopy = MakeAs<CSecurityCamera>("CSecurityCamera", "Copy", "");
    ASSERT_EQ(LoadBlockInto(pCopy->m_hObject, bytes), 0u);
    EXPECT_EQ(pCopy->m_nCameraState, SECURITYCAMERA_PAUSEOUT);
    EXPECT_FLOAT_EQ(pCopy->m_fStateStart, pCam->m_fStateStart);
    EXPECT_FLOAT_EQ(pCopy->m_fPhaseTime, 2.0f);
    EXPECT_FLOAT_EQ(pCopy->m_fScanTime, 4.0f);
    EXPECT_FLOAT_EQ(pCopy->m_fRange, 500.0f);
    EXPECT_FLOAT_EQ(pCopy->m_fSweepSpeed, pCam->m_fSweepSpeed);
    EXPECT_FLOAT_EQ(pCopy->m_vBaseForward.x, pCam->m_vBaseForward.x);
    EXPECT_STREQ(pCopy->m_sDetectionSound, "d.wav");
    EXPECT_STREQ(pCopy->m_sTriggerMessage, "SEEN");
    EXPECT_FLOAT_EQ(pCopy->m_vColor.z, 30.0f);
    EXPECT_EQ(pCopy->m_bShowCamera, 1);
    EXPECT_FALSE(m_Engine.ConsoleHas("SaveGame load function error"));
    // The loaded camera sweeps on from where it was.
    const float fStart = m_Engine.GetGameTime();
    while (m_Engine.GetGameTime() - fStart < 1.5f)
        m_Engine.RunFrame();
    EXPECT_EQ(pCopy->m_nCameraState, SECURITYCAMERA_SWEEPBACK);
}

}  // namespace
