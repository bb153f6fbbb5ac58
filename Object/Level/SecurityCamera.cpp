#include "Level/SecurityCamera.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "Player/Player.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"
#include "World/WorldModelRecord.h"

#include <strings.h>

#include <algorithm>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr const char* kCameraModel = "Models\\WorldObjects\\General\\SecurityCamera.abc";
constexpr const char* kCameraSkin = "Skins\\WorldObjects\\General\\SecurityCamera.dtx";
constexpr const char* kSpotSprite = "sprites\\spelleffects\\WhiteSpot.spr";
constexpr uint32_t kSpotFlags = OBJFLAG_VISIBLE | OBJFLAG_ROTATEABLESPRITE;
// Height differences below this between a player and the spot do not count.
constexpr float kSpotHeightSlack = 96.0f;
constexpr float kSpotSurfaceOffset = 2.0f;
constexpr float kDetectionSoundRadius = 600.0f;
// Flags of the camera's line and ray tests.
constexpr uint32_t kSightSegmentFlags = 3;
constexpr uint32_t kSpotRayFlags = 4;
constexpr uint32_t kPlayerRayFlags = 1;

}  // namespace

CSecurityCamera::CSecurityCamera()
    : CQelBase(OBJTYPE_PLAIN),
      m_bTargetFound(0),
      m_nCameraState(SECURITYCAMERA_SWEEPOUT),
      m_bShowCamera(0),
      m_bUseTarget(0),
      m_fConeAngle(45.0f * kDegreesToRadians),
      m_fScanTime(5.0f),
      m_fScanEndTime(1.0f),
      m_fStateStart(0.0f),
      m_sScanSound{},
      m_sDetectionSound{},
      m_sTarget{},
      m_sTriggerObject{},
      m_sTriggerMessage{},
      m_fResetDelay(10.0f),
      m_vRight{1.0f, 0.0f, 0.0f},
      m_vUp{0.0f, 1.0f, 0.0f},
      m_vBaseForward{0.0f, 0.0f, 1.0f},
      m_vForward{0.0f, 0.0f, 1.0f},
      m_nReserved(0),
      m_fSweepSpeed(45.0f * kDegreesToRadians / 5.0f),
      m_fPhaseTime(5.0f),
      m_fRange(300.0f),
      m_fLightRadius(50.0f),
      m_hLight(0),
      m_nSavedState(0),
      m_fSavedElapsed(0.0f),
      m_bOn(0),
      m_bFixedCamera(0),
      m_vColor{255.0f, 255.0f, 255.0f}
{
}

CSecurityCamera::~CSecurityCamera()
{
    if (m_hLight && g_pEngine && LiveObjectOfClass<CQelBase>(m_hLight, "CSecurityCameraLight"))
        g_pEngine->DeleteObject(m_hLight);
    m_hLight = 0;
    m_Target.Unlink();
}

void CSecurityCamera::ReadProps()
{
    ReadPropBoolInto("ShowCamera", &m_bShowCamera);
    ReadPropBoolInto("UseTarget", &m_bUseTarget);
    ReadPropBoolInto("FixedCamera", &m_bFixedCamera);
    ReadPropChars("Target", m_sTarget);
    float fCone = 45.0f;
    ReadPropInto("ConeAngle", &fCone);
    m_fConeAngle = std::clamp(fCone, 1.0f, 180.0f) * kDegreesToRadians;
    ReadPropInto("ScanTime", &m_fScanTime);
    ReadPropInto("ScanEndTime", &m_fScanEndTime);
    ReadPropChars("ScanSound", m_sScanSound);
    ReadPropChars("DetectionSound", m_sDetectionSound);
    ReadPropChars("TriggerObject", m_sTriggerObject);
    ReadPropChars("TriggerMessage", m_sTriggerMessage);
    ReadPropInto("ResetDelay", &m_fResetDelay);
    ReadPropInto("Range", &m_fRange);
    ReadPropInto("LightRadius", &m_fLightRadius);
    ReadPropVectorInto("Color", &m_vColor);
}

