// Gathering of each client's related objects once a frame, and the
// deployment's sound-length list: its reader and its use by the sounds.
#include "EngineFixture.h"
#include "SoundLengthList.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace enginetest {
namespace {

class Gathering : public EngineFixture {};

TEST_F(Gathering, EachClientInTheWorldWithAPlayerIsAskedEveryFrame)
{
    static std::vector<ObjHandle> s_Players;
    static int s_nAsked;
    s_Players.clear();
    s_nAsked = 0;
    FakeShell shell;
    // The first two clients get a player; the third none.
    shell.m_Hooks.m_pfnOnClientEnterWorld = [](CServerShellZr*, ClientHandle, void*,
                                               uint32_t) -> BaseClass* {
        if (s_Players.size() == 2)
            return nullptr;
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        BaseClass* p = g_pEngine->SpawnObject(g_pEngine->FindClass("Probe"), &rec);
        s_Players.push_back(g_pEngine->HandleOf(p));
        return p;
    };
    // A player names itself and a fixed object; the second one tries to name
    // more than there is room for.
    g_Hooks.onEngine = [](Probe* p, uint32_t id, void* pData, float) -> uint32_t {
        if (id != ENGMSG_GATHEROBJECTS)
            return 0;
        ++s_nAsked;
        auto* pGather = static_cast<CGatherObjects*>(pData);
        const ObjHandle hSelf = g_pEngine->HandleOf(p);
        const bool bGreedy = !s_Players.empty() && hSelf == s_Players.back();
        const int nWanted = bGreedy ? pGather->m_nMaxObjects + 10 : 2;
        for (int i = 0; i < nWanted && pGather->m_nObjects < pGather->m_nMaxObjects; ++i)
            pGather->m_pObjects[pGather->m_nObjects++] = i == 0 ? hSelf : 1000 + i;
        return 0;
    };
    eng.SetShell(shell.AsShell());
    ASSERT_EQ(eng.LoadWorldText("gather", "bounds -100 -100 -100 100 100 100\n"), 0u);
    ASSERT_EQ(eng.StartLevel(), 0u);
    const ClientHandle c1 = eng.AddClient(), c2 = eng.AddClient(), c3 = eng.AddClient();
    const ClientHandle cOut = eng.AddClient();  // never enters the world
    eng.ClientEnterWorld(c1);
    eng.ClientEnterWorld(c2);
    eng.ClientEnterWorld(c3);
    eng.RunFrame();
    EXPECT_EQ(s_nAsked, 2);
    EXPECT_EQ(eng.GatheredObjects(c1), (std::vector<ObjHandle>{s_Players[0], 1001}));
    const std::vector<ObjHandle> greedy = eng.GatheredObjects(c2);
    ASSERT_EQ(greedy.size(), static_cast<size_t>(engine::Engine::kGatherCapacity));
    EXPECT_EQ(greedy[0], s_Players[1]);
    EXPECT_TRUE(eng.GatheredObjects(c3).empty());
    EXPECT_TRUE(eng.GatheredObjects(cOut).empty());
    EXPECT_TRUE(eng.GatheredObjects(9999).empty());
    eng.RunFrames(2);
    EXPECT_EQ(s_nAsked, 6);

    // A player that went is not asked; its client keeps the last answer.
    eng.DeleteObject(s_Players[0]);
    eng.RunFrame();
    EXPECT_EQ(s_nAsked, 7);
    eng.SetShell(nullptr);
}

TEST(SoundLengthList, GoodAndBadLines)
{
    const std::string sText = "# lengths\n"
                              "Sounds\\drip.wav 1.25\r\n"
                              "  Sounds\\with blank.wav\t 2  \n"
                              "\n"
                              "   # indented comment\n"
                              "nolength\n"
                              "Sounds\\neg.wav -1\n"
                              "Sounds\\big.wav 86401\n"
                              "Sounds\\nan.wav nan\n"
                              "Sounds\\text.wav 1.5s\n"
                              "Sounds\\zero.wav 0\n" +
                              std::string(300, 'x') + " 1\n" + "last.wav 3";
    std::vector<engine::SoundLengthEntry> entries;
    std::vector<std::string> errors;
    engine::ReadSoundLengthList("SoundLengths.txt", reinterpret_cast<const uint8_t*>(sText.data()),
                                sText.size(), &entries, &errors);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].m_sFile, "Sounds\\drip.wav");
    EXPECT_EQ(entries[0].m_fSeconds, 1.25f);
    EXPECT_EQ(entries[1].m_sFile, "Sounds\\with blank.wav");
    EXPECT_EQ(entries[1].m_fSeconds, 2.0f);
    EXPECT_EQ(entries[2].m_sFile, "Sounds\\zero.wav");
    EXPECT_EQ(entries[3].m_sFile, "last.wav");
    EXPECT_EQ(entries[3].m_fSeconds, 3.0f);
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[0].rfind("SoundLengths.txt:6: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[5].rfind("SoundLengths.txt:12: ", 0), 0u) << errors[5];
}

