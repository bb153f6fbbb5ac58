// What the save and load paths of the module rely on: the object stream
// check creates nothing, reads and writes answer non-zero when an object
// refused, disk files are removed, renamed and made with their folders, a
// level load asked inside a module call acts at once, and clients leave a
// world before it ends.
#include "EngineFixture.h"
#include "engine/LoadLevelFlags.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// A stream over bytes in memory.
class VectorStream final : public CEngineStream {
public:
    explicit VectorStream(std::vector<uint8_t> bytes = {})
        : m_Bytes(std::move(bytes))
    {
    }
    ~VectorStream() override = default;
    uint32_t Length() override { return static_cast<uint32_t>(m_Bytes.size()); }
    uint32_t Tell() override { return m_nPos; }
    uint32_t Seek(uint32_t nPos) override
    {
        m_nPos = std::min<uint32_t>(nPos, Length());
        return 0;
    }
    uint32_t Read(void* p, uint32_t n) override
    {
        n = std::min(n, Length() - m_nPos);
        if (n > 0)
            std::memcpy(p, m_Bytes.data() + m_nPos, n);
        m_nPos += n;
        return n;
    }
    uint32_t Write(const void* p, uint32_t n) override
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_Bytes.insert(m_Bytes.end(), b, b + n);
        m_nPos = Length();
        return n;
    }
    void Release() override {}
    std::vector<uint8_t> m_Bytes;

private:
    uint32_t m_nPos = 0;
};

class SaveAnswers : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Dir = std::filesystem::temp_directory_path() /
                ("engine_save_answers_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_Dir);
        std::filesystem::create_directories(m_Dir);
        eng.SetDiskFolder(m_Dir.string());
        eng.AddResourceFolder(m_Dir.string());
        // A probe saves its value (three dwords: value, value, value) into
        // the room it asks for: 4 bytes when its value is 99 (too little);
        // it refuses a record whose value is 13.
        g_Hooks.onEngine = [](Probe* p, uint32_t id, void* pData, float) -> uint32_t {
            const MessageHandle msg = EngineDataToHandle(pData);
            if (id == ENGMSG_SAVESIZE)
                return p->m_nValue == 99 ? 4 : 64;
            if (id == ENGMSG_SAVE)
                for (int i = 0; i < 3; ++i)
                    g_pEngine->WriteDWord(msg, static_cast<uint32_t>(p->m_nValue));
            if (id == ENGMSG_LOAD) {
                p->m_nValue = static_cast<int>(g_pEngine->ReadDWord(msg));
                return p->m_nValue == 13 ? 1 : 0;
            }
            return 0;
        };
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        g_Hooks = Hooks{};
        std::filesystem::remove_all(m_Dir);
    }
    // The stream of probes with these values.
    std::vector<uint8_t> Save(std::initializer_list<int> values, uint32_t* pResult)
    {
        const ObjListHandle list = eng.NewObjectList();
        for (int v : values) {
            const ObjHandle h = SpawnProbe({}, {}, 0);
            static_cast<Probe*>(eng.ObjectOf(h))->m_nValue = v;
            eng.AppendToObjectList(list, h);
        }
        VectorStream out;
        *pResult = eng.WriteObjectsToStream(&out, list, nullptr, 0);
        eng.FreeObjectList(list);
        return out.m_Bytes;
    }
    std::filesystem::path m_Dir;
};

