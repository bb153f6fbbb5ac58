// Sound objects and sound sets: the request flags, trigger words, the held
// handle, the random object's picks and pauses, saves, and the sound
// manager's operations.
#include "Level/SoundMgr.h"
#include "Level/tests/EffectsFixture.h"

#include <runtime/CrtRandom.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using effects_test::EffectsWorld;

class SoundFXTest : public EffectsWorld {
protected:
    // Sounds the engine started for the file, oldest first.
    std::vector<engine::SoundRecord> SoundsOf(const std::string& sFile) const
    {
        std::vector<engine::SoundRecord> out;
        for (const auto& s : m_Engine.Sounds()) {
            if (sFile == s.m_Request.m_sFile)
                out.push_back(s);
        }
        return out;
    }
};

TEST_F(SoundFXTest, RequestFlagsByProperties)
{
    struct Case {
        const char* sProps;
        uint32_t dwFlags;
    };
    constexpr uint32_t kBase = SOUNDREQ_GETHANDLE | SOUNDREQ_TIME;
    const Case cases[] = {
        {"Loop 1;Ambient 1;Volume 100;PitchShift 1", kBase | SOUNDREQ_LOOP | SOUNDREQ_AMBIENT},
        {"Loop 0;Ambient 0;Volume 100;PitchShift 1", kBase | SOUNDREQ_NOTAMBIENT},
        {"Loop 1;Ambient 1;Volume 99;PitchShift 1",
         kBase | SOUNDREQ_LOOP | SOUNDREQ_AMBIENT | SOUNDREQ_VOLUME},
        {"Loop 1;Ambient 0;Volume 100;PitchShift 1.5",
         kBase | SOUNDREQ_LOOP | SOUNDREQ_NOTAMBIENT | SOUNDREQ_PITCH},
        {"Loop 1;Ambient 1;LocalOverride 1;Volume 100;PitchShift 1", kBase | SOUNDREQ_LOOP},
        {"Loop 1;Ambient 0;LocalOverride 1;Volume 300;PitchShift 1", kBase | SOUNDREQ_LOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProps);
        const std::string sProps =
            std::string("Sound hum.wav;Priority 3;OuterRadius 400;") + "InnerRadius 50;" + c.sProps;
        const ObjHandle h = Make("CSoundFX", "Hum", sProps.c_str())->m_hObject;
        m_Engine.RunFrame();
        const auto started = SoundsOf("hum.wav");
        ASSERT_FALSE(started.empty());
        const CSoundRequest& r = started.back().m_Request;
        EXPECT_EQ(r.m_dwFlags, c.dwFlags);
        EXPECT_EQ(r.m_nPriority, 3);
        EXPECT_EQ(r.m_fOuterRadius, 400.0f);
        EXPECT_EQ(r.m_fInnerRadius, 50.0f);
        EXPECT_EQ(r.m_vPosition.x, 200.0f);
        if (c.dwFlags & SOUNDREQ_VOLUME) {
            EXPECT_EQ(r.m_nVolume, 99);
        }
        if (c.dwFlags & SOUNDREQ_PITCH) {
            EXPECT_EQ(r.m_fPitch, 1.5f);
        }
        m_Engine.DeleteObject(h);
        m_Engine.RunFrame();
        // The destructor stops what plays.
        EXPECT_TRUE(m_Engine.SoundFinished(started.back().m_hSound));
    }
}

TEST_F(SoundFXTest, OnRestartsAndTheStaleHandleOfAStartedOneShot)
{
    m_Engine.SetSoundLength("bell.wav", 0.5f);
    auto* pLoop = MakeAs<CSoundFX>("CSoundFX", "Loop", "Sound hum.wav;Loop 1");
    auto* pBell = MakeAs<CSoundFX>("CSoundFX", "Bell", "Sound bell.wav;Loop 0;StartOn 1");
    m_Engine.RunFrame();
    const SoundHandle hFirst = pLoop->m_hSound;
    ASSERT_NE(hFirst, 0u);
    Trigger(pLoop->m_hObject, "on");
    EXPECT_NE(pLoop->m_hSound, hFirst);
    EXPECT_TRUE(m_Engine.SoundFinished(hFirst));
    EXPECT_EQ(SoundsOf("hum.wav").size(), 2u);

    // The first update dropped the bell's end update: it keeps its handle
    // after the sound ended; the first TOGGLE only forgets it, the second
    // plays again.
    RunUntil(m_Engine.GetGameTime() + 1.0f);
    const SoundHandle hBell = pBell->m_hSound;
    EXPECT_NE(hBell, 0u);
    EXPECT_TRUE(m_Engine.SoundFinished(hBell));
    Trigger(pBell->m_hObject, "TOGGLE");
    EXPECT_EQ(pBell->m_hSound, 0u);
    EXPECT_EQ(SoundsOf("bell.wav").size(), 1u);
    Trigger(pBell->m_hObject, "TOGGLE");
    EXPECT_NE(pBell->m_hSound, 0u);
    EXPECT_EQ(SoundsOf("bell.wav").size(), 2u);
    // Started by a trigger, the one-shot lets its handle go at its end.
    RunUntil(m_Engine.GetGameTime() + 0.6f);
    EXPECT_EQ(pBell->m_hSound, 0u);

    Trigger(pLoop->m_hObject, "OFF");
    EXPECT_EQ(pLoop->m_hSound, 0u);
}