class SoundLengths : public EngineFixture {};

TEST_F(SoundLengths, TheListGivesLengthsAndEndsSoundsHostLengthsWin)
{
    const std::filesystem::path dir = TempFolder("sound_lengths");
    std::ofstream(dir / "SoundLengths.txt") << "Sounds\\Drip.wav 0.5\nBell.wav 2\nbroken line\n";
    eng.AddResourceFolder(dir.string());
    eng.SetSoundLength("bell.wav", 4.0f);
    ASSERT_EQ(eng.LoadWorldText("sounds", "bounds -100 -100 -100 100 100 100\n"), 0u);
    ASSERT_EQ(eng.StartLevel(), 0u);
    auto start = [&](const char* sFile) {
        CSoundRequest r{};
        r.m_dwFlags = SOUNDREQ_GETHANDLE;
        std::snprintf(r.m_sFile, sizeof r.m_sFile, "%s", sFile);
        EXPECT_EQ(eng.StartSound(&r), 0u);
        return r.m_hSound;
    };
    const SoundHandle hDrip = start("sounds\\drip.wav");
    const SoundHandle hBell = start("Bell.wav");
    const SoundHandle hOther = start("other.wav");
    EXPECT_EQ(eng.GetSoundLength(hDrip), 0.5f);
    EXPECT_EQ(eng.GetSoundLength(hBell), 4.0f);
    EXPECT_EQ(eng.GetSoundLength(hOther), 0.0f);
    EXPECT_TRUE(eng.ConsoleHas("SoundLengths.txt:3: "));
    eng.RunFrames(12);  // 0.6 s
    EXPECT_TRUE(eng.SoundFinished(hDrip));
    EXPECT_FALSE(eng.SoundFinished(hBell));
    EXPECT_FALSE(eng.SoundFinished(hOther));
}

// A list that is there but cannot be taken (no regular file, too large) is
// named with the reason when a length is first needed, and no sound gets a
// length from it; a missing list is no error. Nothing waits on a pipe.
TEST(SoundLengthFile, AListNotReadIsNamedWithTheReason)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* m_sKind;
        const char* m_sWhy;  // "" for none said
    };
    for (const Case& c :
         {Case{"folder", "is a folder, not a regular file"},
          Case{"pipe", "is a named pipe, not a regular file"},
          Case{"large", "bytes a file of its kind may hold"}, Case{"missing", ""}}) {
        SCOPED_TRACE(c.m_sKind);
        const fs::path dir = TempFolder(std::string("sound_lengths_") + c.m_sKind);
        const fs::path list = dir / "SoundLengths.txt";
        const std::string kind = c.m_sKind;
        if (kind == "folder") {
            fs::create_directories(list / "Bell.wav 2");
        } else if (kind == "pipe") {
            ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
        } else if (kind == "large") {
            std::ofstream(list) << "Bell.wav 2\n";
            fs::resize_file(list, 64u << 20);
        }
        ResetLog();
        engine::Engine eng;
        RegisterAll(eng);
        eng.AddResourceFolder(dir.string());
        ASSERT_EQ(eng.LoadWorldText("sounds", "bounds -100 -100 -100 100 100 100\n"), 0u);
        CSoundRequest r{};
        r.m_dwFlags = SOUNDREQ_GETHANDLE;
        std::snprintf(r.m_sFile, sizeof r.m_sFile, "Bell.wav");
        ASSERT_EQ(eng.StartSound(&r), 0u);
        EXPECT_EQ(eng.GetSoundLength(r.m_hSound), 0.0f);
        if (*c.m_sWhy != 0) {
            EXPECT_TRUE(eng.ConsoleHas(list.string() + ": not read: "));
            EXPECT_TRUE(eng.ConsoleHas(c.m_sWhy));
        } else {
            EXPECT_FALSE(eng.ConsoleHas("SoundLengths.txt"));
        }
        eng.EndWorld();
    }
}

}  // namespace
}  // namespace enginetest
