// Sliding doors: the speed curve, the waveform properties, the states and
// their times, the trigger words, locking, the self trigger, the portal,
// save and load, and the doors without travel.
#include "Framework/Waveforms.h"
#include "World/tests/DoorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using door_fixture::DoorFixture;

namespace {

TEST(DoorSpeedTable, EachWaveformShapesTheSpeed)
{
    struct Case {
        int32_t nWave;
        float fDone, fExpected;
    } const kCases[] = {
        {WAVE_LINEAR, 0.3f, 100.0f}, {WAVE_SINE, 0.0f, 10.0f},     {WAVE_SINE, 0.5f, 110.0f},
        {WAVE_SINE, 1.0f, 10.0f},    {WAVE_SLOWOFF, 0.0f, 110.0f}, {WAVE_SLOWOFF, 1.0f, 10.0f},
        {WAVE_SLOWON, 0.0f, 10.0f},  {WAVE_SLOWON, 1.0f, 110.0f},  {7, 0.5f, 100.0f},
        {-1, 0.5f, 100.0f},
    };
    for (const Case& c : kCases)
        EXPECT_NEAR(DoorSpeed(100.0f, c.fDone, c.nWave), c.fExpected, 1e-3f)
            << "wave " << c.nWave << " at " << c.fDone;
}

TEST_F(DoorFixture, WaveformPropertiesAreOredTogether)
{
    struct Case {
        const char* sProps;
        int32_t nWave;
    } const kCases[] = {
        {"", WAVE_LINEAR},           {"Linear 1", WAVE_LINEAR}, {"Sine 1", WAVE_SINE},
        {"SlowOff 1", WAVE_SLOWOFF}, {"SlowOn 1", WAVE_SLOWON}, {"Sine 1\nSlowOff 1", 3},
    };
    for (const Case& c : kCases) {
        StartDoor(c.sProps);
        EXPECT_EQ(m_pDoor->m_nWaveform, c.nWave) << c.sProps;
    }
}

TEST_F(DoorFixture, CreateRecordAndFirstUpdate)
{
    StartDoor("ClosingSpeed 0");
    EXPECT_EQ(m_pDoor->m_fClosingSpeed, 160.0f) << "ClosingSpeed 0 becomes Speed";
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSED);
    const uint32_t dwFlags = m_Engine.GetObjFlags(m_pDoor->m_hObject);
    EXPECT_TRUE(dwFlags & OBJFLAG_BOXPHYSICS) << "BoxPhysics defaults to on";
    EXPECT_FALSE(dwFlags & OBJFLAG_WORLDSOLID);
    EXPECT_TRUE(dwFlags & OBJFLAG_BIT8);
    EXPECT_TRUE(dwFlags & OBJFLAG_BIT23);
    EXPECT_FLOAT_EQ(m_pDoor->m_vOpenPos.y, 120.0f);
    EXPECT_FLOAT_EQ(m_pDoor->m_vClosedPos.y, 40.0f);
    EXPECT_EQ(m_pDoor->m_Damage.GetHealth(), 100.0f);
    EXPECT_NE(m_pDoor->m_hSelfTrigger, 0u);
    EXPECT_NE(m_Engine.FindAttachmentOf(m_pDoor->m_hObject, m_pDoor->m_hSelfTrigger), 0u);
    Vector vDims{};
    m_Engine.GetExtents(m_pDoor->m_hSelfTrigger, &vDims);
    EXPECT_FLOAT_EQ(vDims.x, 33.0f) << "the door's box + 1";
    EXPECT_FLOAT_EQ(vDims.y, 41.0f);
}

TEST_F(DoorFixture, OpensWaitsAndClosesWithThePortal)
{
    StartDoor("");
    m_Engine.SetPortalState("P1", 0x4);
    TextToDoor("TRIGGER");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPENING);
    EXPECT_EQ(m_Engine.GetPortalState("P1"), 0x5u) << "open from the first step, other bits kept";
    EXPECT_EQ(SoundCount("os.wav"), 1u);
    const float fOpen = RunUntilState(DOORSTATE_OPEN);
    EXPECT_NEAR(fOpen, 0.5f, 0.1f) << "80 units at 160 per second";
    EXPECT_NEAR(DoorY(), 120.0f, 0.01f);
    EXPECT_EQ(SoundCount("ostop.wav"), 1u);
    const float fClosing = RunUntilState(DOORSTATE_CLOSING);
    EXPECT_NEAR(fClosing, 1.0f, 0.1f) << "OpenWaitTime";
    EXPECT_EQ(m_Engine.GetPortalState("P1"), 0x5u) << "still open while closing";
    RunUntilState(DOORSTATE_CLOSED);
    EXPECT_NEAR(DoorY(), 40.0f, 0.01f);
    EXPECT_EQ(m_Engine.GetPortalState("P1"), 0x4u) << "closed only on arrival";
    EXPECT_EQ(SoundCount("cstop.wav"), 1u);
}

