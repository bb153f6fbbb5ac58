// The actor core on the in-process engine: accessories that follow a node,
// sight through open space and against world boxes, the save record, speeds
// and motion effects, alignment groups, model keys, stat watchers and the
// spoken dialogue with the dialogue window and cinematic priority.
#include "AI/AIRegistry.h"
#include "Actors/Actor.h"
#include "Level/DialogueWindow.h"
#include "tests/EngineTestWorld.h"
#include "World/FloatingWorldModel.h"
#include "Framework/ObjectMsgs.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellDefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct SelfMsg {
    ObjHandle hTarget;
    uint32_t nId;
    std::string sAnim;  // OBJMSG_PLAYDIALOGUE: the talk animation
};
std::vector<SelfMsg>& ActorMsgs()
{
    static std::vector<SelfMsg> s_Log;
    return s_Log;
}

// An actor that updates every frame (as the player and the AI do) and logs
// the object messages it receives.
class TestActor : public CActor {
public:
    void Update() override
    {
        CActor::Update();
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    }
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        SelfMsg m{m_hObject, msgId, {}};
        if (msgId == OBJMSG_PLAYDIALOGUE && hRead) {
            char sAnim[64];
            g_pEngine->ResetReadPos(hRead);
            g_pEngine->ReadDWord(hRead);
            g_pEngine->ReadByte(hRead);
            g_pEngine->ReadString(hRead, sAnim, sizeof sAnim);
            m.sAnim = sAnim;
        }
        ActorMsgs().push_back(m);
        return CActor::OnObjectMessage(hSender, msgId, hRead);
    }
};

// A solid box standing in for other objects (talents, players, targets).
class TestProp : public CQelBase {
public:
    TestProp()
        : CQelBase(OBJTYPE_MODEL)
    {
    }
};

constexpr char kActorModel[] = "anim Idle 1 1 16 40 16\n"
                               "anim TalkNormal 1 1 16 40 16\n"
                               "node Head 0 50 0\n"
                               "node RightHand 20 30 5\n";

class ActorWorld : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        ActorMsgs().clear();
        m_OldHooks = g_ActorDialogueHooks;

        engine_test::FillNoProperties(m_Props[0]);
        engine_test::FillNoProperties(m_Props[1]);
        engine_test::FillTestClass<TestActor>(&m_ActorClass, "TestActor", &CLASS_RECORD(CActor),
                                              m_Props[0], 1, CLASSFLAG_RUNTIMEONLY);
        engine_test::FillTestClass<TestProp>(&m_PropClass, "TestProp", &CLASS_RECORD(CQelBase),
                                             m_Props[1], 1);
        int nCount = 0;
        ClassRecord** ppModule = BuildClassRecordArray(GetClassListHead(), &nCount);
        std::vector<ClassRecord*> records(ppModule, ppModule + nCount);
        delete[] ppModule;
        records.push_back(&m_ActorClass);
        records.push_back(&m_PropClass);
        // A stand-in talent instance class while the module has none of its own.
        if (std::none_of(records.begin(), records.end(), [](const ClassRecord* r) {
                return std::strcmp(r->m_sName, "CSpellInst") == 0;
            })) {
            engine_test::FillNoProperties(m_Props[2]);
            engine_test::FillTestClass<TestProp>(&m_SpellClass, "CSpellInst",
                                                 &CLASS_RECORD(CQelBase), m_Props[2], 1);
            records.push_back(&m_SpellClass);
        }
        RegisterTestClasses(records);

        const std::filesystem::path rez = engine_test::ProcessTempDir("actor_test_rez");
        std::filesystem::create_directories(rez / "models");
        std::ofstream(rez / "models" / "actor.abc") << kActorModel;
        m_Engine.AddResourceFolder(rez.string());
        m_Engine.SetWorldGravity(Vector{0, 0, 0});
    }

    void TearDown() override
    {
        EngineWorld::TearDown();
        g_pDialogueWindow = nullptr;
        g_ActorDialogueHooks = m_OldHooks;
    }

    void StartWorld(const char* sGeometry = "")
    {
        std::string sText = "bounds -2000 -2000 -2000 2000 2000 2000\n";
        sText += sGeometry;
        StartWorldText("actortest", sText.c_str());
    }

    TestActor* SpawnActor(const char* sName, Vector vPos)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        CopyRecordText(rec.m_sFilename, "models/actor.abc");
        rec.m_vPos = vPos;
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("TestActor"), &rec);
        return p ? static_cast<TestActor*>(static_cast<CQelBase*>(p)) : nullptr;
    }

    ObjHandle SpawnProp(const char* sName, Vector vPos,
                        uint32_t dwFlags = OBJFLAG_VISIBLE | OBJFLAG_SOLID)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        rec.m_vPos = vPos;
        rec.m_dwFlags = dwFlags;
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("TestProp"), &rec);
        return p ? p->m_hObject : 0;
    }

    // A bare talent instance (motion effects come only from instances).
    ObjHandle SpawnTalent(const char* sName, Vector vPos)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        rec.m_vPos = vPos;
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
        return p ? p->m_hObject : 0;
    }

    void Trigger(CActor* pActor, const char* sText)
    {
        const MessageHandle hMsg =
            m_Engine.BeginObjectMessage(0, pActor->m_hObject, OBJMSG_TRIGGER);
        m_Engine.WriteString(hMsg, sText);
        m_Engine.FinishMessage(hMsg);
    }

    Vector PosOf(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }

    std::vector<std::string> SoundFiles() const
    {
        std::vector<std::string> files;
        for (const engine::SoundRecord& s : m_Engine.Sounds())
            files.emplace_back(s.m_Request.m_sFile);
        return files;
    }

    size_t CountClientMessages(uint32_t nId) const
    {
        size_t n = 0;
        for (const engine::CapturedMessage& m : m_Engine.ClientMessages())
            n += m.m_nId == nId ? 1 : 0;
        return n;
    }

    ActorDialogueHooks m_OldHooks;
    PropertyEntry m_Props[3][1];
    ClassRecord m_ActorClass{}, m_PropClass{}, m_SpellClass{};
};

// ---------------------------------------------------------------------------
// Construction and engine messages

TEST_F(ActorWorld, FirstUpdateMakesALiveNeutralModel)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    ASSERT_NE(pActor, nullptr);
    const ObjHandle h = pActor->m_hObject;
    EXPECT_EQ(m_Engine.Utility()->GetObjectType(h), OBJTYPE_MODEL);
    EXPECT_EQ(m_Engine.GetObjFlags(h) & kActorObjectFlags, kActorObjectFlags);
    EXPECT_EQ(m_Engine.GetThirdFlags(h) & 0x7u, 0x7u);
    EXPECT_EQ(m_Engine.GetRenderFlags(h) & (RENDERFLAG_BIT0 | RENDERFLAG_ALIGNMENT_MASK),
              RENDERFLAG_BIT0 | (7u << 8));
    EXPECT_EQ(pActor->m_Damage.GetOwner(), h);
    EXPECT_EQ(m_Engine.GetObjectEffect(h), std::vector<uint8_t>{SFX_ACTOR_FIRSTUPDATE});
    ASSERT_NE(s_Actors.Find(pActor), nullptr);
    EXPECT_NE(g_ActorGroups[ALIGNMENT_NEUTRAL].Find(pActor), nullptr);

    // A restored actor keeps its group: no SetAlignment at a restored first update.
    pActor->SetAlignment(ALIGNMENT_EVIL);
    m_Engine.SendEngineMessage(h, ENGMSG_FIRSTUPDATE, nullptr, 3.0f);
    EXPECT_EQ(pActor->m_nAlignment, ALIGNMENT_EVIL);

    TestActor* pSecond = SpawnActor("B", {100, 0, 0});
    EXPECT_EQ(pSecond->m_nSerial, pActor->m_nSerial + 1);

    m_Engine.DeleteObject(h);
    m_Engine.RunFrames(1);
    EXPECT_EQ(s_Actors.Find(pActor), nullptr);
    EXPECT_EQ(g_ActorGroups[ALIGNMENT_EVIL].Find(pActor), nullptr);
}