TEST_F(SoundFXTest, RandomPicksAmongTheFirstFilesAndWaitsExactly)
{
    m_Engine.SetSoundLength("a.wav", 1.0f);
    m_Engine.SetSoundLength("b.wav", 1.0f);
    auto* p =
        MakeAs<CRandomSoundFX>("CRandomSoundFX", "Random",
                               "SoundFile1 a.wav;SoundFile2 b.wav;SoundFile3 \"\";SoundFile4 c.wav;"
                               "MinWaitTime 2;MaxWaitTime 2;Loop 0");
    EXPECT_EQ(p->m_nSoundFiles, 2);
    RunUntil(20.0f);
    std::vector<float> starts;
    std::set<std::string> files;
    for (const auto& s : m_Engine.Sounds()) {
        starts.push_back(s.m_fStartTime);
        files.insert(s.m_Request.m_sFile);
    }
    ASSERT_GE(starts.size(), 5u);
    EXPECT_TRUE(files.count("c.wav") == 0);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], 3.0f, 0.051f);  // 1 s of sound, 2 s of silence
}

TEST_F(SoundFXTest, RandomWithoutFilesNeverPlaysAndKeepsCyclingPastAnEmptyPick)
{
    Make("CRandomSoundFX", "Silent", "MinWaitTime 0.1;MaxWaitTime 0.1");
    // Only SoundFile2 is given: the count is 2, index 0 is empty.
    auto* pGap = MakeAs<CRandomSoundFX>("CRandomSoundFX", "Gap",
                                        "SoundFile2 b.wav;MinWaitTime 0.2;MaxWaitTime 0.2;Loop 0");
    EXPECT_EQ(pGap->m_nSoundFiles, 1);
    auto* pHole = MakeAs<CRandomSoundFX>("CRandomSoundFX", "Hole",
                                         "SoundFile1 a.wav;MinWaitTime 0.2;MaxWaitTime 0.2;Loop 0");
    pHole->m_sSoundFiles[0] = "";
    pHole->m_sSoundFiles[1] = "b.wav";
    pHole->m_nSoundFiles = 2;
    RunUntil(10.0f);
    EXPECT_TRUE(SoundsOf("a.wav").empty());
    // The hole's picks of index 0 play nothing, yet it keeps drawing.
    EXPECT_GE(SoundsOf("b.wav").size(), 3u);
}

TEST_F(SoundFXTest, OffStopsOnlyTheCurrentPick)
{
    m_Engine.SetSoundLength("a.wav", 1.0f);
    auto* p = MakeAs<CRandomSoundFX>("CRandomSoundFX", "Random",
                                     "SoundFile1 a.wav;MinWaitTime 1;MaxWaitTime 1;Loop 0");
    RunUntil(1.2f);
    ASSERT_NE(p->m_hSound, 0u);
    Trigger(p->m_hObject, "OFF");
    EXPECT_EQ(p->m_hSound, 0u);
    RunUntil(4.0f);
    EXPECT_EQ(SoundsOf("a.wav").size(), 2u);
}

TEST_F(SoundFXTest, SaveAndLoadOfBoth)
{
    auto* pLoop = MakeAs<CSoundFX>(
        "CSoundFX", "Loop",
        "Sound hum.wav;Loop 1;Volume 50;PitchShift 0.5;LocalOverride 1;OuterRadius 300");
    auto* pRandom = MakeAs<CRandomSoundFX>(
        "CRandomSoundFX", "Random",
        "SoundFile1 a.wav;SoundFile2 b.wav;Loop 1;MinWaitTime 0.1;MaxWaitTime 0.1");
    RunUntil(0.5f);
    ASSERT_NE(pLoop->m_hSound, 0u);
    ASSERT_NE(pRandom->m_hSound, 0u);
    const size_t nBefore = m_Engine.Sounds().size();
    SaveAndRestore({pLoop->m_hObject, pRandom->m_hObject});
    auto* pLoop2 = static_cast<CSoundFX*>(m_Engine.ObjectOf(FirstNamed("Loop")));
    auto* pRandom2 = static_cast<CRandomSoundFX*>(m_Engine.ObjectOf(FirstNamed("Random")));
    ASSERT_NE(pLoop2, nullptr);
    ASSERT_NE(pRandom2, nullptr);
    EXPECT_EQ(pLoop2->m_Settings.m_nVolume, 50);
    EXPECT_EQ(pLoop2->m_Settings.m_fPitchShift, 0.5f);
    EXPECT_EQ(pLoop2->m_Settings.m_bLocalOverride, 1);
    EXPECT_EQ(pLoop2->m_Settings.m_fOuterRadius, 300.0f);
    EXPECT_NE(pLoop2->m_hSound, 0u);  // a looping sound plays again
    EXPECT_EQ(pRandom2->m_nSoundFiles, 2);
    EXPECT_EQ(std::string(pRandom2->m_sSoundFiles[1]), "b.wav");
    EXPECT_NE(pRandom2->m_hSound, 0u);  // a new pick
    EXPECT_EQ(m_Engine.Sounds().size(), nBefore + 2);
}

