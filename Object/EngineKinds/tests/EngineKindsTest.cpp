// The engine's standard object kinds, made from a small world file and by
// code on the stand-in engine with the module linked in.
#include "tests/EngineTestWorld.h"
#include "EngineKinds/Light.h"
#include "EngineKinds/Sky.h"
#include "EngineKinds/Sound.h"
#include "EngineKinds/Sprite.h"
#include "EngineKinds/WorldModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The record as a kind's engine entry left it at precreate.
CObjectCreateRecord s_CapturedRecord{};

template <ClassEngineMsgFn Entry>
uint32_t CaptureAfter(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = Entry(pObject, msgId, pData, fData);
    if (msgId == ENGMSG_PRECREATE && pData)
        s_CapturedRecord = *static_cast<CObjectCreateRecord*>(pData);
    return nResult;
}

// Probes that run the real entries of a kind; the engine knows them under
// their own names.
class ContainerProbe : public Container {};
class WorldModelProbe : public WorldModel {};

}  // namespace

BEGIN_PROPERTIES(ContainerProbe)
PropLongInt("ContainerCode"), END_PROPERTIES
    REGISTER_CLASS(ContainerProbe, Container, 0, CaptureAfter<ContainerEngineMessage>,
                   CommonObjectMessage) NO_PROPERTIES(WorldModelProbe)
        REGISTER_CLASS(WorldModelProbe, WorldModel, 0, CaptureAfter<WorldModelEngineMessage>,
                       CommonObjectMessage)

            namespace
{

    const char kWorld[] =
        "bounds -1000 -1000 -1000 1000 1000 1000\n"
        "box -1000 -10 -1000 1000 0 1000\n"
        "brush Door01 -10 0 -10 10 100 10\n"
        "object Model\nName M1\nPos 1 2 3\nFilename models/m1.abc\nSkin skins/m1.dtx\nFlags "
        "1\nend\n"
        "object WorldModel\nName Door01\nend\n"
        "object Container\nName Water1\nFlags 0\nContainerCode 7\nend\n"
        "object ContainerProbe\nName Water2\nContainerCode 70000\nend\n"
        "object Sprite\nName Spr1\nColor 255 0 128\nAlpha 0.5\nScale 2 3 4\nend\n"
        "object Sound\nName Snd1\nPos 5 6 7\nFilename sounds/amb.wav\nVolume 80\nAmbient "
        "0\nPriority 3\nend\n"
        "object FogSphere\nName Fog1\nLightRadius 450\nend\n"
        "object DemoSkyWorldModel\nName Sky1\nSkyDims 0 100 100\nIndex 2\nend\n"
        "object DemoSkyWorldModel\nName Sky2\nPos 10 0 0\nSkyDims 100 200 300\nInnerPercentX "
        "0.5\nIndex 1\nend\n"
        "object SkyPointer\nName Ptr1\nSkyObjectName Target1\nIndex 4\nSkyDims 10 10 10\nend\n"
        "object Model\nName Target1\nFlags 0\nend\n"
        "object SkyPointer\nName Ptr2\nSkyObjectName Nobody\nIndex 6\nend\n"
        "object StartPoint\nName Start1\nend\n"
        "object Light\nName Lamp1\nLightRadius 200\nend\n";

    class EngineKindsTest : public engine_test::ModuleWorld {
    protected:
        void LoadWorld()
        {
            ASSERT_NO_FATAL_FAILURE(StartWorldText("kinds", kWorld));
            m_Engine.RunFrames(3);
        }

        // The one live object of that name, or 0.
        ObjHandle Named(const char* sName)
        {
            const ObjListHandle hList = m_Engine.ListObjectsNamed(sName);
            const ObjHandle hObject =
                m_Engine.GetObjectListCount(hList) == 1 ? m_Engine.GetObjectListItem(hList, 0) : 0;
            m_Engine.FreeObjectList(hList);
            return hObject;
        }

