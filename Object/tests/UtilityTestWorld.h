#pragma once
// Fixtures for the tests of the framework's free functions, on the
// in-process engine:
//     UtilityWorld     two probe classes (CProbeKind derives from CProbe) and
//                      an empty level with a floor box
//     EngineUtilities  a model probe class with the test data's models
#include "tests/EngineTestWorld.h"
#include "Framework/ObjectQueries.h"

#include <vector>

namespace utility_test {

class CProbe : public BaseClass {};
class CProbeKind : public CProbe {};

// The engine with two probe classes (CProbeKind derives from CProbe), an
// empty level running, and the module's engine pointer on it.
class UtilityWorld : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        engine_test::FillNoProperties(m_Props[0]);
        engine_test::FillNoProperties(m_Props[1]);
        engine_test::FillTestClass<CProbe>(&m_ProbeRecord, "CProbe", &CLASS_RECORD(BaseClass),
                                           m_Props[0], 1);
        engine_test::FillTestClass<CProbeKind>(&m_KindRecord, "CProbeKind", &m_ProbeRecord,
                                               m_Props[1], 1);
        EngineWorld::SetUp();
        RegisterTestClasses({&CLASS_RECORD(BaseClass), &m_ProbeRecord, &m_KindRecord});
        StartWorldText("utiltest", "bounds -5000 -5000 -5000 5000 5000 5000\n"
                                   "box -1000 -110 -1000 1000 -100 1000\n");
    }

    BaseClass* Spawn(const Vector& vPos, const Vector& vExtents, bool bSolid = true,
                     const char* sName = "", const char* sClass = "CProbe")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        rec.m_dwFlags = bSolid ? OBJFLAG_SOLID : OBJFLAG_VISIBLE;
        CopyRecordText(rec.m_sName, sName);
        BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass(sClass), &rec);
        EXPECT_NE(pObject, nullptr);
        if (pObject)
            m_Engine.SetExtents(pObject->m_hObject, vExtents);
        return pObject;
    }

    static std::vector<BaseClass*> Items(const ObjectList& list)
    {
        std::vector<BaseClass*> items;
        for (const ObjectList::Node* p = list.First(); p; p = p->m_pNext)
            items.push_back(p->m_Value);
        return items;
    }

    PropertyEntry m_Props[2][1];
    ClassRecord m_ProbeRecord{}, m_KindRecord{};
};

class CAnimProbe : public BaseClass {};

class EngineUtilities : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        engine_test::FillNoProperties(m_Props);
        engine_test::FillTestClass<CAnimProbe>(&m_Record, "CAnimProbe", &CLASS_RECORD(BaseClass),
                                               m_Props, 1);
        EngineWorld::SetUp();
        RegisterTestClasses({&CLASS_RECORD(BaseClass), &m_Record});
        m_Engine.AddResourceFolder(OBJECT_TEST_DATA);
        StartWorldText("utiltest", "bounds -5000 -5000 -5000 5000 5000 5000\n");
    }

    ObjHandle SpawnModel()
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_nObjectType = OBJTYPE_MODEL;
        CopyRecordText(rec.m_sFilename, "ModelAnimationProbe.abc");
        BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass("CAnimProbe"), &rec);
        return pObject ? pObject->m_hObject : 0;
    }

    Vector Extents(ObjHandle hObject)
    {
        Vector v;
        m_Engine.GetExtents(hObject, &v);
        return v;
    }

    PropertyEntry m_Props[1];
    ClassRecord m_Record{};
};

}  // namespace utility_test
