// The trigger variants: the timer's countdown, the target's hit count, the
// world model's use (distance, lock, a client's use from near and far),
// the velocity trigger and the warning object's saved state.
#include "World/tests/TriggerFixture.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Protocol/MessageIds.h"

#include <cstdint>
#include <cstring>

namespace trigger_fixture {
namespace {

class TriggerVariants : public TriggerFixture {
protected:
    std::vector<std::vector<uint8_t>> Countdowns()
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& c : m_Engine.ClientMessages())
            if (c.m_nId == SMSG_COUNTDOWN)
                out.push_back(c.m_Data);
        return out;
    }
    static float FloatAt(const std::vector<uint8_t>& d, size_t n)
    {
        float f = 0.0f;
        if (n + 4 <= d.size())
            std::memcpy(&f, d.data() + n, 4);
        return f;
    }
    // Saves the object into a message and loads it back into the object.
    void SaveLoad(BaseClass* pObject)
    {
        const MessageHandle h = NewMessage(8192);
        ASSERT_EQ(pObject->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f), 0u);
        m_Engine.ResetReadPos(h);
        ASSERT_EQ(pObject->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(h), 0.0f), 0u);
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u);
        m_Engine.ReleaseMessage(h);
    }
};

// ---- Trigger timer --------------------------------------------------------------

TEST_F(TriggerVariants, TimerOnCountsDownThenStopsAndSendsItsMessages)
{
    ASSERT_NE(Receiver("R1"), 0u);
    auto* pTimer = MakeAs<CTriggerTimer>("CTriggerTimer", "Timer",
                                         "CountDownTime 10;TargetName1 R1;MessageName1 done");
    m_Engine.RunFrame();
    Text(0, pTimer->m_hObject, "on");
    auto counts = Countdowns();
    ASSERT_EQ(counts.size(), 1u);
    ASSERT_EQ(counts[0].size(), 5u);
    EXPECT_EQ(counts[0][0], COUNTDOWN_START);
    EXPECT_FLOAT_EQ(FloatAt(counts[0], 1), 10.0f);
    RunFor(9.9f);
    EXPECT_EQ(Countdowns().size(), 1u);
    EXPECT_TRUE(Received().empty());
    RunFor(0.2f);
    counts = Countdowns();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1], std::vector<uint8_t>{COUNTDOWN_STOP});
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:done"});
    // Re-armed at its next update: ON again fires again.
    RunFor(0.2f);
    Text(0, pTimer->m_hObject, "ON");
    RunFor(10.2f);
    EXPECT_EQ(ReceivedTexts().size(), 2u);
}

TEST_F(TriggerVariants, TimerOffEndsTheCountdownAtTheNextUpdateWithTheActivation)
{
    ASSERT_NE(Receiver("R1"), 0u);
    auto* pTimer = MakeAs<CTriggerTimer>("CTriggerTimer", "Timer",
                                         "CountDownTime 10;TargetName1 R1;MessageName1 done");
    m_Engine.RunFrame();
    Text(0, pTimer->m_hObject, "ON");
    RunFor(1.0f);
    Text(0, pTimer->m_hObject, "Off");
    EXPECT_EQ(Countdowns().size(), 1u);  // nothing sent by OFF itself
    m_Engine.RunFrame();
    EXPECT_EQ(Countdowns().size(), 2u);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:done"});
    EXPECT_EQ(pTimer->m_bCounting, 0);
}

TEST_F(TriggerVariants, TimerWithADelayedEntrySendsEachEntryOnce)
{
    ASSERT_NE(Receiver("R1"), 0u);
    auto* pTimer = MakeAs<CTriggerTimer>(
        "CTriggerTimer", "Timer",
        "CountDownTime 1;TargetName1 R1;MessageName1 now;TargetName2 R1;MessageName2 later;"
        "MessageDelay2 0.5");
    m_Engine.RunFrame();
    Text(0, pTimer->m_hObject, "ON");
    RunFor(4.0f);
    EXPECT_EQ(ReceivedTexts(), (std::vector<std::string>{"R1:now", "R1:later"}));
}

