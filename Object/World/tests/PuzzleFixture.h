#pragma once
// The world of the puzzle tests (switches, toggle switches, talent triggers,
// pushable models): the single-player shell with its deployment, a floor,
// real players entering as clients, the module's talent instance with the
// tests' own talents, receivers of trigger texts ("TestReceiver"), and
// logging stand-ins of an AI character, an environment tile and an actor
// (each derives from the module's class, so class tests by name see them).
// Switch models have "Off", "On", "OffOn" and "OnOff" with a key near the
// end of each turn; the pushable's model is a 16-unit cube.
#include "AI/AIBase.h"
#include "Framework/ObjectMsgs.h"
#include "Player/Player.h"
#include "Protocol/MessageIds.h"
#include "Talents/EnvEffect.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"
#include "World/PushableModel.h"
#include "World/Switch.h"
#include "World/SwitchManager.h"
#include "World/TalentTrigger.h"
#include "World/ToggleSwitch.h"
#include "tests/ShellTestWorld.h"
#include "tests/SpellTextHelpers.h"
#include "tests/TriggerTestWorld.h"
#include "tests/WorldObjectHelpers.h"

#include <algorithm>
#include <string>
#include <vector>

namespace puzzle_test {

inline const char kSwitchModel[] = "anim Off 0 0 8 16 4\n"
                                   "anim On 0 0 8 16 4\n"
                                   "anim OffOn 0.5 0 8 16 4\nkey 0.45 TURNED\n"
                                   "anim OnOff 0.5 0 8 16 4\nkey 0.45 TURNED\n";
inline const char kBlockModel[] = "anim Idle 0 1 16 16 16\n"
                                  "anim Wobble 0.5 0 16 16 16\n";
inline const char kFigureModel[] = "anim Idle 1 1 16 40 16\n";
// Switch and block properties that name the models.
inline const char kSwitchFiles[] = "Model models\\switch.abc;Skin skins\\switch.dtx";
inline const char kBlockFiles[] = "Model models\\block.abc;Skin skins\\block.dtx";

// An object of a module class whose object messages are logged first
// (shell_test::Received()).
template <class T>
class Logging : public T {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        shell_test::LogObjectMessage(this->m_hObject, hSender, msgId, hRead);
        return T::OnObjectMessage(hSender, msgId, hRead);
    }
};

class PuzzleWorld : public engine_test::WorldObjectHelpers<shell_test::ShellWorld> {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        trigger_test::Log().clear();
        for (auto& table : m_Props)
            engine_test::FillNoProperties(table);
        engine_test::FillTestClass<Logging<CAIBase>>(&m_AI, "TestAI", &CLASS_RECORD(CAIBase),
                                                     m_Props[0], 1);
        engine_test::FillTestClass<Logging<CEnvTile>>(&m_Tile, "TestTile", &CLASS_RECORD(CEnvTile),
                                                      m_Props[1], 1);
        engine_test::FillTestClass<Logging<CActor>>(&m_Figure, "TestFigure", &CLASS_RECORD(CActor),
                                                    m_Props[2], 1);
        RegisterTestClasses({&CLASS_RECORD(CSwitch), &CLASS_RECORD(CSwitchManager),
                             &CLASS_RECORD(CToggleSwitch), &CLASS_RECORD(CToggleSwitchManager),
                             &CLASS_RECORD(CTalentTrigger), &CLASS_RECORD(CTalentTriggerBrush),
                             &CLASS_RECORD(CPushableModel), &CLASS_RECORD(CSpellInst),
                             &CLASS_RECORD(CAIBase), &CLASS_RECORD(CEnvTile), &m_AI, &m_Tile,
                             &m_Figure, &m_Receivers.m_Receiver, &m_Receivers.m_Derived,
                             &m_Receivers.m_Other});
        const std::filesystem::path run = DeployDir() / "run";
        std::filesystem::create_directories(run / "models");
        shell_test::WriteText(run / "models" / "switch.abc", kSwitchModel);
        shell_test::WriteText(run / "models" / "block.abc", kBlockModel);
        shell_test::WriteText(run / "models" / "figure.abc", kFigureModel);
        ASSERT_NE(CreateShell(0), nullptr);
        ASSERT_EQ(m_Engine.LoadWorldText("puzzletest", shell_test::kWorldText), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        AddTalent("TK_Push");
        AddTalent("TK_Burn");
    }

