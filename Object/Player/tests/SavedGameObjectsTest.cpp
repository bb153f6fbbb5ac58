// A saved game whose object data does not hold together, loaded through the
// shell: the load is refused before anything is made from it, the console
// names why, and the running game goes on as it was.
#include "Framework/CommandMgr.h"
#include "Player/Player.h"
#include "Shell/SaveFiles.h"
#include "tests/ShellTestWorld.h"
#include "Player/tests/HandItemsWorld.h"
#include "tests/MessageBytes.h"
#include "runtime/CrtRandom.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace shell_test {
namespace {

class SavedGameTest : public PlayerUpdateTest {
protected:
    // The game saved under the name (one save more) and its file read back
    // and checked whole.
    std::vector<uint8_t> SaveAndCheck(const char* sName, CheckedSave* pSave)
    {
        const size_t nSaved = Count(SMSG_GAME_SAVED);
        SaveAs(sName);
        EXPECT_EQ(Count(SMSG_GAME_SAVED), nSaved + 1);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadDiskFile(&m_Engine, ("Save\\" + std::string(sName) + ".sav").c_str(),
                                 kMaxSaveFileSize, &bytes));
        EXPECT_EQ(CheckSaveBytes(bytes, pSave), SaveCheck::Ok);
        return bytes;
    }
    // The saved game with the word at nAt replaced (checksum stamped) is
    // loaded as "bad": refused with the console text, before the running
    // world (its player) changes. Without a player (an earlier load that
    // went through took it) the test fails here; callers stop on it.
    void ExpectRefused(std::vector<uint8_t> b, size_t nAt, uint32_t nValue,
                       const std::string& sConsole)
    {
        ASSERT_NE(Player(), nullptr) << "no player before the load";
        const ObjHandle hPlayer = Player()->m_hObject;
        const size_t nRefused = Count(SMSG_LOAD_ERROR), nLoaded = Count(SMSG_GAME_LOADED);
        PutBytesU32(b, nAt, nValue);
        PutBytesU32(b, kSaveChecksumOffset, SaveChecksum(b.data(), b.size(), true));
        m_Engine.Utility()->RemoveDiskFile("Save\\bad.sav");
        ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\bad.sav", b));
        m_Engine.ClearConsoleLines();
        Send(CMSG_LOAD_GAME, {3, 0, 'b', 'a', 'd'});
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), nRefused + 1);
        EXPECT_TRUE(m_Engine.ConsoleHas(sConsole));
        EXPECT_EQ(Count(SMSG_GAME_LOADED), nLoaded);
        ASSERT_NE(Player(), nullptr);
        EXPECT_EQ(Player()->m_hObject, hPlayer) << "the running world is the same";
    }
};

TEST_F(SavedGameTest, SavedObjectsWhoseHandlesDoNotHoldTogetherAreRefused)
{
    ASSERT_NE(Ready(), nullptr);
    CheckedSave save;
    const std::vector<uint8_t> good = SaveAndCheck("run2", &save);
    ASSERT_FALSE(HasFailure());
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
    const size_t nRefused = Count(SMSG_LOAD_ERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(good, c.nAt, c.nValue, c.sReason));
        Run(4);
        ASSERT_NE(Player(), nullptr);
    }
    // The saved game itself loads.
    Send(CMSG_LOAD_GAME, {4, 0, 'r', 'u', 'n', '2'});
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), nRefused + std::size(cases));
}

