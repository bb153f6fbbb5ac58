// Cameras (trigger words, the count, the view point, keep-awake, summons,
// the effect message, save and load) and camera keys (contacts, the delay
// after a reset, the look rotation, a brush key).
#include "Level/tests/CinematicWorld.h"

#include "Framework/ObjectMsgs.h"

#include <cstring>

namespace cinematic_test {
namespace {

using CameraTest = CinematicWorld;

struct WordsCase {
    const char* sName;
    const char* sProps;
    std::vector<const char*> words;
    bool bOn;
    uint8_t nCount;
    bool bExists;
};

const WordsCase kWords[] = {
    {"OnTwiceCountsOnce", "OneTime 1;ActiveTime -1", {"ON", "ON"}, true, 1, true},
    {"OffWhenOffKeepsIt", "OneTime 1;ActiveTime -1", {"OFF"}, false, 0, true},
    {"OneTimeGoesAtOff", "OneTime 1;ActiveTime -1", {"ON", "OFF"}, false, 0, false},
    {"KeptAtOffWithoutOneTime", "OneTime 0;ActiveTime -1", {"ON", "OFF", "OFF"}, false, 0, true},
    {"ZeroActiveTimeStaysOn", "OneTime 1;ActiveTime 0", {"on"}, true, 1, true},
    {"SpeedsChangeNothingElse",
     "ActiveTime -1",
     {"ANIMATEAFTER 2.5", "ANIMATEBEFORE"},
     false,
     0,
     true},
};

class CameraWords : public CinematicWorld, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(CameraWords, FollowTheCameraRules)
{
    const WordsCase& c = GetParam();
    ASSERT_NE(Ready(), nullptr);
    BaseClass* p = Make("Camera", "Cam", c.sProps);
    ASSERT_NE(p, nullptr);
    const ObjHandle h = p->m_hObject;
    for (const char* sWord : c.words) {
        Text(h, sWord);
        Run(1);
    }
    Wait(1.5f);
    EXPECT_EQ(g_nActiveCameras, c.nCount);
    EXPECT_EQ(Exists(h), c.bExists);
    if (Camera* pCam = CameraNamed("Cam")) {
        EXPECT_EQ(pCam->IsOn(), c.bOn);
        if (std::string(c.sName) == "SpeedsChangeNothingElse") {
            EXPECT_FLOAT_EQ(pCam->m_fAnimateAfterSpeed, 2.5f);
            EXPECT_FLOAT_EQ(pCam->m_fAnimateBeforeSpeed, 0.0f) << "no value, no change";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraWords, ::testing::ValuesIn(kWords),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(CameraTest, OnDelayTurnsOnAtTheNextUpdate)
{
    ASSERT_NE(Ready(), nullptr);
    Camera* pCam = static_cast<Camera*>(Make("Camera", "Cam", "ActiveTime -1"));
    ASSERT_NE(pCam, nullptr);
    Text(pCam->m_hObject, "ONDELAY");
    EXPECT_FALSE(pCam->IsOn());
    EXPECT_EQ(g_nActiveCameras, 0);
    EXPECT_EQ(pCam->m_bOnDelay, 1);
    Run(1);
    EXPECT_TRUE(pCam->IsOn());
    EXPECT_EQ(pCam->m_bOnDelay, 0);
    EXPECT_EQ(g_nActiveCameras, 1);
}

TEST_F(CameraTest, ActiveTimeEndsItAndRemovalWhileOnLowersTheCount)
{
    ASSERT_NE(Ready(), nullptr);
    const ObjHandle hTimed = Make("Camera", "Timed", "ActiveTime 1;OneTime 1")->m_hObject;
    const ObjHandle hOther = Make("Camera", "Other", "ActiveTime -1")->m_hObject;
    Text(hTimed, "ON");
    Text(hOther, "ON");
    EXPECT_EQ(g_nActiveCameras, 2);
    Wait(0.5f);
    EXPECT_TRUE(Exists(hTimed));
    Wait(0.7f);
    EXPECT_FALSE(Exists(hTimed)) << "a one-time camera goes when its time runs out";
    EXPECT_EQ(g_nActiveCameras, 1);
    m_Engine.DeleteObject(hOther);
    EXPECT_EQ(g_nActiveCameras, 0);
    // A camera still on when its world ends is no longer counted.
    Text(Make("Camera", "Last", "ActiveTime -1")->m_hObject, "ON");
    EXPECT_EQ(g_nActiveCameras, 1);
    m_Engine.EndWorld();
    EXPECT_EQ(g_nActiveCameras, 0);
    ASSERT_EQ(m_Engine.LoadWorldText("floor", shell_test::kFloor), 0u);
    ASSERT_EQ(m_Engine.StartLevel(), 0u);
    // The count never wraps below 0 nor above 255.
    g_nActiveCameras = 255;
    const ObjHandle hMore = Make("Camera", "More", "ActiveTime -1")->m_hObject;
    Text(hMore, "ON");
    EXPECT_EQ(g_nActiveCameras, 255);
    g_nActiveCameras = 0;
    Text(hMore, "OFF");
    EXPECT_EQ(g_nActiveCameras, 0);
}

TEST_F(CameraTest, ViewPointOfEveryClientAndKeepAwakeOnceASecond)
{
    CPlayer* pFirst = Ready();
    ASSERT_NE(pFirst, nullptr);
    const ClientHandle hSecond = m_Engine.AddClient();
    ASSERT_NE(m_Engine.ClientEnterWorld(hSecond), nullptr);
    const Vector vCam{100.0f, 300.0f, 100.0f};
    const ObjHandle h = Make("Camera", "Cam", "ActiveTime -1", vCam)->m_hObject;
    Text(h, "ON");
    Run(1);
    for (ClientHandle hClient : {m_hClient, hSecond}) {
        const Vector v = m_Engine.GetClientViewPoint(hClient);
        EXPECT_FLOAT_EQ(v.x, vCam.x);
        EXPECT_FLOAT_EQ(v.y, vCam.y);
        EXPECT_FLOAT_EQ(v.z, vCam.z);
    }
    const uint32_t nBefore = m_Engine.GetKeepAwakeCount(h);
    EXPECT_EQ(nBefore, 1u) << "the first update keeps the area awake";
    Wait(3.2f);
    EXPECT_EQ(m_Engine.GetKeepAwakeCount(h), nBefore + 3);
    // Once it is off, the player's own view point comes back.
    Text(h, "OFF");
    Run(2);
    const Vector vBack = m_Engine.GetClientViewPoint(m_hClient);
    EXPECT_FLOAT_EQ(vBack.y, PositionOf(pFirst->m_hObject).y);
}

TEST_F(CameraTest, TurningOnRemovesThePlayersSummonsAndTheDamageableMarkUntilItIsOver)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    auto* pSummoned = static_cast<CAIBase*>(
        static_cast<CQelBase*>(Make("CAIBase", "Summoned", "", {300.0f, 40.0f, 300.0f})));
    auto* pFree = static_cast<CAIBase*>(
        static_cast<CQelBase*>(Make("CAIBase", "Free", "", {-300.0f, 40.0f, 300.0f})));
    ASSERT_NE(pSummoned, nullptr);
    ASSERT_NE(pFree, nullptr);
    const ObjHandle hSummoned = pSummoned->m_hObject, hFree = pFree->m_hObject;
    pSummoned->m_hSummoner.Link(hSummoned, pPlayer->m_hObject);
    const ObjHandle h = Make("Camera", "Cam", "ActiveTime -1;OneTime 0")->m_hObject;
    Text(h, "ON");
    Run(1);
    EXPECT_FALSE(Exists(hSummoned));
    EXPECT_TRUE(Exists(hFree));
    EXPECT_FALSE(pPlayer->GetDamage().IsDamageable());
    Run(3);
    EXPECT_FALSE(pPlayer->GetDamage().IsDamageable()) << "no camera gives it back";
    Text(h, "OFF");
    Run(3);
    EXPECT_TRUE(pPlayer->GetDamage().IsDamageable()) << "the player's update gives it back";
}

TEST_F(CameraTest, StartActiveCameraSendsItsValuesWithTheTypeKeptInAByte)
{
    ASSERT_NE(Ready(), nullptr);
    m_Engine.ClearCaptures();
    Camera* pCam = static_cast<Camera*>(
        Make("Camera", "Cam",
             "StartActive 1;ActiveTime -1;Type 300;AllowPlayerMovement 1;IsListener 1;GrowTime 2;"
             "ShrinkTime 3;AnimateBeforeSpeed 4;AnimateAfterSpeed 5"));
    ASSERT_NE(pCam, nullptr);
    EXPECT_TRUE(pCam->IsOn());
    EXPECT_EQ(g_nActiveCameras, 1);
    std::vector<std::vector<uint8_t>> effects;
    for (const auto& c : m_Engine.EffectMessages())
        if (c.m_Kind == engine::CapturedMessage::Kind::ObjectEffect &&
            c.m_hObject == pCam->m_hObject)
            effects.push_back(c.m_Data);
    ASSERT_EQ(effects.size(), 1u);
    const std::vector<uint8_t>& d = effects[0];
    ASSERT_EQ(d.size(), 4u + 16u);
    EXPECT_EQ(d[0], SFX_CAMERA);
    EXPECT_EQ(d[1], 1);    // movement
    EXPECT_EQ(d[2], 255);  // 300 clamped
    EXPECT_EQ(d[3], 1);    // listener
    float f[4];
    std::memcpy(f, d.data() + 4, sizeof f);
    EXPECT_FLOAT_EQ(f[0], 2.0f);
    EXPECT_FLOAT_EQ(f[1], 3.0f);
    EXPECT_FLOAT_EQ(f[2], 4.0f);
    EXPECT_FLOAT_EQ(f[3], 5.0f);
}

TEST_F(CameraTest, SaveAndLoadHalfwayThroughItsActiveTime)
{
    ASSERT_NE(Ready(), nullptr);
    Camera* pCam = static_cast<Camera*>(Make("Camera", "Cam", "ActiveTime 2;OneTime 1;Type 7"));
    Text(pCam->m_hObject, "ON");
    Wait(1.0f);
    const std::vector<uint8_t> block = SaveBlockOf(pCam->m_hObject);
    Camera* pCopy = static_cast<Camera*>(Make("Camera", "Copy", "ActiveTime -1"));
    ASSERT_EQ(LoadBlockInto(pCopy->m_hObject, block), 0u);
    EXPECT_FLOAT_EQ(pCopy->m_fEndTime, pCam->m_fEndTime) << "a game time, kept as it is";
    EXPECT_FLOAT_EQ(pCopy->m_fActiveTime, 2.0f);
    EXPECT_EQ(pCopy->m_nType, 7);
    EXPECT_EQ(pCopy->m_bOneTime, 1);
    EXPECT_FLOAT_EQ(pCopy->m_KeepAwakeTimer.m_fDuration, pCam->m_KeepAwakeTimer.m_fDuration);
    // The restored camera is on as the engine restores it; it ends on time.
    m_Engine.DeleteObject(pCam->m_hObject);
    const ObjHandle hCopy = pCopy->m_hObject;
    m_Engine.SetRenderFlags(hCopy, m_Engine.GetRenderFlags(hCopy) | RENDERFLAG_CAMERAACTIVE);
    g_nActiveCameras = 1;
    m_Engine.ScheduleUpdate(hCopy, 0.001f);
    Wait(0.8f);
    EXPECT_TRUE(Exists(hCopy));
    Wait(0.4f);
    EXPECT_FALSE(Exists(hCopy));
    EXPECT_EQ(g_nActiveCameras, 0);
}

// ---------------------------------------------------------------------------
// Camera keys

struct ContactCase {
    const char* sName;
    int32_t nGameType;      // 0 single player
    const char* sWho;       // "player", "aiplayer", "aiplayer-alone", "other", "firstupdate"
    const char* sReceiver;  // "player", "self", "none"
};

const ContactCase kContacts[] = {
    {"PlayerReceives", 0, "player", "player"},
    {"AIPlayerStandsForThePlayer", 0, "aiplayer", "player"},
    {"AIPlayerWithoutAPlayerReceives", 0, "aiplayer-alone", "self"},
    {"OtherObjectIsIgnored", 0, "other", "none"},
    {"NothingInMultiplayer", 1, "player", "none"},
    {"NothingInTheFirstUpdateAfterSetUp", 0, "firstupdate", "none"},
};

class CameraKeyContacts : public CinematicWorld,
                          public ::testing::WithParamInterface<ContactCase> {};

TEST_P(CameraKeyContacts, FollowTheContactRule)
{
    const ContactCase& c = GetParam();
    const std::string who = c.sWho;
    CPlayer* pPlayer = nullptr;
    if (who == "aiplayer-alone") {
        ASSERT_TRUE(StartWithoutPlayer());
    } else {
        pPlayer = Ready(c.nGameType);
        ASSERT_NE(pPlayer, nullptr);
    }
    auto* pKey = static_cast<CameraKey*>(static_cast<CQelBase*>(
        Make("CameraKey", "Key1", "CameraLocation 10 20 30", {0.0f, 40.0f, 0.0f})));
    ASSERT_NE(pKey, nullptr);
    if (who != "firstupdate")
        Run(1);
    ObjHandle hToucher = pPlayer ? pPlayer->m_hObject : 0;
    if (who == "aiplayer" || who == "aiplayer-alone")
        hToucher = Make("CAIPlayer", "Proxy", "", {0.0f, 40.0f, 20.0f})->m_hObject;
    else if (who == "other")
        hToucher = Make("CAIBase", "Guard", "", {0.0f, 40.0f, 20.0f})->m_hObject;
    shell_test::Received().clear();
    CContainerContact contact{};
    contact.m_hObject = hToucher;
    pKey->OnEngineMessage(ENGMSG_CONTAINEREFFECT, &contact, 0.0f);

    std::vector<shell_test::ReceivedMsg> got;
    for (const shell_test::ReceivedMsg& m : shell_test::Received())
        if (m.nId == OBJMSG_CAMERAKEY)
            got.push_back(m);
    const std::string receiver = c.sReceiver;
    if (receiver == "none") {
        EXPECT_TRUE(got.empty());
        return;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hTarget, receiver == "player" ? pPlayer->m_hObject : hToucher);
    EXPECT_EQ(got[0].hSender, pKey->m_hObject);
    ASSERT_GE(got[0].payload.size(), 12u);
    float v[3];
    std::memcpy(v, got[0].payload.data(), sizeof v);
    EXPECT_FLOAT_EQ(v[0], 10.0f);
    EXPECT_FLOAT_EQ(v[2], 30.0f);
}

INSTANTIATE_TEST_SUITE_P(CameraKey, CameraKeyContacts, ::testing::ValuesIn(kContacts),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(CameraTest, KeyWaitsItsDelayAfterAResetAndItsFirstContactThenOnlyRearms)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    auto* pKey = static_cast<CameraKey*>(static_cast<CQelBase*>(Make("CameraKey", "Key1", "")));
    Run(1);
    auto touch = [&] {
        shell_test::Received().clear();
        CContainerContact contact{};
        contact.m_hObject = pPlayer->m_hObject;
        pKey->OnEngineMessage(ENGMSG_CONTAINEREFFECT, &contact, 0.0f);
        return MessagesTo(pPlayer->m_hObject, OBJMSG_CAMERAKEY).size();
    };
    EXPECT_EQ(touch(), 1u);
    EXPECT_EQ(touch(), 1u) << "every contact frame until the player answers";
    if (const MessageHandle h =
            m_Engine.BeginObjectMessage(pPlayer->m_hObject, pKey->m_hObject, OBJMSG_CAMERAKEYRESET))
        m_Engine.FinishMessage(h);
    Wait(1.0f);
    EXPECT_EQ(touch(), 0u);
    Wait(1.1f);
    EXPECT_EQ(touch(), 0u) << "the first contact after the delay only re-arms the key";
    EXPECT_EQ(touch(), 1u);
}

TEST_F(CameraTest, KeyLooksAtItsTargetOrAtItself)
{
    ASSERT_NE(Ready(), nullptr);
    Make("TestReceiver", "Look", "", {0.0f, 0.0f, 500.0f});
    auto* pAt = static_cast<CameraKey*>(static_cast<CQelBase*>(Make(
        "CameraKey", "KeyAt", "CameraLocation 0 0 0;TargetObject Look;Dims 8 9 10", {0, 100, 0})));
    auto* pSelf = static_cast<CameraKey*>(static_cast<CQelBase*>(
        Make("CameraKey", "KeySelf", "CameraLocation 0 0 0;TargetObject Nobody", {0, 100, 0})));
    ASSERT_NE(pAt, nullptr);
    ASSERT_NE(pSelf, nullptr);
    Rotation rAt{}, rSelf{};
    m_Engine.RotationFromDirection(&rAt, {0.0f, 0.0f, 500.0f}, nullptr);
    m_Engine.RotationFromDirection(&rSelf, {0.0f, 100.0f, 0.0f}, nullptr);
    EXPECT_FLOAT_EQ(pAt->m_rCameraRotation.x, rAt.x);
    EXPECT_FLOAT_EQ(pAt->m_rCameraRotation.w, rAt.w);
    EXPECT_FLOAT_EQ(pSelf->m_rCameraRotation.x, rSelf.x);
    EXPECT_FLOAT_EQ(pSelf->m_rCameraRotation.w, rSelf.w);
    Vector vDims{};
    m_Engine.GetExtents(pAt->m_hObject, &vDims);
    EXPECT_FLOAT_EQ(vDims.y, 9.0f);
    // Stored and restored with the key; a loaded key ignores its next contact.
    const std::vector<uint8_t> block = SaveBlockOf(pAt->m_hObject);
    Run(1);
    ASSERT_EQ(LoadBlockInto(pSelf->m_hObject, block), 0u);
    EXPECT_FLOAT_EQ(pSelf->m_rCameraRotation.x, rAt.x);
    EXPECT_EQ(pSelf->m_sTargetObject, "Look");
    EXPECT_EQ(pSelf->m_bJustSetUp, 1);
}

TEST_F(CameraTest, BrushKeyWithZeroDimsReportsTheObjectsInItsBrush)
{
    CPlayer* pPlayer =
        ReadyWith("brush KeyBox -100 0 -100 100 100 100\n"
                  "object CameraKeyBrush\nName KeyBox\nDims 0 0 0\nCameraLocation 5 6 7\n"
                  "end\n");
    ASSERT_NE(pPlayer, nullptr);
    const ObjHandle hKey = FirstNamed("KeyBox");
    ASSERT_NE(hKey, 0u);
    EXPECT_EQ(m_Engine.Utility()->GetObjectType(hKey), OBJTYPE_CONTAINER);
    Vector vDims{};
    m_Engine.GetExtents(hKey, &vDims);
    EXPECT_FLOAT_EQ(vDims.x, 100.0f) << "zero Dims keep the brush's box";
    shell_test::Received().clear();
    Run(3);
    EXPECT_FALSE(MessagesTo(pPlayer->m_hObject, OBJMSG_CAMERAKEY).empty());
}

}  // namespace
}  // namespace cinematic_test
