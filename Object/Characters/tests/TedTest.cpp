// Ted: who can hurt it, its see-through, shadowless look after a restore,
// and that it stays where it is placed.
#include "Characters/tests/CharacterTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Ted : public CharacterWorld {
protected:
    float Alpha(ObjHandle h)
    {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        m_Engine.GetColor(h, &r, &g, &b, &a);
        return a;
    }
    void ExpectTedsLook(CAIBase* p)
    {
        EXPECT_FLOAT_EQ(Alpha(p->m_hObject), 0.9f);
        EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & OBJFLAG_SHADOW, 0u);
        EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_BIT0, 0u);
        EXPECT_EQ(p->m_fWalkSpeed, 0.0f);
        EXPECT_EQ(p->m_fRunSpeed, 0.0f);
    }
};

TEST_F(Ted, WhoCanHurtItPlacedOrMade)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    struct Case {
        const char* sWhat;
        const char* sProps;  // null: made without level properties
        bool bHurt;
    } cases[] = {{"placed", "Invulnerable 0", true},
                 {"placed invulnerable", "Invulnerable 1", false},
                 {"made without properties", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = {0.0f, 40.0f, 900.0f};
        CopyRecordText(rec.m_sName, "Ted");
        auto* p =
            static_cast<CAIBase*>(static_cast<CQelBase*>(SpawnFrom("CAITed", &rec, c.sProps)));
        ASSERT_NE(p, nullptr);
        Run(2);
        EXPECT_EQ(p->m_nCharacterId, 57);
        EXPECT_EQ(p->m_sAttributeSet, CString("AITed"));
        EXPECT_EQ(p->m_nWeaponKind, 0);
        EXPECT_EQ(ModelOf(p->m_hObject), "models\\characters\\ted_1.abc");
        EXPECT_EQ(SkinOf(p->m_hObject), "skins\\characters\\ted_1.dtx");
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_NEUTRAL);
        EXPECT_EQ(typeid(*p->m_pBrain), typeid(CAIBrain)) << "the generic brain";
        EXPECT_STREQ(p->GetWalkAnim(), "Idle");
        ExpectTedsLook(p);
        const float fBefore = p->GetDamage().GetHealth();
        Hurt(p, -5.0f, pPlayer->m_hObject);
        EXPECT_EQ(p->GetDamage().GetHealth() < fBefore, c.bHurt);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Ted, ItStaysWhereItIsPlacedAndIsTranslucentAgainWhenRestored)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* p = CharacterAtGap("CAITed", 600.0f, "Ted");
    ASSERT_NE(p, nullptr);
    const Vector vStart = Pos(p->m_hObject);
    p->SetTarget(Player()->m_hObject, 0);
    p->m_pBrain->BeginChase();
    Run(Frames(2.0f));
    p->m_pBrain->BeginFlee();
    Run(Frames(2.0f));
    EXPECT_LT(HorizontalGap(Pos(p->m_hObject), vStart), 1.0f);

    p->SetAlignment(ALIGNMENT_GOOD);
    SaveAndLoad("ted");
    CAIBase* pLoaded = Named("Ted");
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_nAlignment, ALIGNMENT_GOOD) << "the saved side";
    ExpectTedsLook(pLoaded);
}

}  // namespace
}  // namespace chartest