// The delayed commands are saved whole whatever they take (100 commands of
// about 590 characters take more than the 56,400 bytes of the message they
// were written into), and load back as they were; a text they cannot hold
// whole refuses the save with its reason and keeps the old file. A load
// refuses a commands' block whose commands run past its length.
TEST_F(SavedGameTest, DelayedCommandsAreSavedWholeOrTheSaveIsRefused)
{
    ASSERT_NE(Ready(), nullptr);
    CCommandMgr* pCmds = CCommandMgr::GetInstance();
    ASSERT_NE(pCmds, nullptr);
    const auto commands = [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < CCommandMgr::kNumPendingCmds; ++i)
            texts.push_back(pCmds->GetPendingCmd(i).sCommand);
        return texts;
    };
    CCommandMgr::ProcessCmd(nullptr, "DELAY 500 (MSG nobody small)", -1);
    CheckedSave save;
    const std::vector<uint8_t> small = SaveAndCheck("small", &save);
    for (int i = 1; i < CCommandMgr::kNumPendingCmds; ++i)
        CCommandMgr::ProcessCmd(
            nullptr,
            ("DELAY 500 (MSG nobody" + std::to_string(i) + " " + std::string(560, 'X') + ")")
                .c_str(),
            -1);
    ASSERT_EQ(pCmds->CountPendingCmds(), CCommandMgr::kNumPendingCmds);
    const std::vector<std::string> saved = commands();
    const std::vector<uint8_t> big = SaveAndCheck("big", &save);
    ASSERT_FALSE(HasFailure());
    EXPECT_GT(save.m_Commands.size(), 56400u);
    pCmds->ClearPendingCmds();
    LoadFrom("big");
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
    EXPECT_EQ(commands(), saved);

    // A held text longer than a message text: the save is refused, the
    // old file kept.
    // The frame's command work spent (each level of MSG to two names runs
    // the one inside it twice), so the next text is held.
    const std::string sName = m_Engine.GetNameOf(Player()->m_hObject);
    std::string sWork = "MSG (" + sName + " " + sName + ") ON";
    for (int i = 1; i < 24; ++i)
        sWork = "MSG (" + sName + " " + sName + ") (" + sWork + ")";
    CCommandMgr::ProcessCmd(nullptr, sWork.c_str(), -1);
    ASSERT_EQ(CCommandMgr::FrameWorkLeft(), 0);
    // As long as the held texts may be, one more than a message text holds.
    std::string sLong = "MSG nobody ";
    sLong.resize(CCommandMgr::kMaxHeldChars, 'L');
    ASSERT_GT(sLong.size(), CCommandMgr::kMaxSavedText);
    CCommandMgr::ProcessCmd(nullptr, sLong.c_str(), -1);
    ASSERT_EQ(pCmds->CountHeldTexts(), 1u);
    const size_t nSaved = Count(SMSG_GAME_SAVED);
    m_Engine.ClearConsoleLines();
    SaveAs("big");
    EXPECT_EQ(Count(SMSG_GAME_SAVED), nSaved);
    EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame Error: 'Save\\big.sav' is not saved, the old file "
                                    "is kept: its " +
                                    std::to_string(pCmds->SavedSize()) +
                                    " bytes of delayed commands could not be written whole "
                                    "(held text 1 holds 65536 characters, more than the 65535 "
                                    "a saved text holds)"));
    std::vector<uint8_t> kept;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\big.sav", kMaxSaveFileSize, &kept));
    EXPECT_EQ(kept, big);
    Run(2);

    // A block whose first command's text runs past the block's end.
    ExpectRefused(small, kSaveHeaderSize + 4 + BytesU32(small, kSaveHeaderSize) + 4 + 24, 0xFFFF,
                  "LoadGame Error: 'Save\\bad.sav' is damaged: its block of delayed commands "
                  "does not end where its length says");
}