        static CObjectCreateRecord Cleared()
        {
            CObjectCreateRecord record;
            ClearCreateRecord(&record);
            return record;
        }

        BaseClass* Spawn(const char* sClass, CObjectCreateRecord record,
                         const char* sProps = nullptr)
        {
            return SpawnFrom(sClass, &record, sProps);
        }
    };

    TEST_F(EngineKindsTest, WorldFileObjectsGetTheirKinds)
    {
        LoadWorld();

        const ObjHandle hModel = Named("M1");
        ASSERT_NE(hModel, 0u);
        EXPECT_EQ(m_Engine.Utility()->GetObjectType(hModel), OBJTYPE_MODEL);
        char sModel[260], sSkin[260];
        m_Engine.GetModelFiles(hModel, sModel, sizeof(sModel), sSkin, sizeof(sSkin));
        EXPECT_STREQ(sModel, "models/m1.abc");
        EXPECT_STREQ(sSkin, "skins/m1.dtx");

        // A world model and a volume find their brush by their own name.
        const ObjHandle hDoor = Named("Door01");
        ASSERT_NE(hDoor, 0u);
        EXPECT_EQ(m_Engine.Utility()->GetObjectType(hDoor), OBJTYPE_WORLDMODEL);
        m_Engine.GetModelFiles(hDoor, sModel, sizeof(sModel), sSkin, sizeof(sSkin));
        EXPECT_STREQ(sModel, "Door01");

        // "Flags 0" does not take a volume's container flag away.
        const ObjHandle hWater = Named("Water1");
        ASSERT_NE(hWater, 0u);
        EXPECT_EQ(m_Engine.Utility()->GetObjectType(hWater), OBJTYPE_CONTAINER);
        EXPECT_EQ(m_Engine.GetObjFlags(hWater), OBJFLAG_CONTAINER);

        const ObjHandle hStart = Named("Start1");
        ASSERT_NE(hStart, 0u);
        EXPECT_EQ(m_Engine.Utility()->GetObjectType(hStart), OBJTYPE_PLAIN);
        EXPECT_NE(Named("Lamp1"), 0u);
    }

    TEST_F(EngineKindsTest, ContainerCodeKeepsTheLow16Bits)
    {
        LoadWorld();
        // Water2 is the last container created from the file.
        EXPECT_EQ(s_CapturedRecord.m_nContainerCode, static_cast<int16_t>(70000 & 0xFFFF));
        EXPECT_STREQ(s_CapturedRecord.m_sFilename, "Water2");
        EXPECT_EQ(s_CapturedRecord.m_nObjectType, OBJTYPE_CONTAINER);
        EXPECT_NE(s_CapturedRecord.m_dwFlags & OBJFLAG_CONTAINER, 0u);

        // Made by code: no properties read, the creator's values stay.
        CObjectCreateRecord record = Cleared();
        record.m_nContainerCode = 5;
        CopyRecordText(record.m_sFilename, "Pool");
        ASSERT_NE(Spawn("ContainerProbe", record), nullptr);
        EXPECT_EQ(s_CapturedRecord.m_nContainerCode, 5);
        EXPECT_STREQ(s_CapturedRecord.m_sFilename, "Pool");
    }

    TEST_F(EngineKindsTest, WorldModelFromAPropertyStringKeepsItsFile)
    {
        CObjectCreateRecord record = Cleared();
        CopyRecordText(record.m_sFilename, "Brush7");
        ASSERT_NE(Spawn("WorldModelProbe", record, "Name Other"), nullptr);
        EXPECT_STREQ(s_CapturedRecord.m_sFilename, "Brush7");
        EXPECT_STREQ(s_CapturedRecord.m_sName, "Other");
        EXPECT_EQ(s_CapturedRecord.m_nObjectType, OBJTYPE_WORLDMODEL);
    }

