// The player's record through a saved game (stashes, timers, links, items,
// clue and the client view the load rebuilds) and every trigger word of the
// player once.
#include "AI/AIBase.h"
#include "Characters/AIPlayer.h"
#include "Framework/TriggerMsgs.h"
#include "Level/CinematicTrigger.h"
#include "Player/Player.h"
#include "Player/tests/PlayerUpdateWorld.h"
#include "Shell/GameClient.h"
#include "Shell/TalentFiles.h"
#include "Talents/SpellDefs.h"
#include "tests/MessageBytes.h"
#include "tests/SavedFloats.h"

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace shell_test {
namespace {

TEST_F(PlayerUpdateTest, TheRecordKeepsStashesTimersAndLinksAndTheLoadRebuildsTheClientView)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    SendTriggerText(nullptr, p->m_hObject, "PICKUP TalentQuiet MainBolt");
    Run(1);
    // The handshake adds a client's deck names and gives the same talents
    // again: the deck keeps each name once.
    CGameClient* pRecord = CGameClient::FindByHandle(m_hClient);
    ASSERT_NE(pRecord, nullptr);
    pRecord->AddTalent("MainBolt");
    ASSERT_EQ(pRecord->m_Deck.size(), 1u);
    p->m_hCainStash = NewPlayerMessage(64);
    ASSERT_NE(p->m_hCainStash, 0u);
    m_Engine.WriteDWord(p->m_hCainStash, 0xABCD1234u);
    p->m_InsaneTimer.Start(4.0f);
    p->m_KesmirTimer.Start(2.0f);
    p->m_fKesmirRegenVal = 3.5f;
    CObjectCreateRecord rec = VisibleRecord("Target", Vector{100.0f, 40.0f, 0.0f});
    BaseClass* pTarget = SpawnFrom("CActor", &rec);
    ASSERT_NE(pTarget, nullptr);
    p->m_GunPointTarget.Link(p->m_hObject, pTarget->m_hObject);
    p->m_sClueItem = "Key7";
    p->m_sClueModel = "models\\clue.abc";
    p->m_sClueSkin = "skins\\clue.dtx";
    p->ClearStatus(PLAYERSTATUS_HASBADGE);
    Send(CMSG_SAVE_GAME, {4, 0, 'r', 'e', 'c', '1', 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);

    p->m_fKesmirRegenVal = 0.0f;
    p->m_sClueItem = "";
    ReleasePlayerMessage(p->m_hCainStash);
    m_pClient->m_Items.clear();
    Send(CMSG_LOAD_GAME, {4, 0, 'r', 'e', 'c', '1'});
    Run(10);
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    CPlayer* q = Player();
    ASSERT_NE(q, nullptr);
    // Each talent once (a deck name is a given talent too), the items the
    // mask names (no badge), then the clue.
    EXPECT_EQ(m_pClient->m_Items,
              (std::vector<std::string>{"MainBolt", "Phone", "Gun", "models\\clue.abc"}));
    ASSERT_NE(q->m_hCainStash, 0u);
    EXPECT_EQ(q->m_hBobbyStash, 0u);
    m_Engine.ResetReadPos(q->m_hCainStash);
    EXPECT_EQ(m_Engine.ReadDWord(q->m_hCainStash), 0xABCD1234u);
    EXPECT_FLOAT_EQ(q->m_InsaneTimer.m_fDuration, 4.0f);
    EXPECT_FLOAT_EQ(q->m_KesmirTimer.m_fDuration, 2.0f);
    EXPECT_FLOAT_EQ(q->m_fKesmirRegenVal, 3.5f);
    // The link follows the restored object.
    ASSERT_NE(q->m_GunPointTarget.m_hTarget, 0u);
    EXPECT_STREQ(m_Engine.GetNameOf(q->m_GunPointTarget.m_hTarget), "Target");
    EXPECT_STREQ(q->m_sClueItem, "Key7");
    EXPECT_STREQ(q->m_sClueSkin, "skins\\clue.dtx");
    EXPECT_TRUE(q->HasStatus(PLAYERSTATUS_HASGUN));
    EXPECT_FALSE(q->HasStatus(PLAYERSTATUS_HASBADGE));
}

// The stats a stash keeps for the other character (read only when the
// character is switched) are numbers of the player's record: one that is not
// finite fails the save, and one in a saved game refuses its load, naming
// the player, before a switch could take it.
TEST_F(PlayerUpdateTest, AStashedStatThatIsNotFiniteFailsTheSaveAndRefusesTheLoad)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    const std::vector<float> cain = {150.5f, 60.25f, 140.75f, 50.125f};
    const std::vector<float> bobby = {210.5f, 80.25f, 190.75f, 70.125f};
    // The main character's stash: no given talents, then its four stats;
    // the second character's: its four stats.
    const auto stash = [](const std::vector<float>& stats, bool bNames) {
        MessageHandle h = NewPlayerMessage(64);
        if (bNames)
            g_pEngine->WriteWord(h, 0);
        for (float f : stats)
            g_pEngine->WriteFloat(h, f);
        return h;
    };
    p->m_hCainStash = stash(cain, true);
    p->m_hBobbyStash = stash(bobby, false);
    SaveAs("stats");
    Run(1);
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\stats.sav", kMaxSaveFileSize, &good));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* sWhat;
        const std::vector<float>& stats;
        bool bNames;
        size_t nIndex;
        float fValue;
    } cases[] = {
        {"the main character's health", cain, true, 2, nan},
        {"the second character's maximum Kesmir", bobby, false, 1, inf},
    };
    const char* sRefused = "of class 'CPlayer' read a number that is not finite at byte ";
    size_t nRefused = Count(SMSG_LOAD_ERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const std::vector<uint8_t> bad = WithSavedFloat(good, c.stats, c.nIndex, c.fValue);
        ASSERT_TRUE(PutBadSave(m_Engine, bad));
        LoadFrom("bad");
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), ++nRefused);
        EXPECT_EQ(Count(SMSG_GAME_LOADED), 0u);
        EXPECT_TRUE(m_Engine.ConsoleHas("LoadGame Error: 'Save\\bad.sav' holds objects of world"));
        EXPECT_TRUE(m_Engine.ConsoleHas(sRefused));

        // Such a stat in the running game is not saved: the old file stays.
        p = Player();
        ASSERT_NE(p, nullptr);
        ReleasePlayerMessage(c.bNames ? p->m_hCainStash : p->m_hBobbyStash);
        std::vector<float> stats = c.stats;
        stats[c.nIndex] = c.fValue;
        (c.bNames ? p->m_hCainStash : p->m_hBobbyStash) = stash(stats, c.bNames);
        m_Engine.ClearConsoleLines();
        SaveAs("stats");
        Run(1);
        EXPECT_EQ(Count(SMSG_GAME_SAVED), 1u);
        EXPECT_TRUE(m_Engine.ConsoleHas("of class 'CPlayer' wrote a number that is not finite"));
        std::vector<uint8_t> kept;
        ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\stats.sav", kMaxSaveFileSize, &kept));
        EXPECT_EQ(kept, good);
    }
    // The saved game itself loads.
    LoadFrom("stats");
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
}

