// What the save and load paths of the module rely on: the object stream
// check creates nothing, reads and writes answer non-zero when an object
// refused, disk files are removed, renamed and made with their folders, a
// level load asked inside a module call acts at once, and clients leave a
// world before it ends.
#include "EngineFixture.h"
#include "SaveStreamService.h"
#include "engine/LoadLevelFlags.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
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
    // Both the stream check and the read refuse the stream, each saying why
    // on the console, and nothing of it is left.
    void ExpectRefused(const std::vector<uint8_t>& stream, const std::string& sReason)
    {
        const size_t nLive = eng.LiveObjectCount();
        eng.ClearConsoleLines();
        VectorStream check(stream);
        EXPECT_NE(eng.Utility()->CheckObjectStream(&check, nullptr), 0u);
        EXPECT_TRUE(eng.ConsoleHas("CheckObjectStream: " + sReason));
        VectorStream in(stream);
        EXPECT_NE(eng.ReadObjectsFromStream(&in, nullptr, 1), 0u);
        EXPECT_TRUE(eng.ConsoleHas("ReadObjectsFromStream: " + sReason));
        EXPECT_EQ(eng.LiveObjectCount(), nLive);
    }

    // A world started with one probe of the name -> its handle.
    ObjHandle StartWithProbeNamed(const char* sName)
    {
        if (eng.LoadWorldText("w", "") != 0)
            return 0;
        eng.StartLevel();
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        std::strcpy(rec.m_sName, sName);
        return eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
    }
    // The one object written to the stream -> the writer's answer.
    uint32_t SaveOne(ObjHandle h, VectorStream* pOut)
    {
        const ObjListHandle list = eng.NewObjectList();
        eng.AppendToObjectList(list, h);
        const uint32_t r = eng.WriteObjectsToStream(pOut, list, nullptr, 0);
        eng.FreeObjectList(list);
        return r;
    }

    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Dir = std::filesystem::temp_directory_path() /
                ("engine_save_answers_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_Dir);
        std::filesystem::create_directories(m_Dir);
        eng.SetDiskFolder(m_Dir.string());
        eng.AddResourceFolder(m_Dir.string());
        // A probe saves its value (three dwords: value, value, value),
        // asking for room for them (only 4 bytes when its value is 99); it
        // refuses a record whose value is 13.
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
    EXPECT_EQ(eng.Utility()->CheckObjectStream(&check, nullptr), 0u);
    EXPECT_EQ(check.Tell(), 0u);  // the position is kept
    EXPECT_EQ(eng.LiveObjectCount(), nLive);
    // Every truncation is refused by the check and by the reader, and neither creates anything.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        VectorStream cut(std::vector<uint8_t>(good.begin(), good.begin() + n));
        EXPECT_NE(eng.Utility()->CheckObjectStream(&cut, nullptr), 0u);
        cut.Seek(0);
        EXPECT_NE(eng.ReadObjectsFromStream(&cut, nullptr, 0), 0u);
        ASSERT_EQ(eng.LiveObjectCount(), nLive);
    }
    // A good stream reads.
    VectorStream in(good);
    EXPECT_EQ(eng.ReadObjectsFromStream(&in, nullptr, 0), 0u);
    EXPECT_EQ(eng.LiveObjectCount(), nLive + 2);

    // The room an object asks for is a reservation: a record past it is
    // saved whole and reads back.
    const std::vector<uint8_t> grown = Save({99}, &nResult);
    EXPECT_EQ(nResult, 0u);
    VectorStream grownIn(grown);
    EXPECT_EQ(eng.ReadObjectsFromStream(&grownIn, nullptr, 0), 0u);
    // An object that refuses its record makes the read answer non-zero, and the console names it.
    const std::vector<uint8_t> refused = Save({13}, &nResult);
    ASSERT_EQ(nResult, 0u);
    VectorStream bad(refused);
    EXPECT_EQ(eng.Utility()->CheckObjectStream(&bad, nullptr), 0u);  // only the object can tell
    EXPECT_NE(eng.ReadObjectsFromStream(&bad, nullptr, 0), 0u);
    bool bNamed = false;
    for (const std::string& line : eng.ConsoleLines())
        bNamed = bNamed || line.find("'Probe' refused its record") != std::string::npos;
    EXPECT_TRUE(bNamed);
}