TEST_F(ActorWorld, EveryAnimationKeyReplacesTheModelKeyBits)
{
    CHashTable words;
    const char* kKeys[] = {"CAST",     "LEFTFOOT", "RIGHTFOOT", "ATTACH", "DETACH",
                           "ACTIVATE", "FIRE",     "JUMP",      "LAND",   "SOUND"};
    for (int i = 0; i < 10; ++i)
        words.SetAt(kKeys[i], i);
    const CHashTable* pOld = g_pModelKeyWords;
    g_pModelKeyWords = &words;
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    m_Engine.SendEngineMessage(pActor->m_hObject, ENGMSG_ANIMKEY, const_cast<char*>("leftfoot"),
                               0.0f);
    EXPECT_TRUE(pActor->m_ModelKeys.Test(MODELKEY_LEFTFOOT));
    m_Engine.SendEngineMessage(pActor->m_hObject, ENGMSG_ANIMKEY, const_cast<char*>("JUMP"), 0.0f);
    EXPECT_FALSE(pActor->m_ModelKeys.Test(MODELKEY_LEFTFOOT));
    EXPECT_TRUE(pActor->m_ModelKeys.Test(MODELKEY_JUMP));
    // SOUND (9) and unknown keys set no bit but still clear the old ones.
    m_Engine.SendEngineMessage(pActor->m_hObject, ENGMSG_ANIMKEY, const_cast<char*>("SOUND step"),
                               0.0f);
    EXPECT_FALSE(pActor->m_ModelKeys.Test(MODELKEY_JUMP));
    EXPECT_FALSE(pActor->m_ModelKeys.Test(MODELKEY_SOUND));
    g_pModelKeyWords = pOld;
}

TEST_F(ActorWorld, TalentDeathKillsWithTheTalentsTotem)
{
    if (!FindSpellDef("ActorTestDeathTalent")) {
        auto* pDef = new CSpellDef();
        pDef->m_sKey = "ActorTestDeathTalent";
        pDef->m_nTotem = 7;
        ASSERT_TRUE(InsertSpellDef(pDef));
    }
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    pActor->m_Damage.SetHealth(50.0f, 0, false);

    Trigger(pActor, "TALENTDEATH NoSuchTalentKey");
    Trigger(pActor, "TALENTDEATH");
    EXPECT_FALSE(pActor->m_Damage.IsDead());
    EXPECT_EQ(pActor->m_Damage.GetKillerTotem(), kActorNoTotem);

    ActorMsgs().clear();
    Trigger(pActor, "talentdeath ActorTestDeathTalent");
    EXPECT_EQ(pActor->m_Damage.GetKillerTotem(), 7);
    EXPECT_TRUE(pActor->m_Damage.IsDead());
    ASSERT_EQ(ActorMsgs().size(), 2u);  // the trigger text, then the kill sent to itself
    EXPECT_EQ(ActorMsgs()[1].nId, OBJMSG_KILLED);
}

TEST_F(ActorWorld, AnActorTakesItsTalentsClonesAndEffectsWithIt)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    const ObjHandle hSelf = pActor->m_hObject;
    auto obj = [&](const char* sName) { return SpawnProp(sName, {0, 0, 0}, 0); };
    const ObjHandle hAffecting = obj("Affecting"), hGlyph = obj("Glyph"), hClone = obj("Clone");
    const ObjHandle hReflect = obj("Reflect"), hFx = obj("SuppressFx");
    const ObjHandle hMotion = SpawnTalent("Motion", {0, 0, 0});
    CILink* pLink = NewLink();
    pLink->Link(hSelf, hAffecting);
    pActor->m_AffectingSpells.AddTail(pLink);
    pLink = NewLink();
    pLink->Link(hSelf, hGlyph);
    pActor->m_Glyphs.AddTail(pLink);
    pLink = new CILink();
    pLink->Link(hSelf, hClone);
    pActor->m_Clones.AddTail(pLink);
    pActor->m_ReflectObject.Link(hSelf, hReflect);
    const MessageHandle hMsg = m_Engine.BeginObjectMessage(hMotion, hSelf, OBJMSG_MOTIONEFFECT);
    WriteMotionEffect(hMsg, 50, 0, 0.0f);
    m_Engine.FinishMessage(hMsg);

    // A suppression that has run out ends at the next update with its effect.
    pActor->m_bSuppressed = 1;
    pActor->m_nSuppressTotem = 3;
    pActor->m_hSuppressFX = hFx;
    pActor->m_SuppressTimer.Start(0.0f);
    m_Engine.RunFrames(1);
    EXPECT_EQ(pActor->m_bSuppressed, 0);
    EXPECT_EQ(pActor->m_nSuppressTotem, kActorNoTotem);
    EXPECT_EQ(m_Engine.ObjectOf(hFx), nullptr);

    m_Engine.DeleteObject(hSelf);
    m_Engine.RunFrames(1);
    for (ObjHandle h : {hAffecting, hClone, hReflect, hMotion})
        EXPECT_EQ(m_Engine.ObjectOf(h), nullptr) << h;
    EXPECT_NE(m_Engine.ObjectOf(hGlyph), nullptr);  // glyphs stay
    EXPECT_EQ(m_Engine.TrackedRefCount(), 0u);
}

// ---------------------------------------------------------------------------
// Accessories

