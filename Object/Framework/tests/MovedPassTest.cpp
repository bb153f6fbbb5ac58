// The moved pass: objects join by holding an entry, leave when they go, and
// the pass asks the awake ones in group order, then joining order.
#include "Framework/MovedPass.h"
#include "tests/QelTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qel_test;

namespace {

// An object that logs every moved check, standing in for the engine object
// whose activity decides whether it is asked.
class CountingObject : public CQelBase {
public:
    CountingObject(std::vector<std::string>* pLog, const char* sName, MovedPassGroup eGroup,
                   ObjHandle hStandIn)
        : m_pLog(pLog),
          m_sName(sName),
          m_MovedPass(this, eGroup)
    {
        m_hObject = hStandIn;
    }
    ~CountingObject() override { m_hObject = 0; }
    bool HasMoved(bool bForce) override
    {
        m_pLog->push_back(m_sName + (bForce ? "!" : ""));
        return false;
    }

    std::vector<std::string>* m_pLog;
    std::string m_sName;
    CMovedPassEntry m_MovedPass;
};

class MovedPassTest : public QelWorld {};

TEST_F(MovedPassTest, AsksAwakeObjectsGroupByGroupInJoiningOrder)
{
    const ObjHandle hA = Spawn("TestQelPlain", "A");
    const ObjHandle hB = Spawn("TestQelPlain", "B");
    const ObjHandle hC = Spawn("TestQelPlain", "C");
    const ObjHandle hD = Spawn("TestQelPlain", "D");
    ASSERT_TRUE(hA && hB && hC && hD);
    const int nActorsBefore = g_MovedPass.GetGroup(MOVEDPASS_ACTORS).GetCount();
    const int nTalentsBefore = g_MovedPass.GetGroup(MOVEDPASS_TALENTS).GetCount();

    std::vector<std::string> log;
    {
        CountingObject talent1(&log, "talent1", MOVEDPASS_TALENTS, hA);
        CountingObject actor1(&log, "actor1", MOVEDPASS_ACTORS, hB);
        CountingObject talent2(&log, "talent2", MOVEDPASS_TALENTS, hC);
        CountingObject actor2(&log, "actor2", MOVEDPASS_ACTORS, hD);
        EXPECT_TRUE(actor1.m_MovedPass.IsJoined());
        EXPECT_EQ(g_MovedPass.GetGroup(MOVEDPASS_ACTORS).GetCount(), nActorsBefore + 2);
        EXPECT_EQ(g_MovedPass.GetGroup(MOVEDPASS_TALENTS).GetCount(), nTalentsBefore + 2);

        g_MovedPass.Run(&m_Engine);
        EXPECT_EQ(log, (std::vector<std::string>{"actor1", "actor2", "talent1", "talent2"}));

        // A sleeping object is not asked; it is asked again once awake.
        log.clear();
        m_Engine.SetActivity(hD, ACTIVITY_ASLEEP);
        g_MovedPass.Run(&m_Engine);
        EXPECT_EQ(log, (std::vector<std::string>{"actor1", "talent1", "talent2"}));
        m_Engine.SetActivity(hD, ACTIVITY_AWAKE);

        // No engine: nobody is asked.
        log.clear();
        g_MovedPass.Run(nullptr);
        EXPECT_TRUE(log.empty());
    }
    // The objects left the pass as they went.
    EXPECT_EQ(g_MovedPass.GetGroup(MOVEDPASS_ACTORS).GetCount(), nActorsBefore);
    EXPECT_EQ(g_MovedPass.GetGroup(MOVEDPASS_TALENTS).GetCount(), nTalentsBefore);
    log.clear();
    g_MovedPass.Run(&m_Engine);
    EXPECT_TRUE(log.empty());
}

TEST(MovedPassRegistry, RefusesWhatItCannotList)
{
    CMovedPassRegistry registry;
    EXPECT_EQ(registry.Join(nullptr, MOVEDPASS_ACTORS), nullptr);
    EXPECT_EQ(registry.GetGroup(MOVEDPASS_ACTORS).GetCount(), 0);
    registry.Leave(nullptr, MOVEDPASS_ACTORS);  // ignored
}

}  // namespace
