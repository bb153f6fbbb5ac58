// The shared AI utilities: objects by name, summoning onto free spots, word
// lists, visibility, task references, summon lists, client effects and
// strings in saved records.
#include "AI/AIUtilities.h"
#include "AI/AIBaseTasks.h"
#include "AI/tests/MovementTestWorld.h"
#include "Framework/GameServices.h"
#include "Framework/SoundsAndEffects.h"
#include "Protocol/MessageIds.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace move_test;
using path_test::Point;

namespace {

// A game-wide service with its own effect counter.
class CountingServices : public IGameServices {
public:
    float GetMoveSpeedFactor() const override { return 1.0f; }
    float GetHealthCap() override { return 1e30f; }
    float GetKesmirCap() override { return 1e30f; }
    bool IsSinglePlayer() const override { return true; }
    uint32_t TakeNextClientFxId() override { return TakeClientFxId(&m_nCounter); }
    void WriteTableString(MessageHandle hWrite, const char* sText) override
    {
        g_pEngine->WriteString(hWrite, sText);
    }
    int FindUniqueString(const char*) const override { return -1; }
    int AddUniqueString(const char*) override { return -1; }
    ClientHandle FindClientOfPlayer(ObjHandle) const override { return 0; }

    uint32_t m_nCounter = 1;
};

class AIUtilities : public MovementWorld {
protected:
    ObjHandle SpawnListener(const char* sName, Vector vPos = {})
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos);
        BaseClass* p = SpawnFrom("TestListener", &rec);
        return p ? p->m_hObject : 0;
    }
    MessageHandle NewMessage(uint32_t nSize = 1024)
    {
        MessageHandle h = 0;
        m_Engine.Utility()->NewMessage(&h, nSize);
        return h;
    }
};

TEST_F(AIUtilities, FindObjectByNameGivesTheFirstListed)
{
    StartWorld("");
    EXPECT_EQ(FindObjectByName("nobody"), 0u);
    const ObjHandle a = SpawnListener("Same");
    SpawnListener("Same");
    SpawnListener("Same");
    EXPECT_EQ(FindObjectByName("Same"), a);
    EXPECT_EQ(FindObjectByName(nullptr), 0u);
}

TEST_F(AIUtilities, SpawnObjectNearTakesAFreeOrdinaryNodeOrStepsAside)
{
    constexpr char kSpec[] = "TestWalker ModelName models/walker.abc;Attributes Walker";
    // A dangerous node and a key node nearer than an ordinary one.
    StartWorld("", Point("Danger", 60, kStandY, 0, "Dangerous 1\n") +
                       Point("Key", 0, kStandY, 80, "AIKey 1\n") + Point("Plain", 300, kStandY, 0));
    const ObjHandle hFace = SpawnListener("face", V(300, kStandY, 400));
    BaseClass* p = SpawnObjectNear(kSpec, V(0, kStandY, 0), hFace);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(Pos(p->m_hObject).x, 300.0f);
    EXPECT_FLOAT_EQ(Pos(p->m_hObject).z, 0.0f);
    // An AI character is turned toward hFace at once.
    const CAIBase* pAI = CAIBase::FromHandle(p->m_hObject);
    ASSERT_NE(pAI, nullptr);
    EXPECT_NEAR(pAI->m_Movement.m_vWantedFacing.z, 1.0f, 1e-5f);
    EXPECT_EQ(pAI->m_Movement.m_bFastTurn, 1);
    EXPECT_EQ(SpawnObjectNear("NoSuchClass", V(0, 0, 0), 0), nullptr);
}

TEST_F(AIUtilities, WithoutNodesTheSpotShiftsByTwiceTheDoubledExtents)
{
    constexpr char kSpec[] = "TestWalker ModelName models/walker.abc;Attributes Walker";
    StartWorld("");
    // The walker's box is 32 wide: s = 2 x 16 = 32, each shift 2 x 32.
    const struct {
        const char* what;
        std::vector<Vector> taken;  // crates holding these spots
        Vector vExpected;
    } cases[] = {
        {"the spot is free", {}, V(1000, kStandY, 0)},
        {"the spot is taken", {V(1000, kStandY, 0)}, V(1064, kStandY, 0)},
        {"that one too", {V(1000, kStandY, 0), V(1064, kStandY, 0)}, V(1064, kStandY, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ObjHandle> crates;
        for (const Vector& v : c.taken)
            crates.push_back(SpawnCrate(v, V(2, 2, 2)));
        BaseClass* p = SpawnObjectNear(kSpec, V(1000, kStandY, 0), 0);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(Pos(p->m_hObject).x, c.vExpected.x);
        EXPECT_FLOAT_EQ(Pos(p->m_hObject).z, c.vExpected.z);
        m_Engine.DeleteObject(p->m_hObject);
        for (ObjHandle h : crates)
            m_Engine.DeleteObject(h);
        m_Engine.RunFrame();
    }
}

TEST_F(AIUtilities, ParseStringListTakesEachStatementsFirstWord)
{
    StartWorld("");
    CStringVector words;
    ParseStringList(&words, "alpha beta;gamma delta epsilon; ;(zeta eta) theta");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], CString("alpha"));
    EXPECT_EQ(words[1], CString("gamma"));
    EXPECT_EQ(words[2], CString("zeta eta"));
    ParseStringList(nullptr, "a");
    ParseStringList(&words, "");
    EXPECT_EQ(words.size(), 3u);
}

