// The player's action states on the in-process engine with the real shell,
// player and join client: the frame shared by every state, casting, death,
// fall, land, recoil, punch, badge, talent pickup and spell mode, and the
// road of one cast from the client's message to the damage at the figure.
#include "Framework/ObjectMsgs.h"
#include "Level/IdleObject.h"
#include "Player/Player.h"
#include "Player/StateBody.h"
#include "Player/StateCast.h"
#include "Player/StateMoves.h"
#include "Shell/GameClient.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"
#include "World/DamageObject.h"
#include "Player/tests/PlayerUpdateWorld.h"

#include <TestClient.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace shell_test {
namespace {

// The player's model: the animations the states play, the badge's keys and
// the hand nodes.
const char kHeroModel[] = "anim Idle 2.0 1 16 40 16\n"
                          "anim Cast_1 1.0 0 16 40 16\n"
                          "anim Cast_14 0.5 0 16 40 16\n"
                          "anim Punch1 0.5 0 16 40 16\n"
                          "anim Punch2 0.5 0 16 40 16\n"
                          "anim RecoilFront 0.5 0 16 40 16\n"
                          "anim FallShort 0.5 1 16 40 16\n"
                          "anim LandShort 0.5 0 16 40 16\n"
                          "anim TalentPickUp 1.0 0 16 40 16\n"
                          "anim Give 1.0 0 16 40 16\n"
                          "key 0.2 ATTACH\nkey 0.4 ACTIVATE\nkey 0.6 DETACH\n"
                          "node RightHand 10 30 5\n"
                          "node LeftHand -10 30 5\n";
const char kFigureModel[] = "anim Idle 2.0 1 16 40 16\n";

// A binding talent that hurts its target by 15 in its active phase.
std::string Talent(const std::string& sKey, const std::string& sKeys, float fActive = 0.5f,
                   const std::string& sEffect = "")
{
    return "BEGIN_SPELL \"" + sKey + "\"\n" + sKeys +
           "BEGIN_PHASE CAST\nPHASE_LENGTH 0.1\nEND_PHASE\n"
           "BEGIN_PHASE ACTIVE\nPHASE_LENGTH " +
           std::to_string(fActive) + "\n" + sEffect +
           "END_PHASE\n"
           "BEGIN_PHASE RESOLUTION\nPHASE_LENGTH 0.1\nEND_PHASE\n"
           "END_SPELL\n";
}
const char kHurt[] = "BEGIN_EFFECT ALTER_ATTRIBUTES\nattribute=HEALTH\nAMOUNT=-15\n"
                     "Affectee=TARGET\nEND_EFFECT\n";
const char kBolt[] = "SPELL_TYPE=TARGETING\nSUBTYPE=NONE\nMODIFIER=BINDING\n"
                     "CAST_ANI=\"Cast_1\"\nACT_OFFSET=0.05\n";

const char kWorld[] = "bounds -4000 -100 -4000 4000 2000 4000\n"
                      "box -4000 -10 -4000 4000 0 4000\n"
                      "object GameStartPoint\nName Start\nPos 0 40 0\nend\n"
                      "object CIdleObject\nName Dummy1\nPos 300 40 0\n"
                      "Model models\\test\\dummy.abc\nSkin skins\\test\\dummy.dtx\nend\n";

class ActionStatesTest : public PlayerUpdateTest {
protected:
    void SetUp() override
    {
        PlayerUpdateTest::SetUp();
        const auto run = DeployDir() / "run";
        WriteFile(
            DeployDir() / "ServerButes.enc",
            Encipher(std::string(kServerButesText) + "[IdleObject]\nHealth = 60\n", kTestKey));
        std::filesystem::create_directories(run / "Talents");
        std::filesystem::create_directories(run / "models" / "test");
        WriteText(run / "models" / "test" / "hero.abc", kHeroModel);
        WriteText(run / "models" / "test" / "dummy.abc", kFigureModel);
        WriteFile(
            run / "Talents" / "TALENTDEFS.ENC",
            Encipher(
                Talent("RoadBolt", kBolt, 0.5f, kHurt) +
                    Talent("AimBolt", "SPELL_TYPE=POINT\nSUBTYPE=NONE\nCAST_ANI=\"Cast_1\"\n") +
                    Talent("SlowBolt",
                           "SPELL_TYPE=TARGETING\nSUBTYPE=NONE\nCAST_ANI=\"Cast_14\"\n") +
                    Talent("NoAnim", "SPELL_TYPE=TARGETING\nSUBTYPE=NONE\nCAST_ANI=\"Cast_9\"\n",
                           3.0f) +
                    Talent("FistsOfFire", "SPELL_TYPE=SELF\nSUBTYPE=NONE\n", 5.0f) +
                    Talent("fistsoffire", "SPELL_TYPE=SELF\nSUBTYPE=NONE\n", 5.0f) +
                    Talent("Shield",
                           "SPELL_TYPE=SELF\nSUBTYPE=BLOCKING\nHEALTH=40\n"
                           "LIFESPAN=100.0\n",
                           50.0f),
                kTestKey));
        m_Engine.SetDiskFolder(run.string());
        std::vector<ClassRecord*> records = {&CLASS_RECORD(CDamageObject), LoggingFigureClass()};
        if (m_bWithSpellInst)
            records.push_back(&CLASS_RECORD(CSpellInst));
        RegisterTestClasses(records);
    }

