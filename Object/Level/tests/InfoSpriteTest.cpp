// The info sprite: its record, box and colour, who may use it, the info
// and trigger message, the scale sprite's DAMAGE and DESTROY, and its
// stored form.
#include "Level/InfoSprite.h"
#include "Level/tests/LevelPuzzleFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

class InfoSprites : public LevelPuzzleWorld {
protected:
    std::vector<ClassRecord*> ExtraClasses() override
    {
        return {&CLASS_RECORD(CScaleSprite), &CLASS_RECORD(CInfoSprite)};
    }
    CInfoSprite* MakeSprite(const char* sProps, CObjectCreateRecord* pRecord = nullptr)
    {
        CObjectCreateRecord rec = VisibleRecord("Sign", {0.0f, 60.0f, 200.0f});
        BaseClass* p = SpawnFrom("CInfoSprite", &rec, sProps);
        if (pRecord)
            *pRecord = rec;
        return p ? static_cast<CInfoSprite*>(static_cast<CQelBase*>(p)) : nullptr;
    }
    size_t InfoTexts(ClientHandle hClient, std::string* pLast = nullptr)
    {
        size_t n = 0;
        for (const auto& c : m_Engine.ClientMessages())
            if (c.m_nId == SMSG_INFO_TEXT && c.m_hClient == hClient) {
                ++n;
                if (pLast)
                    *pLast = StringOf(c.m_Data);
            }
        return n;
    }
};

TEST_F(InfoSprites, RecordBoxAndColour)
{
    CObjectCreateRecord rec;
    CInfoSprite* pSprite = MakeSprite("Dims 30 40 2;Color 0 0 255;Alpha 0.5;ScaleX 2;Glow 1", &rec);
    ASSERT_NE(pSprite, nullptr);
    float fReserved = 0.0f;
    std::memcpy(&fReserved, &rec.m_dwReserved2[0], sizeof fReserved);
    EXPECT_FLOAT_EQ(fReserved, 0.1f);
    EXPECT_EQ(rec.m_dwUserData, 0x204u);
    EXPECT_EQ(rec.m_dwFlags, 0x406001u | 0x20u);
    EXPECT_FLOAT_EQ(rec.m_vScale.x, 2.0f);
    Vector vDims{};
    m_Engine.GetExtents(pSprite->m_hObject, &vDims);
    EXPECT_FLOAT_EQ(vDims.y, 40.0f);
    float r, g, b, a;
    m_Engine.GetColor(pSprite->m_hObject, &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 0.0f);
    EXPECT_NEAR(b, 1.0f, 0.0001f);
    EXPECT_FLOAT_EQ(a, 0.5f);

    CObjectCreateRecord turned;
    MakeSprite("Rotatable 1", &turned);
    EXPECT_EQ(turned.m_dwFlags, 0x406009u);
}

TEST_F(InfoSprites, AnswersPlayersAndTheirTelekinesisOnly)
{
    ClientHandle hClient = 0;
    const ObjHandle hPlayer = PlayerAt({0.0f, 40.0f, 0.0f}, &hClient)->m_hObject;
    Receiver("R1");
    CInfoSprite* pSprite = MakeSprite("BitmapName note.pcx;TriggerTarget R1;TriggerMessage READ");
    const ObjHandle hAI = Make("CActor", "AI1", "", {300.0f, 20.0f, 0.0f})->m_hObject;
    const struct {
        const char* sName;
        ObjHandle hSender;
        uint32_t nId;
        bool bShown;
    } cases[] = {
        {"player", hPlayer, OBJMSG_ACTIVATE, true},
        {"AI character", hAI, OBJMSG_ACTIVATE, false},
        {"player's telekinesis", SpellOf(hPlayer)->m_hObject, OBJMSG_TELEKINESIS, true},
        {"AI's telekinesis", SpellOf(hAI)->m_hObject, OBJMSG_TELEKINESIS, false},
    };
    size_t nShown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        ClearReceived();
        Message(c.hSender, pSprite->m_hObject, c.nId);
        nShown += c.bShown;
        std::string sLast;
        EXPECT_EQ(InfoTexts(hClient, &sLast), nShown);
        EXPECT_EQ(Received().size(), c.bShown ? 1u : 0u);
        if (c.bShown) {
            EXPECT_EQ(sLast, "note.pcx");
        }
    }
    EXPECT_TRUE(pSprite->TakesClientMessage(OBJMSG_ACTIVATE));
}

TEST_F(InfoSprites, APlayersUseCountsOnlyFromWithinTheToldDistance)
{
    ClientHandle hClient = 0;
    const ObjHandle hPlayer = PlayerAt({0.0f, 60.0f, 0.0f}, &hClient)->m_hObject;
    CInfoSprite* pSprite = MakeSprite("BitmapName note.pcx");
    ExpectTheToldUseDistance(pSprite->m_hObject, [&](uint32_t nId) {
        const size_t nBefore = InfoTexts(hClient);
        Message(nId == OBJMSG_ACTIVATE ? hPlayer : SpellOf(hPlayer)->m_hObject, pSprite->m_hObject,
                nId);
        return InfoTexts(hClient) > nBefore;
    });
}

TEST_F(InfoSprites, DamageDestroyAndStoredForm)
{
    CInfoSprite* pSprite = MakeSprite("DamagedFilename d.spr;BitmapName note.pcx;"
                                      "TriggerTarget R1;TriggerMessage READ");
    const std::vector<uint8_t> bytes = SaveBlockOf(pSprite->m_hObject);
    CInfoSprite* pCopy = MakeSprite("");
    ASSERT_EQ(LoadBlockInto(pCopy->m_hObject, bytes), 0u);
    EXPECT_EQ(pCopy->m_sBitmapName, "note.pcx");
    EXPECT_EQ(pCopy->m_sTriggerTarget, "R1");
    EXPECT_EQ(pCopy->m_sTriggerMessage, "READ");
    EXPECT_NE(pCopy->m_Pictures.m_hstrDamagedFilename, 0u);
    Text(pCopy->m_hObject, "DESTROY");  // no destroyed picture: removed
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.ObjectOf(pCopy->m_hObject), nullptr);
}

}  // namespace
