// The motion aggregate on the in-process engine: facing, the upright rule,
// the box that turns with the object and its rollback when the engine
// refuses it, speeds on flat ground, walkable and steep slopes and in the
// air, and the saved form.
#include "tests/EngineTestWorld.h"
#include "Actors/Motion.h"
#include "Framework/QelBase.h"
#include "Framework/ModelAnimation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A model that steers itself through its motion aggregate.
class TestMover : public CQelBase {
public:
    TestMover()
        : CQelBase(OBJTYPE_MODEL)
    {
        AddAggregate(&m_Motion);
    }
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override
    {
        if (msgId == ENGMSG_FIRSTUPDATE)
            m_Motion.Init(m_hObject);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    CMotion m_Motion;
};

// A floor for x < -100; a 45-degree ramp falling towards +z for x in
// 100..300; a 20-degree ramp for x in 400..600; a wall at x 15..30 (z 1000..1200).
const char* const kWorld = "bounds -2000 -2000 -2000 2000 2000 2000\n"
                           "box -1000 -10 -1000 -100 0 1000\n"
                           "ramp 100 -500 300 500 0 1 1 0\n"
                           "ramp 400 -500 600 500 0 0.9396926 0.3420201 0\n"
                           "box 15 -100 1000 30 100 1200\n";

// The mover's model: a box long along its forward axis.
const char* const kModel = "anim walk 1.0 1 10 20 40\n";

float Length(const Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

#define EXPECT_VEC_NEAR(v, ex, ey, ez)                                                             \
    do {                                                                                           \
        const Vector vv_ = (v);                                                                    \
        EXPECT_NEAR(vv_.x, (ex), 1e-3f);                                                           \
        EXPECT_NEAR(vv_.y, (ey), 1e-3f);                                                           \
        EXPECT_NEAR(vv_.z, (ez), 1e-3f);                                                           \
    } while (0)

class MotionWorld : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        m_Folder =
            std::filesystem::temp_directory_path() / ("motiontest_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        std::ofstream(m_Folder / "mover.mdl") << kModel;
        m_Engine.AddResourceFolder(m_Folder.string());

        engine_test::FillNoProperties(m_Props);
        engine_test::FillTestClass<TestMover>(&m_Mover, "TestMover", &CLASS_RECORD(CQelBase),
                                              m_Props, 1);
        RegisterTestClasses({&CLASS_RECORD(BaseClass), &CLASS_RECORD(CQelBase), &m_Mover});
        StartWorldText("motiontest", kWorld);
    }

    void TearDown() override
    {
        EngineWorld::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }

    TestMover* Spawn(Vector vPos, Rotation rRot = {}, uint32_t dwFlags = OBJFLAG_VISIBLE)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sFilename, "mover.mdl");
        rec.m_vPos = vPos;
        rec.m_rRotation = rRot;
        rec.m_dwFlags = dwFlags;
        return static_cast<TestMover*>(m_Engine.SpawnObject(m_Engine.FindClass("TestMover"), &rec));
    }

    Vector Forward(ObjHandle h)
    {
        Rotation r;
        m_Engine.GetOrientation(h, &r);
        Vector up, right, fwd;
        m_Engine.RotationAxes(r, &up, &right, &fwd);
        return fwd;
    }
    Vector Velocity(ObjHandle h)
    {
        Vector v;
        m_Engine.GetVelocity(h, &v);
        return v;
    }
    Vector Extents(ObjHandle h)
    {
        Vector v;
        m_Engine.Physics()->GetCollisionExtents(h, &v);
        return v;
    }

    std::filesystem::path m_Folder;
    PropertyEntry m_Props[1];
    ClassRecord m_Mover{};
};

// ---------------------------------------------------------------------------
// Facing

TEST_F(MotionWorld, InitFacesTheOwnersOrientationAndReleasesTheHold)
{
    Rotation r;
    m_Engine.RotationFromAngles(&r, 0.0f, 1.5707963f, 0.0f);  // a quarter turn
    TestMover* p = Spawn(Vector{0, 500, 0}, r);
    ASSERT_NE(p, nullptr);
    const CMotion& m = p->m_Motion;
    EXPECT_EQ(m.GetOwner(), p->m_hObject);
    const Vector fwd = Forward(p->m_hObject);
    EXPECT_VEC_NEAR(*m.GetDirection(), fwd.x, fwd.y, fwd.z);
    EXPECT_NEAR(std::fabs(fwd.x), 1.0f, 1e-4f);
    EXPECT_EQ(m.GetSpeed(), 0.0f);
    EXPECT_EQ(m_Engine.Physics()->GetMotionValue(p->m_hObject), 0.0f);
    Vector a;
    m_Engine.Physics()->GetMotionAcceleration(p->m_hObject, &a);
    EXPECT_VEC_NEAR(a, 0, 0, 0);
}

