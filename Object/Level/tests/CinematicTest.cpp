// The dialogue window (its owners, stale answers), the mission text and the
// cinematic scene: runs without lines, with camera and key framer, delays,
// line texts, titles, windows, decisions and replies, priority, the trigger
// words, save and load.
#include "Level/tests/CinematicWorld.h"

#include "Framework/ObjectMsgs.h"
#include "Protocol/MessageIds.h"

#include <cstring>

namespace cinematic_test {
namespace {

// A character that records the value its line is stopped with.
class StubActor : public CActor {
public:
    void StopDialogue(int32_t nValue) override
    {
        m_Values.push_back(nValue);
        CActor::StopDialogue(nValue);
    }
    std::vector<int32_t> m_Values;
};

class CinematicTest : public CinematicWorld {
protected:
    void SetUp() override
    {
        CinematicWorld::SetUp();
        engine_test::FillNoProperties(m_StubProps);
        engine_test::FillTestClass<StubActor>(&m_Stub, "StubActor", &CLASS_RECORD(CActor),
                                              m_StubProps, 1);
        RegisterTestClasses({&m_Stub});
        for (const char* sFile : {"sounds/dialogue/0/1001.wav", "sounds/dialogue/0/1002.wav",
                                  "sounds/dialogue/0/1003.wav", "sounds/dialogue/0/1004.wav"})
            m_Engine.SetSoundLength(sFile, 0.5f);
    }

    // The player and the speaker "Dummy1"; the receivers R1, R2.
    CPlayer* ReadyWithSpeaker()
    {
        CPlayer* pPlayer = Ready();
        if (!pPlayer || !Speaker() || !Receiver("R1") || !Receiver("R2"))
            return nullptr;
        return pPlayer;
    }
    // Window closes (SMSG_DIALOGUE_WINDOW with id 0) sent so far.
    size_t Closes() const
    {
        size_t n = 0;
        for (const auto& c : m_Engine.ClientMessages())
            n += c.m_nId == SMSG_DIALOGUE_WINDOW && c.m_Data.size() == 4 && c.m_Data[0] == 0 &&
                 c.m_Data[1] == 0 && c.m_Data[2] == 0 && c.m_Data[3] == 0;
        return n;
    }
    std::vector<uint32_t> WindowIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& w : m_pClient->m_DialogueWindows)
            ids.push_back(w.m_nId);
        return ids;
    }
    // Runs until the scene has gone (at most the seconds).
    bool RunUntilGone(ObjHandle hScene, float fSeconds = 10.0f)
    {
        const float fEnd = m_Engine.GetGameTime() + fSeconds;
        while (Exists(hScene) && m_Engine.GetGameTime() < fEnd)
            Run(1);
        return !Exists(hScene);
    }
    std::vector<const engine::SoundRecord*> SoundsOf(const char* sFile) const
    {
        std::vector<const engine::SoundRecord*> out;
        for (const engine::SoundRecord& s : m_Engine.Sounds())
            if (std::string(s.m_Request.m_sFile) == sFile)
                out.push_back(&s);
        return out;
    }

    PropertyEntry m_StubProps[1];
    ClassRecord m_Stub{};
};

const char kWindowedLine[] = "Dialogue1 1001;WhoPlaysDialogue1 Dummy1;Window1 1;";
const char kDecision[] = "Dialogue1 1001;WhoPlaysDialogue1 Dummy1;Window1 1;"
                         "Decisions1 \"Who are you?;Where am I?\";"
                         "RepliesTriggerTarget1 \"R1;R2\";RepliesTriggerMsg1 \"FIRST;SECOND\";";

// ---------------------------------------------------------------------------
// The dialogue window and the mission text

TEST_F(CinematicTest, ClosingTheWindowOfASceneStopsItEvenWhenItCannotBeSkipped)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    CinematicTrigger* pScene = Scene("Scene", std::string(kWindowedLine) + "CanSkip 0");
    ASSERT_NE(pScene, nullptr);
    const ObjHandle hScene = pScene->m_hObject;
    Text(hScene, "OFF");
    Text(hScene, "ON");
    Text(hScene, "OFF");
    EXPECT_EQ(pScene->m_bRunning, 1) << "OFF is ignored without CanSkip";
    ASSERT_TRUE(RunUntil([&] { return g_pDialogueWindow && g_pDialogueWindow->IsOpen(); }));
    EXPECT_EQ(g_pDialogueWindow->m_hCinematicOwner, hScene);
    const size_t nCloses = Closes();
    Answers({"close"});
    Run(3);
    EXPECT_FALSE(Exists(hScene));
    EXPECT_EQ(Closes(), nCloses + 1);
    EXPECT_FALSE(g_pDialogueWindow->IsOpen());
    EXPECT_EQ(CActor::FromHandle(FirstNamed("Dummy1"))->m_bInDialogueWindow, 0);
}