// The join handshake across loads and failures, with the client answering
// over its link.
class JoinAcrossLoadsTest : public PlayerUpdateTest {
protected:
    CConnection* Connection() const
    {
        CGameClient* pRecord = CGameClient::FindByHandle(m_hClient);
        return pRecord != nullptr ? pRecord->m_pConnection : nullptr;
    }

    // A second load one frame after a load: the client's HELLO that
    // answers the first load's accept arrives after the second load
    // restarted the handshake, before or after that load's own accept. It
    // is stale and ignored, not failed; the player stays and the client
    // becomes ready.
    void LoadTwiceAFrameApart(bool bAcceptedFirst)
    {
        CPlayer* p = Ready();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(m_pClient->m_bReady);
        SaveAs("twice");
        Run(1);
        ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
        m_Engine.ClearCaptures();

        // The first load and its frame: the client is accepted and answers.
        Send(CMSG_LOAD_GAME, {5, 0, 't', 'w', 'i', 'c', 'e'});
        m_Engine.RunFrame();
        ASSERT_EQ(Connection()->State(), CONNSTATE_ACCEPTED);
        m_pClient->Pump();
        // The second load comes before the server took that answer.
        Send(CMSG_LOAD_GAME, {5, 0, 't', 'w', 'i', 'c', 'e'});
        ASSERT_EQ(Connection()->State(), CONNSTATE_HELLO_SENT);
        if (bAcceptedFirst) {
            m_Engine.ClientExitWorld(m_hClient);
            ASSERT_NE(m_Engine.ClientEnterWorld(m_hClient), nullptr);
            ASSERT_EQ(Connection()->State(), CONNSTATE_ACCEPTED);
        }
        Run(10);

        EXPECT_TRUE(m_pClient->m_Failures.empty());
        EXPECT_TRUE(m_pClient->m_bReady);
        EXPECT_EQ(Connection()->State(), CONNSTATE_IN_GAME);
        EXPECT_EQ(Count(SMSG_GAME_LOADED), 2u);
        EXPECT_NE(Player(), nullptr);
    }
};

