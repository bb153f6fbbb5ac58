// Clue triggers: found and not found, the reactions, one test per visit,
// locking, the saved visitors and the brush form.
#include "Player/tests/PickupFixture.h"

#include "Framework/ObjectMsgs.h"

namespace pickup_test {
namespace {

class ClueTriggerTest : public PickupFixture {
protected:
    void SetUp() override
    {
        PickupFixture::SetUp();
        Start(0, "brush ClueBrush 300 0 -50 400 100 50\n"
                 "object CClueTriggerBrush\nName ClueBrush\nPos 350 50 0\nClueItem Key\n"
                 "ItemNotFound \"R1 brush\"\nend\n");
        m_pPlayer = EnterPlayer();
        ASSERT_NE(m_pPlayer, nullptr);
        ASSERT_NE(Receiver("R1"), 0u);
    }
    CClueTrigger* Trigger(const char* sProps)
    {
        return MakeAs<CClueTrigger>("CClueTrigger", "Clue", sProps, {2000.0f, 2000.0f, 0.0f});
    }
    void GiveClue(const char* sName) { m_pPlayer->m_sClueItem = sName; }
    bool Spoke(const char* sFile)
    {
        for (const engine::SoundRecord& s : m_Engine.Sounds())
            if (std::string(s.m_Request.m_sFile) == sFile)
                return true;
        return false;
    }
    CPlayer* m_pPlayer = nullptr;
};

TEST_F(ClueTriggerTest, FoundAndNotFoundWithTheirReactions)
{
    struct Case {
        const char* sWhat;
        const char* sHeld;
        const char* sProps;
        std::vector<std::string> texts;
        const char* sSpoken;
        bool bGone;
        const char* sHeldAfter;
    } cases[] = {
        {"found, two words",
         "Key",
         "ClueItem Key;ItemFound \"R1 open now\"",
         {"R1:open"},
         nullptr,
         true,
         ""},
        {"found, one word: the player speaks it",
         "Key",
         "ClueItem Key;ItemFound found.wav",
         {},
         "found.wav",
         true,
         ""},
        {"found, kept with AutoRemoveFromPlayer 0",
         "Key",
         "ClueItem Key;ItemFound \"R1 open\";AutoRemoveFromPlayer 0",
         {"R1:open"},
         nullptr,
         true,
         "Key"},
        {"another case is not the item",
         "key",
         "ClueItem Key;ItemNotFound \"R1 nope\"",
         {"R1:nope"},
         nullptr,
         false,
         "key"},
        {"not found, one word",
         "",
         "ClueItem Key;ItemNotFound nope.wav",
         {},
         "nope.wav",
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        trigger_test::Log().clear();
        m_pPlayer->KillDialogueSound();
        GiveClue(c.sHeld);
        CClueTrigger* p = Trigger(c.sProps);
        const ObjHandle h = p->m_hObject;
        Touch(p, m_pPlayer->m_hObject);
        EXPECT_EQ(Texts(), c.texts);
        if (c.sSpoken) {
            EXPECT_TRUE(Spoke(c.sSpoken));
        }
        EXPECT_EQ(!Exists(h), c.bGone);
        EXPECT_EQ(m_pPlayer->m_sClueItem, CString(c.sHeldAfter));
        if (Exists(h))
            m_Engine.DeleteObject(h);
    }
}

TEST_F(ClueTriggerTest, NonPlayersLockingAndAMissingItemName)
{
    GiveClue("Key");
    CClueTrigger* p = Trigger("ClueItem Key;ItemFound \"R1 open\"");
    BaseClass* pActor = Make("TestActor", "Actor");
    Touch(p, pActor->m_hObject);
    EXPECT_TRUE(Texts().empty());
    Text(p->m_hObject, "lock");
    EXPECT_EQ(p->m_bLocked, 1);
    Touch(p, m_pPlayer->m_hObject);
    EXPECT_TRUE(Texts().empty());
    Text(p->m_hObject, "UNLOCK");
    Touch(p, m_pPlayer->m_hObject);
    EXPECT_EQ(Texts(), std::vector<std::string>{"R1:open"});
    // Without a clue item name the trigger removes itself.
    CClueTrigger* pEmpty = Trigger("ItemFound \"R1 x\"");
    EXPECT_EQ(pEmpty, nullptr);
}

TEST_F(ClueTriggerTest, AStandingPlayerHearsTheReactionOncePerVisit)
{
    GiveClue("Map");
    Vector vPos{};
    m_Engine.GetPosition(m_pPlayer->m_hObject, &vPos);
    auto* p =
        MakeAs<CClueTrigger>("CClueTrigger", "Clue", "ClueItem Key;ItemNotFound \"R1 nope\"", vPos);
    ASSERT_NE(p, nullptr);
    RunFor(1.0f);
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(p->IsVisitor(m_pPlayer->m_hObject));
    m_Engine.PlaceObject(m_pPlayer->m_hObject, {800.0f, vPos.y, 800.0f});
    RunFor(0.2f);
    EXPECT_FALSE(p->IsVisitor(m_pPlayer->m_hObject));
    m_Engine.PlaceObject(m_pPlayer->m_hObject, vPos);
    RunFor(0.5f);
    EXPECT_EQ(Texts().size(), 2u);
}

TEST_F(ClueTriggerTest, VisitorsSurviveSaveAndLoad)
{
    CClueTrigger* p = Trigger("ClueItem Key;ItemFound \"R1 open\";ItemNotFound \"R1 nope\"");
    Touch(p, m_pPlayer->m_hObject);
    const std::vector<uint8_t> bytes = SaveBlockOf(p->m_hObject);
    CClueTrigger* q = Trigger("ClueItem Other");
    ASSERT_EQ(LoadBlockInto(q->m_hObject, bytes), 0u);
    EXPECT_EQ(q->m_sClueItem, CString("Key"));
    EXPECT_EQ(q->m_sFoundTarget, CString("R1"));
    EXPECT_EQ(q->m_sNotFoundMessage, CString("nope"));
    EXPECT_TRUE(q->IsVisitor(m_pPlayer->m_hObject));
    // A record whose count promises more than it holds reads what is there.
    std::vector<uint8_t> cut = bytes;
    cut.resize(cut.size() - 6);  // the visitor and the last guard
    CClueTrigger* r = Trigger("ClueItem Other");
    LoadBlockInto(r->m_hObject, cut);
    EXPECT_LE(r->VisitorCount(), 1u);
}

TEST_F(ClueTriggerTest, ABrushTriggerTouchesWithItsBrushBox)
{
    const ObjHandle h = FirstNamed("ClueBrush");
    ASSERT_NE(h, 0u);
    Vector vDims{};
    m_Engine.GetExtents(h, &vDims);
    EXPECT_EQ(vDims.x, 50.0f);
    EXPECT_EQ(vDims.y, 50.0f);
    EXPECT_EQ(m_Engine.Utility()->GetObjectType(h), OBJTYPE_CONTAINER);
    m_Engine.PlaceObject(m_pPlayer->m_hObject, {350.0f, 40.0f, 0.0f});
    RunFor(0.2f);
    EXPECT_EQ(Texts(), std::vector<std::string>{"R1:brush"});
}

}  // namespace
}  // namespace pickup_test