TEST_F(MotionWorld, TheDirectionIsTheForwardAxisGivenToTheOwner)
{
    TestMover* p = Spawn(Vector{0, 500, 0});
    CMotion& m = p->m_Motion;
    const Vector v{3, 4, 0};
    m.SetDirection(&v);
    const Vector fwd = Forward(p->m_hObject);
    EXPECT_VEC_NEAR(*m.GetDirection(), fwd.x, fwd.y, fwd.z);
    EXPECT_VEC_NEAR(*m.GetDirection(), 0.6f, 0.8f, 0.0f);
    EXPECT_NEAR(Length(*m.GetRight()), 1.0f, 1e-4f);

    // Upright objects turn only about the vertical.
    m.SetUpright(true);
    const Vector w{1, 1, 0};
    m.SetDirection(&w);
    EXPECT_VEC_NEAR(*m.GetDirection(), 1, 0, 0);

    // Facing a point.
    const Vector target{0, 500, -50};
    m.SetDestination(&target);
    EXPECT_VEC_NEAR(*m.GetDestination(), 0, 500, -50);
    EXPECT_VEC_NEAR(*m.GetDirection(), 0, 0, -1);
}

TEST_F(MotionWorld, TheBoxTurnsWithTheObjectAndARefusedBoxRollsEverythingBack)
{
    // Next to the wall (x 15..30), facing +z with a box long along z.
    TestMover* p = Spawn(Vector{0, 20, 1100}, Rotation{}, OBJFLAG_VISIBLE | OBJFLAG_SOLID);
    const ObjHandle h = p->m_hObject;
    ASSERT_EQ(SetModelAnimation(h, "walk", true, 1.0f), 1);
    CMotion& m = p->m_Motion;
    m.SetCheckDims(true);
    EXPECT_VEC_NEAR(Extents(h), 10, 20, 40);

    // Turning round keeps the box clear of the wall: accepted.
    const Vector back{0, 0, -1};
    m.SetDirection(&back);
    EXPECT_VEC_NEAR(*m.GetDirection(), 0, 0, -1);
    EXPECT_VEC_NEAR(Extents(h), 10, 20, 40);

    // Facing the wall would push the long side into it: refused.
    Rotation rBefore;
    m_Engine.GetOrientation(h, &rBefore);
    const Vector toWall{1, 0, 0};
    m.SetDirection(&toWall);
    EXPECT_VEC_NEAR(*m.GetDirection(), 0, 0, -1);
    EXPECT_VEC_NEAR(Forward(h), 0, 0, -1);
    Rotation rAfter;
    m_Engine.GetOrientation(h, &rAfter);
    EXPECT_NEAR(std::fabs(rAfter.x * rBefore.x + rAfter.y * rBefore.y + rAfter.z * rBefore.z +
                          rAfter.w * rBefore.w),
                1.0f, 1e-4f);
    EXPECT_VEC_NEAR(Extents(h), 10, 20, 40);

    // Away from the wall the same turn is accepted and the box turns.
    const Vector vOpen{-500, 20, 1100};
    m.MoveTo(&vOpen);
    Vector vPos;
    m.GetPosition(&vPos);
    EXPECT_VEC_NEAR(vPos, -500, 20, 1100);
    m.SetDirection(&toWall);
    EXPECT_VEC_NEAR(*m.GetDirection(), 1, 0, 0);
    EXPECT_VEC_NEAR(Extents(h), 40, 20, 10);
}

TEST_F(MotionWorld, WithoutCheckDimsTheBoxStays)
{
    TestMover* p = Spawn(Vector{0, 20, 1100}, Rotation{}, OBJFLAG_VISIBLE | OBJFLAG_SOLID);
    const ObjHandle h = p->m_hObject;
    ASSERT_EQ(SetModelAnimation(h, "walk", true, 1.0f), 1);
    const Vector toWall{1, 0, 0};
    p->m_Motion.SetDirection(&toWall);
    EXPECT_VEC_NEAR(*p->m_Motion.GetDirection(), 1, 0, 0);
    EXPECT_VEC_NEAR(Extents(h), 10, 20, 40);
}

// ---------------------------------------------------------------------------
// Speed on the ground and in the air

struct SpeedCase {
    const char* sName;
    float x, z;       // where the object stands (its bottom is placed on the surface)
    float fSurfaceY;  // height of the surface there; NAN = in the air
    Vector vDir;
    float fSpeed;
    bool bGravity;
    float fFallY;  // vertical velocity before the call
    Vector vExpect;
};

const float kSin20 = 0.3420201f, kCos20 = 0.9396926f;