TEST_F(TriggerVariants, ARunningCountdownGoesOnAfterASavedGameIsLoaded)
{
    const ObjHandle hReceiver = Receiver("R1");
    auto* pTimer = MakeAs<CTriggerTimer>("CTriggerTimer", "Timer",
                                         "CountDownTime 3;TargetName1 R1;MessageName1 done");
    m_Engine.RunFrame();
    Text(0, pTimer->m_hObject, "ON");
    RunFor(1.0f);
    ASSERT_NO_FATAL_FAILURE(SaveObjectsToFile("timer.sav", {hReceiver, pTimer->m_hObject}));
    ASSERT_NO_FATAL_FAILURE(
        RestoreObjectsFromFile("triggertest", shell_test::kWorldText, "timer.sav"));
    m_Engine.ClearCaptures();
    auto* pLoaded =
        static_cast<CTriggerTimer*>(static_cast<CQelBase*>(m_Engine.ObjectOf(FirstNamed("Timer"))));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_bCounting, 1);
    EXPECT_FLOAT_EQ(pLoaded->m_fCountDownTime, 3.0f);
    // The clients see the countdown again with the seconds it has left.
    m_Engine.RunFrame();
    auto counts = Countdowns();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0][0], COUNTDOWN_START);
    EXPECT_NEAR(FloatAt(counts[0], 1), 2.0f, 0.1f);
    RunFor(1.7f);
    EXPECT_TRUE(ReceivedTexts().empty());
    RunFor(0.4f);
    counts = Countdowns();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1], std::vector<uint8_t>{COUNTDOWN_STOP});
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:done"});
}

TEST_F(TriggerVariants, AStoppedTimerStaysStoppedOverASaveAndKeepsItsCountdownTime)
{
    auto* pTimer = MakeAs<CTriggerTimer>("CTriggerTimer", "Timer", "CountDownTime 3");
    m_Engine.RunFrame();
    SaveLoad(pTimer);
    EXPECT_EQ(pTimer->m_bCounting, 0);
    EXPECT_FLOAT_EQ(pTimer->m_fCountDownTime, 3.0f);
    RunFor(4.0f);
    EXPECT_TRUE(Countdowns().empty());
}

// ---- Trigger target ---------------------------------------------------------------

struct HitCase {
    const char* sName;
    const char* sProps;
    const char* sSender;  // class of the sender
    std::vector<float> amounts;
    size_t nFires;
    size_t nSounds;
};

const HitCase kHits[] = {
    {"ThreeSixNine", "HitsToTrigger 3", "TestOther", std::vector<float>(9, -5.0f), 3, 9},
    {"EightHitsFireTwice", "HitsToTrigger 3", "TestOther", std::vector<float>(8, -5.0f), 2, 8},
    {"CountZeroNeverFires", "HitsToTrigger 0", "TestOther", std::vector<float>(5, -5.0f), 0, 5},
    {"HealingNeverCounts", "HitsToTrigger 1", "TestOther", {5.0f, 0.0f, 1.0f}, 0, 0},
    {"WeaponIgnoredWithGunOff", "DamagedByGun 0", "CWeapon", {-1.0f, -1.0f}, 0, 0},
    {"WeaponCountsWithGunOn", "DamagedBySpell 0;DamagedByMelee 0", "CWeapon", {-1.0f}, 1, 1},
    {"TalentIgnoredWithSpellOff", "DamagedBySpell 0", "CSpellInst", {-1.0f}, 0, 0},
    {"ActorIgnoredWithMeleeOff", "DamagedByMelee 0", "CAIBase", {-1.0f}, 0, 0},
    {"OtherSenderCountsWithoutSoundWhenGunOff", "DamagedByGun 0", "TestOther", {-1.0f}, 1, 0},
};

class TriggerTargetHits : public TriggerVariants, public ::testing::WithParamInterface<HitCase> {};

