// The player's rules on the game clock (Kesmir regeneration, insanity), the
// bytes of the client-state report per mask bit, the level statistics, and
// saved games with and without the restart block and with a player record
// refused after the level load.
#include "Framework/ObjectMsgs.h"
#include "Player/tests/PlayerUpdateWorld.h"
#include "Shell/SaveFiles.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace shell_test {
namespace {

class PlayerRules : public PlayerUpdateTest {
protected:
    // A saved game "run1" of the running world -> its bytes.
    std::vector<uint8_t> SaveRun1()
    {
        Send(CMSG_SAVE_GAME, {4, 0, 'r', 'u', 'n', '1', 0, 0, 0, 0, 0, 0});
        std::vector<uint8_t> file;
        ReadDiskFile(&m_Engine, "Save\\run1.sav", kMaxSaveFileSize, &file);
        return file;
    }
};

TEST_F(PlayerRules, KesmirRegeneratesOnePointPerRegenTimeUpToItsValue)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->m_Damage.SetMaxKesmir(100.0f);
    p->m_fKesmirRegenVal = 12.0f;
    p->m_fKesmirRegenTime = 0.5f;
    p->m_KesmirTimer.Start(0.0f);
    p->m_Damage.SetKesmir(10.0f, 0, false);
    Run(1);
    EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), 11.0f);  // at once, then every half second
    Run(8);
    EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), 11.0f);
    Run(2);
    EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), 12.0f);
    Run(40);
    EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), 12.0f);  // not past the regen value
}

TEST_F(PlayerRules, AnInsanePlayerWaitsOutTheDelayThenTradesHealthForKesmir)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->m_Damage.SetMaxHealth(300.0f);
    p->m_Damage.SetHealth(200.0f, 0, false);
    p->m_Damage.SetKesmir(0.0f, 0, false);
    p->m_fKesmirRejuvVal = 5.0f;
    p->m_fKesmirRejuvTime = 0.5f;
    p->m_fKesmirRegenVal = 0.0f;  // no regeneration in the way
    p->SetStatus(PLAYERSTATUS_INSANE);
    p->m_InsaneTimer.Start(1.0f);
    p->m_KesmirTimer.Start(0.0f);
    Run(18);  // 0.9 s: still within the delay
    EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), 0.0f);
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 200.0f);
    EXPECT_TRUE(p->HasStatus(PLAYERSTATUS_INSANE));
    Run(4);
    EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), 5.0f);
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 195.0f);
    EXPECT_FALSE(p->HasStatus(PLAYERSTATUS_INSANE));
}