TEST_F(AIUtilities, SetObjectVisibleTouchesOnlyBitOne)
{
    StartWorld("");
    const ObjHandle h = SpawnListener("l");
    m_Engine.SetRenderFlags(h, 0x6);
    SetObjectVisible(h, true);
    EXPECT_EQ(m_Engine.GetRenderFlags(h), 0x7u);
    SetObjectVisible(h, false);
    EXPECT_EQ(m_Engine.GetRenderFlags(h), 0x6u);
}

TEST_F(AIUtilities, TaskReferencesKnowWhenTheTaskIsOver)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    CAITaskRef ref;
    EXPECT_EQ(ref.IsDone(), 1);  // no task
    EXPECT_EQ(ref.Succeeded(), 0);

    const Vector vDir = V(0, 0, 1);
    InUpdate(p, [&] {
        ASSERT_EQ(p->StartTask(AITASK_FACEDIRECTION, &vDir, 0), 1);
        ref.m_pAI = p;
        ref.m_pTask = p->m_pNextTask;
    });
    // Two bytes: the task is the next one; it is the current one.
    const MessageHandle h = NewMessage();
    ref.Validate();
    ASSERT_EQ(ref.m_pTask, p->m_pNextTask);
    EXPECT_EQ(ref.IsDone(), 0);
    ref.Save(h);
    m_Engine.RunFrame();  // committed
    ref.Validate();
    ASSERT_EQ(ref.m_pTask, p->m_pCurTask);
    EXPECT_EQ(ref.IsDone(), 0);
    ref.Save(h);
    ASSERT_EQ(m_Engine.GetMessageLength(h), 4u);
    m_Engine.ResetReadPos(h);
    EXPECT_EQ(m_Engine.ReadByte(h), 1);
    EXPECT_EQ(m_Engine.ReadByte(h), 0);
    CAITaskRef loaded;
    loaded.Load(h, p);
    EXPECT_EQ(loaded.m_pTask, p->m_pCurTask);
    EXPECT_EQ(loaded.m_pAI, p);
    m_Engine.ReleaseMessage(h);

    // Ended (detached): done, not succeeded.
    p->m_pCurTask->End();
    EXPECT_EQ(ref.IsDone(), 1);
    EXPECT_EQ(ref.Succeeded(), 0);
    // Deleted at the frame's commit: the reference, validated every frame as
    // its owner does, lets go.
    m_Engine.RunFrame();
    ref.Validate();
    EXPECT_EQ(ref.m_pTask, nullptr);
    EXPECT_EQ(ref.IsDone(), 1);
}

TEST_F(AIUtilities, SummonListsHoldTheirMostAndKillTheLiving)
{
    StartWorld("");
    const ObjHandle hOwner = SpawnListener("owner");
    CAISummonList list;
    list.Reset(hOwner);
    list.m_nMax = 3;
    EXPECT_FALSE(list.Add(0));
    EXPECT_FALSE(list.Add(hOwner));
    EXPECT_EQ(list.Count(), 0);

    // KillAll on an empty list sends nothing.
    list.KillAll();
    EXPECT_TRUE(TestListener::s_Killed.empty());

    ObjHandle summoned[4];
    for (int i = 0; i < 4; ++i)
        summoned[i] = SpawnListener("summoned");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(list.Add(summoned[i]));
    EXPECT_FALSE(list.Add(summoned[3]));  // the fourth
    m_Engine.DeleteObject(summoned[1]);
    m_Engine.RunFrame();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Add(summoned[3]));  // a slot freed by the deletion

    list.KillAll();
    ASSERT_EQ(TestListener::s_Killed.size(), 3u);
    for (const auto& [hSender, hReceiver] : TestListener::s_Killed) {
        EXPECT_EQ(hSender, hOwner);
        EXPECT_NE(hReceiver, summoned[1]);
    }

    // Stored form with a dead link: owner, maximum, count, targets.
    m_Engine.DeleteObject(summoned[0]);
    m_Engine.RunFrame();
    const MessageHandle h = NewMessage();
    list.Save(h);
    EXPECT_EQ(m_Engine.GetMessageLength(h), 4u + 1u + 1u + 3u * 4u);
    m_Engine.ResetReadPos(h);
    CAISummonList loaded;
    ASSERT_TRUE(loaded.Load(h));
    EXPECT_EQ(loaded.m_hOwner, hOwner);
    EXPECT_EQ(loaded.m_nMax, 3);
    EXPECT_EQ(loaded.Count(), 2);
    m_Engine.ReleaseMessage(h);

    // A count beyond the record's bytes is refused.
    const MessageHandle hBad = NewMessage();
    m_Engine.WriteObject(hBad, hOwner);
    m_Engine.WriteByte(hBad, 3);
    m_Engine.WriteByte(hBad, 200);
    m_Engine.WriteObject(hBad, summoned[2]);
    m_Engine.ResetReadPos(hBad);
    EXPECT_FALSE(loaded.Load(hBad));
    EXPECT_EQ(loaded.Count(), 0);
    m_Engine.ReleaseMessage(hBad);
}

