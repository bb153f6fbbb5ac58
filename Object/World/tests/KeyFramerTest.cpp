// Key-frame keys, key data and the key framer on the stand-in engine.
#include "Framework/VectorOps.h"
#include "Framework/Waveforms.h"
#include "World/Key.h"
#include "World/KeyData.h"
#include "World/KeyFramer.h"
#include "World/tests/DoorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using door_fixture::DoorFixture;

// A key at a position with extra property lines.
std::string KeyText(const std::string& sName, Vector v, const std::string& sProps = "")
{
    char sPos[96];
    std::snprintf(sPos, sizeof sPos, "Pos %g %g %g\n", v.x, v.y, v.z);
    return "object CKey\nName " + sName + "\n" + sPos + sProps + (sProps.empty() ? "" : "\n") +
           "end\n";
}

std::string FramerText(const std::string& sProps)
{
    return "object CKeyFramer\nName KF\n" + sProps + "\nend\n";
}

// A plain object to move.
std::string MovedText(const std::string& sName, Vector v)
{
    char sPos[96];
    std::snprintf(sPos, sizeof sPos, "Pos %g %g %g\n", v.x, v.y, v.z);
    return "object TestReceiver\nName " + sName + "\n" + sPos + "end\n";
}

class KeyFramers : public DoorFixture {
protected:
    void SetUp() override
    {
        DoorFixture::SetUp();
        RegisterTestClasses({&CLASS_RECORD(CKey), &CLASS_RECORD(CKeyFramer)});
    }
    CKeyFramer* Framer(const char* sName = "KF")
    {
        const ObjHandle h = FirstNamed(sName);
        return h ? static_cast<CKeyFramer*>(m_Engine.ObjectOf(h)) : nullptr;
    }
    // Keys K0, K01, K02 at x = 0, 100, 300 (y 300, z 0) with time stamps
    // 0, 2, 3, the object "Box" on the first key and a key framer.
    void StartTimePath(const std::string& sFramerProps)
    {
        StartWorld(KeyText("K0", {0, 300, 0}, "TimeStamp 0") +
                   KeyText("K01", {100, 300, 0}, "TimeStamp 2") +
                   KeyText("K02", {300, 300, 0}, "TimeStamp 3") + MovedText("Box", {0, 300, 0}) +
                   MovedText("Tgt", {50, 300, 400}) +
                   FramerText("ObjectName Box\nBaseKeyName K\nPushObjects 0\n" + sFramerProps));
        m_pKF = Framer();
        ASSERT_NE(m_pKF, nullptr);
        m_hBox = FirstNamed("Box");
    }
    float BoxX() { return Pos(m_hBox).x; }
    bool ConsoleHas(const std::string& sPart) const
    {
        for (const std::string& s : m_Engine.ConsoleLines())
            if (s.find(sPart) != std::string::npos)
                return true;
        return false;
    }
    // Runs frames until the key framer's path time reaches the time.
    void RunToPathTime(float fTime)
    {
        for (int i = 0; i < 1000 && m_pKF->m_fCurTime < fTime - 1e-4f && m_pKF->m_bActive; ++i)
            m_Engine.RunFrame();
    }
    CKeyFramer* m_pKF = nullptr;
    ObjHandle m_hBox = 0;
};

