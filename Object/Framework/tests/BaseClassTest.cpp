// BaseClass, its aggregates, the creation record and the common property
// reader, run on the stand-in engine with the module linked in.
#include "tests/EngineTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records the creation record after the common reader ran, and what the same
// record would have become had code made the object (fData 0.0) at a moment
// when level properties are readable.
class PropsProbe : public BaseClass {
public:
    PropsProbe() { m_nObjectType = OBJTYPE_MODEL; }

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override
    {
        if (msgId == ENGMSG_PRECREATE && pData) {
            s_Before = *static_cast<CObjectCreateRecord*>(pData);
            s_ByCode = s_Before;
            BaseClass::OnEngineMessage(msgId, &s_ByCode, 0.0f);
        }
        const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData);
        if (msgId == ENGMSG_PRECREATE && pData)
            s_After = *static_cast<CObjectCreateRecord*>(pData);
        return nResult;
    }

    static inline CObjectCreateRecord s_Before{};
    static inline CObjectCreateRecord s_ByCode{};
    static inline CObjectCreateRecord s_After{};
};

}  // namespace

NO_PROPERTIES(PropsProbe)
REGISTER_CLASS(PropsProbe, BaseClass, 0, nullptr, nullptr)

namespace {

class CommonReaderTest : public engine_test::ModuleWorld {
protected:
    void SetUp() override
    {
        ModuleWorld::SetUp();
        ASSERT_EQ(g_pEngine, &m_Engine);
    }

    // A record as spawning code fills it.
    static CObjectCreateRecord SpawnRecord(int16_t nType, uint32_t dwFlags)
    {
        CObjectCreateRecord record;
        ClearCreateRecord(&record);
        record.m_nObjectType = nType;
        record.m_dwFlags = dwFlags;
        record.m_vPos = Vector{4.0f, 5.0f, 6.0f};
        CopyRecordText(record.m_sName, "Spawned");
        CopyRecordText(record.m_sFilename, "spawned.abc");
        return record;
    }

    BaseClass* SpawnProbe(CObjectCreateRecord* pRecord, const char* sProps)
    {
        return m_Engine.SpawnObjectWithProps(m_Engine.FindClass("PropsProbe"), pRecord, sProps);
    }
};

// ---------------------------------------------------------------------------
// Creation record and layout

TEST(ClearCreateRecordTest, ClearSetsTheDocumentedValues)
{
    CObjectCreateRecord record;
    std::memset(static_cast<void*>(&record), 0xAB, sizeof(record));
    ClearCreateRecord(&record);
    EXPECT_EQ(record.m_nObjectType, 0);
    EXPECT_EQ(record.m_nContainerCode, 0);
    EXPECT_EQ(record.m_dwReserved, 1u);
    EXPECT_EQ(record.m_dwFlags, 0u);
    EXPECT_EQ(record.m_vPos.x, 0.0f);
    EXPECT_EQ(record.m_vPos.z, 0.0f);
    EXPECT_EQ(record.m_vScale.x, 1.0f);
    EXPECT_EQ(record.m_vScale.y, 1.0f);
    EXPECT_EQ(record.m_vScale.z, 1.0f);
    EXPECT_EQ(record.m_rRotation.x, 0.0f);
    EXPECT_EQ(record.m_rRotation.w, 1.0f);
    EXPECT_EQ(record.m_dwUserData, 0u);
    EXPECT_EQ(record.m_sFilename[0], '\0');
    EXPECT_EQ(record.m_sSkinName[0], '\0');
    EXPECT_EQ(record.m_sName[0], '\0');
    EXPECT_EQ(record.m_dwReserved2[0], 0u);
    EXPECT_EQ(record.m_dwReserved2[1], 0u);
    ClearCreateRecord(nullptr);  // ignored
}

TEST(ClearCreateRecordTest, CopyRecordTextCutsAt127)
{
    CObjectCreateRecord record;
    const std::string sLong(200, 'n');
    CopyRecordText(record.m_sName, sLong.c_str());
    EXPECT_EQ(std::string(record.m_sName), sLong.substr(0, 127));
    CopyRecordText(record.m_sName, nullptr);
    EXPECT_STREQ(record.m_sName, "");
}

TEST(BaseClassLayoutTest, HandleSitsWhereTheEngineWritesIt)
{
    BaseClass object;
    const auto nOffset =
        reinterpret_cast<const char*>(&object.m_hObject) - reinterpret_cast<const char*>(&object);
    EXPECT_EQ(static_cast<size_t>(nOffset), static_cast<size_t>(kObjectHandleOffset));
    EXPECT_EQ(object.m_pFirstAggregate, nullptr);
    EXPECT_EQ(object.m_nObjectType, 0);
}

// ---------------------------------------------------------------------------
// Aggregates

struct Seen {
    int m_nAggregate;
    uint32_t m_nMsgId;
};

class RecordingAggregate : public Aggregate {
public:
    RecordingAggregate(int nId, std::vector<Seen>* pLog)
        : m_nId(nId),
          m_pLog(pLog)
    {
    }
    uint32_t OnEngineMessage(BaseClass*, uint32_t msgId, void*, float) override
    {
        m_pLog->push_back({m_nId, msgId});
        return 5;
    }
    uint32_t OnObjectMessage(BaseClass*, ObjHandle, uint32_t msgId, MessageHandle) override
    {
        m_pLog->push_back({m_nId, msgId});
        return 7;
    }

private:
    int m_nId;
    std::vector<Seen>* m_pLog;
};

TEST(BaseClassAggregateTest, MostRecentlyAddedSeesEachMessageFirst)
{
    std::vector<Seen> log;
    RecordingAggregate a(1, &log), b(2, &log), c(3, &log);
    BaseClass object;
    object.AddAggregate(&a);
    object.AddAggregate(&b);
    object.AddAggregate(&c);
    object.AddAggregate(nullptr);  // ignored

    // The aggregates' answers are ignored: 0 for engine, 1 for object messages.
    EXPECT_EQ(object.OnEngineMessage(ENGMSG_UPDATE, nullptr, 0.0f), 0u);
    EXPECT_EQ(object.OnObjectMessage(9, 1234, 0), 1u);
    ASSERT_EQ(log.size(), 6u);
    const int kOrder[] = {3, 2, 1, 3, 2, 1};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].m_nAggregate, kOrder[i]) << i;
        EXPECT_EQ(log[i].m_nMsgId, i < 3 ? ENGMSG_UPDATE : 1234u) << i;
    }

    // Through the plain entries of the BaseClass record, as the engine calls.
    log.clear();
    EXPECT_EQ(CLASS_RECORD(BaseClass).m_pfnObjectMsg(&object, 9, 55, 0), 1u);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(CLASS_RECORD(BaseClass).m_pfnEngineMsg(nullptr, ENGMSG_UPDATE, nullptr, 0.0f), 0u);
}

