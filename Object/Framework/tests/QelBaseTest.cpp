// The common object base: the generic trigger words, hidden objects, the
// deferred teleport, the update hooks, the moved-since check, and the save
// block with its guard words.
#include "Framework/QelBase.h"
#include "tests/QelTestWorld.h"
#include "ButeMgr.h"
#include "Framework/SaveGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qel_test;

namespace {

class QelBaseTest : public QelWorld {};

struct ObjectState {
    uint32_t dwFlags;
    float r, g, b, a;
    std::string sSkin;
    int32_t nAnim;
    bool bLoop;
    bool bPending;
};

TEST_F(QelBaseTest, GenericTriggerWordsWithTheirWordCounts)
{
    struct Case {
        const char* sText;
        bool bModel;
        // What changes against the starting state (flags VISIBLE, colour 0,
        // skin "", no animation).
        uint32_t dwFlags;
        bool bColor;
        const char* sSkin;
        bool bAnimPlays;
        bool bLoop;
    };
    const Case cases[] = {
        {"ADDFLAG SOLID", true, OBJFLAG_VISIBLE | 0x2000 | 0x4000, false, "", false, false},
        {"addflag (gravity stairstep)", true, OBJFLAG_VISIBLE | 0x20000 | 0x40000, false, "", false,
         false},
        {"ADDFLAG (BOXPHYSICS nonsense)", true, OBJFLAG_VISIBLE | 0x8000, false, "", false, false},
        {"ADDFLAG SOLID GRAVITY", true, OBJFLAG_VISIBLE, false, "", false,
         false},  // 3 words: ignored
        {"REMOVEFLAG visible", true, 0, false, "", false, false},
        {"REMOVEFLAG", true, OBJFLAG_VISIBLE, false, "", false, false},
        {"SETCOLOR 0.25 0.5 0.75 1", true, OBJFLAG_VISIBLE, true, "", false, false},
        {"SetColor 0.25 0.5 0.75 1 extra", true, OBJFLAG_VISIBLE, true, "", false, false},
        {"SETCOLOR 0.25 0.5 0.75", true, OBJFLAG_VISIBLE, false, "", false, false},
        {"SETSKIN skins/red.dtx", true, OBJFLAG_VISIBLE, false, "skins/red.dtx", false, false},
        {"SETSKIN skins/red.dtx more", true, OBJFLAG_VISIBLE, false, "", false, false},
        {"SETSKIN skins/red.dtx", false, OBJFLAG_VISIBLE, false, "", false, false},  // not a model
        {"SETANI static_model", true, OBJFLAG_VISIBLE, false, "", true, false},
        {"setani static_model 1", true, OBJFLAG_VISIBLE, false, "", true, true},
        {"SETANI static_model", false, OBJFLAG_VISIBLE, false, "", false, false},  // not a model
        {"SETANI", true, OBJFLAG_VISIBLE, false, "", false, false},
        {"TELEPORTX Dest", true, OBJFLAG_VISIBLE, false, "", false, false},
        {"", true, OBJFLAG_VISIBLE, false, "", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string sName = "Obj" + std::to_string(n++);
        const ObjHandle h = Spawn(c.bModel ? "TestQelModel" : "TestQelPlain", sName.c_str());
        ASSERT_NE(h, 0u);
        m_Engine.SetColor(h, 0, 0, 0, 0);
        SendTrigger(h, c.sText);

        EXPECT_EQ(m_Engine.GetObjFlags(h), c.dwFlags) << c.sText;
        float r = -1, g = -1, b = -1, a = -1;
        m_Engine.GetColor(h, &r, &g, &b, &a);
        if (c.bColor) {
            EXPECT_FLOAT_EQ(r, 0.25f) << c.sText;
            EXPECT_FLOAT_EQ(g, 0.5f) << c.sText;
            EXPECT_FLOAT_EQ(b, 0.75f) << c.sText;
            EXPECT_FLOAT_EQ(a, 1.0f) << c.sText;
        } else {
            EXPECT_EQ(r + g + b + a, 0.0f) << c.sText;
        }
        char sModel[260], sSkin[260];
        m_Engine.GetModelFiles(h, sModel, sizeof sModel, sSkin, sizeof sSkin);
        EXPECT_STREQ(sSkin, c.sSkin) << c.sText;
        if (c.bAnimPlays) {
            EXPECT_EQ(m_Engine.CurrentAnimation(h), m_Engine.FindAnimation(h, "static_model"))
                << c.sText;
            EXPECT_EQ(m_Engine.GetAnimationLoop(h), c.bLoop) << c.sText;
        }
        EXPECT_EQ(Qel(h)->m_bPendingMove, 0) << c.sText;
    }
}

TEST_F(QelBaseTest, SetAniOnANonModelChangesNoAnimation)
{
    const ObjHandle h = Spawn("TestQelPlain", "Plain");
    const int32_t nBefore = m_Engine.CurrentAnimation(h);
    SendTrigger(h, "SETANI static_model 1");
    EXPECT_EQ(m_Engine.CurrentAnimation(h), nBefore);
}

TEST_F(QelBaseTest, TeleportWaitsForTheNextUpdateAndNeedsExactlyTwoWords)
{
    Rotation rDest;
    m_Engine.RotationFromAngles(&rDest, 0.0f, 1.0f, 0.0f);
    const ObjHandle hDest = Spawn("TestQelPlain", "Dest", nullptr, Vector{100, 20, -30}, rDest);
    const ObjHandle h = Spawn("TestQelModel", "Mover", nullptr, Vector{1, 2, 3});
    ASSERT_NE(hDest, 0u);
    m_Engine.SetIdleTimeout(h, 7.5f);

    SendTrigger(h, "TELEPORT Dest now");  // three words: ignored
    SendTrigger(h, "TELEPORT Nobody");    // no such object
    EXPECT_EQ(Qel(h)->m_bPendingMove, 0);

    SendTrigger(h, "teleport Dest");
    EXPECT_EQ(Qel(h)->m_bPendingMove, 1);
    Vector vPos;
    m_Engine.GetPosition(h, &vPos);
    EXPECT_EQ(vPos.x, 1.0f);  // not yet moved
    EXPECT_FLOAT_EQ(m_Engine.GetIdleTimeout(h), 7.5f);
    EXPECT_EQ(m_Engine.ObjectListCount(), 0u);  // the name list was freed

    HookLog().clear();
    m_Engine.RunFrame();
    m_Engine.GetPosition(h, &vPos);
    EXPECT_EQ(vPos.x, 100.0f);
    EXPECT_EQ(vPos.y, 20.0f);
    EXPECT_EQ(vPos.z, -30.0f);
    Rotation rNow;
    m_Engine.GetOrientation(h, &rNow);
    EXPECT_FLOAT_EQ(rNow.y, rDest.y);
    EXPECT_FLOAT_EQ(rNow.w, rDest.w);
    EXPECT_EQ(Qel(h)->m_bPendingMove, 0);
    // The update ran the three hooks in order.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"Update", "UpdateState", "PostUpdate"}));
}

TEST_F(QelBaseTest, HiddenAtFirstUpdateAndUnhideOnlyWhileHidden)
{
    const ObjHandle hHidden = Spawn("TestQelModel", "H", "Hidden 1");
    const ObjHandle hShown = Spawn("TestQelModel", "S", "Hidden 0");
    CQelBase* pHidden = Qel(hHidden);
    CQelBase* pShown = Qel(hShown);
    ASSERT_TRUE(pHidden && pShown);

    EXPECT_TRUE(pHidden->IsHidden());
    EXPECT_TRUE(m_Engine.GetRenderFlags(hHidden) & RENDERFLAG_HIDDEN);
    EXPECT_FALSE(m_Engine.GetObjFlags(hHidden) & OBJFLAG_VISIBLE);
    EXPECT_EQ(CountHidden(pHidden), 1);
    EXPECT_FALSE(pShown->IsHidden());
    EXPECT_EQ(CountHidden(pShown), 0);

    // UNHIDE to an object that is not hidden changes nothing, not even a
    // visible flag that was cleared some other way.
    m_Engine.SetObjFlags(hShown, 0);
    SendEmpty(hShown, OBJMSG_UNHIDE);
    EXPECT_EQ(m_Engine.GetObjFlags(hShown), 0u);

    SendEmpty(hHidden, OBJMSG_UNHIDE);
    EXPECT_FALSE(pHidden->IsHidden());
    EXPECT_FALSE(m_Engine.GetRenderFlags(hHidden) & RENDERFLAG_HIDDEN);
    EXPECT_TRUE(m_Engine.GetObjFlags(hHidden) & OBJFLAG_VISIBLE);
    EXPECT_EQ(CountHidden(pHidden), 0);

    // A hidden object that goes leaves the list.
    const ObjHandle hGone = Spawn("TestQelPlain", "G", "Hidden 1");
    CQelBase* pGone = Qel(hGone);
    EXPECT_EQ(CountHidden(pGone), 1);
    const int nBefore = s_HiddenObjects.GetCount();
    m_Engine.DeleteObject(hGone);
    m_Engine.RunFrame();
    EXPECT_EQ(s_HiddenObjects.GetCount(), nBefore - 1);
}

TEST_F(QelBaseTest, HiddenFromTheLevelFile)
{
    ASSERT_EQ(m_Engine.LoadWorldText("hiddenlevel",
                                     "bounds -100 -100 -100 100 100 100\n"
                                     "object TestQelPlain\nName LevelHidden\nHidden 1\nend\n"),
              0u);
    ASSERT_EQ(m_Engine.StartLevel(), 0u);
    const ObjListHandle hList = m_Engine.ListObjectsNamed("LevelHidden");
    ASSERT_EQ(m_Engine.GetObjectListCount(hList), 1u);
    const ObjHandle h = m_Engine.GetObjectListItem(hList, 0);
    m_Engine.FreeObjectList(hList);
    EXPECT_TRUE(Qel(h)->IsHidden());
    EXPECT_EQ(CountHidden(Qel(h)), 1);
}

TEST_F(QelBaseTest, HasMovedComparesWithTheLastCheck)
{
    m_nFrame = 10;
    const ObjHandle h = Spawn("TestQelPlain", "M", nullptr, Vector{5, 5, 5});
    CQelBase* p = Qel(h);
    EXPECT_EQ(p->m_nLastMoveFrame, 10);
    EXPECT_EQ(p->m_vLastPos.x, 5.0f);

    m_nFrame = 11;
    EXPECT_FALSE(p->HasMoved(false));
    EXPECT_EQ(p->m_nLastMoveFrame, 10);
    EXPECT_TRUE(p->HasMoved(true));  // standing still, but forced
    EXPECT_EQ(p->m_nLastMoveFrame, 11);

    m_nFrame = 12;
    p->MoveTo(Vector{6, 5, 5});
    EXPECT_TRUE(p->HasMoved(false));
    EXPECT_EQ(p->m_vLastPos.x, 6.0f);
    EXPECT_EQ(p->m_nLastMoveFrame, 12);
    EXPECT_FALSE(p->HasMoved(false));
}

TEST_F(QelBaseTest, SaveSizeAndFlagWords)
{
    const ObjHandle h = Spawn("TestQelPlain", "P");
    EXPECT_EQ(m_Engine.SendEngineMessage(h, ENGMSG_SAVESIZE, nullptr, 0.0f), 8192u);
    EXPECT_EQ(CQelBase::ParseFlagWords(
                  "solid Visible BOXPHYSICS ObjectSolid worldsolid gravity STAIRSTEP junk"),
              0x6000u | 0x1u | 0x8000u | 0x20000u | 0x40000u);
    EXPECT_EQ(CQelBase::ParseFlagWords(""), 0u);
    EXPECT_EQ(CQelBase::ParseFlagWords(nullptr), 0u);
}

TEST_F(QelBaseTest, SoundModelKeyPlaysTheServerSoundFromTheObject)
{
    static const char kButes[] = "[Sounds]\nStep = \"snd/step.wav\"\nQuiet = \"\"\n";
    ASSERT_TRUE(g_ServerButes.ParseMemory("ServerButes.txt", kButes, sizeof kButes - 1));
    CHashTable modelKeys;
    const char* kWords[] = {"CAST",     "LEFTFOOT", "RIGHTFOOT", "ATTACH", "DETACH",
                            "ACTIVATE", "FIRE",     "JUMP",      "LAND",   "SOUND"};
    for (int i = 0; i < 10; ++i)
        modelKeys.SetAt(kWords[i], i);
    g_pModelKeyWords = &modelKeys;

    const ObjHandle h = Spawn("TestQelModel", "Speaker", nullptr, Vector{1, 2, 3});
    struct Case {
        const char* sKey;
        bool bPlays;
    };
    const Case cases[] = {
        {"SOUND Step", true},      {"sound Step extra", true}, {"SOUND", false},
        {"SOUND Missing", false},  {"SOUND Quiet", false},     {"FIRE Step", false},
        {"NOSUCHKEY Step", false},
    };
    for (const Case& c : cases) {
        const size_t nBefore = m_Engine.Sounds().size();
        char sKey[64];
        std::strcpy(sKey, c.sKey);
        m_Engine.SendEngineMessage(h, ENGMSG_ANIMKEY, sKey, 0.0f);
        ASSERT_EQ(m_Engine.Sounds().size(), nBefore + (c.bPlays ? 1 : 0)) << c.sKey;
        if (!c.bPlays)
            continue;
        const CSoundRequest& r = m_Engine.Sounds().back().m_Request;
        EXPECT_STREQ(r.m_sFile, "snd/step.wav") << c.sKey;
        EXPECT_EQ(r.m_hObject, h) << c.sKey;
        EXPECT_EQ(r.m_fOuterRadius, 1000.0f) << c.sKey;
        EXPECT_EQ(r.m_nPriority, 1u) << c.sKey;
        EXPECT_EQ(r.m_dwFlags &
                      (SOUNDREQ_LOOP | SOUNDREQ_GETHANDLE | SOUNDREQ_TIME | SOUNDREQ_VOLUME),
                  0u)
            << c.sKey;
    }
    // Without the shell's model-key words no key is known.
    g_pModelKeyWords = nullptr;
    const size_t nBefore = m_Engine.Sounds().size();
    char sKey[] = "SOUND Step";
    m_Engine.SendEngineMessage(h, ENGMSG_ANIMKEY, sKey, 0.0f);
    EXPECT_EQ(m_Engine.Sounds().size(), nBefore);
    static const char kEmpty[] = "";
    g_ServerButes.ParseMemory("ServerButes.txt", kEmpty, 0);
}

// ---------------------------------------------------------------------------
// Save and load

class QelSaveTest : public QelWorld {
protected:
    // Saves the object into a new message and rewinds it.
    MessageHandle Save(ObjHandle h)
    {
        const MessageHandle hMsg = NewMessage();
        EXPECT_EQ(m_Engine.SendEngineMessage(h, ENGMSG_SAVE, EngineHandleToData(hMsg), 0.0f), 0u);
        m_Engine.ResetReadPos(hMsg);
        return hMsg;
    }
    uint32_t Load(ObjHandle h, MessageHandle hMsg)
    {
        m_Engine.ResetReadPos(hMsg);
        return m_Engine.SendEngineMessage(h, ENGMSG_LOAD, EngineHandleToData(hMsg), 0.0f);
    }
    // Overwrites the word at byte offset nAt (after the state dword).
    void Overwrite(MessageHandle hMsg, uint32_t nSkipDWords, uint16_t nWord)
    {
        m_Engine.ResetReadPos(hMsg);
        for (uint32_t i = 0; i < nSkipDWords; ++i)
            m_Engine.ReadDWord(hMsg);
        m_Engine.WriteWord(hMsg, nWord);
    }
    int GuardLines() const
    {
        int n = 0;
        for (const std::string& s : m_Engine.ConsoleLines())
            if (s.find("SaveGame load function error. (QelBase::") != std::string::npos)
                ++n;
        return n;
    }
};

TEST_F(QelSaveTest, BlockRoundTripsAndRestoresHiddenOnce)
{
    const ObjHandle hA = Spawn("TestQelStates", "A", "Hidden 1");
    CQelBase* pA = Qel(hA);
    pA->m_nState = 2;
    pA->m_ModelKeys.GrowAndSet(5);
    pA->m_ModelKeys.GrowAndSet(9);
    pA->m_ModelKeys.GrowAndSet(40);
    pA->m_bPendingMove = 1;
    pA->m_vMoveTarget = Vector{1.5f, -2.0f, 3.25f};
    pA->m_rMoveRotation = Rotation{0.0f, 0.6f, 0.0f, 0.8f};
    const MessageHandle hMsg = Save(hA);

    // Layout: state, guard, length + "[5 9 40]", hidden, pending, vector, rotation, guard.
    EXPECT_EQ(m_Engine.ReadDWord(hMsg), 2u);
    EXPECT_EQ(m_Engine.ReadWord(hMsg), SAVE_GUARD_WORD);
    ASSERT_EQ(m_Engine.ReadDWord(hMsg), 8u);
    char sKeys[9] = {};
    m_Engine.ReadData(hMsg, sKeys, 8);
    EXPECT_STREQ(sKeys, "[5 9 40]");
    EXPECT_EQ(m_Engine.ReadByte(hMsg), 1u);
    EXPECT_EQ(m_Engine.ReadByte(hMsg), 1u);
    EXPECT_EQ(m_Engine.GetMessageLength(hMsg), 4u + 2u + 4u + 8u + 1u + 1u + 12u + 16u + 2u);

    // A restored object: its first update comes with 3.0 and does not hide
    // it; the load block does, once.
    const ObjHandle hB = Spawn("TestQelStates", "B");
    CQelBase* pB = Qel(hB);
    pB->m_bHidden = 1;
    m_Engine.SendEngineMessage(hB, ENGMSG_FIRSTUPDATE, nullptr, 3.0f);
    EXPECT_EQ(CountHidden(pB), 0);
    EXPECT_EQ(Load(hB, hMsg), 0u);
    EXPECT_EQ(Load(hB, hMsg), 0u);
    EXPECT_EQ(pB->m_nState, 2);
    EXPECT_TRUE(pB->m_ModelKeys.Test(5));
    EXPECT_TRUE(pB->m_ModelKeys.Test(9));
    EXPECT_TRUE(pB->m_ModelKeys.Test(40));
    EXPECT_FALSE(pB->m_ModelKeys.Test(6));
    EXPECT_EQ(pB->m_bPendingMove, 1);
    EXPECT_EQ(pB->m_vMoveTarget.z, 3.25f);
    EXPECT_EQ(pB->m_rMoveRotation.w, 0.8f);
    EXPECT_TRUE(pB->IsHidden());
    EXPECT_TRUE(m_Engine.GetRenderFlags(hB) & RENDERFLAG_HIDDEN);
    EXPECT_EQ(CountHidden(pB), 1);
    EXPECT_EQ(GuardLines(), 0);
    m_Engine.ReleaseMessage(hMsg);
}

TEST_F(QelSaveTest, BrokenGuardIsReportedOnlyWithDebugLevel)
{
    struct Case {
        const char* sDebugLevel;  // null: the variable is not set
        bool bFirstGuard;         // which guard is broken
        int nLines;
    };
    const Case cases[] = {
        // The only mismatch of a load is told whatever the level.
        {nullptr, true, 1}, {"0", true, 1},  {"0.9", true, 1},
        {"1", true, 1},     {"2", false, 1}, {"-1", false, 1},
    };
    for (const Case& c : cases) {
        const std::string sLabel = std::string(c.sDebugLevel ? c.sDebugLevel : "(unset)") +
                                   (c.bFirstGuard ? " first" : " second");
        // The unset case comes first: the engine keeps a variable once set.
        if (c.sDebugLevel) {
            m_Engine.SetConsoleVar("debuglevel", c.sDebugLevel);
        } else {
            ASSERT_EQ(m_Engine.FindConsoleVar("debuglevel"), 0u);
        }
        const ObjHandle hA = Spawn("TestQelPlain", "A");
        Qel(hA)->m_ModelKeys.GrowAndSet(3);
        Qel(hA)->m_vMoveTarget = Vector{9, 8, 7};
        const MessageHandle hMsg = Save(hA);
        // The first guard follows the state dword; the second ends the message.
        if (c.bFirstGuard) {
            Overwrite(hMsg, 1, 0x1234);
        } else {
            m_Engine.ResetReadPos(hMsg);
            std::vector<uint8_t> bytes(m_Engine.GetMessageLength(hMsg) - 2);
            m_Engine.ReadData(hMsg, bytes.data(), static_cast<uint32_t>(bytes.size()));
            m_Engine.WriteWord(hMsg, 0xAA55);
        }
        m_Engine.ClearConsoleLines();
        const ObjHandle hB = Spawn("TestQelPlain", "B");
        BeginSaveGuardLoad();
        // The class reads on past a mismatch; the object refuses the record
        // as a whole, so the load it belongs to does not stand.
        EXPECT_EQ(Load(hB, hMsg), 1u) << sLabel;
        EXPECT_EQ(GuardLines(), c.nLines) << sLabel;
        // The fields after the bad guard were still read.
        EXPECT_TRUE(Qel(hB)->m_ModelKeys.Test(3)) << sLabel;
        EXPECT_EQ(Qel(hB)->m_vMoveTarget.x, 9.0f) << sLabel;
        m_Engine.ReleaseMessage(hMsg);
        m_Engine.DeleteObject(hA);
        m_Engine.DeleteObject(hB);
        m_Engine.RunFrame();
    }
}

TEST_F(QelSaveTest, UnknownStateOrDamagedKeysFailTheLoadCleanly)
{
    const ObjHandle hA = Spawn("TestQelStates", "A");
    Qel(hA)->m_vMoveTarget = Vector{4, 4, 4};

    struct Case {
        const char* sWhat;
        uint32_t nState;    // written in place of the state id
        int nKeyLength;     // -1: keep; else written in place of the text length
        const char* sKeys;  // replaces the key text (same length as saved), or null
        bool bFails;
        int32_t nStateAfter;
    };
    const Case cases[] = {
        {"known state", 3, -1, nullptr, false, 3},
        {"beyond the map", 4, -1, nullptr, true, 0},
        {"huge id", 0x7FFFFFFF, -1, nullptr, true, 0},
        {"negative id", 0xFFFFFFFF, -1, nullptr, true, 0},
        {"key length past the end", 0, 1000000, nullptr, true, 0},
        {"key text not a bit set", 0, -1, "x]", true, 0},
    };
    for (const Case& c : cases) {
        const MessageHandle hMsg = Save(hA);
        m_Engine.ResetReadPos(hMsg);
        m_Engine.WriteDWord(hMsg, c.nState);
        if (c.nKeyLength >= 0 || c.sKeys) {
            m_Engine.ReadWord(hMsg);
            if (c.nKeyLength >= 0)
                m_Engine.WriteDWord(hMsg, static_cast<uint32_t>(c.nKeyLength));
            else
                m_Engine.ReadDWord(hMsg);
            if (c.sKeys)
                m_Engine.WriteData(hMsg, c.sKeys, static_cast<uint32_t>(std::strlen(c.sKeys)));
        }
        const ObjHandle hB = Spawn("TestQelStates", "B");
        m_Engine.ClearConsoleLines();
        EXPECT_EQ(Load(hB, hMsg) != 0, c.bFails) << c.sWhat;
        EXPECT_EQ(Qel(hB)->m_nState, c.nStateAfter) << c.sWhat;
        EXPECT_EQ(m_Engine.ConsoleLines().empty(), !c.bFails) << c.sWhat;
        EXPECT_EQ(TestQelStates::s_StateMap.Size(), 4) << c.sWhat;
        m_Engine.ReleaseMessage(hMsg);
        m_Engine.DeleteObject(hB);
        m_Engine.RunFrame();
    }
}

}  // namespace
