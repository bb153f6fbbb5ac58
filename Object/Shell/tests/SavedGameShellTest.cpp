// The server shell's saved games where a limit or a damage stops them: a
// save stopped by a file-size limit says the reason and that the old file
// is kept, and keeps it; a load whose record holds a damaged save guard
// does not stand and says so.
#include "Player/tests/PlayerUpdateWorld.h"
#include "Shell/SaveFiles.h"
#include "tests/FileSizeLimit.h"
#include "tests/MessageBytes.h"
#include "tests/SavedFloats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace shell_test {
namespace {

// An object that, while its class's switch is on, adds kBigRecord bytes to
// its record: five of them make a saved game larger than a saved game may
// be, each record within the bound of one.
bool g_bBigRecords = false;
constexpr uint32_t kBigRecord = 13u << 20;

class BigRecordObject : public CQelBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override
    {
        const uint32_t r = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (msgId == ENGMSG_SAVE && g_bBigRecords) {
            static const std::vector<uint8_t> s_Bytes(kBigRecord, 0x5A);
            g_pEngine->WriteData(EngineDataToHandle(pData), s_Bytes.data(), kBigRecord);
        }
        return r;
    }
};

class SavedGameShellTest : public PlayerUpdateTest {
protected:
    void SetUp() override
    {
        PlayerUpdateTest::SetUp();
        engine_test::FillNoProperties(m_BigProps);
        engine_test::FillTestClass<BigRecordObject>(&m_BigClass, "BigRecordObject",
                                                    &CLASS_RECORD(CQelBase), m_BigProps, 1);
        RegisterTestClasses({&m_BigClass});
        g_bBigRecords = false;
    }
    void TearDown() override
    {
        g_bBigRecords = false;
        PlayerUpdateTest::TearDown();
    }
    ObjHandle Spawn(const char* sClass, const char* sName)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        std::strcpy(rec.m_sName, sName);
        BaseClass* p = SpawnFrom(sClass, &rec);
        return p ? p->m_hObject : 0;
    }
    std::vector<uint8_t> ReadSave(const char* sName)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadDiskFile(&m_Engine, ("Save\\" + std::string(sName) + ".sav").c_str(),
                                 kMaxSaveFileSize, &bytes));
        return bytes;
    }
    std::vector<std::string> SaveFolder()
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(DeployDir() / "run" / "Save"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    PropertyEntry m_BigProps[1];
    ClassRecord m_BigClass{};
};

// Where the record of the object of the name begins in a saved game, 0 when
// the name is not there once: after the name come the model, skin and
// sprite strings, 67 bytes of state, the effect, the link offsets and the
// record's length.
size_t RecordOfNamed(const std::vector<uint8_t>& b, const std::string& sName)
{
    std::vector<uint8_t> name = {static_cast<uint8_t>(sName.size()), 0};
    name.insert(name.end(), sName.begin(), sName.end());
    const auto it = std::search(b.begin(), b.end(), name.begin(), name.end());
    if (it == b.end() || std::search(it + 1, b.end(), name.begin(), name.end()) != b.end())
        return 0;
    size_t at = static_cast<size_t>(it - b.begin()) + name.size();
    const auto u16 = [&](size_t i) { return i + 2 <= b.size() ? b[i] | b[i + 1] << 8 : 0; };
    for (int i = 0; i < 3; ++i)
        at += 2 + static_cast<size_t>(u16(at));
    at += 67;
    at += 4 + BytesU32(b, at);
    at += 4 + 4 * size_t{BytesU32(b, at)};
    return at + 4 + BytesU32(b, at) <= b.size() ? at + 4 : 0;
}

