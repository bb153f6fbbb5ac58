// The talent reflect object: its strength over time, what it turns back and
// what passes, one reflection, its lifespan, following its owner, and a
// saved object that still ends on time and still reflects.
#include "Level/ReflectObject.h"
#include "Level/tests/AILevelWorld.h"

namespace ailevel_test {
namespace {

class ReflectObjectTest : public AILevelWorld {
protected:
    void SetUp() override
    {
        AILevelWorld::SetUp();
        StartWorld();
        m_pCaster = SpawnActor("Caster", {0, 0, 0});
        m_pOwner = SpawnActor("Owner", {300, 0, 0});
        ASSERT_TRUE(m_pCaster && m_pOwner);
        m_hReflectTalent = Cast("AlReflect", m_pOwner->m_hObject, 0);
        ASSERT_NE(m_hReflectTalent, 0u);
        InModule([&] {
            m_hReflect = m_pOwner->CreateReflectObject(50.0f, 0.5f, 2.0f, m_hReflectTalent);
        });
        ASSERT_NE(m_hReflect, 0u);
        m_Engine.RunFrame();
    }
    CReflectObject* Reflect() { return CReflectObject::FromHandle(m_hReflect); }
    ObjHandle Bolt(ObjHandle hCaster) { return Cast("AlBolt", hCaster, 0, Vector{300, 0, 0}); }

