// The clone figure: its record, mirroring its source's colour and
// animation, and vanishing when its source goes or after a restore; the
// idle figure's bounded effect name and its health over a saved game.
#include "Level/CloneObject.h"
#include "Level/IdleObject.h"
#include "Framework/SoundsAndEffects.h"
#include "Level/tests/LevelPuzzleFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

class Figures : public LevelPuzzleWorld {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(DeployDir() / "run" / "models");
        std::ofstream(DeployDir() / "run" / "models" / "figure.abc")
            << "anim Idle 1 1 16 40 16\nanim Run 1 1 24 30 20\n";
        LevelPuzzleWorld::SetUp();
    }
    std::vector<ClassRecord*> ExtraClasses() override
    {
        return {&CLASS_RECORD(CCloneObject), &CLASS_RECORD(CIdleObject)};
    }
    CActor* MakeSource()
    {
        CObjectCreateRecord rec = VisibleRecord("Source", {0.0f, 50.0f, 300.0f});
        CopyRecordText(rec.m_sFilename, "models/figure.abc");
        BaseClass* p = SpawnFrom("CActor", &rec);
        return p ? CActor::FromHandle(p->m_hObject) : nullptr;
    }
    CCloneObject* MakeClone(CActor* pSource, CObjectCreateRecord* pRecord = nullptr)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_dwFlags = OBJFLAG_VISIBLE;
        CopyRecordText(rec.m_sFilename, "anything.abc");
        BaseClass* p = SpawnFrom("CCloneObject", &rec);
        if (pRecord)
            *pRecord = rec;
        auto* pClone = p ? CCloneObject::FromHandle(p->m_hObject) : nullptr;
        if (pClone && pSource)
            pClone->Setup(pSource->m_hObject, {100.0f, 50.0f, 300.0f}, 0.5f, 10.0f);
        return pClone;
    }
    // Client effects by name sent so far (the "Vanish" of a clone).
    size_t NamedEffects() const
    {
        size_t n = 0;
        for (const auto& m : m_Engine.EffectMessages())
            n += !m.m_Data.empty() && m.m_Data[0] == SFX_CLIENTFX_BYNAME;
        return n;
    }
};

TEST_F(Figures, CloneRecordAndMirroring)
{
    CActor* pSource = MakeSource();
    ASSERT_NE(pSource, nullptr);
    CObjectCreateRecord rec;
    CCloneObject* pClone = MakeClone(pSource, &rec);
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(rec.m_nObjectType, OBJTYPE_MODEL);
    EXPECT_STREQ(rec.m_sFilename, "");
    EXPECT_EQ(rec.m_dwFlags, 0u);
    EXPECT_FLOAT_EQ(rec.m_vScale.x, 1.0f);

    m_Engine.SetColor(pSource->m_hObject, 0.2f, 0.4f, 0.6f, 0.8f);
    pSource->SetAnimation("Run", true, 1.0f);
    m_Engine.RunFrame();
    float r, g, b, a;
    m_Engine.GetColor(pClone->m_hObject, &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(g, 0.4f);
    EXPECT_FLOAT_EQ(a, 0.8f);
    EXPECT_EQ(m_Engine.CurrentAnimation(pClone->m_hObject),
              m_Engine.FindAnimation(pClone->m_hObject, "Run"));
    Vector vBox{};
    m_Engine.GetExtents(pClone->m_hObject, &vBox);
    EXPECT_FLOAT_EQ(vBox.x, 24.0f);
    EXPECT_FLOAT_EQ(vBox.y, 30.0f);
}

TEST_F(Figures, CloneVanishesWhenItsSourceGoes)
{
    CActor* pSource = MakeSource();
    CCloneObject* pClone = MakeClone(pSource);
    const ObjHandle hClone = pClone->m_hObject;
    m_Engine.RunFrame();
    ASSERT_NE(m_Engine.ObjectOf(hClone), nullptr);
    const size_t nBefore = NamedEffects();
    m_Engine.DeleteObject(pSource->m_hObject);
    m_Engine.RunFrame();
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.ObjectOf(hClone), nullptr);
    EXPECT_EQ(NamedEffects(), nBefore + 1);
}