TEST_F(DoorFixture, TriggerCloseRemainsOpenAndForceClose)
{
    StartDoor("TriggerClose 1");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    RunFor(2.0f);
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPEN) << "stays open until told";
    TextToDoor("TRIGGER");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSING);

    StartDoor("RemainsOpen 1");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    RunFor(2.0f);
    const size_t nStops = SoundCount("ostop.wav");
    TextToDoor("");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPEN) << "a trigger re-opens";
    EXPECT_EQ(SoundCount("ostop.wav"), nStops + 1);
    RunFor(1.05f);
    TextToDoor("TRIGGERCLOSE");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSING);

    StartDoor("ForceClose 1");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    RunUntilState(DOORSTATE_CLOSING);
    m_Engine.RunFrame();
    TextToDoor("");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSING) << "ForceClose: no reopening";
}

TEST_F(DoorFixture, TriggerCloseWaitsForTheOpenWaitTime)
{
    StartDoor("RemainsOpen 1\nOpenWaitTime 2");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    TextToDoor("TRIGGERCLOSE");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPEN) << "before OpenWaitTime";
    RunFor(2.1f);
    TextToDoor("lock;TriggerClose");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSING) << "statements handled one by one";
    EXPECT_EQ(m_pDoor->m_bLocked, 1);
}

TEST_F(DoorFixture, ATriggerDuringCloseWaitTimeIsIgnored)
{
    StartDoor("CloseWaitTime 1");
    RunFor(1.1f);
    TextToDoor("");
    RunUntilState(DOORSTATE_CLOSED);
    TextToDoor("");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSED);
    RunFor(1.05f);
    TextToDoor("");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPENING);
}

TEST_F(DoorFixture, ATriggerWhileOpenExtendsTheWait)
{
    StartDoor("");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    RunFor(0.8f);
    TextToDoor("");
    EXPECT_EQ(SoundCount("ostop.wav"), 2u) << "the stop sound again";
    RunFor(0.8f);
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPEN) << "the wait started anew";
    EXPECT_GT(RunUntilState(DOORSTATE_CLOSING), 0.0f);
}

TEST_F(DoorFixture, ALockedDoorSoundsOnlyWhenClosedAndStillClosesByItself)
{
    StartDoor("LockedSound locked.wav");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    TextToDoor("LOCK");
    TextToDoor("");
    EXPECT_EQ(SoundCount("locked.wav"), 0u) << "open: no locked sound";
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPEN);
    EXPECT_GT(RunUntilState(DOORSTATE_CLOSED), 0.0f) << "closes by itself";
    TextToDoor("");
    EXPECT_EQ(SoundCount("locked.wav"), 1u);
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSED);
    TextToDoor("UNLOCK");
    TextToDoor("");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPENING);
}

TEST_F(DoorFixture, AClosingDoorReopensFromWhereItStands)
{
    StartDoor("");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    RunUntilState(DOORSTATE_CLOSING);
    RunFor(0.25f);
    const float fY = DoorY();
    EXPECT_GT(fY, 45.0f);
    EXPECT_LT(fY, 115.0f);
    TextToDoor("");
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPENING);
    m_Engine.RunFrame();
    EXPECT_GT(DoorY(), fY) << "goes up again from where it stood";
    EXPECT_NEAR(RunUntilState(DOORSTATE_OPEN), (120.0f - fY) / 160.0f, 0.1f);
}

TEST_F(DoorFixture, ClosingSpeedZeroStandsStillAndPauseStopsTheDoor)
{
    StartDoor("OpenBusySound busy.wav");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    TextToDoor("CLOSINGSPEED 0");
    RunUntilState(DOORSTATE_CLOSING);
    RunFor(1.0f);
    EXPECT_NEAR(DoorY(), 120.0f, 0.01f) << "closing at speed 0";
    EXPECT_NE(m_pDoor->m_hLoopSound, 0u) << "the busy sound keeps playing";
    TextToDoor("CLOSINGSPEED 160");

    TextToDoor("PAUSE");
    RunFor(0.5f);
    EXPECT_NEAR(DoorY(), 120.0f, 0.01f) << "paused";
    TextToDoor("UNPAUSE");
    RunFor(0.25f);
    EXPECT_LT(DoorY(), 100.0f);
}