TEST_F(ActorWorld, AccessoriesFollowTheirNode)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {100, 0, 50});
    const ObjHandle hActor = pActor->m_hObject;

    Trigger(pActor, "ADDACCESSORY Hat models/hat.abc skins/hat.dtx");  // four words: nothing
    EXPECT_EQ(pActor->m_Accessories.GetCount(), 0);
    // Every argument must be given; an empty text is given.
    struct ArgCase {
        const char *sName, *sModel, *sSkin, *sNode;
        bool bAdded;
    } kArgs[] = {
        {nullptr, "m.abc", "s.dtx", "Head", false}, {"Cap", nullptr, "s.dtx", "Head", false},
        {"Cap", "m.abc", nullptr, "Head", false},   {"Cap", "m.abc", "s.dtx", nullptr, false},
        {"Cap", "m.abc", "", "Head", true},         {"", "m.abc", "s.dtx", "Head", true},
    };
    for (const ArgCase& c : kArgs) {
        EXPECT_EQ(pActor->AddAccessory(c.sName, c.sModel, c.sSkin, c.sNode) != 0, c.bAdded)
            << (c.sName ? c.sName : "(null)");
        if (c.sName)
            pActor->RemoveAccessory(c.sName);
        EXPECT_EQ(pActor->m_Accessories.GetCount(), 0);
    }
    EXPECT_EQ(pActor->AddAccessory("Hat", "models/hat.abc", "skins/hat.dtx", "NoSuchNode"), 0u);
    EXPECT_EQ(pActor->m_Accessories.GetCount(), 0);

    Trigger(pActor, "ADDACCESSORY Hat models/hat.abc skins/hat.dtx Head");
    ASSERT_EQ(pActor->m_Accessories.GetCount(), 1);
    const ObjHandle hHat = pActor->FindAccessory("hat");
    ASSERT_NE(hHat, 0u);
    EXPECT_NE(m_Engine.FindAttachmentOf(hActor, hHat), 0u);
    Vector v = PosOf(hHat);
    EXPECT_FLOAT_EQ(v.x, 100.0f);
    EXPECT_FLOAT_EQ(v.y, 50.0f);
    EXPECT_FLOAT_EQ(v.z, 50.0f);

    // The hat follows the actor's head when the actor moves.
    m_Engine.PlaceObject(hActor, Vector{-300, 20, 10});
    m_Engine.RunFrames(1);
    v = PosOf(hHat);
    EXPECT_FLOAT_EQ(v.x, -300.0f);
    EXPECT_FLOAT_EQ(v.y, 70.0f);
    EXPECT_FLOAT_EQ(v.z, 10.0f);

    // A second accessory of the same name is a second object; REMOVEACCESSORY takes both.
    const ObjHandle hHat2 =
        pActor->AddAccessory("Hat", "models/hat.abc", "skins/hat.dtx", "RightHand");
    ASSERT_NE(hHat2, 0u);
    EXPECT_EQ(pActor->m_Accessories.GetCount(), 2);
    Trigger(pActor, "REMOVEACCESSORY HAT");
    EXPECT_EQ(pActor->m_Accessories.GetCount(), 0);
    m_Engine.RunFrames(1);
    EXPECT_EQ(m_Engine.ObjectOf(hHat), nullptr);
    EXPECT_EQ(m_Engine.ObjectOf(hHat2), nullptr);
}

TEST_F(ActorWorld, AnAccessoryThatGoesIsDetachedAndTheActorTakesTheRestWithIt)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    const ObjHandle hActor = pActor->m_hObject;
    const ObjHandle hGone = pActor->AddAccessory("Gone", "m.abc", "s.dtx", "Head");
    const ObjHandle hKept = pActor->AddAccessory("Kept", "m.abc", "s.dtx", "RightHand");
    ASSERT_NE(hGone, 0u);
    ASSERT_NE(hKept, 0u);

    m_Engine.DeleteObject(hGone);
    m_Engine.RunFrames(1);
    EXPECT_EQ(m_Engine.FindAttachmentOf(hActor, hGone), 0u);
    EXPECT_EQ(pActor->FindAccessory("Gone"), 0u);
    EXPECT_EQ(pActor->FindAccessory("Kept"), hKept);

    m_Engine.DeleteObject(hActor);
    m_Engine.RunFrames(1);
    EXPECT_EQ(m_Engine.ObjectOf(hKept), nullptr);
}

// ---------------------------------------------------------------------------
// Sight

TEST_F(ActorWorld, SightThroughOpenSpaceAndAgainstAWorldBox)
{
    StartWorld("box 190 -100 -100 210 100 100\n");  // a wall across x = 190..210
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    const ObjHandle hNear = SpawnProp("Near", {100, 0, 150});
    const ObjHandle hFar = SpawnProp("Far", {400, 0, 0});
    const ObjHandle hAside = SpawnProp("Aside", {0, 0, 400});

    EXPECT_TRUE(pActor->CanSeeObject(hNear));
    EXPECT_TRUE(pActor->CanSeeObject(hAside));
    EXPECT_FALSE(pActor->CanSeeObject(hFar));  // the wall is hit first
    EXPECT_FALSE(pActor->CanSeeObject(0));

    struct PointCase {
        Vector vPoint;
        bool bVisible;
    } kPoints[] = {
        {{0, 0, -300}, true},     // open line
        {{300, 0, 0}, false},     // behind the wall
        {{189.5f, 0, 0}, true},   // just in front of the wall's surface
        {{187.0f, 0, 0}, true},   // well in front of it: nothing hit
        {{195.0f, 0, 0}, false},  // inside the wall, more than 1.0 past its surface
    };
    for (const PointCase& c : kPoints)
        EXPECT_EQ(pActor->CanSeePoint(&c.vPoint), c.bVisible) << c.vPoint.x << " " << c.vPoint.z;
    EXPECT_FALSE(pActor->CanSeePoint(nullptr));
}

// ---------------------------------------------------------------------------
// Speeds, motion effects and alignment

TEST_F(ActorWorld, MotionEffectsScaleTheSpeeds)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    const ObjHandle hSlow = SpawnTalent("Slow", {500, 0, 0});
    const ObjHandle hFast = SpawnTalent("Fast", {-500, 0, 0});
    const ObjHandle hZone = SpawnTalent("Zone", {50, 0, 0});
    const ObjHandle hProp = SpawnProp("Prop", {50, 0, 0}, 0);

    auto motion = [&](ObjHandle hTalent, int32_t nPercent, int32_t nAffectee, float fRadius) {
        const MessageHandle hMsg =
            m_Engine.BeginObjectMessage(hTalent, pActor->m_hObject, OBJMSG_MOTIONEFFECT);
        WriteMotionEffect(hMsg, nPercent, nAffectee, fRadius);
        m_Engine.FinishMessage(hMsg);
    };
    struct SpeedCase {
        const char* sStep;
        std::function<void()> step;
        float fMultiplier;
    } kCases[] = {
        {"no effect", [] {}, 1.0f},
        {"sent by an object that is no talent", [&] { motion(hProp, 10, 1, 0.0f); }, 1.0f},
        {"50% on the target", [&] { motion(hSlow, 50, 1, 0.0f); }, 0.5f},
        {"200% on the caster", [&] { motion(hFast, 200, 0, 0.0f); }, 1.0f},
        {"the same talent again", [&] { motion(hSlow, 10, 1, 0.0f); }, 1.0f},
        {"zone reaching the actor", [&] { motion(hZone, 300, 2, 100.0f); }, 0.0f},
        {"zone moved out of reach",
         [&] {
             m_Engine.PlaceObject(hZone, Vector{150, 0, 0});
         },
         1.0f},
        {"slow talent gone", [&] { m_Engine.DeleteObject(hSlow); }, 2.0f},
    };
    for (const SpeedCase& c : kCases) {
        c.step();
        m_Engine.RunFrames(1);
        EXPECT_FLOAT_EQ(pActor->m_fSpeedMultiplier, c.fMultiplier) << c.sStep;
        EXPECT_FLOAT_EQ(pActor->GetRunSpeed(), 180.0f * c.fMultiplier) << c.sStep;
        EXPECT_FLOAT_EQ(pActor->GetWalkSpeed(), 90.0f * c.fMultiplier) << c.sStep;
    }
    EXPECT_EQ(pActor->m_MotionInfos.GetCount(), 2);
    EXPECT_EQ(pActor->GetMoveSpeed(), 0.0f);

    pActor->RemoveMotionInfos();
    EXPECT_EQ(pActor->m_MotionInfos.GetCount(), 0);
    m_Engine.RunFrames(1);
    EXPECT_EQ(m_Engine.ObjectOf(hFast), nullptr);  // the talents behind the entries go
    EXPECT_EQ(m_Engine.ObjectOf(hZone), nullptr);
}