uint32_t CSecurityCamera::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (IsCreatedFromLevel(fData) && pRecord) {
            ReadProps();
            if (m_bShowCamera) {
                pRecord->m_nObjectType = OBJTYPE_MODEL;
                pRecord->m_dwFlags = OBJFLAG_VISIBLE;
                CopyRecordText(pRecord->m_sFilename, kCameraModel);
                CopyRecordText(pRecord->m_sSkinName, kCameraSkin);
            } else {
                pRecord->m_nObjectType = OBJTYPE_PLAIN;
                pRecord->m_dwFlags = 0;
            }
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine)
            FirstUpdate();
        return nResult;
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(
            this, msgId, pData, fData, &CSecurityCamera::SaveFields, &CSecurityCamera::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CSecurityCamera::FirstUpdate()
{
    EngineServer* e = g_pEngine;
    if (!m_bUseTarget) {
        // The cone spans half its angle to either side of the placed
        // direction: the sweep starts at one edge.
        Rotation r{};
        e->GetOrientation(m_hObject, &r);
        Vector vUp{}, vRight{}, vForward{};
        e->RotationAxes(r, &vUp, &vRight, &vForward);
        e->RotateAboutAxis(&r, vUp, -m_fConeAngle / 2.0f);
        e->SetOrientation(m_hObject, r);
        e->RotationAxes(r, &m_vUp, &m_vRight, &m_vBaseForward);
        m_fSweepSpeed = m_fScanTime > 0.0f ? m_fConeAngle / m_fScanTime : 0.0f;
    }
    m_vForward = m_vBaseForward;
    if (!m_bShowCamera)
        MakeSpot();
    m_fStateStart = e->GetGameTime();
    m_fPhaseTime = m_fScanTime;
    m_bOn = 1;
    e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

void CSecurityCamera::MakeSpot()
{
    EngineServer* e = g_pEngine;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_SPRITE;
    rec.m_dwFlags = kSpotFlags;
    CopyRecordText(rec.m_sFilename, kSpotSprite);
    rec.m_vScale = Vector{0.1f, 0.1f, 0.1f};
    m_hLight = SpawnObjectHandle(e->FindClass("CSecurityCameraLight"), &rec);
    if (!m_hLight)
        return;
    const float fScale = m_fLightRadius / 64.0f;
    e->SetScale(m_hLight, Vector{fScale, fScale, fScale});
    const auto Unit = [](float f) { return std::clamp(f / 255.0f, 0.0f, 1.0f); };
    e->SetColor(m_hLight, Unit(m_vColor.x), Unit(m_vColor.y), Unit(m_vColor.z), 0.5f);
    Rotation rDown{};
    const Vector vUp{0.0f, 0.0f, 1.0f};
    e->RotationFromDirection(&rDown, Vector{0.0f, -1.0f, 0.0f}, &vUp);
    e->SetOrientation(m_hLight, rDown);
}

void CSecurityCamera::SaveFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    const auto DWord = [&](int32_t n) { e->WriteDWord(h, static_cast<uint32_t>(n)); };
    WriteSaveGuard(h);
    DWord(m_bTargetFound);
    DWord(m_nCameraState);
    DWord(m_bShowCamera);
    DWord(m_bUseTarget);
    e->WriteFloat(h, m_fConeAngle);
    e->WriteFloat(h, m_fScanTime);
    e->WriteFloat(h, m_fScanEndTime);
    e->WriteFloat(h, m_fStateStart);
    e->WriteString(h, m_sScanSound);
    e->WriteString(h, m_sDetectionSound);
    e->WriteString(h, m_sTarget);
    e->WriteObject(h, m_Target.m_hTarget);
    e->WriteString(h, m_sTriggerObject);
    e->WriteString(h, m_sTriggerMessage);
    e->WriteFloat(h, m_fResetDelay);
    for (const Vector* v : {&m_vRight, &m_vUp, &m_vBaseForward, &m_vForward})
        e->WriteVector(h, *v);
    DWord(m_nReserved);
    e->WriteFloat(h, m_fSweepSpeed);
    e->WriteFloat(h, m_fPhaseTime);
    e->WriteFloat(h, m_fRange);
    e->WriteObject(h, m_hLight);
    e->WriteFloat(h, m_fLightRadius);
    DWord(m_nSavedState);
    e->WriteFloat(h, e->GetGameTime() - m_fSavedElapsed);
    DWord(m_bOn);
    DWord(m_bFixedCamera);
    e->WriteVector(h, m_vColor);
    WriteSaveGuard(h);
}

void CSecurityCamera::LoadFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    const auto DWord = [&] { return static_cast<int32_t>(e->ReadDWord(h)); };
    ReadSaveGuard(h, "SecurityCamera", __LINE__);
    m_bTargetFound = DWord();
    m_nCameraState = DWord();
    m_bShowCamera = DWord();
    m_bUseTarget = DWord();
    m_fConeAngle = e->ReadFloat(h);
    m_fScanTime = e->ReadFloat(h);
    m_fScanEndTime = e->ReadFloat(h);
    m_fStateStart = e->ReadFloat(h);
    e->ReadString(h, m_sScanSound, sizeof m_sScanSound);
    e->ReadString(h, m_sDetectionSound, sizeof m_sDetectionSound);
    e->ReadString(h, m_sTarget, sizeof m_sTarget);
    m_Target.Link(m_hObject, e->ReadObject(h));
    e->ReadString(h, m_sTriggerObject, sizeof m_sTriggerObject);
    e->ReadString(h, m_sTriggerMessage, sizeof m_sTriggerMessage);
    m_fResetDelay = e->ReadFloat(h);
    for (Vector* v : {&m_vRight, &m_vUp, &m_vBaseForward, &m_vForward})
        e->ReadVector(h, v);
    m_nReserved = DWord();
    m_fSweepSpeed = e->ReadFloat(h);
    m_fPhaseTime = e->ReadFloat(h);
    m_fRange = e->ReadFloat(h);
    m_hLight = e->ReadObject(h);
    m_fLightRadius = e->ReadFloat(h);
    m_nSavedState = DWord();
    m_fSavedElapsed = e->GetGameTime() - e->ReadFloat(h);
    m_bOn = DWord();
    m_bFixedCamera = DWord();
    e->ReadVector(h, &m_vColor);
    ReadSaveGuard(h, "SecurityCamera", __LINE__);
    e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

uint32_t CSecurityCamera::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText) && OnOffWord(sText) >= 0)
        SetOn(OnOffWord(sText) == 1);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CSecurityCamera::SetOn(bool bOn)
{
    if (!g_pEngine)
        return;
    const bool bSpot = m_hLight && g_pEngine->ObjectOf(m_hLight);
    if (bOn) {
        if (bSpot)
            g_pEngine->SetObjFlags(m_hLight, kSpotFlags);
        m_bOn = 1;
    } else {
        if (bSpot)
            g_pEngine->SetObjFlags(m_hLight, g_pEngine->GetObjFlags(m_hLight) & ~OBJFLAG_VISIBLE);
        m_bOn = 0;
    }
}

