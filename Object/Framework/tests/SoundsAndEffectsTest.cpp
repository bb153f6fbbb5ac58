// Sound requests and client effects by name on the in-process engine.
#include "Framework/SoundsAndEffects.h"
#include "Shell/ServerShell.h"
#include "tests/UtilityTestWorld.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace utility_test;

namespace {

// ---------------------------------------------------------------------------
// Sounds

TEST_F(UtilityWorld, SoundRequestsCarryTheirFlagsAndRadii)
{
    BaseClass* pSource = Spawn(Vector{5, 6, 7}, Vector{1, 1, 1});
    const ObjHandle hSource = pSource->m_hObject;
    struct Case {
        const char* sWhat;
        SoundHandle (*play)(ObjHandle);
        uint32_t dwFlags;
        bool bHandle;
        uint8_t nVolume;
        bool bPosition;
    };
    const Case cases[] = {
        {"object, full volume",
         [](ObjHandle h) { return PlaySoundFromObject(h, "a.wav", 500.0f, 2); },
         SOUNDREQ_NOTAMBIENT | SOUNDREQ_ATSOURCE, false, 100, false},
        {"object, volume 99, handle, loop",
         [](ObjHandle h) {
             return PlaySoundFromObject(h, "a.wav", 500.0f, 2, true, true, false, 99);
         },
         SOUNDREQ_NOTAMBIENT | SOUNDREQ_ATSOURCE | SOUNDREQ_LOOP | SOUNDREQ_GETHANDLE |
             SOUNDREQ_VOLUME,
         true, 99, false},
        {"object, attached, time option",
         [](ObjHandle h) {
             return PlaySoundFromObject(h, "a.wav", 500.0f, 2, false, true, true, 100, 0, true);
         },
         SOUNDREQ_NOTAMBIENT | SOUNDREQ_ATTACHED | SOUNDREQ_GETHANDLE | SOUNDREQ_TIME, true, 100,
         true},
        {"position",
         [](ObjHandle) {
             return PlaySoundFromPos(Vector{5, 6, 7}, "a.wav", 500.0f, 2, false, true);
         },
         SOUNDREQ_NOTAMBIENT | SOUNDREQ_GETHANDLE, true, 100, true},
        {"local, volume 0",
         [](ObjHandle) { return PlaySoundLocal("a.wav", 500.0f, 2, SOUNDREQ_GETHANDLE, 0); },
         SOUNDREQ_GETHANDLE | SOUNDREQ_VOLUME, true, 0, false},
        {"local, volume above 100",
         [](ObjHandle) { return PlaySoundLocal("a.wav", 500.0f, 2, 0, 250); }, 0, false, 100,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const size_t nBefore = m_Engine.Sounds().size();
        const SoundHandle hSound = c.play(hSource);
        ASSERT_EQ(m_Engine.Sounds().size(), nBefore + 1);
        const CSoundRequest& req = m_Engine.Sounds().back().m_Request;
        EXPECT_EQ(req.m_dwFlags, c.dwFlags);
        EXPECT_STREQ(req.m_sFile, "a.wav");
        EXPECT_EQ(req.m_nPriority, 2);
        EXPECT_FLOAT_EQ(req.m_fOuterRadius, 500.0f);
        EXPECT_FLOAT_EQ(req.m_fInnerRadius, 50.0f);
        EXPECT_EQ(req.m_nVolume, c.nVolume);
        EXPECT_EQ(hSound, c.bHandle ? m_Engine.Sounds().back().m_hSound : 0u);
        if (c.bHandle) {
            EXPECT_NE(hSound, 0u);
        }
        EXPECT_EQ(req.m_vPosition.x, c.bPosition ? 5.0f : 0.0f);
        EXPECT_EQ(req.m_vPosition.z, c.bPosition ? 7.0f : 0.0f);
    }

    // No file: nothing started.
    const size_t nBefore = m_Engine.Sounds().size();
    EXPECT_EQ(PlaySoundFromObject(hSource, nullptr, 500.0f, 2, false, true), 0u);
    EXPECT_EQ(PlaySoundFromPos(Vector{}, nullptr, 500.0f, 2, false, true), 0u);
    EXPECT_EQ(PlaySoundLocal(nullptr, 500.0f, 2, SOUNDREQ_GETHANDLE), 0u);
    EXPECT_EQ(m_Engine.Sounds().size(), nBefore);

    // A file name longer than the record holds is cut to 259 characters.
    const std::string sLong(400, 'x');
    PlaySoundLocal(sLong.c_str(), 100.0f, 1, 0);
    EXPECT_EQ(std::strlen(m_Engine.Sounds().back().m_Request.m_sFile), 259u);
}

// ---------------------------------------------------------------------------
// Client effects

TEST(ClientFxIdTest, CountsOnAndWrapsToOne)
{
    uint32_t nCounter = 41;
    EXPECT_EQ(TakeClientFxId(&nCounter), 41u);
    EXPECT_EQ(TakeClientFxId(&nCounter), 42u);
    nCounter = 0xFFFFFFFFu;
    EXPECT_EQ(TakeClientFxId(&nCounter), 0xFFFFFFFFu);
    EXPECT_EQ(TakeClientFxId(&nCounter), 1u);
}

TEST_F(UtilityWorld, ClientEffectsByNameWriteTheirFields)
{
    BaseClass* pObject = Spawn(Vector{1, 2, 3}, Vector{1, 1, 1});
    std::vector<std::pair<uint32_t, uint32_t>> ids;  // (id returned, id sent)
    {
        CServerShell shell(&m_Engine);
        ASSERT_EQ(g_pServerShell, &shell);
        shell.m_nNextClientFxId = 41;
        m_Engine.ClearCaptures();
        const uint32_t nFirst = CreateClientFXOnObject(pObject->m_hObject, "ShieldHit", 2);
        const uint32_t nSecond = CreateClientFXAtPos(Vector{7, 8, 9}, "Vanish", 1);
        EXPECT_EQ(nFirst, 41u);
        EXPECT_EQ(nSecond, 42u);
        // The counter is the shell's, shared with every other effect sender.
        EXPECT_EQ(NextClientFxId(), 43u);
        shell.m_nNextClientFxId = -1;
        EXPECT_EQ(NextClientFxId(), 0xFFFFFFFFu);
        EXPECT_EQ(NextClientFxId(), 1u);
    }
    // Without a shell there is no counter: the id is 0, the name plain text.
    EXPECT_EQ(CreateClientFXAtPos(Vector{7, 8, 9}, "Vanish", 1), 0u);

    const auto& effects = m_Engine.EffectMessages();
    ASSERT_EQ(effects.size(), 3u);
    struct Expect {
        Vector vPos;
        const char* sName;
        uint32_t nId, dwFlags;
        ObjHandle hObject;  // 0: none written
    };
    const Expect expect[] = {{{1, 2, 3}, "ShieldHit", 41, 2, pObject->m_hObject},
                             {{7, 8, 9}, "Vanish", 42, 1, 0},
                             {{7, 8, 9}, "Vanish", 0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(effects[i].m_Kind, engine::CapturedMessage::Kind::PointEffect);
        EXPECT_EQ(effects[i].m_vPos.y, expect[i].vPos.y);
        // Read the payload back through the engine's own reader.
        MessageHandle hRead = 0;
        ASSERT_EQ(m_Engine.Utility()->NewMessage(&hRead, 1024), 0u);
        m_Engine.WriteData(hRead, effects[i].m_Data.data(),
                           static_cast<uint32_t>(effects[i].m_Data.size()));
        m_Engine.ResetReadPos(hRead);
        EXPECT_EQ(m_Engine.ReadByte(hRead), SFX_CLIENTFX_BYNAME);
        EXPECT_EQ(m_Engine.ReadDWord(hRead), expect[i].nId);
        char sName[64];
        m_Engine.ReadString(hRead, sName, sizeof(sName));
        EXPECT_STREQ(sName, expect[i].sName);
        EXPECT_EQ(m_Engine.ReadDWord(hRead), expect[i].dwFlags);
        Vector vPos;
        m_Engine.ReadVector(hRead, &vPos);
        EXPECT_EQ(vPos.x, expect[i].vPos.x);
        EXPECT_EQ(vPos.z, expect[i].vPos.z);
        if (expect[i].hObject) {
            EXPECT_EQ(m_Engine.ReadObject(hRead), expect[i].hObject);
        }
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(hRead), 0u);
        m_Engine.ReleaseMessage(hRead);
    }
}

}  // namespace