TEST_F(CinematicTest, AnAIOwnersLineEndsWithItsValueAndStaleAnswersChangeNothing)
{
    ASSERT_NE(Ready(), nullptr);
    CDialogueWindow* pWindow = g_pDialogueWindow;
    ASSERT_NE(pWindow, nullptr);
    BaseClass* pObject = Make("StubActor", "Stub");
    auto* pStub = static_cast<StubActor*>(static_cast<CQelBase*>(pObject));
    const ObjHandle hStub = pObject->m_hObject;

    pWindow->OpenForAI(77, hStub, 1, "Stub", "", 42);
    pWindow->Close();
    EXPECT_EQ(pStub->m_Values, std::vector<int32_t>{42});
    EXPECT_EQ(pWindow->m_hAIOwner, 0u);

    pWindow->OpenForAI(78, hStub, 1, "Stub", "a;b", 43);
    const size_t nCloses = Closes();
    pWindow->OnChoice(79, 1, 5);  // stale
    EXPECT_EQ(pWindow->m_nOpenId, 78);
    EXPECT_EQ(pWindow->m_hAIOwner, hStub);
    EXPECT_EQ(pStub->m_Values.size(), 1u);
    pWindow->OnChoice(78, 2, 5);
    EXPECT_EQ(pStub->m_Values, (std::vector<int32_t>{42, 43}));
    EXPECT_FALSE(pWindow->IsOpen());
    EXPECT_EQ(Closes(), nCloses) << "the client closed its window itself";

    // An owner that goes leaves the window open without one.
    pWindow->OpenForAI(80, hStub, 0, "Stub", "", 0);
    m_Engine.DeleteObject(hStub);
    EXPECT_EQ(pWindow->m_hAIOwner, 0u);
    EXPECT_EQ(pWindow->m_nOpenId, 80);
    // An owner handle of another class counts as gone.
    const ObjHandle hOther = Receiver("NotAScene");
    pWindow->Close();
    pWindow->OpenForCinematic(81, 0, "x", "", hOther, 0);
    pWindow->Close();
    EXPECT_TRUE(Exists(hOther));
    EXPECT_FALSE(pWindow->IsOpen());
}

TEST_F(CinematicTest, AWindowOpenAtASaveIsOpenAgainAfterTheLoadAndTheSceneGoesOn)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    CinematicTrigger* pScene =
        Scene("Scene", std::string(kDecision) + "Replies1 \"Dummy1 1003;Dummy1 1004\"");
    ASSERT_NE(pScene, nullptr);
    Text(pScene->m_hObject, "ON");
    ASSERT_TRUE(RunUntil([&] { return g_pDialogueWindow && g_pDialogueWindow->IsOpen(); }));
    ASSERT_EQ(WindowIds(), std::vector<uint32_t>{1001});
    const auto shown = m_pClient->m_DialogueWindows[0];
    SaveAs("window1");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    m_pClient->m_DialogueWindows.clear();
    LoadFrom("window1");
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);

    // One window, the restored one, open for the restored scene; the client
    // sees it again with the same id and texts.
    const ObjHandle hScene = FirstNamed("Scene");
    ASSERT_NE(hScene, 0u);
    ASSERT_NE(g_pDialogueWindow, nullptr);
    EXPECT_EQ(Live("CDialogueWindow"), 1u);
    EXPECT_EQ(g_pDialogueWindow->m_nOpenId, 1001);
    EXPECT_EQ(g_pDialogueWindow->m_hCinematicOwner, hScene);
    ASSERT_EQ(WindowIds(), std::vector<uint32_t>{1001});
    EXPECT_EQ(m_pClient->m_DialogueWindows[0].m_sSpeaker, shown.m_sSpeaker);
    EXPECT_EQ(m_pClient->m_DialogueWindows[0].m_bMore, 1);
    EXPECT_EQ(m_pClient->m_DialogueWindows[0].m_sDecisions, "Who are you?;Where am I?");

    // The answer goes on exactly as without the save: the player's line,
    // the reply, its trigger text, and the scene ends.
    Answers({"choose 2 1005", "continue", "continue"});
    EXPECT_TRUE(RunUntilGone(hScene));
    EXPECT_EQ(WindowIds(), (std::vector<uint32_t>{1001, 1005, 1004}));
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R2:SECOND"});
    EXPECT_FALSE(g_pDialogueWindow->IsOpen());
}