TEST(BaseClassAggregateTest, ObjectWithoutAggregatesAnswersOne)
{
    BaseClass object;
    EXPECT_EQ(object.OnObjectMessage(1, 2, 0), 1u);
    EXPECT_EQ(object.OnEngineMessage(ENGMSG_UPDATE, nullptr, 0.0f), 0u);
    // The forwarders of a plain aggregate tolerate a null aggregate.
    Aggregate plain;
    EXPECT_EQ(plain.m_pfnEngineMsg(&object, nullptr, ENGMSG_UPDATE, nullptr, 0.0f), 0u);
    EXPECT_EQ(plain.m_pfnObjectMsg(&object, &plain, 0, 1, 0), 0u);
}

// ---------------------------------------------------------------------------
// Object type and the common property reader

TEST(PrecreateTypeTest, TypeIsFilledOnlyIntoAZeroType)
{
    PropsProbe probe;
    CObjectCreateRecord record;
    ClearCreateRecord(&record);
    probe.OnEngineMessage(ENGMSG_PRECREATE, &record, 0.0f);
    EXPECT_EQ(record.m_nObjectType, OBJTYPE_MODEL);

    record.m_nObjectType = OBJTYPE_SPRITE;
    probe.OnEngineMessage(ENGMSG_PRECREATE, &record, 0.0f);
    EXPECT_EQ(record.m_nObjectType, OBJTYPE_SPRITE);
}

TEST_F(CommonReaderTest, MadeByCodeTheRecordIsLeftAsFilled)
{
    CObjectCreateRecord record = SpawnRecord(OBJTYPE_SPRITE, 0x100);
    // The properties are readable while the probe handles its precreate, but
    // a precreate with fData 0.0 must not look at them.
    ASSERT_NE(SpawnProbe(&record, "Name Other;Flags 0;Visible 1;Pos 9 9 9;Filename x.spr"),
              nullptr);
    EXPECT_STREQ(PropsProbe::s_After.m_sName, "Other");  // the reader did run for 2.0
    EXPECT_EQ(
        std::memcmp(&PropsProbe::s_ByCode, &PropsProbe::s_Before, sizeof(CObjectCreateRecord)), 0);

    // Spawned by code without properties: the engine's own precreate (0.0).
    CObjectCreateRecord plain = SpawnRecord(0, 0x100);
    ASSERT_NE(m_Engine.SpawnObject(m_Engine.FindClass("PropsProbe"), &plain), nullptr);
    EXPECT_EQ(PropsProbe::s_After.m_dwFlags, 0x100u);
    EXPECT_STREQ(PropsProbe::s_After.m_sName, "Spawned");
    EXPECT_EQ(PropsProbe::s_After.m_nObjectType, OBJTYPE_MODEL);
}

