#pragma once
// The talent instance tests' world: the module's classes with a test actor
// that updates every frame, solid props, a driver that runs test code inside
// a module call (as engine messages run), and the tests' own talents read
// from text.
#include "Actors/Actor.h"
#include "Framework/ObjectMsgs.h"
#include "Level/Camera.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"
#include "tests/EngineTestWorld.h"
#include "tests/SpellTextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace spellinst_test {

// An actor that updates every frame, as players and AI characters do.
class TestActor : public CActor {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        Log().push_back({m_hObject, msgId});
        return CActor::OnObjectMessage(hSender, msgId, hRead);
    }
    struct Msg {
        ObjHandle hTo;
        uint32_t nId;
    };
    static std::vector<Msg>& Log()
    {
        static std::vector<Msg> s_Log;
        return s_Log;
    }
    static size_t Count(ObjHandle hTo, uint32_t nId)
    {
        return static_cast<size_t>(std::count_if(Log().begin(), Log().end(), [&](const Msg& m) {
            return m.hTo == hTo && m.nId == nId;
        }));
    }
    void Update() override
    {
        CActor::Update();
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    }
};

class TestProp : public CQelBase {
public:
    TestProp()
        : CQelBase(OBJTYPE_MODEL)
    {
    }
};

// Runs a function when it receives an object message: code run this way is
// inside a module call, where removed objects go at the end of the call.
class TestDriver : public CQelBase {
public:
    uint32_t OnObjectMessage(ObjHandle, uint32_t, MessageHandle) override
    {
        if (s_pfn)
            (*s_pfn)();
        return 0;
    }
    static inline std::function<void()>* s_pfn = nullptr;
};

constexpr char kSpellModel[] = "anim static_model 1 1 8 8 8\n";
constexpr char kActorModel[] = "anim Idle 1 1 16 40 16\n";

// A definition text: the keys given, then phases of the given lengths (the
// first the cast, the last the resolution).
inline std::string TalentText(const std::string& sKey, const std::string& sKeys,
                              const std::vector<float>& phases)
{
    std::string s = "BEGIN_SPELL \"" + sKey + "\"\nMODEL_NAME=\"models/spell.abc\"\n" + sKeys;
    for (size_t i = 0; i < phases.size(); ++i) {
        const char* sKind = i == 0 ? "CAST" : (i + 1 == phases.size() ? "RESOLUTION" : "ACTIVE");
        s += std::string("BEGIN_PHASE ") + sKind + "\nPHASE_LENGTH " + std::to_string(phases[i]) +
             "\nEND_PHASE\n";
    }
    return s + "END_SPELL\n";
}