TEST_F(CinematicTest, ALineSpokenAtASaveEndsAfterTheLoadAndTheSceneGoesOn)
{
    // No sound lives across a load: the restored speaker's line ends, as its
    // sound's end would end it, and the scene goes on to its next line and
    // its end.
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    m_Engine.SetSoundLength("sounds/dialogue/0/1001.wav", 3.0f);
    CinematicTrigger* pScene =
        Scene("Scene", "Dialogue1 1001;WhoPlaysDialogue1 Dummy1;Dialogue2 1002;"
                       "WhoPlaysDialogue2 Dummy1;DialogueDoneTriggerTarget R2;"
                       "DialogueDoneTriggerMsg DONE");
    ASSERT_NE(pScene, nullptr);
    trigger_test::Log().clear();
    Text(pScene->m_hObject, "ON");
    const CActor* pSpeaker = CActor::FromHandle(FirstNamed("Dummy1"));
    ASSERT_TRUE(RunUntil([&] { return pSpeaker->m_bDialoguePlaying != 0; }));
    Wait(0.5f);
    SaveAs("line1");
    LoadFrom("line1");
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    const ObjHandle hScene = FirstNamed("Scene");
    ASSERT_NE(hScene, 0u);
    EXPECT_TRUE(RunUntilGone(hScene));
    EXPECT_EQ(SoundsOf("sounds/dialogue/0/1002.wav").size(), 1u);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R2:DONE"});
    EXPECT_EQ(CActor::FromHandle(FirstNamed("Dummy1"))->m_bDialoguePlaying, 0);
}

TEST_F(CinematicTest, AClosedWindowIsRestoredClosedAndClosingARestoredOneStopsItsScene)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    SaveAs("closed1");
    LoadFrom("closed1");
    ASSERT_NE(g_pDialogueWindow, nullptr);
    EXPECT_EQ(Live("CDialogueWindow"), 1u);
    EXPECT_FALSE(g_pDialogueWindow->IsOpen());
    EXPECT_TRUE(WindowIds().empty());

    CinematicTrigger* pScene = Scene("Scene", std::string(kWindowedLine) + "CanSkip 0");
    ASSERT_NE(pScene, nullptr);
    Text(pScene->m_hObject, "ON");
    ASSERT_TRUE(RunUntil([&] { return g_pDialogueWindow->IsOpen(); }));
    SaveAs("open1");
    LoadFrom("open1");
    const ObjHandle hScene = FirstNamed("Scene");
    ASSERT_TRUE(g_pDialogueWindow && g_pDialogueWindow->IsOpen());
    Answers({"close"});
    EXPECT_TRUE(RunUntilGone(hScene, 1.0f));
    EXPECT_FALSE(g_pDialogueWindow->IsOpen());
    EXPECT_EQ(CActor::FromHandle(FirstNamed("Dummy1"))->m_bInDialogueWindow, 0);
}

TEST_F(CinematicTest, MissionTextGoesOutAtEveryTriggerTextAndAfterALoad)
{
    ASSERT_NE(Ready(), nullptr);
    BaseClass* pText = Make("MissionText", "Objective", "ID 7;Text \"Find the way out.\"");
    ASSERT_NE(pText, nullptr);
    Run(1);
    Text(pText->m_hObject, "SHOW");
    Text(pText->m_hObject, "anything at all");
    Run(2);
    const std::vector<uint8_t> block = SaveBlockOf(pText->m_hObject);
    BaseClass* pCopy = Make("MissionText", "Copy", "");
    ASSERT_EQ(LoadBlockInto(pCopy->m_hObject, block), 0u);
    Text(pCopy->m_hObject, "SHOW");
    Run(2);
    ASSERT_EQ(m_pClient->m_MissionTexts.size(), 3u);
    for (const auto& [nId, sText] : m_pClient->m_MissionTexts) {
        EXPECT_EQ(nId, 7u);
        EXPECT_EQ(sText, "Find the way out.");
    }
}

TEST_F(CinematicTest, ASleepingMissionTextIsInTheSavedGame)
{
    ASSERT_NE(Ready(), nullptr);
    BaseClass* pText = Make("MissionText", "Objective", "ID 7;Text \"Find the way out.\"");
    ASSERT_NE(pText, nullptr);
    Run(2);
    bool bAsleep = false;
    for (ObjHandle h = m_Engine.NextInactiveObject(0); h; h = m_Engine.NextInactiveObject(h))
        bAsleep = bAsleep || h == pText->m_hObject;
    ASSERT_TRUE(bAsleep) << "a mission text sleeps after its first update";
    SaveAs("asleep1");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    LoadFrom("asleep1");
    const ObjHandle hLoaded = FirstNamed("Objective");
    ASSERT_NE(hLoaded, 0u);
    Text(hLoaded, "SHOW");
    Run(2);
    ASSERT_EQ(m_pClient->m_MissionTexts.size(), 1u);
    EXPECT_EQ(m_pClient->m_MissionTexts[0].first, 7u);
    EXPECT_EQ(m_pClient->m_MissionTexts[0].second, "Find the way out.");
}

