// The module as the engine sees it: "object.zko" loaded with dlopen, its four
// exports, and the class records it hands over; plus the registry's own
// building blocks in-process.
#include "Framework/BaseClass.h"
#include "Module/ClassRegistry.h"
#include "Module/ModuleExports.h"

#include <dlfcn.h>
#include <engine/Engine.h>
#include <engine/ModuleLoader.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// The shared module

class ModuleFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pLibrary = dlopen(OBJECT_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_pLibrary, nullptr) << dlerror();
        s_pfnSetInstanceHandle =
            reinterpret_cast<SetInstanceHandleFn>(dlsym(s_pLibrary, "SetInstanceHandle"));
        s_pfnObjectDLLSetup =
            reinterpret_cast<ObjectDLLSetupFn>(dlsym(s_pLibrary, "ObjectDLLSetup"));
        s_pfnGetServerShellVersion =
            reinterpret_cast<GetServerShellVersionFn>(dlsym(s_pLibrary, "GetServerShellVersion"));
        s_pfnGetServerShellFunctions = reinterpret_cast<GetServerShellFunctionsFn>(
            dlsym(s_pLibrary, "GetServerShellFunctions"));
    }
    static void TearDownTestSuite()
    {
        if (s_pLibrary)
            dlclose(s_pLibrary);
        s_pLibrary = nullptr;
    }

    // The records in the order ObjectDLLSetup returns them, by name too.
    void LoadRecords()
    {
        ASSERT_NE(s_pfnObjectDLLSetup, nullptr);
        int nVersion = 0;
        m_ppRecords = s_pfnObjectDLLSetup(&m_nCount, nullptr, &nVersion);
        ASSERT_EQ(nVersion, 1);
        ASSERT_NE(m_ppRecords, nullptr);
        for (int i = 0; i < m_nCount; ++i)
            m_Index[m_ppRecords[i]->m_sName] = i;
    }
    const ClassRecord* Record(const char* sName)
    {
        auto it = m_Index.find(sName);
        return it == m_Index.end() ? nullptr : m_ppRecords[it->second];
    }

    static inline void* s_pLibrary = nullptr;
    static inline SetInstanceHandleFn s_pfnSetInstanceHandle = nullptr;
    static inline ObjectDLLSetupFn s_pfnObjectDLLSetup = nullptr;
    static inline GetServerShellVersionFn s_pfnGetServerShellVersion = nullptr;
    static inline GetServerShellFunctionsFn s_pfnGetServerShellFunctions = nullptr;

    ClassRecord** m_ppRecords = nullptr;
    int m_nCount = 0;
    std::map<std::string, int> m_Index;
};

TEST_F(ModuleFileTest, ExportsAnswerAsTheEngineExpects)
{
    ASSERT_NE(s_pfnSetInstanceHandle, nullptr);
    ASSERT_NE(s_pfnGetServerShellVersion, nullptr);
    ASSERT_NE(s_pfnGetServerShellFunctions, nullptr);

    int nMarker = 0;
    EXPECT_EQ(s_pfnSetInstanceHandle(&nMarker), &nMarker);
    EXPECT_EQ(s_pfnGetServerShellVersion(), 2);

    CreateServerShellFn pfnCreate = nullptr;
    DeleteServerShellFn pfnDelete = nullptr;
    s_pfnGetServerShellFunctions(&pfnCreate, &pfnDelete);
    ASSERT_NE(pfnCreate, nullptr);
    ASSERT_NE(pfnDelete, nullptr);
    // Without an engine no shell can start; delete accepts null.
    EXPECT_EQ(pfnCreate(nullptr), nullptr);
    pfnDelete(nullptr);

    LoadRecords();
    EXPECT_GT(m_nCount, 20);
    EXPECT_EQ(m_ppRecords[m_nCount], nullptr);  // the array is null-terminated past its count
}