    // A single-player world with the client at READY, holding the talents.
    CPlayer* Ready()
    {
        if (!CreateShell(0))
            return nullptr;
        if (m_Engine.LoadWorldText("castworld", kWorld) != 0 || m_Engine.StartLevel() != 0)
            return nullptr;
        m_pShell->m_sWorldName = "castworld";
        m_hClient = m_Engine.ConnectClient();
        m_pClient = std::make_unique<TestClient>(m_Engine, m_hClient);
        m_pClient->m_Known = {"RoadBolt", "SlowBolt", "NoAnim", "FistsOfFire", "Shield"};
        m_pClient->m_Setup = m_pClient->m_Known;  // given at the join
        m_pClient->m_nDeckCount = static_cast<uint16_t>(m_pClient->m_Known.size());
        Run(10);
        CPlayer* p = Player();
        if (p) {
            p->m_CastDelay.m_fDuration = 0.0f;
            p->m_ActionDelay.m_fDuration = 0.0f;
        }
        return p;
    }
    // CMSG_PLAYER_ACTION: action, key, target, point.
    void SendAction(uint8_t nAction, const std::string& sKey, ObjHandle hTarget, Vector vPoint)
    {
        std::vector<uint8_t> d = {nAction, static_cast<uint8_t>(sKey.size()),
                                  static_cast<uint8_t>(sKey.size() >> 8)};
        d.insert(d.end(), sKey.begin(), sKey.end());
        auto put = [&](const void* p, size_t n) {
            d.insert(d.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        };
        put(&hTarget, 4);
        put(&vPoint, 12);
        Send(CMSG_PLAYER_ACTION, d);
    }
    void Cast(const std::string& sKey, ObjHandle hTarget, Vector vPoint = {})
    {
        SendAction(2, sKey, hTarget, vPoint);
    }

    // The special effects of a type.
    size_t Effects(uint8_t nType) const
    {
        size_t n = 0;
        for (const auto& c : m_Engine.EffectMessages())
            n += !c.m_Data.empty() && c.m_Data[0] == nType;
        return n;
    }
    // Index of the first logged message of the id to the object, -1 when none.
    static int FirstLogged(ObjHandle hTo, uint32_t nId)
    {
        const auto& log = Received();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].hTarget == hTo && log[i].nId == nId)
                return static_cast<int>(i);
        return -1;
    }

    bool m_bWithSpellInst = true;
};

// ---------------------------------------------------------------------------
// The frame

TEST_F(ActionStatesTest, EveryStateHasItsTypeStartingNumberAndLockRule)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    struct Case {
        int nId;
        int32_t nStart;
        int32_t nLockAfterBegin;
        int32_t bClientFlagAfterBegin;
    };
    const Case cases[] = {
        {PLAYERSTATE_CAST, ACTION_WAITING, 1, 1},
        {PLAYERSTATE_BADGESHOW, ACTION_WAITING, 1, 1},
        {PLAYERSTATE_IDLE, ACTION_WAITING, 0, 0},
        {PLAYERSTATE_RECOIL, ACTION_WAITING, 0, 1},
        {PLAYERSTATE_DEATH, ACTION_WAITING, 1, 1},
        {PLAYERSTATE_MOVE, ACTION_WAITING, 0, 0},
        {PLAYERSTATE_PUNCH, ACTION_WAITING, 1, 1},
        {PLAYERSTATE_PICKUPTALENT, 0, 1, 1},
        {PLAYERSTATE_SPELLMODE, 0, 0, 0},
        {PLAYERSTATE_FALL, 0, 1, 1},
        {PLAYERSTATE_LAND, 0, 1, 1},
    };
    const CString sKey("Dispel");
    const Vector vDest{1, 2, 3};
    CastParams cast{};
    BadgeShowParams badge{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nId);
        p->ClearStates();
        p->m_nLockCount = 0;
        p->SetClientLockFlag(0);
        p->m_bStateLock = 0;
        CPlayerState* pState = CreatePlayerState(c.nId);
        ASSERT_NE(pState, nullptr);
        EXPECT_EQ(pState->GetType(), c.nId);
        EXPECT_EQ(pState->m_nState, c.nStart);
        const void* pParams = nullptr;
        if (c.nId == PLAYERSTATE_CAST)
            pParams = &cast;
        else if (c.nId == PLAYERSTATE_BADGESHOW)
            pParams = &badge;
        else if (c.nId == PLAYERSTATE_MOVE)
            pParams = &vDest;
        else if (c.nId == PLAYERSTATE_PICKUPTALENT || c.nId == PLAYERSTATE_SPELLMODE)
            pParams = &sKey;
        EXPECT_EQ(pState->Init(p, pParams), 1);
        // A state never begun does nothing when updated.
        pState->Update();
        pState->UpdateState();
        pState->PostUpdate();
        EXPECT_EQ(pState->m_nState, c.nStart);
        pState->Begin();
        EXPECT_EQ(p->m_nLockCount, c.nLockAfterBegin);
        EXPECT_EQ(p->m_bLockedSent, c.bClientFlagAfterBegin);
        pState->End();
        EXPECT_EQ(p->m_nLockCount, 0);
        delete pState;
    }
    EXPECT_EQ(CreatePlayerState(26), nullptr);
}