// ---------------------------------------------------------------------------
// Scenes without lines, camera or key framer

struct PlainCase {
    const char* sName;
    const char* sProps;
    std::vector<std::string> texts;
    bool bExistsAfter;
};

const char kPlainTexts[] = "DialogueStartTriggerTarget R1;DialogueStartTriggerMsg START;"
                           "DialogueDoneTriggerTarget R1;DialogueDoneTriggerMsg DONE;"
                           "CleanUpTriggerTarget R1;CleanUpTriggerMsg CLEAN;";

const PlainCase kPlain[] = {
    {"StopsAtItsFirstUpdateWithItsTexts", "", {"R1:START", "R1:DONE", "R1:CLEAN"}, false},
    {"PreSendSendsNeitherStartNorDone", "PreSend 1", {"R1:CLEAN"}, false},
    {"NotOneTimeOnlyStaysForAnotherRun",
     "OneTimeOnly 0",
     {"R1:START", "R1:DONE", "R1:CLEAN", "R1:START", "R1:DONE", "R1:CLEAN"},
     true},
};

class PlainScenes : public CinematicTest, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainScenes, RunAndStop)
{
    const PlainCase& c = GetParam();
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    CinematicTrigger* pScene = Scene("Scene", std::string(kPlainTexts) + c.sProps);
    ASSERT_NE(pScene, nullptr);
    const ObjHandle hScene = pScene->m_hObject;
    Run(1);
    trigger_test::Log().clear();
    Text(hScene, "ON");
    Run(2);
    if (c.bExistsAfter) {
        EXPECT_EQ(pScene->m_bRunning, 0);
        Text(hScene, "on");
        Run(2);
    }
    EXPECT_EQ(ReceivedTexts(), c.texts);
    EXPECT_EQ(Exists(hScene), c.bExistsAfter);
}

INSTANTIATE_TEST_SUITE_P(Cinematic, PlainScenes, ::testing::ValuesIn(kPlain),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(CinematicTest, OnIsIgnoredWhileRunningAndWhileThePlayerIsDead)
{
    CPlayer* pPlayer = ReadyWithSpeaker();
    ASSERT_NE(pPlayer, nullptr);
    CinematicTrigger* pScene =
        Scene("Scene", std::string(kPlainTexts) + "OneTimeOnly 0;Delay1 5;Dialogue1 1002;"
                                                  "WhoPlaysDialogue1 Dummy1");
    trigger_test::Log().clear();
    Text(pScene->m_hObject, "ON");
    Text(pScene->m_hObject, "ON");
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:START"});
    Text(pScene->m_hObject, "OFF");
    EXPECT_EQ(pScene->m_bRunning, 0);
    pPlayer->GetDamage().SetDead(true);
    Text(pScene->m_hObject, "ON");
    EXPECT_EQ(pScene->m_bRunning, 0);
}

// ---------------------------------------------------------------------------
// Camera and key framer

TEST_F(CinematicTest, CameraWaitsForItsDelayedStartAndTheSceneEndsWithTheKeyFramersPath)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    Make("CKey", "SceneKey0", "TimeStamp 0", {0.0f, 150.0f, -300.0f});
    Make("CKey", "SceneKey01", "TimeStamp 1", {200.0f, 150.0f, -300.0f});
    CinematicTrigger* pScene =
        Scene("Scene", "CreateCamera 1;ActiveTime -1;OneTime 1;CreateKeyFramer 1;"
                       "BaseKeyName SceneKey;ObjectName Elsewhere");
    ASSERT_NE(pScene, nullptr);
    const ObjHandle hScene = pScene->m_hObject;
    Camera* pCamera = CameraNamed("Scene__CAMERA");
    ASSERT_NE(pCamera, nullptr);
    const ObjHandle hCamera = pCamera->m_hObject, hKeyFramer = pScene->m_hKeyFramer;
    EXPECT_EQ(pScene->m_hCamera, hCamera);
    ASSERT_TRUE(Exists(hKeyFramer));
    Run(2);
    Text(hScene, "CAMERA  ANIMATEAFTER   3;KEYFRAMER");
    EXPECT_FLOAT_EQ(pCamera->m_fAnimateAfterSpeed, 3.0f) << "the words joined with single blanks";
    Text(hScene, "ON");
    EXPECT_EQ(pCamera->m_bOnDelay, 1);
    EXPECT_FALSE(pCamera->IsOn());
    Run(1);
    EXPECT_EQ(pScene->m_bRunning, 1) << "not stopped while the camera waits";
    EXPECT_TRUE(pCamera->IsOn());
    Wait(0.5f);
    EXPECT_GT(PositionOf(hCamera).x, 10.0f) << "the key framer flies the scene's camera";
    EXPECT_TRUE(RunUntilGone(hScene, 3.0f));
    EXPECT_FALSE(Exists(hCamera));
    EXPECT_FALSE(Exists(hKeyFramer));
    EXPECT_EQ(g_nActiveCameras, 0);
}