TEST_F(JoinAcrossLoadsTest, StaleHelloBeforeTheSecondAccept)
{
    LoadTwiceAFrameApart(false);
}

TEST_F(JoinAcrossLoadsTest, StaleHelloAfterTheSecondAccept)
{
    LoadTwiceAFrameApart(true);
}

// A failed join goes on without a world change: the client answers the
// HELLO after the failure and becomes ready in the same world.
TEST_F(JoinAcrossLoadsTest, TheClientAnswersTheHelloAfterAFailureAndBecomesReady)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(m_pClient->m_bReady);
    const uint32_t nSerial = m_Engine.GetWorldSerial();
    // A request the server refuses in the game: a deck outside a re-entry.
    m_pClient->Send(JOINREQ_DECK, [](ByteWriter& w) { w.U16(0); });
    Run(10);
    EXPECT_EQ(m_pClient->m_Failures, std::vector<uint32_t>{JOINFAIL_DECK_STATE});
    EXPECT_TRUE(m_pClient->m_bReady);
    EXPECT_EQ(Connection()->State(), CONNSTATE_IN_GAME);
    EXPECT_EQ(m_Engine.GetWorldSerial(), nSerial);
    EXPECT_NE(Player(), nullptr);
}

TEST_F(PlayerUpdateTest, TheCastDelayALoadLengthensReachesTheClientOnceItIsAttached)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->m_CastDelay.Start(2.0f);
    SaveAs("del1");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    m_Engine.ClearCaptures();
    LoadFrom("del1");
    Run(7);
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    CPlayer* q = Player();
    ASSERT_NE(q, nullptr);
    // The saved 2 s plus what was left of them, less the frames since.
    const auto sent = Sent(SMSG_CAST_DELAY);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_hClient, m_hClient);
    float fSent = 0.0f;
    ASSERT_EQ(sent[0].m_Data.size(), 4u);
    std::memcpy(&fSent, sent[0].m_Data.data(), 4);
    EXPECT_GT(fSent, 3.0f);
    EXPECT_LE(fSent, q->m_CastDelay.m_fDuration);
    EXPECT_EQ(q->m_bCastDelayUnsent, 0);
}

TEST_F(PlayerUpdateTest, ACallPendingAtASaveRingsAfterTheLoad)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->HasStatus(PLAYERSTATUS_HASPHONE));
    // A call that came under the state lock waits through the save.
    p->m_bStateLock = 1;
    SendTriggerText(nullptr, p->m_hObject, "CELLPHONE");
    SaveAs("ring1");
    Run(1);
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    EXPECT_NE(p->m_nSelectedItem, ITEM_PHONE);
    p->m_bPhonePending = 0;
    LoadFrom("ring1");
    Run(7);
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    CPlayer* q = Player();
    ASSERT_NE(q, nullptr);
    // The loaded player's queue starts empty, the lock clears, the call rings.
    EXPECT_EQ(q->m_bPhonePending, 0);
    EXPECT_EQ(q->m_nSelectedItem, ITEM_PHONE);
    EXPECT_NE(q->m_hRingSound, 0u);
}