TEST_F(AIUtilities, ClientEffectsTakeConsecutiveIdsAndWrapToOne)
{
    StartWorld("");
    CountingServices services;
    SetGameServices(&services);
    const ObjHandle h = SpawnListener("fx", V(10, 20, 30));
    m_Engine.ClearCaptures();

    EXPECT_EQ(StartClientFX(h, "Sparks", 5), 1u);
    EXPECT_EQ(StartClientFX(h, "Sparks", 5), 2u);
    services.m_nCounter = 0xFFFFFFFFu;
    EXPECT_EQ(StartClientFX(h, "Sparks", 5), 0xFFFFFFFFu);
    EXPECT_EQ(StartClientFX(h, "Sparks", 5), 1u);
    StopClientFX(2);
    SetGameServices(nullptr);

    const auto& sent = m_Engine.ClientMessages();
    ASSERT_EQ(sent.size(), 5u);
    const engine::CapturedMessage& first = sent[0];
    EXPECT_EQ(first.m_nId, SMSG_CLIENT_FX);
    EXPECT_EQ(first.m_hClient, 0u);
    // dword id, the name, vector position, dword flags, object.
    const MessageHandle hRead = NewMessage();
    m_Engine.WriteData(hRead, first.m_Data.data(), static_cast<uint32_t>(first.m_Data.size()));
    m_Engine.ResetReadPos(hRead);
    EXPECT_EQ(m_Engine.ReadDWord(hRead), 1u);
    char sName[32] = {};
    m_Engine.ReadString(hRead, sName, sizeof(sName));
    EXPECT_STREQ(sName, "Sparks");
    Vector vPos{};
    m_Engine.ReadVector(hRead, &vPos);
    EXPECT_FLOAT_EQ(vPos.y, 20.0f);
    EXPECT_EQ(m_Engine.ReadDWord(hRead), 5u);
    EXPECT_EQ(m_Engine.ReadObject(hRead), h);
    EXPECT_EQ(m_Engine.GetMessageBytesLeft(hRead), 0u);
    m_Engine.ReleaseMessage(hRead);
    uint32_t nId = 0;
    const engine::CapturedMessage& stop = sent[4];
    EXPECT_EQ(stop.m_nId, SMSG_CLIENT_FX_REMOVE);
    ASSERT_EQ(stop.m_Data.size(), 4u);
    std::memcpy(&nId, stop.m_Data.data(), 4);
    EXPECT_EQ(nId, 2u);
}

TEST_F(AIUtilities, StringsInSavedRecords)
{
    StartWorld("");
    const MessageHandle h = NewMessage();
    WriteCString(h, CString("hello"));
    WriteCString(h, CString(""));
    EXPECT_EQ(m_Engine.GetMessageLength(h), 4u + 5u + 4u);
    m_Engine.ResetReadPos(h);
    CString s;
    EXPECT_TRUE(ReadCString(h, s));
    EXPECT_EQ(s, CString("hello"));
    EXPECT_TRUE(ReadCString(h, s));
    EXPECT_TRUE(s.IsEmpty());
    m_Engine.ReleaseMessage(h);

    // A length beyond the bytes left: nothing read, failure, empty string.
    const MessageHandle hBad = NewMessage();
    m_Engine.WriteDWord(hBad, 1000000);
    m_Engine.WriteData(hBad, "abc", 3);
    m_Engine.ResetReadPos(hBad);
    s = "kept?";
    EXPECT_FALSE(ReadCString(hBad, s));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(m_Engine.GetMessageBytesLeft(hBad), 3u);
    m_Engine.ReleaseMessage(hBad);
}

}  // namespace