float CSecurityCamera::SweepAngle(float fElapsed) const
{
    // A sweep of no length stands at its end.
    if (m_fScanTime <= 0.0f)
        return m_nCameraState == SECURITYCAMERA_SWEEPOUT ? m_fConeAngle : 0.0f;
    if (m_nCameraState == SECURITYCAMERA_SWEEPOUT)
        return fElapsed * m_fSweepSpeed;
    return (m_fScanTime - fElapsed) * m_fSweepSpeed;
}

void CSecurityCamera::Update()
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    // A target that appears later is found later: look until it is there.
    if (m_bUseTarget && !m_bTargetFound)
        if (const ObjHandle hTarget = FirstObjectNamed(m_sTarget)) {
            m_Target.Link(m_hObject, hTarget);
            m_bTargetFound = 1;
        }
    if (IsSweeping())
        Sweep();
    if (!m_bShowCamera && m_bOn)
        UpdateLight();
    e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

void CSecurityCamera::Sweep()
{
    EngineServer* e = g_pEngine;
    const float fNow = e->GetGameTime();
    if (fNow - m_fStateStart >= m_fPhaseTime) {
        switch (m_nCameraState) {
        case SECURITYCAMERA_SWEEPBACK:
            m_nCameraState = SECURITYCAMERA_PAUSEBACK;
            m_fPhaseTime = m_fScanEndTime;
            break;
        case SECURITYCAMERA_SWEEPOUT:
            m_nCameraState = SECURITYCAMERA_PAUSEOUT;
            m_fPhaseTime = m_fScanEndTime;
            break;
        case SECURITYCAMERA_PAUSEBACK:
            m_nCameraState = SECURITYCAMERA_SWEEPOUT;
            m_fPhaseTime = m_fScanTime;
            break;
        case SECURITYCAMERA_PAUSEOUT:
            m_nCameraState = SECURITYCAMERA_SWEEPBACK;
            m_fPhaseTime = m_fScanTime;
            break;
        default: break;
        }
        m_fStateStart = fNow;
    }
    if (m_nCameraState == SECURITYCAMERA_SWEEPOUT || m_nCameraState == SECURITYCAMERA_SWEEPBACK) {
        Rotation r{};
        e->RotationFromDirection(&r, m_vBaseForward, &m_vUp);
        e->RotateAboutAxis(&r, m_vUp, SweepAngle(fNow - m_fStateStart));
        e->SetOrientation(m_hObject, r);
    } else if (m_nCameraState == SECURITYCAMERA_DETECTED) {
        m_nCameraState = m_nSavedState;
        m_fStateStart = fNow - m_fSavedElapsed;
    }
    Rotation rNow{};
    e->GetOrientation(m_hObject, &rNow);
    Vector vUp{}, vRight{};
    e->RotationAxes(rNow, &vUp, &vRight, &m_vForward);

    if (!m_bShowCamera || !m_bOn || m_nCameraState == SECURITYCAMERA_DETECTED)
        return;
    CSegmentTest test{};
    e->GetPosition(m_hObject, &test.m_vFrom);
    test.m_vTo = VecAdd(test.m_vFrom, VecScale(m_vForward, m_fRange));
    test.m_dwFlags = kSightSegmentFlags;
    CHitResult hit{};
    if (!e->TestSegment(test, &hit))
        return;
    const CActor* pActor = CActor::FromHandle(hit.m_hObject);
    if (pActor && !pActor->m_bInvisible)
        Detect();
}

