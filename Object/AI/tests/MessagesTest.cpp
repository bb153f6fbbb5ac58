// What other objects do to a character: damage, death, Kesmir, the weapon
// rule, dispel, counteract, pushes, the player's badge, gun and talk, mind
// reads, responses with clue items, lines to speak, and the object messages
// a player's client may send.
#include "AI/tests/CombatTestWorld.h"
#include "Player/Weapon.h"
#include "Protocol/MessageIds.h"

#include <algorithm>
#include <string>
#include <vector>

namespace aitest {
namespace {

size_t TraceCount(const char* sEntry)
{
    return static_cast<size_t>(std::count(Trace().begin(), Trace().end(), sEntry));
}

// The payload of CMSG_OBJECT_MESSAGE: the object, then the message id.
std::vector<uint8_t> ObjectMessage(ObjHandle hTo, uint8_t nId)
{
    std::vector<uint8_t> d(4);
    for (int i = 0; i < 4; ++i)
        d[static_cast<size_t>(i)] = static_cast<uint8_t>(hTo >> (8 * i));
    d.push_back(nId);
    return d;
}

TEST_F(CombatTest, DamageDeathAndKesmirMessages)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    const ObjHandle hPlayer = pPlayer->m_hObject;
    // A hit: health, killer and hit timer.
    SendFloat(hPlayer, pAI->m_hObject, OBJMSG_ALTERHEALTH, -5.0f);
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 35.0f);
    EXPECT_EQ(pAI->m_bWasHit, 1);
    EXPECT_EQ(pAI->m_Killer.m_hTarget, hPlayer);
    // A damage response takes the hit over.
    pAI->m_bWasHit = 0;
    pAI->m_sResponses[AIRESPONSE_DAMAGE] = "ouch.wav";
    pAI->m_nResponseIndex[AIRESPONSE_DAMAGE] = 1;
    SendFloat(hPlayer, pAI->m_hObject, OBJMSG_ALTERHEALTH, -5.0f);
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 30.0f);
    EXPECT_EQ(pAI->m_bWasHit, 0);
    pAI->m_nResponseIndex[AIRESPONSE_DAMAGE] = 0;
    // Invulnerable: nothing.
    pAI->GetDamage().SetInvulnerable(true);
    SendFloat(hPlayer, pAI->m_hObject, OBJMSG_ALTERHEALTH, -5.0f);
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 30.0f);
    EXPECT_EQ(pAI->m_bWasHit, 0);
    pAI->GetDamage().SetInvulnerable(false);
    // Kesmir loss marks a hit too.
    SendFloat(hPlayer, pAI->m_hObject, OBJMSG_ALTERKESMIR, -5.0f);
    EXPECT_EQ(pAI->m_bWasHit, 1);
    // The kill: the death task removes the object.
    const ObjHandle hAI = pAI->m_hObject;
    SendFloat(hPlayer, hAI, OBJMSG_ALTERHEALTH, -100.0f);
    Run(2);
    EXPECT_FALSE(Alive(hAI));
}

TEST_F(CombatTest, DeathResponseKeepsTheCharacter)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    pAI->m_sResponses[AIRESPONSE_DEATH] = "die1.wav";
    pAI->m_nResponseIndex[AIRESPONSE_DEATH] = 1;
    const ObjHandle hAI = pAI->m_hObject;
    SendFloat(Player()->m_hObject, hAI, OBJMSG_ALTERHEALTH, -100.0f);
    Run(2);
    EXPECT_TRUE(Alive(hAI)) << "the response handled the death";
}

TEST_F(CombatTest, InnocentHurtByThePlayersWeaponOrATalentNotice)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    pAI->SetAlignment(ALIGNMENT_GOOD);
    // A pistol the player owns.
    TestAI* pArmed = SpawnFighter("Attributes Fighter;Weapon 1", {300.0f, 40.0f, 300.0f}, "Armed");
    Run(2);
    CWeapon* pGun = CWeapon::FromHandle(pArmed->m_hWeapon.m_hTarget);
    ASSERT_NE(pGun, nullptr);
    pGun->m_Owner.Link(pGun->m_hObject, pPlayer->m_hObject);
    SendEmpty(pGun->m_hObject, pAI->m_hObject, OBJMSG_TRIGGER);
    EXPECT_EQ(pPlayer->m_bMissionFailed, 1) << "anything from the player's weapon";

    // A summoned innocent: nothing.
    pPlayer->m_bMissionFailed = 0;
    pAI->m_hSummoner.Link(pAI->m_hObject, pPlayer->m_hObject);
    SendEmpty(pGun->m_hObject, pAI->m_hObject, OBJMSG_TRIGGER);
    EXPECT_EQ(pPlayer->m_bMissionFailed, 0);
    pAI->m_hSummoner.Unlink();
    // A hostile notice from the player itself (293 with a negative value).
    SendFloat(pPlayer->m_hObject, pAI->m_hObject, OBJMSG_SPELLNOTICE, 1.0f);
    EXPECT_EQ(pPlayer->m_bMissionFailed, 0);
    SendFloat(pPlayer->m_hObject, pAI->m_hObject, OBJMSG_SPELLNOTICE, -1.0f);
    EXPECT_EQ(pPlayer->m_bMissionFailed, 1);
}