TEST_P(TriggerTargetHits, CountsAndFires)
{
    const HitCase& c = GetParam();
    ASSERT_NE(Receiver("R1"), 0u);
    const std::string sProps = std::string("TargetObject R1;TargetMessage hit;") + c.sProps;
    BaseClass* pTarget = Make("CTriggerTarget", "Target", sProps.c_str());
    BaseClass* pSender = Make(c.sSender, "Shooter", "", {400.0f, 50.0f, 400.0f});
    ASSERT_NE(pSender, nullptr);
    m_Engine.RunFrame();
    for (float f : c.amounts) {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(pSender->m_hObject, pTarget->m_hObject, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(h, f);
        m_Engine.FinishMessage(h);
    }
    EXPECT_EQ(Received().size(), c.nFires);
    EXPECT_EQ(SoundsOf("Sounds\\Events\\HitTarget.wav").size(), c.nSounds);
}

INSTANTIATE_TEST_SUITE_P(Table, TriggerTargetHits, ::testing::ValuesIn(kHits),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(TriggerVariants, TargetTextsAreCutAndSurviveSaveAndLoad)
{
    const std::string sLong(200, 'x');
    const std::string sProps = "HitsToTrigger 4;TargetObject " + sLong + ";TargetMessage " + sLong;
    auto* pTarget = MakeAs<CTriggerTarget>("CTriggerTarget", "Target", sProps.c_str());
    ASSERT_NE(pTarget, nullptr);
    EXPECT_EQ(pTarget->m_sTargetObject.GetLength(), kTriggerTargetTextMax);
    EXPECT_EQ(m_Engine.GetObjFlags(pTarget->m_hObject),
              OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID);
    pTarget->m_nHits = 2;
    pTarget->m_sTargetMessage = sLong.c_str();  // longer than a level gives
    SaveLoad(pTarget);
    EXPECT_EQ(pTarget->m_nHits, 2);
    EXPECT_EQ(pTarget->m_nHitsToTrigger, 4);
    EXPECT_EQ(pTarget->m_sTargetMessage.GetLength(), kTriggerTargetTextMax);
}

// ---- Trigger world model -------------------------------------------------------------

struct DistanceCase {
    int32_t nGiven;
    uint32_t nStored;
    uint32_t nTopByte;
};

class UseDistances : public TriggerVariants, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(UseDistances, AreNormalisedIntoTheRenderFlags)
{
    const DistanceCase& c = GetParam();
    const std::string sProps = "DistanceToActivate " + std::to_string(c.nGiven);
    auto* pModel = MakeAs<CTriggerWorldModel>("CTriggerWorldModel", "Lever", sProps.c_str());
    m_Engine.RunFrame();
    EXPECT_EQ(pModel->m_nDistanceToActivate, c.nStored);
    const uint32_t dwRender = m_Engine.GetRenderFlags(pModel->m_hObject);
    EXPECT_EQ(dwRender >> 24, c.nTopByte);
    EXPECT_EQ(dwRender & 0xFFFFFF, RENDERFLAG_BIT11 | RENDERFLAG_BIT2);
    EXPECT_EQ(m_Engine.GetObjFlags(pModel->m_hObject),
              OBJFLAG_VISIBLE | OBJFLAG_BIT8 | OBJFLAG_OBJECTSOLID | OBJFLAG_BIT23);
}

INSTANTIATE_TEST_SUITE_P(Table, UseDistances,
                         ::testing::Values(DistanceCase{5, 10, 1}, DistanceCase{13, 16, 1},
                                           DistanceCase{15, 20, 2}, DistanceCase{17, 24, 2},
                                           DistanceCase{3000, 2550, 255}, DistanceCase{0, 0, 0},
                                           DistanceCase{2549, 2558, 255}));

TEST_F(TriggerVariants, LockedModelMakesThePlayerSpeakAndPlaysItsSoundUnlockedItRunsTheCommand)
{
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(Receiver("R1"), 0u);
    auto* pModel = MakeAs<CTriggerWorldModel>(
        "CTriggerWorldModel", "Lever",
        "Command MSG R1 used;TelekinesisCommand MSG R1 moved;Locked 1;LockedSound "
        "locked.wav;LockedDialogue 4242");
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetRenderFlags(pModel->m_hObject) & RENDERFLAG_BIT2, 0u);
    auto use = [&](uint32_t nId) {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(pPlayer->m_hObject, pModel->m_hObject, nId);
        m_Engine.FinishMessage(h);
    };
    use(OBJMSG_ACTIVATE);
    use(OBJMSG_TELEKINESIS);
    EXPECT_TRUE(Received().empty());
    const auto sounds = SoundsOf("locked.wav");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].m_Request.m_hObject, pModel->m_hObject);
    bool bSpoke = false;
    for (const engine::SoundRecord& s : m_Engine.Sounds())
        bSpoke |= std::strstr(s.m_Request.m_sFile, "4242") != nullptr;
    EXPECT_TRUE(bSpoke);

    Text(0, pModel->m_hObject, "unlock");
    EXPECT_NE(m_Engine.GetRenderFlags(pModel->m_hObject) & RENDERFLAG_BIT2, 0u);
    use(OBJMSG_ACTIVATE);
    use(OBJMSG_TELEKINESIS);
    EXPECT_EQ(ReceivedTexts(), (std::vector<std::string>{"R1:used", "R1:moved"}));
    Text(0, pModel->m_hObject, "LOCK");
    EXPECT_EQ(pModel->m_bLocked, 1);
    SaveLoad(pModel);
    EXPECT_EQ(pModel->m_bLocked, 1);
    EXPECT_EQ(pModel->m_sCommand, CString("MSG R1 used"));
    EXPECT_EQ(pModel->m_nLockedDialogue, 4242);
}

