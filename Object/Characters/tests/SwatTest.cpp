// The SWAT members: the talent rule over a table of members and talents
// seen, two members sharing the warned talent, the gun rule, the weapon
// preloads, the classes' values and the shared link's life.
#include "Characters/tests/SquadTestWorld.h"

#include "Framework/ObjectSpawning.h"
#include "Framework/VectorOps.h"
#include "Player/Player.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace chartest {
namespace {

// The talents a member may see: two bolts of the player, its "MindsEye"
// and "Heal", and a bolt of another character.
enum SeenTalent { kBolt, kOtherBolt, kMindsEye, kHeal, kForeignBolt, kSeenCount };

class Swat : public SquadWorld {
protected:
    // A member of the class at the point, TALENTSBAD set, its own looks
    // held (its talent list stays as the test fills it).
    CAISwat* Member(const char* sClass, Vector vPos = {0.0f, 40.0f, 400.0f},
                    const char* sName = "S")
    {
        auto* p = SpawnCharacter<CAISwat>(sClass, vPos, sName);
        if (!p)
            return nullptr;
        HoldLooks(p);
        p->m_bTalentsBad = 1;
        return p;
    }
    // Live instances of the talents of SeenTalent, in order.
    bool MakeTalents(ObjHandle hOther)
    {
        const ObjHandle hPlayer = Player()->m_hObject;
        for (int i = 0; i < kSeenCount; ++i) {
            const ObjHandle hCaster = i == kForeignBolt ? hOther : hPlayer;
            CSpellInst* p = CreateSpellInstance(hCaster, "MainBolt", Pos(hCaster), 0,
                                                Vector{0.0f, 40.0f, 400.0f});
            if (!p)
                return false;
            m_Talents[i] = p->m_hObject;
        }
        m_MindsEye.m_sKey = "MindsEye";
        m_MindsEye.m_nSpellType = SPELLTYPE_POINT;
        m_Heal.m_sKey = "Heal";
        m_Heal.m_nSpellType = SPELLTYPE_POINT;
        m_pBoltDef = Talent(kBolt)->m_pSpellDef;
        m_pBoltDef->m_nSpellType = SPELLTYPE_POINT;
        Talent(kMindsEye)->m_pSpellDef = &m_MindsEye;
        Talent(kHeal)->m_pSpellDef = &m_Heal;
        return true;
    }
    void RemoveTalents()
    {
        for (int i = 0; i < kSeenCount; ++i)
            if (CSpellInst* p = Talent(i)) {
                p->m_pSpellDef = m_pBoltDef;
                m_Engine.DeleteObject(p->m_hObject);
            }
        Run(1);
    }
    CSpellInst* Talent(int i) { return CSpellInst::FromHandle(m_Talents[i]); }
    // The member's incoming talents become those listed.
    void Sees(CAISwat* p, const std::vector<int>& talents)
    {
        for (CILinkList::Position pos = p->m_IncomingTalents.GetHeadPosition(); pos;)
            FreeLink(p->m_IncomingTalents.GetNext(pos));
        p->m_IncomingTalents.RemoveAll();
        for (int i : talents) {
            CILink* pLink = NewLink();
            pLink->Link(p->m_hObject, m_Talents[i]);
            p->m_IncomingTalents.AddTail(pLink);
        }
    }
    // The files of the SWAT lines started since ForgetLines.
    std::vector<std::string> NewLines() const
    {
        std::vector<std::string> out;
        for (const auto& s : m_Engine.Sounds())
            if (std::strstr(s.m_Request.m_sFile, "sounds\\swat\\") && s.m_hSound &&
                std::find(m_Said.begin(), m_Said.end(), s.m_hSound) == m_Said.end())
                out.push_back(s.m_Request.m_sFile);
        return out;
    }
    // Forgets the lines said so far.
    void ForgetLines()
    {
        for (const auto& s : m_Engine.Sounds())
            m_Said.push_back(s.m_hSound);
    }
    int TalentFailures() const
    {
        int n = 0;
        for (const auto& m : m_Engine.ClientMessages())
            if (m.m_nId == SMSG_MISSION_FAILED && m.m_hClient == 0 && m.m_Data.size() >= 4 &&
                (m.m_Data[0] | m.m_Data[1] << 8) == 6505)
                ++n;
        return n;
    }

    ObjHandle m_Talents[kSeenCount] = {};
    CSpellDef m_MindsEye;
    CSpellDef m_Heal;
    CSpellDef* m_pBoltDef = nullptr;
    std::vector<SoundHandle> m_Said;
};

TEST_F(Swat, TheTalentRuleOverMembersAndTalentsSeen)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* pOther = SpawnCharacter("CAIRedNeckB", {600.0f, 40.0f, 900.0f}, "Other");
    ASSERT_NE(pOther, nullptr);
    HoldLooks(pOther);