class SpellInstWorld : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        engine_test::FillNoProperties(m_Props[0]);
        engine_test::FillNoProperties(m_Props[1]);
        engine_test::FillNoProperties(m_Props[2]);
        engine_test::FillTestClass<TestActor>(&m_ActorClass, "TestActor", &CLASS_RECORD(CActor),
                                              m_Props[0], 1, CLASSFLAG_RUNTIMEONLY);
        engine_test::FillTestClass<TestProp>(&m_PropClass, "TestProp", &CLASS_RECORD(CQelBase),
                                             m_Props[1], 1);
        engine_test::FillTestClass<TestDriver>(&m_DriverClass, "TestDriver",
                                               &CLASS_RECORD(CQelBase), m_Props[2], 1);
        int nCount = 0;
        ClassRecord** ppModule = BuildClassRecordArray(GetClassListHead(), &nCount);
        std::vector<ClassRecord*> records;
        for (int i = 0; i < nCount; ++i)
            if (std::find(m_Hidden.begin(), m_Hidden.end(), ppModule[i]->m_sName) == m_Hidden.end())
                records.push_back(ppModule[i]);
        delete[] ppModule;
        records.push_back(&m_ActorClass);
        records.push_back(&m_PropClass);
        records.push_back(&m_DriverClass);
        for (ClassRecord* p : m_Extra)
            records.push_back(p);
        RegisterTestClasses(records);

        const std::filesystem::path rez = engine_test::ProcessTempDir("spellinst_test_rez");
        std::filesystem::create_directories(rez / "models" / "SpellEffects");
        engine_test::WriteNewFile(rez / "models" / "spell.abc", kSpellModel);
        engine_test::WriteNewFile(rez / "models" / "actor.abc", kActorModel);
        engine_test::WriteNewFile(rez / "models" / "SpellEffects" / "Projectile.abc", kSpellModel);
        m_Engine.AddResourceFolder(rez.string());
        m_Engine.SetWorldGravity(Vector{0, 0, 0});
        g_nActiveCameras = 0;
        TestActor::Log().clear();
    }
    void TearDown() override
    {
        EngineWorld::TearDown();
        g_nActiveCameras = 0;
    }

    void StartWorld(const char* sGeometry = "")
    {
        std::string sText = "bounds -4000 -4000 -4000 4000 4000 4000\n";
        sText += sGeometry;
        StartWorldText("spelltest", sText.c_str());
        CObjectCreateRecord rec = VisibleRecord("Driver");
        BaseClass* p = SpawnFrom("TestDriver", &rec);
        m_hDriver = p ? p->m_hObject : 0;
    }

    // Adds the talents of a text to the table (keys already there stay).
    static void AddTalents(const std::string& sText)
    {
        spelltest::ParseResult r = spelltest::ParseText(sText);
        ASSERT_TRUE(r.bOk) << r.sError;
        for (auto& p : r.defs) {
            auto* pDef = static_cast<CSpellDef*>(p.get());
            if (FindSpellDef(pDef->m_sKey.c_str()))
                continue;
            // Definitions read by the test reader are of the counting class;
            // the table takes a plain copy of the text's definition.
            ASSERT_TRUE(InsertSpellDef(static_cast<CSpellDef*>(p.release())));
        }
    }

    // Runs the function inside a module call.
    void InModule(std::function<void()> fn)
    {
        TestDriver::s_pfn = &fn;
        if (const MessageHandle h = m_Engine.BeginObjectMessage(0, m_hDriver, OBJMSG_TRIGGER)) {
            m_Engine.WriteString(h, "");
            m_Engine.FinishMessage(h);
        }
        TestDriver::s_pfn = nullptr;
    }

    // An actor of the class (TestActor or a class derived from it).
    TestActor* SpawnActor(const char* sName, Vector vPos, const char* sClass = "TestActor")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        CopyRecordText(rec.m_sFilename, "models/actor.abc");
        rec.m_vPos = vPos;
        BaseClass* p = SpawnFrom(sClass, &rec);
        return p ? static_cast<TestActor*>(static_cast<CQelBase*>(p)) : nullptr;
    }

    ObjHandle SpawnProp(const char* sName, Vector vPos, Vector vExtents,
                        uint32_t dwFlags = OBJFLAG_VISIBLE | OBJFLAG_SOLID)
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos);
        rec.m_dwFlags = dwFlags;
        BaseClass* p = SpawnFrom("TestProp", &rec);
        if (!p)
            return 0;
        m_Engine.SetExtents(p->m_hObject, vExtents);
        return p->m_hObject;
    }

    // A new instance at the position (not set up).
    CSpellInst* SpawnInstance(Vector vPos = {})
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        BaseClass* p = SpawnFrom("CSpellInst", &rec);
        return p ? CSpellInst::FromHandle(p->m_hObject) : nullptr;
    }

    // Set up and cast inside a module call -> the instance's handle (0 when
    // the set-up refused; the object is then removed).
    ObjHandle Cast(const char* sKey, ObjHandle hCaster, ObjHandle hTarget, Vector vPoint = {},
                   bool bStart = true)
    {
        ObjHandle h = 0;
        InModule([&] {
            CSpellInst* p = SpawnInstance(PosOf(hCaster));
            if (!p)
                return;
            if (!p->Setup(sKey, hCaster, hCaster, hTarget, &vPoint, false)) {
                p->Remove();
                return;
            }
            h = p->m_hObject;
            if (bStart)
                p->StartCast();
        });
        return h;
    }

    CSpellInst* Inst(ObjHandle h) { return CSpellInst::FromHandle(h); }

    Vector PosOf(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }

    // Special-effect messages whose first byte is nType.
    std::vector<std::vector<uint8_t>> Effects(uint8_t nType) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const engine::CapturedMessage& m : m_Engine.EffectMessages())
            if (!m.m_Data.empty() && m.m_Data[0] == nType)
                out.push_back(m.m_Data);
        return out;
    }

    PropertyEntry m_Props[3][1];
    ClassRecord m_ActorClass{}, m_PropClass{}, m_DriverClass{};
    std::vector<ClassRecord*> m_Extra;  // further test classes, set before SetUp
    // Module classes left unregistered, as an engine that does not know
    // them (set before SetUp).
    std::vector<std::string> m_Hidden;
    ObjHandle m_hDriver = 0;
};

}  // namespace spellinst_test