TEST_F(ModuleFileTest, ExportsExactlyTheFourEntryPoints)
{
    const std::string sCommand =
        std::string("nm -D --defined-only '") + OBJECT_MODULE_PATH + "' 2>&1";
    FILE* pPipe = popen(sCommand.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    std::set<std::string> symbols;
    char sLine[1024];
    while (fgets(sLine, sizeof(sLine), pPipe)) {
        std::string line(sLine);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        const size_t nSpace = line.find_last_of(' ');
        symbols.insert(nSpace == std::string::npos ? line : line.substr(nSpace + 1));
    }
    ASSERT_EQ(pclose(pPipe), 0);
    EXPECT_EQ(symbols, (std::set<std::string>{"GetServerShellFunctions", "GetServerShellVersion",
                                              "ObjectDLLSetup", "SetInstanceHandle"}));
}

TEST_F(ModuleFileTest, EveryParentChainEndsAtBaseClass)
{
    LoadRecords();
    const ClassRecord* pBase = Record("BaseClass");
    ASSERT_NE(pBase, nullptr);
    EXPECT_EQ(pBase->m_pParent, nullptr);

    for (int i = 0; i < m_nCount; ++i) {
        const ClassRecord* pRecord = m_ppRecords[i];
        SCOPED_TRACE(pRecord->m_sName);
        EXPECT_NE(pRecord->m_pfnCreate, nullptr);
        EXPECT_NE(pRecord->m_pfnDestroy, nullptr);
        EXPECT_GE(pRecord->m_nObjectSize, static_cast<int32_t>(sizeof(BaseClass)));
        EXPECT_EQ(pRecord->m_dwReserved[0], 0u);
        EXPECT_EQ(pRecord->m_dwReserved[1], 0u);
        // The placeholder entry sits right before the first property.
        EXPECT_STREQ(pRecord->m_pProperties[-1].m_sName, "\"__NOPROP__!!\"");

        const ClassRecord* pClass = pRecord;
        int nSteps = 0;
        while (pClass->m_pParent && nSteps <= m_nCount) {
            pClass = pClass->m_pParent;
            ++nSteps;
        }
        EXPECT_EQ(pClass, pBase);
    }
}

TEST_F(ModuleFileTest, RecordsComeInReverseRegistrationOrder)
{
    LoadRecords();
    // One source file registers these in this order.
    const char* kLightOrder[] = {"Light",         "ObjectLight",    "DirLight",
                                 "LightAnimator", "GlobalDirLight", "FogSphere"};
    ASSERT_NE(Record("Light"), nullptr);
    const int nFirst = m_Index["Light"];
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(Record(kLightOrder[i]), nullptr) << kLightOrder[i];
        EXPECT_EQ(m_Index[kLightOrder[i]], nFirst - i) << kLightOrder[i];
    }
}

TEST_F(ModuleFileTest, PropertyTablesAsDeclared)
{
    LoadRecords();
    const ClassRecord* pOutside = Record("OutsideDef");
    ASSERT_NE(pOutside, nullptr);
    EXPECT_EQ(pOutside->m_nProperties, 0);
    EXPECT_EQ(pOutside->m_dwFlags, CLASSFLAG_NOOBJECT);

    const ClassRecord* pBase = Record("BaseClass");
    ASSERT_EQ(pBase->m_nProperties, 3);
    EXPECT_STREQ(pBase->m_pProperties[0].m_sName, "Name");
    EXPECT_STREQ(pBase->m_pProperties[0].m_sDefault, "noname");
    EXPECT_EQ(pBase->m_pProperties[2].m_nType, PROPTYPE_ROTATION);

    const ClassRecord* pSound = Record("Sound");
    ASSERT_NE(pSound, nullptr);
    EXPECT_EQ(pSound->m_dwFlags, CLASSFLAG_BIT3);
    ASSERT_EQ(pSound->m_nProperties, 6);
    const PropertyEntry& outer = pSound->m_pProperties[2];
    EXPECT_STREQ(outer.m_sName, "OuterRadius");
    EXPECT_EQ(outer.m_nType, PROPTYPE_REAL);
    EXPECT_EQ(outer.m_fDefault, 100.0f);
    EXPECT_EQ(outer.m_nFlags, PROPFLAG_RADIUS);
    EXPECT_STREQ(outer.m_sDefault, "");  // the shared empty text, never null
    EXPECT_EQ(outer.m_pReserved, nullptr);
    EXPECT_EQ(pSound->m_pProperties[5].m_fDefault, 1.0f);  // "Ambient" on

    const ClassRecord* pSprite = Record("Sprite");
    ASSERT_NE(pSprite, nullptr);
    const PropertyEntry& color = pSprite->m_pProperties[3];
    EXPECT_STREQ(color.m_sName, "Color");
    EXPECT_EQ(color.m_nType, PROPTYPE_COLOR);
    EXPECT_EQ(color.m_vDefault.x, 255.0f);
    EXPECT_EQ(color.m_vDefault.z, 255.0f);

    // Entries the engine kinds fill themselves; World and StartPoint inherit.
    EXPECT_NE(pSprite->m_pfnEngineMsg, nullptr);
    EXPECT_NE(pSprite->m_pfnObjectMsg, nullptr);
    EXPECT_EQ(Record("World")->m_pfnEngineMsg, nullptr);
    EXPECT_EQ(Record("StartPoint")->m_pfnObjectMsg, nullptr);
    EXPECT_NE(pBase->m_pfnEngineMsg, nullptr);
}