TEST_F(CinematicTest, CameraWithTheScenesStartActiveIsOnAtItsFirstUpdateWithTheScenesValues)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    m_Engine.ClearCaptures();
    CinematicTrigger* pScene =
        Scene("Scene", "CreateCamera 1;StartActive 1;ActiveTime -1;Type 4;GrowTime 1.5;"
                       "IsListener 1");
    ASSERT_NE(pScene, nullptr);
    Camera* pCamera = CameraNamed("Scene__CAMERA");
    ASSERT_NE(pCamera, nullptr);
    EXPECT_TRUE(pCamera->IsOn());
    EXPECT_EQ(g_nActiveCameras, 1);
    size_t nEffects = 0;
    for (const auto& c : m_Engine.EffectMessages()) {
        if (c.m_hObject != pCamera->m_hObject)
            continue;
        ++nEffects;
        ASSERT_EQ(c.m_Data.size(), 20u);
        EXPECT_EQ(c.m_Data[2], 4);
        EXPECT_EQ(c.m_Data[3], 1);
        float fGrow = 0.0f;
        std::memcpy(&fGrow, c.m_Data.data() + 4, 4);
        EXPECT_FLOAT_EQ(fGrow, 1.5f);
    }
    EXPECT_EQ(nEffects, 2u) << "one when it reads the scene's values, one at its first update";
}

TEST_F(CinematicTest, PlayerCanDieAgainOnceTheScenesCameraIsOff)
{
    CPlayer* pPlayer = ReadyWithSpeaker();
    ASSERT_NE(pPlayer, nullptr);
    CinematicTrigger* pScene = Scene("Scene", "CreateCamera 1;ActiveTime 1;OneTime 1");
    const ObjHandle hScene = pScene->m_hObject;
    Text(hScene, "ON");
    Run(2);
    EXPECT_FALSE(pPlayer->GetDamage().IsDamageable());
    EXPECT_EQ(pScene->m_bRunning, 1) << "without a key framer it waits for its camera";
    EXPECT_TRUE(RunUntilGone(hScene, 2.0f));
    Run(2);
    EXPECT_TRUE(pPlayer->GetDamage().IsDamageable());
    EXPECT_EQ(g_nActiveCameras, 0);
}

// ---------------------------------------------------------------------------
// Lines

TEST_F(CinematicTest, SlotsFollowTheirDelaysAndTheFirstEmptySlotEndsTheSequence)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    CinematicTrigger* pScene =
        Scene("Scene",
              "OneTimeOnly 0;Delay1 1;Dialogue1 1001;WhoPlaysDialogue1 Dummy1;"
              "StartDialogueTriggerTarget1 R1;StartDialogueTriggerMsg1 LINE1;"
              "Delay2 0.5;Dialogue2 1002;WhoPlaysDialogue2 Dummy1;Dialogue4 1004;"
              "WhoPlaysDialogue4 Dummy1;DialogueDoneTriggerTarget R2;DialogueDoneTriggerMsg DONE");
    const ObjHandle hScene = pScene->m_hObject;
    trigger_test::Log().clear();
    const float fStart = m_Engine.GetGameTime();
    Text(hScene, "ON");
    Wait(3.0f);
    const auto first = SoundsOf("sounds/dialogue/0/1001.wav");
    const auto second = SoundsOf("sounds/dialogue/0/1002.wav");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NEAR(first[0]->m_fStartTime - fStart, 1.0f, 0.06f);
    // Slot 2 comes its delay after slot 1's line (0.5 s) has ended.
    EXPECT_NEAR(second[0]->m_fStartTime - first[0]->m_fStartTime, 1.0f, 0.11f);
    EXPECT_TRUE(SoundsOf("sounds/dialogue/0/1004.wav").empty()) << "slot 3 is empty";
    EXPECT_EQ(ReceivedTexts(), (std::vector<std::string>{"R1:LINE1", "R2:DONE"}));
    EXPECT_EQ(pScene->m_bRunning, 0);

    // PreSend: the slot's text goes just before its line.
    pScene->m_bPreSend = 1;
    trigger_test::Log().clear();
    Text(hScene, "ON");
    Wait(1.0f);
    ASSERT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:LINE1"});
    EXPECT_NEAR(trigger_test::Log()[0].fGameTime,
                SoundsOf("sounds/dialogue/0/1001.wav")[1]->m_fStartTime, 0.001f);
}

