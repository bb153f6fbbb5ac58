// Creation, the life cycle messages, deferred deletion and tracked references.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace enginetest;

namespace {

class Lifecycle : public EngineFixture {
protected:
    ObjHandle Spawn(const char* name = "", const char* cls = "Probe")
    {
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        std::strncpy(rec.m_sName, name, 127);
        BaseClass* p = eng.SpawnObject(eng.FindClass(cls), &rec);
        return p != nullptr ? eng.HandleOf(p) : 0;
    }
    // Engine messages of one object (a precreate is logged with handle 0:
    // the object has none yet).
    std::vector<uint32_t> IdsOf(ObjHandle h) const
    {
        std::vector<uint32_t> ids;
        for (const LoggedMessage& m : g_Log) {
            if ((m.m_hObject == h || m.m_nId == ENGMSG_PRECREATE) && !m.m_bObjectMessage)
                ids.push_back(m.m_nId);
        }
        return ids;
    }
};

TEST_F(Lifecycle, ClassesAreFoundExactlyAndDeriveFromThemselves)
{
    const ClassHandle base = eng.FindClass("BaseClass"), probe = eng.FindClass("Probe"),
                      child = eng.FindClass("ProbeChild");
    ASSERT_NE(base, 0u);
    EXPECT_EQ(eng.FindClass("probe"), 0u);
    EXPECT_EQ(eng.FindClass("Nothing"), 0u);
    EXPECT_TRUE(eng.ClassDerivesFrom(child, child));
    EXPECT_TRUE(eng.ClassDerivesFrom(child, base));
    EXPECT_FALSE(eng.ClassDerivesFrom(base, probe));
    EXPECT_FALSE(eng.ClassDerivesFrom(probe, 0));
    EXPECT_STREQ(eng.GetClassName(probe), "Probe");
    // Registering the same names again is refused as a whole.
    int n = 0;
    ClassRecord** records = Records(&n);
    EXPECT_NE(eng.RegisterClasses(records, n), 0u);
}

TEST_F(Lifecycle, SpawnRunsPrecreateThenFirstUpdateBeforeReturning)
{
    ObjHandle handleDuringPrecreate = 99;
    CObjectCreateRecord* seen = nullptr;
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void* pData, float) -> uint32_t {
        if (id == ENGMSG_PRECREATE) {
            handleDuringPrecreate = p->m_hObject;
            auto* rec = static_cast<CObjectCreateRecord*>(pData);
            rec->m_vPos = {1, 2, 3};  // classes may change the record
            rec->m_dwFlags = OBJFLAG_VISIBLE;
        }
        if (id == ENGMSG_FIRSTUPDATE)
            seen = static_cast<CObjectCreateRecord*>(pData);
        return 0;
    };
    CObjectCreateRecord rec;
    ClearRecord(&rec);
    rec.m_dwUserData = 0xABCD;
    std::strcpy(rec.m_sName, "P1");
    BaseClass* p = eng.SpawnObject(eng.FindClass("ProbeChild"), &rec);
    ASSERT_NE(p, nullptr);
    const ObjHandle h = eng.HandleOf(p);
    EXPECT_EQ(handleDuringPrecreate, 0u);  // the engine object does not exist yet
    EXPECT_EQ(p->m_hObject, h);
    ASSERT_EQ(IdsOf(h), (std::vector<uint32_t>{ENGMSG_PRECREATE, ENGMSG_FIRSTUPDATE}));
    EXPECT_EQ(g_Log[0].m_fData, 0.0f);
    ASSERT_EQ(seen, &rec);
    EXPECT_EQ(seen->m_dwUserData, 0xABCDu);
    Vector pos;
    eng.GetPosition(h, &pos);
    EXPECT_EQ(pos.y, 2.0f);
    EXPECT_EQ(eng.GetObjFlags(h), OBJFLAG_VISIBLE);
    EXPECT_STREQ(eng.GetNameOf(h), "P1");
    EXPECT_EQ(eng.ObjectOf(h), p);
    EXPECT_EQ(eng.GetClassOf(h), eng.FindClass("ProbeChild"));
    EXPECT_EQ(static_cast<Probe*>(p)->m_nValue, 7);
}

TEST_F(Lifecycle, SpawnRefusesBadInput)
{
    EXPECT_EQ(eng.SpawnObject(eng.FindClass("Probe"), nullptr), nullptr);
    CObjectCreateRecord rec;
    ClearRecord(&rec);
    EXPECT_EQ(eng.SpawnObject(0, &rec), nullptr);
    EXPECT_EQ(eng.LiveObjectCount(), 0u);
}