    TEST_F(EngineKindsTest, SpriteColourAlphaAndScale)
    {
        LoadWorld();
        const ObjHandle hSprite = Named("Spr1");
        ASSERT_NE(hSprite, 0u);
        EXPECT_EQ(m_Engine.Utility()->GetObjectType(hSprite), OBJTYPE_SPRITE);
        float r = -1, g = -1, b = -1, a = -1;
        m_Engine.GetColor(hSprite, &r, &g, &b, &a);
        EXPECT_FLOAT_EQ(r, 1.0f);
        EXPECT_FLOAT_EQ(g, 0.0f);
        EXPECT_NEAR(b, 0.502f, 0.001f);
        EXPECT_FLOAT_EQ(a, 127.0f / 255.0f);
        Vector vScale;
        m_Engine.GetScale(hSprite, &vScale);
        EXPECT_EQ(vScale.x, 2.0f);
        EXPECT_EQ(vScale.z, 4.0f);

        // Out-of-range values are held at the ends instead of wrapping.
        auto* pSprite =
            static_cast<Sprite*>(Spawn("Sprite", Cleared(), "Color 300 -5 255;Alpha 2"));
        ASSERT_NE(pSprite, nullptr);
        EXPECT_EQ(pSprite->m_nRed, 255);
        EXPECT_EQ(pSprite->m_nGreen, 0);
        EXPECT_EQ(pSprite->m_nAlpha, 255);

        // Made by code: cleared colour, the creator's scale.
        CObjectCreateRecord record = Cleared();
        record.m_vScale = Vector{5.0f, 5.0f, 5.0f};
        BaseClass* pCoded = Spawn("Sprite", record);
        ASSERT_NE(pCoded, nullptr);
        m_Engine.GetScale(pCoded->m_hObject, &vScale);
        EXPECT_EQ(vScale.y, 5.0f);
        EXPECT_EQ(static_cast<Sprite*>(pCoded)->m_nAlpha, 0);
    }

    TEST_F(EngineKindsTest, SoundStartsItsLoopAndLeaves)
    {
        LoadWorld();
        EXPECT_EQ(Named("Snd1"), 0u);  // gone after its first update
        ASSERT_EQ(m_Engine.Sounds().size(), 1u);
        const CSoundRequest& request = m_Engine.Sounds()[0].m_Request;
        EXPECT_EQ(request.m_dwFlags, SOUNDREQ_LOOP | SOUNDREQ_NOTAMBIENT | SOUNDREQ_VOLUME);
        EXPECT_EQ(request.m_nVolume, 80);
        EXPECT_STREQ(request.m_sFile, "sounds/amb.wav");
        EXPECT_EQ(request.m_hObject, 0u);
        EXPECT_EQ(request.m_nPriority, 3);
        EXPECT_EQ(request.m_fOuterRadius, 100.0f);
        EXPECT_EQ(request.m_fInnerRadius, 10.0f);
        EXPECT_EQ(request.m_vPosition.x, 5.0f);
        EXPECT_EQ(request.m_vPosition.z, 7.0f);
    }