TEST_F(ActionStatesTest, ModelKeysActOnceAndSoundListsPickOneWord)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->m_ModelKeys.ClearAll();
    p->m_ModelKeys.GrowAndSet(MODELKEY_ACTIVATE);
    EXPECT_FALSE(TakeModelKey(p, MODELKEY_ATTACH));
    EXPECT_TRUE(TakeModelKey(p, MODELKEY_ACTIVATE));
    EXPECT_FALSE(TakeModelKey(p, MODELKEY_ACTIVATE));
    EXPECT_FALSE(TakeModelKey(p, 200));  // beyond the set: clear

    CString sSound;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(PickCharacterSound(p, "painsounds", &sSound));
        EXPECT_TRUE(sSound == "pain1.wav" || sSound == "pain2.wav" || sSound == "pain3.wav");
    }
    EXPECT_FALSE(PickCharacterSound(p, "deathsounds", &sSound));
    EXPECT_TRUE(sSound.IsEmpty());
}

TEST_F(ActionStatesTest, TalentKeysAreCutTo255Characters)
{
    char sOut[kStateKeySize];
    const std::string sLong(300, 'k');
    CopyStateKey(sOut, sLong.c_str());
    EXPECT_EQ(std::strlen(sOut), 255u);
    CopyStateKey(sOut, nullptr);
    EXPECT_STREQ(sOut, "");

    // A parameter record without a terminator.
    CastParams cast;
    std::memset(cast.m_sKey, 'k', sizeof cast.m_sKey);
    cast.m_hTarget = 0;
    cast.m_vPoint = {};
    CStateCast* pCast = static_cast<CStateCast*>(CreatePlayerState(PLAYERSTATE_CAST));
    pCast->Init(nullptr, &cast);
    EXPECT_EQ(std::strlen(pCast->m_sTalent), 255u);
    delete pCast;
}

// ---------------------------------------------------------------------------
// Casting

TEST(CastTimes, ByTheExactNameOfTheCastAnimation)
{
    const struct {
        const char* sAnim;
        float fSeconds;
    } cases[] = {{"Cast_1", 0.3f},  {"cast_1", 5.0f}, {"Cast_1a", 1.267f},
                 {"Cast_14", 2.4f}, {"", 5.0f},       {"Cast_15", 5.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CastTimeOf(c.sAnim), c.fSeconds) << c.sAnim;
    EXPECT_FLOAT_EQ(CastTimeOf(nullptr), 5.0f);
}

TEST_F(ActionStatesTest, TheRoadOfOneCastFromTheClientToTheFigure)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(m_pClient->m_bReady);
    CIdleObject* pFigure = Figure();
    ASSERT_NE(pFigure, nullptr);
    const ObjHandle hFigure = pFigure->m_hObject;
    EXPECT_EQ(pFigure->m_nState, IDLESTATE_IDLE);
    EXPECT_FLOAT_EQ(pFigure->m_Damage.GetHealth(), 60.0f);
    Received().clear();
    m_Engine.ClearCaptures();

    Cast("RoadBolt", hFigure);
    m_Engine.ReceiveClientMessages();
    // The player queued the cast; the instance is made, set up and casting.
    EXPECT_EQ(CurrentType(), PLAYERSTATE_CAST);
    const ObjHandle hInst = p->m_CastingSpell.m_hTarget;
    ASSERT_NE(hInst, 0u);
    CSpellInst* pInst = CSpellInst::FromHandle(hInst);
    ASSERT_NE(pInst, nullptr);
    EXPECT_EQ(pInst->m_hTarget.m_hTarget, hFigure);
    EXPECT_EQ(pInst->m_hOwner.m_hTarget, p->m_hObject);
    EXPECT_GT(p->m_nLockCount, 0);

    ASSERT_TRUE(RunUntil([&] { return Count(SMSG_DAMAGE_EVENT) > 0; }));
    EXPECT_EQ(Effects(SFX_SPELL_CAST), 1u);
    EXPECT_GE(Effects(SFX_SPELL_PHASE), 1u);
    const int nNotice = FirstLogged(hFigure, OBJMSG_SPELLNOTICE);
    const int nHurt = FirstLogged(hFigure, OBJMSG_ALTERHEALTH);
    ASSERT_GE(nNotice, 0);
    ASSERT_GE(nHurt, 0);
    EXPECT_LT(nNotice, nHurt);
    EXPECT_FLOAT_EQ(pFigure->m_Damage.GetHealth(), 45.0f);

    ASSERT_TRUE(RunUntil([&] { return Effects(SFX_SPELL_RESOLUTION) > 0; }));
    ASSERT_TRUE(RunUntil([&] { return CurrentType() == PLAYERSTATE_IDLE; }));
    EXPECT_EQ(p->m_CastingSpell.m_hTarget, 0u);
    EXPECT_EQ(p->m_nLockCount, 0);
    EXPECT_EQ(p->m_bStateLock, 0);
    EXPECT_EQ(pFigure->m_nState, IDLESTATE_IDLE);
    EXPECT_EQ(Count(SMSG_DAMAGE_EVENT), 1u);
}

TEST_F(ActionStatesTest, ARunningShieldOnTheFigurePaysForTheDamage)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CIdleObject* pFigure = Figure();
    ASSERT_NE(pFigure, nullptr);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    CSpellInst* pShield =
        static_cast<CSpellInst*>(static_cast<CQelBase*>(SpawnFrom("CSpellInst", &rec)));
    ASSERT_NE(pShield, nullptr);
    ASSERT_TRUE(
        pShield->Setup("Shield", pFigure->m_hObject, pFigure->m_hObject, 0, nullptr, false));
    pShield->StartCast();
    Run(3);
    ASSERT_EQ(pFigure->m_BlockingSpell.m_hTarget, pShield->m_hObject);
    const float fShield = pShield->GetDamage().GetHealth();

    Cast("RoadBolt", pFigure->m_hObject);
    ASSERT_TRUE(RunUntil([&] { return pShield->GetDamage().GetHealth() < fShield; }));
    EXPECT_FLOAT_EQ(pShield->GetDamage().GetHealth(), fShield - 15.0f);
    EXPECT_FLOAT_EQ(pFigure->m_Damage.GetHealth(), 60.0f);
}