TEST_F(ActorWorld, AlignmentGroupsAndTheirRenderCode)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    const ObjHandle h = pActor->m_hObject;
    m_Engine.SetRenderFlags(h, 0xAB0000F1u);
    struct AlignCase {
        int32_t nGroup;
        uint32_t nCode;
    } kCases[] = {{ALIGNMENT_GOOD, 5}, {ALIGNMENT_EVIL, 6}, {ALIGNMENT_NEUTRAL, 7}, {3, 0}, {-1, 0},
                  {ALIGNMENT_GOOD, 5}};
    for (const AlignCase& c : kCases) {
        pActor->SetAlignment(c.nGroup);
        EXPECT_EQ(pActor->m_nAlignment, c.nGroup);
        EXPECT_EQ(m_Engine.GetRenderFlags(h), 0xAB0000F1u | (c.nCode << 8)) << c.nGroup;
        for (int g = 0; g < kNumActorGroups; ++g)
            EXPECT_EQ(g_ActorGroups[g].Find(pActor) != nullptr, g == c.nGroup)
                << c.nGroup << " list " << g;
    }
    EXPECT_EQ(g_ActorGroups[ALIGNMENT_GOOD].GetCount(), 1);
}

TEST_F(ActorWorld, MovingOnAFloatingPlatformDisturbsIt)
{
    StartWorld();
    struct FloatCase {
        float fSpeed;
        bool bDisturbed;
    } kCases[] = {{0.0f, false}, {10.0f, false}, {10.5f, true}, {-40.0f, true}};
    float x = 0.0f;
    for (const FloatCase& c : kCases) {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_SOLID;
        rec.m_vPos = Vector{x, -50, 0};
        BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass("CFloatingWorldModel"), &rec);
        ASSERT_NE(pObject, nullptr);
        auto* pFloat = static_cast<CFloatingWorldModel*>(static_cast<CQelBase*>(pObject));
        m_Engine.SetExtents(pFloat->m_hObject, Vector{200, 10, 200});
        TestActor* pActor = SpawnActor("Rider", {x, 0, 0});
        m_Engine.SetExtents(pActor->m_hObject, Vector{16, 40, 16});
        m_Engine.SetVelocity(pActor->m_hObject, Vector{c.fSpeed, 0, 0});
        m_Engine.RunFrames(1);
        EXPECT_EQ(pFloat->IsMoving(), c.bDisturbed) << c.fSpeed;
        x += 500.0f;
    }
}

TEST_F(ActorWorld, LevitationEndsBeyondItsHorizontalRange)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    const ObjHandle hSelf = pActor->m_hObject;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pSpell = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
    ASSERT_NE(pSpell, nullptr);
    const ObjHandle hSpell = pSpell->m_hObject;
    const ObjHandle hProp = SpawnProp("NotATalent", {0, 0, 900}, 0);

    struct LevitateCase {
        const char* sCase;
        uint8_t bLevitating;
        ObjHandle hTalent;
        float fRange;
        Vector vPos;
        size_t nEndMessages;  // over two frames
    } kCases[] = {
        {"not levitating", 0, hSpell, 50.0f, {300, 0, 0}, 0},
        {"inside the range", 1, hSpell, 50.0f, {30, 0, 30}, 0},
        {"exactly at the range", 1, hSpell, 50.0f, {30, 0, 40}, 0},
        {"high above the start", 1, hSpell, 50.0f, {0, 500, 0}, 0},
        {"beyond it, every frame", 1, hSpell, 50.0f, {40, 0, 40}, 2},
        {"beyond it, not a talent", 1, hProp, 50.0f, {40, 0, 40}, 0},
        {"a negative range is always exceeded", 1, hSpell, -1.0f, {0, 0, 0}, 2},
    };
    for (const LevitateCase& c : kCases) {
        pActor->m_bLevitating = c.bLevitating;
        pActor->m_Levitation.Link(hSelf, c.hTalent);
        pActor->m_vLevitateStart = Vector{0, 0, 0};
        pActor->m_fLevitateRange = c.fRange;
        m_Engine.PlaceObject(hSelf, c.vPos);
        ActorMsgs().clear();
        m_Engine.RunFrames(2);
        EXPECT_EQ(std::count_if(ActorMsgs().begin(), ActorMsgs().end(),
                                [](const SelfMsg& m) { return m.nId == OBJMSG_ENDLEVITATE; }),
                  static_cast<std::ptrdiff_t>(c.nEndMessages))
            << c.sCase;
    }
}

// ---------------------------------------------------------------------------
// Stat watchers

TEST_F(ActorWorld, StatWatchersAreHandlesThatDropWhenThePlayerGoes)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    TestActor* pOther = SpawnActor("B", {100, 0, 0});
    const ObjHandle hPlayer1 = SpawnProp("P1", {0, 0, 300});
    const ObjHandle hPlayer2 = SpawnProp("P2", {0, 0, -300});
    EXPECT_TRUE(pActor->AddStatWatcher(hPlayer1));
    EXPECT_TRUE(pActor->AddStatWatcher(hPlayer1));  // not twice
    EXPECT_TRUE(pActor->AddStatWatcher(hPlayer2));
    EXPECT_TRUE(pOther->AddStatWatcher(hPlayer2));
    EXPECT_FALSE(pActor->AddStatWatcher(0));
    EXPECT_EQ(pActor->GetStatWatcherCount(), 2);

    // A player that has gone is dropped at the next update; no pointer dangles.
    m_Engine.DeleteObject(hPlayer1);
    pActor->m_Damage.SetHealth(40.0f, 0, false);
    m_Engine.RunFrames(1);
    EXPECT_EQ(pActor->GetStatWatcherCount(), 1);
    EXPECT_EQ(pActor->m_nSentHealth, 40);

    // Values the 16-bit field cannot carry are clamped: the new actor's
    // unbounded maximum (2^31) and health beyond it or below 0.
    const struct {
        float fMax, fHealth;
        int32_t nMax, nHealth;
    } clamps[] = {
        {2147483648.0f, 40.0f, 65535, 40},
        {2147483648.0f, 1e9f, 65535, 65535},
        {100.0f, -5.0f, 100, 0},
    };
    for (const auto& c : clamps) {
        pActor->m_Damage.SetMaxHealth(c.fMax);
        pActor->m_Damage.SetHealth(c.fHealth, 0, false);
        m_Engine.RunFrames(1);
        EXPECT_EQ(pActor->m_nSentMaxHealth, c.nMax) << c.fMax;
        EXPECT_EQ(pActor->m_nSentHealth, c.nHealth) << c.fHealth;
    }

    // A player going away leaves every actor's list.
    CActor::RemoveStatWatcherFromAll(hPlayer2);
    EXPECT_EQ(pActor->GetStatWatcherCount(), 0);
    EXPECT_EQ(pOther->GetStatWatcherCount(), 0);
}

// ---------------------------------------------------------------------------
// Save and load