TEST_F(PlayerRules, TheStateReportCarriesWhatEachMaskBitNames)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->SendPlayerState();  // nothing left to report
    p->LockControls();
    p->SendPlayerState();
    const Vector vPos = PositionOf(p->m_hObject);
    const Vector* pDir = p->m_Motion.GetDirection();
    struct Case {
        uint8_t nBit;
        uint8_t nMask;  // what goes out: new speeds send the position too
        size_t nSize;   // frame dword + mask byte + the fields
    } cases[] = {
        {PLAYERDIRTY_POSITION, PLAYERDIRTY_POSITION, 5 + 12 + 1},
        {PLAYERDIRTY_SPEEDS, PLAYERDIRTY_SPEEDS | PLAYERDIRTY_POSITION,
         5 + 4 + 4 + 1 + 12 + 12 + 1},
        {PLAYERDIRTY_STATUS, PLAYERDIRTY_STATUS, 5 + 1 + 4},
        {PLAYERDIRTY_LOCK, PLAYERDIRTY_LOCK, 5 + 1},
        {PLAYERDIRTY_LOCKFLAG, PLAYERDIRTY_LOCKFLAG, 5 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.nBit));
        m_Engine.ClearCaptures();
        p->m_nDirty = c.nBit;
        p->SendPlayerState();
        const auto sent = Sent(SMSG_PLAYER_STATE);
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<uint8_t>& d = sent[0].m_Data;
        ASSERT_EQ(d.size(), c.nSize);
        uint32_t nFrame = 0;
        std::memcpy(&nFrame, d.data(), 4);
        EXPECT_EQ(nFrame, static_cast<uint32_t>(m_pShell->GetFrame()));
        EXPECT_EQ(d[4], c.nMask);
        float f[3];
        switch (c.nBit) {
        case PLAYERDIRTY_POSITION:
            std::memcpy(f, &d[5], 12);
            EXPECT_FLOAT_EQ(f[0], vPos.x);
            EXPECT_FLOAT_EQ(f[1], vPos.y);
            EXPECT_FLOAT_EQ(f[2], vPos.z);
            EXPECT_EQ(d[17], HeadingByte(pDir->x, pDir->z));
            break;
        case PLAYERDIRTY_SPEEDS:
            std::memcpy(f, &d[5], 8);
            EXPECT_FLOAT_EQ(f[0], p->GetRunSpeed());
            EXPECT_FLOAT_EQ(f[1], p->GetWalkSpeed());
            EXPECT_EQ(d[13], p->m_nSelectedItem);
            std::memcpy(f, &d[26], 12);  // then the position
            EXPECT_FLOAT_EQ(f[2], vPos.z);
            break;
        case PLAYERDIRTY_STATUS: {
            uint32_t dwFlags = 0;
            std::memcpy(&dwFlags, &d[6], 4);
            EXPECT_EQ(dwFlags, m_Engine.GetObjFlags(p->m_hObject));
            break;
        }
        case PLAYERDIRTY_LOCK: EXPECT_EQ(d[5], 1); break;  // locked above
        default: EXPECT_EQ(d[5], static_cast<uint8_t>(p->m_bLockedSent)); break;
        }
    }
    p->UnlockControls();
}

TEST_F(PlayerRules, LevelStatsTakeTheLevelsSectionAndTheTalentsOfEveryLevelUpToIt)
{
    // Level 2 is missing and level 3 skips Talent3: its Talent4 is not given.
    WriteFile(DeployDir() / "ServerButes.enc",
              Encipher(std::string(kServerButesText) +
                           "[Level1]\nHealth = 200\nKesmir = 90\nTalent1 = \"LOne\"\n"
                           "[Level3]\nHealth = 250\nKesmir = 80\nTalent1 = \"LThreeA\"\n"
                           "Talent2 = \"LThreeB\"\nTalent4 = \"LThreeD\"\n",
                       kTestKey));
    std::string sDefs;
    for (const char* s : {"MainBolt", "LOne", "LThreeA", "LThreeB", "LThreeD"})
        sDefs += spelltest::InPhase("PHASE_LENGTH 1.5\n", s);
    WriteFile(DeployDir() / "run" / "Talents" / "TALENTDEFS.ENC", Encipher(sDefs, kTestKey));
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    m_pShell->m_nStartLevel = 3;
    m_Engine.ClearCaptures();
    p->ApplyLevelStats();
    EXPECT_FLOAT_EQ(p->m_Damage.GetMaxHealth(), 250.0f);
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 250.0f);
    EXPECT_FLOAT_EQ(p->m_Damage.GetMaxKesmir(), 80.0f);
    EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), 80.0f);
    EXPECT_EQ(Sent(SMSG_CLEAR_TALENTS).size(), 1u);
    for (const char* s : {"LOne", "LThreeA", "LThreeB"})
        EXPECT_TRUE(PlayerTableHas(p->m_pClient->m_GivenTalents, s)) << s;
    EXPECT_FALSE(PlayerTableHas(p->m_pClient->m_GivenTalents, "LThreeD"));
    EXPECT_FALSE(PlayerTableHas(p->m_pClient->m_GivenTalents, "MainBolt"));  // cleared first
}

