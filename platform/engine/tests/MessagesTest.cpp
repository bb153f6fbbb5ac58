// Object messages (synchronous, re-entrant, mutable in place), bounded
// reads and writes, client and effect captures.
#include "EngineFixture.h"

#include "MessageBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace enginetest;

namespace {

class Messages : public EngineFixture {
protected:
    ObjHandle Spawn()
    {
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        return eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
    }
};

TEST_F(Messages, ObjectMayMessageItselfAndSeeTheResultAtOnce)
{
    const ObjHandle a = Spawn();
    int depth = 0, maxDepth = 0;
    std::vector<float> got;
    g_Hooks.onObject = [&](Probe* p, ObjHandle sender, uint32_t id, MessageHandle msg) -> uint32_t {
        eng.ResetReadPos(msg);
        got.push_back(eng.ReadFloat(msg));
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (id == 300) {  // re-enter: tell ourselves, then keep reading our own message
            const MessageHandle inner = eng.BeginObjectMessage(p->m_hObject, p->m_hObject, 301);
            eng.WriteFloat(inner, 2.0f);
            EXPECT_EQ(eng.FinishMessage(inner), 0u);
            p->m_nValue = 99;
            got.push_back(eng.ReadFloat(msg));  // the outer cursor is where we left it
        }
        EXPECT_EQ(sender, a);
        --depth;
        return 1;
    };
    const MessageHandle m = eng.BeginObjectMessage(a, a, 300);
    eng.WriteFloat(m, 1.0f);
    eng.WriteFloat(m, 3.0f);
    ASSERT_EQ(eng.FinishMessage(m), 0u);
    EXPECT_EQ(maxDepth, 2);
    EXPECT_EQ(got, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(static_cast<Probe*>(eng.ObjectOf(a))->m_nValue, 99);
    EXPECT_EQ(eng.OpenMessageCount(), 0u);
}

TEST_F(Messages, AFloatOverwrittenInPlaceIsSeenByLaterReaders)
{
    const ObjHandle filter = Spawn(), reader = Spawn();
    float seenByReader = 0.0f;
    g_Hooks.onObject = [&](Probe* p, ObjHandle, uint32_t, MessageHandle msg) -> uint32_t {
        eng.ResetReadPos(msg);
        if (p->m_hObject == filter) {
            const float damage = eng.ReadFloat(msg);
            eng.ResetReadPos(msg);
            eng.WriteFloat(msg, damage / 2.0f);
            eng.ResetReadPos(msg);
        } else {
            seenByReader = eng.ReadFloat(msg);
        }
        return 0;
    };
    MessageHandle m = 0;
    ASSERT_EQ(eng.Utility()->NewMessage(&m, 1024), 0u);
    eng.WriteFloat(m, 40.0f);
    eng.WriteByte(m, 5);
    eng.DeliverToObject(m, 265, filter, filter, 0);
    eng.DeliverToObject(m, 265, filter, reader, 0);
    EXPECT_EQ(seenByReader, 20.0f);
    EXPECT_EQ(eng.GetMessageLength(m), 5u);  // overwritten, not grown
    eng.ReleaseMessage(m);
    // Messages to gone or unknown objects are not delivered.
    EXPECT_EQ(eng.BeginObjectMessage(filter, 12345, 1), 0u);
}

TEST_F(Messages, ReadsPastTheEndGiveZeroAndStringsAreCut)
{
    MessageHandle m = 0;
    ASSERT_EQ(eng.Utility()->NewMessage(&m, 64), 0u);
    eng.WriteString(m, "Hello world");
    eng.WriteByte(m, 7);
    eng.ResetReadPos(m);
    char small[6];
    std::memset(small, 'x', sizeof(small));
    EXPECT_EQ(eng.ReadString(m, small, sizeof(small)), 5u);
    EXPECT_STREQ(small, "Hello");
    EXPECT_EQ(eng.ReadByte(m), 7);  // the rest of the string was consumed
    // Past the end: zeros, an empty string, zero-filled data.
    EXPECT_EQ(eng.ReadFloat(m), 0.0f);
    EXPECT_EQ(eng.ReadDWord(m), 0u);
    Vector v{1, 1, 1};
    eng.ReadVector(m, &v);
    EXPECT_EQ(v.x, 0.0f);
    char s[4] = "abc";
    EXPECT_EQ(eng.ReadString(m, s, sizeof(s)), 0u);
    EXPECT_STREQ(s, "");
    uint8_t raw[4] = {1, 2, 3, 4};
    EXPECT_EQ(eng.ReadData(m, raw, 4), 0u);
    EXPECT_EQ(raw[3], 0);
    // A string whose length runs past the end is cut to what is there.
    engine::MessageBuffer b(16);
    b.WriteU16(40);
    b.Write("abc", 3);
    b.Rewind();
    char buf[64];
    EXPECT_EQ(b.ReadString(buf, sizeof(buf)), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(b.ReadString(buf, 0), 0u);
    eng.ReleaseMessage(m);
}

TEST_F(Messages, WritesThatDoNotFitAreRefusedWhole)
{
    MessageHandle m = 0;
    ASSERT_EQ(eng.Utility()->NewMessage(&m, 10), 0u);
    EXPECT_EQ(eng.WriteDWord(m, 1), 0u);
    EXPECT_NE(eng.WriteVector(m, Vector{1, 2, 3}), 0u);
    EXPECT_NE(eng.WriteString(m, "too long"), 0u);
    EXPECT_EQ(eng.WriteString(m, "abcd"), 0u);
    EXPECT_EQ(eng.GetMessageLength(m), 10u);
    EXPECT_NE(eng.WriteByte(m, 1), 0u);
    eng.ReleaseMessage(m);
    EXPECT_NE(eng.Utility()->NewMessage(&m, 0), 0u);
}

TEST_F(Messages, TypedFieldsRoundTrip)
{
    MessageHandle m = 0, sub = 0;
    eng.Utility()->NewMessage(&m, 256);
    eng.Utility()->NewMessage(&sub, 16);
    eng.WriteWord(sub, 0xBEEF);
    const TextHandle t = eng.MakeText("spawned");
    eng.WriteRotation(m, Rotation{0, 1, 0, 0});
    eng.WriteObject(m, 77);
    eng.WriteText(m, t);
    eng.WriteMessage(m, sub);
    eng.WriteAltVector(m, Vector{4, 5, 6});
    eng.ResetReadPos(m);
    Rotation r;
    eng.ReadRotation(m, &r);
    EXPECT_EQ(r.y, 1.0f);
    EXPECT_EQ(eng.ReadObject(m), 77u);
    const TextHandle t2 = eng.ReadText(m);
    EXPECT_TRUE(eng.TextsEqual(t, t2));
    const MessageHandle sub2 = eng.ReadMessage(m);
    EXPECT_EQ(eng.ReadWord(sub2), 0xBEEF);
    Vector v;
    eng.ReadVector(m, &v);
    EXPECT_EQ(v.z, 6.0f);
    EXPECT_EQ(eng.GetMessageBytesLeft(m), 0u);
    for (MessageHandle h : {m, sub, sub2})
        eng.ReleaseMessage(h);
    eng.FreeText(t);
    eng.FreeText(t2);
    EXPECT_EQ(eng.OpenMessageCount(), 0u);
    EXPECT_EQ(eng.TextCount(), 0u);
    EXPECT_STREQ(eng.GetText(0), "");
}

TEST_F(Messages, ClientAndEffectMessagesAreKept)
{
    const ObjHandle a = Spawn();
    MessageHandle m = eng.BeginClientMessage(0, 19);
    eng.WriteObject(m, a);
    eng.WriteString(m, "BossHit");
    EXPECT_EQ(eng.FinishMessage(m), 0u);
    ASSERT_EQ(eng.ClientMessages().size(), 1u);
    EXPECT_EQ(eng.ClientMessages()[0].m_hClient, 0u);
    EXPECT_EQ(eng.ClientMessages()[0].m_nId, 19u);
    EXPECT_EQ(eng.ClientMessages()[0].m_Data.size(), 4u + 2u + 7u);

    m = eng.BeginObjectEffectMessage(a);
    eng.WriteByte(m, 19);
    eng.FinishMessage(m);
    EXPECT_EQ(eng.GetObjectEffect(a), std::vector<uint8_t>{19});
    m = eng.BeginObjectEffectMessage(a);  // empty: clears the object's effect
    eng.FinishMessage(m);
    EXPECT_TRUE(eng.GetObjectEffect(a).empty());
    m = eng.BeginPointEffectMessage(Vector{1, 2, 3});
    eng.WriteByte(m, 23);
    eng.FinishMessage(m);
    ASSERT_EQ(eng.EffectMessages().size(), 3u);
    EXPECT_EQ(eng.EffectMessages()[2].m_vPos.z, 3.0f);

    // Deliveries to clients above 1024 bytes are refused.
    eng.Utility()->NewMessage(&m, 2048);
    std::vector<uint8_t> big(1500, 1);
    eng.WriteData(m, big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_NE(eng.DeliverToClient(m, 40, 0, 0x80), 0u);
    eng.ResetMessage(m);
    eng.WriteByte(m, 1);
    EXPECT_EQ(eng.DeliverToClient(m, 40, 3, 0x81), 0u);
    EXPECT_EQ(eng.ClientMessages().back().m_dwFlags, 0x81u);
    eng.ReleaseMessage(m);
}

TEST_F(Messages, HostMessagesReachTheHandler)
{
    constexpr uint8_t kConsoleText = 3;  // a host message's type byte
    EXPECT_EQ(eng.SendToHostApp(0), 61u);
    MessageHandle m = 0;
    eng.Utility()->NewMessage(&m, 1024);
    eng.WriteByte(m, kConsoleText);
    eng.WriteString(m, "hello");
    std::string text;
    eng.SetHostHandler([&](MessageHandle h) {
        if (eng.ReadByte(h) == kConsoleText) {
            char buf[32];
            eng.ReadString(h, buf, sizeof(buf));
            text = buf;
        }
    });
    EXPECT_EQ(eng.SendToHostApp(0), 0u);  // a host takes messages now
    EXPECT_EQ(eng.SendToHostApp(m), 0u);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(eng.HostMessages().size(), 1u);
    eng.SetHostHandler(nullptr);
    EXPECT_EQ(eng.SendToHostApp(0), 61u);
    eng.ReleaseMessage(m);
}

}  // namespace