TEST_F(SaveAnswers, TheStreamCheckCreatesNothingAndReadsAndWritesAnswerRefusals)
{
    ASSERT_EQ(eng.LoadWorldText("w", ""), 0u);
    eng.StartLevel();
    uint32_t nResult = 1;
    const std::vector<uint8_t> good = Save({41, 42}, &nResult);
    ASSERT_EQ(nResult, 0u);
    const size_t nLive = eng.LiveObjectCount();

    VectorStream check(good);
    check.Seek(0);
    EXPECT_EQ(eng.Utility()->CheckObjectStream(&check), 0u);
    EXPECT_EQ(check.Tell(), 0u);  // the position is kept
    EXPECT_EQ(eng.LiveObjectCount(), nLive);
    // Every truncation is refused by the check and by the reader, and neither creates anything.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        VectorStream cut(std::vector<uint8_t>(good.begin(), good.begin() + n));
        EXPECT_NE(eng.Utility()->CheckObjectStream(&cut), 0u);
        cut.Seek(0);
        EXPECT_NE(eng.ReadObjectsFromStream(&cut, nullptr, 0), 0u);
        ASSERT_EQ(eng.LiveObjectCount(), nLive);
    }
    // A good stream reads.
    VectorStream in(good);
    EXPECT_EQ(eng.ReadObjectsFromStream(&in, nullptr, 0), 0u);
    EXPECT_EQ(eng.LiveObjectCount(), nLive + 2);

    // A save that does not fit the room its object asked for answers non-zero.
    Save({99}, &nResult);
    EXPECT_NE(nResult, 0u);
    // An object that refuses its record makes the read answer non-zero, and the console names it.
    const std::vector<uint8_t> refused = Save({13}, &nResult);
    ASSERT_EQ(nResult, 0u);
    VectorStream bad(refused);
    EXPECT_EQ(eng.Utility()->CheckObjectStream(&bad), 0u);  // only the object can tell
    EXPECT_NE(eng.ReadObjectsFromStream(&bad, nullptr, 0), 0u);
    bool bNamed = false;
    for (const std::string& line : eng.ConsoleLines())
        bNamed = bNamed || line.find("'Probe' refused its record") != std::string::npos;
    EXPECT_TRUE(bNamed);
}

TEST_F(SaveAnswers, DiskFilesAreMadeWithTheirFoldersRenamedAndRemoved)
{
    auto write = [&](const char* sName, const char* sText) {
        CEngineStream* s = nullptr;
        if (eng.Utility()->OpenDiskFile(sName, "wb", &s) != 0)
            return false;
        s->Write(sText, static_cast<uint32_t>(std::strlen(sText)));
        s->Release();
        return true;
    };
    auto read = [&](const char* sRelative) {
        std::ifstream in(m_Dir / sRelative);
        std::string s;
        std::getline(in, s);
        return s;
    };
    ASSERT_TRUE(write("Save\\deep\\a.sav", "old"));
    EXPECT_EQ(read("Save/deep/a.sav"), "old");
    ASSERT_TRUE(write("Save\\deep\\a.sav.tmp", "new"));
    EXPECT_EQ(eng.Utility()->RenameDiskFile("Save\\deep\\a.sav.tmp", "Save\\deep\\a.sav"), 0u);
    EXPECT_EQ(read("Save/deep/a.sav"), "new");  // the target is replaced
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "Save/deep/a.sav.tmp"));
    EXPECT_NE(eng.Utility()->RenameDiskFile("Save\\missing.sav", "Save\\b.sav"), 0u);
    EXPECT_EQ(eng.Utility()->RemoveDiskFile("Save\\deep\\a.sav"), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "Save/deep/a.sav"));
    EXPECT_NE(eng.Utility()->RemoveDiskFile("Save\\deep\\a.sav"), 0u);
}

std::vector<std::string> s_Calls;