class ActorSave : public ActorWorld {
protected:
    std::vector<uint8_t> Save(CActor* pActor) { return SaveBlockOf(pActor->m_hObject); }
    uint32_t Load(CActor* pActor, const std::vector<uint8_t>& bytes)
    {
        return LoadBlockInto(pActor->m_hObject, bytes);
    }

    // A record with every list and link filled.
    TestActor* FullActor(std::vector<ObjHandle>* pObjects)
    {
        TestActor* p = SpawnActor("Full", {0, 0, 0});
        const ObjHandle hSelf = p->m_hObject;
        auto obj = [&](const char* sName) {
            const ObjHandle h = SpawnProp(sName, {0, 0, 0}, 0);
            pObjects->push_back(h);
            return h;
        };
        p->m_bInDialogueWindow = 1;
        p->m_bDialoguePlaying = 1;
        p->m_bDialogueAnnounced = 1;
        p->m_nSpareByte0 = 9;
        p->m_fSoundRadius = 2500.0f;
        p->m_nSoundPriority = 6;
        p->m_CastingSpell.Link(hSelf, obj("Casting"));
        p->m_sSubclassText = "clone-of-Full";
        p->m_fSpeedMultiplier = 0.25f;
        p->m_dwSpare1 = 0x01020304;
        p->m_ReflectObject.Link(hSelf, obj("Reflect"));
        p->m_bSuppressed = 1;
        p->m_SuppressTimer.Start(30.0f);
        p->m_nSuppressTotem = 4;
        p->m_fWalkSpeed = 70.0f;
        p->m_fRunSpeed = 210.0f;
        p->m_fZoneSpeedFactor = 0.3f;
        p->m_fSpareFloat = 1.5f;
        p->m_dwSpare2 = 77;
        p->m_SpareLink.Link(hSelf, obj("Spare"));
        p->m_nSentHealth = 55;
        p->m_nSentMaxHealth = 120;
        p->SetAlignment(ALIGNMENT_EVIL);
        p->m_Killer.Link(hSelf, obj("Killer"));
        p->m_SummonedCreature1.Link(hSelf, obj("Effect1"));
        for (const char* s : {"Aff1", "Aff2"}) {
            CILink* pLink = NewLink();
            pLink->Link(hSelf, obj(s));
            p->m_AffectingSpells.AddTail(pLink);
        }
        for (const char* s : {"Glyph1", "Glyph2", "Glyph3"}) {
            CILink* pLink = NewLink();
            pLink->Link(hSelf, obj(s));
            p->m_Glyphs.AddTail(pLink);
        }
        p->m_CastSpell.Link(hSelf, obj("Cast"));
        p->m_BlockingSpell.Link(hSelf, obj("Block"));
        for (const char* s : {"Clone1", "Clone2"}) {
            CILink* pLink = new CILink();
            pLink->Link(hSelf, obj(s));
            p->m_Clones.AddTail(pLink);
        }
        p->m_dwSpare3 = 0xCAFE;
        p->m_fReflectChance = 0.4f;
        pObjects->push_back(p->AddAccessory("Acc", "m.abc", "s.dtx", "Head"));
        for (int32_t n : {0x7A7A0001, 3, 11})
            p->m_FriendlyTotems.AddTail(n);
        p->m_bLevitating = 1;
        p->m_Levitation.Link(hSelf, obj("Levitate"));
        p->m_vLevitateStart = Vector{1, 2, 3};
        p->m_fLevitateRange = 64.0f;
        p->m_bSpareByte2 = 5;
        p->m_hSuppressFX = obj("SuppressFX");
        p->AddStatWatcher(obj("Watcher"));
        return p;
    }

    static std::vector<ObjHandle> Targets(const CILinkList& list)
    {
        std::vector<ObjHandle> out;
        for (CILinkList::Position pos = list.GetHeadPosition(); pos;)
            out.push_back(list.GetNext(pos)->m_hTarget);
        return out;
    }
};

TEST_F(ActorSave, AFullRecordRoundTrips)
{
    StartWorld();
    std::vector<ObjHandle> objs;
    TestActor* pFull = FullActor(&objs);
    const std::vector<uint8_t> bytes = Save(pFull);

    TestActor* p = SpawnActor("Copy", {50, 0, 0});
    ASSERT_EQ(Load(p, bytes), 0u);
    const ObjHandle hSelf = p->m_hObject;
    EXPECT_EQ(p->m_bInDialogueWindow, 1);
    EXPECT_EQ(p->m_bDialoguePlaying, 1);
    EXPECT_EQ(p->m_bDialogueAnnounced, 1);
    EXPECT_EQ(p->m_nSpareByte0, 9);
    EXPECT_FLOAT_EQ(p->m_fSoundRadius, 2500.0f);
    EXPECT_EQ(p->m_nSoundPriority, 6u);
    EXPECT_EQ(p->m_CastingSpell.m_hTarget, objs[0]);
    EXPECT_EQ(p->m_CastingSpell.m_hOwner, hSelf);
    EXPECT_STREQ(p->m_sSubclassText.GetString(), "clone-of-Full");
    EXPECT_FLOAT_EQ(p->m_fSpeedMultiplier, 0.25f);
    EXPECT_EQ(p->m_dwSpare1, 0x01020304u);
    EXPECT_EQ(p->m_ReflectObject.m_hTarget, objs[1]);
    EXPECT_EQ(p->m_bSuppressed, 1);
    EXPECT_FLOAT_EQ(p->m_SuppressTimer.m_fDuration, 30.0f);
    EXPECT_FALSE(p->m_SuppressTimer.IsDone());
    EXPECT_EQ(p->m_nSuppressTotem, 4);
    EXPECT_FLOAT_EQ(p->m_fWalkSpeed, 70.0f);
    EXPECT_FLOAT_EQ(p->m_fRunSpeed, 210.0f);
    EXPECT_FLOAT_EQ(p->m_fZoneSpeedFactor, 0.3f);
    EXPECT_FLOAT_EQ(p->m_fSpareFloat, 1.5f);
    EXPECT_EQ(p->m_dwSpare2, 77u);
    EXPECT_EQ(p->m_SpareLink.m_hTarget, objs[2]);
    EXPECT_EQ(p->m_nSentHealth, 55);
    EXPECT_EQ(p->m_nSentMaxHealth, 120);
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_NE(g_ActorGroups[ALIGNMENT_EVIL].Find(p), nullptr);
    EXPECT_EQ(p->m_Killer.m_hTarget, objs[3]);
    EXPECT_EQ(p->m_SummonedCreature1.m_hTarget, objs[4]);
    EXPECT_EQ(Targets(p->m_AffectingSpells), (std::vector<ObjHandle>{objs[5], objs[6]}));
    EXPECT_EQ(Targets(p->m_Glyphs), (std::vector<ObjHandle>{objs[7], objs[8], objs[9]}));
    EXPECT_EQ(p->m_CastSpell.m_hTarget, objs[10]);
    EXPECT_EQ(p->m_BlockingSpell.m_hTarget, objs[11]);
    std::vector<ObjHandle> clones;
    for (auto* n = p->m_Clones.First(); n; n = n->m_pNext)
        clones.push_back(n->m_Value->m_hTarget);
    EXPECT_EQ(clones, (std::vector<ObjHandle>{objs[12], objs[13]}));
    EXPECT_EQ(p->m_dwSpare3, 0xCAFEu);
    EXPECT_FLOAT_EQ(p->m_fReflectChance, 0.4f);
    EXPECT_EQ(Targets(p->m_Accessories), (std::vector<ObjHandle>{objs[14]}));
    std::vector<int32_t> totems;
    for (auto* n = p->m_FriendlyTotems.First(); n; n = n->m_pNext)
        totems.push_back(n->m_Value);
    EXPECT_EQ(totems, (std::vector<int32_t>{0x7A7A0001, 3, 11}));
    EXPECT_EQ(p->m_bLevitating, 1);
    EXPECT_EQ(p->m_Levitation.m_hTarget, objs[15]);
    EXPECT_FLOAT_EQ(p->m_vLevitateStart.y, 2.0f);
    EXPECT_FLOAT_EQ(p->m_fLevitateRange, 64.0f);
    EXPECT_EQ(p->m_bSpareByte2, 5);
    EXPECT_EQ(p->m_nSerial, pFull->m_nSerial);
    EXPECT_EQ(p->m_hSuppressFX, objs[16]);
    EXPECT_EQ(p->GetStatWatcherCount(), 1);
    EXPECT_NE(p->m_StatWatchers.Find(objs[17]), nullptr);

    // A second save of the copy gives the same record.
    m_Engine.ClearConsoleLines();
    EXPECT_EQ(Save(p).size(), bytes.size());
    EXPECT_FALSE(m_Engine.ConsoleHas("SaveGame load function error"));
}