TEST_F(ActionStatesTest, APointWithinRangeIsAcceptedOneBeyondIsRefusedSilently)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    Vector vMe{};
    m_Engine.GetPosition(p->m_hObject, &vMe);
    m_Engine.ClearCaptures();
    Cast("RoadBolt", 0, Vector{vMe.x + 2700.0f, vMe.y, vMe.z});
    m_Engine.ReceiveClientMessages();
    EXPECT_NE(CurrentType(), PLAYERSTATE_CAST);
    EXPECT_EQ(Count(SMSG_ACTION_REFUSED), 0u);
    Cast("RoadBolt", 0, Vector{vMe.x + 2600.0f, vMe.y, vMe.z});
    m_Engine.ReceiveClientMessages();
    EXPECT_EQ(CurrentType(), PLAYERSTATE_CAST);
    // A second cast while this one runs is dropped.
    const ObjHandle hFirst = p->m_CastingSpell.m_hTarget;
    Cast("RoadBolt", 0, Vector{vMe.x + 100.0f, vMe.y, vMe.z});
    m_Engine.ReceiveClientMessages();
    EXPECT_EQ(p->m_CastingSpell.m_hTarget, hFirst);
}

TEST_F(ActionStatesTest, ANamedTargetMustItselfLieWithinRange)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    const ObjHandle hFigure = Figure()->m_hObject;
    Vector vMe{};
    m_Engine.GetPosition(p->m_hObject, &vMe);
    struct Case {
        float fTargetX;  // the figure's distance along x from the player
        float fPointX;   // the client's point (an offset from the target)
        bool bAccepted;
    };
    const Case cases[] = {
        {3500.0f, -3500.0f, false},  // far target, point back at the player
        {3500.0f, 0.0f, false},
        {2000.0f, 500.0f, true},    // near target, an offset still in range
        {2000.0f, 1000.0f, false},  // near target, an offset out of range
        {2000.0f, -1000.0f, true},
    };
    for (const Case& c : cases) {
        p->ClearStates();
        p->m_CastingSpell.Unlink();
        p->m_bStateLock = 0;
        p->m_CastDelay.m_fDuration = 0.0f;
        m_Engine.PlaceObject(hFigure, Vector{vMe.x + c.fTargetX, vMe.y, vMe.z});
        Cast("RoadBolt", hFigure, Vector{c.fPointX, 0.0f, 0.0f});
        m_Engine.ReceiveClientMessages();
        EXPECT_EQ(CurrentType() == PLAYERSTATE_CAST, c.bAccepted) << c.fTargetX << " " << c.fPointX;
    }
}

TEST_F(ActionStatesTest, AWorldModelCountsFromTheNearestPointOfItsBox)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    Vector vMe{};
    m_Engine.GetPosition(p->m_hObject, &vMe);
    // A 6,000-unit model along x whose centre lies 3,050 units away: its near
    // end is 50 units from the player.
    BaseClass* pLong = SpawnWorldModel(Vector{vMe.x + 3050.0f, vMe.y, vMe.z});
    ASSERT_NE(pLong, nullptr);
    m_Engine.SetExtents(pLong->m_hObject, Vector{3000.0f, 50.0f, 50.0f});
    struct Case {
        float fPointX;  // the client's point, an offset from the model's centre
        bool bAccepted;
    };
    const Case cases[] = {
        {-2850.0f, true},   // 200 units ahead of the player
        {0.0f, false},      // the far centre itself
        {-5600.0f, true},   // behind the player, still within range
        {-6000.0f, false},  // behind the player, out of range
    };
    for (const Case& c : cases) {
        p->ClearStates();
        p->m_CastingSpell.Unlink();
        p->m_bStateLock = 0;
        p->m_CastDelay.m_fDuration = 0.0f;
        Cast("RoadBolt", pLong->m_hObject, Vector{c.fPointX, 0.0f, 0.0f});
        m_Engine.ReceiveClientMessages();
        EXPECT_EQ(CurrentType() == PLAYERSTATE_CAST, c.bAccepted) << c.fPointX;
    }
    // Far away as a whole, the model refuses even a point offset back toward
    // the player.
    m_Engine.PlaceObject(pLong->m_hObject, Vector{vMe.x + 6000.0f, vMe.y, vMe.z});
    p->ClearStates();
    p->m_bStateLock = 0;
    p->m_CastDelay.m_fDuration = 0.0f;
    Cast("RoadBolt", pLong->m_hObject, Vector{-5900.0f, 0.0f, 0.0f});
    m_Engine.ReceiveClientMessages();
    EXPECT_NE(CurrentType(), PLAYERSTATE_CAST);
}

