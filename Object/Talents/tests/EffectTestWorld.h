#pragma once
// The effect tests' world: the talent instance world with an actor that
// records every object message it receives (sender, id and a float
// payload), talents written with their effects, and frames of 0.25 s so that
// phase times are exact.
#include "Talents/tests/SpellInstTestWorld.h"

#include "Framework/ObjectMsgs.h"

#include <string>
#include <utility>
#include <vector>

namespace effect_test {

using namespace spellinst_test;

struct Received {
    ObjHandle hFrom;
    ObjHandle hTo;
    uint32_t nId;
    float fValue;  // the first float of messages that carry one
};

inline std::vector<Received>& Inbox()
{
    static std::vector<Received> s_Inbox;
    return s_Inbox;
}

class RecActor : public TestActor {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        float f = 0.0f;
        if (hRead && (msgId == OBJMSG_ALTERHEALTH || msgId == OBJMSG_ALTERKESMIR ||
                      msgId == OBJMSG_SPELLNOTICE || msgId == OBJMSG_LEVITATE ||
                      msgId == OBJMSG_SHIELDBREAK)) {
            f = g_pEngine->ReadFloat(hRead);
            RewindMessage(msgId, hRead);
        }
        Inbox().push_back({hSender, m_hObject, msgId, f});
        return TestActor::OnObjectMessage(hSender, msgId, hRead);
    }
};

// Messages of an id that reached an object.
inline std::vector<Received> Got(ObjHandle hTo, uint32_t nId)
{
    std::vector<Received> out;
    for (const Received& r : Inbox())
        if (r.hTo == hTo && r.nId == nId)
            out.push_back(r);
    return out;
}

// A talent text: keys, then phases given as (length, effect blocks); the
// first phase is the cast, the last the resolution.
inline std::string Talent(const std::string& sKey, const std::string& sKeys,
                          const std::vector<std::pair<float, std::string>>& phases)
{
    std::string s = "BEGIN_SPELL \"" + sKey + "\"\nMODEL_NAME=\"models/spell.abc\"\n" + sKeys;
    for (size_t i = 0; i < phases.size(); ++i) {
        const char* sKind = i == 0 ? "CAST" : (i + 1 == phases.size() ? "RESOLUTION" : "ACTIVE");
        s += std::string("BEGIN_PHASE ") + sKind + "\nPHASE_LENGTH " +
             std::to_string(phases[i].first) + "\n" + phases[i].second + "END_PHASE\n";
    }
    return s + "END_SPELL\n";
}

inline std::string Effect(const std::string& sType, const std::string& sParams)
{
    return "BEGIN_EFFECT " + sType + "\n" + sParams + "END_EFFECT\n";
}

class EffectWorld : public SpellInstWorld {
protected:
    void SetUp() override
    {
        engine_test::FillNoProperties(m_RecProps[0]);
        engine_test::FillTestClass<RecActor>(&m_RecClass, "RecActor", &CLASS_RECORD(CActor),
                                             m_RecProps[0], 1, CLASSFLAG_RUNTIMEONLY);
        m_Extra.push_back(&m_RecClass);
        SpellInstWorld::SetUp();
        m_Engine.SetFrameTime(0.25f);
        Inbox().clear();
    }

    RecActor* SpawnRec(const char* sName, Vector vPos)
    {
        return static_cast<RecActor*>(SpawnActor(sName, vPos, "RecActor"));
    }

    PropertyEntry m_RecProps[1][1];
    ClassRecord m_RecClass{};
};

}  // namespace effect_test