TEST_F(KeyFramers, KeysAreFoundByTheirNumberedNames)
{
    struct Case {
        const char* sStem;
        std::vector<std::string> suffixes;
        int nKeys;
        std::vector<std::string> left;
    } const kCases[] = {
        {"Lift", {"0", "01", "02", "04"}, 3, {"Lift04"}},
        {"Rail", {"0", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10"}, 11, {}},
        {"Gap", {"1", "01"}, 0, {"Gap1", "Gap01"}},
    };
    std::string sWorld = MovedText("Box", {0, 300, 0});
    for (const Case& c : kCases) {
        float x = 0.0f;
        for (const std::string& s : c.suffixes)
            sWorld += KeyText(c.sStem + s, {x += 10.0f, 300, 0}, "TimeStamp 1");
        sWorld += "object CKeyFramer\nName KF" + std::string(c.sStem) +
                  "\nObjectName Box\nBaseKeyName " + c.sStem + "\nend\n";
    }
    StartWorld(sWorld);
    m_Engine.RunFrame();
    for (const Case& c : kCases) {
        CKeyFramer* p = Framer(("KF" + std::string(c.sStem)).c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nKeys, c.nKeys) << c.sStem;
        for (const std::string& s : c.left)
            EXPECT_NE(FirstNamed(s.c_str()), 0u) << s << " stays in the world";
        if (c.nKeys > 0) {
            EXPECT_EQ(FirstNamed((c.sStem + std::string("0")).c_str()), 0u) << "taken keys go";
            EXPECT_FLOAT_EQ(p->m_fEndTime, static_cast<float>(c.nKeys));
        }
    }
}

TEST_F(KeyFramers, KeyDataIsFilledFromTheKey)
{
    StartWorld(KeyText("A0", {100, 50, 0},
                       "MessageName Hello\nBezierNext 10 0 0\n"
                       "BezierPrev 0 0 0.001\nTimeStamp 2\nSoundName s.wav") +
               KeyText("B0", {0, 50, 0}, "MessageTarget Someone\nBezierPrev 0 0 0") +
               KeyText("C0", {0, 50, 0}, "MessageTarget T\nMessageName M"));
    struct Case {
        const char* sKey;
        uint32_t dwFlags;
        bool bPrev, bNext;
    } const kCases[] = {
        {"A0", KEYFLAG_VALID | KEYFLAG_SOUND, true, true},
        {"B0", KEYFLAG_VALID, false, false},
        {"C0", KEYFLAG_VALID | KEYFLAG_MESSAGE, false, false},
    };
    for (const Case& c : kCases) {
        auto* pKey = static_cast<CKey*>(m_Engine.ObjectOf(FirstNamed(c.sKey)));
        ASSERT_NE(pKey, nullptr);
        EXPECT_EQ(m_Engine.GetActivity(pKey->m_hObject), ACTIVITY_ASLEEP) << "keys never update";
        KeyData k;
        k.Init();
        ASSERT_TRUE(k.FillFromKey(pKey));
        EXPECT_EQ(k.m_dwFlags, c.dwFlags) << c.sKey;
        EXPECT_EQ(k.m_bHasBezierPrev != 0, c.bPrev) << c.sKey;
        EXPECT_EQ(k.m_bHasBezierNext != 0, c.bNext) << c.sKey;
        EXPECT_STREQ(m_Engine.GetText(k.m_hstrName), c.sKey);
        if (c.bNext) {
            EXPECT_FLOAT_EQ(k.m_vBezierNext.x, 110.0f);
            EXPECT_FLOAT_EQ(k.m_vBezierNext.y, 50.0f);
            EXPECT_FLOAT_EQ(k.m_fTimeStamp, 2.0f);
        }
        // The stored form gives the record back.
        const MessageHandle hMsg = [&] {
            MessageHandle h = 0;
            m_Engine.Utility()->NewMessage(&h, 1024);
            return h;
        }();
        ASSERT_TRUE(k.Save(hMsg, 0));
        m_Engine.ResetReadPos(hMsg);
        KeyData back;
        back.Init();
        ASSERT_TRUE(back.Load(hMsg, 0));
        EXPECT_EQ(back.m_dwFlags, k.m_dwFlags);
        EXPECT_TRUE(VecEqual(back.m_vBezierNext, k.m_vBezierNext));
        EXPECT_STREQ(m_Engine.GetText(back.m_hstrName), c.sKey);
        m_Engine.ReleaseMessage(hMsg);
        k.Free();
        back.Free();
    }
    // The key's own stored form.
    auto* pKey = static_cast<CKey*>(m_Engine.ObjectOf(FirstNamed("A0")));
    const std::vector<uint8_t> bytes = SaveBlockOf(pKey->m_hObject);
    auto* pOther = static_cast<CKey*>(m_Engine.ObjectOf(FirstNamed("C0")));
    ASSERT_EQ(LoadBlockInto(pOther->m_hObject, bytes), 0u);
    EXPECT_FLOAT_EQ(pOther->m_fTimeStamp, 2.0f);
    EXPECT_EQ(pOther->m_hstrMessageTarget, 0u);
    EXPECT_STREQ(m_Engine.GetText(pOther->m_hstrMessageName), "Hello");
    EXPECT_FLOAT_EQ(pOther->m_vBezierNext.x, 10.0f);
}

TEST_F(KeyFramers, TimeModeFollowsTheKeyTimes)
{
    StartTimePath("StartActive 1");
    m_Engine.RunFrame();
    ASSERT_EQ(m_pKF->m_nKeys, 3);
    EXPECT_FLOAT_EQ(m_pKF->m_pFirstKey->m_pNext->m_fTime, 2.0f);
    EXPECT_FLOAT_EQ(m_pKF->m_pLastKey->m_fTime, 5.0f);
    RunToPathTime(1.0f);
    EXPECT_NEAR(BoxX(), 50.0f, 0.01f) << "half-way to the second key";
    RunToPathTime(3.5f);
    EXPECT_NEAR(BoxX(), 200.0f, 0.01f) << "half-way between the second and third key";
    // The update that passes the last key stops the path and moves nothing.
    float fLast = BoxX();
    while (m_pKF->m_bActive) {
        fLast = BoxX();
        m_Engine.RunFrame();
    }
    EXPECT_EQ(m_pKF->m_bFinished, 1);
    EXPECT_EQ(BoxX(), fLast);
    EXPECT_LT(BoxX(), 300.0f);
    EXPECT_GT(BoxX(), 300.0f - 200.0f / 3.0f * 0.051f);
}

TEST_F(KeyFramers, LoopingAndBackwardPaths)
{
    StartTimePath("StartActive 1\nLooping 1");
    m_Engine.RunFrame();
    RunFor(5.2f);
    EXPECT_TRUE(m_pKF->m_bActive) << "a looping path goes on";
    EXPECT_LT(BoxX(), 30.0f) << "and starts over";
    // Backward from half-way through the second segment.
    RunToPathTime(3.5f);
    Text(0, m_pKF->m_hObject, "BACKWARD");
    EXPECT_EQ(m_pKF->m_pNextKey, m_pKF->m_pFromKey);
    const float x0 = BoxX();
    RunFor(0.5f);
    EXPECT_LT(BoxX(), x0);
    RunFor(2.5f);
    EXPECT_LT(BoxX(), 100.0f) << "back over the second key";
    Text(0, m_pKF->m_hObject, "TOGGLEDIR");
    EXPECT_EQ(m_pKF->m_nDirection, 0);
    // At the segment ends the fraction flips.
    m_pKF->m_nDirection = 0;
    m_pKF->m_fSegFraction = 0.005f;
    m_pKF->SetBackward();
    EXPECT_FLOAT_EQ(m_pKF->m_fSegFraction, 1.0f);
    m_pKF->m_fSegFraction = 0.995f;
    m_pKF->SetForward();
    EXPECT_FLOAT_EQ(m_pKF->m_fSegFraction, 0.0f);
}

TEST_F(KeyFramers, TotalTimeModeKeepsThePathSpeed)
{
    StartWorld(KeyText("K0", {0, 300, 0}) + KeyText("K01", {200, 300, 0}) +
               MovedText("Box", {0, 300, 0}) +
               FramerText("ObjectName Box\nBaseKeyName K\nPushObjects 0\nStartActive 1\n"
                          "TotalPathTime 10\nSine 1"));
    m_pKF = Framer();
    m_hBox = FirstNamed("Box");
    m_Engine.RunFrame();
    EXPECT_FLOAT_EQ(m_pKF->m_fPathLength, 200.0f);
    EXPECT_FLOAT_EQ(m_pKF->m_fPathSpeed, 20.0f);
    EXPECT_EQ(m_pKF->m_nWaveform, WAVE_SINE);
    float fMin = 1e9f, fMax = 0.0f, x = BoxX();
    for (int i = 0; i < 1000 && m_pKF->m_bActive; ++i) {
        m_Engine.RunFrame();
        const float v = (BoxX() - x) / m_Engine.GetFrameSeconds();
        x = BoxX();
        if (BoxX() < 200.0f && v > 0.0f) {
            fMin = std::min(fMin, v);
            fMax = std::max(fMax, v);
        }
    }
    EXPECT_GE(fMin, 2.0f - 0.01f);
    EXPECT_LE(fMax, 22.0f + 0.01f);
    EXPECT_EQ(BoxX(), 200.0f) << "exact arrival";
}

TEST_F(KeyFramers, PathLengthsOfBezierAndEmptySegments)
{
    StartWorld(KeyText("K0", {0, 300, 0}, "BezierNext 0 100 0") +
               KeyText("K01", {200, 300, 0}, "BezierPrev 0 100 0") + KeyText("K02", {200, 300, 0}) +
               MovedText("Box", {0, 300, 0}) +
               FramerText("ObjectName Box\nBaseKeyName K\nPushObjects 0\nStartActive 1\n"
                          "TotalPathTime 4"));
    m_pKF = Framer();
    m_hBox = FirstNamed("Box");
    m_Engine.RunFrame();
    // A fine numeric integral of the same curve.
    const Vector p0{0, 300, 0}, p1{0, 400, 0}, p2{200, 400, 0}, p3{200, 300, 0};
    double fine = 0.0;
    Vector last = p0;
    for (int i = 1; i <= 100000; ++i) {
        const Vector v = BezierPoint(p0, p1, p2, p3, i / 100000.0f);
        fine += VecMag(VecSub(v, last));
        last = v;
    }
    EXPECT_LT(m_pKF->m_fPathLength, fine);
    EXPECT_GT(m_pKF->m_fPathLength, 0.99 * fine);
    // The segment of no length at the end is passed at once.
    for (int i = 0; i < 2000 && m_pKF->m_bActive; ++i)
        m_Engine.RunFrame();
    EXPECT_EQ(m_pKF->m_bFinished, 1);
    EXPECT_EQ(BoxX(), 200.0f);
    EXPECT_TRUE(std::isfinite(Pos(m_hBox).y));
}

TEST_F(KeyFramers, TriggerWordsBeforeAndAfterTheFirstUpdate)
{
    StartTimePath("");
    // The fixture already ran one frame: start over with a fresh framer.
    CKeyFramer kf;
    kf.m_hObject = m_pKF->m_hObject;
    kf.HandleTriggerMsg(0, "ON;PAUSE;GOTO K01;MOVETO K02;TARGET Box;CLEARTARGET;FORWARD");
    EXPECT_EQ(kf.m_bStartActive, 1);
    ASSERT_NE(kf.m_sPendingCmds, nullptr);
    EXPECT_STREQ(kf.m_sPendingCmds, "PAUSE;GOTO K01;MOVETO K02;TARGET Box;CLEARTARGET");
    // An overflowing queue keeps what it holds.
    const std::string sLong = "GOTO " + std::string(200, 'x');
    for (int i = 0; i < 8; ++i)
        kf.HandleTriggerMsg(0, sLong.c_str());
    EXPECT_LE(std::strlen(kf.m_sPendingCmds), 1023u);
    EXPECT_EQ(std::string(kf.m_sPendingCmds).rfind("PAUSE;GOTO K01", 0), 0u);
    EXPECT_TRUE(ConsoleHas("queue of"));
    kf.m_hObject = 0;

    // After the first update.
    Text(0, m_pKF->m_hObject, "ON");
    EXPECT_TRUE(m_pKF->m_bActive);
    Text(0, m_pKF->m_hObject, "PAUSE");
    EXPECT_TRUE(m_pKF->m_bPaused);
    EXPECT_FALSE(m_pKF->m_bActive);
    Text(0, m_pKF->m_hObject, "ON");
    RunFor(0.5f);
    EXPECT_EQ(BoxX(), 0.0f) << "ON while paused moves nothing";
    Text(0, m_pKF->m_hObject, "RESUME");
    RunFor(0.5f);
    EXPECT_GT(BoxX(), 0.0f);
    Text(0, m_pKF->m_hObject, "TARGET Tgt");
    EXPECT_EQ(m_pKF->m_hTarget, FirstNamed("Tgt"));
    Text(0, m_pKF->m_hObject, "CLEARTARGET");
    EXPECT_EQ(m_pKF->m_hTarget, 0u);
    Text(0, m_pKF->m_hObject, "MOVETO K02");
    EXPECT_EQ(m_pKF->m_pDestKey, m_pKF->m_pLastKey);
    Text(0, m_pKF->m_hObject, "GOTO K02");
    EXPECT_TRUE(m_pKF->m_bPaused) << "GOTO into the MOVETO destination pauses";
    EXPECT_EQ(BoxX(), 300.0f);
    EXPECT_EQ(m_pKF->m_pDestKey, m_pKF->m_pLastKey) << "the destination stays";
    Text(0, m_pKF->m_hObject, "GOTO");
    Text(0, m_pKF->m_hObject, "GOTO Nowhere");
    EXPECT_EQ(BoxX(), 300.0f);
}

TEST_F(KeyFramers, OffBeforeTheFirstUpdateLeavesTheKeysInTheWorldUntilOn)
{
    StartWorld(KeyText("K0", {0, 300, 0}, "TimeStamp 0") +
               KeyText("K01", {100, 300, 0}, "TimeStamp 2") + MovedText("Box", {0, 300, 0}));
    CObjectCreateRecord rec = VisibleRecord("KF2", {0, 0, 0});
    BaseClass* p = SpawnFrom("CKeyFramer", &rec, "ObjectName Box;BaseKeyName K;StartActive 1");
    ASSERT_NE(p, nullptr);
    Text(0, p->m_hObject, "OFF");
    RunFor(0.5f);
    EXPECT_NE(FirstNamed("K0"), 0u);
    auto* pFramer = static_cast<CKeyFramer*>(p);
    EXPECT_EQ(pFramer->m_bFirstUpdate, 1);
    // "ON" brings the first update back: the keys are built and it moves.
    Text(0, p->m_hObject, "ON");
    RunFor(0.5f);
    EXPECT_EQ(pFramer->m_bFirstUpdate, 0);
    EXPECT_EQ(FirstNamed("K0"), 0u);
    EXPECT_TRUE(pFramer->m_bActive);
    EXPECT_GT(Pos(FirstNamed("Box")).x, 0.0f);
}

TEST_F(KeyFramers, OrientationBlendTargetAndAlignment)
{
    StartWorld(KeyText("K0", {0, 300, 0}) +
               KeyText("K01", {100, 300, 0}, "Rotation 0 90 0\nTimeStamp 2") +
               MovedText("Box", {0, 300, 0}) + MovedText("Box2", {0, 300, 50}) +
               MovedText("Tgt", {50, 300, 400}) +
               FramerText("ObjectName Box;Box2\nBaseKeyName K\nPushObjects 0\nStartActive 1"));
    m_pKF = Framer();
    m_hBox = FirstNamed("Box");
    const ObjHandle hBox2 = FirstNamed("Box2");
    m_Engine.RunFrame();
    ASSERT_EQ(m_pKF->ObjectCount(), 2u);
    RunToPathTime(1.0f);
    const float t = m_pKF->m_fSegFraction;
    for (int32_t nWave : {WAVE_SINE, WAVE_LINEAR}) {
        m_pKF->m_nRotationWave = nWave;
        m_pKF->m_fCurTime -= m_Engine.GetFrameSeconds();
        m_pKF->Update();
        Rotation want, got;
        m_Engine.BlendRotations(&want, m_pKF->m_pFromKey->m_rRotation, m_pKF->m_pToKey->m_rRotation,
                                GetWaveFunction(nWave)(m_pKF->m_fSegFraction));
        m_Engine.GetOrientation(m_hBox, &got);
        EXPECT_NEAR(got.y, want.y, 1e-5f) << nWave;
        EXPECT_NEAR(got.w, want.w, 1e-5f) << nWave;
    }
    (void)t;
    // Offsets: the second object stays 50 units aside.
    EXPECT_NEAR(Pos(hBox2).z - Pos(m_hBox).z, 50.0f, 1e-3f);
    // Facing a target.
    m_pKF->SetTarget("Tgt");
    m_Engine.RunFrame();
    Rotation r, want;
    m_Engine.GetOrientation(m_hBox, &r);
    Vector d = VecSub(Pos(FirstNamed("Tgt")), Pos(m_hBox));
    VecScaleToLength(d, 1.0f);
    m_Engine.RotationFromDirection(&want, d, nullptr);
    EXPECT_NEAR(r.y, want.y, 1e-4f);
    EXPECT_NEAR(r.w, want.w, 1e-4f);
    // Along the path, with and without an offset: both face +x.
    m_pKF->SetTarget(nullptr);
    m_pKF->m_bAlignToPath = 1;
    m_pKF->m_bIgnoreOffsets = 0;
    m_pKF->m_RotOffsets[0] = m_pKF->m_RotOffsets[1] = Rotation{0, 0, 0, 0};
    m_Engine.RunFrame();
    for (ObjHandle h : {m_hBox, hBox2}) {
        Rotation o;
        m_Engine.GetOrientation(h, &o);
        Vector up, right, fwd;
        m_Engine.RotationAxes(o, &up, &right, &fwd);
        EXPECT_NEAR(fwd.x, 1.0f, 1e-3f) << h;
    }
}

TEST_F(KeyFramers, ObjectsLeavingTakeTheirOffsets)
{
    StartWorld(KeyText("K0", {0, 300, 0}) + KeyText("K01", {100, 300, 0}, "TimeStamp 4") +
               MovedText("A", {0, 300, 10}) + MovedText("B", {0, 300, 20}) +
               MovedText("C", {0, 300, 30}) +
               FramerText("ObjectName A;B;C\nBaseKeyName K\nPushObjects 0\nStartActive 1"));
    m_pKF = Framer();
    m_Engine.RunFrame();
    ASSERT_EQ(m_pKF->ObjectCount(), 3u);
    m_Engine.DeleteObject(FirstNamed("B"));
    RunFor(1.0f);
    ASSERT_EQ(m_pKF->ObjectCount(), 2u);
    EXPECT_NEAR(Pos(FirstNamed("A")).z, 10.0f, 1e-4f);
    EXPECT_NEAR(Pos(FirstNamed("C")).z, 30.0f, 1e-4f);
    m_Engine.DeleteObject(FirstNamed("A"));
    m_Engine.DeleteObject(FirstNamed("C"));
    RunFor(0.2f);
    EXPECT_EQ(m_pKF->m_hObjects, 0u);
    EXPECT_FALSE(m_pKF->m_bActive);
}

TEST_F(KeyFramers, SaveAndLoadMidSegment)
{
    StartTimePath("StartActive 1\nActiveSound hum.wav\nRotationWave LINEAR\nTargetName Tgt");
    m_Engine.RunFrame();
    RunToPathTime(3.0f);
    const ObjHandle hKF = m_pKF->m_hObject;
    SaveObjectsToFile("kf.sav", {hKF, m_hBox, FirstNamed("Tgt")});
    RunFor(1.0f);
    const float fWithout = BoxX();
    RestoreObjectsFromFile("doortest", door_fixture::kDoorWorldHead, "kf.sav");
    m_pKF = Framer();
    m_hBox = FirstNamed("Box");
    ASSERT_NE(m_pKF, nullptr);
    EXPECT_EQ(m_pKF->m_nRotationWave, WAVE_LINEAR);
    EXPECT_TRUE(m_pKF->m_bActive);
    EXPECT_EQ(m_pKF->m_nKeys, 3);
    EXPECT_FALSE(SoundsOf("hum.wav").empty());
    RunFor(1.0f);
    EXPECT_NEAR(BoxX(), fWithout, 0.5f);
    // The target removed after the load is let go.
    ASSERT_NE(m_pKF->m_hTarget, 0u);
    m_Engine.DeleteObject(m_pKF->m_hTarget);
    m_Engine.RunFrame();
    EXPECT_EQ(m_pKF->m_hTarget, 0u);
}

TEST_F(KeyFramers, ASaveBeforeTheFirstUpdateLoads)
{
    StartWorld(KeyText("K0", {0, 300, 0}) + KeyText("K01", {100, 300, 0}, "TimeStamp 1") +
               MovedText("Box", {0, 300, 0}));
    CObjectCreateRecord rec = VisibleRecord("KF", {0, 0, 0});
    BaseClass* p = SpawnFrom("CKeyFramer", &rec, "ObjectName Box;BaseKeyName K");
    ASSERT_NE(p, nullptr);
    SaveObjectsToFile("kf0.sav",
                      {FirstNamed("K0"), FirstNamed("K01"), p->m_hObject, FirstNamed("Box")});
    EXPECT_EQ(FirstNamed("K0"), 0u) << "the save took the keys";
    RestoreObjectsFromFile("doortest", door_fixture::kDoorWorldHead, "kf0.sav");
    m_pKF = Framer();
    ASSERT_NE(m_pKF, nullptr);
    EXPECT_EQ(m_pKF->m_nKeys, 2);
    EXPECT_EQ(m_pKF->ObjectCount(), 1u);
}

TEST_F(KeyFramers, DamagedRecordsAreRefused)
{
    StartTimePath("StartActive 1");
    m_Engine.RunFrame();
    const std::vector<uint8_t> good = SaveBlockOf(m_pKF->m_hObject);
    // Offsets of fields in the block after the base part (none for BaseClass).
    // The queue, references and vectors, floats, the texts Box, K and two empty
    // ones, then ten bytes.
    const size_t nKeysAt = 6 + 34 + 28 + 12 + 10;
    ASSERT_EQ(good[nKeysAt], 3);
    struct Case {
        const char* sWhat;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
    auto many = good;
    many[nKeysAt] = 200;
    cases.push_back({"more keys than bytes", many});
    auto badPos = good;
    // The four positions follow the three records; find them from the end.
    const size_t nObjBlock = 2 + 1 + (12 + 16) + 2 + 4 + 2;
    const size_t nPositions = good.size() - nObjBlock - 4 * 4;
    const float fBad = 7.0f;
    std::memcpy(&badPos[nPositions], &fBad, 4);
    cases.push_back({"a list position beyond the keys", badPos});
    auto longText = good;
    longText[2] = 0xFF;
    longText[3] = 0x07;
    cases.push_back({"a pending text of 2047 characters", longText});
    for (const Case& c : cases) {
        const size_t nKeys = m_pKF->m_nKeys;
        EXPECT_NE(LoadBlockInto(m_pKF->m_hObject, c.bytes), 0u) << c.sWhat;
        EXPECT_EQ(m_pKF->m_nKeys, nKeys) << c.sWhat;
        EXPECT_TRUE(ConsoleHas("damaged key framer record")) << c.sWhat;
    }
    EXPECT_EQ(LoadBlockInto(m_pKF->m_hObject, good), 0u);
}

TEST_F(KeyFramers, AtMost255KeysAreTaken)
{
    std::string sWorld;
    for (int i = 0; i < 256; ++i) {
        char sName[16];
        std::snprintf(sName, sizeof sName, (i >= 1 && i <= 9) ? "K0%d" : "K%d", i);
        sWorld += KeyText(sName, {static_cast<float>(i), 300, 0}, "TimeStamp 0.1");
    }
    StartWorld(sWorld + MovedText("Box", {0, 300, 0}) +
               FramerText("ObjectName Box\nBaseKeyName K"));
    m_pKF = Framer();
    m_Engine.RunFrame();
    EXPECT_EQ(m_pKF->m_nKeys, 255);
    EXPECT_NE(FirstNamed("K255"), 0u);
    EXPECT_TRUE(ConsoleHas("first 255 keys"));
}

class Lifts : public KeyFramers, public ::testing::WithParamInterface<int> {};

// A joined player is solid only once placed at its start point (as the shell
// places it when the client is ready); it then stands on the lift.
TEST_P(Lifts, APlayerOnTheLiftIsCarriedUpAndDown)
{
    const int bPush = GetParam();
    StartWorld("object CStaticWorldModel\nName Lift1\nSolid 1\nVisible 1\nend\n" +
               KeyText("LK0", {230, -5, 230}) + KeyText("LK01", {230, 95, 230}, "TimeStamp 2") +
               KeyText("LK02", {230, -5, 230}, "TimeStamp 2") +
               FramerText("ObjectName Lift1\nBaseKeyName LK\nStartActive 1\nPushObjects " +
                          std::to_string(bPush)));
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    ASSERT_EQ(pPlayer->PlaceAtStart(), 1);
    Vector vDims{};
    m_Engine.GetExtents(pPlayer->m_hObject, &vDims);
    m_Engine.PlaceObject(pPlayer->m_hObject, {230.0f, vDims.y, 230.0f});
    RunFor(2.0f);
    EXPECT_GT(Pos(pPlayer->m_hObject).y, 80.0f)
        << "carried up; lift at " << Pos(FirstNamed("Lift1")).y;
    RunFor(2.0f);
    EXPECT_LT(Pos(pPlayer->m_hObject).y, 40.0f)
        << "and down; lift at " << Pos(FirstNamed("Lift1")).y;
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutPushObjects, Lifts, ::testing::Values(1, 0));

}  // namespace
