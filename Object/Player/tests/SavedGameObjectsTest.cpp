// A saved game whose object data does not hold together, loaded through the
// shell: the load is refused before anything is made from it, the console
// names why, and the running game goes on as it was.
#include "Player/Player.h"
#include "Shell/SaveFiles.h"
#include "tests/ShellTestWorld.h"
#include "Player/tests/HandItemsWorld.h"
#include "tests/MessageBytes.h"
#include "runtime/CrtRandom.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace shell_test {
namespace {

TEST_F(PlayerUpdateTest, SavedObjectsWhoseHandlesDoNotHoldTogetherAreRefused)
{
    ASSERT_NE(Ready(), nullptr);
    Send(CMSG_SAVE_GAME, {4, 0, 'r', 'u', 'n', '2', 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\run2.sav", kMaxSaveFileSize, &good));
    CheckedSave save;
    ASSERT_EQ(CheckSaveBytes(good, &save), SaveCheck::Ok);
    // The object data: "ZSAV", version, flags, time, client count, object
    // count, then each client's flags and player, then the objects, each
    // starting with its saved handle.
    const size_t at = save.m_nObjectsAt;
    ASSERT_EQ(std::memcmp(good.data() + at, "ZSAV", 4), 0);
    const uint32_t nClients = BytesU32(good, at + 16);
    ASSERT_EQ(nClients, 1u);
    const size_t clientPlayerAt = at + 28;
    const size_t firstObjectAt = at + 24 + 8 * nClients;
    const uint32_t hSavedPlayer = BytesU32(good, clientPlayerAt);
    ASSERT_NE(BytesU32(good, firstObjectAt), hSavedPlayer) << "the player is not the first object";

    const ObjHandle hPlayer = Player()->m_hObject;
    const uint32_t hFirstObject = BytesU32(good, firstObjectAt);
    const struct {
        const char* sWhat;
        size_t nAt;
        uint32_t nValue;
        std::string sReason;  // what the console says
    } cases[] = {
        {"the first object under the player's saved handle", firstObjectAt, hSavedPlayer,
         "CheckObjectStream: saved handle " + std::to_string(hSavedPlayer) + " repeats"},
        {"the client's player not in the stream", clientPlayerAt, 0x7FFFFFF0u,
         "CheckObjectStream: a client links to saved handle 2147483632, which is not in the "
         "stream"},
        // The stream holds together, but the client would take over an
        // object that is not a player.
        {"the client's entry naming the first object", clientPlayerAt, hFirstObject,
         "' as the client's player"},
    };
    size_t nRefused = Count(SMSG_LOAD_ERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        std::vector<uint8_t> b = good;
        PutBytesU32(b, c.nAt, c.nValue);
        PutBytesU32(b, kSaveChecksumOffset, SaveChecksum(b.data(), b.size(), true));
        m_Engine.Utility()->RemoveDiskFile("Save\\bad.sav");
        ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\bad.sav", b));
        m_Engine.ClearConsoleLines();
        Send(CMSG_LOAD_GAME, {3, 0, 'b', 'a', 'd'});
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), ++nRefused);
        EXPECT_TRUE(m_Engine.ConsoleHas(c.sReason));
        EXPECT_EQ(Count(SMSG_GAME_LOADED), 0u);
        ASSERT_NE(Player(), nullptr);
        EXPECT_EQ(Player()->m_hObject, hPlayer) << "the running world is the same";
        Run(4);
        ASSERT_NE(Player(), nullptr);
    }
    // The saved game itself loads.
    Send(CMSG_LOAD_GAME, {4, 0, 'r', 'u', 'n', '2'});
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), nRefused);
}