TEST_F(CinematicTest, ARefusedOrSpeakerlessLineEndsTheSequence)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    CActor::FromHandle(FirstNamed("Dummy1"))->GetDamage().SetDead(true);
    CinematicTrigger* pRefused =
        Scene("Refused", "Dialogue1 1001;WhoPlaysDialogue1 Dummy1;Dialogue2 1002;"
                         "WhoPlaysDialogue2 Dummy1;DialogueDoneTriggerTarget R1;"
                         "DialogueDoneTriggerMsg DONE");
    CinematicTrigger* pNobody =
        Scene("Nobody", "Dialogue1 1001;WhoPlaysDialogue1 Nobody;DialogueDoneTriggerTarget R2;"
                        "DialogueDoneTriggerMsg DONE");
    const ObjHandle hRefused = pRefused->m_hObject, hNobody = pNobody->m_hObject;
    trigger_test::Log().clear();
    Text(hRefused, "ON");
    Text(hNobody, "ON");
    Run(3);
    EXPECT_TRUE(
        ConsoleHasLine("CinematicTrigger - ERROR - (Dummy1) could not play dialogue (1001)."));
    EXPECT_FALSE(Exists(hRefused));
    EXPECT_FALSE(Exists(hNobody));
    EXPECT_EQ(ReceivedTexts(), (std::vector<std::string>{"R1:DONE", "R2:DONE"}));
    EXPECT_TRUE(SoundsOf("sounds/dialogue/0/1002.wav").empty());
}

struct LineCase {
    const char* sName;
    const char* sLine;
    const char* sAnim;
    float fAdvance;
};

const LineCase kLines[] = {
    {"StarThenAnimation", "1234* Nod", "Nod", 0.001f},
    {"AnimationKeepsALaterStar", "1234 Nod*", "Nod*", 0.001f},
    {"PlainLineAdvancesAfterTheSetting", "1234", "", 0.25f},
};

class LineTexts : public CinematicTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTexts, AreSpokenAsTheirParts)
{
    const LineCase& c = GetParam();
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    g_bSubtitles = 1;
    CinematicTrigger* pScene = Scene("Scene", std::string("Window1 1;WhoPlaysDialogue1 Dummy1;") +
                                                  "Dialogue1 \"" + c.sLine + "\"");
    shell_test::Received().clear();
    Text(pScene->m_hObject, "ON");
    Run(2);
    const auto got = MessagesTo(FirstNamed("Dummy1"), OBJMSG_PLAYDIALOGUE);
    ASSERT_EQ(got.size(), 1u);
    const std::vector<uint8_t>& d = got[0].payload;
    uint32_t nId = 0;
    std::memcpy(&nId, d.data(), 4);
    EXPECT_EQ(nId, 1234u);
    const std::string sAnim = shell_test::ShellWorld::StringOf(d, 5);
    EXPECT_EQ(sAnim, c.sAnim[0] ? c.sAnim : "Idle") << "no animation: the idle one";
    float fAdvance = 0.0f;
    std::memcpy(&fAdvance, d.data() + 5 + 2 + sAnim.size(), 4);
    EXPECT_FLOAT_EQ(fAdvance, c.fAdvance);
}

INSTANTIATE_TEST_SUITE_P(Cinematic, LineTexts, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(CinematicTest, SpeakerTitleShowsInTheWindowAndAllWindowsWindowsEverySlot)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    CinematicTrigger* pScene = Scene(
        "Scene", "AllWindows 1;Window1 0;Dialogue1 1001;WhoPlaysDialogue1 \"Dummy1 Stranger\"");
    for (uint8_t b : pScene->m_bWindow)
        EXPECT_EQ(b, 1);
    Text(pScene->m_hObject, "ON");
    Run(3);
    ASSERT_EQ(m_pClient->m_DialogueWindows.size(), 1u);
    EXPECT_EQ(m_pClient->m_DialogueWindows[0].m_sSpeaker, "Stranger");
    EXPECT_EQ(m_pClient->m_DialogueWindows[0].m_nId, 1001u);
    EXPECT_EQ(pScene->m_hSpeaker, FirstNamed("Dummy1"));
    EXPECT_EQ(pScene->m_hSpeaker2, pScene->m_hSpeaker);
}

// ---------------------------------------------------------------------------
// Decisions and replies

