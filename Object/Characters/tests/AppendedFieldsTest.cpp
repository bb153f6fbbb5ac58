// Fields appended to a saved record after older builds wrote it without
// them: a vampire's life, the second Abel's pause, the Golgotham's open
// shield window, a SWAT member's line and gun step, the player's pending
// call, hand item, placement and shot still to come. One saved game holds
// each of them (but the placement and the shot) in a state other than its
// default; for each row the game is loaded with that object's appended
// bytes (and their links) cut from its record (as an older build wrote it),
// and the restored object must have the documented default, the load going
// ahead and no read running past the record's end.
// The same game loaded whole keeps every field.
#include "Characters/AIAbel2Brain.h"
#include "Characters/AIGolgotham.h"
#include "Characters/AIGolgothamBrain.h"
#include "Characters/AISwat.h"
#include "Characters/tests/AbelTestWorld.h"
#include "Characters/tests/ArenaTestData.h"
#include "Characters/tests/SquadTestWorld.h"
#include "Level/Brain.h"
#include "Level/Shield.h"
#include "Player/StateGun.h"
#include "Shell/SaveFiles.h"
#include "tests/MessageBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace chartest {
namespace {

// Where an object's data lies in a saved game's object stream.
struct RecordData {
    size_t nLengthAt = 0;  // its length word; the data follows
    uint32_t nLength = 0;
    std::vector<uint32_t> offsets;  // its links
};

// Walks the object records of the stream at `at` -> the data of the first
// object whose class or name is sKey; false when none is.
bool FindRecordData(const std::vector<uint8_t>& b, size_t at, const std::string& sKey,
                    RecordData* pOut)
{
    auto str = [&](size_t& p) {
        const size_t n = p + 2 <= b.size() ? (b[p] | b[p + 1] << 8) : 0;
        std::string s = p + 2 + n <= b.size()
                            ? std::string(reinterpret_cast<const char*>(&b[p + 2]), n)
                            : std::string();
        p += 2 + n;
        return s;
    };
    const uint32_t nClients = BytesU32(b, at + 16);
    const uint32_t nObjects = BytesU32(b, at + 20);
    size_t p = at + 24 + 8 * static_cast<size_t>(nClients);
    for (uint32_t i = 0; i < nObjects && p < b.size(); ++i) {
        p += 4;  // saved handle
        const std::string sClass = str(p);
        p += 2 + 2 + 12 + 36 + 16 + 16;  // type, container, flags, vectors, rotation, colour
        const std::string sName = str(p);
        for (int s = 0; s < 3; ++s)  // model, skin, sprite
            str(p);
        p += 4 + 4 + 4 + 24 + 12 + 4 + 4 + 1 + 4 + 4 + 1 + 1;
        p += 4 + BytesU32(b, p);  // effect
        RecordData d;
        const uint32_t nOffsets = BytesU32(b, p);
        p += 4;
        for (uint32_t k = 0; k < nOffsets; ++k, p += 4)
            d.offsets.push_back(BytesU32(b, p));
        d.nLengthAt = p;
        d.nLength = BytesU32(b, p);
        p += 4 + d.nLength;
        if (sClass == sKey || sName == sKey) {
            *pOut = d;
            return p <= b.size();
        }
    }
    return false;
}

class AppendedFields : public AbelWorld {
protected:
    void SetUp() override
    {
        AbelWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kAbelButes +
                               kGolgothamButes + kSquadButes,
                           kTestKey));
        const auto models = DeployDir() / "run" / "models" / "characters";
        WriteText(models / "golgotham_1.abc", kAbelModelText);
        WriteText(models / "manswat_1.abc", kArmedPersonModel);
        std::vector<ClassRecord*> classes = {&CLASS_RECORD(CAIGolgotham), &CLASS_RECORD(CShield),
                                             &CLASS_RECORD(CBrain)};
        for (ClassRecord* p : SquadClassesToRegister(m_Engine))
            classes.push_back(p);
        RegisterTestClasses(classes);
        CAISwat::ClearWarnedTalent();
    }
    void TearDown() override
    {
        CAISwat::ClearWarnedTalent();
        AbelWorld::TearDown();
    }

    // The saved game "whole" with the object's last nCut data bytes cut,
    // written as "cut" and loaded -> whether the load came.
    bool LoadCut(const std::string& sKey, uint32_t nCut)
    {
        std::vector<uint8_t> b;
        if (!ReadDiskFile(&m_Engine, "Save\\whole.sav", kMaxSaveFileSize, &b))
            return false;
        CheckedSave save;
        RecordData d;
        if (CheckSaveBytes(b, &save) != SaveCheck::Ok ||
            !FindRecordData(b, save.m_nObjectsAt, sKey, &d) || d.nLength < nCut)
            return false;
        const size_t nEnd = d.nLengthAt + 4 + d.nLength;
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(nEnd - nCut),
                b.begin() + static_cast<std::ptrdiff_t>(nEnd));
        // The links of an appended field go with it: the offsets in the cut
        // leave the list before the data.
        std::vector<uint8_t> kept;
        uint32_t nKept = 0;
        for (uint32_t off : d.offsets) {
            if (off + 4 > d.nLength - nCut)
                continue;
            kept.resize(kept.size() + 4);
            PutBytesU32(kept, kept.size() - 4, off);
            ++nKept;
        }
        const size_t nListAt = d.nLengthAt - 4 * d.offsets.size();
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(nListAt),
                b.begin() + static_cast<std::ptrdiff_t>(d.nLengthAt));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(nListAt), kept.begin(), kept.end());
        PutBytesU32(b, nListAt - 4, nKept);
        PutBytesU32(b, nListAt + kept.size(), d.nLength - nCut);
        PutBytesU32(b, kSaveChecksumOffset, SaveChecksum(b.data(), b.size(), true));
        m_Engine.Utility()->RemoveDiskFile("Save\\cut.sav");
        if (!WriteDiskFile(&m_Engine, "Save\\cut.sav", b))
            return false;
        const size_t nLoaded = Count(SMSG_GAME_LOADED);
        LoadFrom("cut");
        return Count(SMSG_GAME_LOADED) == nLoaded + 1;
    }

    CAIGolgothamBrain* GolgothamBrain()
    {
        auto* p = Named<CAIGolgotham>("Golgie");
        return p ? dynamic_cast<CAIGolgothamBrain*>(p->m_pBrain) : nullptr;
    }
    CAIAbel2Brain* Abel2Brain()
    {
        auto* p = Named<CAIAbel2>("Abel2");
        return p ? dynamic_cast<CAIAbel2Brain*>(p->m_pBrain) : nullptr;
    }
    static float Left(const CAITimer& t) { return t.m_fDuration - t.GetElapsed(); }
};