// A real saved game (the gun drawn, the figure in front) whose client entry
// names another object of its stream, or whose player record is retyped as
// the network player: each load is refused before the running world
// changes, and the player plays on with its gun.
TEST_F(HandItemsTest, AClientEntryNamingAnythingButTheGamesPlayerClassIsRefused)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    Send(CMSG_HAND_ITEM, {ITEM_GUN});
    ASSERT_TRUE(RunUntil([&] { return HeldWeapon() != nullptr && CurrentType() == PLAYERSTATE_IDLE; }));
    // The objects of the world, each saved under its handle: the active
    // ones, then those asleep.
    std::vector<ObjHandle> order;
    for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
        order.push_back(h);
    for (ObjHandle h = m_Engine.NextInactiveObject(0); h; h = m_Engine.NextInactiveObject(h))
        order.push_back(h);
    SaveAs("real");
    Run(1);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\real.sav", kMaxSaveFileSize, &good));
    CheckedSave save;
    ASSERT_EQ(CheckSaveBytes(good, &save), SaveCheck::Ok);
    const size_t at = save.m_nObjectsAt;
    ASSERT_EQ(BytesU32(good, at + 16), 1u);            // one client
    ASSERT_EQ(BytesU32(good, at + 20), order.size());  // every object of the world
    ASSERT_GE(order.size(), 5u);
    const size_t clientPlayerAt = at + 28;
    const ObjHandle hPlayer = p->m_hObject, hFigure = Figure()->m_hObject;
    ASSERT_EQ(BytesU32(good, clientPlayerAt), hPlayer);

    // The player's record retyped: its saved handle, then its class name.
    auto retyped = [&](const std::string& sClass) {
        std::vector<uint8_t> b = good;
        std::vector<uint8_t> was(4 + 2 + 7);
        PutBytesU32(was, 0, hPlayer);
        was[4] = 7;
        std::memcpy(&was[6], "CPlayer", 7);
        const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(at + 36), b.end(),
                                    was.begin(), was.end());
        if (it == b.end())
            return std::vector<uint8_t>();
        std::vector<uint8_t> name = {static_cast<uint8_t>(sClass.size()), 0};
        name.insert(name.end(), sClass.begin(), sClass.end());
        const auto nameAt = it + 4;
        b.insert(b.erase(nameAt, nameAt + 9), name.begin(), name.end());
        return b;
    };
    auto naming = [&](size_t nIndex) {
        std::vector<uint8_t> b = good;
        PutBytesU32(b, clientPlayerAt, order[nIndex]);
        return b;
    };
    // Not the player: an index of the order whose object is another.
    auto other = [&](size_t n) { return order[n] == hPlayer ? n - 1 : n; };
    const struct {
        std::string sWhat;
        std::vector<uint8_t> bytes;
        std::string sClass;  // the class the console names
    } cases[] = {
        {"the second object", naming(other(1)), m_Engine.GetClassName(m_Engine.GetClassOf(order[other(1)]))},
        {"an object in the middle", naming(other(order.size() / 2)),
         m_Engine.GetClassName(m_Engine.GetClassOf(order[other(order.size() / 2)]))},
        {"the last object", naming(other(order.size() - 1)),
         m_Engine.GetClassName(m_Engine.GetClassOf(order[other(order.size() - 1)]))},
        {"the figure", naming(static_cast<size_t>(
                           std::find(order.begin(), order.end(), hFigure) - order.begin())),
         "CIdleObject"},
        {"the player retyped as the network player", retyped("CNetPlayer"), "CNetPlayer"},
    };
    size_t nRefused = Count(SMSG_LOAD_ERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        ASSERT_FALSE(c.bytes.empty());
        std::vector<uint8_t> b = c.bytes;
        PutBytesU32(b, kSaveChecksumOffset, SaveChecksum(b.data(), b.size(), true));
        m_Engine.Utility()->RemoveDiskFile("Save\\bad.sav");
        ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\bad.sav", b));
        m_Engine.ClearConsoleLines();
        LoadFrom("bad");
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), ++nRefused);
        EXPECT_TRUE(m_Engine.ConsoleHas("LoadGame Error: 'Save\\bad.sav' names an object of class '" +
                                        c.sClass + "' as the client's player, not a 'CPlayer'"));
        EXPECT_EQ(Count(SMSG_GAME_LOADED), 0u);
        ASSERT_NE(Player(), nullptr);
        EXPECT_EQ(Player()->m_hObject, hPlayer) << "the running world is the same";
        EXPECT_NE(HeldWeapon(), nullptr);
    }
    // The player plays on: its shot hurts the figure.
    std::vector<uint8_t> fire = {4, 0, 0};
    fire.resize(3 + 4 + 12, 0);
    std::memcpy(&fire[3], &hFigure, 4);
    Send(CMSG_PLAYER_ACTION, fire);
    ASSERT_TRUE(RunUntil([&] { return !Shots().empty(); }));
    EXPECT_FLOAT_EQ(Figure()->m_Damage.GetHealth(), 50.0f);
}