TEST_F(ActionStatesTest, CastStartRefusalsAndTheCastTime)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    const ObjHandle hFigure = Figure()->m_hObject;
    auto start = [&](const char* sKey, float fKesmir) {
        p->ClearStates();
        p->m_CastingSpell.Unlink();
        p->m_Damage.m_fKesmir = fKesmir;
        CastParams cast{};
        std::snprintf(cast.m_sKey, sizeof cast.m_sKey, "%s", sKey);
        cast.m_hTarget = hFigure;
        p->AddState(PLAYERSTATE_CAST, &cast, true);
        return static_cast<CStateCast*>(p->GetCurrentState());
    };
    // No Kesmir: refused.
    CStateCast* pCast = start("RoadBolt", 0.0f);
    EXPECT_TRUE(pCast->m_bDone);
    EXPECT_EQ(pCast->m_nState, ACTION_WAITING);
    EXPECT_EQ(p->m_CastingSpell.m_hTarget, 0u);
    pCast = start("RoadBolt", 0.01f);
    EXPECT_FALSE(pCast->m_bDone);
    EXPECT_EQ(pCast->m_nState, ACTION_RUNNING);
    EXPECT_FLOAT_EQ(pCast->m_CastTimer.m_fDuration, 0.3f);
    // A second start while the cast runs is refused.
    CStateCast* pSecond = static_cast<CStateCast*>(CreatePlayerState(PLAYERSTATE_CAST));
    pSecond->Init(p, nullptr);
    EXPECT_EQ(pSecond->Start("RoadBolt", hFigure, &pSecond->m_vPoint), 0);
    EXPECT_TRUE(pSecond->m_bDone);
    pSecond->m_nState = ACTION_ENDED;
    EXPECT_NE(p->m_CastingSpell.m_hTarget, 0u);

    // A key the table does not hold: the instance is removed.
    const size_t nBefore = Live("CSpellInst");
    pCast = start("NoSuchTalent", 50.0f);
    EXPECT_TRUE(pCast->m_bDone);
    Run(1);
    EXPECT_EQ(Live("CSpellInst"), nBefore);
    delete pSecond;
}

TEST_F(ActionStatesTest, TheCasterTurnsTowardItsAim)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    BaseClass* pWall = SpawnWorldModel(Vector{100.0f, 0.0f, 200.0f});
    ASSERT_NE(pWall, nullptr);
    ASSERT_EQ(m_Engine.Utility()->GetObjectType(pWall->m_hObject), OBJTYPE_WORLDMODEL);
    const ObjHandle hFigure = Figure()->m_hObject;
    Vector vFigure{};
    m_Engine.GetPosition(hFigure, &vFigure);
    const Vector vUp{0.0f, 50.0f, 0.0f};
    const struct {
        const char* sWhat;
        ObjHandle hTarget;
        Vector vPoint;
        Vector vAim;
    } cases[] = {
        {"world model", pWall->m_hObject, vUp, Vector{100.0f, 50.0f, 200.0f}},
        {"character", hFigure, vUp, vFigure},
        {"none", 0, Vector{-40.0f, 10.0f, 300.0f}, Vector{-40.0f, 10.0f, 300.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        p->ClearStates();
        p->m_CastingSpell.Unlink();
        CastParams cast{};
        std::snprintf(cast.m_sKey, sizeof cast.m_sKey, "AimBolt");
        cast.m_hTarget = c.hTarget;
        cast.m_vPoint = c.vPoint;
        p->AddState(PLAYERSTATE_CAST, &cast, true);
        ASSERT_EQ(p->GetCurrentState()->m_nState, ACTION_RUNNING);
        const Vector* pAim = p->m_Motion.GetDestination();
        EXPECT_FLOAT_EQ(pAim->x, c.vAim.x);
        EXPECT_FLOAT_EQ(pAim->y, c.vAim.y);
        EXPECT_FLOAT_EQ(pAim->z, c.vAim.z);
    }
}

TEST_F(ActionStatesTest, TheCastEndsAtTheLaterOfAnimationAndCastTime)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    const ObjHandle hFigure = Figure()->m_hObject;
    // Cast_1: cast time 0.3 s, animation 1.0 s. Cast_14: 2.4 s, animation 0.5 s.
    const struct {
        const char* sKey;
        float fEnd;
    } cases[] = {{"RoadBolt", 1.0f}, {"SlowBolt", 2.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sKey);
        p->m_Damage.m_fKesmir = 100.0f;
        Run(2);
        ASSERT_EQ(CurrentType(), PLAYERSTATE_IDLE);
        const float fStart = m_Engine.GetGameTime();
        Cast(c.sKey, hFigure);
        Run(1);
        ASSERT_EQ(CurrentType(), PLAYERSTATE_CAST);
        ASSERT_TRUE(RunUntil([&] { return CurrentType() != PLAYERSTATE_CAST; }, 600));
        EXPECT_NEAR(m_Engine.GetGameTime() - fStart, c.fEnd, 0.15f);
    }
}

TEST_F(ActionStatesTest, AMissingAnimationOrACutCastFreesThePlayerAndTheTalentRunsOn)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    const ObjHandle hFigure = Figure()->m_hObject;
    Cast("NoAnim", hFigure);
    m_Engine.ReceiveClientMessages();
    const size_t nInst = Live("CSpellInst");
    EXPECT_GE(nInst, 1u);
    Run(2);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_IDLE);
    EXPECT_EQ(p->m_CastingSpell.m_hTarget, 0u);
    EXPECT_EQ(Live("CSpellInst"), nInst);

    // A queue cleared mid-cast: the player may cast again at once.
    Cast("RoadBolt", hFigure);
    m_Engine.ReceiveClientMessages();
    ASSERT_EQ(CurrentType(), PLAYERSTATE_CAST);
    const ObjHandle hFirst = p->m_CastingSpell.m_hTarget;
    ASSERT_NE(hFirst, 0u);
    p->ForceState(PLAYERSTATE_IDLE, nullptr);
    p->m_bStateLock = 0;
    EXPECT_EQ(p->m_CastingSpell.m_hTarget, 0u);
    EXPECT_NE(m_Engine.ObjectOf(hFirst), nullptr);
    Cast("RoadBolt", hFigure);
    m_Engine.ReceiveClientMessages();
    EXPECT_EQ(CurrentType(), PLAYERSTATE_CAST);
    EXPECT_NE(p->m_CastingSpell.m_hTarget, 0u);
    EXPECT_NE(p->m_CastingSpell.m_hTarget, hFirst);
}