// Every word of the player's command table once, in single player, with the
// client message it sends (0: none), that message's payload when the row
// gives one, and what it changes.
TEST_F(PlayerUpdateTest, EveryTriggerWordOnce)
{
    // SWAP leaves an AI proxy in the player's place; NEWPHONECIN names a scene.
    RegisterTestClasses(
        {&CLASS_RECORD(CAIBase), &CLASS_RECORD(CAIPlayer), &CLASS_RECORD(CinematicTrigger)});
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CObjectCreateRecord sceneRec;
    ClearCreateRecord(&sceneRec);
    CopyRecordText(sceneRec.m_sName, "PhoneScene");
    auto* pScene =
        static_cast<CinematicTrigger*>(SpawnFrom("CinematicTrigger", &sceneRec, "OneTimeOnly 0"));
    ASSERT_NE(pScene, nullptr);
    // A payload as the engine writes it.
    auto payload = [this](const std::function<void(MessageHandle)>& write) {
        const MessageHandle h = NewMessage();
        write(h);
        std::vector<uint8_t> out = MessageBytes(m_Engine, h);
        m_Engine.ReleaseMessage(h);
        return out;
    };
    auto fade = [&](uint8_t nIn, float fSeconds, const Vector* pColour) {
        return payload([&](MessageHandle h) {
            m_Engine.WriteByte(h, nIn);
            m_Engine.WriteFloat(h, fSeconds);
            if (pColour)
                m_Engine.WriteVector(h, *pColour);
        });
    };
    auto song = [&](uint8_t n) { return payload([&](MessageHandle h) { m_Engine.WriteByte(h, n); }); };
    const Vector vBlack{0.0f, 0.0f, 0.0f}, vWhite{255.0f, 255.0f, 255.0f};
    // What the two cache words load: a talent with a model, a group with a
    // sprite.
    CSpellDef* pBolt = FindSpellDef("MainBolt");
    ASSERT_NE(pBolt, nullptr);
    pBolt->m_sModelName = "models\\bolt.abc";
    ClientFxGroup group;
    std::strcpy(group.m_sName, "Glow");
    ClientFxCacheItem item;
    item.m_nType = static_cast<int32_t>(PRELOAD_SPRITE);
    std::strcpy(item.m_sFile, "sprites\\glow.spr");
    group.m_Items.push_back(item);
    s_ClientFxGroups.push_back(group);
    auto preloaded = [this](uint32_t nType, const std::string& sFile) {
        for (const engine::PreloadRecord& r : m_Engine.Preloads())
            if (r.m_nType == nType && r.m_sFile == sFile)
                return true;
        return false;
    };
    struct Case {
        const char* sText;
        uint8_t nMsg;
        std::function<bool(CPlayer*)> check;
        std::vector<uint8_t> payload = {};        // the last nMsg's bytes; empty: not checked
        std::function<void(CPlayer*)> prepare = {};  // run before the word
    };
    const std::vector<Case> cases = {
        {"cellphone cin1", SMSG_HAND_STATE,
         [](CPlayer* q) {
             return std::strcmp(q->m_sPhoneCinematic, "cin1") == 0 &&
                    q->m_nSelectedItem == ITEM_PHONE;
         }},
        {"REMINDER noanswer", 0,
         [](CPlayer* q) {
             return q->m_sPhoneReminder.IsEmpty() && q->m_sPhoneCinematic.IsEmpty();
         }},
        {"FADEIN 2", SMSG_SCREEN_FADE, nullptr, fade(1, 2.0f, nullptr)},
        {"FADEOUT", SMSG_SCREEN_FADE, nullptr, fade(0, 1.0f, &vBlack)},
        {"FADEOUTWHITE 0.5", SMSG_SCREEN_FADE, nullptr, fade(0, 0.5f, &vWhite)},
        {"INFO hello there", SMSG_INFO_TEXT, nullptr},
        {"PICKUP ClueItem Key7", SMSG_ADD_ITEM,
         [](CPlayer* q) {
             return std::strcmp(q->m_sClueItem, "Key7") == 0 &&
                    std::strcmp(q->m_sClueModel, "models\\clueitems\\Key7.abc") == 0;
         }},
        {"REMOVECLUEITEM Key7", 0, [](CPlayer* q) { return q->m_sClueItem.IsEmpty(); }},
        {"MUSIC play track 3", SMSG_MUSIC, nullptr, payload([&](MessageHandle h) {
             m_Engine.WriteByte(h, 1);
             m_Engine.WriteString(h, "play track 3");
         })},
        {"NEWPHONECIN Nobody", 0, [](CPlayer* q) { return q->m_PhoneCinematic.m_hTarget == 0; }},
        {"NEWPHONECIN PhoneScene", 0,
         [&](CPlayer* q) {
             // Started: running, or already through its (empty) dialogue.
             return q->m_PhoneCinematic.m_hTarget == pScene->m_hObject &&
                    (pScene->m_bRunning || pScene->m_bDialogueDone);
         }},
        {"REMOVEITEM badge", SMSG_REMOVE_ITEM,
         [](CPlayer* q) { return !q->HasStatus(PLAYERSTATUS_HASBADGE); }},
        {"CONSOLE Gravity 12", SMSG_CLIENT_CONSOLE, nullptr},
        {"CACHETALENT MainBolt", 0,
         [&](CPlayer*) { return preloaded(PRELOAD_MODEL, "models\\bolt.abc"); }},
        {"CACHEFX NoSuchSet", 0,
         [&](CPlayer*) { return !preloaded(PRELOAD_SPRITE, "sprites\\glow.spr"); }},
        {"CACHEFX glow", 0,
         [&](CPlayer*) { return preloaded(PRELOAD_SPRITE, "sprites\\glow.spr"); }},
        {"ZELVORAN", SMSG_SONG,
         [](CPlayer* q) {
             return q->GetDamage().GetMaxHealth() == 9999.0f &&
                    q->GetDamage().GetKesmir() == 9999.0f;
         },
         song(1)},
        {"SONG2", SMSG_SONG,
         [](CPlayer* q) {
             return q->GetDamage().GetHealth() == q->GetDamage().GetMaxHealth() &&
                    q->GetDamage().GetKesmir() == q->GetDamage().GetMaxKesmir();
         },
         song(2),
         [](CPlayer* q) {
             q->GetDamage().SetHealth(5.0f, 0, false);
             q->GetDamage().SetKesmir(5.0f, 0, false);
         }},
        {"SONG4", SMSG_SONG, nullptr, song(4)},
        {"SONG5", SMSG_SONG, nullptr, song(5)},
        {"MISSIONFAILED caught", SMSG_MISSION_FAILED,
         [](CPlayer* q) { return q->m_bMissionFailed != 0 && q->HasStatus(PLAYERSTATUS_DEAD); }},
        {"SWAPBOBBY", 0, [](CPlayer* q) { return q->m_bStateLock != 0; }},
        {"SONG3", SMSG_SONG, [](CPlayer* q) { return q->GetDamage().IsDead(); }, song(3),
         [](CPlayer* q) { q->GetDamage().SetDead(false); }},
        {"SWAP", 0, [](CPlayer* q) { return q->m_bSwappedOut != 0 && q->GetProxy() != 0; }},
        {"SWAP", 0, [](CPlayer* q) { return q->m_bSwappedOut == 0 && q->GetProxy() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        const size_t nBefore = c.nMsg ? Count(c.nMsg) : 0;
        if (c.prepare)
            c.prepare(p);
        SendTriggerText(nullptr, p->m_hObject, c.sText);
        Run(1);
        p = Player();
        ASSERT_NE(p, nullptr);
        if (c.nMsg) {
            EXPECT_GT(Count(c.nMsg), nBefore);
        }
        if (!c.payload.empty()) {
            const auto sent = Sent(c.nMsg);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back().m_Data, c.payload);
        }
        if (c.check) {
            EXPECT_TRUE(c.check(p));
        }
    }
    EXPECT_FLOAT_EQ(m_Engine.ConsoleVarFloat(m_Engine.FindConsoleVar("Gravity")), 12.0f);
    s_ClientFxGroups.clear();
}

TEST_F(PlayerUpdateTest, SingleplayerWordsDoNothingInMultiplayer)
{
    // The network player starts with 500 health, below the cheat's maximum.
    WriteText(DeployDir() / "MultiPlaySettings.txt",
              "[Server]\nDMWorlds = \"shelltest\"\nStartingHealth = 500\n");
    CPlayer* p = Ready(1);
    ASSERT_NE(p, nullptr);
    for (const char* s : {"ZELVORAN", "SONG2", "SONG3", "SONG4", "SONG5"})
        SendTriggerText(nullptr, p->m_hObject, s);
    EXPECT_EQ(Count(SMSG_SONG), 0u);
    EXPECT_LT(p->GetDamage().GetMaxHealth(), 9999.0f);
}

}  // namespace
}  // namespace shell_test