TEST_F(Lifecycle, PropertiesAreReadableOnlyDuringTheirPrecreate)
{
    struct Seen {
        uint32_t found = 9, missing = 9;
        CPropValue health{}, facing{}, tint{}, label{}, spaced{};
        bool active = false;
        int32_t count = 0;
    } seen;
    g_Hooks.onEngine = [&](Probe*, uint32_t id, void*, float fData) -> uint32_t {
        if (id == ENGMSG_PRECREATE && fData == 2.0f) {
            seen.found = eng.ReadPropAny("Health", &seen.health);
            eng.ReadPropAny("Facing", &seen.facing);
            eng.ReadPropAny("Tint", &seen.tint);
            eng.ReadPropAny("Label", &seen.label);
            eng.ReadPropBool("Active", &seen.active);
            eng.ReadPropLong("Count", &seen.count);
            eng.ReadPropAny("Remove Fire", &seen.spaced);
            seen.missing = eng.ReadPropAny("Pos", nullptr);
        }
        return 0;
    };
    CObjectCreateRecord rec;
    ClearRecord(&rec);
    const char* props =
        " ;Health 12.5;Facing 0 0 0 1; Tint 255,0,128 ;Label \"a;b c\";Active off;Count 0x10;;"
        "\"Remove Fire\" \"yes\"";
    ASSERT_NE(eng.SpawnObjectWithProps(eng.FindClass("Probe"), &rec, props), nullptr);
    EXPECT_EQ(seen.found, 0u);
    EXPECT_NE(seen.missing, 0u);
    EXPECT_EQ(seen.health.m_nType, PROPTYPE_REAL);
    EXPECT_FLOAT_EQ(seen.health.m_fReal, 12.5f);
    EXPECT_EQ(seen.facing.m_rRotation.w, 1.0f);
    EXPECT_EQ(seen.tint.m_vVector.z, 128.0f);
    EXPECT_STREQ(seen.label.m_sString, "a;b c");
    EXPECT_FALSE(seen.active);
    EXPECT_EQ(seen.count, 16);
    EXPECT_STREQ(seen.spaced.m_sString, "yes") << "a quoted name holds blanks";
    // Outside a precreate nothing is readable.
    CPropValue v;
    EXPECT_NE(eng.ReadPropAny("Health", &v), 0u);
    EXPECT_FLOAT_EQ(v.m_fReal, 0.0f);
}

TEST_F(Lifecycle, BadlyTypedPropertyIsReportedAndAbsent)
{
    uint32_t found = 0;
    g_Hooks.onEngine = [&](Probe*, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_PRECREATE)
            found = eng.ReadPropAny("Health", nullptr);
        return 0;
    };
    CObjectCreateRecord rec;
    ClearRecord(&rec);
    eng.SpawnObjectWithProps(eng.FindClass("Probe"), &rec, "Health lots");
    EXPECT_NE(found, 0u);
    EXPECT_TRUE(eng.ConsoleHas("Health"));
}

TEST_F(Lifecycle, NestedSpawnKeepsTheOuterObjectsProperties)
{
    std::string innerLabel = "unset", outerAfter, innerFirstUpdateLabel = "unset";
    uint32_t innerFound = 0, innerFirstUpdateFound = 0;
    bool outerPrecreateDone = false, firstUpdateAfterOuter = false;
    int innerValueAtFirstUpdate = -1;
    Probe* pInner = nullptr;
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void*, float fData) -> uint32_t {
        if (id == ENGMSG_FIRSTUPDATE && innerFirstUpdateLabel == "unset") {
            // The inner object's first update: after the outer precreate.
            firstUpdateAfterOuter = outerPrecreateDone;
            innerValueAtFirstUpdate = p->m_nValue;
            char buf[32];
            innerFirstUpdateFound = eng.ReadPropString("Label", buf, sizeof(buf));
            innerFirstUpdateLabel = buf;
        }
        if (id != ENGMSG_PRECREATE)
            return 0;
        if (fData == 2.0f) {
            CObjectCreateRecord inner;
            ClearRecord(&inner);
            // Made by code inside this precreate, then handed a value.
            pInner = static_cast<Probe*>(eng.SpawnObject(eng.FindClass("Probe"), &inner));
            if (pInner)
                pInner->m_nValue = 12;
            char buf[32];
            eng.ReadPropString("Label", buf, sizeof(buf));
            outerAfter = buf;
            outerPrecreateDone = true;
        } else {
            char buf[32];
            innerFound = eng.ReadPropString("Label", buf, sizeof(buf));
            innerLabel = buf;
        }
        return 0;
    };
    CObjectCreateRecord rec;
    ClearRecord(&rec);
    eng.SpawnObjectWithProps(eng.FindClass("Probe"), &rec, "Label outer");
    ASSERT_NE(pInner, nullptr);
    EXPECT_NE(innerFound, 0u);
    EXPECT_EQ(innerLabel, "");
    EXPECT_EQ(outerAfter, "outer");
    EXPECT_TRUE(firstUpdateAfterOuter) << "the nested first update waits for its spawner";
    EXPECT_EQ(innerValueAtFirstUpdate, 12);
    EXPECT_NE(innerFirstUpdateFound, 0u);
    EXPECT_EQ(innerFirstUpdateLabel, "");
}