struct ReplyCase {
    const char* sName;
    const char* sReplies;
    const char* sAnswer;  // the answer to the first window
    std::vector<uint32_t> windows;
    std::vector<std::string> texts;
    const char* sConsole;  // "" none
};

const ReplyCase kReplies[] = {
    {"ChoiceTwoSpeaksItsReplyThenItsTriggerText",
     "Dummy1 1003;Dummy1 1004",
     "choose 2 1005",
     {1001, 1005, 1004},
     {"R1:SLOT", "R2:SECOND"},
     ""},
    {"NoneEndsWithItsTriggerText",
     "NONE;Dummy1 1004",
     "choose 1 1005",
     {1001, 1005},
     {"R1:SLOT", "R1:FIRST"},
     ""},
    {"CinematicHandsOverToTheNamedScene",
     "Dummy1 1003;Cinematic Other",
     "choose 2 1005",
     {1001, 1005},
     {"R1:SLOT", "Other:ON"},
     ""},
    {"LowerCaseCinematicIsASpeakerName",
     "Dummy1 1003;cinematic Other",
     "choose 2 1005",
     {1001, 1005},
     {"R1:SLOT"},
     ""},
    {"TooFewRepliesIsReported",
     "Dummy1;Dummy1 1004",
     "choose 2 1005",
     {1001, 1005},
     {"R1:SLOT"},
     "Cinematic Trigger - ERROR - Not enough replies for the amount of decisions!"},
    {"ContinueSpeaksNoDecision", "Dummy1 1003;Dummy1 1004", "continue", {1001}, {"R1:SLOT"}, ""},
    {"ChoiceWithoutAReplyCountsAsContinue",
     "Dummy1 1003;Dummy1 1004",
     "choose 200 1005",
     {1001},
     {"R1:SLOT"},
     "Cinematic Trigger - ERROR - Choice 200 has no reply; taken as continue."},
};

class Replies : public CinematicTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, FollowTheDecision)
{
    const ReplyCase& c = GetParam();
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    Receiver("Other");
    CinematicTrigger* pScene =
        Scene("Scene", std::string(kDecision) +
                           "StartDialogueTriggerTarget1 R1;StartDialogueTriggerMsg1 "
                           "SLOT;Replies1 \"" +
                           c.sReplies + "\"");
    ASSERT_NE(pScene, nullptr);
    const ObjHandle hScene = pScene->m_hObject;
    Answers({c.sAnswer, "continue", "continue"});
    Run(1);
    trigger_test::Log().clear();
    Text(hScene, "ON");
    EXPECT_TRUE(RunUntilGone(hScene));
    EXPECT_EQ(WindowIds(), c.windows);
    EXPECT_EQ(ReceivedTexts(), c.texts);
    if (c.sConsole[0]) {
        EXPECT_TRUE(ConsoleHasLine(c.sConsole));
    }
}

INSTANTIATE_TEST_SUITE_P(Cinematic, Replies, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(CinematicTest, ThePlayerSpeaksTheDecisionWithItsAvatarTitle)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    CinematicTrigger* pScene =
        Scene("Scene", std::string(kDecision) + "Replies1 \"Dummy1 1003;Dummy1 1004 AVATAR Hero\"");
    Answers({"choose 2 1005"});
    Text(pScene->m_hObject, "ON");
    ASSERT_TRUE(RunUntil([&] { return m_pClient->m_DialogueWindows.size() >= 2; }));
    EXPECT_EQ(m_pClient->m_DialogueWindows[1].m_nId, 1005u);
    EXPECT_EQ(m_pClient->m_DialogueWindows[1].m_sSpeaker, "Hero");
    EXPECT_EQ(m_pClient->m_DialogueWindows[1].m_bMore, 1);
    EXPECT_EQ(pScene->m_hSpeaker, Player()->m_hObject);
    EXPECT_EQ(pScene->m_nPendingChoice, 2);
}

// ---------------------------------------------------------------------------
// Priority

struct PriorityCase {
    const char* sName;
    const char* sMine;
    const char* sTheirs;
    int nMine;    // HasPriorityOver(theirs)
    int nTheirs;  // theirs->HasPriorityOver(mine)
};

const PriorityCase kPriority[] = {
    {"MoreTriggerSlotsWin", "StartDialogueTriggerMsg1 X;StartDialogueTriggerTarget2 Y",
     "StartDialogueTriggerMsg1 X;Decisions1 a;CreateCamera 1", 1, 0},
    {"ThenDecisions", "Replies3 NONE", "CreateCamera 1", 1, 0},
    {"ThenAKeyFramer", "CreateKeyFramer 1", "CreateCamera 1", 1, 0},
    {"ThenACamera", "CreateCamera 1", "", 1, 0},
    {"BothWithCamerasNeither", "CreateCamera 1", "CreateCamera 1", 0, 0},
    {"NeitherHasAnything", "", "", 0, 0},
};