const SpeedCase kSpeedCases[] = {
    {"flat ground", -500, 0, 0, {0, 0, 1}, 100, false, 0, {0, 0, 100}},
    {"flat ground under gravity", -500, 0, 0, {0, 0, 1}, 100, true, 0, {0, 0, 100}},
    {"stopped", -500, 0, 0, {0, 0, 1}, 0, false, 0, {0, 0, 0}},
    // 45 degrees is too steep: the object slides down whatever its direction.
    {"steep slope, walking across", 200, 0, 0, {1, 0, 0}, 100, false, 0, {0, -50, 50}},
    {"steep slope, walking up", 200, 0, 0, {0, 0, -1}, 100, false, 0, {0, -50, 50}},
    // 20 degrees is walkable: the velocity follows the surface.
    {"walkable slope, walking down",
     500,
     0,
     0,
     {0, 0, 1},
     100,
     false,
     0,
     {0, -100 * kSin20* kCos20, 100 - 100 * kSin20* kSin20}},
    {"walkable slope, walking across", 500, 0, 0, {1, 0, 0}, 100, false, 0, {100, 0, 0}},
    {"falling keeps its vertical speed", 0, 0, NAN, {0, 0, 1}, 50, true, -300, {0, -300, 50}},
    {"without gravity the fall is not kept", 0, 0, NAN, {0, 0, 1}, 50, false, -300, {0, 0, 50}},
};

TEST_F(MotionWorld, SpeedFollowsTheGroundTable)
{
    for (const SpeedCase& c : kSpeedCases) {
        SCOPED_TRACE(c.sName);
        TestMover* p = Spawn(Vector{c.x, 500, c.z});
        const ObjHandle h = p->m_hObject;
        const Vector dims = Extents(h);
        const Vector vPos{c.x, std::isnan(c.fSurfaceY) ? 500.0f : c.fSurfaceY + dims.y, c.z};
        p->m_Motion.MoveTo(&vPos);
        m_Engine.SetObjFlags(h, OBJFLAG_VISIBLE | (c.bGravity ? OBJFLAG_GRAVITY : 0u));
        m_Engine.SetVelocity(h, Vector{0, c.fFallY, 0});

        p->m_Motion.SetDirection(&c.vDir);
        p->m_Motion.SetSpeed(c.fSpeed);

        EXPECT_EQ(p->m_Motion.GetSpeed(), c.fSpeed);
        EXPECT_VEC_NEAR(Velocity(h), c.vExpect.x, c.vExpect.y, c.vExpect.z);
        EXPECT_EQ(m_Engine.Physics()->GetMotionValue(h), c.fSpeed == 0.0f ? 100000.0f : 0.0f);
        m_Engine.DeleteObject(h);
    }
}

TEST_F(MotionWorld, TheVelocityMovesTheObjectAlongTheGround)
{
    TestMover* p = Spawn(Vector{-500, 500, 0});
    const Vector vPos{-500, Extents(p->m_hObject).y, 0};
    p->m_Motion.MoveTo(&vPos);
    const Vector dir{1, 0, 0};
    p->m_Motion.SetDirection(&dir);
    p->m_Motion.SetSpeed(200);
    Vector d;
    ASSERT_EQ(m_Engine.Physics()->StepMotion(p->m_hObject, 0.5f, &d), 0u);
    EXPECT_VEC_NEAR(d, 100, 0, 0);
}

// ---------------------------------------------------------------------------
// Saved form

TEST_F(MotionWorld, SaveAndLoadRoundTrip)
{
    TestMover* p = Spawn(Vector{0, 500, 0});
    CMotion& m = p->m_Motion;
    m.SetUpright(true);
    m.SetCheckDims(true);
    const Vector target{100, 500, 0};
    m.SetDestination(&target);
    m.SetSpeed(75);

    MessageHandle hMsg = 0;
    ASSERT_EQ(m_Engine.Utility()->NewMessage(&hMsg, 256), 0u);
    m.OnEngineMessage(p, ENGMSG_SAVE, EngineHandleToData(hMsg), 0.0f);
    EXPECT_EQ(m_Engine.GetMessageLength(hMsg), 4u + 1 + 4 + 36 + 1);

    CMotion loaded;
    m_Engine.ResetReadPos(hMsg);
    loaded.OnEngineMessage(nullptr, ENGMSG_LOAD, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(loaded.GetOwner(), p->m_hObject);
    EXPECT_TRUE(loaded.IsUpright());
    EXPECT_TRUE(loaded.IsCheckDims());
    EXPECT_EQ(loaded.GetSpeed(), 75.0f);
    EXPECT_VEC_NEAR(*loaded.GetDestination(), 100, 500, 0);
    EXPECT_VEC_NEAR(*loaded.GetDirection(), m.GetDirection()->x, m.GetDirection()->y,
                    m.GetDirection()->z);
    EXPECT_VEC_NEAR(*loaded.GetRight(), m.GetRight()->x, m.GetRight()->y, m.GetRight()->z);
}

}  // namespace
