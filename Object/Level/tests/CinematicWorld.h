#pragma once
// The world of the cinematic tests: the single-player shell with its
// dialogue window and a test client joined to READY (PlayerUpdateWorld.h),
// the classes of scenes, cameras, camera keys, mission texts, key framers,
// idle figures that log their object messages ("Dummy1" speaks), AI
// characters, a logging AI proxy of the player, and the receivers of
// trigger texts ("R1", "R2", ...).
#include "AI/AIBase.h"
#include "Characters/AIPlayer.h"
#include "Level/Camera.h"
#include "Level/CinematicTrigger.h"
#include "Level/DialogueWindow.h"
#include "Level/MissionText.h"
#include "Player/tests/PlayerUpdateWorld.h"
#include "World/Key.h"
#include "World/KeyFramer.h"
#include "tests/TriggerTestWorld.h"

#include <string>
#include <vector>

namespace cinematic_test {

// The player's AI proxy with the object messages it receives logged.
class LoggingAIPlayer : public CAIPlayer {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        shell_test::LogObjectMessage(m_hObject, hSender, msgId, hRead);
        return CAIPlayer::OnObjectMessage(hSender, msgId, hRead);
    }
};

class CinematicWorld : public shell_test::PlayerUpdateTest {
protected:
    void SetUp() override
    {
        PlayerUpdateTest::SetUp();
        g_nActiveCameras = 0;
        g_bSubtitles = 0;
        trigger_test::Log().clear();
        FillClassRecord(&m_AIPlayerClass, "CAIPlayer", &CLASS_RECORD(CAIBase), 0,
                        &engine_test::CreateInPlace<LoggingAIPlayer>, &engine_test::DestroyInPlace,
                        nullptr, nullptr, CLASS_RECORD(CAIPlayer).m_pProperties - 1,
                        CLASS_RECORD(CAIPlayer).m_nProperties + 1, sizeof(LoggingAIPlayer));
        RegisterTestClasses(
            {&CLASS_RECORD(CinematicTrigger), &CLASS_RECORD(Camera), &CLASS_RECORD(CameraKey),
             &CLASS_RECORD(CameraKeyBrush), &CLASS_RECORD(MissionText), &CLASS_RECORD(CKeyFramer),
             &CLASS_RECORD(CKey), &CLASS_RECORD(CAIBase), &m_AIPlayerClass, LoggingFigureClass(),
             &m_Receivers.m_Receiver, &m_Receivers.m_Derived, &m_Receivers.m_Other});
    }
    void TearDown() override
    {
        PlayerUpdateTest::TearDown();
        g_nActiveCameras = 0;
        g_bSubtitles = 0;
    }

    // Ready in a world of the floor with more lines (brushes, objects).
    CPlayer* ReadyWith(const std::string& sMore, int32_t nGameType = 0)
    {
        if (!CreateShell(nGameType))
            return nullptr;
        const std::string text = std::string(shell_test::kFloor) + sMore;
        if (m_Engine.LoadWorldText("floor", text.c_str()) != 0 || m_Engine.StartLevel() != 0)
            return nullptr;
        m_pShell->m_sWorldName = "floor";
        m_hClient = m_Engine.ConnectClient();
        m_pClient = std::make_unique<testclient::TestClient>(m_Engine, m_hClient);
        Run(10);
        return Player();
    }
    // A world without any client (no player).
    bool StartWithoutPlayer()
    {
        return CreateShell(0) && m_Engine.LoadWorldText("floor", shell_test::kFloor) == 0 &&
               m_Engine.StartLevel() == 0;
    }

    // An object of the class made from a property string.
    BaseClass* Make(const char* sClass, const char* sName, const char* sProps = "",
                    Vector vPos = {0.0f, 200.0f, 0.0f})
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos);
        return SpawnFrom(sClass, &rec, sProps);
    }
    CinematicTrigger* Scene(const char* sName, const std::string& sProps)
    {
        BaseClass* p = Make("CinematicTrigger", sName, sProps.c_str(), {0.0f, 150.0f, -300.0f});
        return p ? CinematicTrigger::FromHandle(p->m_hObject) : nullptr;
    }
    Camera* CameraNamed(const char* sName)
    {
        const ObjHandle h = FirstNamed(sName);
        return h && ObjectDerivesFrom(h, "Camera") ? static_cast<Camera*>(m_Engine.ObjectOf(h))
                                                   : nullptr;
    }
    // The idle figure that speaks the scenes' lines.
    CActor* Speaker(const char* sName = "Dummy1", Vector vPos = {0.0f, 40.0f, 300.0f})
    {
        BaseClass* p = Make("CIdleObject", sName, "", vPos);
        return p ? CActor::FromHandle(p->m_hObject) : nullptr;
    }
    ObjHandle Receiver(const char* sName)
    {
        BaseClass* p = Make("TestReceiver", sName, "", {500.0f, 300.0f, 500.0f});
        return p ? p->m_hObject : 0;
    }
    void Text(ObjHandle hTarget, const char* sText)
    {
        trigger_test::SendText(m_Engine, 0, hTarget, sText);
    }
    // "<receiver>:<text>" of every text the receivers got, in order.
    std::vector<std::string> ReceivedTexts() { return trigger_test::LoggedTexts(m_Engine); }
    bool ConsoleHasLine(const std::string& sLine) const
    {
        for (const std::string& s : m_Engine.ConsoleLines())
            if (s == sLine)
                return true;
        return false;
    }
    // The object messages of the id the object received (logging classes).
    std::vector<shell_test::ReceivedMsg> MessagesTo(ObjHandle hTarget, uint32_t nId) const
    {
        std::vector<shell_test::ReceivedMsg> out;
        for (const shell_test::ReceivedMsg& m : shell_test::Received())
            if (m.hTarget == hTarget && m.nId == nId)
                out.push_back(m);
        return out;
    }
    // The client's answers to the windows that open, in order.
    void Answers(const std::vector<std::string>& answers)
    {
        std::string text;
        for (const std::string& a : answers)
            text += "0 dialogue " + a + "\n";
        testclient::ClientScript script;
        std::string error;
        ASSERT_TRUE(testclient::ClientScript::Parse(text, &script, &error)) << error;
        m_pClient->SetScript(script);
    }
    // Runs frames until the game time has advanced by the seconds.
    void Wait(float fSeconds)
    {
        const float fEnd = m_Engine.GetGameTime() + fSeconds - 0.001f;
        while (m_Engine.GetGameTime() < fEnd)
            Run(1);
    }
    bool Exists(ObjHandle h) { return h != 0 && m_Engine.ObjectOf(h) != nullptr; }

    trigger_test::TestClasses m_Receivers;
    ClassRecord m_AIPlayerClass{};
};

}  // namespace cinematic_test
