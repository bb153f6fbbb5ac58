// The talent trigger (by touch and by each message a talent sends, armed
// and disarmed by ON and OFF), its brush form's box, and the touch-notify
// aggregate's set of touchers.
#include "World/tests/PuzzleFixture.h"

#include "World/TouchNotify.h"

#include <string>
#include <vector>

namespace puzzle_test {
namespace {

class TalentTriggers : public PuzzleWorld {
protected:
    void SetUp() override
    {
        PuzzleWorld::SetUp();
        ASSERT_NE(Receiver("R1"), 0u);
    }
};

TEST_F(TalentTriggers, OnlyItsTalentFiresItOnceBetweenOnAndOff)
{
    enum Arrival { kTouch, kMessage };
    const uint32_t messages[] = {OBJMSG_ALTERKESMIR, OBJMSG_ALTERHEALTH, OBJMSG_CONTINUOUSDAMAGE,
                                 OBJMSG_CONTINUOUSKESMIR, OBJMSG_ACCELERATE};
    std::vector<std::pair<Arrival, uint32_t>> ways{{kTouch, 0}};
    for (uint32_t id : messages)
        ways.push_back({kMessage, id});
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first == kTouch ? std::string("touch")
                                         : "message " + std::to_string(way.second));
        trigger_test::Log().clear();
        auto* pTrigger = MakeAs<CTalentTrigger>(
            "CTalentTrigger", "Rune", "Talent TK_Push;Command \"MSG R1 fired\";StartOn 1");
        ASSERT_NE(pTrigger, nullptr);
        auto arrive = [&](ObjHandle hFrom) {
            if (way.first == kTouch) {
                pTrigger->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(hFrom), 0.0f);
            } else if (const MessageHandle h =
                           m_Engine.BeginObjectMessage(hFrom, pTrigger->m_hObject, way.second)) {
                if (way.second == OBJMSG_ACCELERATE)
                    m_Engine.WriteVector(h, {1.0f, 0.0f, 0.0f});
                else
                    m_Engine.WriteFloat(h, -1.0f);
                m_Engine.FinishMessage(h);
            }
        };
        AddTalent("tk_push");
        // Others first: another talent, a key differing in case, an
        // instance without a definition, an object that is no instance.
        arrive(Instance("TK_Burn")->m_hObject);
        arrive(Instance("tk_push")->m_hObject);
        arrive(Instance(nullptr)->m_hObject);
        arrive(Receiver("NotATalent"));
        EXPECT_TRUE(ReceivedTexts().empty());
        EXPECT_EQ(pTrigger->m_bOn, 1);
        Text(pTrigger->m_hObject, "OFF");
        arrive(Instance("TK_Push")->m_hObject);
        EXPECT_TRUE(ReceivedTexts().empty());
        Text(pTrigger->m_hObject, "x; on");  // ON as the first word of any statement
        const ObjHandle hInstance = Instance("TK_Push")->m_hObject;
        arrive(hInstance);
        arrive(hInstance);
        EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:fired"});
        EXPECT_EQ(pTrigger->m_bOn, 0);
        m_Engine.DeleteObject(pTrigger->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(TalentTriggers, AnInvalidCommandStillDisarmsAndTheTriggerIsADamageTarget)
{
    auto* pTrigger =
        MakeAs<CTalentTrigger>("CTalentTrigger", "Rune", "Talent TK_Push;Command \"MSG R1\"");
    EXPECT_EQ(pTrigger->m_bOn, 0);  // off unless the level sets StartOn
    Text(pTrigger->m_hObject, "ON");
    EXPECT_EQ(pTrigger->m_Damage.GetOwner(), pTrigger->m_hObject);
    Vector vDims{};
    m_Engine.GetExtents(pTrigger->m_hObject, &vDims);
    EXPECT_FLOAT_EQ(vDims.x, 64.0f);
    EXPECT_NE(m_Engine.GetObjFlags(pTrigger->m_hObject) & OBJFLAG_TOUCHNOTIFY, 0u);
    pTrigger->TryFire(Instance("TK_Push")->m_hObject);
    EXPECT_EQ(pTrigger->m_bOn, 0);
    EXPECT_TRUE(ReceivedTexts().empty());
    // Made by code it starts off.
    EXPECT_EQ(CTalentTrigger().m_bOn, 0);
    EXPECT_FLOAT_EQ(CTalentTrigger().m_vDims.y, 64.0f);
    // Saved and loaded.
    pTrigger->m_bOn = 1;
    const std::vector<uint8_t> bytes = SaveBlockOf(pTrigger->m_hObject);
    auto* pCopy = MakeAs<CTalentTrigger>("CTalentTrigger", "Copy", "Dims 1 2 3;StartOn 0");
    EXPECT_EQ(LoadBlockInto(pCopy->m_hObject, bytes), 0u);
    EXPECT_EQ(pCopy->m_sTalent, CString("TK_Push"));
    EXPECT_EQ(pCopy->m_bOn, 1);
    EXPECT_FLOAT_EQ(pCopy->m_vDims.z, 64.0f);
}

TEST_F(TalentTriggers, TheBrushFormKeepsItsBrushBox)
{
    ASSERT_EQ(m_Engine.LoadWorldText("brushtest",
                                     "bounds -1000 -100 -1000 1000 500 1000\n"
                                     "box -1000 -10 -1000 1000 0 1000\n"
                                     "brush RuneBrush 90 0 -10 110 50 10\n"
                                     "object CTalentTriggerBrush\nName RuneBrush\nPos 100 25 0\n"
                                     "Talent TK_Push\nDims 0 0 0\nBoxPhysics 1\nend\n"),
              0u);
    ASSERT_EQ(m_Engine.StartLevel(), 0u);
    const ObjHandle h = FirstNamed("RuneBrush");
    ASSERT_NE(h, 0u);
    m_Engine.RunFrame();
    Vector vDims{};
    m_Engine.GetExtents(h, &vDims);
    EXPECT_FLOAT_EQ(vDims.x, 10.0f);
    EXPECT_FLOAT_EQ(vDims.y, 25.0f);
    EXPECT_NE(m_Engine.GetObjFlags(h) & OBJFLAG_BOXPHYSICS, 0u);
    EXPECT_NE(m_Engine.GetObjFlags(h) & OBJFLAG_TOUCHNOTIFY, 0u);
    auto* pBrush = static_cast<CTalentTriggerBrush*>(static_cast<CQelBase*>(m_Engine.ObjectOf(h)));
    EXPECT_EQ(pBrush->m_sTalent, CString("TK_Push"));
    EXPECT_FLOAT_EQ(pBrush->m_vDims.x, 0.0f);
}

// ---- Touch-notify aggregate ------------------------------------------------------

class TouchNotifyOwner : public PuzzleWorld {
protected:
    ObjHandle Box(const char* sName, Vector vPos, Vector vDims = {10, 10, 10})
    {
        BaseClass* p = Make("TestReceiver", sName, "", vPos);
        m_Engine.SetExtents(p->m_hObject, vDims);
        return p->m_hObject;
    }
    void Touch(ObjHandle hToucher)
    {
        m_Notify.OnEngineMessage(m_pOwner, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hToucher), 0.0f);
    }
    void Update() { m_Notify.OnEngineMessage(m_pOwner, ENGMSG_UPDATE, nullptr, 0.0f); }
    static bool NotNamedOdd(ObjHandle h) { return std::string(g_pEngine->GetNameOf(h)) != "Odd"; }

    BaseClass* m_pOwner = nullptr;
    CTouchNotify m_Notify;
};

TEST_F(TouchNotifyOwner, KeepsTouchersOnceAndDropsThoseThatLeft)
{
    EXPECT_FALSE(m_Notify.Init(0, nullptr));
    const ObjHandle hOwner = Box("Owner", {0, 100, 0});
    m_pOwner = m_Engine.ObjectOf(hOwner);
    ASSERT_TRUE(m_Notify.Init(hOwner, &NotNamedOdd));
    EXPECT_EQ(m_Notify.m_Touchers.size(), 20u);
    EXPECT_NE(m_Engine.GetObjFlags(hOwner) & OBJFLAG_TOUCHNOTIFY, 0u);

    Touch(m_Engine.GetLevelObject());
    Touch(Box("Odd", {0, 100, 0}));
    const ObjHandle hInside = Box("Inside", {5, 100, 0});
    const ObjHandle hFace = Box("Face", {20, 100, 0});  // face to face with the owner
    const ObjHandle hGone = Box("Gone", {-5, 100, 0});
    Touch(hInside);
    Touch(hInside);
    Touch(hFace);
    Touch(hGone);
    ASSERT_EQ(m_Notify.Count(), 3);
    m_Engine.DeleteObject(hGone);
    m_Engine.RunFrame();
    Update();
    ASSERT_EQ(m_Notify.Count(), 1);
    EXPECT_EQ(m_Notify.Toucher(0), hInside);

    // At most 20: the 21st is ignored.
    for (int i = 0; i < 20; ++i)
        Touch(Box(("Many" + std::to_string(i)).c_str(), {0, 100, 0}));
    EXPECT_EQ(m_Notify.Count(), 20);
    EXPECT_NE(m_Notify.Toucher(19), 0u);
    EXPECT_EQ(std::string(m_Engine.GetNameOf(m_Notify.Toucher(19))), "Many18");
    // A separated entry goes and the later ones move down.
    m_Engine.PlaceObject(m_Notify.Toucher(1), {500, 100, 0});
    Update();
    EXPECT_EQ(m_Notify.Count(), 19);
    EXPECT_EQ(std::string(m_Engine.GetNameOf(m_Notify.Toucher(1))), "Many1");
}

}  // namespace
}  // namespace puzzle_test