    // A talent of the key in the table (once).
    static void AddTalent(const char* sKey)
    {
        if (FindSpellDef(sKey))
            return;
        spelltest::ParseResult r = spelltest::ParseText(
            std::string("BEGIN_SPELL \"") + sKey +
            "\"\nBEGIN_PHASE CAST\nPHASE_LENGTH 0.5\nEND_PHASE\n"
            "BEGIN_PHASE RESOLUTION\nPHASE_LENGTH 0.5\nEND_PHASE\nEND_SPELL\n");
        ASSERT_TRUE(r.bOk) << r.sError;
        for (auto& p : r.defs)
            ASSERT_TRUE(InsertSpellDef(static_cast<CSpellDef*>(p.release())));
    }

    // A client's player in the world (unplaced).
    CPlayer* EnterPlayer()
    {
        const ClientHandle h = m_Engine.AddClient();
        BaseClass* p = m_Engine.ClientEnterWorld(h);
        return p ? CPlayer::FromHandle(p->m_hObject) : nullptr;
    }

    // A talent instance of the key (null: none) cast by hCaster, made
    // without its set-up: only its definition and caster are bound.
    CSpellInst* Instance(const char* sKey, ObjHandle hCaster = 0, Vector vPos = {500, 300, -500})
    {
        CObjectCreateRecord rec = VisibleRecord("", vPos);
        BaseClass* p = SpawnFrom("CSpellInst", &rec);
        CSpellInst* pInst = p ? CSpellInst::FromHandle(p->m_hObject) : nullptr;
        if (!pInst)
            return nullptr;
        pInst->m_pSpellDef = sKey ? FindSpellDef(sKey) : nullptr;
        if (hCaster)
            pInst->m_hCaster.Link(pInst->m_hObject, hCaster);
        return pInst;
    }

    // An object message without payload.
    void Send(ObjHandle hSender, ObjHandle hTarget, uint32_t nId)
    {
        if (const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTarget, nId))
            m_Engine.FinishMessage(h);
    }
    void SendVector(ObjHandle hSender, ObjHandle hTarget, uint32_t nId, Vector v)
    {
        if (const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTarget, nId)) {
            m_Engine.WriteVector(h, v);
            m_Engine.FinishMessage(h);
        }
    }
    void Text(ObjHandle hTarget, const char* sText)
    {
        trigger_test::SendText(m_Engine, 0, hTarget, sText);
    }

    // The texts the receivers got, "<receiver>:<text>", in order.
    std::vector<std::string> ReceivedTexts() { return trigger_test::LoggedTexts(m_Engine); }
    size_t CountText(const std::string& sEntry)
    {
        const auto texts = ReceivedTexts();
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), sEntry));
    }
    // Logged object messages of the id that reached the object.
    size_t MessagesTo(ObjHandle hTarget, uint32_t nId)
    {
        size_t n = 0;
        for (const shell_test::ReceivedMsg& m : shell_test::Received())
            n += m.hTarget == hTarget && m.nId == nId;
        return n;
    }
    // Sounds started with the file.
    std::vector<engine::SoundRecord> SoundsOf(const char* sFile) const
    {
        std::vector<engine::SoundRecord> out;
        for (const engine::SoundRecord& s : m_Engine.Sounds())
            if (std::string(s.m_Request.m_sFile) == sFile)
                out.push_back(s);
        return out;
    }
    // The console texts sent to the clients.
    std::vector<std::string> ConsoleTexts() const
    {
        std::vector<std::string> out;
        for (const engine::CapturedMessage& c : Sent(SMSG_CONSOLE_TEXT))
            out.push_back(StringOf(c.m_Data));
        return out;
    }
    bool ConsoleTextSent(const std::string& sText) const
    {
        const auto texts = ConsoleTexts();
        return std::find(texts.begin(), texts.end(), sText) != texts.end();
    }
    Vector PosOf(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }
    Vector VelOf(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetVelocity(h, &v);
        return v;
    }

    trigger_test::TestClasses m_Receivers;
    PropertyEntry m_Props[3][1];
    ClassRecord m_AI{}, m_Tile{}, m_Figure{};
};

}  // namespace puzzle_test