// The module file driven by the stand-in engine, as its server program does.
TEST(ModuleInEngineTest, EngineLoadsTheModuleFileAndRunsAWorld)
{
    engine::LoadedModule module;
    std::string sError;
    ASSERT_EQ(module.Load(OBJECT_MODULE_PATH, &sError), 0u) << sError;
    engine::Engine eng;
    engine::ModuleInfo info;
    ASSERT_EQ(engine::ConnectModule(eng, module.Exports(), &info, &sError), 0u) << sError;
    EXPECT_EQ(info.m_nVersion, 1);
    EXPECT_EQ(info.m_nShellVersion, 2);
    EXPECT_GT(info.m_nClasses, 20);

    ASSERT_EQ(eng.LoadWorldText("w", "object Model\nName M\nPos 1 2 3\nend\n"
                                     "object Sound\nName S\nFilename a.wav\nend\n"),
              0u);
    ASSERT_EQ(eng.StartLevel(), 0u);
    eng.RunFrames(1);
    const ObjListHandle hList = eng.ListObjectsNamed("M");
    ASSERT_EQ(eng.GetObjectListCount(hList), 1u);
    EXPECT_EQ(eng.Utility()->GetObjectType(eng.GetObjectListItem(hList, 0)), OBJTYPE_MODEL);
    eng.FreeObjectList(hList);
    ASSERT_EQ(eng.Sounds().size(), 1u);
    EXPECT_STREQ(eng.Sounds()[0].m_Request.m_sFile, "a.wav");
    eng.EndWorld();
}

// ---------------------------------------------------------------------------
// The registry's pieces, in-process

TEST(ClassRegistryTest, EmptyListStillGivesAnArray)
{
    int nCount = -1;
    ClassRecord** ppRecords = BuildClassRecordArray(nullptr, &nCount);
    ASSERT_NE(ppRecords, nullptr);
    EXPECT_EQ(nCount, 0);
    EXPECT_EQ(ppRecords[0], nullptr);
    delete[] ppRecords;
}

// Three classes of this test, registered here in the order A, B, C.
class RegOrderA : public BaseClass {};
class RegOrderB : public BaseClass {};
class RegOrderC : public RegOrderB {
public:
    double m_fExtra = 0.0;
};

}  // namespace

NO_PROPERTIES(RegOrderA)
REGISTER_CLASS(RegOrderA, BaseClass, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)
BEGIN_PROPERTIES(RegOrderB)
PropGroup("Properties", PROPFLAG_GROUP1), PropLongInt("Count", 7, PROPFLAG_GROUP1),
    END_PROPERTIES REGISTER_CLASS(RegOrderB, BaseClass, 0, nullptr, nullptr)
        NO_PROPERTIES(RegOrderC) REGISTER_CLASS(RegOrderC, RegOrderB, 0, nullptr, nullptr)

            namespace
{

