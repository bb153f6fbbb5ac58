// Damage, death and death world models; destructible models and
// destructible world models on the single-player shell's world.
#include "World/tests/DamageWorld.h"

#include "Framework/SaveGuard.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using damage_test::DamageWorld;
using effects_test::FieldReader;

class DamageModelTest : public DamageWorld {
protected:
    std::vector<float> FloatsTo(ObjHandle hObject, uint32_t nId)
    {
        std::vector<float> out;
        for (const auto& payload : MessagesTo(hObject, nId)) {
            FieldReader r{payload};
            out.push_back(r.Float());
        }
        return out;
    }
    std::string ModelOf(ObjHandle h)
    {
        char sModel[128] = {}, sSkin[128] = {};
        m_Engine.GetModelFiles(h, sModel, sizeof sModel, sSkin, sizeof sSkin);
        return std::string(sModel) + "|" + sSkin;
    }
};

// ---- Damage model -------------------------------------------------------------

TEST_F(DamageModelTest, DamageModelHurtsTouchersOnlyWhileOn)
{
    struct Case {
        std::vector<const char*> texts;
        size_t nMessages;  // OBJMSG_CONTINUOUSDAMAGE per touch after the texts
    };
    const Case cases[] = {
        {{}, 0},
        {{"DAMAGEON"}, 1},
        {{"damageon"}, 1},
        {{"DAMAGEON X"}, 0},
        {{"DAMAGEON", "DAMAGEOFF"}, 0},
        {{"DAMAGEON", "SOMETHING"}, 1},
    };
    for (const Case& c : cases) {
        auto* pModel = MakeAs<CDamageModel>("CDamageModel", "Spikes", "DamageRate -10");
        ASSERT_NE(pModel, nullptr);
        const ObjHandle hToucher = MakeActor("Victim");
        m_Engine.RunFrame();
        shell_test::Received().clear();
        for (const char* sText : c.texts)
            Trigger(pModel->m_hObject, sText);
        Touch(pModel->m_hObject, hToucher);
        const std::vector<float> sent = FloatsTo(hToucher, OBJMSG_CONTINUOUSDAMAGE);
        ASSERT_EQ(sent.size(), c.nMessages) << (c.texts.empty() ? "" : c.texts.back());
        for (float f : sent)
            EXPECT_FLOAT_EQ(f, -0.5f);  // 0.05 s frames x -10
        ObjHandle hSender = 0;
        if (!MessagesTo(hToucher, OBJMSG_CONTINUOUSDAMAGE, &hSender).empty()) {
            EXPECT_EQ(hSender, pModel->m_hObject);
        }
        m_Engine.DeleteObject(pModel->m_hObject);
        m_Engine.DeleteObject(hToucher);
        m_Engine.RunFrame();
    }
}

TEST_F(DamageModelTest, DamageModelRecordAndHealth)
{
    CObjectCreateRecord rec = VisibleRecord("Spikes");
    auto* pModel = static_cast<CDamageModel*>(static_cast<CQelBase*>(
        SpawnFrom("CDamageModel", &rec, "HitPoints 40;Gravity 1;Model m.abc;Skin s.dtx")));
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(rec.m_nObjectType, OBJTYPE_MODEL);
    EXPECT_EQ(rec.m_dwFlags, 0x16001u | 0x24000u);
    EXPECT_STREQ(rec.m_sFilename, "m.abc");
    m_Engine.RunFrame();
    EXPECT_FLOAT_EQ(pModel->m_Damage.GetHealth(), 40.0f);
    EXPECT_FALSE(pModel->m_Damage.IsNotify());
    EXPECT_FLOAT_EQ(m_Engine.GetObjectReal(pModel->m_hObject), 254.0f);

    CDamageModel byCode;
    EXPECT_FLOAT_EQ(byCode.m_fHitPoints, 100.0f);
    EXPECT_FLOAT_EQ(byCode.m_fDamageRate, -10.0f);
    EXPECT_EQ(byCode.m_bDamageOn, 0);
}