    // What a member does: its state at the end, the lines it said and the
    // mission failures sent, for the A kind (warns first), the B kind (no
    // warning, harmless talents suspend the check) and the others.
    struct Outcome {
        int32_t nState;
        int nLines;
        int nFailures;
    };
    struct Case {
        const char* sWhat;
        std::vector<std::vector<int>> checks;  // what is seen at each check
        bool bSpeaking;                        // speaking its own line all along
        Outcome a, b;
    } cases[] = {
        {"the same instance twice", {{kBolt}, {kBolt}, {}}, false, {1, 1, 0}, {3, 1, 1}},
        {"a second instance", {{kBolt}, {kBolt, kOtherBolt}, {}}, false, {3, 2, 1}, {3, 1, 1}},
        {"MindsEye never counts", {{kMindsEye}, {kMindsEye}, {}}, false, {0, 0, 0}, {1, 0, 0}},
        {"Heal: harmless to B only",
         {{kHeal, kBolt}, {kHeal, kBolt}, {}},
         false,
         {3, 2, 1},
         {1, 0, 0}},
        {"another character's talent",
         {{kForeignBolt}, {kForeignBolt}, {}},
         false,
         {0, 0, 0},
         {1, 0, 0}},
        {"while speaking", {{kBolt}, {kBolt, kOtherBolt}, {}}, true, {0, 0, 0}, {1, 0, 0}},
    };
    struct MemberCase {
        const char* sClass;
        char cKind;  // 'a', 'b' or '-' (no rule)
        const char* sWarning;
    } members[] = {
        {"CAISwatGuyA", 'a', "sounds\\swat\\warn.wav"},
        {"CAISwatGuyB", 'b', "sounds\\swat\\fail.wav"},
        {"CAISwatGuyC", '-', nullptr},
        {"CAISwatGuyD", '-', nullptr},
        {"CAISwatGrenadierA", 'a', "sounds\\swat\\gwarn.wav"},
        {"CAISwatGrenadierB", 'b', "sounds\\swat\\gfail.wav"},
        {"CAISwatGrenadierC", '-', nullptr},
    };
    for (const MemberCase& m : members) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.sClass) + ": " + c.sWhat);
            CAISwat* p = Member(m.sClass);
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(MakeTalents(pOther->m_hObject));
            ForgetLines();
            const int nFailuresBefore = TalentFailures();
            if (c.bSpeaking) {
                ASSERT_EQ(p->PlayDialogueSound("own.wav", true, false, false), 1);
            }
            for (const auto& seen : c.checks) {
                Sees(p, seen);
                p->CheckTalents();
                if (!c.bSpeaking)
                    p->KillDialogueSound();
            }
            const Outcome none{m.cKind == 'b' ? 1 : 0, 0, 0};
            const Outcome& want = m.cKind == 'a' ? c.a : m.cKind == 'b' ? c.b : none;
            const auto lines = NewLines();
            if (m.cKind == '-') {
                EXPECT_EQ(p->m_nTalentWarning, 0);
                EXPECT_TRUE(lines.empty());
                EXPECT_EQ(TalentFailures(), nFailuresBefore);
            } else {
                EXPECT_EQ(p->m_nTalentWarning, want.nState);
                EXPECT_EQ(static_cast<int>(lines.size()), want.nLines);
                EXPECT_EQ(TalentFailures() - nFailuresBefore, want.nFailures);
                if (!lines.empty()) {
                    EXPECT_EQ(lines[0], m.sWarning);
                }
            }
            Sees(p, {});
            RemoveTalents();
            m_Engine.DeleteObject(p->m_hObject);
            Run(1);
            EXPECT_EQ(CAISwat::WarnedTalent().Owner(), 0u) << "gone with its owner";
        }
    }
}