TEST_F(TriggerVariants, ClientUseCountsOnlyFromWithinTheToldDistance)
{
    const ClientHandle hClient = m_Engine.AddClient();
    BaseClass* pPlayerObject = m_Engine.ClientEnterWorld(hClient);
    ASSERT_NE(pPlayerObject, nullptr);
    ASSERT_NE(Receiver("R1"), 0u);
    // A box of half-size 10 at x = 200; told distance 50.
    auto* pModel = MakeAs<CTriggerWorldModel>("CTriggerWorldModel", "Lever",
                                              "Command MSG R1 used;DistanceToActivate 50",
                                              {200.0f, 100.0f, 0.0f});
    m_Engine.SetExtents(pModel->m_hObject, {10.0f, 10.0f, 10.0f});
    m_Engine.RunFrame();
    auto useFrom = [&](float x) {
        m_Engine.PlaceObject(pPlayerObject->m_hObject, {x, 100.0f, 0.0f});
        const MessageHandle h = NewMessage();
        m_Engine.WriteObject(h, pModel->m_hObject);
        m_Engine.WriteByte(h, OBJMSG_ACTIVATE);
        m_Engine.ResetReadPos(h);
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_OBJECT_MESSAGE, h), 0u);
        m_Engine.ReleaseMessage(h);
        m_Engine.ReceiveClientMessages();
    };
    useFrom(-500.0f);
    EXPECT_TRUE(Received().empty());
    useFrom(145.0f);  // 45 from the box
    EXPECT_EQ(Received().size(), 1u);
    // Other senders are not held to the distance.
    BaseClass* pOther = Make("TestOther", "Far", "", {-800.0f, 100.0f, 0.0f});
    const MessageHandle h =
        m_Engine.BeginObjectMessage(pOther->m_hObject, pModel->m_hObject, OBJMSG_ACTIVATE);
    m_Engine.FinishMessage(h);
    EXPECT_EQ(Received().size(), 2u);
    // Of every id a client's object message can carry (one byte), the model
    // takes only the use. The telekinesis talent's activation cannot come
    // from a client at all: its id does not fit the byte (its low byte, 38,
    // is one of the refused ids).
    static_assert(OBJMSG_TELEKINESIS > UINT8_MAX);
    const CTriggerWorldModel model;
    for (uint32_t nId = 0; nId <= UINT8_MAX; ++nId)
        EXPECT_EQ(model.TakesClientMessage(static_cast<uint8_t>(nId)), nId == OBJMSG_ACTIVATE)
            << nId;
}

TEST(UseDistanceHelpers, DistanceZeroSetsNoLimit)
{
    EXPECT_TRUE(IsWithinUseDistance(0, 0, 0));
    EXPECT_EQ(NormaliseUseDistance(0), 0u);
    EXPECT_EQ(UseDistanceRenderBits(2558), 255u << 24);
}

// ---- Velocity trigger ---------------------------------------------------------------