TEST_F(CommonReaderTest, FlagsThenTheBooleans)
{
    struct Case {
        const char* m_sProps;
        uint32_t m_dwSpawnFlags;
        uint32_t m_dwExpected;
    };
    const Case kCases[] = {
        {"Flags 0;Visible 1", 0x100, OBJFLAG_VISIBLE},
        {"Flags 3", 0x100, 0x3},  // "Visible" absent keeps what "Flags" gave
        {"Flags 1;Visible 0", 0, 0},
        {"Visible 1;Flags 0", 0,
         OBJFLAG_VISIBLE},  // the booleans come after "Flags" whatever the text's order
        {"Flags 0x2001;Solid 1;Visible 0", 0, OBJFLAG_SOLID},
        {"Solid 0", OBJFLAG_SOLID | 0x80, 0x80},
        {"Shadow 1;RotateableSprite 1;Chromakey 1;Gravity 1;TouchNotify 1;Rayhit 1", 0x80,
         0x80 | OBJFLAG_SHADOW | OBJFLAG_ROTATEABLESPRITE | OBJFLAG_CHROMAKEY | OBJFLAG_GRAVITY |
             OBJFLAG_TOUCHNOTIFY | OBJFLAG_RAYHIT},
        {"", 0x1234, 0x1234},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.m_sProps);
        CObjectCreateRecord record = SpawnRecord(0, c.m_dwSpawnFlags);
        ASSERT_NE(SpawnProbe(&record, c.m_sProps), nullptr);
        EXPECT_EQ(PropsProbe::s_After.m_dwFlags, c.m_dwExpected);
    }
}

TEST_F(CommonReaderTest, ReaderFillsPresentFieldsAndKeepsTheRest)
{
    const std::string sLongName(200, 'L');
    CObjectCreateRecord record = SpawnRecord(OBJTYPE_SPRITE, 0);
    CopyRecordText(record.m_sSkinName, "keep.dtx");
    const std::string sProps =
        "Name " + sLongName + ";Pos 1 2 3;Rotation 0 0 0.6 0.8;Filename models/a.abc";
    ASSERT_NE(SpawnProbe(&record, sProps.c_str()), nullptr);

    const CObjectCreateRecord& r = PropsProbe::s_After;
    EXPECT_EQ(std::string(r.m_sName), sLongName.substr(0, 127));
    EXPECT_EQ(r.m_vPos.x, 1.0f);
    EXPECT_EQ(r.m_vPos.z, 3.0f);
    EXPECT_FLOAT_EQ(r.m_rRotation.z, 0.6f);
    EXPECT_FLOAT_EQ(r.m_rRotation.w, 0.8f);
    EXPECT_STREQ(r.m_sFilename, "models/a.abc");
    EXPECT_STREQ(r.m_sSkinName, "keep.dtx");     // "Skin" absent
    EXPECT_EQ(r.m_nObjectType, OBJTYPE_SPRITE);  // an existing type is kept
    EXPECT_EQ(r.m_vScale.x, 1.0f);

    // Without properties everything stays as the spawner filled it.
    CObjectCreateRecord untouched = SpawnRecord(0, 0x40);
    ASSERT_NE(SpawnProbe(&untouched, ""), nullptr);
    EXPECT_STREQ(PropsProbe::s_After.m_sName, "Spawned");
    EXPECT_STREQ(PropsProbe::s_After.m_sFilename, "spawned.abc");
    EXPECT_EQ(PropsProbe::s_After.m_vPos.y, 5.0f);
}

TEST_F(CommonReaderTest, EngineSetsTheHandleOfASpawnedObject)
{
    CObjectCreateRecord record = SpawnRecord(0, 0);
    BaseClass* pObject = SpawnProbe(&record, "");
    ASSERT_NE(pObject, nullptr);
    EXPECT_NE(pObject->m_hObject, 0u);
    EXPECT_EQ(m_Engine.ObjectOf(pObject->m_hObject), pObject);
    EXPECT_EQ(m_Engine.HandleOf(pObject), pObject->m_hObject);
}

}  // namespace