TEST_F(DamageModelTest, RestoredDamageModelKeepsHealthAndState)
{
    auto* pModel = MakeAs<CDamageModel>("CDamageModel", "Spikes", "HitPoints 80;DamageRate -4");
    ASSERT_NE(pModel, nullptr);
    m_Engine.RunFrame();
    SendFloat(pModel->m_hObject, OBJMSG_ALTERHEALTH, -30.0f);
    Trigger(pModel->m_hObject, "DAMAGEON");
    EXPECT_FLOAT_EQ(pModel->m_Damage.GetHealth(), 50.0f);
    SaveAndRestore({pModel->m_hObject});
    auto* pBack = static_cast<CDamageModel*>(m_Engine.ObjectOf(FirstNamed("Spikes")));
    ASSERT_NE(pBack, nullptr);
    m_Engine.RunFrame();
    EXPECT_FLOAT_EQ(pBack->m_Damage.GetHealth(), 50.0f);
    EXPECT_EQ(pBack->m_bDamageOn, 1);
    EXPECT_FLOAT_EQ(pBack->m_fDamageRate, -4.0f);
    EXPECT_FLOAT_EQ(pBack->m_fHitPoints, 80.0f);
}

// ---- Death models -------------------------------------------------------------

TEST_F(DamageModelTest, DeathModelKillsActorsOnly)
{
    BaseClass* pDeath = Make("CDeathModel", "Blade", "");
    ASSERT_NE(pDeath, nullptr);
    const ObjHandle hActor = MakeActor("Victim"), hThing = MakeTarget("Thing");
    m_Engine.RunFrame();
    shell_test::Received().clear();
    Touch(pDeath->m_hObject, hThing);
    EXPECT_TRUE(MessagesTo(hThing, OBJMSG_KILLED).empty());
    Touch(pDeath->m_hObject, hActor);
    ObjHandle hSender = 0;
    const auto kills = MessagesTo(hActor, OBJMSG_KILLED, &hSender);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(hSender, pDeath->m_hObject);
    FieldReader r{kills[0]};
    EXPECT_EQ(r.DWord(), pDeath->m_hObject);
    EXPECT_TRUE(m_Engine.GetObjFlags(pDeath->m_hObject) & OBJFLAG_TOUCHNOTIFY);
}

TEST_F(DamageModelTest, DeathWorldModelKillsByTouchAndByContact)
{
    BaseClass* pPit = Make("CDeathWorldModel", "Pit", "", {});
    ASSERT_NE(pPit, nullptr);
    EXPECT_TRUE(m_Engine.GetObjFlags(pPit->m_hObject) & OBJFLAG_CONTAINER);
    const ObjHandle hActor = MakeActor("Victim"), hThing = MakeTarget("Thing");
    m_Engine.RunFrame();
    shell_test::Received().clear();
    // A touch kills anything and names the world model.
    Touch(pPit->m_hObject, hThing);
    const auto touched = MessagesTo(hThing, OBJMSG_KILLED);
    ASSERT_EQ(touched.size(), 1u);
    EXPECT_EQ(FieldReader{touched[0]}.DWord(), pPit->m_hObject);
    // A contact kills actors only, without a payload.
    Contact(pPit->m_hObject, hThing);
    EXPECT_EQ(MessagesTo(hThing, OBJMSG_KILLED).size(), 1u);
    Contact(pPit->m_hObject, hActor);
    ObjHandle hSender = 0;
    const auto contacts = MessagesTo(hActor, OBJMSG_KILLED, &hSender);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_TRUE(contacts[0].empty());
    EXPECT_EQ(hSender, pPit->m_hObject);
}

TEST_F(DamageModelTest, DeathWorldModelWithDamageHurtsOnceASecond)
{
    auto* pPit = MakeAs<CDeathWorldModel>("CDeathWorldModel", "Pit", "Damage -20", {});
    ASSERT_NE(pPit, nullptr);
    const ObjHandle hActor = MakeActor("Victim");
    m_Engine.RunFrame();
    shell_test::Received().clear();
    const float fStart = m_Engine.GetGameTime();
    while (m_Engine.GetGameTime() < fStart + 2.5f) {
        Touch(pPit->m_hObject, hActor);
        Contact(pPit->m_hObject, hActor);
        m_Engine.RunFrame();
    }
    const std::vector<float> hits = FloatsTo(hActor, OBJMSG_ALTERHEALTH);
    ASSERT_EQ(hits.size(), 3u);
    for (float f : hits)
        EXPECT_FLOAT_EQ(f, -20.0f);
    EXPECT_NE(pPit->FindContact(hActor), nullptr);
    // A removed object's record goes before the next search.
    m_Engine.DeleteObject(hActor);
    m_Engine.RunFrame();
    Touch(pPit->m_hObject, MakeTarget("Next"));
    EXPECT_EQ(pPit->m_Contacts.Count(), 1u);
}