// A load that reads past the end of its record is refused, said on the
// console with its class; one that reads within its record is not.
TEST_F(SaveAnswers, ALoadReadingPastItsRecordIsSaid)
{
    ASSERT_EQ(eng.LoadWorldText("w", ""), 0u);
    eng.StartLevel();
    uint32_t nResult = 1;
    const std::vector<uint8_t> stream = Save({41}, &nResult);  // three dwords each
    ASSERT_EQ(nResult, 0u);
    const char* sPast =
        "ReadObjectsFromStream: an object of class 'Probe' read past the end of its "
        "record";
    for (const int nReads : {3, 4}) {
        SCOPED_TRACE(nReads);
        static int s_nReads = 0;
        s_nReads = nReads;
        g_Hooks.onEngine = [](Probe*, uint32_t id, void* pData, float) -> uint32_t {
            if (id == ENGMSG_LOAD)
                for (int i = 0; i < s_nReads; ++i)
                    g_pEngine->ReadDWord(EngineDataToHandle(pData));
            return 0;
        };
        eng.ClearConsoleLines();
        const size_t nLive = eng.LiveObjectCount();
        VectorStream in(stream);
        EXPECT_EQ(eng.ReadObjectsFromStream(&in, nullptr, 0) != 0, nReads > 3);
        EXPECT_EQ(eng.ConsoleHas(sPast), nReads > 3);
        EXPECT_EQ(eng.LiveObjectCount(), nLive + (nReads > 3 ? 0 : 1));
    }
}

// A record is as long as its object writes it, past the room its class
// asked for, up to the bound a record may take (16 MiB): a save whose object
// writes more fails naming it, and a stream whose record is longer than the
// bound is refused before anything is made from it.
TEST_F(SaveAnswers, ARecordGrowsPastItsRoomUpToTheBound)
{
    constexpr uint32_t kBound = 16u << 20;
    static uint32_t s_nAnswer = 0, s_nBytes = 0;
    g_Hooks.onEngine = [](Probe*, uint32_t id, void* pData, float) -> uint32_t {
        const MessageHandle msg = EngineDataToHandle(pData);
        if (id == ENGMSG_SAVESIZE)
            return s_nAnswer;
        // Written and read in pieces of up to 1 MiB.
        std::vector<uint8_t> piece(1u << 20, 0x5A);
        for (uint32_t n = 0; n < s_nBytes && (id == ENGMSG_SAVE || id == ENGMSG_LOAD);) {
            const uint32_t nNow = std::min<uint32_t>(s_nBytes - n, 1u << 20);
            if (id == ENGMSG_SAVE)
                g_pEngine->WriteData(msg, piece.data(), nNow);
            else
                g_pEngine->ReadData(msg, piece.data(), nNow);
            n += nNow;
        }
        return 0;
    };
    const ObjHandle h = StartWithProbeNamed("Big");
    ASSERT_NE(h, 0u);
    const auto save = [&](VectorStream* pOut) { return SaveOne(h, pOut); };
    const struct {
        uint32_t nAnswer, nBytes;
        bool bSaved;
    } cases[] = {
        {8192, 20000, true},    // past the room asked for
        {0, 8192 * 3, true},    // no answer: the default room
        {64, kBound, true},     // the bound itself
        {8192, kBound + 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nBytes);
        s_nAnswer = c.nAnswer;
        s_nBytes = c.nBytes;
        eng.ClearConsoleLines();
        VectorStream out;
        EXPECT_EQ(save(&out) == 0, c.bSaved);
        EXPECT_EQ(eng.ConsoleHas("WriteObjectsToStream: object 'Big' of class 'Probe' wrote more "
                                 "than the 16777216 bytes a record may take"),
                  !c.bSaved);
        if (!c.bSaved)
            continue;
        // The record (its length, then its bytes) ends the object; the
        // attachment and portal counts and the generator's state follow.
        ASSERT_GT(out.m_Bytes.size(), c.nBytes + 16u);
        const size_t nLengthAt = out.m_Bytes.size() - 12 - c.nBytes - 4;
        uint32_t nLength = 0;
        std::memcpy(&nLength, out.m_Bytes.data() + nLengthAt, 4);
        ASSERT_EQ(nLength, c.nBytes);
        const size_t nLive = eng.LiveObjectCount();
        VectorStream in(out.m_Bytes);
        EXPECT_EQ(eng.ReadObjectsFromStream(&in, nullptr, 0), 0u);
        EXPECT_EQ(eng.LiveObjectCount(), nLive + 1);
        if (c.nBytes != kBound)
            continue;
        // Four bytes more than the bound, which the stream holds: refused.
        std::vector<uint8_t> longer = out.m_Bytes;
        const uint32_t nLonger = kBound + 4;
        std::memcpy(longer.data() + nLengthAt, &nLonger, 4);
        longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(nLengthAt + 4), 4, 0x5A);
        s_nBytes = nLonger;
        ExpectRefused(longer, "the record of object 1 (class 'Probe') holds 16777220 bytes, more "
                              "than the 16777216 a record may take");
    }
}