TEST_F(ActorSave, GoneTalentsAndGlyphsKeepTheirPlaceGoneAccessoriesDoNot)
{
    StartWorld();
    std::vector<ObjHandle> objs;
    TestActor* pFull = FullActor(&objs);
    // objs: 5, 6 affecting talents; 7-9 glyphs; 14 the accessory.
    for (ObjHandle h : {objs[5], objs[8], objs[14]})
        m_Engine.DeleteObject(h);
    m_Engine.RunFrames(1);
    const std::vector<uint8_t> bytes = Save(pFull);

    TestActor* p = SpawnActor("Copy", {50, 0, 0});
    ASSERT_EQ(Load(p, bytes), 0u);
    EXPECT_EQ(Targets(p->m_AffectingSpells), (std::vector<ObjHandle>{0, objs[6]}));
    EXPECT_EQ(Targets(p->m_Glyphs), (std::vector<ObjHandle>{objs[7], 0, objs[9]}));
    EXPECT_TRUE(p->m_Accessories.IsEmpty());
    // Saved again, only the dropped accessory entry is missing.
    EXPECT_EQ(Save(p).size(), bytes.size() - 4);
}

TEST_F(ActorSave, TheEnginesSavedGameRestoresTheActorsLinks)
{
    StartWorld();
    TestActor* pActor = SpawnActor("Hero", {10, 0, 0});
    const ObjHandle hKiller = SpawnProp("Killer", {100, 0, 0}, 0);
    const ObjHandle hGlyph = SpawnProp("Glyph", {200, 0, 0}, 0);
    pActor->m_Killer.Link(pActor->m_hObject, hKiller);
    CILink* pGlyph = NewLink();
    pGlyph->Link(pActor->m_hObject, hGlyph);
    pActor->m_Glyphs.AddTail(pGlyph);
    const ObjHandle hHat = pActor->AddAccessory("Hat", "m.abc", "s.dtx", "Head");
    pActor->SetAlignment(ALIGNMENT_GOOD);
    const int32_t nSerial = pActor->m_nSerial;

    ASSERT_NO_FATAL_FAILURE(
        SaveObjectsToFile("actor_test.sav", {hHat, hGlyph, hKiller, pActor->m_hObject}));

    m_Engine.EndWorld();
    EXPECT_EQ(s_Actors.GetCount(), 0);
    ASSERT_NO_FATAL_FAILURE(RestoreObjectsFromFile(
        "actortest", "bounds -2000 -2000 -2000 2000 2000 2000\n", "actor_test.sav"));

    auto named = [&](const char* sName) { return FirstNamed(sName); };
    CActor* pRestored = CActor::FromHandle(named("Hero"));
    ASSERT_NE(pRestored, nullptr);
    EXPECT_EQ(pRestored->m_Killer.m_hTarget, named("Killer"));
    EXPECT_NE(pRestored->m_Killer.m_hTarget, 0u);
    EXPECT_EQ(Targets(pRestored->m_Glyphs), (std::vector<ObjHandle>{named("Glyph")}));
    EXPECT_EQ(pRestored->FindAccessory("Hat"), named("Hat"));
    EXPECT_EQ(pRestored->m_nAlignment, ALIGNMENT_GOOD);
    EXPECT_NE(g_ActorGroups[ALIGNMENT_GOOD].Find(pRestored), nullptr);
    EXPECT_EQ(pRestored->m_nSerial, nSerial);
    EXPECT_EQ(pRestored->m_Damage.GetOwner(), pRestored->m_hObject);
    EXPECT_FALSE(m_Engine.ConsoleHas("SaveGame load function error"));

    // The killer going away clears the restored link.
    m_Engine.DeleteObject(named("Killer"));
    m_Engine.RunFrames(1);
    EXPECT_EQ(pRestored->m_Killer.m_hTarget, 0u);
}

// An actor whose group lies outside 0-2 (a script's negative ALIGNMENT)
// comes back from the engine's saved game in that group, in none of the
// three group lists, with render code 0; one of the lists stays as it was.
TEST_F(ActorSave, AGroupOutsideTheListsIsRestoredOutsideThem)
{
    for (const int32_t nGroup : {-5, -1, 3, ALIGNMENT_EVIL}) {
        SCOPED_TRACE(nGroup);
        StartWorld();
        TestActor* pActor = SpawnActor("Hero", {10, 0, 0});
        pActor->SetAlignment(nGroup);
        ASSERT_NO_FATAL_FAILURE(SaveObjectsToFile("actor_group.sav", {pActor->m_hObject}));
        m_Engine.EndWorld();
        for (int32_t g = 0; g < kNumActorGroups; ++g)
            EXPECT_EQ(g_ActorGroups[g].GetCount(), 0) << "group list " << g;
        ASSERT_NO_FATAL_FAILURE(RestoreObjectsFromFile(
            "actortest", "bounds -2000 -2000 -2000 2000 2000 2000\n", "actor_group.sav"));
        CActor* pRestored = CActor::FromHandle(FirstNamed("Hero"));
        ASSERT_NE(pRestored, nullptr);
        EXPECT_EQ(pRestored->m_nAlignment, nGroup);
        EXPECT_EQ((m_Engine.GetRenderFlags(pRestored->m_hObject) >> 8) & 0xFFu,
                  AlignmentRenderCode(nGroup));
        for (int32_t g = 0; g < kNumActorGroups; ++g)
            EXPECT_EQ(g_ActorGroups[g].Find(pRestored) != nullptr, g == nGroup) << "list " << g;
        m_Engine.RunFrames(2);
        m_Engine.EndWorld();
    }
}