TEST_F(Swat, TwoMembersShareTheWarnedTalent)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAISwat* p1 = Member("CAISwatGuyA", {-100.0f, 40.0f, 400.0f}, "S1");
    CAISwat* p2 = Member("CAISwatGrenadierA", {100.0f, 40.0f, 400.0f}, "S2");
    ASSERT_TRUE(p1 && p2);
    ASSERT_TRUE(MakeTalents(p1->m_hObject));
    Sees(p1, {kBolt});
    Sees(p2, {kBolt});
    p1->CheckTalents();
    p2->CheckTalents();
    EXPECT_EQ(p1->m_nTalentWarning, kTalentWarned);
    EXPECT_EQ(p2->m_nTalentWarning, kTalentWarningNone) << "the instance was warned about";
    EXPECT_EQ(CAISwat::WarnedTalent().Owner(), p1->m_hObject);
    EXPECT_EQ(CAISwat::WarnedTalent().m_hTarget, m_Talents[kBolt]);

    // The warning member goes (no frame runs: the talent stays): the link
    // is empty, and the other warns.
    Sees(p1, {});
    m_Engine.DeleteObject(p1->m_hObject);
    ASSERT_EQ(FirstNamed("S1"), 0u);
    ASSERT_NE(Talent(kBolt), nullptr);
    EXPECT_EQ(CAISwat::WarnedTalent().Owner(), 0u);
    EXPECT_EQ(CAISwat::WarnedTalent().m_hTarget, 0u);
    p2->CheckTalents();
    EXPECT_EQ(p2->m_nTalentWarning, kTalentWarned);
    EXPECT_EQ(CAISwat::WarnedTalent().Owner(), p2->m_hObject);

    // A world start empties it too (the shell's, before the world loads).
    m_pShell->PreStartWorld("floor");
    EXPECT_EQ(CAISwat::WarnedTalent().Owner(), 0u);
    EXPECT_EQ(CAISwat::WarnedTalent().m_hTarget, 0u);
    Sees(p2, {});
    RemoveTalents();
}

// A failure line said before a save: the mission fails when the line would
// have ended, not at the load (the restored member says no sound, but the
// rest of his line is kept), and a load of an older record without the
// line's time fails it at once.
TEST_F(Swat, AFailureLineSavedMidwayFailsTheMissionWhenItWouldHaveEnded)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    m_Engine.SetSoundLength("sounds\\swat\\fail.wav", 2.0f);
    CAISwat* p = Member("CAISwatGuyA");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(MakeTalents(p->m_hObject));
    p->m_nTalentWarning = kTalentWarned;
    Sees(p, {kBolt});
    p->CheckTalents();
    ASSERT_EQ(p->m_nTalentWarning, kTalentFailLine);
    ASSERT_EQ(NewLines(), std::vector<std::string>{"sounds\\swat\\fail.wav"});
    Sees(p, {});
    RemoveTalents();
    Run(Frames(0.5f) - 1);
    ASSERT_TRUE(p->IsSpeaking());
    EXPECT_NEAR(p->LineTimeLeft(), 1.5f, 0.11f);
    const int nBefore = TalentFailures();
    const ObjHandle hBefore = p->m_hObject;
    SaveAndLoad("failline");
    auto* q = dynamic_cast<CAISwat*>(CAIBase::FromHandle(FirstNamed("S")));
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->m_hObject, hBefore) << "restored";
    EXPECT_TRUE(q->IsSpeaking()) << "the rest of the line";
    Run(Frames(1.25f));
    EXPECT_EQ(q->m_nTalentWarning, kTalentFailLine);
    EXPECT_EQ(TalentFailures(), nBefore) << "not before the line's end";
    Run(Frames(0.5f));
    EXPECT_EQ(q->m_nTalentWarning, kTalentMissionFailed);
    EXPECT_EQ(TalentFailures(), nBefore + 1);
    Run(Frames(1.0f));
    EXPECT_EQ(TalentFailures(), nBefore + 1) << "once";
}

TEST_F(Swat, TheGunRuleOfTheBMembers)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const size_t nMessages = m_Engine.ClientMessages().size();
    for (const char* sClass : {"CAISwatGuyB", "CAISwatGrenadierB"}) {
        for (const bool bGunBad : {false, true}) {
            SCOPED_TRACE(std::string(sClass) + (bGunBad ? " GUNBAD" : ""));
            CAISwat* p = Member(sClass);
            ASSERT_NE(p, nullptr);
            p->m_bGunBad = bGunBad ? 1 : 0;
            EXPECT_EQ(p->ReactToGun(Player()->m_hObject), 1);
            EXPECT_EQ(p->ReactToGun(Player()->m_hObject), 1);
            EXPECT_EQ(p->m_nGunWarning, bGunBad ? kGunFailLine : kGunWarningNone);
            EXPECT_EQ(p->IsSpeaking(), bGunBad) << "the gunfail line";
            Run(2);
            EXPECT_EQ(p->m_nGunWarning, bGunBad ? kGunFailLine : kGunWarningNone)
                << "not while it speaks";
            p->KillDialogueSound();
            Run(2);
            EXPECT_EQ(p->m_nGunWarning, bGunBad ? kGunMissionFailed : kGunWarningNone);
            m_Engine.DeleteObject(p->m_hObject);
            Run(1);
        }
    }
    // The first member's failure failed the player's mission (once: the
    // player takes no second failure).
    int nGunFailures = 0;
    for (size_t i = nMessages; i < m_Engine.ClientMessages().size(); ++i) {
        const auto& m = m_Engine.ClientMessages()[i];
        if (m.m_nId == SMSG_MISSION_FAILED && m.m_Data.size() >= 4 &&
            (m.m_Data[0] | m.m_Data[1] << 8) == 6506)
            ++nGunFailures;
    }
    EXPECT_EQ(nGunFailures, 1);
}