TEST_F(SoundFXTest, SoundSetsPickVariantsAndBuildBothRequests)
{
    const std::string sButes =
        "[Foot]\nstep0 = \"s0.wav\"\nstep1 = \"s1.wav\"\nstep2 = \"s2.wav\"\n"
        "[Gap]\nstep1 = \"g1.wav\"\nstep2 = \"g2.wav\"\n"
        "[Paths]\nvoice = \"sounds/voice/\"\n";
    shell_test::WriteText(DeployDir() / "run" / "SoundSets.txt", sButes);
    {
        CSoundMgr mgr;
        ASSERT_TRUE(mgr.Init("SoundSets.txt"));
        EXPECT_EQ(g_pSoundMgr, &mgr);
        crt::SeedRandom(7);
        std::set<std::string> picked;
        for (int i = 0; i < 30; ++i)
            picked.insert(std::string(mgr.GetRandomSound("Foot", "step")));
        EXPECT_EQ(picked, (std::set<std::string>{"s0.wav", "s1.wav", "s2.wav"}));
        EXPECT_TRUE(mgr.GetRandomSound("Gap", "step").IsEmpty());
        EXPECT_EQ(std::string(mgr.GetSound("Foot", "step1")), "s1.wav");
        EXPECT_TRUE(mgr.GetSound(nullptr, "step1").IsEmpty());
        EXPECT_TRUE(mgr.GetNumberedSoundPath(999, "voice").IsEmpty());
        EXPECT_EQ(std::string(mgr.GetNumberedSoundPath(1000, "voice")), "sounds/voice/1000.wav");

        const ObjHandle hSource = MakeTarget("Source");
        const SoundHandle hOn =
            mgr.PlaySoundOnObject(hSource, "on.wav", 800.0f, 2, SOUNDREQ_GETHANDLE, 40);
        EXPECT_NE(hOn, 0u);
        const SoundHandle hAttached =
            mgr.PlaySoundOnObject(hSource, "att.wav", 800.0f, 2, SOUNDREQ_ATTACHED, 100);
        (void)hAttached;
        mgr.PlaySoundAtPos(Vector{1.0f, 2.0f, 3.0f}, "pos.wav", 100.0f, 0, 0, 100);
        EXPECT_EQ(mgr.PlaySoundOnObject(0, "x.wav", 1.0f, 0, 0, 100), 0u);
        const CSoundRequest on = SoundsOf("on.wav").at(0).m_Request;
        EXPECT_EQ(on.m_dwFlags, SOUNDREQ_GETHANDLE | SOUNDREQ_BIT8 | SOUNDREQ_ATSOURCE |
                                    SOUNDREQ_NOTAMBIENT | SOUNDREQ_VOLUME);
        EXPECT_EQ(on.m_fInnerRadius, 200.0f);
        EXPECT_EQ(on.m_hObject, hSource);
        EXPECT_EQ(SoundsOf("att.wav").at(0).m_Request.m_dwFlags,
                  SOUNDREQ_ATTACHED | SOUNDREQ_BIT8 | SOUNDREQ_ATSOURCE);
        const CSoundRequest pos = SoundsOf("pos.wav").at(0).m_Request;
        EXPECT_EQ(pos.m_dwFlags, SOUNDREQ_BIT8 | SOUNDREQ_NOTAMBIENT);
        EXPECT_EQ(pos.m_vPosition.z, 3.0f);

        mgr.CacheSounds("Foot", "step");
        size_t nPreloads = 0;
        for (const auto& p : m_Engine.Preloads())
            nPreloads += p.m_nType == 3 && p.m_sFile.size() == 6 && p.m_sFile[0] == 's';
        EXPECT_EQ(nPreloads, 3u);
    }
    EXPECT_EQ(g_pSoundMgr, nullptr);
    CSoundMgr missing;
    EXPECT_FALSE(missing.Init("NoSuchFile.txt"));
    EXPECT_FALSE(missing.Init(nullptr));
}

}  // namespace
