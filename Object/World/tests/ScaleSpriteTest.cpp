// The scale sprite: its record, colour, pictures (also after a load), the
// flush placement; and the engine keeping a sprite's file and scale
// through a save.
#include "World/tests/DamageWorld.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using damage_test::DamageWorld;

class ScaleSpriteTest : public DamageWorld {
protected:
    ObjHandle MakeSprite(const char* sProps, Vector vPos = {0.0f, 50.0f, 0.0f})
    {
        CObjectCreateRecord rec = VisibleRecord("Sign", vPos);
        CopyRecordText(rec.m_sFilename, "sprites\\sign.spr");
        m_Record = rec;
        BaseClass* p = SpawnFrom("CScaleSprite", &m_Record, sProps);
        return p ? p->m_hObject : 0;
    }
    Vector Pos(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }
    CObjectCreateRecord m_Record{};
};

TEST_F(ScaleSpriteTest, RecordAndColour)
{
    const ObjHandle h = MakeSprite("Color 255 0 0;Alpha 0.5;ScaleX 2;ScaleY 3;Glow 1;NoZBuffer 1");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(m_Record.m_nObjectType, OBJTYPE_SPRITE);
    float fReserved = 0.0f;
    std::memcpy(&fReserved, &m_Record.m_dwReserved2[0], sizeof fReserved);
    EXPECT_FLOAT_EQ(fReserved, 0.1f);
    EXPECT_EQ(m_Record.m_sSkinName[0], '\0');
    EXPECT_EQ(m_Record.m_dwFlags & 0xFFu, OBJFLAG_VISIBLE | 0x20u | 0x80u);
    Vector vScale{};
    m_Engine.GetScale(h, &vScale);
    EXPECT_FLOAT_EQ(vScale.x, 2.0f);
    EXPECT_FLOAT_EQ(vScale.y, 3.0f);
    EXPECT_FLOAT_EQ(vScale.z, 0.0f);
    m_Engine.RunFrame();
    float r = 0, g = 0, b = 0, a = 0;
    m_Engine.GetColor(h, &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 0.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_FLOAT_EQ(a, 0.5f);
    // Rotatable (or FlushWithWorld) makes it a rotatable sprite.
    MakeSprite("Rotatable 1");
    EXPECT_EQ(m_Record.m_dwFlags & 0x9u, 0x9u);
}

TEST_F(ScaleSpriteTest, PicturesBeforeAndAfterALoad)
{
    struct Case {
        const char* sProps;
        bool bRestore;
        const char* sAfterDamage;   // sprite file after DAMAGE
        const char* sAfterDestroy;  // after DESTROY; null = removed
    };
    const Case cases[] = {
        {"DamagedFilename d.spr;DestroyedFilename x.spr", false, "d.spr", "x.spr"},
        {"", false, "sprites\\sign.spr", nullptr},
        {"DamagedFilename d.spr;DestroyedFilename x.spr", true, "d.spr", "x.spr"},
        {"DamagedFilename d.spr", true, "d.spr", nullptr},
        {"", true, "sprites\\sign.spr", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sProps) + (c.bRestore ? " restored" : ""));
        ObjHandle h = MakeSprite(c.sProps);
        ASSERT_NE(h, 0u);
        m_Engine.RunFrame();
        if (c.bRestore) {
            SaveAndRestore({h});
            h = FirstNamed("Sign");
            ASSERT_NE(h, 0u);
            m_Engine.RunFrame();
        }
        Trigger(h, "damage");
        EXPECT_EQ(m_Engine.GetSpriteFile(h), c.sAfterDamage);
        Trigger(h, "Destroy");
        m_Engine.RunFrame();
        if (c.sAfterDestroy) {
            ASSERT_NE(m_Engine.ObjectOf(h), nullptr);
            EXPECT_EQ(m_Engine.GetSpriteFile(h), c.sAfterDestroy);
            m_Engine.DeleteObject(h);
        } else {
            EXPECT_EQ(FirstNamed("Sign"), 0u);
        }
        m_Engine.RunFrame();
    }
}

TEST_F(ScaleSpriteTest, RestoredSpritePreloadsButKeepsItsColour)
{
    const ObjHandle h = MakeSprite("DamagedFilename d.spr;Color 0 255 0");
    m_Engine.RunFrame();
    auto preloads = [this] {
        int n = 0;
        for (const auto& p : m_Engine.Preloads())
            n += p.m_sFile == "d.spr" && p.m_nType == PRELOAD_SPRITE;
        return n;
    };
    EXPECT_EQ(preloads(), 1);
    m_Engine.SetColor(h, 0.2f, 0.2f, 0.2f, 1.0f);
    SaveAndRestore({h});
    const ObjHandle hBack = FirstNamed("Sign");
    m_Engine.RunFrame();
    EXPECT_EQ(preloads(), 2);
    float r = 0, g = 0, b = 0, a = 0;
    m_Engine.GetColor(hBack, &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(g, 0.2f);
}

TEST_F(ScaleSpriteTest, FlushPlacementOnceAgainstTheWall)
{
    // Facing +z at z 600: the ray goes back along -z to the wall's far
    // side (z 520) and the sprite sits one unit off it.
    const ObjHandle h = MakeSprite("FlushWithWorld 1", {0.0f, 50.0f, 600.0f});
    ASSERT_NE(h, 0u);
    RunUntil(m_Engine.GetGameTime() + 0.2f);
    EXPECT_NEAR(Pos(h).z, 521.0f, 1e-3f);
    EXPECT_NEAR(Pos(h).y, 50.0f, 1e-3f);
    // Only once: moved away, it stays there.
    m_Engine.PlaceObject(h, {0.0f, 50.0f, 700.0f});
    RunUntil(m_Engine.GetGameTime() + 0.5f);
    EXPECT_NEAR(Pos(h).z, 700.0f, 1e-3f);

    // Nothing behind: it stays where it is.
    const ObjHandle hFree = MakeSprite("FlushWithWorld 1", {0.0f, 50.0f, -600.0f});
    RunUntil(m_Engine.GetGameTime() + 0.2f);
    EXPECT_NEAR(Pos(hFree).z, -600.0f, 1e-3f);
}

TEST_F(ScaleSpriteTest, EngineKeepsSpriteFileAndScaleThroughASave)
{
    const ObjHandle h = MakeSprite("ScaleX 4;ScaleY 5");
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetSpriteFile(h), "sprites\\sign.spr");
    m_Engine.SetSpriteFile(h, "other.spr", "");
    SaveAndRestore({h});
    const ObjHandle hBack = FirstNamed("Sign");
    ASSERT_NE(hBack, 0u);
    EXPECT_EQ(m_Engine.GetSpriteFile(hBack), "other.spr");
    Vector vScale{};
    m_Engine.GetScale(hBack, &vScale);
    // Not the constructor's 0.5: the saved scale.
    EXPECT_FLOAT_EQ(vScale.x, 4.0f);
    EXPECT_FLOAT_EQ(vScale.y, 5.0f);
}

}  // namespace