// The delayed commands take at most 8 MiB with the generator's state after
// them, in a save and in a load alike: commands of 8,388,600 bytes are saved
// and load, one byte more refuses the save (the old file kept); a load
// refuses a block of commands of 8 MiB without the state (a save could not
// write it back), and a block of more than 8 MiB.
TEST_F(SavedGameTest, TheDelayedCommandsBoundIsTheSameForASaveAndALoad)
{
    ASSERT_NE(Ready(), nullptr);
    CCommandMgr* pCmds = CCommandMgr::GetInstance();
    ASSERT_NE(pCmds, nullptr);
    // Every slot taken, its texts as long as makes the stored form nBytes.
    const auto fill = [&](size_t nBytes) {
        pCmds->ClearPendingCmds();
        DelayedCmd cmd;
        cmd.fDelay = 500.0f;
        cmd.sCommand = "MSG nobody x";
        size_t nLeft = nBytes - pCmds->SavedSize() -
                       CCommandMgr::kNumPendingCmds * cmd.sCommand.size();
        for (int i = 0; i < CCommandMgr::kNumPendingCmds; ++i) {
            const size_t nHere = nLeft / static_cast<size_t>(CCommandMgr::kNumPendingCmds - i);
            cmd.sId.assign(std::min<size_t>(nHere, CCommandMgr::kMaxSavedText), 'i');
            cmd.sObjectName.assign(nHere - cmd.sId.size(), 'o');
            nLeft -= nHere;
            pCmds->AddDelayedCmd(cmd, -1);
        }
        return pCmds->SavedSize();
    };
    ASSERT_EQ(fill(kMaxSavedCommandsPart), kMaxSavedCommandsPart);
    CheckedSave save;
    const std::vector<uint8_t> edge = SaveAndCheck("edge", &save);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(save.m_Commands.size(), kMaxSaveCommandsSize);
    pCmds->ClearPendingCmds();
    LoadFrom("edge");
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
    EXPECT_EQ(pCmds->SavedSize(), kMaxSavedCommandsPart);

    ASSERT_EQ(fill(kMaxSavedCommandsPart + 1), kMaxSavedCommandsPart + 1);
    const size_t nSaved = Count(SMSG_GAME_SAVED);
    m_Engine.ClearConsoleLines();
    SaveAs("edge");
    EXPECT_EQ(Count(SMSG_GAME_SAVED), nSaved);
    EXPECT_TRUE(m_Engine.ConsoleHas(
        "SaveGame Error: 'Save\\edge.sav' is not saved, the old file is kept: its 8388601 "
        "bytes of delayed commands are more than the 8388600 a saved game holds"));
    std::vector<uint8_t> kept;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\edge.sav", kMaxSaveFileSize, &kept));
    EXPECT_EQ(kept, edge);
    pCmds->ClearPendingCmds();
    Run(2);

    // The commands' block: its length after the client data's block.
    const size_t nLengthAt = kSaveHeaderSize + 4 + BytesU32(edge, kSaveHeaderSize);
    const size_t nEnd = nLengthAt + 4 + BytesU32(edge, nLengthAt);
    // The held texts' count (0) and the generator's state (12 bytes) made
    // one held text of two texts: commands of 8 MiB and no state.
    std::vector<uint8_t> noState = edge;
    const uint8_t held[12] = {1, 0, 0, 0, 2, 0, 'a', 'b', 2, 0, 'c', 'd'};
    std::copy(std::begin(held), std::end(held),
              noState.begin() + static_cast<std::ptrdiff_t>(nEnd - 12));
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(
        noState, nLengthAt, kMaxSaveCommandsSize,
        "LoadGame Error: 'Save\\bad.sav' is damaged: its delayed commands take 8388608 "
        "bytes, more than the 8388600 a saved game holds"));
    // A block one byte longer than 8 MiB.
    std::vector<uint8_t> longer = edge;
    longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(nEnd), 0);
    ExpectRefused(longer, nLengthAt, kMaxSaveCommandsSize + 1,
                  "LoadGame Error: 'Save\\bad.sav' is damaged: its block of delayed commands "
                  "holds 8388609 bytes, more than the 8388608 a saved game holds");
}