TEST_F(ActionStatesTest, TheCastStateKeepsItsElapsedTimeThroughItsOwnSaveAndLoad)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    Cast("SlowBolt", Figure()->m_hObject);
    m_Engine.ReceiveClientMessages();
    auto* pCast = static_cast<CStateCast*>(p->GetCurrentState());
    ASSERT_EQ(pCast->GetType(), PLAYERSTATE_CAST);
    Run(20);
    const float fElapsed = pCast->m_CastTimer.GetElapsed();
    const MessageHandle h = NewMessage(2048);
    pCast->Save(h);
    Run(10);
    m_Engine.ResetReadPos(h);
    CStateCast* pCopy = static_cast<CStateCast*>(CreatePlayerState(PLAYERSTATE_CAST));
    pCopy->Load(h);
    m_Engine.ReleaseMessage(h);
    EXPECT_STREQ(pCopy->m_sTalent, "SlowBolt");
    EXPECT_EQ(pCopy->m_nState, ACTION_RUNNING);
    EXPECT_EQ(pCopy->m_pPlayer, p);
    EXPECT_FLOAT_EQ(pCopy->m_CastTimer.m_fDuration, 2.4f);
    EXPECT_NEAR(pCopy->m_CastTimer.GetElapsed(), fElapsed, 0.01f);
    pCopy->m_pPlayer = nullptr;  // the copy releases nothing of the player's
    delete pCopy;
}

class NoSpellInstTest : public ActionStatesTest {
protected:
    NoSpellInstTest() { m_bWithSpellInst = false; }
};

TEST_F(NoSpellInstTest, WithoutTheInstanceClassEveryClientIsTold)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    m_pClient->m_ConsoleTexts.clear();
    CastParams cast{};
    std::snprintf(cast.m_sKey, sizeof cast.m_sKey, "RoadBolt");
    p->AddState(PLAYERSTATE_CAST, &cast, true);
    EXPECT_TRUE(p->GetCurrentState()->m_bDone);
    Run(1);
    ASSERT_FALSE(m_pClient->m_ConsoleTexts.empty());
    EXPECT_EQ(m_pClient->m_ConsoleTexts.back(), "GetClass failed in StateCast on line 75");
}

// ---------------------------------------------------------------------------
// Death, fall, land, recoil

TEST_F(ActionStatesTest, DeathTakesEveryStepOnceAndLocksTheQueue)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    Cast("SlowBolt", Figure()->m_hObject);
    m_Engine.ReceiveClientMessages();
    ASSERT_NE(p->m_CastingSpell.m_hTarget, 0u);
    // A weapon in the hand and a current talent.
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pGun = SpawnFrom("BaseClass", &rec);
    ASSERT_NE(pGun, nullptr);
    p->m_Weapon.Link(p->m_hObject, pGun->m_hObject);
    m_Engine.AttachObject(p->m_hObject, pGun->m_hObject, "RightHand", Vector{},
                          Rotation{0, 0, 0, 1}, nullptr);
    p->m_nSelectedItem = ITEM_GUN;
    p->SetStatus(PLAYERSTATUS_INSANE);
    const ObjHandle hGun = pGun->m_hObject;
    m_Engine.ClearCaptures();

    p->ForceState(PLAYERSTATE_DEATH, nullptr);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_DEATH);
    EXPECT_EQ(m_Engine.ObjectOf(hGun), nullptr);
    EXPECT_EQ(p->m_Weapon.m_hTarget, 0u);
    EXPECT_EQ(p->m_nSelectedItem, ITEM_NONE);
    EXPECT_EQ(p->m_CastingSpell.m_hTarget, 0u);
    EXPECT_EQ(Effects(SFX_PLAYER_DEATH), 1u);
    EXPECT_EQ(Count(SMSG_OBJECT_EVENT), 1u);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & 0x36001u, 0u);
    EXPECT_FALSE(p->HasStatus(PLAYERSTATUS_INSANE));
    EXPECT_EQ(p->m_bMissionFailed, 1);
    EXPECT_EQ(Count(SMSG_MISSION_FAILED), 1u);
    EXPECT_EQ(p->m_bStateLock, 1);
    EXPECT_EQ(p->GetCurrentState()->m_nState, ACTION_ENDED);
    EXPECT_FALSE(p->GetCurrentState()->m_bDone);

    // Nothing follows a death.
    for (int nId : {PLAYERSTATE_IDLE, PLAYERSTATE_CAST, PLAYERSTATE_MOVE})
        p->AddState(nId, nullptr, true);
    Run(5);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_DEATH);
    EXPECT_EQ(p->GetStateCount(), 1);
}