TEST_F(ActorSave, CountsAndStringsAreBoundedByTheRecord)
{
    StartWorld();
    m_Engine.SetConsoleVar("debuglevel", "1");
    std::vector<ObjHandle> objs;
    TestActor* pFull = FullActor(&objs);
    std::vector<uint8_t> bytes = Save(pFull);

    // The friendly-totem count sits just before its first, distinctive entry.
    const uint8_t kMark[] = {0x01, 0x00, 0x7A, 0x7A};
    auto it = std::search(bytes.begin(), bytes.end(), std::begin(kMark), std::end(kMark));
    ASSERT_NE(it, bytes.end());
    const size_t nCountAt = static_cast<size_t>(it - bytes.begin()) - 4;
    std::vector<uint8_t> bad = bytes;
    bad[nCountAt] = bad[nCountAt + 1] = bad[nCountAt + 2] = bad[nCountAt + 3] = 0xFF;

    TestActor* p = SpawnActor("Copy", {50, 0, 0});
    EXPECT_EQ(Load(p, bad), 1u);
    EXPECT_EQ(p->m_FriendlyTotems.GetCount(), 0);
    EXPECT_TRUE(m_Engine.ConsoleHas("Actor"));

    // Every cut of the record loads without reading past it or believing a
    // count that cannot fit; the lists never hold more than was saved.
    for (size_t nLen = 0; nLen < bytes.size(); ++nLen) {
        const std::vector<uint8_t> cut(bytes.begin(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(nLen));
        Load(p, cut);
        EXPECT_LE(p->m_AffectingSpells.GetCount(), 2) << nLen;
        EXPECT_LE(p->m_Glyphs.GetCount(), 3) << nLen;
        EXPECT_LE(p->m_Clones.GetCount(), 2) << nLen;
        EXPECT_LE(p->m_Accessories.GetCount(), 1) << nLen;
        EXPECT_LE(p->m_FriendlyTotems.GetCount(), 3) << nLen;
        EXPECT_LE(p->GetStatWatcherCount(), 1) << nLen;
        EXPECT_LT(p->m_sSubclassText.GetLength(), 257) << nLen;
    }

    // An over-long subclass text is cut to what a load takes back.
    pFull->m_sSubclassText = CString('x', 5000);
    TestActor* q = SpawnActor("Long", {80, 0, 0});
    EXPECT_EQ(Load(q, Save(pFull)), 0u);
    EXPECT_EQ(q->m_sSubclassText.GetLength(), 256);
}

// ---------------------------------------------------------------------------
// Dialogue

TEST_F(ActorWorld, DialogueIdBands)
{
    struct IdCase {
        int32_t nId;
        int32_t nLine;
    } kCases[] = {
        {0, 0},
        {49999, 49999},
        {50001, 580 * 100 + 1},
        {100001, 305 * 200 + 1},
        {101002, 306 * 200 + 2},
        {150001, 360 * 100 + 1},
        {349999, 426 * 100 + 49 * 100 + 999},
        {600000, 558 * 100},
        {612345, (12345 % 1000) + (12 + 558) * 100},
    };
    for (const IdCase& c : kCases)
        EXPECT_EQ(CActor::ConvertDialogueId(c.nId), c.nLine) << c.nId;
}

TEST_F(ActorWorld, DialogueSoundsAnnounceAndEnd)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});

    EXPECT_EQ(pActor->PlayDialogue(10000, true, 2.0f), 1);
    // One line at a time: a second sound changes nothing.
    EXPECT_EQ(pActor->PlayDialogueSound("x.wav", false, true, false), 0);
    EXPECT_EQ(pActor->PlayDialogueSound("y.wav", true, true, true), 0);
    ASSERT_EQ(m_Engine.Sounds().size(), 1u);
    const CSoundRequest& req = m_Engine.Sounds()[0].m_Request;
    EXPECT_STREQ(req.m_sFile, "sounds/dialogue/10000/10000.wav");
    EXPECT_EQ(req.m_dwFlags & (SOUNDREQ_GETHANDLE | SOUNDREQ_TIME | SOUNDREQ_DIALOGUE),
              SOUNDREQ_GETHANDLE | SOUNDREQ_TIME);
    EXPECT_EQ(req.m_nPriority, 4);
    EXPECT_FLOAT_EQ(req.m_fOuterRadius, 1000.0f);
    EXPECT_EQ(CountClientMessages(SMSG_ACTOR_SPEAKING), 1u);
    EXPECT_EQ(CActor::GetCurrentSpeaker(), pActor);
    EXPECT_EQ(pActor->m_bDialoguePlaying, 1);

    // The sound ends: the advance timer starts and the clients hear the end.
    m_Engine.FinishSound(m_Engine.Sounds()[0].m_hSound);
    m_Engine.RunFrames(1);
    EXPECT_EQ(pActor->m_hDialogueSound, 0u);
    EXPECT_EQ(pActor->m_bDialoguePlaying, 0);
    EXPECT_FLOAT_EQ(pActor->m_DialogueTimer.m_fDuration, 2.0f);
    EXPECT_EQ(CountClientMessages(SMSG_ACTOR_SPEECH_DONE), 1u);
    EXPECT_EQ(CActor::GetCurrentSpeaker(), nullptr);

    // A line that cannot play shows its subtitles for the fixed time.
    g_bSubtitles = 1;
    EXPECT_EQ(pActor->PlayDialogueSound("busy.wav", true, false, false), 1);
    EXPECT_EQ(pActor->PlayDialogue(30000, false, 3.0f), 0);
    EXPECT_FLOAT_EQ(pActor->m_fAdvanceTime, 1.0f);
    EXPECT_FLOAT_EQ(pActor->m_DialogueTimer.m_fDuration, 1.0f);
    g_bSubtitles = 0;
    EXPECT_EQ(pActor->PlayDialogue(30000, false, 3.0f), 0);
    EXPECT_FLOAT_EQ(pActor->m_fAdvanceTime, 0.0f);
    pActor->KillDialogueSound();

    // A line of the speaker "info" does not advance by itself.
    EXPECT_EQ(pActor->PlayDialogueById(30001, nullptr, false, 0, "INFO", "", nullptr, 0, 4.0f), 1);
    EXPECT_FLOAT_EQ(pActor->m_fAdvanceTime, 0.0f);
    pActor->KillDialogueSound();
    EXPECT_EQ(pActor->PlayDialogueById(30001, nullptr, false, 0, "Bob", "", nullptr, 0, 4.0f), 1);
    EXPECT_FLOAT_EQ(pActor->m_fAdvanceTime, 4.0f);
    pActor->KillDialogueSound();

    // Any other id carries the dialogue flag.
    EXPECT_EQ(pActor->PlayDialogue(23456, false, 0.0f), 1);
    EXPECT_STREQ(m_Engine.Sounds().back().m_Request.m_sFile, "sounds/dialogue/20000/23456.wav");
    EXPECT_NE(m_Engine.Sounds().back().m_Request.m_dwFlags & SOUNDREQ_DIALOGUE, 0u);
    pActor->StopDialogue();
    EXPECT_TRUE(m_Engine.Sounds().back().m_bStopped);
    EXPECT_FLOAT_EQ(pActor->m_DialogueTimer.m_fDuration, 0.0f);
}

