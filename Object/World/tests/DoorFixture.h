#pragma once
// The world of the door and mover tests: the trigger fixture's shell with a
// client's player, the world model classes registered, and a world of a
// floor, a wall with a doorway at z = 0 (x -32..32, y 0..80) and the brush
// "Door1" filling the doorway.
#include "World/Door.h"
#include "World/FloatingWorldModel.h"
#include "World/RotatingWorldModel.h"
#include "World/StaticWorldModel.h"
#include "World/TwoWayWorldModel.h"
#include "World/tests/TriggerFixture.h"

#include <string>

namespace door_fixture {

inline const char kDoorWorldHead[] = "bounds -1000 -100 -1000 1000 500 1000\n"
                                     "box -1000 -10 -1000 1000 0 1000\n"
                                     "box -600 0 -4 -32 100 4\n"
                                     "box 32 0 -4 600 100 4\n"
                                     "brush Door1 -32 0 -2 32 80 2\n"
                                     "brush Lift1 200 -10 200 260 0 260\n"
                                     "object GameStartPoint\nName Start\nPos 0 40 -200\nend\n";

class DoorFixture : public trigger_fixture::TriggerFixture {
protected:
    void SetUp() override
    {
        TriggerFixture::SetUp();
        RegisterTestClasses({&CLASS_RECORD(CDoor), &CLASS_RECORD(CRotatingDoor),
                             &CLASS_RECORD(CRotatingWorldModel), &CLASS_RECORD(CTwoWayWorldModel),
                             &CLASS_RECORD(CFloatingWorldModel), &CLASS_RECORD(CStaticWorldModel),
                             &CLASS_RECORD(CSeeThroughStaticWorldModel), &CLASS_RECORD(CRoof)});
    }

    // Starts a world of the head and the objects' text.
    void StartWorld(const std::string& sObjects)
    {
        const std::string sText = std::string(kDoorWorldHead) + sObjects;
        ASSERT_EQ(m_Engine.LoadWorldText("doortest", sText.c_str()), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        m_Engine.RunFrame();
    }
    // A sliding door "Door1" with the extra property lines.
    void StartDoor(const std::string& sProps, const char* sClass = "CDoor")
    {
        // The first line of a property counts: the test's lines come first.
        StartWorld(std::string("object ") + sClass + "\nName Door1\n" + sProps +
                   "\nVisible 1\nSolid 1\nBoxPhysics 1\nSpeed 160\nMoveDist 80\nMoveDir 0 1 0\n"
                   "OpenWaitTime 1\nHitPoints 100\nPortalName P1\nOpenStartSound os.wav\n"
                   "OpenStopSound ostop.wav\nCloseStopSound cstop.wav\nend\n");
        m_pDoor = DoorOf("Door1");
        ASSERT_NE(m_pDoor, nullptr);
    }

    template <class T = CDoor>
    T* DoorOf(const char* sName)
    {
        const ObjHandle h = FirstNamed(sName);
        BaseClass* p = h ? m_Engine.ObjectOf(h) : nullptr;
        return p ? static_cast<T*>(static_cast<CQelBase*>(p)) : nullptr;
    }
    Vector Pos(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }
    float DoorY() { return Pos(m_pDoor->m_hObject).y; }

    // Runs frames until the door reaches the state; the game time it took,
    // or -1 when it did not within the seconds.
    float RunUntilState(int32_t nState, float fMax = 10.0f)
    {
        const float fStart = m_Engine.GetGameTime();
        while (m_Engine.GetGameTime() - fStart < fMax) {
            if (m_pDoor->m_nState == nState)
                return m_Engine.GetGameTime() - fStart;
            m_Engine.RunFrame();
        }
        return m_pDoor->m_nState == nState ? m_Engine.GetGameTime() - fStart : -1.0f;
    }
    void TextToDoor(const char* sText, ObjHandle hSender = 0)
    {
        Text(hSender, m_pDoor->m_hObject, sText);
    }
    // A client's player, placed away from the doorway.
    CPlayer* EnterPlayerAway()
    {
        CPlayer* p = EnterPlayer();
        if (p)
            m_Engine.PlaceObject(p->m_hObject, {0.0f, 40.0f, -200.0f});
        return p;
    }
    size_t SoundCount(const char* sFile) const { return SoundsOf(sFile).size(); }

    CDoor* m_pDoor = nullptr;
};

}  // namespace door_fixture