TEST_F(DamageModelTest, ARestoredDeathWorldModelKeepsItsContactsSecond)
{
    // An actor still in contact after a load is hurt when its second is
    // over, not again at once.
    auto* pPit = MakeAs<CDeathWorldModel>("CDeathWorldModel", "Pit", "Damage -20", {});
    ASSERT_NE(pPit, nullptr);
    const ObjHandle hActor = MakeActor("Victim");
    m_Engine.RunFrame();
    shell_test::Received().clear();
    const float fHit = m_Engine.GetGameTime();
    Touch(pPit->m_hObject, hActor);
    ASSERT_EQ(FloatsTo(hActor, OBJMSG_ALTERHEALTH).size(), 1u);
    SaveAndRestore({pPit->m_hObject, hActor});
    auto* pBack = static_cast<CDeathWorldModel*>(m_Engine.ObjectOf(FirstNamed("Pit")));
    const ObjHandle hVictim = FirstNamed("Victim");
    ASSERT_NE(pBack, nullptr);
    ASSERT_NE(pBack->FindContact(hVictim), nullptr);
    shell_test::Received().clear();
    m_Engine.RunFrame();
    Touch(pBack->m_hObject, hVictim);
    EXPECT_TRUE(FloatsTo(hVictim, OBJMSG_ALTERHEALTH).empty());
    RunUntil(fHit + 1.2f);
    Touch(pBack->m_hObject, hVictim);
    EXPECT_EQ(FloatsTo(hVictim, OBJMSG_ALTERHEALTH), std::vector<float>{-20.0f});
}