TEST_F(CombatTest, AGunHitNamesTheWeaponsOwnerAsKiller)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    TestAI* pArmed = SpawnFighter("Attributes Fighter;Weapon 1", {300.0f, 40.0f, 300.0f}, "Armed");
    Run(2);
    CWeapon* pGun = CWeapon::FromHandle(pArmed->m_hWeapon.m_hTarget);
    ASSERT_NE(pGun, nullptr);
    // The player's pistol hits the character: the player is its killer.
    pGun->m_Owner.Link(pGun->m_hObject, pPlayer->m_hObject);
    SendFloat(pGun->m_hObject, pAI->m_hObject, OBJMSG_ALTERHEALTH, -5.0f);
    EXPECT_EQ(pAI->m_Killer.m_hTarget, pPlayer->m_hObject);
    EXPECT_EQ(pAI->m_nKillKind, 2);
    EXPECT_EQ(pAI->m_bWasHit, 1);
    // The character's own pistol hits the player: a bullet replaces the
    // player's earlier killer with the shooter.
    pGun->m_Owner.Link(pGun->m_hObject, pArmed->m_hObject);
    pPlayer->m_Killer.Link(pPlayer->m_hObject, pAI->m_hObject);
    SendFloat(pGun->m_hObject, pPlayer->m_hObject, OBJMSG_ALTERHEALTH, -5.0f);
    EXPECT_EQ(pPlayer->m_Killer.m_hTarget, pArmed->m_hObject);
    EXPECT_EQ(pPlayer->m_nKillKind, 2);
}

TEST_F(CombatTest, DispelKillsOnlyTheSummoned)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    TestAI* pSummoned = SpawnFighter("Attributes Fighter", {200.0f, 40.0f, 300.0f}, "Summoned");
    Run(3);
    pSummoned->m_bSummoned = 1;
    const ObjHandle hSummoned = pSummoned->m_hObject;
    SendEmpty(Player()->m_hObject, pAI->m_hObject, OBJMSG_DISPEL);
    SendEmpty(Player()->m_hObject, hSummoned, OBJMSG_DISPEL);
    Run(2);
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 40.0f);
    EXPECT_FALSE(Alive(hSummoned));
}

TEST_F(CombatTest, CounteractDuringACastRemovesItsInstance)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const AITaskCastParams params{"MainBolt", pAI->m_hObject, Vector{}, 0};
    ASSERT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 1);
    Run(1);
    ASSERT_EQ(pAI->CurrentTaskType(), AITASK_CAST);
    CSpellInst* pInst = CSpellInst::FromHandle(pAI->m_CastingSpell.m_hTarget);
    ASSERT_NE(pInst, nullptr);
    SendEmpty(Player()->m_hObject, pAI->m_hObject, OBJMSG_COUNTERACTALL);
    EXPECT_TRUE(pInst->IsRemoved());
    EXPECT_EQ(pAI->m_CastingSpell.m_hTarget, 0u);
    Run(1);
    EXPECT_EQ(pAI->CurrentTaskType(), AITASK_IDLE);
}

TEST_F(CombatTest, PushesReachTheBrainUnlessRefused)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    auto push = [&] {
        MessageHandle h =
            m_Engine.BeginObjectMessage(Player()->m_hObject, pAI->m_hObject, OBJMSG_ACCELERATE);
        m_Engine.WriteVector(h, Vector{0.0f, 0.0f, 100.0f});
        m_Engine.FinishMessage(h);
    };
    struct Case {
        bool bInvulnerable, bStrictPath;
        size_t nReached;
    } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        Trace().clear();
        pAI->GetDamage().SetInvulnerable(c.bInvulnerable);
        pAI->m_bStrictPath = c.bStrictPath ? 1 : 0;
        push();
        EXPECT_EQ(TraceCount("brain.BeginKnockBack"), c.nReached)
            << c.bInvulnerable << c.bStrictPath;
    }
    pAI->GetDamage().SetInvulnerable(false);
    pAI->m_bStrictPath = 0;
}

