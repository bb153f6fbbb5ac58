// The pushable model: the push's four sectors, the slide and where it
// stops, the destination, what it crushes and falls onto, its deaths and
// respawns, its trigger words and its saved state.
#include "World/tests/PuzzleFixture.h"

#include "World/VolumeBrush.h"

#include <cmath>
#include <string>
#include <vector>

namespace puzzle_test {
namespace {

// A floor (top y = 0) and a wall across +z at z 400..410.
constexpr char kPushWorld[] = "bounds -2000 -100 -2000 2000 1000 2000\n"
                              "box -1000 -10 -1000 1000 0 1000\n"
                              "box -200 0 400 200 100 410\n"
                              "object GameStartPoint\nName Start\nPos -600 40 -600\nend\n";
// Where the 16-unit block comes to rest against the wall.
constexpr float kStopZ = 384.0f;

class Pushables : public PuzzleWorld {
protected:
    void SetUp() override
    {
        PuzzleWorld::SetUp();
        ASSERT_EQ(m_Engine.LoadWorldText("pushtest", kPushWorld), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        ASSERT_NE(Receiver("R1"), 0u);
    }
    CPushableModel* Block(const char* sName, const std::string& sProps = "",
                          Vector vPos = {0.0f, 16.5f, 0.0f})
    {
        auto* p = MakeAs<CPushableModel>("CPushableModel", sName,
                                         (std::string(kBlockFiles) + ";" + sProps).c_str(), vPos);
        m_Engine.RunFrame();  // the set-up
        return p;
    }
    void Push(CPushableModel* p, Vector v) { SendVector(0, p->m_hObject, OBJMSG_ACCELERATE, v); }
    bool Stopped(const char* sFile)
    {
        const auto sounds = SoundsOf(sFile);
        return !sounds.empty() && sounds.back().m_bStopped;
    }
};

TEST(PushableSectors, APushSlidesAlongOneOfFourAxes)
{
    const struct {
        float fDegrees;
        Vector vSlide;
    } cases[] = {
        {0, {0, 0, 1}},    {40, {0, 0, 1}},    {45, {0, 0, 1}},    {46, {1, 0, 0}},
        {90, {1, 0, 0}},   {135, {0, 0, -1}},  {180, {0, 0, -1}},  {-45, {0, 0, 1}},
        {-90, {-1, 0, 0}}, {-135, {0, 0, -1}}, {-134, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fDegrees);
        const float r = c.fDegrees * 3.14159265358979f / 180.0f;
        const Vector v = CPushableModel::SlideVelocityFor(
            {3.0f * std::sin(r), 7.0f, 3.0f * std::cos(r)}, 500.0f);
        EXPECT_FLOAT_EQ(v.x, 500.0f * c.vSlide.x);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
        EXPECT_FLOAT_EQ(v.z, 500.0f * c.vSlide.z);
    }
    const Vector vZero = CPushableModel::SlideVelocityFor({}, 500.0f);
    EXPECT_FLOAT_EQ(vZero.x * vZero.x + vZero.z * vZero.z, 0.0f);
}

TEST_F(Pushables, MadeByCodeItHasItsDefaults)
{
    CPushableModel p;
    EXPECT_FLOAT_EQ(p.m_fSpeed, 500.0f);
    EXPECT_FLOAT_EQ(p.m_vSlideVelocity.z, 0.0f);
    EXPECT_EQ(p.m_bRespawnObject, 0);
    EXPECT_EQ(p.m_bDestructible, 0);
    EXPECT_EQ(p.m_nDestructDamage, 200);
}

TEST_F(Pushables, ASlideStopsAtTheWallOnceAndIgnoresPushesMeanwhile)
{
    CPushableModel* pBlock =
        Block("Block", "Speed 150;FirstHitObject R1;FirstHitMessage first;SlidingSound slide.wav;"
                       "StopSound stop.wav");
    EXPECT_FLOAT_EQ(pBlock->m_fSpeed, 500.0f);  // the attribute's, not the level's
    Push(pBlock, {});                           // no direction: nothing
    EXPECT_EQ(pBlock->m_bSliding, 0);
    EXPECT_TRUE(ReceivedTexts().empty());
    Push(pBlock, {0.2f, 0.0f, 1.0f});
    EXPECT_EQ(pBlock->m_bSliding, 1);
    EXPECT_FLOAT_EQ(VelOf(pBlock->m_hObject).z, 500.0f);
    Push(pBlock, {-1.0f, 0.0f, 0.0f});  // a second push while sliding
    EXPECT_FLOAT_EQ(VelOf(pBlock->m_hObject).x, 0.0f);
    const auto slides = SoundsOf("slide.wav");
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(slides[0].m_Request.m_dwFlags, 30u);
    EXPECT_EQ(slides[0].m_Request.m_hObject, pBlock->m_hObject);
    RunFor(0.4f);
    EXPECT_EQ(pBlock->m_bSliding, 1);
    RunFor(1.0f);
    EXPECT_EQ(pBlock->m_bSliding, 0);
    EXPECT_NEAR(PosOf(pBlock->m_hObject).z, kStopZ, 0.5f);
    EXPECT_TRUE(Stopped("slide.wav"));
    EXPECT_EQ(pBlock->m_hSlidingSound, 0u);
    EXPECT_EQ(SoundsOf("stop.wav").size(), 1u);
    EXPECT_EQ(pBlock->m_bAtDestination, 0);  // no destination
    // Back the other way: the first-hit text went only once.
    Push(pBlock, {0.0f, 0.0f, -1.0f});
    RunFor(0.2f);
    EXPECT_LT(PosOf(pBlock->m_hObject).z, kStopZ - 50.0f);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:first"});
}

TEST_F(Pushables, ASlideStopsWhenAVolumeSlowsIt)
{
    // A volume of viscosity 0.3 across the block's path, short of the wall.
    RegisterTestClasses({&CLASS_RECORD(CVolumeBrush)});
    std::string sWorld = kPushWorld;
    sWorld += "brush Water -100 0 150 100 60 250\n"
              "object CVolumeBrush\nName Water\nViscosity 0.3\nend\n";
    ASSERT_EQ(m_Engine.LoadWorldText("pushwater", sWorld.c_str()), 0u);
    ASSERT_EQ(m_Engine.StartLevel(), 0u);
    ASSERT_NE(FirstNamed("Water"), 0u);
    CPushableModel* pBlock = Block("Block", "StopSound stop.wav;SlidingSound slide.wav");
    Push(pBlock, {0.0f, 0.0f, 1.0f});
    RunFor(1.5f);
    EXPECT_EQ(pBlock->m_bSliding, 0);
    const float z = PosOf(pBlock->m_hObject).z;
    EXPECT_GT(z, 150.0f - 16.0f);  // it reached the water
    EXPECT_LT(z, 250.0f);          // and stopped there, far short of the wall
    EXPECT_EQ(SoundsOf("stop.wav").size(), 1u);
    EXPECT_TRUE(Stopped("slide.wav"));
}

TEST_F(Pushables, ArrivalAtTheDestinationSendsItsMessageEffectAndSounds)
{
    Make("TestReceiver", "BlockDest", "", {0.0f, 16.0f, kStopZ - 4.0f});
    CPushableModel* pBlock =
        Block("Block", "DestObject BlockDest;DestTriggerObject R1;DestTriggerMessage arrived;"
                       "DestClientFX Sparkle;DestSound there.wav;StopSound stop.wav");
    ASSERT_EQ(pBlock->m_DestLink.m_hTarget, FirstNamed("BlockDest"));
    Push(pBlock, {0.0f, 0.0f, 1.0f});
    RunFor(1.5f);
    EXPECT_EQ(pBlock->m_bAtDestination, 1);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:arrived"});
    EXPECT_EQ(SoundsOf("there.wav").size(), 1u);
    EXPECT_EQ(SoundsOf("stop.wav").size(), 1u);
    EXPECT_NEAR(PosOf(pBlock->m_hObject).z, kStopZ - 1.0f, 0.5f);  // one unit back
    const std::vector<uint8_t> fx = m_Engine.GetObjectEffect(pBlock->m_hObject);
    ASSERT_GE(fx.size(), 9u);
    EXPECT_EQ(fx[0], 1u);
    EXPECT_NE(fx[1] | fx[2] | fx[3] | fx[4], 0);  // a new effect id
    EXPECT_EQ(StringOf(fx, 5), "Sparkle");
    EXPECT_EQ(fx[fx.size() - 4], 3u);
    // Pushes are ignored there until RESET.
    Push(pBlock, {0.0f, 0.0f, -1.0f});
    EXPECT_EQ(pBlock->m_bSliding, 0);
    Text(pBlock->m_hObject, "RESET");
    RunFor(0.1f);
    EXPECT_NEAR(PosOf(pBlock->m_hObject).z, 0.0f, 0.5f);
    EXPECT_EQ(pBlock->m_bAtDestination, 0);
}

TEST_F(Pushables, NoArrivalShortOfTheDestination)
{
    Make("TestReceiver", "FarDest", "", {0.0f, 16.0f, kStopZ - 40.0f});
    CPushableModel* pBlock =
        Block("Block", "DestObject FarDest;DestTriggerObject R1;DestTriggerMessage arrived");
    Push(pBlock, {0.0f, 0.0f, 1.0f});
    RunFor(1.5f);
    EXPECT_EQ(pBlock->m_bSliding, 0);
    EXPECT_EQ(pBlock->m_bAtDestination, 0);
    EXPECT_TRUE(ReceivedTexts().empty());
}

TEST_F(Pushables, ItCrushesAnAIWhileSlidingAndKillsTilesAlways)
{
    BaseClass* pAI = Make("TestAI", "Grunt", "Model models\\figure.abc", {0.0f, 40.5f, 200.0f});
    ASSERT_NE(pAI, nullptr);
    BaseClass* pTile = Make("TestTile", "Tile", "", {300.0f, 40.0f, 0.0f});
    ASSERT_NE(pTile, nullptr);
    CPushableModel* pBlock = Block("Block");
    // Resting: the AI beside it is left alone, a tile is not.
    pBlock->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(pAI->m_hObject), 0.0f);
    pBlock->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(pTile->m_hObject), 0.0f);
    EXPECT_EQ(MessagesTo(pAI->m_hObject, OBJMSG_KILLED), 0u);
    EXPECT_EQ(MessagesTo(pTile->m_hObject, OBJMSG_KILLED), 1u);
    // Sliding into it.
    Push(pBlock, {0.0f, 0.0f, 1.0f});
    // The crushed character dies and its object goes: only its handle is read.
    const ObjHandle hAI = pAI->m_hObject;
    RunFor(0.6f);
    EXPECT_GE(MessagesTo(hAI, OBJMSG_KILLED), 1u);
}

TEST_F(Pushables, FallingOntoAnActorOrAPushableKillsIt)
{
    BaseClass* pFigure =
        Make("TestFigure", "Victim", "Model models\\figure.abc", {-300.0f, 40.5f, 0.0f});
    ASSERT_NE(pFigure, nullptr);
    m_Engine.SetObjFlags(pFigure->m_hObject,
                         m_Engine.GetObjFlags(pFigure->m_hObject) | OBJFLAG_SOLID);
    CPushableModel* pDropped = Block("Dropped", "", {-300.0f, 200.0f, 0.0f});
    RunFor(1.0f);
    EXPECT_GE(MessagesTo(pFigure->m_hObject, OBJMSG_KILLED), 1u);
    EXPECT_EQ(pDropped->m_bReset, 0);

    // Onto pushables: one that respawns goes back to its start, one that
    // does not is removed.
    CPushableModel* pRespawns = Block("Respawns", "RespawnObject 1", {300.0f, 16.5f, 0.0f});
    const ObjHandle hPlain = Block("Plain", "", {600.0f, 16.5f, 0.0f})->m_hObject;
    Block("Above1", "", {300.0f, 150.0f, 0.0f});
    Block("Above2", "", {600.0f, 150.0f, 0.0f});
    m_Engine.PlaceObject(pRespawns->m_hObject, {300.0f, 16.5f, 0.0f});
    RunFor(0.5f);
    EXPECT_EQ(m_Engine.ObjectOf(hPlain), nullptr);
    EXPECT_NE(m_Engine.ObjectOf(pRespawns->m_hObject), nullptr);
}

TEST_F(Pushables, DeathsSpawnOnceAndRespawnOrRemove)
{
    CPushableModel* pBlock =
        Block("Block", "RespawnObject 1;DeathSpawnObject \"TestReceiver Name Debris\";"
                       "DeathClientFX Dust;RespawnClientFX Glow;SlidingSound slide.wav");
    const Vector vStart = PosOf(pBlock->m_hObject);
    Push(pBlock, {1.0f, 0.0f, 0.0f});
    RunFor(0.2f);
    ASSERT_GT(PosOf(pBlock->m_hObject).x, vStart.x + 20.0f);
    Send(0, pBlock->m_hObject, OBJMSG_KILLED);
    EXPECT_EQ(pBlock->m_bReset, 1);
    EXPECT_EQ(pBlock->m_bSliding, 0);
    EXPECT_TRUE(Stopped("slide.wav"));          // a respawn ends the sliding sound
    Send(0, pBlock->m_hObject, OBJMSG_KILLED);  // before the reset: ignored
    auto debris = [&] {
        const ObjListHandle h = m_Engine.ListObjectsNamed("Debris");
        const uint32_t n = m_Engine.GetObjectListCount(h);
        m_Engine.FreeObjectList(h);
        return n;
    };
    EXPECT_EQ(debris(), 1u);
    RunFor(0.1f);
    EXPECT_NEAR(PosOf(pBlock->m_hObject).x, vStart.x, 0.5f);
    Send(0, pBlock->m_hObject, OBJMSG_KILLED);
    EXPECT_EQ(debris(), 1u);  // once per lifetime
    RunFor(0.1f);

    CPushableModel* pGone = Block("Gone", "", {-400.0f, 16.5f, -400.0f});
    const ObjHandle hGone = pGone->m_hObject;
    Send(0, hGone, OBJMSG_KILLED);
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.ObjectOf(hGone), nullptr);
}

