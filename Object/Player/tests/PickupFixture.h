#pragma once
// The world of the pickup tests: the shell (single player or multiplayer)
// with a floor, the pickup kinds, talent cards, clue triggers, projectiles
// and turrets, a client's player (every object message it receives logged),
// receivers that log the trigger texts they get ("R1", ...), and a plain
// actor that is not a player.
#include "AI/AIBase.h"
#include "Level/ClientFX.h"
#include "Multiplayer/MultiplayerShell.h"
#include "Player/ClueTrigger.h"
#include "Player/PickupKinds.h"
#include "Player/PickupObject.h"
#include "Player/Player.h"
#include "Player/Projectile.h"
#include "Talents/SpellObject.h"
#include "tests/ShellTestWorld.h"
#include "tests/TriggerTestWorld.h"
#include "tests/WorldObjectHelpers.h"

#include <ButeMgr.h>

#include <cstring>
#include <string>
#include <vector>

namespace pickup_test {

// Server attributes with the level item sections and the container amounts.
inline const std::string kPickupButes = std::string(shell_test::kServerButesText) +
                                        "[Health3]\nHealth = 25\nSound = \"health3.wav\"\n"
                                        "[Kesmir1]\nKesmir = 10\n"
                                        "[HealthContainer]\nHealth = 40.0f\n"
                                        "[KesmirContainer]\nKesmir = 30.0f\n";

// A plain actor (not a player).
class TestActor : public CActor {};

class PickupFixture : public engine_test::WorldObjectHelpers<shell_test::ShellWorld> {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        trigger_test::Log().clear();
        engine_test::FillNoProperties(m_ActorProps);
        engine_test::FillTestClass<TestActor>(&m_Actor, "TestActor", &CLASS_RECORD(CActor),
                                              m_ActorProps, 1);
        RegisterTestClasses({&CLASS_RECORD(CMiniClientFX),
                             &CLASS_RECORD(CPickupObject),
                             &CLASS_RECORD(CPhoneObject),
                             &CLASS_RECORD(CGunObject),
                             &CLASS_RECORD(CBadgeObject),
                             &CLASS_RECORD(CClueObject),
                             &CLASS_RECORD(CHealthObject),
                             &CLASS_RECORD(CKesmirObject),
                             &CLASS_RECORD(CHealthContainer),
                             &CLASS_RECORD(CKesmirContainer),
                             &CLASS_RECORD(CPowerupContainer),
                             &CLASS_RECORD(CSpellObject),
                             &CLASS_RECORD(CRandomSpellObject),
                             &CLASS_RECORD(CClueTrigger),
                             &CLASS_RECORD(CClueTriggerBrush),
                             &CLASS_RECORD(CProjectile),
                             &CLASS_RECORD(CFireBall),
                             &CLASS_RECORD(CProjectileTurret),
                             &m_Receivers.m_Receiver,
                             &m_Receivers.m_Derived,
                             &m_Receivers.m_Other,
                             &m_Actor});
    }
    void TearDown() override
    {
        ShellWorld::TearDown();
        g_MultiPlaySettings.ParseMemory("", "", 0);
    }