// A message inside a record (ReadMessage) whose length runs past the
// record, or whose length the record does not hold, is a read past the end
// of the record: the load is refused. One whose length holds loads.
TEST_F(SaveAnswers, AMessageInARecordRunningPastItRefusesTheLoad)
{
    // The length the probe writes before the 4 bytes of its message; 0:
    // only 2 bytes, too few for a length.
    static uint32_t s_nLength = 0;
    g_Hooks.onEngine = [](Probe*, uint32_t id, void* pData, float) -> uint32_t {
        const MessageHandle msg = EngineDataToHandle(pData);
        if (id == ENGMSG_SAVESIZE)
            return 64;
        if (id == ENGMSG_SAVE && s_nLength == 0)
            g_pEngine->WriteWord(msg, 4);
        if (id == ENGMSG_SAVE && s_nLength != 0) {
            g_pEngine->WriteDWord(msg, s_nLength);
            g_pEngine->WriteDWord(msg, 7);
        }
        if (id == ENGMSG_LOAD)
            g_pEngine->ReleaseMessage(g_pEngine->ReadMessage(msg));
        return 0;
    };
    ASSERT_EQ(eng.LoadWorldText("w", ""), 0u);
    eng.StartLevel();
    const char* sPast =
        "ReadObjectsFromStream: an object of class 'Probe' read past the end of its record";
    for (const uint32_t nLength : {4u, 5u, 1000u, 0u}) {
        SCOPED_TRACE(nLength);
        s_nLength = nLength;
        uint32_t nResult = 1;
        const std::vector<uint8_t> stream = Save({1}, &nResult);
        ASSERT_EQ(nResult, 0u);
        eng.ClearConsoleLines();
        VectorStream in(stream);
        EXPECT_EQ(eng.ReadObjectsFromStream(&in, nullptr, 0) != 0, nLength != 4);
        EXPECT_EQ(eng.ConsoleHas(sPast), nLength != 4);
    }
}

// An object that refuses its record takes every object of its stream with
// it: none of them stays after the read, and the running world's own
// objects stay.
TEST_F(SaveAnswers, ARefusedRecordLeavesNothingOfItsStream)
{
    ASSERT_EQ(eng.LoadWorldText("w", ""), 0u);
    eng.StartLevel();
    uint32_t nResult = 1;
    const std::vector<uint8_t> stream = Save({41, 13, 42}, &nResult);
    ASSERT_EQ(nResult, 0u);
    const size_t nLive = eng.LiveObjectCount();
    VectorStream in(stream);
    EXPECT_NE(eng.ReadObjectsFromStream(&in, nullptr, 1), 0u);
    eng.RunFrames(1);
    EXPECT_EQ(eng.LiveObjectCount(), nLive);
}