    TEST(ClassRegistryTest, LinkedModuleListsTheLastRegisteredClassFirst)
    {
        int nCount = 0;
        int nVersion = 0;
        ClassRecord** ppRecords = ObjectDLLSetup(&nCount, nullptr, &nVersion);
        ASSERT_NE(ppRecords, nullptr);
        EXPECT_EQ(nVersion, 1);

        int nA = -1, nB = -1, nC = -1;
        for (int i = 0; i < nCount; ++i) {
            if (ppRecords[i] == &CLASS_RECORD(RegOrderA))
                nA = i;
            if (ppRecords[i] == &CLASS_RECORD(RegOrderB))
                nB = i;
            if (ppRecords[i] == &CLASS_RECORD(RegOrderC))
                nC = i;
        }
        ASSERT_GE(nC, 0);
        EXPECT_EQ(nB, nC + 1);
        EXPECT_EQ(nA, nC + 2);
    }

    TEST(ClassRegistryTest, RecordDescribesTheClass)
    {
        const ClassRecord& b = CLASS_RECORD(RegOrderB);
        EXPECT_STREQ(b.m_sName, "RegOrderB");
        EXPECT_EQ(b.m_pParent, &CLASS_RECORD(BaseClass));
        EXPECT_EQ(b.m_nObjectSize, static_cast<int32_t>(sizeof(RegOrderB)));
        ASSERT_EQ(b.m_nProperties, 2);
        EXPECT_EQ(b.m_pProperties[0].m_nType, PROPTYPE_LONGINT);
        EXPECT_EQ(b.m_pProperties[0].m_nFlags, PROPFLAG_GROUP | PROPFLAG_GROUP1);
        EXPECT_EQ(b.m_pProperties[1].m_fDefault, 7.0f);

        const ClassRecord& c = CLASS_RECORD(RegOrderC);
        EXPECT_EQ(c.m_pParent, &b);
        EXPECT_EQ(c.m_nProperties, 0);
        EXPECT_EQ(c.m_nObjectSize, static_cast<int32_t>(sizeof(RegOrderC)));
        EXPECT_EQ(CLASS_RECORD(RegOrderA).m_dwFlags, CLASSFLAG_RUNTIMEONLY);
    }

    // The create function builds the object in the engine's memory; destroy runs
    // the most derived destructor and leaves the memory to the engine.
    class DestroyProbe : public BaseClass {
    public:
        ~DestroyProbe() override { ++s_nDestroyed; }
        static inline int s_nDestroyed = 0;
    };

}  // namespace

NO_PROPERTIES(DestroyProbe)
REGISTER_CLASS(DestroyProbe, BaseClass, 0, nullptr, nullptr)

namespace {

TEST(ClassRegistryTest, CreateAndDestroyWorkInPlace)
{
    const ClassRecord& record = CLASS_RECORD(DestroyProbe);
    alignas(16) static unsigned char s_Memory[256];
    ASSERT_LE(static_cast<size_t>(record.m_nObjectSize), sizeof(s_Memory));
    std::memset(s_Memory, 0, sizeof(s_Memory));

    record.m_pfnCreate(nullptr);  // null memory: nothing happens
    record.m_pfnCreate(s_Memory);
    auto* pObject = reinterpret_cast<BaseClass*>(s_Memory);
    EXPECT_EQ(pObject->m_pFirstAggregate, nullptr);
    EXPECT_EQ(pObject->m_nObjectType, 0);

    const int nBefore = DestroyProbe::s_nDestroyed;
    record.m_pfnDestroy(pObject);
    EXPECT_EQ(DestroyProbe::s_nDestroyed, nBefore + 1);
    record.m_pfnDestroy(nullptr);
    EXPECT_EQ(DestroyProbe::s_nDestroyed, nBefore + 1);
}

}  // namespace