TEST_F(Pushables, ResetMidSlideAndPlayAnimation)
{
    CPushableModel* pBlock = Block("Block", "SlidingSound slide.wav");
    const Vector vStart = PosOf(pBlock->m_hObject);
    Push(pBlock, {0.0f, 0.0f, -1.0f});
    RunFor(0.2f);
    Text(pBlock->m_hObject, "reset");
    EXPECT_TRUE(Stopped("slide.wav"));
    EXPECT_EQ(pBlock->m_bSliding, 0);
    RunFor(0.1f);
    EXPECT_NEAR(PosOf(pBlock->m_hObject).z, vStart.z, 0.5f);

    Text(pBlock->m_hObject, "PLAYANIMATION Wobble");
    EXPECT_EQ(m_Engine.CurrentAnimation(pBlock->m_hObject), 1);
    Text(pBlock->m_hObject, "PLAYANIMATION Idle");  // index 0 like any other
    EXPECT_EQ(m_Engine.CurrentAnimation(pBlock->m_hObject), 0);
    Text(pBlock->m_hObject, "PLAYANIMATION Dance");
    EXPECT_TRUE(m_Engine.ConsoleHas("CPushableModel - PLAYANIMATION - Couldn't find animation "
                                    "(Dance)"));
    Text(pBlock->m_hObject, "PLAYANIMATION");
    EXPECT_TRUE(
        m_Engine.ConsoleHas("CPushableModel - PLAYANIMATION called without an animation name!"));
    // The generic words do not apply.
    Text(pBlock->m_hObject, "TELEPORT R1");
    RunFor(0.1f);
    EXPECT_NEAR(PosOf(pBlock->m_hObject).x, vStart.x, 0.5f);
}

