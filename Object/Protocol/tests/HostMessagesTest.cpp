// The host messages as a host program reads them: the layouts byte for
// byte, and the reader's refusals of messages that end early.
#include "Protocol/HostMessages.h"
#include "Protocol/WireBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

HostMessage Status(float fTime, float fProgress, bool bList, std::vector<HostPlayerRecord> list)
{
    HostMessage msg;
    msg.m_nType = HOSTMSG_STATUS;
    msg.m_fLevelTime = fTime;
    msg.m_fProgress = fProgress;
    msg.m_bList = bList;
    msg.m_Players = std::move(list);
    return msg;
}

TEST(HostMessages, LayoutsByteForByte)
{
    ByteWriter plain;
    plain.U8(HOSTMSG_STATUS);
    plain.F32(2.5f);
    plain.F32(0.25f);
    plain.U8(0);
    EXPECT_EQ(EncodeHostMessage(Status(2.5f, 0.25f, false, {{7, "ignored", 1, 1, 1}})),
              plain.Bytes());

    ByteWriter empty;
    empty.U8(HOSTMSG_STATUS);
    empty.F32(1.0f);
    empty.F32(0.0f);
    empty.U8(1);
    empty.U8(0);
    EXPECT_EQ(EncodeHostMessage(Status(1.0f, 0.0f, true, {})), empty.Bytes());

    ByteWriter two;
    two.U8(HOSTMSG_STATUS);
    two.F32(3.0f);
    two.F32(1.5f);
    two.U8(1);
    for (const auto& [n, name, frags, score] :
         {std::tuple{1u, "Red", -2, 7}, std::tuple{2u, "Blue", 3, -32768}}) {
        two.U8(1);
        two.U32(n);
        two.String(name);
        two.F32(0.125f);
        two.U16(static_cast<uint16_t>(frags));
        two.U16(static_cast<uint16_t>(score));
    }
    two.U8(0);
    const HostMessage msg =
        Status(3.0f, 1.5f, true, {{1, "Red", 0.125f, -2, 7}, {2, "Blue", 0.125f, 3, -32768}});
    EXPECT_EQ(EncodeHostMessage(msg), two.Bytes());

    HostMessage back;
    ASSERT_TRUE(DecodeHostMessage(two.Bytes().data(), two.Length(), &back));
    ASSERT_EQ(back.m_Players.size(), 2u);
    EXPECT_EQ(back.m_Players[0].m_nFrags, -2);
    EXPECT_EQ(back.m_Players[1].m_nScore, -32768);
    EXPECT_EQ(back.m_Players[1].m_sName, "Blue");

    HostMessage started;
    started.m_nType = HOSTMSG_LEVEL_STARTED;
    started.m_World = StartedWorld::Index(0x01020304);
    EXPECT_EQ(EncodeHostMessage(started), (std::vector<uint8_t>{2, 4, 3, 2, 1}));
    HostMessage changing;
    changing.m_nType = HOSTMSG_LEVEL_CHANGING;
    EXPECT_EQ(EncodeHostMessage(changing), (std::vector<uint8_t>{1}));
}

// A level started names a world of the list, or none when no world of the
// list could be started; none is the word a signed reader takes for -1.
TEST(HostMessages, ALevelStartedNamesAWorldOrNone)
{
    struct Case {
        StartedWorld world;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {StartedWorld::Index(0), {2, 0, 0, 0, 0}},
        {StartedWorld::Index(39), {2, 39, 0, 0, 0}},
        {StartedWorld::Index(0xFFFFFFFEu), {2, 0xFE, 0xFF, 0xFF, 0xFF}},
        {StartedWorld::None(), {2, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world.m_nIndex);
        HostMessage msg;
        msg.m_nType = HOSTMSG_LEVEL_STARTED;
        msg.m_World = c.world;
        EXPECT_EQ(EncodeHostMessage(msg), c.bytes);
        HostMessage back;
        ASSERT_TRUE(DecodeHostMessage(c.bytes.data(), c.bytes.size(), &back));
        EXPECT_EQ(back.m_World, c.world);
    }
}

// A console text the game printed on the engine's console as well carries a
// byte 1 after its string; a plain one has nothing there, and a message
// padded with zeros reads as plain.
TEST(HostMessages, AConsoleTextSaysWhetherTheEngineConsoleHasItToo)
{
    HostMessage msg;
    msg.m_nType = HOSTMSG_CONSOLE_TEXT;
    msg.m_sText = "hi";
    EXPECT_EQ(EncodeHostMessage(msg), (std::vector<uint8_t>{3, 2, 0, 'h', 'i'}));
    msg.m_bAlsoOnEngineConsole = true;
    EXPECT_EQ(EncodeHostMessage(msg), (std::vector<uint8_t>{3, 2, 0, 'h', 'i', 1}));
    struct Case {
        std::vector<uint8_t> bytes;
        bool bAlso;
    };
    for (const Case& c : {Case{{3, 2, 0, 'h', 'i'}, false}, Case{{3, 2, 0, 'h', 'i', 1}, true},
                          Case{{3, 2, 0, 'h', 'i', 0, 0, 0}, false}}) {
        HostMessage back;
        back.m_bAlsoOnEngineConsole = !c.bAlso;
        ASSERT_TRUE(DecodeHostMessage(c.bytes.data(), c.bytes.size(), &back));
        EXPECT_EQ(back.m_sText, "hi");
        EXPECT_EQ(back.m_bAlsoOnEngineConsole, c.bAlso) << c.bytes.size();
    }
}

TEST(HostMessages, ConsoleTextIsCutForTheHost)
{
    HostMessage msg;
    msg.m_nType = HOSTMSG_CONSOLE_TEXT;
    msg.m_sText = std::string(1500, 'x');
    const std::vector<uint8_t> bytes = EncodeHostMessage(msg);
    EXPECT_EQ(bytes.size(), 1u + 2u + kHostConsoleTextMax);
    HostMessage back;
    ASSERT_TRUE(DecodeHostMessage(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.m_sText, std::string(kHostConsoleTextMax, 'x'));
}

TEST(HostMessages, MessagesThatEndEarlyAreRefusedWithAReason)
{
    std::vector<uint8_t> full = EncodeHostMessage(
        Status(3.0f, 0.5f, true, {{1, "Red", 0.0f, 1, 1}, {2, "Blue", 0.0f, 1, 1}}));
    // Every cut of a status with a list ends inside a field or before the close.
    for (size_t n = 0; n < full.size(); ++n) {
        HostMessage msg;
        std::string sError;
        EXPECT_FALSE(DecodeHostMessage(full.data(), n, &msg, &sError)) << n;
        EXPECT_FALSE(sError.empty()) << n;
        EXPECT_LE(msg.m_Players.size(), 2u);
    }
    struct Case {
        std::vector<uint8_t> bytes;
        const char* sError;
    } cases[] = {
        {{9, 1, 2}, "an unknown host message type"},
        {{2, 1}, "the level-started message has no world index"},
        {{3, 5, 0, 'a'}, "the console text ends early"},
        {{3, 0xFF, 0xFF, 'a'}, "the console text ends early"},  // far past the end
    };
    for (const Case& c : cases) {
        std::string sError;
        EXPECT_FALSE(DecodeHostMessage(c.bytes.data(), c.bytes.size(), nullptr, &sError));
        EXPECT_EQ(sError, c.sError);
    }
}

}  // namespace