TEST_F(DoorFixture, StartOpenSwapsTheEnds)
{
    StartDoor("StartOpen 1\nMoveDist 100");
    EXPECT_NEAR(DoorY(), 140.0f, 0.01f) << "moved to the new closed end";
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSED);
    EXPECT_FLOAT_EQ(m_pDoor->m_vMoveDir.y, -1.0f);
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    EXPECT_NEAR(DoorY(), 40.0f, 0.01f) << "opening brings it back to where it was placed";
}

TEST_F(DoorFixture, ADoorWithoutTravelArrivesAtOnce)
{
    for (const char* sProps : {"MoveDist 0", "MoveDist -5", "MoveDir 0 0 0"}) {
        StartDoor(sProps);
        TextToDoor("");
        EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPENING) << sProps;
        m_Engine.RunFrame();
        m_Engine.RunFrame();
        EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPEN) << sProps;
        const Vector v = Pos(m_pDoor->m_hObject);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << sProps;
        EXPECT_NEAR(v.y, 40.0f, 0.01f) << sProps;
        EXPECT_GT(RunUntilState(DOORSTATE_CLOSED), 0.0f) << sProps;
    }
}

TEST_F(DoorFixture, ADoorWithoutHitPointsIsDeadAtItsFirstUpdate)
{
    StartWorld("object CDoor\nName Door1\nSpeed 10\nMoveDist 80\nMoveDir 0 1 0\nend\n");
    m_pDoor = DoorOf("Door1");
    ASSERT_NE(m_pDoor, nullptr);
    EXPECT_TRUE(m_pDoor->m_Damage.IsDead());
}

TEST_F(DoorFixture, ThePlayerWalkingInOpensTheDoor)
{
    StartDoor("");
    CPlayer* pPlayer = EnterPlayerAway();
    ASSERT_NE(pPlayer, nullptr);
    const ObjHandle hPlayer = pPlayer->m_hObject;
    m_Engine.PlaceObject(hPlayer, {0.0f, 40.0f, -100.0f});
    RunFor(0.2f);
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSED) << "far away";
    for (int i = 0; i < 20 && m_pDoor->m_nState == DOORSTATE_CLOSED; ++i) {
        const Vector v = Pos(hPlayer);
        m_Engine.MoveObjectTo(hPlayer, {v.x, v.y, v.z + 5.0f});
        m_Engine.RunFrame();
    }
    m_Engine.RunFrame();
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPENING);
}

TEST_F(DoorFixture, AITriggerableGivesTheSelfTriggersAIActivate)
{
    StartDoor("AITriggerable 0");
    BaseClass* p = m_Engine.ObjectOf(m_pDoor->m_hSelfTrigger);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<CTrigger*>(static_cast<CQelBase*>(p))->m_bAIActivate, 0);
    StartDoor("");
    p = m_Engine.ObjectOf(m_pDoor->m_hSelfTrigger);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<CTrigger*>(static_cast<CQelBase*>(p))->m_bAIActivate, 1);
}

// An AI character touching the self trigger opens the door only when the
// door is AITriggerable (the default).
TEST_F(DoorFixture, AnAICharacterOpensTheDoorOnlyWhenAITriggerable)
{
    struct Case {
        const char* sProps;
        bool bOpens;
    } const kCases[] = {{"", true}, {"AITriggerable 1", true}, {"AITriggerable 0", false}};
    for (const Case& c : kCases) {
        StartDoor(c.sProps);
        BaseClass* pAI = Make("CAIBase", "AI1", "", {0.0f, 40.0f, -300.0f});
        ASSERT_NE(pAI, nullptr);
        auto* pTrigger = static_cast<CTrigger*>(
            static_cast<CQelBase*>(m_Engine.ObjectOf(m_pDoor->m_hSelfTrigger)));
        ASSERT_NE(pTrigger, nullptr);
        Touch(pTrigger, pAI->m_hObject);
        RunFor(0.1f);
        EXPECT_EQ(m_pDoor->m_nState != DOORSTATE_CLOSED, c.bOpens) << "'" << c.sProps << "'";
    }
}

