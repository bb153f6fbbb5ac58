// Pressure plates: who presses them frame by frame, when the two messages go
// out, StayDown and RESET, the container, save and load.
#include "AI/AIBase.h"
#include "Level/PressurePlate.h"
#include "Level/tests/AILevelWorld.h"

#include <string>

namespace ailevel_test {
namespace {

constexpr char kPlateWorld[] = "brush Plate1 -50 -10 -50 50 0 50\n"
                               "object TestLamp\nName Lamp\nPos 500 0 500\nend\n"
                               "object CPressurePlate\nName Plate1\nTriggerObject Lamp\n"
                               "OnMessage on1\nOffMessage off1\nDownOffset -8\nend\n";
constexpr char kStayDownWorld[] = "brush Plate1 -50 -10 -50 50 0 50\n"
                                  "object TestLamp\nName Lamp\nPos 500 0 500\nend\n"
                                  "object CPressurePlate\nName Plate1\nTriggerObject Lamp\n"
                                  "OnMessage on1\nOffMessage off1\nStayDown 1\nend\n";

const Vector kOnPlate{0.0f, 45.0f, 0.0f};
const Vector kAway{900.0f, 30.0f, 900.0f};

class PressurePlateTest : public AILevelWorld {
protected:
    void StartPlate(const char* sWorld)
    {
        StartWorld(sWorld);
        m_hPlate = FirstNamed("Plate1");
        ASSERT_NE(m_hPlate, 0u);
        Frame();
        ASSERT_NE(Plate()->m_Container.m_hTarget, 0u);
    }
    CPressurePlate* Plate() { return CPressurePlate::FromHandle(m_hPlate); }
    float PlateY()
    {
        Vector v{};
        m_Engine.GetPosition(m_hPlate, &v);
        return v.y;
    }
    // Frames of the lamp's log with that text.
    std::vector<int> FramesOf(const char* sText)
    {
        std::vector<int> out;
        for (const TestLamp::Entry& e : TestLamp::Log())
            if (e.sText == sText)
                out.push_back(e.nFrame);
        return out;
    }
    ObjHandle m_hPlate = 0;
};

struct RiderCase {
    const char* sName;
    const char* sRiders;  // "actor", "ai", "summoned", "prop", "two"
    int nFramesOn;
    bool bPressed;
};

const RiderCase kRiders[] = {
    {"Actor", "actor", 10, true},           {"AICharacter", "ai", 10, true},
    {"Summoned", "summoned", 10, false},    {"NonActor", "prop", 10, false},
    {"TwoForManyFrames", "two", 300, true},
};

class PlateRiders : public PressurePlateTest, public ::testing::WithParamInterface<RiderCase> {};

TEST_P(PlateRiders, PressAndReleaseOnce)
{
    const RiderCase& c = GetParam();
    StartPlate(kPlateWorld);
    const std::string sKind = c.sRiders;
    const float fRest = PlateY();
    std::vector<ObjHandle> riders;
    if (sKind == "actor" || sKind == "two")
        riders.push_back(SpawnActor("Rider1", kAway)->m_hObject);
    if (sKind == "two")
        riders.push_back(SpawnActor("Rider2", kAway)->m_hObject);
    if (sKind == "ai" || sKind == "summoned") {
        const ObjHandle h = Spawn("CAIBase", "Walker", kAway, "models/actor.abc");
        ASSERT_NE(h, 0u);
        CAIBase::FromHandle(h)->m_bSummoned = sKind == "summoned";
        riders.push_back(h);
    }
    if (sKind == "prop")
        riders.push_back(SpawnProp("Crate", kAway, {10, 10, 10}));
    Frame();
    for (ObjHandle h : riders)
        m_Engine.PlaceObject(h, kOnPlate);
    const int nFirstOn = TestLamp::s_nFrame + 1;
    for (int i = 0; i < c.nFramesOn; ++i) {
        Frame();
        for (ObjHandle h : riders)
            m_Engine.PlaceObject(h, kOnPlate);
    }
    if (c.bPressed) {
        EXPECT_FLOAT_EQ(PlateY(), fRest - 8.0f);
    }
    const int nLastOn = TestLamp::s_nFrame;
    for (ObjHandle h : riders)
        m_Engine.PlaceObject(h, kAway);
    for (int i = 0; i < 30; ++i)
        Frame();

    const std::vector<int> on = FramesOf("on1"), off = FramesOf("off1");
    if (!c.bPressed) {
        EXPECT_TRUE(on.empty());
        EXPECT_TRUE(off.empty());
        EXPECT_FLOAT_EQ(PlateY(), fRest);
        return;
    }
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(on[0], nFirstOn);
    // The seventh update after the frame of the last contact, however many
    // characters stood on the plate and for how long.
    EXPECT_EQ(off[0], nLastOn + 7);
    EXPECT_FLOAT_EQ(PlateY(), fRest);
}

INSTANTIATE_TEST_SUITE_P(Table, PlateRiders, ::testing::ValuesIn(kRiders),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(PressurePlateTest, StayDownIgnoresDeparturesUntilReset)
{
    StartPlate(kStayDownWorld);
    const float fRest = PlateY();
    const ObjHandle hRider = SpawnActor("Rider", kOnPlate)->m_hObject;
    Frame();
    Frame();
    m_Engine.PlaceObject(hRider, kAway);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(FramesOf("on1").size(), 1u);
    EXPECT_TRUE(FramesOf("off1").empty());
    EXPECT_FLOAT_EQ(PlateY(), fRest - 20.0f);

    // RESET while down: up at the next update with one OffMessage.
    Text(0, m_hPlate, "reset");
    Frame();
    EXPECT_EQ(FramesOf("off1").size(), 1u);
    EXPECT_FLOAT_EQ(PlateY(), fRest);
    EXPECT_EQ(Plate()->m_bDown, 0);

    // RESET while up sends OffMessage again.
    Text(0, m_hPlate, "FOO;RESET");
    Frame();
    EXPECT_EQ(FramesOf("off1").size(), 2u);

    // Pressed again after RESET, and down again for good.
    m_Engine.PlaceObject(hRider, kOnPlate);
    Frame();
    Frame();
    m_Engine.PlaceObject(hRider, kAway);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(FramesOf("on1").size(), 2u);
    EXPECT_EQ(FramesOf("off1").size(), 2u);
    EXPECT_FLOAT_EQ(PlateY(), fRest - 20.0f);
}

TEST_F(PressurePlateTest, TheContainerCoversThePlateAndGoesWithIt)
{
    StartPlate(kPlateWorld);
    const ObjHandle hContainer = Plate()->m_Container.m_hTarget;
    Vector vPlate{}, vBox{}, vPlatePos{}, vBoxPos{};
    m_Engine.GetExtents(m_hPlate, &vPlate);
    m_Engine.GetExtents(hContainer, &vBox);
    m_Engine.GetPosition(m_hPlate, &vPlatePos);
    m_Engine.GetPosition(hContainer, &vBoxPos);
    EXPECT_FLOAT_EQ(vBox.x, vPlate.x);
    EXPECT_FLOAT_EQ(vBox.y, vPlate.y + 64.0f);
    EXPECT_FLOAT_EQ(vBox.z, vPlate.z);
    EXPECT_FLOAT_EQ(vBoxPos.y, vPlatePos.y);
    EXPECT_EQ(m_Engine.GetObjFlags(hContainer), OBJFLAG_CONTAINER);
    EXPECT_EQ(m_Engine.GetObjFlags(m_hPlate), 0x12001u);

    m_Engine.DeleteObject(m_hPlate);
    Frame();
    EXPECT_FALSE(m_Engine.ObjectExists(m_hPlate));
    EXPECT_FALSE(m_Engine.ObjectExists(hContainer));
}

TEST_F(PressurePlateTest, APlateSavedDownIsRestoredDownWithItsContainer)
{
    StartPlate(kPlateWorld);
    const float fRest = PlateY();
    const ObjHandle hRider = SpawnActor("Rider", kOnPlate)->m_hObject;
    Frame();
    Frame();
    ASSERT_EQ(Plate()->m_bDown, 1);
    SaveObjectsToFile("plate.sav", {m_hPlate, Plate()->m_Container.m_hTarget, FirstNamed("Lamp")});
    (void)hRider;

    std::string sWorld =
        "bounds -4000 -4000 -4000 4000 4000 4000\nbrush Plate1 -50 -10 -50 50 0 50\n";
    RestoreObjectsFromFile("spelltest", sWorld.c_str(), "plate.sav");
    m_hPlate = FirstNamed("Plate1");
    ASSERT_NE(m_hPlate, 0u);
    TestLamp::Log().clear();
    Frame();
    CPressurePlate* p = Plate();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_bDown, 1);
    EXPECT_STREQ(p->m_sOnMessage, "on1");
    EXPECT_FLOAT_EQ(p->m_fDownOffset, -8.0f);
    const ObjHandle hContainer = p->m_Container.m_hTarget;
    ASSERT_NE(hContainer, 0u);
    // Nobody stands on it now: it rises and says so.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(FramesOf("off1").size(), 1u);
    EXPECT_FLOAT_EQ(PlateY(), fRest);
    // Removed after the load, it still takes its container along.
    m_Engine.DeleteObject(m_hPlate);
    Frame();
    EXPECT_FALSE(m_Engine.ObjectExists(hContainer));
}

}  // namespace
}  // namespace ailevel_test