bool CSecurityCamera::SeesPlayer(const Vector& vCamera, const Vector& vSpot, ObjHandle hPlayer,
                                 bool bInvisible) const
{
    EngineServer* e = g_pEngine;
    const bool bWhite = m_vColor.x == 255.0f && m_vColor.y == 255.0f && m_vColor.z == 255.0f;
    if (bWhite && bInvisible)
        return false;
    Vector vPlayer{};
    e->GetPosition(hPlayer, &vPlayer);
    Vector d = VecSub(vPlayer, vSpot);
    if (std::fabs(d.y) < kSpotHeightSlack)
        d.y = 0.0f;
    if (VecMagSqr(d) >= m_fLightRadius * m_fLightRadius)
        return false;
    Vector vDir = VecSub(vPlayer, vCamera);
    if (VecMagSqr(vDir) <= 0.0f)
        return true;
    VecScaleToLength(vDir, 1.0f);
    CHitResult hit{};
    if (!e->TestRay(vCamera, vDir, kPlayerRayFlags, &hit))
        return false;
    if (hit.m_hObject == hPlayer)
        return true;
    // The player's own shield counts as the player.
    const CSpellInst* pShield = CSpellInst::FromHandle(hit.m_hObject);
    return pShield && (pShield->GetSpellBits() & SPELLBIT_SHIELD) &&
           pShield->m_hOwner.m_hTarget == hPlayer;
}