TEST_F(Lifecycle, DeletionInsideAHandlerWaitsUntilTheHandlerReturns)
{
    const ObjHandle a = Spawn("A");
    const ObjHandle b = Spawn("A");
    bool stillReadable = false;
    BaseClass* seenAfterDelete = reinterpret_cast<BaseClass*>(1);
    uint32_t listed = 99;
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_UPDATE && p->m_hObject == a) {
            eng.DeleteObject(a);
            eng.DeleteObject(a);  // twice is harmless
            seenAfterDelete = eng.ObjectOf(a);
            const ObjListHandle l = eng.ListObjectsNamed("A");
            listed = eng.GetObjectListCount(l);
            eng.FreeObjectList(l);
            p->m_nValue = 42;  // the memory is still ours
            stillReadable = g_nDestroyed == 0 && p->m_nValue == 42;
        }
        return 0;
    };
    eng.ScheduleUpdate(a, 0.001f);
    eng.RunFrame();
    EXPECT_TRUE(stillReadable);
    EXPECT_EQ(seenAfterDelete, nullptr);
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(g_nDestroyed, 1);
    EXPECT_FALSE(eng.ObjectExists(a));
    EXPECT_TRUE(eng.ObjectExists(b));
    EXPECT_EQ(eng.NextActiveObject(0), b);
    // Outside any dispatch the object goes at once; handles are not reused.
    eng.DeleteObject(b);
    EXPECT_EQ(g_nDestroyed, 2);
    EXPECT_GT(Spawn("C"), b);
}

TEST_F(Lifecycle, SelfDeletingObjectIsNotHandedBack)
{
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_FIRSTUPDATE)
            eng.DeleteObject(p->m_hObject);
        return 0;
    };
    EXPECT_EQ(Spawn("gone"), 0u);
    EXPECT_EQ(g_nDestroyed, 1);
    EXPECT_EQ(eng.LiveObjectCount(), 0u);
}

TEST_F(Lifecycle, TrackedReferencesAreClearedAndOwnersTold)
{
    const ObjHandle owner = Spawn("owner");
    const ObjHandle target = Spawn("target");
    Probe* p = static_cast<Probe*>(eng.ObjectOf(owner));
    p->m_Link.m_hOwner = owner;
    ASSERT_EQ(eng.SetTrackedRef(&p->m_Link, target), 0u);
    EXPECT_EQ(p->m_Link.m_hTarget, target);
    ObjHandle gone = 0;
    g_Hooks.onEngine = [&](Probe* q, uint32_t id, void* pData, float) -> uint32_t {
        if (id == ENGMSG_WATCHEDGONE && q->m_hObject == owner)
            gone = EngineDataToHandle(pData);
        return 0;
    };
    eng.DeleteObject(target);
    EXPECT_EQ(gone, target);
    EXPECT_EQ(p->m_Link.m_hTarget, 0u);
    EXPECT_EQ(eng.TrackedRefCount(), 0u);
    // A gone target is refused; breaking clears.
    EXPECT_NE(eng.SetTrackedRef(&p->m_Link, target), 0u);
    EXPECT_NE(eng.SetTrackedRef(nullptr, owner), 0u);
}

TEST_F(Lifecycle, LinksInsideADestroyedHolderAreDropped)
{
    const ObjHandle owner = Spawn("owner");
    const ObjHandle target = Spawn("target");
    Probe* p = static_cast<Probe*>(eng.ObjectOf(owner));
    p->m_Link.m_hOwner = owner;
    eng.SetTrackedRef(&p->m_Link, target);
    eng.DeleteObject(owner);  // never broke its link
    EXPECT_EQ(eng.TrackedRefCount(), 0u);
    eng.DeleteObject(target);  // nothing writes into the freed holder
    EXPECT_EQ(eng.LiveObjectCount(), 0u);
}

TEST_F(Lifecycle, WatchersHearOfDestruction)
{
    const ObjHandle watcher = Spawn("w"), target = Spawn("t");
    eng.WatchObject(watcher, target);
    eng.DeleteObject(target);
    ASSERT_FALSE(g_Log.empty());
    EXPECT_EQ(g_Log.back().m_nId, ENGMSG_WATCHEDGONE);
    EXPECT_EQ(g_Log.back().m_hObject, watcher);
    EXPECT_EQ(g_Log.back().m_pData, target);
}

TEST_F(Lifecycle, ActiveAndInactiveObjectsAreWalkedInEngineOrder)
{
    const ObjHandle a = Spawn("a"), b = Spawn("b"), c = Spawn("c");
    eng.SetActivity(b, ACTIVITY_ASLEEP);
    eng.SetActivity(c, ACTIVITY_IDLETIMEOUT);
    EXPECT_EQ(eng.NextActiveObject(0), a);
    EXPECT_EQ(eng.NextActiveObject(a), c);
    EXPECT_EQ(eng.NextActiveObject(c), 0u);
    EXPECT_EQ(eng.NextInactiveObject(0), b);
    EXPECT_EQ(eng.NextInactiveObject(b), 0u);
    EXPECT_EQ(eng.GetActivityMode(c), ACTIVITY_IDLETIMEOUT);
    EXPECT_EQ(eng.GetActivity(c), ACTIVITY_ASLEEP) << "never updated: not awake";
}

}  // namespace