TEST_F(Swat, TheMembersValuesAndWeaponPreloads)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        int32_t nId;
        const char* sSet;
        uint8_t nWeapon;
        const char* sPreload;  // the weapon's model
        int32_t nTalentWarning;
        const char* sSoundBase;
    } cases[] = {
        {"CAISwatGuyA", 50, "AISwatGuyA", 3, "Models\\Items\\m16.abc", 0, "manswat_1"},
        {"CAISwatGuyB", 51, "AISwatGuyB", 3, "Models\\Items\\m16.abc", 1, "manswat_1"},
        {"CAISwatGuyC", 52, "AISwatGuyC", 3, "Models\\Items\\m16.abc", 0, "manswat_1"},
        // D's own set says "Weapon = 1": it holds a pistol.
        {"CAISwatGuyD", 53, "AISwatGuyD", 1, "Models\\Items\\m16.abc", 0, "manswat_1"},
        {"CAISwatGrenadierA", 54, "AISwatGrenadierA", 5, "Models\\Items\\GrenadeLauncher.abc", 0,
         "swatgrenadier_1"},
        {"CAISwatGrenadierB", 55, "AISwatGrenadierB", 5, "Models\\Items\\GrenadeLauncher.abc", 1,
         "swatgrenadier_1"},
        {"CAISwatGrenadierC", 56, "AISwatGrenadierC", 5, "Models\\Items\\GrenadeLauncher.abc", 0,
         "manswat_1"},
    };
    for (const bool bPreload : {false, true}) {
        m_Engine.SetServerModeFlags(bPreload ? SERVERMODE_PRELOAD : 0u);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.sClass) + (bPreload ? " preloading" : ""));
            const size_t nPreloads = m_Engine.Preloads().size();
            auto* p = SpawnCharacter<CAISwat>(c.sClass, {0.0f, 40.0f, 400.0f}, "S",
                                              "Attributes Armed;Weapon 1");
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->m_nCharacterId, c.nId);
            EXPECT_STREQ(p->m_sAttributeSet, c.sSet);
            EXPECT_EQ(p->m_nWeaponKind, c.nWeapon);
            EXPECT_EQ(p->m_nTalentWarning, c.nTalentWarning);
            EXPECT_EQ(p->m_bIgnoreHarmless, c.nTalentWarning);
            EXPECT_EQ(p->m_nAlignment, ALIGNMENT_GOOD);
            EXPECT_STREQ(p->GetModelBaseName(), c.sSoundBase);
            EXPECT_EQ(ModelOf(p->m_hObject), "models\\characters\\manswat_1.abc");
            EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
            EXPECT_EQ(p->m_pBrain->m_nState, SWATSTATE_FIGHT);
            EXPECT_EQ(p->m_bRun, 1);
            std::vector<std::pair<uint32_t, std::string>> preloads;
            for (size_t i = nPreloads; i < m_Engine.Preloads().size(); ++i)
                if (m_Engine.Preloads()[i].m_sFile.find("Items") != std::string::npos) {
                    preloads.emplace_back(m_Engine.Preloads()[i].m_nType,
                                          m_Engine.Preloads()[i].m_sFile);
                    EXPECT_EQ(m_Engine.Preloads()[i].m_nCache, 1u);
                }
            if (bPreload) {
                ASSERT_EQ(preloads.size(), 2u);
                EXPECT_EQ(preloads[0], std::make_pair(PRELOAD_MODEL, std::string(c.sPreload)));
                EXPECT_EQ(preloads[1].first, PRELOAD_TEXTURE);
            } else {
                EXPECT_TRUE(preloads.empty());
            }
            m_Engine.DeleteObject(p->m_hObject);
            Run(1);
        }
    }
    m_Engine.SetServerModeFlags(0);
    EXPECT_EQ(CLASS_RECORD(CAISwat).m_dwFlags, CLASSFLAG_RUNTIMEONLY);
    for (ClassRecord* p : SquadClasses())
        if (p != &CLASS_RECORD(CAISwat)) {
            EXPECT_EQ(p->m_dwFlags, 0u) << p->m_sName;
        }
}

}  // namespace
}  // namespace chartest