TEST_F(TriggerVariants, VelocityTriggerFiresOnceForAFastActorOnly)
{
    ASSERT_NE(Receiver("R1"), 0u);
    auto* pTrigger = MakeAs<CVelocityTrigger>("CVelocityTrigger", "Fast",
                                              "VelocityToTrigger 100;Command MSG R1 fast");
    BaseClass* pAI = Make("CAIBase", "Runner", "", {300.0f, 50.0f, 300.0f});
    BaseClass* pCrate = Make("TestOther", "Crate", "", {-300.0f, 50.0f, 300.0f});
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetObjFlags(pTrigger->m_hObject), OBJFLAG_CONTAINER);
    auto contact = [&](ObjHandle h, float fSpeed) {
        CContainerContact c{};
        c.m_hObject = h;
        c.m_vVelocity = {fSpeed, 0.0f, 0.0f};
        pTrigger->OnEngineMessage(ENGMSG_CONTAINEREFFECT, &c, 0.0f);
    };
    contact(pAI->m_hObject, 50.0f);
    contact(pCrate->m_hObject, 500.0f);
    EXPECT_TRUE(Received().empty());
    contact(pAI->m_hObject, 150.0f);
    contact(pAI->m_hObject, 150.0f);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:fast"});
    EXPECT_EQ(m_Engine.GetObjFlags(pTrigger->m_hObject), 0u);
}

TEST_F(TriggerVariants, VelocityTriggerWithAnInvalidCommandStaysActiveAndALoadedOneFires)
{
    ASSERT_NE(Receiver("R1"), 0u);
    auto* pBad = MakeAs<CVelocityTrigger>("CVelocityTrigger", "Bad", "Command NOTACOMMAND x");
    auto* pGood = MakeAs<CVelocityTrigger>("CVelocityTrigger", "Good",
                                           "VelocityToTrigger 60;Command MSG R1 go");
    BaseClass* pAI = Make("CAIBase", "Runner", "", {300.0f, 50.0f, 300.0f});
    m_Engine.RunFrame();
    CContainerContact c{};
    c.m_hObject = pAI->m_hObject;
    c.m_vVelocity = {0.0f, 0.0f, 70.0f};
    pBad->OnEngineMessage(ENGMSG_CONTAINEREFFECT, &c, 0.0f);
    EXPECT_EQ(pBad->m_bActive, 1);

    // The good one's record loaded into a trigger made without properties.
    auto* pBlank = MakeAs<CVelocityTrigger>("CVelocityTrigger", "Blank");
    EXPECT_FLOAT_EQ(pBlank->m_fVelocityToTrigger, 20.0f);
    const MessageHandle h = NewMessage(8192);
    ASSERT_EQ(pGood->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f), 0u);
    m_Engine.ResetReadPos(h);
    ASSERT_EQ(pBlank->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(h), 0.0f), 0u);
    m_Engine.ReleaseMessage(h);
    EXPECT_FLOAT_EQ(pBlank->m_fVelocityToTrigger, 60.0f);
    c.m_vVelocity = {0.0f, 0.0f, 50.0f};
    pBlank->OnEngineMessage(ENGMSG_CONTAINEREFFECT, &c, 0.0f);
    EXPECT_TRUE(Received().empty());
    c.m_vVelocity = {0.0f, 0.0f, 70.0f};
    pBlank->OnEngineMessage(ENGMSG_CONTAINEREFFECT, &c, 0.0f);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:go"});
}

// ---- Warning objects ---------------------------------------------------------------------

TEST_F(TriggerVariants, WarningObjectKeepsAClearedActiveFlagOverASave)
{
    auto* pWarning = MakeAs<CWarningObject>("CWarningObject", "Ledge", "Dims 40 10 40");
    auto* pBrush = MakeAs<CWarningObjectBrush>("CWarningObjectBrush", "Pit", "BoxPhysics 1");
    m_Engine.RunFrame();
    EXPECT_TRUE(m_Engine.GetObjFlags(pWarning->m_hObject) & OBJFLAG_CONTAINER);
    EXPECT_TRUE(m_Engine.GetObjFlags(pBrush->m_hObject) & OBJFLAG_BOXPHYSICS);
    Vector v{};
    m_Engine.GetExtents(pWarning->m_hObject, &v);
    EXPECT_FLOAT_EQ(v.x, 40.0f);
    pWarning->m_bActive = 0;
    SaveLoad(pWarning);
    EXPECT_EQ(pWarning->m_bActive, 0);
    EXPECT_FLOAT_EQ(pWarning->m_vDims.y, 10.0f);
}

}  // namespace
}  // namespace trigger_fixture