    // The shell of the game type and the world (a floor, a start point, and
    // the extra world text).
    void Start(int32_t nGameType = 0, const std::string& sExtra = "")
    {
        ASSERT_NE(CreateShell(nGameType), nullptr);
        ASSERT_TRUE(g_ServerButes.ParseMemory("butes", kPickupButes.data(), kPickupButes.size()));
        const std::string sWorld = std::string(shell_test::kWorldText) + sExtra;
        ASSERT_EQ(m_Engine.LoadWorldText("pickuptest", sWorld.c_str()), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
    }

    CPlayer* EnterPlayer()
    {
        m_hClient = m_Engine.AddClient();
        BaseClass* p = m_Engine.ClientEnterWorld(m_hClient);
        return p ? CPlayer::FromHandle(p->m_hObject) : nullptr;
    }

    // Objects are made away from the player's start point (0 40 0) so that
    // nothing falls onto the player by itself.
    Vector DefaultPos() const override { return {-500.0f, 200.0f, -500.0f}; }

    void Touch(BaseClass* pObject, ObjHandle hToucher)
    {
        // Through the engine, as a frame delivers it: an object that removes
        // itself goes only once the handler returned.
        m_Engine.SendEngineMessage(pObject->m_hObject, ENGMSG_TOUCHNOTIFY,
                                   EngineHandleToData(hToucher), 0.0f);
    }
    void Text(ObjHandle hTarget, const char* sText, ObjHandle hSender = 0)
    {
        if (const MessageHandle h =
                m_Engine.BeginObjectMessage(hSender ? hSender : hTarget, hTarget, OBJMSG_TRIGGER)) {
            m_Engine.WriteString(h, sText);
            m_Engine.FinishMessage(h);
        }
    }
    // An object message without payload from the sender.
    void Message(ObjHandle hSender, ObjHandle hTarget, uint32_t nId)
    {
        if (const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTarget, nId))
            m_Engine.FinishMessage(h);
    }
    // What a client sends: CMSG_OBJECT_MESSAGE to the object with the id.
    void ClientMessage(ObjHandle hTarget, uint8_t nId)
    {
        const MessageHandle h = NewMessage();
        m_Engine.WriteObject(h, hTarget);
        m_Engine.WriteByte(h, nId);
        m_Engine.ResetReadPos(h);
        EXPECT_EQ(m_Engine.SendFromClient(m_hClient, CMSG_OBJECT_MESSAGE, h), 0u);
        m_Engine.ReleaseMessage(h);
        m_Engine.ReceiveClientMessages();
    }

    // The trigger texts the receivers got, as "name:text".
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (const trigger_test::Received& r : trigger_test::Log())
            out.push_back(std::string(m_Engine.GetNameOf(r.hTarget)) + ":" + r.sText);
        return out;
    }
    // The object messages of an id the object received (logged player only).
    std::vector<shell_test::ReceivedMsg> MessagesTo(ObjHandle hTarget, uint32_t nId)
    {
        std::vector<shell_test::ReceivedMsg> out;
        for (const shell_test::ReceivedMsg& m : shell_test::Received())
            if (m.hTarget == hTarget && m.nId == nId)
                out.push_back(m);
        return out;
    }
    static float FloatAt(const std::vector<uint8_t>& d, size_t n)
    {
        float f = 0.0f;
        if (n + 4 <= d.size())
            std::memcpy(&f, d.data() + n, 4);
        return f;
    }
    // Client effects by name sent on the object (point effects that end
    // with the object's handle) whose text holds the name.
    size_t EffectsOn(ObjHandle hObject, const char* sName)
    {
        size_t n = 0;
        const std::string sWanted(sName);
        for (const engine::CapturedMessage& m : m_Engine.EffectMessages()) {
            const std::vector<uint8_t>& d = m.m_Data;
            if (d.size() < 4)
                continue;
            uint32_t hLast = 0;
            std::memcpy(&hLast, d.data() + d.size() - 4, 4);
            const std::string sData(d.begin(), d.end());
            if (hLast == hObject && sData.find(sWanted) != std::string::npos)
                ++n;
        }
        return n;
    }
    bool Exists(ObjHandle h) { return m_Engine.ObjectOf(h) != nullptr; }
    uint32_t Flags(ObjHandle h) { return m_Engine.GetObjFlags(h); }

    // Writes the multiplayer settings the next multiplayer shell reads.
    void WriteSettings(const std::string& sText)
    {
        shell_test::WriteText(DeployDir() / "MultiPlaySettings.txt", sText);
    }

    trigger_test::TestClasses m_Receivers;
    PropertyEntry m_ActorProps[1];
    ClassRecord m_Actor{};
    ClientHandle m_hClient = 0;
};

}  // namespace pickup_test