TEST_F(CombatTest, BadgeAndTalkToHostileAndIdleCharacters)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    pAI->SetAlignment(ALIGNMENT_EVIL);
    auto badge = [&] {
        MessageHandle h =
            m_Engine.BeginObjectMessage(pPlayer->m_hObject, pAI->m_hObject, OBJMSG_PLAYERINTERACT);
        m_Engine.WriteWord(h, 5);
        m_Engine.FinishMessage(h);
        pAI->KillDialogueSound();
    };
    badge();
    EXPECT_EQ(SoundsOf("badge1.wav"), 0u) << "aggressive and hostile: ignored";
    EXPECT_EQ(pAI->RespondTalk(pPlayer->m_hObject), 1);
    pAI->m_pBrain->SetMood(AIMOOD_IDLE);
    badge();
    EXPECT_EQ(SoundsOf("badge1.wav"), 1u) << "idle: the badge sound";
    // A gun not pointed at the character: no gun sound.
    MessageHandle h =
        m_Engine.BeginObjectMessage(pPlayer->m_hObject, pAI->m_hObject, OBJMSG_PLAYERINTERACT);
    m_Engine.WriteWord(h, 4);
    m_Engine.FinishMessage(h);
    EXPECT_EQ(SoundsOf("gun1.wav"), 0u);
}

TEST_F(CombatTest, ResponsesDefaultAndClueItems)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    pAI->m_pBrain->SetMood(AIMOOD_IDLE);
    struct Case {
        const char* sText;
        int nIndex;
        int nResult;
    } cases[] = {
        {"a.wav;b.wav", 2, 1},   {"default a.wav", 1, 0},
        {"DEFAULT a.wav", 1, 0}, {"Listener Wake", 1, 1},
        {"a.wav", 2, 0},         {"a.wav", 0, 0},
        {"one two three", 1, 0}, {"", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pAI->SendResponse(c.nIndex, c.sText), c.nResult) << c.sText << " " << c.nIndex;
        pAI->KillDialogueSound();
    }
    // The clue item: exact match, removed; a miss gives 0.
    pPlayer->m_sClueItem = "Key";
    pAI->m_sResponses[AIRESPONSE_CLUEITEM] = "key thanks.wav;Key thanks.wav";
    pAI->m_nResponseIndex[AIRESPONSE_CLUEITEM] = 1;
    EXPECT_EQ(pAI->RespondClueItem(pPlayer->m_hObject), 0) << "case matters";
    pAI->m_nResponseIndex[AIRESPONSE_CLUEITEM] = 2;
    EXPECT_EQ(pAI->RespondTalk(pPlayer->m_hObject), 1) << "the clue item first";
    EXPECT_EQ(SoundsOf("thanks.wav"), 1u);
    EXPECT_TRUE(pPlayer->m_sClueItem.IsEmpty()) << "removed";
}

TEST_F(CombatTest, PlayDialogueRestartsTheTaskOrQueuesAQuotedScript)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    auto line = [&](int32_t nId, const std::string& sAnim) {
        MessageHandle h =
            m_Engine.BeginObjectMessage(pAI->m_hObject, pAI->m_hObject, OBJMSG_PLAYDIALOGUE);
        m_Engine.WriteDWord(h, static_cast<uint32_t>(nId));
        m_Engine.WriteByte(h, 0);
        m_Engine.WriteString(h, sAnim.c_str());
        m_Engine.WriteFloat(h, 0.0f);
        m_Engine.FinishMessage(h);
        pAI->KillDialogueSound();
    };
    pAI->m_bDialogueDone = 1;
    line(1001, "Talk;Kill me");
    ASSERT_EQ(pAI->m_Triggers.size(), 1u);
    EXPECT_EQ(pAI->m_Triggers[0], "script;PlayDialogue 1001 0 \"Talk;Kill me\" 1");
    EXPECT_EQ(pAI->m_bDialogueDone, 0);
    line(1002, "Bad\"Quote");
    line(1003, std::string(1100, 'a').substr(0, 250));
    EXPECT_EQ(pAI->m_Triggers.size(), 2u) << "a quote queues nothing";
    // The dialogue task running: started again with the new line.
    const AITaskPlayDialogueParams params{1000, 0, "Talk", 0};
    ASSERT_EQ(pAI->StartTask(AITASK_PLAYDIALOGUE, &params, 0), 1);
    Run(1);
    ASSERT_EQ(pAI->CurrentTaskType(), AITASK_PLAYDIALOGUE);
    const size_t nBefore = pAI->m_Triggers.size();
    line(1004, "Talk");
    EXPECT_EQ(static_cast<CAITaskPlayDialogue*>(pAI->m_pCurTask)->m_nDialogue, 1004);
    EXPECT_EQ(pAI->m_Triggers.size(), nBefore);
    // A mind read's line plays without the talk animation and clears the mark.
    pAI->m_bMindReadDialogue = 1;
    line(1005, "Talk");
    EXPECT_EQ(pAI->m_bMindReadDialogue, 0);
    EXPECT_EQ(static_cast<CAITaskPlayDialogue*>(pAI->m_pCurTask)->m_nDialogue, 1004);
}