    TestActor* m_pCaster = nullptr;
    TestActor* m_pOwner = nullptr;
    ObjHandle m_hReflectTalent = 0;
    ObjHandle m_hReflect = 0;
};

TEST_F(ReflectObjectTest, AContainerThatTakesItsLifespanFromItsTalent)
{
    EXPECT_EQ(m_Engine.GetObjFlags(m_hReflect), 0x20010000u);
    EXPECT_FLOAT_EQ(Reflect()->m_fLifespan, 3.0f);
    EXPECT_EQ(Reflect()->m_ReflectSpell.m_hTarget, m_hReflectTalent);
    // It follows its owner.
    m_Engine.PlaceObject(m_pOwner->m_hObject, Vector{100, 20, -50});
    m_Engine.RunFrame();
    Vector v{};
    m_Engine.GetPosition(m_hReflect, &v);
    EXPECT_FLOAT_EQ(v.x, 100.0f);
    EXPECT_FLOAT_EQ(v.z, -50.0f);
}

TEST_F(ReflectObjectTest, AfterItsSpeedUpAProjectileGoesBackAtFullSpeed)
{
    RunSeconds(2.1f);
    const ObjHandle hBolt = Bolt(m_pCaster->m_hObject);
    InModule([&] { Reflect()->TryReflect(Inst(hBolt)); });
    EXPECT_NEAR(Inst(hBolt)->GetMotion().GetSpeed(), 200.0f, 0.5f);
    EXPECT_EQ(Inst(hBolt)->m_hOwner.m_hTarget, m_pOwner->m_hObject);
    // One reflection: the object and its REFLECT talent are gone.
    EXPECT_FALSE(m_Engine.ObjectOf(m_hReflect));
    m_Engine.RunFrame();
    EXPECT_FALSE(m_Engine.ObjectOf(m_hReflectTalent));
}

TEST_F(ReflectObjectTest, TheOwnersOwnProjectileAndNonProjectilesPass)
{
    const ObjHandle hOwn = Bolt(m_pOwner->m_hObject);
    const ObjHandle hSelf = Cast("AlSelf", m_pCaster->m_hObject, 0);
    ASSERT_TRUE(hOwn && hSelf);
    InModule([&] {
        Reflect()->TryReflect(Inst(hOwn));
        Reflect()->TryReflect(Inst(hSelf));
    });
    ASSERT_NE(Reflect(), nullptr);
    EXPECT_EQ(Reflect()->m_bReflected, 0);
    EXPECT_EQ(Inst(hSelf)->m_hOwner.m_hTarget, m_pCaster->m_hObject);
    // A container contact reaches it as a touch does.
    const ObjHandle hBolt = Bolt(m_pCaster->m_hObject);
    CContainerContact contact{};
    contact.m_hObject = hBolt;
    InModule(
        [&] { m_Engine.SendEngineMessage(m_hReflect, ENGMSG_CONTAINEREFFECT, &contact, 0.0f); });
    EXPECT_EQ(Inst(hBolt)->m_hOwner.m_hTarget, m_pOwner->m_hObject);
}

TEST_F(ReflectObjectTest, ItEndsWithItsLifespanAndTakesItsTalentAlong)
{
    RunSeconds(2.8f);
    EXPECT_TRUE(m_Engine.ObjectOf(m_hReflect));
    RunSeconds(0.4f);
    m_Engine.RunFrame();
    EXPECT_FALSE(m_Engine.ObjectOf(m_hReflect));
    EXPECT_FALSE(m_Engine.ObjectOf(m_hReflectTalent));
    EXPECT_EQ(m_pOwner->m_ReflectObject.m_hTarget, 0u);
}

TEST_F(ReflectObjectTest, ARestoredObjectKeepsItsLifespanAndItsTalent)
{
    RunSeconds(1.0f);
    const std::vector<uint8_t> bytes = SaveBlockOf(m_hReflect);
    // A fresh object given the saved block, as a load makes it.
    ObjHandle hCopy = 0;
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        BaseClass* p = SpawnFrom("CReflectObject", &rec);
        ASSERT_NE(p, nullptr);
        hCopy = p->m_hObject;
    }
    // Loaded before its first update ends an object without a lifespan.
    ASSERT_EQ(LoadBlockInto(hCopy, bytes), 0u);
    CReflectObject* pCopy = CReflectObject::FromHandle(hCopy);
    ASSERT_NE(pCopy, nullptr);
    // The copy stands for the restored object: the owner holds it, and the
    // original goes without its talent.
    Reflect()->m_ReflectSpell.Unlink();
    m_Engine.DeleteObject(m_hReflect);
    m_pOwner->m_ReflectObject.Link(m_pOwner->m_hObject, hCopy);
    m_Engine.RunFrame();
    EXPECT_FLOAT_EQ(pCopy->m_fLifespan, 3.0f);
    EXPECT_EQ(pCopy->m_ReflectSpell.m_hTarget, m_hReflectTalent);
    EXPECT_EQ(pCopy->m_Owner.m_hTarget, m_pOwner->m_hObject);
    EXPECT_NEAR(pCopy->m_Timer.GetElapsed(), 1.05f, 0.06f);
    // It still reflects (at the strength of its age) ...
    const ObjHandle hBolt = Bolt(m_pCaster->m_hObject);
    InModule([&] { pCopy->TryReflect(Inst(hBolt)); });
    EXPECT_EQ(Inst(hBolt)->m_hOwner.m_hTarget, m_pOwner->m_hObject);
    EXPECT_NEAR(Inst(hBolt)->GetMotion().GetSpeed(), 152.5f, 6.0f);
    m_Engine.RunFrame();
    EXPECT_FALSE(m_Engine.ObjectOf(hCopy));
    EXPECT_FALSE(m_Engine.ObjectOf(m_hReflectTalent));
}

TEST_F(ReflectObjectTest, ARestoredObjectStillEndsOnTime)
{
    RunSeconds(1.0f);
    const std::vector<uint8_t> bytes = SaveBlockOf(m_hReflect);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* p = SpawnFrom("CReflectObject", &rec);
    ASSERT_NE(p, nullptr);
    const ObjHandle hCopy = p->m_hObject;
    // Loaded before its first update ends an object without a lifespan.
    ASSERT_EQ(LoadBlockInto(hCopy, bytes), 0u);
    RunSeconds(1.7f);
    EXPECT_TRUE(m_Engine.ObjectOf(hCopy));
    RunSeconds(0.5f);
    EXPECT_FALSE(m_Engine.ObjectOf(hCopy));
}

}  // namespace
}  // namespace ailevel_test
