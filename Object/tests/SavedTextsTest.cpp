// Every text a saved game holds loads whole: a world holding one object of
// every class a level may place, each string property of each holding a text
// of the 1,023 characters a world file's property holds, is saved, restored
// into a world without objects and saved again. Every long text of the first
// save is in the second as often as in the first: a load that cut one
// class's text to a buffer of its own leaves the text short in the second
// save. (The two saves differ elsewhere: the restored objects have new
// handles, and their clocks and engine states moved on.)
#include "tests/EngineTestWorld.h"

#include "Module/fuzz/FuzzWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine_test {
namespace {

// The characters a world file's property holds.
constexpr size_t kLongestProperty = 1023;

// A string property of a class and the text it was given.
struct LongText {
    std::string sClass;
    std::string sProperty;
    std::string sText;
};

// The text a class's property is given: the class's and the property's
// names, then letters up to the longest a property holds.
std::string LongTextFor(const std::string& sClass, const std::string& sProperty)
{
    std::string s = sClass + "_" + sProperty + "_";
    for (size_t i = 0; s.size() < kLongestProperty; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

// How often the text occurs in the bytes.
size_t Occurrences(const std::vector<uint8_t>& bytes, const std::string& sText)
{
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t n = 0;
    for (size_t at = all.find(sText); at != std::string_view::npos; at = all.find(sText, at + 1))
        ++n;
    return n;
}

class SavedTexts : public ModuleWorld {
protected:
    // Every class a level may hold, with its string properties (its own and
    // its parents') except the object's name, which names it.
    void BuildWorld()
    {
        m_sWorld = "bounds -20000 -200 -20000 20000 2000 20000\n"
                   "box -20000 -20 -20000 20000 0 20000\n";
        std::string sObjects;
        int nIndex = 0;
        for (const ClassListNode* p = GetClassListHead(); p; p = p->m_pNext) {
            const ClassRecord* pClass = p->m_pRecord;
            if (pClass->m_dwFlags & (CLASSFLAG_RUNTIMEONLY | CLASSFLAG_NOOBJECT))
                continue;
            const std::string sClass = pClass->m_sName;
            const std::string sName = "T" + std::to_string(nIndex);
            // Each object on a square of its own, far from the others.
            const int x = -19000 + (nIndex % 20) * 1900, z = -19000 + (nIndex / 20) * 1900;
            ++nIndex;
            m_sWorld += "brush " + sName + " " + std::to_string(x) + " 0 " + std::to_string(z) +
                        " " + std::to_string(x + 40) + " 40 " + std::to_string(z + 40) + "\n";
            sObjects += "object " + sClass + "\nName " + sName + "\nPos " + std::to_string(x) +
                        " 40 " + std::to_string(z) + "\n";
            std::set<std::string> given;
            for (const ClassRecord* r = pClass; r; r = r->m_pParent) {
                for (int i = 0; i < r->m_nProperties; ++i) {
                    const PropertyEntry& e = r->m_pProperties[i];
                    const std::string sProperty = e.m_sName;
                    if (e.m_nType != PROPTYPE_STRING || sProperty == "Name" ||
                        !given.insert(sProperty).second)
                        continue;
                    LongText t{sClass, sProperty, LongTextFor(sClass, sProperty)};
                    sObjects += sProperty + " " + t.sText + "\n";
                    m_Texts.push_back(std::move(t));
                }
            }
            sObjects += "end\n";
            ++m_nClasses;
        }
        m_sWorld += sObjects;
    }

    // Every object of the world written to a saved-objects stream, as a saved
    // game writes them.
    std::vector<uint8_t> SaveEveryObject()
    {
        const ObjListHandle hList = m_Engine.NewObjectList();
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            m_Engine.AppendToObjectList(hList, h);
        for (ObjHandle h = m_Engine.NextInactiveObject(0); h; h = m_Engine.NextInactiveObject(h))
            m_Engine.AppendToObjectList(hList, h);
        auto* pStream = new fuzz_world::MemoryStream({});
        EXPECT_EQ(m_Engine.WriteObjectsToStream(pStream, hList, nullptr, 1), 0u);
        m_Engine.FreeObjectList(hList);
        std::vector<uint8_t> bytes = pStream->Bytes();
        pStream->Release();
        return bytes;
    }

    // The saved objects restored into the world text without its objects,
    // the level started.
    void Restore(const std::vector<uint8_t>& saved)
    {
        ASSERT_EQ(m_Engine.LoadWorldText("texts", m_sWorld.c_str(), LOADLEVEL_NOOBJECTS), 0u);
        auto* pStream = new fuzz_world::MemoryStream(saved);
        ASSERT_EQ(m_Engine.ReadObjectsFromStream(pStream, nullptr, 1), 0u);
        pStream->Release();
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
    }

    std::string m_sWorld;
    std::vector<LongText> m_Texts;
    int m_nClasses = 0;
};

TEST_F(SavedTexts, EveryClassReadsItsLongestTextsBackWhole)
{
    BuildWorld();
    ASSERT_GT(m_nClasses, 100);
    StartWorldText("texts", m_sWorld.c_str());
    m_Engine.RunFrames(2);
    const std::vector<uint8_t> first = SaveEveryObject();
    ASSERT_FALSE(first.empty());

    ASSERT_NO_FATAL_FAILURE(Restore(first));
    const std::vector<uint8_t> second = SaveEveryObject();

    std::set<std::string> saving;  // the classes that save a long text
    for (const LongText& t : m_Texts) {
        const size_t nFirst = Occurrences(first, t.sText);
        if (nFirst > 0)
            saving.insert(t.sClass);
        EXPECT_EQ(Occurrences(second, t.sText), nFirst)
            << t.sClass << "'s \"" << t.sProperty << "\" did not read back whole";
    }
    EXPECT_GT(saving.size(), 100u) << "the classes' saves hold their texts";
}

// A model spawner's object keeps the model and skin files it was made with
// over a save and its load (its own names are read after the object is made
// again, so they must not empty the files the engine restores).
TEST_F(SavedTexts, ARestoredModelSpawnerKeepsItsFiles)
{
    m_sWorld = "bounds -2000 -200 -2000 2000 2000 2000\nbox -2000 -20 -2000 2000 0 2000\n"
               "object CAISpawner\nName Spawner1\nPos 0 40 0\nModel models\\grunt.abc\n"
               "Skin skins\\grunt.dtx\nAIList CAIBase\nend\n";
    StartWorldText("texts", m_sWorld.c_str());
    m_Engine.RunFrames(2);
    const auto filesOf = [&](const char* sName) {
        char sModel[260] = "", sSkin[260] = "";
        m_Engine.GetModelFiles(FirstNamed(sName), sModel, sizeof sModel, sSkin, sizeof sSkin);
        return std::string(sModel) + "|" + sSkin;
    };
    const std::string sFiles = filesOf("Spawner1");
    ASSERT_EQ(sFiles, "models\\grunt.abc|skins\\grunt.dtx");
    ASSERT_NO_FATAL_FAILURE(Restore(SaveEveryObject()));
    ASSERT_NE(FirstNamed("Spawner1"), 0u);
    EXPECT_EQ(filesOf("Spawner1"), sFiles);
}

}  // namespace
}  // namespace engine_test