TEST(DeathFx, ByKillerTotemAndGameKind)
{
    const struct {
        int32_t nTotem;
        bool bMulti;
        const char* sName;
    } cases[] = {{11, false, "SPDeathFX"}, {11, true, "DeathFX"}, {0, false, ""}, {0, true, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(CStateDeath::DeathFxName("NoSuchCharacter", c.nTotem, c.bMulti), c.sName);
}

TEST_F(ActionStatesTest, FallLandAndRecoil)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->ForceState(PLAYERSTATE_FALL, nullptr);
    p->m_bStateLock = 0;
    EXPECT_EQ(p->m_nLockCount, 1);
    const float fStart = m_Engine.GetGameTime();
    ASSERT_TRUE(RunUntil([&] { return CurrentType() != PLAYERSTATE_FALL; }, 400));
    EXPECT_NEAR(m_Engine.GetGameTime() - fStart, 3.0f, 0.1f);
    EXPECT_EQ(p->m_nLockCount, 0);

    p->AddState(PLAYERSTATE_RECOIL, nullptr, true);
    EXPECT_EQ(p->m_nLockCount, 0);
    EXPECT_EQ(p->m_bLockedSent, 1);
    ASSERT_TRUE(RunUntil([&] { return CurrentType() != PLAYERSTATE_RECOIL; }));
    EXPECT_EQ(p->m_bLockedSent, 0);

    p->AddState(PLAYERSTATE_LAND, nullptr, true);
    EXPECT_EQ(p->m_nLockCount, 1);
    ASSERT_TRUE(RunUntil([&] { return CurrentType() != PLAYERSTATE_LAND; }));
    EXPECT_EQ(p->m_nLockCount, 0);
}

TEST_F(ActionStatesTest, TheFallTimerSurvivesTheStatesOwnSaveAndLoad)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->ForceState(PLAYERSTATE_FALL, nullptr);
    Run(30);
    auto* pFall = static_cast<CStateFall*>(p->GetCurrentState());
    const float fElapsed = pFall->m_FallTimer.GetElapsed();
    const MessageHandle h = NewMessage();
    pFall->Save(h);
    Run(10);
    m_Engine.ResetReadPos(h);
    CStateFall* pCopy = static_cast<CStateFall*>(CreatePlayerState(PLAYERSTATE_FALL));
    pCopy->Load(h);
    m_Engine.ReleaseMessage(h);
    EXPECT_NEAR(pCopy->m_FallTimer.GetElapsed(), fElapsed, 0.01f);
    EXPECT_FLOAT_EQ(pCopy->m_FallTimer.m_fDuration, 3.0f);
    delete pCopy;
}

// ---------------------------------------------------------------------------
// Punch, badge, pickup, spell mode

TEST_F(ActionStatesTest, PunchFistsFollowTheHandsAndGoWithThePunch)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(CStatePunch::FistDamage(p), kPunchDamage);
    p->AddState(PLAYERSTATE_PUNCH, nullptr, true);
    auto* pPunch = static_cast<CStatePunch*>(p->GetCurrentState());
    ASSERT_EQ(pPunch->GetType(), PLAYERSTATE_PUNCH);
    const ObjHandle hRight = p->m_RightFist.m_hTarget, hLeft = p->m_LeftFist.m_hTarget;
    ASSERT_NE(hRight, 0u);
    ASSERT_NE(hLeft, 0u);
    EXPECT_EQ(pPunch->Start(), 0);  // a second start while it runs
    EXPECT_EQ(p->m_RightFist.m_hTarget, hRight);
    Run(2);
    Vector vHand{}, vFist{};
    m_Engine.GetNodePlacement(p->m_hObject, "LeftHand", &vHand, nullptr);
    m_Engine.GetPosition(hLeft, &vFist);
    EXPECT_NEAR(vFist.x, vHand.x, 0.5f);
    EXPECT_NEAR(vFist.y, vHand.y, 0.5f);
    auto* pFist = static_cast<CDamageObject*>(m_Engine.ObjectOf(hRight));
    ASSERT_NE(pFist, nullptr);
    EXPECT_FLOAT_EQ(pFist->m_fDamage, kPunchDamage);
    EXPECT_EQ(pFist->m_hOwnerObject, p->m_hObject);
    ASSERT_TRUE(RunUntil([&] { return CurrentType() != PLAYERSTATE_PUNCH; }));
    EXPECT_EQ(m_Engine.ObjectOf(hRight), nullptr);
    EXPECT_EQ(p->m_RightFist.m_hTarget, 0u);

    // A punch cut short leaves no fist behind.
    p->AddState(PLAYERSTATE_PUNCH, nullptr, true);
    const ObjHandle hCut = p->m_RightFist.m_hTarget;
    ASSERT_NE(hCut, 0u);
    p->ForceState(PLAYERSTATE_IDLE, nullptr);
    p->m_bStateLock = 0;
    Run(1);
    EXPECT_EQ(m_Engine.ObjectOf(hCut), nullptr);
    EXPECT_EQ(Live("CDamageObject"), 0u);
}

TEST_F(ActionStatesTest, FistsOfFireRaisesTheDamageOnlyForItsExactKey)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    for (const auto& [sKey, fDamage] :
         {std::pair{"FistsOfFire", kFistsOfFireDamage}, std::pair{"fistsoffire", kPunchDamage}}) {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        auto* pInst =
            static_cast<CSpellInst*>(static_cast<CQelBase*>(SpawnFrom("CSpellInst", &rec)));
        ASSERT_NE(pInst, nullptr);
        ASSERT_TRUE(pInst->Setup(sKey, p->m_hObject, p->m_hObject, 0, nullptr, false));
        p->m_CastSpell.Link(p->m_hObject, pInst->m_hObject);
        EXPECT_FLOAT_EQ(CStatePunch::FistDamage(p), fDamage) << sKey;
        p->m_CastSpell.Unlink();
        m_Engine.DeleteObject(pInst->m_hObject);
        Run(1);
    }
}