    TEST_F(EngineKindsTest, SoundRequestFlagsFollowVolumeAndAmbience)
    {
        struct Case {
            const char* m_sProps;  // null = made by code
            uint32_t m_dwFlags;
            uint8_t m_nVolume;
            float m_fOuter;
        };
        const Case kCases[] = {
            {"Filename a.wav;Volume 100", SOUNDREQ_LOOP | SOUNDREQ_AMBIENT, 0, 100.0f},
            {"Filename a.wav;Volume 80", SOUNDREQ_LOOP | SOUNDREQ_AMBIENT | SOUNDREQ_VOLUME, 80,
             100.0f},
            {"Filename a.wav;Ambient 0;OuterRadius 500", SOUNDREQ_LOOP | SOUNDREQ_NOTAMBIENT, 0,
             500.0f},
            {"Filename a.wav;Volume 300", SOUNDREQ_LOOP | SOUNDREQ_AMBIENT, 0,
             100.0f},  // held at 255: no volume
            {"Filename a.wav;Volume -4", SOUNDREQ_LOOP | SOUNDREQ_AMBIENT | SOUNDREQ_VOLUME, 0,
             100.0f},
            {"Filename a.wav;Priority 9;InnerRadius 2", SOUNDREQ_LOOP | SOUNDREQ_AMBIENT, 0,
             100.0f},
        };
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.m_sProps);
            const size_t nBefore = m_Engine.Sounds().size();
            const size_t nLiveBefore = m_Engine.LiveObjectCount();
            // It removes itself at its first update, inside the spawn, so the
            // engine hands back no object.
            EXPECT_EQ(Spawn("Sound", Cleared(), c.m_sProps), nullptr);
            EXPECT_EQ(m_Engine.LiveObjectCount(), nLiveBefore);
            ASSERT_EQ(m_Engine.Sounds().size(), nBefore + 1);
            const CSoundRequest& request = m_Engine.Sounds().back().m_Request;
            EXPECT_EQ(request.m_dwFlags, c.m_dwFlags);
            EXPECT_EQ(request.m_nVolume, c.m_nVolume);
            EXPECT_EQ(request.m_fOuterRadius, c.m_fOuter);
            EXPECT_STREQ(request.m_sFile, "a.wav");
        }

        // A file name longer than 100 characters is cut to 100.
        const std::string sLong(150, 'f');
        Spawn("Sound", Cleared(), ("Filename " + sLong).c_str());
        EXPECT_EQ(std::string(m_Engine.Sounds().back().m_Request.m_sFile), sLong.substr(0, 100));
    }

    TEST_F(EngineKindsTest, SoundMadeByCodeTakesTheDefaults)
    {
        // Read nothing, even while level properties would be readable.
        Sound sound;
        CObjectCreateRecord record = Cleared();
        record.m_nObjectType = OBJTYPE_MODEL;
        SoundEngineMessage(&sound, ENGMSG_PRECREATE, &record, 0.0f);
        EXPECT_EQ(record.m_nObjectType, OBJTYPE_PLAIN);
        EXPECT_EQ(sound.m_fOuterRadius, 100.0f);
        EXPECT_EQ(sound.m_fInnerRadius, 10.0f);
        EXPECT_EQ(sound.m_nVolume, 100);
        EXPECT_EQ(sound.m_nPriority, 0);
        EXPECT_EQ(sound.m_bAmbient, 1);
        EXPECT_STREQ(sound.m_sFilename, "");

        // Without a file the engine refuses the sound; the object leaves all the same.
        const size_t nLive = m_Engine.LiveObjectCount();
        EXPECT_EQ(Spawn("Sound", Cleared()), nullptr);
        EXPECT_EQ(m_Engine.LiveObjectCount(), nLive);
        EXPECT_TRUE(m_Engine.Sounds().empty());
    }

    TEST_F(EngineKindsTest, FogSphereIsAVisibleLightWithItsRange)
    {
        LoadWorld();
        const ObjHandle hFog = Named("Fog1");
        ASSERT_NE(hFog, 0u);
        EXPECT_EQ(m_Engine.Utility()->GetObjectType(hFog), OBJTYPE_LIGHT);
        EXPECT_EQ(m_Engine.GetObjFlags(hFog), OBJFLAG_VISIBLE | OBJFLAG_BIT7);
        EXPECT_EQ(m_Engine.GetLightRange(hFog), 450.0f);

        CObjectCreateRecord record = Cleared();
        record.m_dwFlags = OBJFLAG_SOLID;
        BaseClass* pCoded = Spawn("FogSphere", record);
        ASSERT_NE(pCoded, nullptr);
        EXPECT_EQ(m_Engine.GetObjFlags(pCoded->m_hObject), OBJFLAG_VISIBLE | OBJFLAG_BIT7);
        EXPECT_EQ(m_Engine.GetLightRange(pCoded->m_hObject), 0.0f);
    }

    TEST_F(EngineKindsTest, SkyModelsDefineBoxesAndJoinTheSkyView)
    {
        LoadWorld();
        const ObjHandle hSky1 = Named("Sky1");
        const ObjHandle hSky2 = Named("Sky2");
        ASSERT_NE(hSky1, 0u);
        ASSERT_NE(hSky2, 0u);
        EXPECT_EQ(m_Engine.Utility()->GetObjectType(hSky1), OBJTYPE_WORLDMODEL);
        EXPECT_EQ(m_Engine.GetObjFlags(hSky1) & kSkyObjectFlags, kSkyObjectFlags);

        bool bSky1 = false, bSky2 = false;
        for (const engine::SkyObjectRecord& sky : m_Engine.SkyObjects()) {
            if (sky.m_hObject == hSky1)
                bSky1 = (sky.m_nIndex == 2);
            if (sky.m_hObject == hSky2)
                bSky2 = (sky.m_nIndex == 1);
        }
        EXPECT_TRUE(bSky1);
        EXPECT_TRUE(bSky2);

        // Sky1 has a zero dim: no box. Sky2's box around (10, 0, 0); Ptr1's around the origin.
        ASSERT_EQ(m_Engine.SkyBoxes().size(), 2u);
        const CSkyBox* pBox = nullptr;
        for (const CSkyBox& box : m_Engine.SkyBoxes())
            if (box.m_vOuterMax.x == 110.0f)
                pBox = &box;
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->m_vOuterMin.x, -90.0f);
        EXPECT_EQ(pBox->m_vOuterMin.y, -200.0f);
        EXPECT_EQ(pBox->m_vOuterMax.z, 300.0f);
        EXPECT_EQ(pBox->m_vInnerMin.x, -40.0f);  // 10 - 100 * 0.5
        EXPECT_EQ(pBox->m_vInnerMax.x, 60.0f);
        EXPECT_FLOAT_EQ(pBox->m_vInnerMax.y, 20.0f);  // the default inner percent 0.1
        EXPECT_FLOAT_EQ(pBox->m_vInnerMin.z, -30.0f);
    }

    TEST_F(EngineKindsTest, SkyPointersPutTheirTargetIntoTheSkyAndLeave)
    {
        LoadWorld();
        EXPECT_EQ(Named("Ptr1"), 0u);
        EXPECT_EQ(Named("Ptr2"), 0u);  // its target does not exist: it leaves all the same

        const ObjHandle hTarget = Named("Target1");
        ASSERT_NE(hTarget, 0u);
        EXPECT_EQ(m_Engine.GetObjFlags(hTarget), kSkyObjectFlags);
        int nTargetEntries = 0;
        for (const engine::SkyObjectRecord& sky : m_Engine.SkyObjects()) {
            if (sky.m_hObject == hTarget) {
                ++nTargetEntries;
                EXPECT_EQ(sky.m_nIndex, 4);
            }
            EXPECT_NE(sky.m_nIndex, 6);  // nothing joined for Ptr2
        }
        EXPECT_EQ(nTargetEntries, 1);
    }

    TEST_F(EngineKindsTest, SkyPointerWaitsOneFrameForItsTarget)
    {
        ASSERT_EQ(m_Engine.LoadWorldText(
                      "ptr", "object SkyPointer\nName P\nSkyObjectName T\nIndex 3\nend\n"
                             "object Model\nName T\nend\n"),
                  0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        EXPECT_NE(Named("P"), 0u);
        EXPECT_TRUE(m_Engine.SkyObjects().empty());
        m_Engine.RunFrames(2);
        EXPECT_EQ(Named("P"), 0u);
        ASSERT_EQ(m_Engine.SkyObjects().size(), 1u);
        EXPECT_EQ(m_Engine.SkyObjects()[0].m_hObject, Named("T"));
    }

}  // namespace