TEST_F(DamageModelTest, ADeathWorldModelRecordWithoutContactsLoadsAndABadCountIsRefused)
{
    auto* pPit = MakeAs<CDeathWorldModel>("CDeathWorldModel", "Pit", "Damage -20", {});
    auto* pOther = MakeAs<CDeathWorldModel>("CDeathWorldModel", "Other", "", {});
    ASSERT_NE(pPit, nullptr);
    ASSERT_NE(pOther, nullptr);
    const ObjHandle hActor = MakeActor("Victim");
    m_Engine.RunFrame();
    Touch(pPit->m_hObject, hActor);
    const std::vector<uint8_t> block = SaveBlockOf(pPit->m_hObject);
    // count + one object + one timer at the end of the record
    const size_t nContacts = 4 + 4 + CAITimer::kSavedBytes;
    ASSERT_GT(block.size(), nContacts);
    std::vector<uint8_t> older(block.begin(), block.end() - nContacts);
    EXPECT_EQ(LoadBlockInto(pOther->m_hObject, older), 0u);
    EXPECT_FLOAT_EQ(pOther->m_fDamage, -20.0f);
    EXPECT_EQ(pOther->m_Contacts.Count(), 0u);
    std::vector<uint8_t> bad = older;
    bad.insert(bad.end(), {0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_NE(LoadBlockInto(pOther->m_hObject, bad), 0u);
    EXPECT_TRUE(m_Engine.ConsoleHas("damaged death world model record"));
}

// ---- Destructible models ------------------------------------------------------

TEST_F(DamageModelTest, HitsSwitchModelsOnlyWhenDamagingWithBothFiles)
{
    struct Case {
        const char* sProps;
        float fAmount;
        bool bUntouchable;
        const char* sModel;  // model|skin after the hit
        float fHealth;
    };
    const Case cases[] = {
        {"DamageFilename d.abc;DamageSkin d.dtx", -10.0f, false, "d.abc|d.dtx", 90.0f},
        {"DamageFilename d.abc;DamageSkin d.dtx", 10.0f, false, "i.abc|i.dtx", 110.0f},
        {"DamageFilename d.abc", -10.0f, false, "i.abc|i.dtx", 90.0f},
        {"DamageSkin d.dtx", -10.0f, false, "i.abc|i.dtx", 90.0f},
        {"DamageFilename d.abc;DamageSkin d.dtx", -10.0f, true, "i.abc|i.dtx", 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProps);
        const std::string sProps =
            std::string("InitFilename i.abc;InitSkin i.dtx;HitPoints 100;") + c.sProps;
        auto* pModel = MakeAs<CDestructibleModel>("CDestructibleModel", "Crate", sProps.c_str());
        ASSERT_NE(pModel, nullptr);
        m_Engine.RunFrame();
        EXPECT_EQ(ModelOf(pModel->m_hObject), "i.abc|i.dtx");
        if (c.bUntouchable)
            SendByte(pModel->m_hObject, OBJMSG_SETUNTOUCHABLE, 1);
        EXPECT_EQ(pModel->IsAttackable(), !c.bUntouchable);
        EXPECT_EQ((m_Engine.GetRenderFlags(pModel->m_hObject) & 1u) != 0, c.bUntouchable);
        SendFloat(pModel->m_hObject, OBJMSG_ALTERHEALTH, c.fAmount);
        EXPECT_EQ(ModelOf(pModel->m_hObject), c.sModel);
        EXPECT_FLOAT_EQ(pModel->m_Damage.GetHealth(), c.fHealth);
        if (c.bUntouchable) {
            SendByte(pModel->m_hObject, OBJMSG_SETUNTOUCHABLE, 0);
            EXPECT_TRUE(pModel->IsAttackable());
            EXPECT_EQ(m_Engine.GetRenderFlags(pModel->m_hObject) & 1u, 0u);
            SendFloat(pModel->m_hObject, OBJMSG_ALTERHEALTH, c.fAmount);
            EXPECT_FLOAT_EQ(pModel->m_Damage.GetHealth(), 90.0f);
        }
        m_Engine.DeleteObject(pModel->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(DamageModelTest, DestructionAtHealthZero)
{
    for (int bDestructible : {0, 1}) {
        SCOPED_TRACE(bDestructible);
        shell_test::Received().clear();
        m_Engine.ClearCaptures();
        const ObjHandle hReceiver = MakeTarget("Listener", {1500.0f, 50.0f, 1500.0f});
        const ObjHandle hNear = MakeTarget("Near", {230.0f, 50.0f, 0.0f});
        const std::string sProps = "HitPoints 20;Wood 1;DestructTrigger Listener;"
                                   "DestructMessage BROKEN;DamageRadius 100;DamageAmount -7;"
                                   "Destructible " +
                                   std::to_string(bDestructible);
        auto* pModel = MakeAs<CDestructibleModel>("CDestructibleModel", "Crate", sProps.c_str());
        ASSERT_NE(pModel, nullptr);
        m_Engine.RunFrame();
        EXPECT_EQ(m_Engine.GetObjFlags(pModel->m_hObject) & 0x13400Bu, 0x13400Bu);
        SendFloat(pModel->m_hObject, OBJMSG_ALTERHEALTH, -25.0f);
        EXPECT_LE(pModel->m_Damage.GetHealth(), 0.0f);
        int nDebris = 0;
        for (const auto& m : m_Engine.EffectMessages())
            nDebris += !m.m_Data.empty() && m.m_Data[0] == SFX_DEBRIS;
        const auto triggers = MessagesTo(hReceiver, OBJMSG_TRIGGER);
        if (bDestructible) {
            EXPECT_EQ(m_Engine.GetObjFlags(pModel->m_hObject), 0u);
            EXPECT_EQ(nDebris, 1);
            ASSERT_EQ(triggers.size(), 1u);
            EXPECT_EQ(FieldReader{triggers[0]}.String(), "BROKEN");
            const auto near = MessagesTo(hNear, OBJMSG_ALTERHEALTH);
            ASSERT_EQ(near.size(), 1u);
            EXPECT_FLOAT_EQ(FieldReader{near[0]}.Float(), -7.0f);
        } else {
            EXPECT_NE(m_Engine.GetObjFlags(pModel->m_hObject), 0u);
            EXPECT_EQ(nDebris, 0);
            EXPECT_TRUE(triggers.empty());
        }
        // The class never removes its object.
        EXPECT_EQ(m_Engine.ObjectOf(pModel->m_hObject), pModel);
        m_Engine.DeleteObject(pModel->m_hObject);
        m_Engine.DeleteObject(hReceiver);
        m_Engine.DeleteObject(hNear);
        m_Engine.RunFrame();
    }
}

// A destruction message of the 1,023 characters a level property holds
// reaches its trigger whole, unsaved and after a save and its load alike.
TEST_F(DamageModelTest, ALongDestructionMessageArrivesWholeAfterALoad)
{
    const std::string sMessage = "BROKEN" + std::string(1023 - 6, 'm');
    for (const bool bSaved : {false, true}) {
        SCOPED_TRACE(bSaved ? "saved and loaded" : "unsaved");
        shell_test::Received().clear();
        const ObjHandle hReceiver = MakeTarget("Listener", {1500.0f, 50.0f, 1500.0f});
        const std::string sProps =
            "HitPoints 20;Destructible 1;DestructTrigger Listener;DestructMessage " + sMessage;
        auto* pModel = MakeAs<CDestructibleModel>("CDestructibleModel", "Crate", sProps.c_str());
        ASSERT_NE(pModel, nullptr);
        m_Engine.RunFrame();
        ObjHandle hModel = pModel->m_hObject, hListener = hReceiver;
        if (bSaved) {
            SaveAndRestore({hModel, hReceiver});
            hModel = FirstNamed("Crate");
            hListener = FirstNamed("Listener");
            ASSERT_NE(hModel, 0u);
            ASSERT_NE(hListener, 0u);
            m_Engine.RunFrame();
        }
        SendFloat(hModel, OBJMSG_ALTERHEALTH, -25.0f);
        const auto triggers = MessagesTo(hListener, OBJMSG_TRIGGER);
        ASSERT_EQ(triggers.size(), 1u);
        EXPECT_EQ(FieldReader{triggers[0]}.String(), sMessage);
        m_Engine.DeleteObject(hModel);
        m_Engine.DeleteObject(hListener);
        m_Engine.RunFrame();
    }
}

TEST_F(DamageModelTest, DestroyedModelStaysDestroyedAfterALoad)
{
    auto* pModel = MakeAs<CDestructibleModel>(
        "CDestructibleModel", "Crate",
        "HitPoints 30;Destructible 1;Chrome 1;DamageFilename d.abc;DamageSkin d.dtx;InitAnim idle");
    ASSERT_NE(pModel, nullptr);
    m_Engine.RunFrame();
    SendFloat(pModel->m_hObject, OBJMSG_ALTERHEALTH, -10.0f);
    SaveAndRestore({pModel->m_hObject});
    auto* pBack = static_cast<CDestructibleModel*>(m_Engine.ObjectOf(FirstNamed("Crate")));
    ASSERT_NE(pBack, nullptr);
    m_Engine.RunFrame();
    // The restored first update does not set the health up again.
    EXPECT_FLOAT_EQ(pBack->m_Damage.GetHealth(), 20.0f);
    EXPECT_EQ(pBack->m_sDamageFilename, "d.abc");
    EXPECT_EQ(pBack->m_sInitAnim, "idle");
    EXPECT_EQ(pBack->m_bChrome, 1);
    EXPECT_EQ(ModelOf(pBack->m_hObject), "d.abc|d.dtx");

    // Destroyed, saved and loaded: it comes back without flags.
    SendFloat(pBack->m_hObject, OBJMSG_ALTERHEALTH, -50.0f);
    ASSERT_EQ(m_Engine.GetObjFlags(pBack->m_hObject), 0u);
    SaveAndRestore({pBack->m_hObject});
    const ObjHandle hAgain = FirstNamed("Crate");
    ASSERT_NE(hAgain, 0u);
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetObjFlags(hAgain) & ~kChromeFlag, 0u);
}

TEST_F(DamageModelTest, RestoredNamesReadBackWhole)
{
    auto* pModel = MakeAs<CDestructibleModel>("CDestructibleModel", "Crate", "HitPoints 30");
    ASSERT_NE(pModel, nullptr);
    const std::string sLong(3000, 'n');
    pModel->m_sDamageFilename = sLong.c_str();
    pModel->m_sDamageSkin = "skin";
    pModel->m_sInitAnim = sLong.c_str();
    const std::vector<uint8_t> block = SaveBlockOf(pModel->m_hObject);
    auto* pOther = MakeAs<CDestructibleModel>("CDestructibleModel", "Other", "HitPoints 30");
    ASSERT_NE(pOther, nullptr);
    LoadBlockInto(pOther->m_hObject, block);
    EXPECT_EQ(pOther->m_sDamageFilename, sLong.c_str());
    EXPECT_EQ(pOther->m_sDamageSkin, "skin");
    EXPECT_EQ(pOther->m_sInitAnim, sLong.c_str());
    // The fields after the names are read in place.
    EXPECT_FLOAT_EQ(pOther->m_fHitPoints, 30.0f);
}

TEST_F(DamageModelTest, DebrisGroupsCachedOnlyInPreloadMode)
{
    ClientFxGroup group;
    std::strcpy(group.m_sName, "WoodDebris");
    ClientFxCacheItem item;
    item.m_nType = PRELOAD_MODEL;
    std::strcpy(item.m_sFile, "debris\\wood.abc");
    group.m_Items.push_back(item);
    s_ClientFxGroups.push_back(group);
    auto count = [this] {
        int n = 0;
        for (const auto& p : m_Engine.Preloads())
            n += p.m_sFile == "debris\\wood.abc";
        return n;
    };
    for (uint32_t dwMode : {0u, SERVERMODE_PRELOAD}) {
        SCOPED_TRACE(dwMode);
        m_Engine.SetServerModeFlags(dwMode);
        const int nBefore = count();
        Make("CDestructibleModel", "Crate", "HitPoints 10");
        Make("CDestructibleWorldModel", "Crate", "HitPoints 10", {});
        m_Engine.RunFrame();
        EXPECT_EQ(count() - nBefore, dwMode ? 2 : 0);
    }
}

TEST_F(DamageModelTest, DestructibleWorldModelGuardsAndGone)
{
    auto* pModel =
        MakeAs<CDestructibleWorldModel>("CDestructibleWorldModel", "Crate", "HitPoints 45", {});
    ASSERT_NE(pModel, nullptr);
    m_Engine.RunFrame();
    EXPECT_FLOAT_EQ(pModel->m_Damage.GetHealth(), 45.0f);
    EXPECT_TRUE(pModel->IsAttackable());
    EXPECT_FLOAT_EQ(m_Engine.GetObjectReal(pModel->m_hObject), 255.0f);
    EXPECT_TRUE(m_Engine.GetObjFlags(pModel->m_hObject) & OBJFLAG_TOUCHNOTIFY);
    std::vector<uint8_t> block = SaveBlockOf(pModel->m_hObject);
    ASSERT_GE(block.size(), 12u);
    const size_t n = block.size();
    EXPECT_EQ(block[n - 12] | (block[n - 11] << 8), SAVE_GUARD_WORD);
    EXPECT_EQ(block[n - 2] | (block[n - 1] << 8), SAVE_GUARD_WORD);

    // m_bGone set in the record: the load clears the flags. Damaged guards
    // are reported under "debuglevel" and the load goes on.
    block[n - 6] = 1;
    block[n - 12] = 0;
    block[n - 1] = 0;
    m_Engine.SetConsoleVar("debuglevel", "1");
    m_Engine.ClearConsoleLines();
    LoadBlockInto(pModel->m_hObject, block);
    EXPECT_EQ(pModel->m_bGone, 1u);
    EXPECT_FLOAT_EQ(pModel->m_fHitPoints, 45.0f);
    EXPECT_EQ(m_Engine.GetObjFlags(pModel->m_hObject), 0u);
    EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error. (DestructibleWorldModel::262)"));
    EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error. (DestructibleWorldModel::275)"));

    CDestructibleWorldModel byCode;
    EXPECT_FLOAT_EQ(byCode.m_fHitPoints, 100.0f);
}

}  // namespace
