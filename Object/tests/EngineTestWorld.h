#pragma once
// What the tests that run objects on the in-process engine share: the
// module's engine pointer pointed at a test engine for as long as a test
// runs, class records for the tests' own classes, and a world started from
// a text.
//
//     EngineScope     points g_pEngine at an engine until it goes
//     FillTestClass   the record of a test class made and destroyed in place
//     EngineWorld     fixture: the engine, g_pEngine on it, the world ended
//                     and the old pointer back after the test
//     ModuleWorld     fixture: the engine with the whole module connected as
//                     the server program connects it
#include "Framework/BaseClass.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Module/ModuleExports.h"

#include <engine/Engine.h>
#include <engine/ModuleLoader.h>
#include <engine/TestFolders.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace engine_test {

// A folder of the temporary folder for this process (engine/TestFolders.h).
inline std::filesystem::path ProcessTempDir(const std::string& sName)
{
    return engine::ProcessTempFolder(sName);
}

// Writes the file afresh. An old file is removed first: rewriting a file in
// place (truncating it) makes the file system flush it to disk when it is
// closed, which costs a test up to tens of milliseconds per file, and the
// tests of a suite share their process's folders.
inline void WriteNewFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec))
        std::filesystem::remove(path, ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Points the module's engine pointer at an engine and puts the previous one
// back when it goes.
class EngineScope {
public:
    explicit EngineScope(EngineServer* pEngine)
        : m_pOld(g_pEngine)
    {
        g_pEngine = pEngine;
    }
    ~EngineScope() { g_pEngine = m_pOld; }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    EngineServer* m_pOld;
};

template <class T>
void CreateInPlace(void* pMemory)
{
    if (pMemory)
        ::new (pMemory) T();
}
inline void DestroyInPlace(BaseClass* pObject)
{
    DestroyObjectInPlace(pObject);
}

// A property table of the placeholder alone, for test classes that declare
// no properties.
inline void FillNoProperties(PropertyEntry* pTable)
{
    static const PropertyDef s_Defs[] = {PropPlaceholder()};
    FillPropertyTable(pTable, s_Defs, 1);
}

// The record of test class T, made and destroyed in place, with a filled
// property table of nEntries entries (the placeholder first).
template <class T>
void FillTestClass(ClassRecord* pRecord, const char* sName, const ClassRecord* pParent,
                   PropertyEntry* pTable, size_t nEntries, uint32_t dwFlags = 0)
{
    FillClassRecord(pRecord, sName, pParent, dwFlags, &CreateInPlace<T>, &DestroyInPlace, nullptr,
                    nullptr, pTable, nEntries, sizeof(T));
}

// The in-process engine with the module's engine pointer on it during the
// test. TearDown ends the world (objects go while the pointer still reaches
// the engine) and puts the previous pointer back.
class EngineWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pOldEngine = g_pEngine;
        g_pEngine = &m_Engine;
    }
    void TearDown() override
    {
        m_Engine.EndWorld();
        g_pEngine = m_pOldEngine;
    }

    // Registers the classes with the engine.
    void RegisterTestClasses(std::vector<ClassRecord*> records)
    {
        ASSERT_EQ(m_Engine.RegisterClasses(records.data(), static_cast<int>(records.size())), 0u);
    }
    // Loads the world text under the name sWorld and starts it.
    void StartWorldText(const char* sWorld, const char* sText)
    {
        ASSERT_EQ(m_Engine.LoadWorldText(sWorld, sText), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
    }

    // A cleared creation record of a visible object with the name, position
    // and rotation.
    static CObjectCreateRecord VisibleRecord(const char* sName, Vector vPos = {},
                                             Rotation rRot = {})
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        rec.m_vPos = vPos;
        rec.m_rRotation = rRot;
        rec.m_dwFlags = OBJFLAG_VISIBLE;
        return rec;
    }
    // An object of the class made from the record, read with the property
    // text when one is given; null when the engine refuses it.
    BaseClass* SpawnFrom(const char* sClass, CObjectCreateRecord* pRecord,
                         const char* sProps = nullptr)
    {
        const ClassHandle hClass = m_Engine.FindClass(sClass);
        return sProps ? m_Engine.SpawnObjectWithProps(hClass, pRecord, sProps)
                      : m_Engine.SpawnObject(hClass, pRecord);
    }

    // The object's saved block, as the engine asks for it in a saved game.
    std::vector<uint8_t> SaveBlockOf(ObjHandle hObject)
    {
        MessageHandle hMsg = 0;
        m_Engine.Utility()->NewMessage(&hMsg, 8192);
        EXPECT_EQ(m_Engine.SendEngineMessage(hObject, ENGMSG_SAVE, EngineHandleToData(hMsg), 1.0f),
                  0u);
        std::vector<uint8_t> bytes(m_Engine.GetMessageLength(hMsg));
        m_Engine.ResetReadPos(hMsg);
        m_Engine.ReadData(hMsg, bytes.data(), static_cast<uint32_t>(bytes.size()));
        m_Engine.ReleaseMessage(hMsg);
        return bytes;
    }
    // Hands the bytes to the object as its saved block -> the object's answer.
    uint32_t LoadBlockInto(ObjHandle hObject, const std::vector<uint8_t>& bytes)
    {
        MessageHandle hMsg = 0;
        m_Engine.Utility()->NewMessage(&hMsg, static_cast<uint32_t>(bytes.size()) + 16);
        m_Engine.WriteData(hMsg, bytes.data(), static_cast<uint32_t>(bytes.size()));
        m_Engine.ResetReadPos(hMsg);
        const uint32_t nResult =
            m_Engine.SendEngineMessage(hObject, ENGMSG_LOAD, EngineHandleToData(hMsg), 1.0f);
        m_Engine.ReleaseMessage(hMsg);
        return nResult;
    }

    // Writes the objects, in that order, to a saved-objects file in the
    // test's temporary folder, as a saved game writes them.
    void SaveObjectsToFile(const char* sFile, std::initializer_list<ObjHandle> objects)
    {
        m_Engine.SetDiskFolder(ProcessTempDir("engine_world_saves").string());
        CEngineStream* pOut = nullptr;
        ASSERT_EQ(m_Engine.Utility()->OpenDiskFile(sFile, "wb", &pOut), 0u);
        const ObjListHandle hList = m_Engine.NewObjectList();
        for (ObjHandle h : objects)
            m_Engine.AppendToObjectList(hList, h);
        const uint32_t nResult = m_Engine.WriteObjectsToStream(pOut, hList, nullptr, 1);
        m_Engine.FreeObjectList(hList);
        pOut->Release();
        ASSERT_EQ(nResult, 0u);
    }
    // Loads the world text under the name sWorld without its objects and
    // restores the objects of a file written by SaveObjectsToFile.
    void RestoreObjectsFromFile(const char* sWorld, const char* sWorldText, const char* sFile)
    {
        ASSERT_EQ(m_Engine.LoadWorldText(sWorld, sWorldText, LOADLEVEL_NOOBJECTS), 0u);
        CEngineStream* pIn = nullptr;
        ASSERT_EQ(m_Engine.Utility()->OpenDiskFile(sFile, "rb", &pIn), 0u);
        const uint32_t nResult = m_Engine.ReadObjectsFromStream(pIn, nullptr, 1);
        pIn->Release();
        ASSERT_EQ(nResult, 0u);
    }
    // The first object of that name in engine order; 0 when there is none.
    ObjHandle FirstNamed(const char* sName)
    {
        const ObjListHandle h = m_Engine.ListObjectsNamed(sName);
        const ObjHandle hObject =
            m_Engine.GetObjectListCount(h) ? m_Engine.GetObjectListItem(h, 0) : 0;
        m_Engine.FreeObjectList(h);
        return hObject;
    }

    engine::Engine m_Engine;
    EngineServer* m_pOldEngine = nullptr;
};

// The engine with the module linked into the tests connected to it through
// its entry points, as the server program connects a loaded module: the
// module's own set-up points g_pEngine at the engine and registers every
// class of the module.
class ModuleWorld : public EngineWorld {
protected:
    void SetUp() override
    {
        m_pOldEngine = g_pEngine;
        const engine::ModuleExports exports{&SetInstanceHandle, &ObjectDLLSetup,
                                            &GetServerShellVersion, &GetServerShellFunctions};
        engine::ModuleInfo info;
        std::string sError;
        ASSERT_EQ(engine::ConnectModule(m_Engine, exports, &info, &sError), 0u) << sError;
    }
};

}  // namespace engine_test