// A save that a file-size limit stops, the system's (`ulimit -f`) or a saved
// game's own (64 MiB, the most a load reads), fails with world error 5 and a
// console line that names the file, the limit and that the old file is
// kept; the old file stays byte for byte, nothing else is left in the save
// folder, and the game goes on: the next save within the limits is taken.
TEST_F(SavedGameShellTest, ASaveAFileSizeLimitStopsSaysWhyAndKeepsTheOldFile)
{
    ASSERT_NE(Ready(), nullptr);
    for (const char* sName : {"Big1", "Big2", "Big3", "Big4", "Big5"})
        ASSERT_NE(Spawn("BigRecordObject", sName), 0u);
    SaveAs("limit");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    const std::vector<uint8_t> old = ReadSave("limit");
    ASSERT_GT(old.size(), 4096u);
    const struct {
        const char* sWhat;
        rlim_t nFileSizeLimit;  // 0: none
        bool bBig;
        std::string sSaid;
    } cases[] = {
        {"the system's file-size limit", 4096, false,
         "limit.sav: " + std::string(std::strerror(EFBIG)) + "; the old file is kept"},
        {"a saved game's file-size limit", 0, true,
         "SaveGame Error: 'Save\\limit.sav' is not saved, the old file is kept: it would take "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const std::vector<std::string> before = SaveFolder();
        const size_t nErrors = Count(SMSG_WORLD_ERROR);
        m_Engine.ClearConsoleLines();
        g_bBigRecords = c.bBig;
        {
            engine_test::FileSizeLimit limit(c.nFileSizeLimit);
            SaveAs("limit");
        }
        g_bBigRecords = false;
        EXPECT_EQ(Count(SMSG_GAME_SAVED), 1u);
        ASSERT_EQ(Count(SMSG_WORLD_ERROR), nErrors + 1);
        EXPECT_EQ(m_Engine.ClientMessages().back().m_Data,
                  std::vector<uint8_t>{WORLDERR_PLAYER_SAVE});
        EXPECT_TRUE(m_Engine.ConsoleHas(c.sSaid));
        EXPECT_EQ(ReadSave("limit"), old);
        EXPECT_EQ(SaveFolder(), before);
        Run(2);
        ASSERT_NE(Player(), nullptr);
    }
    EXPECT_TRUE(
        m_Engine.ConsoleHas("bytes, past a saved game's file-size limit of 67108864 bytes"));
    SaveAs("limit");
    EXPECT_EQ(Count(SMSG_GAME_SAVED), 2u);
}

// A record whose save guard is damaged (the checksum stamped again) does not
// hold what its object wrote: the load is refused with the object and the
// guard named, the client hears "load error" and never "loaded", and the
// intact save still loads.
TEST_F(SavedGameShellTest, ALoadWithADamagedSaveGuardDoesNotStand)
{
    ASSERT_NE(Ready(), nullptr);
    ASSERT_NE(Spawn("ShellTestTarget", "Marked"), 0u);
    SaveAs("guarded");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<uint8_t> bad = ReadSave("guarded");
    // The record: the object's state (a dword), then its first guard.
    const size_t nRecord = RecordOfNamed(bad, "Marked");
    ASSERT_NE(nRecord, 0u);
    ASSERT_EQ(bad[nRecord + 4] | bad[nRecord + 5] << 8, 0x55AA);
    bad[nRecord + 4] ^= 0xFF;
    PutBytesU32(bad, kSaveChecksumOffset, SaveChecksum(bad.data(), bad.size(), true));
    ASSERT_TRUE(PutBadSave(m_Engine, bad));
    const size_t nRefused = Count(SMSG_LOAD_ERROR);
    LoadFrom("bad");
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), nRefused + 1);
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 0u);
    EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error. (QelBase::"));
    EXPECT_TRUE(m_Engine.ConsoleHas(
        "LoadGame Error: 'Save\\bad.sav' holds objects of world 'floor' that could not be "
        "restored (object 'Marked' of class 'ShellTestTarget' refused its record; a save guard "
        "is damaged (QelBase::"));
    Run(10);
    ASSERT_NE(Player(), nullptr);
    LoadFrom("guarded");
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), nRefused + 1);
}

}  // namespace
}  // namespace shell_test