// The game's random generator goes on after a load from where it stood at
// the save: the draws that follow the load are those the unsaved game made
// after the save. A save made before the generator's field (zero there)
// still loads; a field this game never writes is refused with its reason.
TEST_F(PlayerUpdateTest, RandomDrawsAfterALoadAreThoseOfTheUnsavedGame)
{
    ASSERT_NE(Ready(), nullptr);
    for (int i = 0; i < 5; ++i)
        crt::Rand();  // the game has drawn since the world's start
    SaveAs("dice");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<int> unsaved, loaded;
    for (int i = 0; i < 8; ++i)
        unsaved.push_back(crt::Rand());
    Send(CMSG_LOAD_GAME, {4, 0, 'd', 'i', 'c', 'e'});
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    for (int i = 0; i < 8; ++i)
        loaded.push_back(crt::Rand());
    EXPECT_EQ(loaded, unsaved);

    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\dice.sav", kMaxSaveFileSize, &good));
    const struct {
        const char* sWhat;
        uint32_t nMark, nState;
        bool bLoads;
    } cases[] = {
        {"a save made before the field", 0, 0, true},
        {"a mark this game does not write", 0x12345678u, 7, false},
        {"no mark but a state", 0, 7, false},
    };
    size_t nLoaded = Count(SMSG_GAME_LOADED), nRefused = Count(SMSG_LOAD_ERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        std::vector<uint8_t> b = good;
        PutBytesU32(b, kSaveRandomMarkOffset, c.nMark);
        PutBytesU32(b, kSaveRandomStateOffset, c.nState);
        PutBytesU32(b, kSaveChecksumOffset, SaveChecksum(b.data(), b.size(), true));
        m_Engine.Utility()->RemoveDiskFile("Save\\other.sav");
        ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\other.sav", b));
        m_Engine.ClearConsoleLines();
        Send(CMSG_LOAD_GAME, {5, 0, 'o', 't', 'h', 'e', 'r'});
        EXPECT_EQ(Count(SMSG_GAME_LOADED), c.bLoads ? ++nLoaded : nLoaded);
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), c.bLoads ? nRefused : ++nRefused);
        if (!c.bLoads) {
            EXPECT_TRUE(m_Engine.ConsoleHas("LoadGame Error: 'Save\\other.sav' is damaged: its "
                                            "random generator field holds no state this game "
                                            "wrote"));
        }
        Run(2);
    }
}

// A game saved while the client's join is still under way (its player made,
// not yet placed) restores that player, and the join places it at the
// start point as a new one, on the floor.
TEST_F(PlayerUpdateTest, AGameSavedBeforeTheJoinPlacedItsPlayerPlacesItAtTheStart)
{
    const char kAside[] = "bounds -3000 -100 -3000 3000 2000 3000\n"
                          "box 200 -10 200 800 0 800\n"
                          "object GameStartPoint\nName A\nPos 500 40 500\nend\n";
    WriteText(DeployDir() / "run" / "aside.dat", kAside);
    ASSERT_TRUE(CreateShell(0));
    ASSERT_EQ(m_Engine.LoadWorldText("aside", kAside), 0u);
    ASSERT_EQ(m_Engine.StartLevel(), 0u);
    m_pShell->m_sWorldName = "aside";
    m_hClient = m_Engine.ConnectClient();
    m_pClient = std::make_unique<TestClient>(m_Engine, m_hClient);
    m_pClient->m_Known = m_pClient->m_Setup = {"MainBolt"};
    m_pClient->m_nDeckCount = 1;
    // The client holds back its answer to ACCEPTED: its player is made, not
    // placed, when the game is saved; it answers before the load.
    m_pClient->m_bAnswer = false;
    ASSERT_TRUE(RunUntil([&] { return Player() != nullptr; }, 20));
    SaveAs("early");
    Run(1);
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    ASSERT_FALSE(m_pClient->m_bReady) << "the join is still under way";
    m_pClient->m_bAnswer = true;
    m_pClient->AnswerWithHello();
    LoadFrom("early");
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    ASSERT_TRUE(RunUntil([&] { return m_pClient->m_bReady; }, 200));
    Run(20);
    CPlayer* p = Player();
    ASSERT_NE(p, nullptr);
    const Vector v = PositionOf(p->m_hObject);
    EXPECT_NEAR(v.x, 500.0f, 1.0f);
    EXPECT_NEAR(v.z, 500.0f, 1.0f);
    EXPECT_GT(v.y, -1.0f) << "the player falls";
}

}  // namespace
}  // namespace shell_test
