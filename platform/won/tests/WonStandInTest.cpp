// The WON stand-in's checks: data objects by type and length, switched
// results, and what is recorded of each call.
#include "won/WonStandIn.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

HWONDATAOBJECT Make(uint32_t nType, size_t nLength, uint32_t nFirstWord = 0)
{
    const uint8_t type[4] = {static_cast<uint8_t>(nType), 0, 0, 0};
    std::vector<uint8_t> data(nLength);
    for (size_t i = 0; i < 4 && i < nLength; ++i)
        data[i] = static_cast<uint8_t>(nFirstWord >> (8 * i));
    return WONDataObjectCreate(type, 4, data.data(), static_cast<uint16_t>(nLength));
}

WONError Add(HWONDATAOBJECT* pObjects)
{
    WONIPAddress server{};
    WONIPAddressSetFromStringAndPort(&server, "10.0.0.1", 15101);
    WONIPAddress self{};
    WONIPAddressSetFromStringAndPort(&self, "127.0.0.1", 27888);
    return WONDirAddServiceA(nullptr, &server, 1, "/P", "S", "D", &self, 300, 0, 1, pObjects, 3,
                             70000);
}

TEST(WonStandIn, ChecksEachDataObjectsLengthByItsType)
{
    struct Case {
        size_t nGame, nList;
        uint32_t nPlayers;
        size_t nBlob;
        bool bOk;
    };
    const Case cases[] = {
        {60, 4, 0, 36, true},   {60, 140, 2, 36, true}, {59, 4, 0, 36, false},
        {60, 72, 0, 36, false}, {60, 4, 0, 32, false},  {60, 3, 0, 36, false},
    };
    for (const Case& c : cases) {
        won_standin::Reset();
        HWONDATAOBJECT objects[3] = {Make(1, c.nGame), Make(2, c.nList, c.nPlayers),
                                     Make(3, c.nBlob)};
        const WONError nResult = Add(objects);
        const std::vector<won_standin::Call> calls = won_standin::Calls();
        ASSERT_EQ(calls.size(), 1u);
        const won_standin::Call& call = calls[0];
        EXPECT_EQ(nResult == 0, c.bOk) << c.nGame << " " << c.nList << " " << c.nBlob;
        EXPECT_EQ(call.m_sError.empty(), c.bOk) << call.m_sError;
        for (HWONDATAOBJECT h : objects)
            WONDataObjectCloseHandle(h);
        EXPECT_EQ(won_standin::OpenObjects(), 0);
    }
}

TEST(WonStandIn, RecordsArgumentsAndReturnsTheResultsSet)
{
    won_standin::Reset();
    HWONDATAOBJECT objects[3] = {Make(1, 60), Make(2, 4), Make(3, 36)};
    EXPECT_EQ(Add(objects), 0);
    won_standin::SetResult("WONDirAddServiceA", 7);
    EXPECT_EQ(Add(objects), 7);
    const auto calls = won_standin::CallsOf("WONDirAddServiceA");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].m_sPath, "/P");
    EXPECT_EQ(calls[0].m_sDisplayName, "D");
    EXPECT_EQ(calls[0].m_Address.portNum, 27888);
    EXPECT_EQ(calls[0].m_Address.ipAddress, 0x0100007Fu);
    ASSERT_EQ(calls[0].m_Servers.size(), 1u);
    EXPECT_EQ(calls[0].m_Servers[0].portNum, 15101);
    EXPECT_EQ(calls[0].m_nLifespan, 300u);
    EXPECT_EQ(calls[0].m_nTimeoutMs, 70000u);
    EXPECT_EQ(calls[0].m_Objects.size(), 3u);

    won_standin::SetCreateFails(true);
    EXPECT_EQ(Make(1, 60), nullptr);
    WONInitialize();
    WONTerminate();
    EXPECT_EQ(won_standin::InitializeCount(), 1);
    EXPECT_EQ(won_standin::TerminateCount(), 1);
    for (HWONDATAOBJECT h : objects)
        WONDataObjectCloseHandle(h);
    won_standin::Reset();
}

// A server calls the directory at every join, leave and renewal for as long
// as it runs: the stand-in keeps the newest calls only, and counts them all.
TEST(WonStandIn, KeepsTheNewestCallsOnly)
{
    won_standin::Reset();
    HWONDATAOBJECT objects[3] = {Make(1, 60), Make(2, 4), Make(3, 36)};
    const size_t nCalls = won_standin::kKeptCalls * 4 + 3;
    for (size_t i = 0; i < nCalls; ++i) {
        WONIPAddress self{};
        WONIPAddressSetFromStringAndPort(&self, "127.0.0.1", static_cast<uint16_t>(i));
        ASSERT_EQ(WONDirSetServiceDataObjectsAsyncA(nullptr, nullptr, 0, "/P", "S", &self, objects,
                                                    3, 0, 1000, nullptr),
                  0);
    }
    const std::vector<won_standin::Call> calls = won_standin::Calls();
    ASSERT_EQ(calls.size(), won_standin::kKeptCalls);
    EXPECT_EQ(won_standin::CallCount(), nCalls);
    // Oldest first, the last one made last.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].m_Address.portNum, nCalls - calls.size() + i);
    EXPECT_EQ(calls.back().m_Objects.size(), 3u);
    EXPECT_EQ(won_standin::CallsOf("WONDirSetServiceDataObjectsAsyncA").size(),
              won_standin::kKeptCalls);
    for (HWONDATAOBJECT h : objects)
        WONDataObjectCloseHandle(h);
    won_standin::Reset();
    EXPECT_TRUE(won_standin::Calls().empty());
    EXPECT_EQ(won_standin::CallCount(), 0u);
}

}  // namespace