// The player's shot still to come: its kind, target and point.
constexpr uint32_t kPlayerShotBytes = 1 + 4 + 12;

struct Row {
    const char* sWhat;
    const char* sKey;  // the object's name or class
    uint32_t nCut;     // the appended bytes
    // The restored object: its field as saved (bCut false) or its default.
    std::function<void(bool bCut)> check;
};

TEST_F(AppendedFields, AnOlderRecordWithoutThemLoadsWithTheirDefaults)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    m_Engine.SetSoundLength("sounds\\swat\\fail.wav", 3.0f);

    // Ten seconds of the vampire's thirty left.
    CAIBase* pVampire = SpawnCharacter("CAIVampireA", {0.0f, 40.0f, 2500.0f}, "V");
    auto* pV = dynamic_cast<CAIVampire*>(pVampire);
    ASSERT_NE(pV, nullptr);
    pV->m_LifeTimer.m_fStart -= 20.0f;
    // The second Abel pausing after a charge.
    auto* pAbel2 = SpawnAbel<CAIAbel2>("CAIAbel2", "Abel2", {600.0f, 40.0f, 900.0f}, "");
    ASSERT_NE(pAbel2, nullptr);
    pAbel2->EndNextTask();
    ASSERT_EQ(Abel2Brain()->BeginPause(), 1);
    // The Golgotham with his totem's shield window open.
    auto* pGolgie =
        SpawnAbel<CAIGolgotham>("CAIGolgotham", "Golgie", {-600.0f, 40.0f, 900.0f}, "");
    ASSERT_NE(pGolgie, nullptr);
    GolgothamBrain()->m_ShieldDownTimer.Start(kTotemShieldDownSeconds);
    // A SWAT member saying a line, his gun rule's mission already failed.
    auto* pSwat = SpawnCharacter<CAISwat>("CAISwatGuyA", {0.0f, 40.0f, -2500.0f}, "S");
    ASSERT_NE(pSwat, nullptr);
    HoldLooks(pSwat);
    ASSERT_EQ(pSwat->PlayDialogueSound("sounds\\swat\\fail.wav", true, false, false), 1);
    pSwat->m_nGunWarning = kGunMissionFailed;
    // The player with a call waiting for the state lock to clear.
    pPlayer->m_bStateLock = 1;
    pPlayer->m_bPhonePending = 1;
    SaveAs("whole");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);

    const std::vector<Row> rows = {
        {"the vampire's life", "V", CAITimer::kSavedBytes,
         [this](bool bCut) {
             auto* p = dynamic_cast<CAIVampire*>(Named("V"));
             ASSERT_NE(p, nullptr);
             // Without it the restored vampire lives a whole life anew.
             EXPECT_NEAR(Left(p->m_LifeTimer), bCut ? 30.0f : 10.0f, 0.5f);
         }},
        {"the second Abel's pause", "Abel2", CAITimer::kSavedBytes,
         [this](bool bCut) {
             CAIAbel2Brain* b = Abel2Brain();
             ASSERT_NE(b, nullptr);
             // Without it the pause has no time left and ends.
             if (bCut)
                 EXPECT_EQ(b->m_PauseTimer.m_fDuration, 0.0f);
             else
                 EXPECT_GT(Left(b->m_PauseTimer), 4.0f);
         }},
        {"the Golgotham's shield window", "Golgie", CAITimer::kSavedBytes,
         [this](bool bCut) {
             CAIGolgothamBrain* b = GolgothamBrain();
             ASSERT_NE(b, nullptr);
             // Without it the window is closed.
             EXPECT_EQ(b->m_ShieldDownTimer.IsDone(), bCut);
         }},
        {"the SWAT member's line", "S", CAITimer::kSavedBytes,
         [this](bool bCut) {
             auto* p = dynamic_cast<CAISwat*>(Named("S"));
             ASSERT_NE(p, nullptr);
             // Without it no line is restored; the gun step stays.
             EXPECT_EQ(p->IsSpeaking(), !bCut);
             EXPECT_EQ(p->m_nGunWarning, kGunMissionFailed);
         }},
        {"the SWAT member's gun step and line", "S", CAITimer::kSavedBytes + 1,
         [this](bool bCut) {
             auto* p = dynamic_cast<CAISwat*>(Named("S"));
             ASSERT_NE(p, nullptr);
             // Without them the gun rule starts from its beginning.
             EXPECT_EQ(p->IsSpeaking(), !bCut);
             EXPECT_EQ(p->m_nGunWarning, bCut ? kGunWarningNone : kGunMissionFailed);
         }},
        {"the player's shot still to come", "CPlayer", kPlayerShotBytes,
         [this](bool) {
             CPlayer* p = Player();
             ASSERT_NE(p, nullptr);
             // Without it no fire action runs again.
             EXPECT_EQ(dynamic_cast<CStateGunFire*>(p->GetCurrentState()), nullptr);
         }},
        {"whether the player was placed and its shot", "CPlayer", kPlayerShotBytes + 1,
         [this](bool) {
             CPlayer* p = Player();
             ASSERT_NE(p, nullptr);
             // Without it the player counts as placed: it stays where it was.
             EXPECT_EQ(p->m_bPlaced, 1);
         }},
        {"the player's hand, placement and shot", "CPlayer", kPlayerShotBytes + 2,
         [this](bool) {
             CPlayer* p = Player();
             ASSERT_NE(p, nullptr);
             // Without it the hand is what the saved weapon link says: empty.
             EXPECT_EQ(p->m_nSelectedItem, ITEM_NONE);
             EXPECT_EQ(p->m_Weapon.m_hTarget, 0u);
         }},
        {"the player's pending call, hand, placement and shot", "CPlayer", kPlayerShotBytes + 3,
         [this](bool bCut) {
             CPlayer* p = Player();
             ASSERT_NE(p, nullptr);
             // Without it no call waits.
             EXPECT_EQ(p->m_bPhonePending, bCut ? 0 : 1);
         }},
    };

    // Whole, every field comes back as saved.
    LoadFrom("whole");
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.sWhat) + ", whole");
        r.check(false);
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.sWhat) + ", cut");
        m_Engine.ClearConsoleLines();
        const size_t nErrors = Count(SMSG_LOAD_ERROR);
        ASSERT_TRUE(LoadCut(r.sKey, r.nCut));
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), nErrors);
        EXPECT_FALSE(m_Engine.ConsoleHas("read past the end of its record"));
        EXPECT_FALSE(m_Engine.ConsoleHas("damaged"));
        r.check(true);
    }
}

}  // namespace
}  // namespace chartest