class Priority : public CinematicTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(Priority, DecidesWhichSceneKeepsTheWindow)
{
    const PriorityCase& c = GetParam();
    ASSERT_NE(Ready(), nullptr);
    CinematicTrigger* pMine = Scene("Mine", std::string("ActiveTime -1;") + c.sMine);
    CinematicTrigger* pTheirs = Scene("Theirs", std::string("ActiveTime -1;") + c.sTheirs);
    ASSERT_NE(pMine, nullptr);
    ASSERT_NE(pTheirs, nullptr);
    EXPECT_EQ(pMine->HasPriorityOver(pTheirs), c.nMine);
    EXPECT_EQ(pTheirs->HasPriorityOver(pMine), c.nTheirs);
    EXPECT_EQ(pMine->HasPriorityOver(nullptr), 1);
    EXPECT_EQ(pMine->HasPriorityOver(pMine), 0);
}

INSTANTIATE_TEST_SUITE_P(Cinematic, Priority, ::testing::ValuesIn(kPriority),
                         [](const auto& info) { return std::string(info.param.sName); });

// ---------------------------------------------------------------------------
// Save and load

TEST_F(CinematicTest, SaveAndLoadMidLineResumesSlotSpeakerCameraAndKeyFramer)
{
    ASSERT_NE(ReadyWithSpeaker(), nullptr);
    Make("CKey", "SceneKey0", "TimeStamp 0", {0.0f, 150.0f, -300.0f});
    Make("CKey", "SceneKey01", "TimeStamp 5", {200.0f, 150.0f, -300.0f});
    CinematicTrigger* pScene =
        Scene("Scene", std::string(kWindowedLine) +
                           "CreateCamera 1;ActiveTime -1;CreateKeyFramer 1;BaseKeyName SceneKey;"
                           "Delay2 2;Dialogue2 \"1002 Wave\";WhoPlaysDialogue2 \"Dummy1 Title\";"
                           "CleanUpTriggerTarget R1;CleanUpTriggerMsg CLEAN");
    Text(pScene->m_hObject, "ON");
    ASSERT_TRUE(RunUntil([&] { return g_pDialogueWindow->IsOpen(); }));
    const std::vector<uint8_t> block = SaveBlockOf(pScene->m_hObject);
    CinematicTrigger* pCopy = Scene("Copy", "");
    ASSERT_EQ(LoadBlockInto(pCopy->m_hObject, block), 0u);
    EXPECT_EQ(pCopy->m_nLine, 0);
    EXPECT_EQ(pCopy->m_bRunning, 1);
    EXPECT_EQ(pCopy->m_hSpeaker, FirstNamed("Dummy1"));
    EXPECT_EQ(pCopy->m_hSpeaker2, pCopy->m_hSpeaker);
    EXPECT_EQ(pCopy->m_hCamera, pScene->m_hCamera);
    EXPECT_EQ(pCopy->m_hKeyFramer, pScene->m_hKeyFramer);
    EXPECT_FLOAT_EQ(pCopy->m_fNextLineTime, pScene->m_fNextLineTime);
    EXPECT_FLOAT_EQ(pCopy->m_fDelay[1], 2.0f);
    EXPECT_STREQ(m_Engine.GetText(pCopy->m_hstrDialogue[1]), "1002 Wave");
    EXPECT_STREQ(m_Engine.GetText(pCopy->m_hstrWhoPlaysDialogue[1]), "Dummy1 Title");
    EXPECT_STREQ(m_Engine.GetText(pCopy->m_hstrCleanUpTriggerMsg), "CLEAN");
    EXPECT_EQ(pCopy->m_hstrDecisions[0], 0u) << "an empty text stays none";
    EXPECT_EQ(pCopy->m_bWindow[0], 1);
    // The watches are renewed: a speaker that goes is dropped.
    m_Engine.DeleteObject(FirstNamed("Dummy1"));
    EXPECT_EQ(pCopy->m_hSpeaker, 0u);
    EXPECT_EQ(pCopy->m_hSpeaker2, 0u);

    // A stored slot past the last counts as the end of the slots.
    pScene->m_nLine = 119;
    const std::vector<uint8_t> past = SaveBlockOf(pScene->m_hObject);
    ASSERT_EQ(LoadBlockInto(pCopy->m_hObject, past), 0u);
    EXPECT_EQ(pCopy->m_nLine, 20);
    EXPECT_FALSE(pCopy->UpdateDialogue());
}

}  // namespace
}  // namespace cinematic_test
