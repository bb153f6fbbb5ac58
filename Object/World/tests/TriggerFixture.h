#pragma once
// The world of the trigger tests: the single-player shell with a client's
// player in a small world, the trigger classes, an AI character, receivers
// that log the texts they get with the game time ("R1", "R2", ... are
// TestReceiver objects), the weapon class as a sender of damage and a test
// stand-in for the talent instance ("CSpellInst").
#include "AI/AIBase.h"
#include "Level/CrumbleObject.h"
#include "Level/ExitTrigger.h"
#include "Player/Player.h"
#include "Player/Weapon.h"
#include "World/Trigger.h"
#include "World/TriggerTarget.h"
#include "World/TriggerTimer.h"
#include "World/TriggerWorldModel.h"
#include "World/VelocityTrigger.h"
#include "World/WarningObject.h"
#include "tests/ShellTestWorld.h"
#include "tests/TriggerTestWorld.h"
#include "tests/WorldObjectHelpers.h"

#include <cmath>
#include <string>
#include <vector>

namespace trigger_fixture {

// A receiver's log entry in a comparable form.
struct Got {
    std::string sTarget;
    std::string sText;
    float fTime;
};

class TriggerFixture : public engine_test::WorldObjectHelpers<shell_test::ShellWorld> {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        trigger_test::Log().clear();
        engine_test::FillNoProperties(m_Props[0]);
        engine_test::FillTestClass<trigger_test::TestOther>(
            &m_SpellInst, "CSpellInst", &CLASS_RECORD(BaseClass), m_Props[0], 1);
        RegisterTestClasses({&CLASS_RECORD(CTrigger), &CLASS_RECORD(CTriggerTimer),
                             &CLASS_RECORD(CTriggerTarget), &CLASS_RECORD(CTriggerWorldModel),
                             &CLASS_RECORD(CVelocityTrigger), &CLASS_RECORD(CWarningObject),
                             &CLASS_RECORD(CWarningObjectBrush), &CLASS_RECORD(CExitTrigger),
                             &CLASS_RECORD(CCrumbleObject), &CLASS_RECORD(CAIBase),
                             &m_Receivers.m_Receiver, &m_Receivers.m_Derived, &m_Receivers.m_Other,
                             &CLASS_RECORD(CWeapon), &m_SpellInst});
        ASSERT_NE(CreateShell(0), nullptr);
        ASSERT_EQ(m_Engine.LoadWorldText("triggertest", shell_test::kWorldText), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
    }

    // A client's player in the world.
    CPlayer* EnterPlayer()
    {
        const ClientHandle h = m_Engine.AddClient();
        BaseClass* p = m_Engine.ClientEnterWorld(h);
        return p ? CPlayer::FromHandle(p->m_hObject) : nullptr;
    }

    void Touch(BaseClass* pObject, ObjHandle hToucher)
    {
        pObject->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(hToucher), 0.0f);
    }
    // A trigger text from the sender (0: the target itself).
    void Text(ObjHandle hSender, ObjHandle hTarget, const char* sText)
    {
        trigger_test::SendText(m_Engine, hSender, hTarget, sText);
    }

    // Everything the receivers got, in order.
    std::vector<Got> Received()
    {
        std::vector<Got> out;
        for (const trigger_test::Received& r : trigger_test::Log())
            out.push_back({m_Engine.GetNameOf(r.hTarget), r.sText, r.fGameTime});
        return out;
    }
    std::vector<std::string> ReceivedTexts() { return trigger_test::LoggedTexts(m_Engine); }

    // Sounds started with the file.
    std::vector<engine::SoundRecord> SoundsOf(const char* sFile) const
    {
        std::vector<engine::SoundRecord> out;
        for (const engine::SoundRecord& s : m_Engine.Sounds())
            if (std::string(s.m_Request.m_sFile) == sFile)
                out.push_back(s);
        return out;
    }

    trigger_test::TestClasses m_Receivers;
    PropertyEntry m_Props[1][1];
    ClassRecord m_SpellInst{};
};

}  // namespace trigger_fixture