TEST_F(DoorFixture, ALockedDoorReArmsItsSelfTriggerAtOnce)
{
    StartDoor("Locked 1\nLockedSound locked.wav");
    auto* pTrigger =
        static_cast<CTrigger*>(static_cast<CQelBase*>(m_Engine.ObjectOf(m_pDoor->m_hSelfTrigger)));
    ASSERT_NE(pTrigger, nullptr);
    CPlayer* pPlayer = EnterPlayerAway();
    ASSERT_NE(pPlayer, nullptr);
    Touch(pTrigger, pPlayer->m_hObject);
    EXPECT_EQ(pTrigger->m_bArmed, 0);
    RunFor(0.1f);
    EXPECT_EQ(SoundCount("locked.wav"), 1u);
    EXPECT_EQ(pTrigger->m_bArmed, 1) << "re-armed when the firing ended";
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSED);
}

TEST_F(DoorFixture, ASolidObjectInTheDoorwayKeepsTheClosingDoorBack)
{
    StartDoor("SelfTrigger 0");
    TextToDoor("");
    RunUntilState(DOORSTATE_OPEN);
    // A solid box standing on the floor in the doorway, below the open door.
    const ObjHandle hBox = Receiver("Box");
    ASSERT_NE(hBox, 0u);
    m_Engine.SetExtents(hBox, {10.0f, 20.0f, 2.0f});
    m_Engine.SetObjFlags(hBox, OBJFLAG_VISIBLE | OBJFLAG_SOLID);
    m_Engine.PlaceObject(hBox, {0.0f, 20.01f, 0.0f});
    RunUntilState(DOORSTATE_CLOSING);
    RunFor(1.0f);
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_CLOSING) << "held back";
    EXPECT_GE(DoorY() - 40.0f, 40.0f - 0.1f) << "the door stays above the box";
    m_Engine.PlaceObject(hBox, {0.0f, 40.0f, -150.0f});
    EXPECT_GT(RunUntilState(DOORSTATE_CLOSED), 0.0f) << "closes once the way is free";
}

TEST_F(DoorFixture, SaveAndLoadMidOpening)
{
    StartDoor("OpenBusySound busy.wav");
    m_Engine.SetPortalState("P1", 0);
    TextToDoor("");
    RunFor(0.2f);
    ASSERT_EQ(m_pDoor->m_nState, DOORSTATE_OPENING);
    const float fY = DoorY();
    const float fMoveStart = m_pDoor->m_fMoveStartTime;
    SaveObjectsToFile("door.sav", {m_pDoor->m_hObject, m_pDoor->m_hSelfTrigger});
    const size_t nBusy = SoundCount("busy.wav");

    const std::string sWorld = std::string(door_fixture::kDoorWorldHead);
    RestoreObjectsFromFile("doortest", sWorld.c_str(), "door.sav");
    m_pDoor = DoorOf("Door1");
    ASSERT_NE(m_pDoor, nullptr);
    EXPECT_EQ(m_pDoor->m_nState, DOORSTATE_OPENING);
    EXPECT_FLOAT_EQ(m_pDoor->m_fMoveStartTime, fMoveStart) << "an absolute game time";
    EXPECT_EQ(SoundCount("busy.wav"), nBusy + 1) << "the busy loop restarted";
    EXPECT_NE(m_pDoor->m_hLoopSound, 0u);
    EXPECT_TRUE(m_Engine.GetObjFlags(m_pDoor->m_hObject) & OBJFLAG_BOXPHYSICS);
    EXPECT_NEAR(DoorY(), fY, 0.01f);
    ASSERT_NE(m_pDoor->m_hSelfTrigger, 0u);
    EXPECT_NE(m_Engine.FindAttachmentOf(m_pDoor->m_hObject, m_pDoor->m_hSelfTrigger), 0u)
        << "the self trigger still rides its door";
    EXPECT_EQ(m_Engine.GetPortalState("P1") & kPortalOpen, kPortalOpen) << "the portal kept";
    RunUntilState(DOORSTATE_OPEN);
    EXPECT_NEAR(DoorY(), 120.0f, 0.01f);
    RunUntilState(DOORSTATE_CLOSED);
    auto* pTrigger =
        static_cast<CTrigger*>(static_cast<CQelBase*>(m_Engine.ObjectOf(m_pDoor->m_hSelfTrigger)));
    ASSERT_NE(pTrigger, nullptr);
    EXPECT_EQ(pTrigger->m_bArmed, 1) << "re-armed when the door closed";
    EXPECT_EQ(m_Engine.GetPortalState("P1") & kPortalOpen, 0u);
}

}  // namespace