TEST_F(ActionStatesTest, TheBadgeIsShownWithItsKeysAndNeverLeftInTheHand)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CIdleObject* pFigure = Figure();
    Received().clear();
    BadgeShowParams badge{pFigure->m_hObject};
    p->AddState(PLAYERSTATE_BADGESHOW, &badge, true);
    ASSERT_TRUE(RunUntil([&] { return p->m_BadgeModel.m_hTarget != 0; }));
    const ObjHandle hBadge = p->m_BadgeModel.m_hTarget;
    EXPECT_NE(m_Engine.FindAttachmentOf(p->m_hObject, hBadge), 0u);
    // A second ATTACH replaces the model in the hand.
    p->m_ModelKeys.GrowAndSet(MODELKEY_ATTACH);
    Run(1);
    EXPECT_EQ(m_Engine.ObjectOf(hBadge), nullptr);
    ASSERT_TRUE(
        RunUntil([&] { return FirstLogged(pFigure->m_hObject, OBJMSG_PLAYERINTERACT) >= 0; }));
    const auto& msg = Received()[FirstLogged(pFigure->m_hObject, OBJMSG_PLAYERINTERACT)];
    ASSERT_GE(msg.payload.size(), 2u);
    EXPECT_EQ(msg.payload[0] | msg.payload[1] << 8, 5);
    EXPECT_EQ(msg.hSender, p->m_hObject);
    ASSERT_TRUE(RunUntil([&] { return p->m_BadgeModel.m_hTarget == 0; }));
    ASSERT_TRUE(RunUntil([&] { return CurrentType() != PLAYERSTATE_BADGESHOW; }));
    EXPECT_EQ(Live("BaseClass"), 0u);

    // Cut short after ATTACH: End removes the model.
    p->AddState(PLAYERSTATE_BADGESHOW, &badge, true);
    ASSERT_TRUE(RunUntil([&] { return p->m_BadgeModel.m_hTarget != 0; }));
    const ObjHandle hCut = p->m_BadgeModel.m_hTarget;
    p->AddState(PLAYERSTATE_IDLE, nullptr, true);
    EXPECT_EQ(p->m_BadgeModel.m_hTarget, 0u);
    Run(1);
    EXPECT_EQ(m_Engine.ObjectOf(hCut), nullptr);
}

TEST_F(ActionStatesTest, APickupEndsAtDeathAndStillTellsTheClient)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    m_Engine.ClearCaptures();
    const CString sKey("RoadBolt");
    p->AddState(PLAYERSTATE_PICKUPTALENT, &sKey, true);
    EXPECT_EQ(Count(SMSG_TALENT_PICKUP_START), 1u);
    Run(1);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_PICKUPTALENT);
    p->m_Damage.SetDead(true);
    Run(1);
    EXPECT_NE(CurrentType(), PLAYERSTATE_PICKUPTALENT);
    EXPECT_EQ(Count(SMSG_TALENT_PICKUP_END), 1u);
    const auto picked = Sent(SMSG_TALENT_PICKED_UP);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(StringOf(picked[0].m_Data), "RoadBolt");
    p->m_Damage.SetDead(false);
}

TEST_F(ActionStatesTest, SpellModePutsTheTalentInTheHandAtOnce)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    m_Engine.ClearCaptures();
    const CString sKey("Dispel");
    p->AddState(PLAYERSTATE_SPELLMODE, &sKey, true);
    EXPECT_EQ(p->m_nSelectedItem, ITEM_TALENT);
    EXPECT_EQ(p->m_nHeldItem, ITEM_TALENT);
    EXPECT_STREQ(p->m_sSelectedTalent, "Dispel");
    const auto hand = Sent(SMSG_HAND_STATE);
    ASSERT_EQ(hand.size(), 1u);
    EXPECT_EQ(hand[0].m_Data, std::vector<uint8_t>{ITEM_TALENT});
    Run(1);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_IDLE);

    // A lock it did not take stays held.
    p->LockControls();
    p->AddState(PLAYERSTATE_SPELLMODE, &sKey, true);
    Run(1);
    EXPECT_EQ(p->m_nLockCount, 1);
    p->UnlockControls();
}

// ---------------------------------------------------------------------------
// The idle figure

TEST_F(ActionStatesTest, TheFigureReadsItsStatsDiesAndGoesWithItsDeathEffect)
{
    m_Engine.SetConsoleVar("IdleObjectHealth", "50");
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CIdleObject* pFigure = Figure();
    ASSERT_NE(pFigure, nullptr);
    EXPECT_FLOAT_EQ(pFigure->m_Damage.GetHealth(), 50.0f);
    EXPECT_FLOAT_EQ(pFigure->m_Damage.m_fMaxHealth, 60.0f);
    EXPECT_EQ(pFigure->m_nState, IDLESTATE_IDLE);
    const ObjHandle hFigure = pFigure->m_hObject;
    m_Engine.ClearCaptures();
    if (const MessageHandle h = m_Engine.BeginObjectMessage(0, hFigure, OBJMSG_KILLED)) {
        m_Engine.WriteObject(h, 0);
        m_Engine.FinishMessage(h);
    }
    EXPECT_EQ(pFigure->m_nState, IDLESTATE_DEAD);
    Run(2);
    EXPECT_EQ(m_Engine.ObjectOf(hFigure), nullptr);
    bool bDeathFx = false;
    for (const auto& c : Sent(SMSG_OBJECT_EVENT))
        bDeathFx = bDeathFx || StringOf(c.m_Data, 4) == "DeathFX";
    EXPECT_TRUE(bDeathFx);
}

}  // namespace
}  // namespace shell_test