TEST_F(Figures, RestoredCloneVanishes)
{
    CActor* pSource = MakeSource();
    CCloneObject* pClone = MakeClone(pSource);
    m_Engine.RunFrame();
    const std::vector<uint8_t> bytes = SaveBlockOf(pClone->m_hObject);
    CCloneObject* pRestored = MakeClone(nullptr);
    const ObjHandle hRestored = pRestored->m_hObject;
    LoadBlockInto(hRestored, bytes);
    m_Engine.RunFrame();
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.ObjectOf(hRestored), nullptr);
    EXPECT_NE(m_Engine.ObjectOf(pClone->m_hObject), nullptr);
}

TEST_F(Figures, IdleFigureKeepsABoundedEffectName)
{
    auto* pFigure =
        MakeAs<CIdleObject>("CIdleObject", "Idle1", ("FxName " + std::string(50, 'f')).c_str());
    ASSERT_NE(pFigure, nullptr);
    EXPECT_EQ(std::string(pFigure->m_sFxName), std::string(31, 'f'));
}

TEST_F(Figures, AnIdleFigureKeepsItsModelAndSkinOverASavedGame)
{
    auto* pFigure = MakeAs<CIdleObject>("CIdleObject", "Idle1",
                                        "Model models/figure.abc;Skin skins/figure.dtx");
    ASSERT_NE(pFigure, nullptr);
    ASSERT_NO_FATAL_FAILURE(SaveObjectsToFile("figure.sav", {pFigure->m_hObject}));
    ASSERT_NO_FATAL_FAILURE(RestoreObjectsFromFile(
        "figures", "bounds -2000 -2000 -2000 2000 2000 2000\n", "figure.sav"));
    const ObjHandle hRestored = FirstNamed("Idle1");
    ASSERT_NE(hRestored, 0u);
    char sModel[256] = "", sSkin[256] = "";
    m_Engine.GetModelFiles(hRestored, sModel, sizeof sModel, sSkin, sizeof sSkin);
    EXPECT_STREQ(sModel, "models/figure.abc");
    EXPECT_STREQ(sSkin, "skins/figure.dtx");
    // A figure made by code with an empty record is a civilian.
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pPlain = SpawnFrom("CIdleObject", &rec);
    ASSERT_NE(pPlain, nullptr);
    m_Engine.GetModelFiles(pPlain->m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
    EXPECT_STREQ(sModel, "models\\characters\\civilian.abc");
}

TEST_F(Figures, AnIdleFigureKeepsItsWoundsOverASavedGame)
{
    // The attribute file's stats go to a figure made new only: a restored
    // one comes back with what its record holds, whatever its first update.
    auto* pFigure = MakeAs<CIdleObject>("CIdleObject", "Idle1", "");
    ASSERT_NE(pFigure, nullptr);
    m_Engine.RunFrame();
    const float fFull = pFigure->GetDamage().GetHealth();
    ASSERT_GT(fFull, 30.0f);
    pFigure->GetDamage().SetHealth(30.0f, 0, true);
    pFigure->GetDamage().SetKesmir(20.0f, 0, true);
    ASSERT_NO_FATAL_FAILURE(SaveObjectsToFile("wounded.sav", {pFigure->m_hObject}));
    ASSERT_NO_FATAL_FAILURE(RestoreObjectsFromFile(
        "figures", "bounds -2000 -2000 -2000 2000 2000 2000\n", "wounded.sav"));
    for (int i = 0; i < 3; ++i)
        m_Engine.RunFrame();
    auto* pRestored = CIdleObject::FromHandle(FirstNamed("Idle1"));
    ASSERT_NE(pRestored, nullptr);
    EXPECT_FLOAT_EQ(pRestored->GetDamage().GetHealth(), 30.0f);
    EXPECT_FLOAT_EQ(pRestored->GetDamage().GetKesmir(), 20.0f);
    EXPECT_FLOAT_EQ(pRestored->GetDamage().GetMaxHealth(), fFull);
}

}  // namespace