TEST_F(ActorWorld, AnnouncedLinesGoThroughTheActorAndReportDone)
{
    StartWorld();
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    ActorMsgs().clear();
    EXPECT_EQ(pActor->PlayDialogueLine(42, nullptr, true, true, 1.0f), 1);
    ASSERT_EQ(ActorMsgs().size(), 1u);
    EXPECT_EQ(ActorMsgs()[0].nId, OBJMSG_PLAYDIALOGUE);
    EXPECT_EQ(ActorMsgs()[0].sAnim, "TalkNormal");  // the model has it in place of "Idle"
    EXPECT_EQ(pActor->m_bDialogueAnnounced, 1);
    EXPECT_TRUE(m_Engine.Sounds().empty());  // the handler plays it

    pActor->KillDialogueSound();
    ASSERT_EQ(ActorMsgs().size(), 2u);
    EXPECT_EQ(ActorMsgs()[1].nId, OBJMSG_DIALOGUEDONE);
    EXPECT_EQ(pActor->m_bDialogueAnnounced, 0);
    EXPECT_EQ(pActor->PlayDialogueLine(43, "Wave", true, true, 1.0f), 1);
    EXPECT_EQ(ActorMsgs().back().sAnim, "Wave");
    pActor->KillDialogueSound();

    // PlayDialogueString: "#" opens a window; a name is a sound file; a dead actor says nothing.
    EXPECT_EQ(pActor->PlayDialogueString("hello.wav", nullptr, false, 0, "", "", "", 0, 0.0f), 1);
    EXPECT_STREQ(m_Engine.Sounds().back().m_Request.m_sFile, "hello.wav");
    pActor->KillDialogueSound();
    EXPECT_EQ(pActor->PlayDialogueString("", nullptr, false, 0, "", "", "", 0, 0.0f), 0);
    pActor->m_Damage.SetDead(true);
    EXPECT_EQ(pActor->PlayDialogueString("12", nullptr, false, 0, "", "", "", 0, 0.0f), 0);
}

// Fake cinematic scenes for the window's priority rules.
struct FakeCinematic {
    ObjHandle hObject;
    int nRank;
    int nStops = 0;
};
FakeCinematic* s_pPlayerIn = nullptr;
FakeCinematic* s_Cinematics[2] = {};
bool s_bPhoneHungUp = false;

struct CinematicHooks {
    static ObjHandle FirstPlayer() { return 1; }
    static CinematicTrigger* PlayerCinematic()
    {
        return reinterpret_cast<CinematicTrigger*>(s_pPlayerIn);
    }
    static void Stop(CinematicTrigger* p) { ++reinterpret_cast<FakeCinematic*>(p)->nStops; }
    static bool HangUp(bool) { return s_bPhoneHungUp; }
    static int Priority(CinematicTrigger* a, CinematicTrigger* b)
    {
        return reinterpret_cast<FakeCinematic*>(a)->nRank >=
               reinterpret_cast<FakeCinematic*>(b)->nRank;
    }
    static CinematicTrigger* Of(ObjHandle h)
    {
        for (FakeCinematic* p : s_Cinematics)
            if (p && p->hObject == h)
                return reinterpret_cast<CinematicTrigger*>(p);
        return nullptr;
    }
    static ObjHandle HandleOf(CinematicTrigger* p)
    {
        return reinterpret_cast<FakeCinematic*>(p)->hObject;
    }
};

TEST_F(ActorWorld, TheDialogueWindowAndCinematicPriority)
{
    StartWorld();
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pWindowObject = m_Engine.SpawnObject(m_Engine.FindClass("CDialogueWindow"), &rec);
    ASSERT_NE(pWindowObject, nullptr);
    CDialogueWindow* pWindow = static_cast<CDialogueWindow*>(static_cast<CQelBase*>(pWindowObject));
    pWindow->Enable();
    g_pDialogueWindow = pWindow;
    g_ActorDialogueHooks = {&CinematicHooks::FirstPlayer, &CinematicHooks::PlayerCinematic,
                            &CinematicHooks::Stop,        &CinematicHooks::HangUp,
                            &CinematicHooks::Priority,    &CinematicHooks::Of,
                            &CinematicHooks::HandleOf};
    TestActor* pActor = SpawnActor("A", {0, 0, 0});
    FakeCinematic strong{SpawnProp("Strong", {0, 0, 0}, 0), 2};
    FakeCinematic weak{SpawnProp("Weak", {0, 0, 0}, 0), 1};
    s_Cinematics[0] = &strong;
    s_Cinematics[1] = &weak;

    // An AI line opens the window with the model's file name as speaker.
    EXPECT_EQ(
        pActor->PlayDialogueById(150001, nullptr, true, 1, nullptr, "Go on?", nullptr, 5, 1.0f), 1);
    EXPECT_EQ(pWindow->m_nOpenId, 36001);
    EXPECT_EQ(pWindow->m_hAIOwner, pActor->m_hObject);
    EXPECT_EQ(pActor->m_bInDialogueWindow, 1);
    ASSERT_FALSE(m_Engine.ClientMessages().empty());
    const std::vector<uint8_t>& open = m_Engine.ClientMessages().back().m_Data;
    EXPECT_NE(std::search(open.begin(), open.end(), "actor", "actor" + 5), open.end());
    // When the advance timer runs out the clients move the open dialogue on.
    pActor->m_DialogueTimer.Start(0.01f);
    m_Engine.RunFrames(1);
    ASSERT_EQ(CountClientMessages(SMSG_DIALOGUE_ADVANCE), 1u);
    EXPECT_FLOAT_EQ(pActor->m_DialogueTimer.m_fDuration, 0.0f);
    pActor->StopDialogue();

    struct WindowCase {
        const char* sCase;
        FakeCinematic* pOwner;     // the scene holding the window
        FakeCinematic* pPlayerIn;  // the scene the player is in
        bool bHangUp;
        FakeCinematic* pCaller;  // the scene asking for the window
        int nResult;
        bool bClosed;
        int nStopsOfPlayerScene;
    } kCases[] = {
        {"weaker caller loses", &strong, nullptr, false, &weak, 0, false, 0},
        {"no caller loses to an owner", &strong, nullptr, false, nullptr, 0, false, 0},
        {"stronger caller wins", &weak, nullptr, false, &strong, 1, true, 0},
        {"a hung-up phone call gives way", &strong, nullptr, true, &weak, 1, true, 0},
        {"the player's other scene is stopped", &strong, &weak, false, &strong, 0, false, 1},
    };
    for (const WindowCase& c : kCases) {
        pWindow->Close();
        pWindow->OpenForCinematic(777, 0, "Owner", "", c.pOwner->hObject, 0);
        s_pPlayerIn = c.pPlayerIn;
        s_bPhoneHungUp = c.bHangUp;
        strong.nStops = weak.nStops = 0;
        auto* pCaller = reinterpret_cast<CinematicTrigger*>(c.pCaller);
        EXPECT_EQ(pActor->PlayDialogueById(20, pCaller, true, 0, "Bob", "", nullptr, 0, 0.0f),
                  c.nResult)
            << c.sCase;
        EXPECT_EQ(pWindow->m_nOpenId != 777, c.bClosed) << c.sCase;
        if (c.pPlayerIn) {
            EXPECT_EQ(c.pPlayerIn->nStops, c.nStopsOfPlayerScene) << c.sCase;
        }
        if (c.nResult == 1 && c.pCaller) {
            EXPECT_EQ(pWindow->m_hCinematicOwner, c.pCaller->hObject) << c.sCase;
        }
        pActor->StopDialogue();
    }
    s_pPlayerIn = nullptr;
    s_bPhoneHungUp = false;
}

}  // namespace