TEST_F(PlayerRules, ASaveCarriesTheRestartFileWhenThereIsOneAndLoadsEitherWay)
{
    for (const bool bRestart : {true, false}) {
        SCOPED_TRACE(bRestart);
        CPlayer* p = Ready();
        ASSERT_NE(p, nullptr);
        std::vector<uint8_t> restart;
        ASSERT_TRUE(m_pShell->SavePlayer("playerinit.sav"));
        ASSERT_TRUE(ReadDiskFile(&m_Engine, "playerinit.sav", kMaxSaveFileSize, &restart));
        if (!bRestart) {
            ASSERT_EQ(m_Engine.Utility()->RemoveDiskFile("playerinit.sav"), 0u);
        }
        const std::vector<uint8_t> file = SaveRun1();
        CheckedSave save;
        ASSERT_EQ(CheckSaveBytes(file, &save), SaveCheck::Ok);
        EXPECT_EQ(save.m_PlayerInit, bRestart ? restart : std::vector<uint8_t>());
        const Vector vSaved = PositionOf(p->m_hObject);
        m_Engine.PlaceObject(p->m_hObject, Vector{vSaved.x + 300.0f, vSaved.y, vSaved.z});
        m_Engine.ClearCaptures();
        Send(CMSG_LOAD_GAME, {4, 0, 'r', 'u', 'n', '1'});
        Run(10);
        EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), 0u);
        ASSERT_NE(Player(), nullptr);
        EXPECT_NEAR(PositionOf(Player()->m_hObject).x, vSaved.x, 1.0f);  // the restored one
        m_pClient.reset();
        m_Engine.RemoveClient(m_hClient);
        m_Engine.EndWorld();
        DeleteShell();
    }
}

TEST_F(PlayerRules, APlayerRecordRefusedAfterTheLevelLoadStartsTheLevelAgain)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    // A marker before the character name and the status length: the status
    // length is then made larger than any record allows, the file stays whole.
    p->m_sPhoneReminder = "PhoneReminderMarker";
    std::vector<uint8_t> file = SaveRun1();
    ASSERT_FALSE(file.empty());
    const std::string sMarker = "PhoneReminderMarker";
    const auto it = std::search(file.begin(), file.end(), sMarker.begin(), sMarker.end());
    ASSERT_NE(it, file.end());
    size_t at = static_cast<size_t>(it - file.begin()) + sMarker.size();
    at += 2 + (file[at] | file[at + 1] << 8);  // the character name
    for (int i = 0; i < 4; ++i)
        file[at + i] = 0xFF;
    for (int i = 0; i < 4; ++i)
        file[kSaveChecksumOffset + i] = 0;
    const uint32_t nSum = SaveChecksum(file.data(), file.size(), true);
    for (int i = 0; i < 4; ++i)
        file[kSaveChecksumOffset + i] = static_cast<uint8_t>(nSum >> (8 * i));
    ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\run1.sav", file));

    const Vector vStart = PositionOf(p->m_hObject);
    m_Engine.PlaceObject(p->m_hObject, Vector{vStart.x + 300.0f, vStart.y, vStart.z});
    m_Engine.ClearCaptures();
    m_Engine.ClearConsoleLines();
    Send(CMSG_LOAD_GAME, {4, 0, 'r', 'u', 'n', '1'});
    Run(10);
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), 1u);
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 0u);
    bool bDamaged = false, bNamed = false;
    for (const std::string& line : m_Engine.ConsoleLines()) {
        bDamaged = bDamaged || line.find("damaged player record") != std::string::npos;
        bNamed = bNamed || line.find("'CPlayer' refused its record") != std::string::npos;
    }
    EXPECT_TRUE(bDamaged);
    EXPECT_TRUE(bNamed);
    // The level runs again from its level file and the client has a fresh player at the start.
    EXPECT_NE(m_Engine.GetLevelObject(), 0u);
    CPlayer* pAgain = Player();
    ASSERT_NE(pAgain, nullptr);
    EXPECT_NEAR(PositionOf(pAgain->m_hObject).x, vStart.x, 1.0f);
    EXPECT_EQ(s_PlayerList.GetCount(), 1);
    // The client lists the new player's items once.
    EXPECT_EQ(m_pClient->m_Items, (std::vector<std::string>{"Phone", "Badge", "Gun"}));
}

}  // namespace
}  // namespace shell_test