// An object stream written field by field as the engine writes it (version
// 3): probes whose data is a dword value and one link (WriteObject), or
// record bytes of their own, a client list and attachments between saved
// handles.
struct StreamProbe {
    uint32_t hSaved;
    uint32_t hLink;  // inside the data, at offset 4
    uint32_t nLinkAt = 4;
    // When not empty: the record's bytes (no links), stated as nStated
    // bytes long when that is not negative.
    std::vector<uint8_t> record = {};
    int64_t nStated = -1;
    std::string sName = {};  // "P<saved handle>" when empty
    float fPosY = 0.0f;
};
struct StreamAttachment {
    uint32_t hParent, hChild;
};
// Little-endian fields appended to bytes.
struct StreamBytes {
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void F32(float f)
    {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Str(const std::string& s)
    {
        U16(static_cast<uint16_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    // An object's fields after its sprite file up to its links: activity,
    // idle timeout, no update pending, motion, the other numbers, the
    // animation and no effect (all 0 but the time to the next update).
    void StateAfterTexts()
    {
        U32(0);
        F32(0), F32(-1);  // idle timeout, no update pending
        for (int i = 0; i < 6; ++i)  // velocity, acceleration
            F32(0);
        F32(0), F32(0), F32(0);
        U32(0), F32(0), U8(0);
        U32(0), F32(0), U8(0), U8(0);  // animation
        U32(0);  // no effect
    }
};
// nCount: the object count written (the number of probes when negative).
std::vector<uint8_t> ProbeStream(const std::vector<StreamProbe>& probes,
                                 const std::vector<uint32_t>& clients = {},
                                 const std::vector<StreamAttachment>& attachments = {},
                                 int nCount = -1)
{
    StreamBytes w;
    w.b.insert(w.b.end(), {'Z', 'S', 'A', 'V'});
    w.U32(3);
    w.U32(0);
    w.F32(0.0f);
    w.U32(static_cast<uint32_t>(clients.size()));
    w.U32(static_cast<uint32_t>(nCount < 0 ? static_cast<int>(probes.size()) : nCount));
    for (uint32_t h : clients) {
        w.U32(0);
        w.U32(h);
    }
    for (const StreamProbe& p : probes) {
        w.U32(p.hSaved);
        w.Str("Probe");
        w.U16(OBJTYPE_PLAIN);
        w.U16(0);
        w.U32(0), w.U32(0), w.U32(0);  // flags, render flags, third flags
        for (int i = 0; i < 9; ++i)      // position, scale, half size
            w.F32(i == 1 ? p.fPosY : i >= 3 && i < 6 ? 1.0f : 0.0f);
        w.F32(0), w.F32(0), w.F32(0), w.F32(1);  // rotation
        w.F32(1), w.F32(1), w.F32(1), w.F32(1);  // colour
        w.Str(p.sName.empty() ? "P" + std::to_string(p.hSaved) : p.sName);
        w.Str(""), w.Str(""), w.Str("");
        w.StateAfterTexts();
        if (p.record.empty()) {
            w.U32(1), w.U32(p.nLinkAt);
            w.U32(8), w.U32(5), w.U32(p.hLink);
        } else {
            w.U32(0);
            w.U32(static_cast<uint32_t>(p.nStated >= 0 ? p.nStated
                                                        : static_cast<int64_t>(p.record.size())));
            w.b.insert(w.b.end(), p.record.begin(), p.record.end());
        }
    }
    w.U32(static_cast<uint32_t>(attachments.size()));
    for (const StreamAttachment& a : attachments) {
        w.U32(a.hParent), w.U32(a.hChild), w.Str("");
        for (int i = 0; i < 7; ++i)
            w.F32(i == 6 ? 1.0f : 0.0f);
    }
    w.U32(0);  // portals
    return w.b;
}

// The reader checks a stream's saved handles before it makes anything from
// it: a handle two objects share, a link (in an object's data, of a client
// or of an attachment) to a handle the stream does not hold, a record that
// ends early. Each is refused by the check and by the reader with a console
// line naming why, and creates nothing.
TEST_F(SaveAnswers, StreamsWhoseHandlesDoNotHoldTogetherAreRefusedBeforeAnythingIsMade)
{
    g_Hooks.onEngine = SaveValueAndLink;
    ASSERT_EQ(eng.LoadWorldText("w", "", LOADLEVEL_NOOBJECTS), 0u);
    eng.StartLevel();
    const std::vector<uint8_t> good = ProbeStream({{7, 9}, {9, 0}}, {7}, {{7, 9}});
    // Cut inside the second object's data (the attachment and portal lists
    // after it take 46 bytes).
    const std::vector<uint8_t> cut(good.begin(), good.end() - 50);
    // Eight probes, the last cut inside its fixed fields (40 bytes in):
    // enough bytes are left for the count, and the fields that follow the
    // cut would read as zeros.
    std::vector<StreamProbe> eight;
    for (uint32_t h = 1; h <= 8; ++h)
        eight.push_back({h, 0});
    const std::vector<uint8_t> whole8 = ProbeStream(eight);
    const size_t nRecord = (whole8.size() - ProbeStream({{1, 0}}).size()) / 7;
    const std::vector<uint8_t> cutInFields(
        whole8.begin(), whole8.end() - 8 - static_cast<std::ptrdiff_t>(nRecord) + 40);
    const struct {
        const char* sName;
        std::vector<uint8_t> stream;
        const char* sReason;
    } cases[] = {
        {"repeated handle", ProbeStream({{7, 7}, {7, 0}}),
         "saved handle 7 repeats (objects of class 'Probe' and 'Probe')"},
        {"repeated handle, links between them", ProbeStream({{2, 2}, {4, 0}, {2, 4}}),
         "saved handle 2 repeats"},
        {"dangling link", ProbeStream({{7, 12}, {9, 0}}),
         "the object of class 'Probe' (saved handle 7) links to saved handle 12, which is not "
         "in the stream"},
        {"dangling client", ProbeStream({{7, 9}, {9, 0}}, {5}),
         "a client links to saved handle 5, which is not in the stream"},
        {"dangling attachment", ProbeStream({{7, 9}, {9, 0}}, {}, {{9, 3}}),
         "an attachment links to saved handle 3, which is not in the stream"},
        {"no saved handle", ProbeStream({{0, 0}}), "an object of class 'Probe' has no saved handle"},
        {"link outside the data", ProbeStream({{7, 0, 6}}),
         "a link of object 1 (class 'Probe') lies outside its data"},
        {"cut short", cut, "the record of object 2 (class 'Probe') ends early"},
        {"cut in its fields", cutInFields, "the record of object 8 (class 'Probe') ends early"},
        {"fewer bytes than its objects take", ProbeStream({{7, 0}}, {}, {}, 3),
         "the stream ends before its 3 objects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        ExpectRefused(c.stream, c.sReason);
        eng.RunFrames(2);
    }
    // A client whose player is not in the stream names none (0), and is no damage.
    VectorStream noPlayer(ProbeStream({{7, 0}}, {0}));
    EXPECT_EQ(eng.Utility()->CheckObjectStream(&noPlayer, nullptr), 0u);
    // The same objects with their handles holding together come back linked.
    VectorStream in(good);
    eng.ClearConsoleLines();
    ASSERT_EQ(eng.ReadObjectsFromStream(&in, nullptr, 1), 0u);
    const ObjHandle a = FirstNamed(eng, "P7"), b = FirstNamed(eng, "P9");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(static_cast<Probe*>(eng.ObjectOf(a))->m_Link.m_hTarget, b);
    EXPECT_EQ(static_cast<Probe*>(eng.ObjectOf(b))->m_Link.m_hTarget, 0u);
}

// A record whose stated length is a few bytes off its data leaves the
// objects after it misread (the next object's handle and class name taken
// from stray bytes): the check and the reader name the record that ran
// long or short, not the object after it.
TEST_F(SaveAnswers, ARecordWhoseLengthIsOffIsNamedItself)
{
    g_Hooks.onEngine = SaveValueAndLink;
    ASSERT_EQ(eng.LoadWorldText("w", "", LOADLEVEL_NOOBJECTS), 0u);
    eng.StartLevel();
    const std::vector<uint8_t> good = ProbeStream({{1, 0}, {2, 0}, {3, 0}});
    // Every probe takes as many bytes; its record's length (8) lies 12
    // bytes before its end, the stream's header before them takes 24 bytes.
    const size_t nProbe = (good.size() - ProbeStream({}).size()) / 3;
    const struct {
        size_t nObject;  // from 0
        uint32_t nLength;
        const char* sReason;
    } cases[] = {
        {0, 9, "the record of object 1 (class 'Probe') states 9 bytes, 1 more than it holds"},
        {1, 9, "the record of object 2 (class 'Probe') states 9 bytes, 1 more than it holds"},
        {2, 9, "the record of object 3 (class 'Probe') states 9 bytes, 1 more than it holds"},
        {1, 16, "the record of object 2 (class 'Probe') states 16 bytes, 8 more than it holds"},
        {1, 7, "the record of object 2 (class 'Probe') states 7 bytes, 1 fewer than it holds"},
        {1, 17, "the record of object 2 (class 'Probe') states 17 bytes, 9 more than it holds"},
        {1, 72, "the record of object 2 (class 'Probe') states 72 bytes, 64 more than it holds"},
        {0, 0, "the record of object 1 (class 'Probe') states 0 bytes, 8 fewer than it holds"},
        // Past the lengths looked for no record is named: 172 bytes into
        // the third probe its word 1 reads as a class name of 1 byte, a NUL,
        // shown escaped (printed as it is, it would end the line there).
        {1, 180,
         "the objects stop holding together at object 3: its class name reads as '\\x00', "
         "which is not text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sReason);
        std::vector<uint8_t> bad = good;
        const size_t nAt = 24 + (c.nObject + 1) * nProbe - 12;
        ASSERT_EQ(bad[nAt], 8u);
        bad[nAt] = static_cast<uint8_t>(c.nLength);
        ExpectRefused(bad, c.sReason);
        eng.RunFrames(1);
    }
}

// Stray bytes after a record whose length is off may read as a whole object
// when texts are shaped like an object's header. Here the second probe's
// record (64 bytes: the start of a third probe's header) is stated as 0
// bytes long, so a probe is read from it whose fields run on through the
// real third probe: its texts, read as the rest of that header, state a
// record that ends 4 bytes before the fourth probe (or 100 bytes into it).
// The parse stops after it; the record named is never that of an intact
// object: the second probe's when only its length makes the stream hold
// together, none when the third's (as read from stray bytes) would too.
TEST_F(SaveAnswers, ARecordNamedIsNeverThatOfAnIntactObject)
{
    g_Hooks.onEngine = SaveValueAndLink;
    ASSERT_EQ(eng.LoadWorldText("w", "", LOADLEVEL_NOOBJECTS), 0u);
    eng.StartLevel();
    // The header of a probe of saved handle 3, as its first 64 bytes.
    const std::vector<uint8_t> alone = ProbeStream({{3, 0}});
    const std::vector<uint8_t> header(alone.begin() + 24, alone.begin() + 24 + 64);
    // The third probe as the stray read takes it: its rotation and colour
    // from the real one's first 31 bytes, its name from the next 64 (the
    // real position's low word, 64, its length), the rest of its header
    // from the real name: empty texts, numbers, no effect, no links and its
    // record's length, which takes it to the real one's end.
    uint32_t nPosY = 0x3F800040u;
    float fPosY = 0.0f;
    std::memcpy(&fPosY, &nPosY, 4);
    const auto nameFor = [](uint32_t nStated) {
        StreamBytes w;
        w.U16(0), w.U16(0), w.U16(0);
        w.StateAfterTexts();
        w.U32(0);
        w.U32(nStated);
        return std::string(w.b.begin(), w.b.end());
    };
    // From the end of the real name to the end of the real third probe:
    // three empty texts, the fields after them (no effect), one link, the
    // record's length and its record.
    const uint32_t nToItsEnd = 6 + 71 + 8 + 4 + 8;
    const struct {
        const char* sName;
        uint32_t nStrayStated;
        const char* sReason;
    } cases[] = {
        {"either record would make it hold together", nToItsEnd - 4,
         "the objects stop holding together at object 4: its class name reads as "
         "'\\x00\\x00\\x05\\x00', which is not text"},
        {"only the second", nToItsEnd + 100,
         "the record of object 2 (class 'Probe') states 0 bytes, 64 fewer than it holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        const std::vector<uint8_t> stream = ProbeStream({{1, 0},
                                                         {2, 0, 4, header, 0},
                                                         {3, 0, 4, {}, -1, nameFor(c.nStrayStated), fPosY},
                                                         {4, 0}});
        ExpectRefused(stream, c.sReason);
        EXPECT_FALSE(eng.ConsoleHas("the record of object 3"));
        eng.RunFrames(1);
    }
}

// Each try of a record's length off its stated one reads the stream again
// from that record on: in a stream over 1 MiB lengths up to 8 bytes off are
// tried, up to 64 in a smaller one, so a refusal of a large stream tries
// an eighth as many.
TEST_F(SaveAnswers, ALargeStreamTriesARecordsLengthFewerBytesOff)
{
    g_Hooks.onEngine = SaveValueAndLink;
    ASSERT_EQ(eng.LoadWorldText("w", "", LOADLEVEL_NOOBJECTS), 0u);
    eng.StartLevel();
    // The second probe's record stated 180 bytes long (it holds 8): no
    // length tried makes the stream hold together.
    const auto triesFor = [&](size_t nFirstRecord) {
        std::vector<uint8_t> stream =
            ProbeStream({{1, 0, 4, std::vector<uint8_t>(nFirstRecord, 0)}, {2, 0}, {3, 0}});
        const size_t nProbe = (ProbeStream({{1, 0}, {2, 0}}).size() - ProbeStream({{1, 0}}).size());
        const size_t nAt = stream.size() - 8 - nProbe - 12;
        EXPECT_EQ(stream[nAt], 8u);
        stream[nAt] = 180;
        const uint64_t nBefore = engine::SaveStreamService::RecordLengthTries();
        VectorStream check(stream);
        eng.ClearConsoleLines();
        EXPECT_NE(eng.Utility()->CheckObjectStream(&check, nullptr), 0u);
        EXPECT_TRUE(eng.ConsoleHas("the objects stop holding together at object 3"));
        return engine::SaveStreamService::RecordLengthTries() - nBefore;
    };
    const uint64_t nSmall = triesFor(8), nLarge = triesFor(size_t{1} << 20);
    EXPECT_GT(nLarge, 0u);
    EXPECT_EQ(nLarge * 8, nSmall);
}

// A stream whose clock or numbers a world cannot run on: a game time that
// is not a number, below 0 or from 2^20 s on, an object's vector, rotation or
// time to its next update that is not finite. Each is refused by the check
// and by the reader with why, and creates nothing; the writer refuses to
// write such a world.
TEST_F(SaveAnswers, StreamsWithNumbersAWorldCannotRunOnAreRefused)
{
    g_Hooks.onEngine = SaveValueAndLink;
    ASSERT_EQ(eng.LoadWorldText("w", "", LOADLEVEL_NOOBJECTS), 0u);
    eng.StartLevel();
    const std::vector<uint8_t> good = ProbeStream({{7, 0}});
    // Offsets in a one-probe stream: the time after "ZSAV", version and
    // flags; the probe's position after its handle, class name, type,
    // container code and flags; the rest of its fixed fields in order.
    const size_t timeAt = 12, posAt = 24 + 4 + 2 + 5 + 4 + 12, scaleAt = posAt + 12,
                 dimsAt = posAt + 24, rotAt = posAt + 36, nameAt = rotAt + 32,
                 toUpdateAt = nameAt + 18, velocityAt = nameAt + 22, accelAt = nameAt + 34;
    const auto with = [&](size_t at, float f) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &f, 4);
        return b;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string sOf = " of object 1 (class 'Probe') is not a finite number";
    const struct {
        const char* sName;
        std::vector<uint8_t> stream;
        std::string sReason;
    } cases[] = {
        {"time inf", with(timeAt, inf),
         "the game time inf s is not a number of seconds at or "
         "above 0 and below 1048576"},
        {"time nan", with(timeAt, nan), "the game time nan s is not"},
        {"time below 0", with(timeAt, -0.5f), "the game time -0.5 s is not"},
        {"time 2^20", with(timeAt, 1048576.0f), "the game time 1.04858e+06 s is not"},
        {"time 1e30", with(timeAt, 1e30f), "the game time 1e+30 s is not"},
        {"position nan", with(posAt + 4, nan), "the position" + sOf},
        {"position inf", with(posAt, inf), "the position" + sOf},
        {"scale", with(scaleAt + 8, -inf), "the scale" + sOf},
        {"half size", with(dimsAt, nan), "the half size" + sOf},
        {"rotation", with(rotAt + 12, nan), "the rotation" + sOf},
        {"velocity", with(velocityAt + 4, inf), "the velocity" + sOf},
        {"acceleration", with(accelAt + 8, nan), "the acceleration" + sOf},
        {"time to the next update", with(toUpdateAt, nan), "the time to the next update" + sOf},
        {"colour", with(rotAt + 16 + 8, nan), "the colour" + sOf},
        {"idle timeout", with(nameAt + 14, inf), "the idle timeout" + sOf},
        {"friction", with(accelAt + 12, nan), "the friction" + sOf},
        {"mass", with(accelAt + 16, -inf), "the mass" + sOf},
        {"motion value", with(accelAt + 20, nan), "the motion value" + sOf},
        {"real value", with(accelAt + 28, inf), "the real value" + sOf},
        {"animation time", with(accelAt + 37, nan), "the animation time" + sOf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        ExpectRefused(c.stream, c.sReason);
    }
    // A clock just below the bound reads; a world run past it is not written.
    VectorStream late(with(timeAt, 1048575.0f));
    ASSERT_EQ(eng.ReadObjectsFromStream(&late, nullptr, 1), 0u);
    const ObjListHandle list = eng.NewObjectList();
    eng.AppendToObjectList(list, SpawnProbe({}, {}, 0));
    VectorStream out;
    EXPECT_EQ(eng.WriteObjectsToStream(&out, list, nullptr, 0), 0u);
    eng.RunFrames(40);  // two seconds on
    eng.ClearConsoleLines();
    VectorStream past;
    EXPECT_NE(eng.WriteObjectsToStream(&past, list, nullptr, 0), 0u);
    EXPECT_TRUE(eng.ConsoleHas("WriteObjectsToStream: the game time 1.04858e+06 s is not"));
    EXPECT_TRUE(past.m_Bytes.empty());
    eng.FreeObjectList(list);
}

// An object whose place is not a finite number is not written: the save
// answers non-zero and says which.
TEST_F(SaveAnswers, AnObjectAtAPlaceThatIsNoNumberIsNotWritten)
{
    ASSERT_EQ(eng.LoadWorldText("w", ""), 0u);
    eng.StartLevel();
    const ObjHandle h = SpawnProbe({}, {}, 0);
    const ObjListHandle list = eng.NewObjectList();
    eng.AppendToObjectList(list, h);
    eng.PlaceObject(h, Vector{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
    eng.ClearConsoleLines();
    VectorStream out;
    EXPECT_NE(eng.WriteObjectsToStream(&out, list, nullptr, 0), 0u);
    EXPECT_TRUE(eng.ConsoleHas(
        "WriteObjectsToStream: the position of an object of class 'Probe' is not a finite number"));
    eng.FreeObjectList(list);
}

// The numbers a class writes into its own record and reads back (a float,
// a vector, a rotation, a float of a message written into the record): one
// that is not finite fails the save, and one read from a record fails the
// load, each naming the object and the byte; nothing of the stream stays.
// The same bits read as a word are no number and load.
TEST_F(SaveAnswers, ARecordNumberThatIsNotFiniteFailsTheSaveAndTheLoad)
{
    // The values the probe writes: a float, a vector, a rotation, and the
    // float of a message it writes after them (a word follows it).
    static float s_Written[9];
    g_Hooks.onEngine = [](Probe*, uint32_t id, void* pData, float) -> uint32_t {
        const MessageHandle msg = EngineDataToHandle(pData);
        const float* f = s_Written;
        if (id == ENGMSG_SAVESIZE)
            return 64;
        if (id == ENGMSG_SAVE) {
            g_pEngine->WriteFloat(msg, f[0]);
            g_pEngine->WriteVector(msg, Vector{f[1], f[2], f[3]});
            g_pEngine->WriteRotation(msg, Rotation{f[4], f[5], f[6], f[7]});
            MessageHandle sub = 0;
            g_pEngine->Utility()->NewMessage(&sub, 8);
            g_pEngine->WriteFloat(sub, f[8]);
            g_pEngine->WriteMessage(msg, sub);
            g_pEngine->ReleaseMessage(sub);
            g_pEngine->WriteDWord(msg, 0x7FC00000u);  // the bits of a NaN, as a word
        }
        if (id == ENGMSG_LOAD) {
            Vector v;
            Rotation r;
            g_pEngine->ReadFloat(msg);
            g_pEngine->ReadVector(msg, &v);
            g_pEngine->ReadRotation(msg, &r);
            const MessageHandle sub = g_pEngine->ReadMessage(msg);
            g_pEngine->ReadFloat(sub);
            g_pEngine->ReleaseMessage(sub);
            g_pEngine->ReadDWord(msg);
        }
        return 0;
    };
    const ObjHandle h = StartWithProbeNamed("Keeper");
    ASSERT_NE(h, 0u);
    const auto save = [&](VectorStream* pOut) { return SaveOne(h, pOut); };
    const auto fill = [](float f) { std::fill(std::begin(s_Written), std::end(s_Written), f); };
    fill(0.5f);
    VectorStream good;
    ASSERT_EQ(save(&good), 0u);
    // The record (44 bytes) ends the object; the attachment and portal
    // counts and the generator's state (12 bytes) follow it.
    ASSERT_GT(good.m_Bytes.size(), 56u);
    const size_t recordAt = good.m_Bytes.size() - 12 - 44;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* sWhat;
        int nValue;    // which of the written values
        uint32_t nAt;  // its byte in the record
        float fValue;
    } cases[] = {
        {"the float", 0, 0, nan},
        {"the vector's y", 2, 8, inf},
        {"the rotation's w", 7, 28, -inf},
        {"the float of the message in the record", 8, 36, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const std::string sAt =
            " a number that is not finite at byte " + std::to_string(c.nAt) + " of its record";
        fill(0.5f);
        s_Written[c.nValue] = c.fValue;
        eng.ClearConsoleLines();
        VectorStream out;
        EXPECT_NE(save(&out), 0u);
        EXPECT_TRUE(
            eng.ConsoleHas("WriteObjectsToStream: object 'Keeper' of class 'Probe' wrote" + sAt));

        std::vector<uint8_t> bytes = good.m_Bytes;
        std::memcpy(bytes.data() + recordAt + c.nAt, &c.fValue, 4);
        const size_t nLive = eng.LiveObjectCount();
        eng.ClearConsoleLines();
        VectorStream in(bytes);
        char sWhy[128] = "?";
        EXPECT_NE(eng.ReadObjectsFromStream(&in, nullptr, 1, sWhy, sizeof sWhy), 0u);
        const std::string sReason = "object 'Keeper' of class 'Probe' read" + sAt;
        EXPECT_TRUE(eng.ConsoleHas("ReadObjectsFromStream: " + sReason));
        EXPECT_EQ(std::string(sWhy), sReason);
        EXPECT_EQ(eng.LiveObjectCount(), nLive);
    }
    // The record as written loads, and says no reason.
    const size_t nLive = eng.LiveObjectCount();
    VectorStream in(good.m_Bytes);
    char sWhy[64] = "?";
    EXPECT_EQ(eng.ReadObjectsFromStream(&in, nullptr, 1, sWhy, sizeof sWhy), 0u);
    EXPECT_EQ(std::string(sWhy), "");
    EXPECT_EQ(eng.LiveObjectCount(), nLive + 1);
}

// A link to an object that is not saved with it is written as none, so the
// stream still holds together: an object saved alone comes back with its
// link empty, and one whose link target was saved too keeps it.
TEST_F(SaveAnswers, ALinkToAnObjectNotInTheStreamIsWrittenAsNone)
{
    g_Hooks.onEngine = SaveValueAndLink;
    ASSERT_EQ(eng.LoadWorldText("w", ""), 0u);
    eng.StartLevel();
    const ObjHandle a = SpawnProbe({}, {}, 0), b = SpawnProbe({}, {}, 0);
    Probe* pa = static_cast<Probe*>(eng.ObjectOf(a));
    pa->m_nValue = 41;
    pa->m_Link.m_hOwner = a;
    eng.SetTrackedRef(&pa->m_Link, b);
    for (const bool bWithTarget : {false, true}) {
        SCOPED_TRACE(bWithTarget);
        const ObjListHandle list = eng.NewObjectList();
        eng.AppendToObjectList(list, a);
        if (bWithTarget)
            eng.AppendToObjectList(list, b);
        VectorStream out;
        ASSERT_EQ(eng.WriteObjectsToStream(&out, list, nullptr, 0), 0u);
        eng.FreeObjectList(list);
        const size_t nLive = eng.LiveObjectCount();
        std::set<ObjHandle> before;
        for (ObjHandle h = eng.NextActiveObject(0); h != 0; h = eng.NextActiveObject(h))
            before.insert(h);
        out.Seek(0);
        ASSERT_EQ(eng.ReadObjectsFromStream(&out, nullptr, 0), 0u);
        ASSERT_EQ(eng.LiveObjectCount(), nLive + (bWithTarget ? 2 : 1));
        // The restored copy of a: the restored object with value 41.
        const Probe* pCopy = nullptr;
        for (ObjHandle h = eng.NextActiveObject(0); h != 0; h = eng.NextActiveObject(h)) {
            const auto* p = static_cast<const Probe*>(eng.ObjectOf(h));
            if (before.count(h) == 0 && p != nullptr && p->m_nValue == 41)
                pCopy = p;
        }
        ASSERT_NE(pCopy, nullptr);
        if (bWithTarget) {
            EXPECT_NE(pCopy->m_Link.m_hTarget, 0u);
            EXPECT_NE(pCopy->m_Link.m_hTarget, b);  // the restored copy of b
        } else {
            EXPECT_EQ(pCopy->m_Link.m_hTarget, 0u);
        }
    }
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