TEST_F(Pushables, SavedWhileSlidingAndAtTheDestination)
{
    Make("TestReceiver", "BlockDest", "", {0.0f, 16.0f, kStopZ - 4.0f});
    CPushableModel* pBlock =
        Block("Block", "DestObject BlockDest;SlidingSound slide.wav;FirstHitMessage first");
    Push(pBlock, {0.0f, 0.0f, 1.0f});
    RunFor(0.1f);
    const std::vector<uint8_t> sliding = SaveBlockOf(pBlock->m_hObject);
    CPushableModel* pCopy = Block("Copy", "", {-500.0f, 16.5f, -500.0f});
    EXPECT_EQ(LoadBlockInto(pCopy->m_hObject, sliding), 0u);
    EXPECT_EQ(pCopy->m_bSliding, 1);
    EXPECT_FLOAT_EQ(pCopy->m_vSlideVelocity.z, 500.0f);
    EXPECT_EQ(pCopy->m_bFirstHit, 0);
    EXPECT_EQ(pCopy->m_DestLink.m_hTarget, FirstNamed("BlockDest"));
    EXPECT_EQ(pCopy->m_bNeedSetup, 0);
    EXPECT_NE(pCopy->m_hSlidingSound, 0u);
    EXPECT_EQ(SoundsOf("slide.wav").back().m_Request.m_hObject, pCopy->m_hObject);

    RunFor(1.5f);
    ASSERT_EQ(pBlock->m_bAtDestination, 1);
    const std::vector<uint8_t> there = SaveBlockOf(pBlock->m_hObject);
    CPushableModel* pThird = Block("Third", "", {-500.0f, 16.5f, 500.0f});
    EXPECT_EQ(LoadBlockInto(pThird->m_hObject, there), 0u);
    EXPECT_EQ(pThird->m_bAtDestination, 1);
    EXPECT_EQ(pThird->m_bSliding, 0);
    EXPECT_EQ(pThird->m_hSlidingSound, 0u);
}

}  // namespace
}  // namespace puzzle_test
