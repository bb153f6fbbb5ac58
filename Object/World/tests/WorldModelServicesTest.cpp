// What other classes already ask of the floating and two-way world models:
// a disturbance starts one dip at a time, and a halted two-way model goes
// back to its start, stops hurting, stops noticing touches and falls silent.
#include "tests/EngineTestWorld.h"
#include "World/FloatingWorldModel.h"
#include "Framework/QelBase.h"
#include "Framework/SoundsAndEffects.h"
#include "World/TwoWayWorldModel.h"

#include <gtest/gtest.h>

namespace {

class WorldModelServices : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        RegisterTestClasses({&CLASS_RECORD(BaseClass), &CLASS_RECORD(CQelBase),
                             &CLASS_RECORD(CFloatingWorldModel), &CLASS_RECORD(CTwoWayWorldModel)});
        StartWorldText("wmtest", "bounds -1000 -1000 -1000 1000 1000 1000\n");
    }
    template <class T>
    T* Spawn(const char* sClass, Vector vPos, uint32_t dwFlags)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        rec.m_dwFlags = dwFlags;
        return static_cast<T*>(m_Engine.SpawnObject(m_Engine.FindClass(sClass), &rec));
    }
};

TEST_F(WorldModelServices, ADisturbanceStartsOneDipAtATime)
{
    auto* p = Spawn<CFloatingWorldModel>("CFloatingWorldModel", Vector{0, 50, 0}, OBJFLAG_VISIBLE);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsMoving());
    m_Engine.RunFrames(4);
    p->Disturb();
    EXPECT_TRUE(p->IsMoving());
    const float fStart = p->m_fDisturbTime;
    EXPECT_FLOAT_EQ(fStart, m_Engine.GetGameTime());
    m_Engine.RunFrames(2);
    p->Disturb();
    EXPECT_EQ(p->m_fDisturbTime, fStart) << "a disturbance during a dip is ignored";
}

TEST_F(WorldModelServices, AHaltedTwoWayModelGoesBackToItsStartAndFallsSilent)
{
    auto* p = Spawn<CTwoWayWorldModel>("CTwoWayWorldModel", Vector{10, 20, 30},
                                       OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_TOUCHNOTIFY);
    ASSERT_NE(p, nullptr);
    const ObjHandle h = p->m_hObject;
    // As if it had run: positions taken, moved on, a travel sound playing.
    p->m_vStartPos = Vector{10, 20, 30};
    p->m_bNeedPositions = 0;
    m_Engine.PlaceObject(h, Vector{10, 70, 30});
    p->m_hSound = PlaySoundFromObject(h, "lift.wav", 600.0f, 0, true, true);
    ASSERT_NE(p->m_hSound, 0u);
    const SoundHandle hSound = p->m_hSound;

    p->Start();

    EXPECT_TRUE(p->IsHalted());
    Vector vPos;
    m_Engine.GetPosition(h, &vPos);
    EXPECT_FLOAT_EQ(vPos.y, 20.0f);
    EXPECT_EQ(p->m_fDamage, 0.0f);
    EXPECT_FALSE(m_Engine.GetObjFlags(h) & OBJFLAG_TOUCHNOTIFY);
    EXPECT_TRUE(m_Engine.GetObjFlags(h) & OBJFLAG_OBJECTSOLID);
    EXPECT_EQ(p->m_hSound, 0u);
    bool bStopped = false;
    for (const engine::SoundRecord& s : m_Engine.Sounds())
        if (s.m_hSound == hSound)
            bStopped = s.m_bStopped;
    EXPECT_TRUE(bStopped);
}

TEST_F(WorldModelServices, AModelHaltedBeforeItRanStaysWhereItIs)
{
    auto* p = Spawn<CTwoWayWorldModel>("CTwoWayWorldModel", Vector{-40, 5, 60},
                                       OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY);
    ASSERT_NE(p, nullptr);
    p->Start();
    Vector vPos;
    m_Engine.GetPosition(p->m_hObject, &vPos);
    EXPECT_FLOAT_EQ(vPos.x, -40.0f);
    EXPECT_FLOAT_EQ(vPos.y, 5.0f);
    EXPECT_FLOAT_EQ(vPos.z, 60.0f);
    EXPECT_TRUE(p->IsHalted());
}

}  // namespace