// A saved game whose clock is not a time a world runs on (not a number,
// below 0, at or past 2^20 s) or whose object stands at a place or turns by
// a rotation that is not a finite number is refused before the running
// world changes, the reason said on the load's own refusal line;
// the game goes on as it was.
TEST_F(SavedGameTest, SavedNumbersAWorldCannotRunOnAreRefusedWithTheirReason)
{
    ASSERT_NE(Ready(), nullptr);
    CheckedSave save;
    const std::vector<uint8_t> good = SaveAndCheck("clock", &save);
    ASSERT_FALSE(HasFailure());
    const size_t at = save.m_nObjectsAt;
    const size_t timeAt = at + 12;
    // The first object: handle, class name (uint16 length + characters),
    // type, container code, three flag words, then its position and (after
    // scale and half size) its rotation.
    const size_t firstObjectAt = at + 24 + 8 * BytesU32(good, at + 16);
    const size_t nClassLength = good[firstObjectAt + 4] | good[firstObjectAt + 5] << 8;
    const std::string sClass(good.begin() + static_cast<std::ptrdiff_t>(firstObjectAt + 6),
                             good.begin() +
                                 static_cast<std::ptrdiff_t>(firstObjectAt + 6 + nClassLength));
    const size_t posAt = firstObjectAt + 6 + nClassLength + 16;
    const size_t rotAt = posAt + 36;
    const auto bits = [](float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        return v;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string sObject = " of object 1 (class '" + sClass + "') is not a finite number";
    const struct {
        const char* sWhat;
        size_t nAt;
        float fValue;
        std::string sReason;
    } cases[] = {
        {"time inf", timeAt, inf, "the game time inf s is not a number of seconds"},
        {"time nan", timeAt, nan, "the game time nan s is not a number of seconds"},
        {"time below 0", timeAt, -2.5f, "the game time -2.5 s is not a number of seconds"},
        {"time 2^20 s", timeAt, 1048576.0f, "the game time 1.04858e+06 s is not a number"},
        {"time 1e30", timeAt, 1e30f, "the game time 1e+30 s is not a number of seconds"},
        {"position nan", posAt, nan, "the position" + sObject},
        {"position inf", posAt + 8, -inf, "the position" + sObject},
        {"rotation nan", rotAt + 12, nan, "the rotation" + sObject},
    };
    const size_t nRefused = Count(SMSG_LOAD_ERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        ASSERT_NO_FATAL_FAILURE(
            ExpectRefused(good, c.nAt, bits(c.fValue), "CheckObjectStream: " + c.sReason));
        // The refusal's own line carries the reason too.
        EXPECT_TRUE(m_Engine.ConsoleHas(
            "LoadGame Error: 'Save\\bad.sav' is damaged: its saved objects do not hold together (" +
            c.sReason));
        Run(2);
    }
    // A clock just below the bound loads.
    std::vector<uint8_t> b = good;
    PutBytesU32(b, timeAt, bits(1048575.0f));
    PutBytesU32(b, kSaveChecksumOffset, SaveChecksum(b.data(), b.size(), true));
    ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\late.sav", b));
    LoadFrom("late");
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), nRefused + std::size(cases));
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
// after the save. The state follows the delayed commands in their block; the
// header's bytes 540-935 stay zero, as the saved-game format fixes them. A
// save made before the field still loads, one of the build before (the
// state in the header) loads with its state and is saved again the new way;
// a field this game never writes is refused with its reason.
TEST_F(PlayerUpdateTest, RandomDrawsAfterALoadAreThoseOfTheUnsavedGame)
{
    ASSERT_NE(Ready(), nullptr);
    for (int i = 0; i < 5; ++i)
        crt::Rand();  // the game has drawn since the world's start
    const uint32_t nState = crt::GlobalRandom().State();
    SaveAs("dice");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<int> unsaved;
    for (int i = 0; i < 8; ++i)
        unsaved.push_back(crt::Rand());
    Send(CMSG_LOAD_GAME, {4, 0, 'd', 'i', 'c', 'e'});
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    std::vector<int> loaded;
    for (int i = 0; i < 8; ++i)
        loaded.push_back(crt::Rand());
    EXPECT_EQ(loaded, unsaved);

    // The header's tail is zero; the commands block ends with the mark and
    // the state.
    const auto commandsEnd = [](const std::vector<uint8_t>& b) {
        const size_t nCmdsAt = kSaveHeaderSize + 4 + BytesU32(b, kSaveHeaderSize);
        return std::make_pair(nCmdsAt, nCmdsAt + 4 + BytesU32(b, nCmdsAt));
    };
    const auto savedTheNewWay = [&](const std::vector<uint8_t>& b) {
        const auto [nCmdsAt, nCmdsEnd] = commandsEnd(b);
        return b.size() > nCmdsEnd && nCmdsEnd - nCmdsAt - 4 >= kSaveRandomSize &&
               std::all_of(b.begin() + 540, b.begin() + kSaveHeaderSize,
                           [](uint8_t n) { return n == 0; }) &&
               BytesU32(b, nCmdsEnd - 8) == kSaveRandomMark && BytesU32(b, nCmdsEnd - 4) == nState;
    };
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\dice.sav", kMaxSaveFileSize, &good));
    EXPECT_TRUE(savedTheNewWay(good));
    const size_t nCmdsAt = commandsEnd(good).first, nCmdsEnd = commandsEnd(good).second;

    // The file with its commands block ending in the given bytes (in place
    // of the mark and the state) and the header's mark and state.
    const auto variant = [&](const std::vector<uint8_t>& tail, uint32_t nHeaderMark,
                             uint32_t nHeaderState) {
        std::vector<uint8_t> b(good.begin(),
                               good.begin() + static_cast<std::ptrdiff_t>(nCmdsEnd - 8));
        b.insert(b.end(), tail.begin(), tail.end());
        b.insert(b.end(), good.begin() + static_cast<std::ptrdiff_t>(nCmdsEnd), good.end());
        PutBytesU32(b, nCmdsAt, BytesU32(good, nCmdsAt) - 8 + static_cast<uint32_t>(tail.size()));
        PutBytesU32(b, kSaveRandomMarkOffset, nHeaderMark);
        PutBytesU32(b, kSaveRandomStateOffset, nHeaderState);
        PutBytesU32(b, kSaveChecksumOffset, SaveChecksum(b.data(), b.size(), true));
        return b;
    };
    std::vector<uint8_t> ownTail(good.begin() + static_cast<std::ptrdiff_t>(nCmdsEnd - 8),
                                 good.begin() + static_cast<std::ptrdiff_t>(nCmdsEnd));
    std::vector<uint8_t> otherMark = ownTail, moreAfter = ownTail;
    moreAfter.insert(moreAfter.end(), 4, 0);
    otherMark[0] ^= 0x20;
    const struct {
        const char* sWhat;
        std::vector<uint8_t> file;
        bool bLoads;
        bool bSavedState;  // the draws after the load are the unsaved game's
    } cases[] = {
        {"a save made before the field", variant({}, 0, 0), true, false},
        {"a save of the build before, its state in the header",
         variant({}, kSaveRandomMark, nState), true, true},
        {"a mark this game does not write", variant(otherMark, 0, 0), false, false},
        {"a state without its mark", variant({ownTail.begin() + 4, ownTail.end()}, 0, 0), false,
         false},
        {"more after the state", variant(moreAfter, 0, 0), false, false},
        {"the state in the header and the block", variant(ownTail, kSaveRandomMark, nState), false,
         false},
        {"a header mark this game does not write", variant({}, 0x12345678u, 7), false, false},
        {"no header mark but a state", variant({}, 0, 7), false, false},
    };
    size_t nLoaded = Count(SMSG_GAME_LOADED), nRefused = Count(SMSG_LOAD_ERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        m_Engine.Utility()->RemoveDiskFile("Save\\other.sav");
        ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\other.sav", c.file));
        m_Engine.ClearConsoleLines();
        crt::GlobalRandom().Seed(12345);
        Send(CMSG_LOAD_GAME, {5, 0, 'o', 't', 'h', 'e', 'r'});
        EXPECT_EQ(Count(SMSG_GAME_LOADED), c.bLoads ? ++nLoaded : nLoaded);
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), c.bLoads ? nRefused : ++nRefused);
        if (!c.bLoads) {
            EXPECT_TRUE(m_Engine.ConsoleHas("LoadGame Error: 'Save\\other.sav' is damaged: its "
                                            "random generator field holds no state this game "
                                            "wrote"));
        } else {
            std::vector<int> draws;
            for (int i = 0; i < 8; ++i)
                draws.push_back(crt::Rand());
            EXPECT_EQ(draws == unsaved, c.bSavedState);
        }
        Run(2);
    }
    // The save of the build before, loaded, is saved the new way.
    m_Engine.Utility()->RemoveDiskFile("Save\\other.sav");
    ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\other.sav", variant({}, kSaveRandomMark, nState)));
    Send(CMSG_LOAD_GAME, {5, 0, 'o', 't', 'h', 'e', 'r'});
    ASSERT_EQ(Count(SMSG_GAME_LOADED), ++nLoaded);
    ASSERT_EQ(crt::GlobalRandom().State(), nState);
    SaveAs("again");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 2u);
    std::vector<uint8_t> again;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\again.sav", kMaxSaveFileSize, &again));
    EXPECT_TRUE(savedTheNewWay(again));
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