void CSecurityCamera::UpdateLight()
{
    EngineServer* e = g_pEngine;
    if (m_nCameraState == SECURITYCAMERA_DETECTED)
        return;
    const bool bSpot = m_hLight && e->ObjectOf(m_hLight);
    if (bSpot)
        e->SetObjFlags(m_hLight, kSpotFlags);
    Vector vCamera{};
    e->GetPosition(m_hObject, &vCamera);
    if (bSpot) {
        if (m_bUseTarget) {
            if (m_Target.m_hTarget) {
                Vector vTarget{};
                e->GetPosition(m_Target.m_hTarget, &vTarget);
                e->PlaceObject(m_hLight, vTarget);
            }
        } else {
            CHitResult hit{};
            if (e->TestRay(vCamera, m_vForward, kSpotRayFlags, &hit))
                e->PlaceObject(m_hLight,
                               VecAdd(hit.m_vPoint, VecScale(hit.m_vNormal, kSpotSurfaceOffset)));
        }
    }
    Vector vSpot{};
    if (bSpot)
        e->GetPosition(m_hLight, &vSpot);
    for (auto* pNode = s_PlayerList.First(); pNode; pNode = pNode->m_pNext) {
        const CPlayer* pPlayer = pNode->m_Value;
        if (!pPlayer)
            continue;
        if (SeesPlayer(vCamera, vSpot, pPlayer->m_hObject, pPlayer->m_bInvisible != 0)) {
            Detect();
            return;
        }
    }
}

void CSecurityCamera::Detect()
{
    EngineServer* e = g_pEngine;
    SendTriggerTextByName(this, m_sTriggerObject, m_sTriggerMessage);
    if (m_sDetectionSound[0])
        PlaySoundFromObject(m_hObject, m_sDetectionSound, kDetectionSoundRadius, 1, false, false,
                            false, kSoundVolumeFull, 0, false);
    m_nSavedState = m_nCameraState;
    m_fSavedElapsed = e->GetGameTime() - m_fStateStart;
    m_nCameraState = SECURITYCAMERA_DETECTED;
}

// ---------------------------------------------------------------------------
// Spot

CSecurityCameraLight::CSecurityCameraLight()
    : CQelBase(OBJTYPE_SPRITE)
{
}

uint32_t CSecurityCameraLight::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_PRECREATE && IsCreatedFromLevel(fData))
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_SPRITE;
            pRecord->m_dwFlags = OBJFLAG_ROTATEABLESPRITE;
            CopyRecordText(pRecord->m_sFilename, kSpotSprite);
        }
    return nResult;
}

// Level properties and class records.
// clang-format off
BEGIN_PROPERTIES(CSecurityCamera)
    PropBool("ShowCamera", false),
    PropBool("UseTarget", false),
    PropBool("FixedCamera", false),
    PropString("Target", ""),
    PropReal("ConeAngle", 45.0f),
    PropReal("ScanTime", 5.0f),
    PropReal("ScanEndTime", 1.0f),
    PropString("ScanSound", ""),
    PropString("DetectionSound", ""),
    PropString("TriggerObject", ""),
    PropString("TriggerMessage", ""),
    PropReal("ResetDelay", 10.0f),
    PropReal("Range", 300.0f),
    PropReal("LightRadius", 50.0f),
    PropColor("Color", 255.0f, 255.0f, 255.0f),
END_PROPERTIES
REGISTER_CLASS(CSecurityCamera, CQelBase, 0, nullptr, nullptr)

NO_PROPERTIES(CSecurityCameraLight)
REGISTER_CLASS(CSecurityCameraLight, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)
    // clang-format on