TEST_F(SaveAnswers, ALevelLoadInsideAModuleCallActsAtOnceAndClientsLeaveFirst)
{
    std::ofstream(m_Dir / "second.dat") << "object Probe\nName Second\nend\n";
    s_Calls.clear();
    FakeShell shell;
    shell.m_Hooks.m_pfnOnClientExitWorld = [](CServerShellZr*, ClientHandle c) {
        s_Calls.push_back("exit " + std::to_string(c));
    };
    shell.m_Hooks.m_pfnOnClientEnterWorld = [](CServerShellZr*, ClientHandle c, void*,
                                               uint32_t) -> BaseClass* {
        s_Calls.push_back("enter " + std::to_string(c));
        return nullptr;
    };
    // The client's message loads the second world; what follows in the
    // same call finds the new world's objects and none of the old.
    shell.m_Hooks.m_pfnOnClientMessage = [](CServerShellZr*, ClientHandle, uint8_t, MessageHandle) {
        s_Calls.push_back("load");
        g_pEngine->LoadLevel("second", LOADLEVEL_NORMAL);
        const ObjListHandle second = g_pEngine->ListObjectsNamed("Second");
        const ObjListHandle first = g_pEngine->ListObjectsNamed("First");
        s_Calls.push_back("second " + std::to_string(g_pEngine->GetObjectListCount(second)) +
                          ", first " + std::to_string(g_pEngine->GetObjectListCount(first)));
        g_pEngine->FreeObjectList(second);
        g_pEngine->FreeObjectList(first);
        g_pEngine->StartLevel();
    };
    eng.SetShell(shell.AsShell());
    ASSERT_EQ(eng.LoadWorldText("first", "object Probe\nName First\nend\n"), 0u);
    eng.StartLevel();
    const ClientHandle c = eng.ConnectClient();
    eng.RunFrame();
    const uint8_t payload[] = {1};
    eng.SendFromClient(c, 4, payload, 1);
    eng.RunFrame();  // the client enters the new world
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"enter 1", "load", "exit 1", "second 1, first 0",
                                                 "enter 1"}));
    eng.EndWorld();
    EXPECT_EQ(s_Calls.back(), "exit 1");  // a world ends after its clients left
    eng.SetShell(nullptr);
}

TEST_F(SaveAnswers, AShellFrameLoadsAndStartsTheNextWorldAndClientsReenterWithTheirData)
{
    std::ofstream(m_Dir / "second.dat") << "object Probe\nName Second\nend\n";
    s_Calls.clear();
    FakeShell shell;
    shell.m_Hooks.m_pfnOnClientExitWorld = [](CServerShellZr*, ClientHandle c) {
        s_Calls.push_back("exit " + std::to_string(c));
    };
    shell.m_Hooks.m_pfnOnClientEnterWorld = [](CServerShellZr*, ClientHandle c, void* pData,
                                               uint32_t nLength) -> BaseClass* {
        s_Calls.push_back("enter " + std::to_string(c) + " '" +
                          std::string(static_cast<const char*>(pData), nLength) + "'");
        return nullptr;
    };
    // The shell's frame loads the second world with LOADLEVEL_START: the
    // engine starts it, the level object's first update comes at once.
    shell.m_Hooks.m_pfnUpdate = [](CServerShellZr*, float) {
        if (g_pEngine->GetLevelObject() != 0)
            return;
        s_Calls.push_back("load");
        g_pEngine->LoadLevel("second", LOADLEVEL_NORMAL | LOADLEVEL_START);
    };
    eng.SetShell(shell.AsShell());
    ASSERT_EQ(eng.LoadWorldText("first", "object Probe\nName First\nend\n"), 0u);
    eng.StartLevel();
    const std::vector<uint8_t> data = {'R', 'e', 'd', 0, 0, 0, 0, 0, 0, 0, 0};
    const ClientHandle c = eng.ConnectClient(true, data);
    eng.RunFrame();
    EXPECT_EQ(eng.GetRunningWorld(), "first");
    eng.EndWorld();
    const uint32_t nSerial = eng.GetWorldSerial();
    eng.RunFrame();  // no level: the shell loads the next world
    EXPECT_EQ(eng.GetRunningWorld(), "second");
    EXPECT_EQ(eng.GetWorldSerial(), nSerial + 1);
    eng.RunFrame();  // the client enters it
    const std::string sEnter = "enter " + std::to_string(c) + " '" + std::string(data.begin(), data.end()) + "'";
    EXPECT_EQ(s_Calls, (std::vector<std::string>{sEnter, "exit 1", "load", sEnter}));
    eng.EndWorld();
    eng.SetShell(nullptr);
}

}  // namespace
