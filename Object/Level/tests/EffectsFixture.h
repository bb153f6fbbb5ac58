#pragma once
// The world of the effect and sound tests: the single-player shell with its
// sample world, the effect, light, beam and sound classes, logging targets
// ("ShellTestTarget" objects log every object message they get), the effect
// group "SparkGlow" of 1.25 s, and readers of the effect messages the
// engine kept.
#include "Level/BeamTechnology.h"
#include "Level/ClientFX.h"
#include "Level/ClientLightFX.h"
#include "Level/SoundFX.h"
#include "Shell/TalentFiles.h"
#include "tests/ShellTestWorld.h"

#include <cstring>
#include <string>
#include <vector>

namespace effects_test {

// Reads a message's fields in the engine's wire form (little-endian, strings
// with a 16-bit length).
struct FieldReader {
    const std::vector<uint8_t>& data;
    size_t pos = 0;

    uint32_t Bytes(size_t n)
    {
        uint32_t v = 0;
        for (size_t i = 0; i < n && pos + i < data.size(); ++i)
            v |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
        pos += n;
        return v;
    }
    uint8_t Byte() { return static_cast<uint8_t>(Bytes(1)); }
    uint16_t Word() { return static_cast<uint16_t>(Bytes(2)); }
    uint32_t DWord() { return Bytes(4); }
    float Float()
    {
        const uint32_t v = DWord();
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    Vector Vec()
    {
        const float x = Float(), y = Float();
        return Vector{x, y, Float()};
    }
    std::string String()
    {
        const size_t n = Word();
        std::string s;
        if (pos + n <= data.size())
            s.assign(reinterpret_cast<const char*>(data.data() + pos), n);
        pos += n;
        return s;
    }
    bool AtEnd() const { return pos == data.size(); }
};

class EffectsWorld : public shell_test::ShellWorld {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        shell_test::Received().clear();
        RegisterTestClasses({&CLASS_RECORD(CClientFX), &CLASS_RECORD(CMiniClientFX),
                             &CLASS_RECORD(CClientTargetObject), &CLASS_RECORD(CClientSFX),
                             &CLASS_RECORD(CBeamTechnology), &CLASS_RECORD(CClientLightFX),
                             &CLASS_RECORD(CSineWaveLightFX), &CLASS_RECORD(CFlickerLight),
                             &CLASS_RECORD(CSoundFX), &CLASS_RECORD(CRandomSoundFX)});
        ASSERT_NE(CreateShell(0), nullptr);
        ASSERT_EQ(m_Engine.LoadWorldText("effects", shell_test::kWorldText), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        ClientFxGroup group;
        std::strcpy(group.m_sName, "SparkGlow");
        group.m_fDuration = 1.25f;
        s_ClientFxGroups.push_back(group);
    }
    void TearDown() override
    {
        ShellWorld::TearDown();
        s_ClientFxGroups.clear();
    }

    BaseClass* Make(const char* sClass, const char* sName, const char* sProps,
                    Vector vPos = {200.0f, 50.0f, 0.0f})
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos);
        return SpawnFrom(sClass, &rec, sProps);
    }
    template <class T>
    T* MakeAs(const char* sClass, const char* sName, const char* sProps,
              Vector vPos = {200.0f, 50.0f, 0.0f})
    {
        return static_cast<T*>(Make(sClass, sName, sProps, vPos));
    }
    // A logging target: every object message it gets goes to Received().
    ObjHandle MakeTarget(const char* sName, Vector vPos = {200.0f, 50.0f, 0.0f})
    {
        BaseClass* p = Make("ShellTestTarget", sName, "", vPos);
        return p ? p->m_hObject : 0;
    }

    // The effect messages the object sent, oldest first.
    std::vector<std::vector<uint8_t>> EffectsOf(ObjHandle hObject) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& c : m_Engine.EffectMessages()) {
            if (c.m_Kind == engine::CapturedMessage::Kind::ObjectEffect && c.m_hObject == hObject)
                out.push_back(c.m_Data);
        }
        return out;
    }
    // How many effect messages of the type the object sent.
    int CountEffects(ObjHandle hObject, uint8_t nType) const
    {
        int n = 0;
        for (const auto& data : EffectsOf(hObject))
            n += !data.empty() && data[0] == nType;
        return n;
    }
    // The health changes the object received, with the game time of each.
    std::vector<float> HealthChangesTo(ObjHandle hObject) const
    {
        std::vector<float> out;
        for (const auto& m : shell_test::Received()) {
            if (m.hTarget == hObject && m.nId == OBJMSG_ALTERHEALTH) {
                FieldReader r{m.payload};
                out.push_back(r.Float());
            }
        }
        return out;
    }
    void Trigger(ObjHandle hTarget, const char* sText)
    {
        const MessageHandle h = m_Engine.BeginObjectMessage(hTarget, hTarget, OBJMSG_TRIGGER);
        m_Engine.WriteString(h, sText);
        m_Engine.FinishMessage(h);
    }
    // Saves the objects and restores them into a new run of the same world.
    void SaveAndRestore(std::initializer_list<ObjHandle> objects)
    {
        SaveObjectsToFile("effects.sav", objects);
        m_Engine.ClearCaptures();
        RestoreObjectsFromFile("effects", shell_test::kWorldText, "effects.sav");
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
    }
    // Runs frames until the game time reaches the seconds given.
    void RunUntil(float fTime)
    {
        while (m_Engine.GetGameTime() < fTime - 1e-4f)
            m_Engine.RunFrame();
    }
};

}  // namespace effects_test