TEST_F(CombatTest, MindReadWithoutASoundSpeaksTheFallbackDialogue)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CSpellInst* pInst = Instance("MainBolt", Pos(Player()->m_hObject));
    ASSERT_NE(pInst, nullptr);
    pInst->m_hCaster.Link(pInst->m_hObject, Player()->m_hObject);
    SendEmpty(pInst->m_hObject, pAI->m_hObject, OBJMSG_MINDSEYE);
    bool bFallback = false;
    for (const auto& s : m_Engine.Sounds())
        bFallback |= std::string(s.m_Request.m_sFile).find("15044") != std::string::npos;
    EXPECT_TRUE(bFallback);
    EXPECT_EQ(pAI->m_bMindReadDialogue, 1) << "set by the mind-read response";
}

TEST_F(CombatTest, ClientsMayWatchAndTalkToCharactersOnly)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    EXPECT_TRUE(pAI->TakesClientMessage(OBJMSG_WATCHSTATS));
    EXPECT_TRUE(pAI->TakesClientMessage(OBJMSG_TALKTO));
    auto send = [&](ObjHandle hTo, uint8_t nId) {
        Send(CMSG_OBJECT_MESSAGE, ObjectMessage(hTo, nId));
        Run(2);
    };
    send(pAI->m_hObject, OBJMSG_WATCHSTATS);
    ASSERT_FALSE(m_pClient->m_HealthReports.empty());
    EXPECT_EQ(m_pClient->m_HealthReports.back(), "Fighter 40 of 80");
    EXPECT_EQ(pAI->GetStatWatcherCount(), 1);
    send(pAI->m_hObject, OBJMSG_TALKTO);
    EXPECT_EQ(SoundsOf("talk1.wav"), 1u);
    ASSERT_FALSE(m_pClient->m_Speakers.empty());
    // A class that does not take them: refused.
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = Vector{300.0f, 40.0f, 0.0f};
    BaseClass* pFigure = SpawnFrom("CIdleObject", &rec);
    ASSERT_NE(pFigure, nullptr);
    {
        Received().clear();
        send(pFigure->m_hObject, OBJMSG_TALKTO);
        for (const auto& m : Received())
            EXPECT_NE(m.nId, OBJMSG_TALKTO);
    }
}

// A client's watch outlives a saved game: the restored character keeps its
// restored player as watcher, reports both values to the client once it has
// joined the loaded game, and then each change (only the health here).
TEST_F(CombatTest, AWatchOutlivesASaveAndALoad)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    Send(CMSG_OBJECT_MESSAGE, ObjectMessage(pAI->m_hObject, OBJMSG_WATCHSTATS));
    Run(2);
    ASSERT_EQ(m_pClient->m_HealthReports, std::vector<std::string>{"Fighter 40 of 80"});
    SaveAs("watch");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    m_pClient->m_HealthReports.clear();

    LoadFrom("watch");
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    ASSERT_TRUE(RunUntil([&] { return Player() && Player()->HasClientInGame(); }, 40));
    CAIBase* q = CAIBase::FromHandle(FirstNamed("Fighter"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetStatWatcherCount(), 1);
    EXPECT_EQ(m_pClient->m_HealthReports, std::vector<std::string>{"Fighter 40 of 80"})
        << "renewed when the client joined";
    SendFloat(Player()->m_hObject, q->m_hObject, OBJMSG_ALTERHEALTH, -10.0f);
    Run(2);
    EXPECT_EQ(m_pClient->m_HealthReports,
              (std::vector<std::string>{"Fighter 40 of 80", "Fighter 30 of ?"}));
}

}  // namespace
}  // namespace aitest
