#include "World/PushableModel.h"

#include "Actors/Actor.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/Switch.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <ButeMgr.h>

#include <cmath>
#include <cstring>
#include <runtime/PlainText.h>

// clang-format off
BEGIN_PROPERTIES(CPushableModel)
    PropString("Model", "", PROPFLAG_FILENAME | PROPFLAG_DIMS),
    PropString("Skin", "", PROPFLAG_FILENAME),
    PropReal("Speed", 150.0f),
    PropBool("Gravity", true),
    PropBool("Destructible", false),
    PropString("DeathClientFX", ""),
    PropString("DestClientFX", ""),
    PropBool("RespawnObject", false),
    PropString("RespawnClientFX", ""),
    PropLongInt("DestructDamage", 200),
    PropString("DeathSpawnObject", ""),
    PropString("DestObject", ""),
    PropString("DestTriggerObject", ""),
    PropString("DestTriggerMessage", ""),
    PropString("DestTriggerSound", ""),
    PropString("DestSound", "", PROPFLAG_FILENAME),
    PropString("FirstHitObject", ""),
    PropString("FirstHitMessage", ""),
    PropString("SlidingSound", ""),
    PropString("StopSound", ""),
END_PROPERTIES
REGISTER_CLASS(CPushableModel, CQelBase, 0, nullptr, nullptr)
    // clang-format on

    namespace
{

    // Visible, object and world solid, touch notify.
    constexpr uint32_t kPushableCreateFlags = 0x16001;
    constexpr float kNextUpdate = 0.001f;
    constexpr float kPushableSoundRadius = 2500.0f;
    // Sliding sound: not ambient, looped, at its source, with a handle.
    constexpr uint32_t kSlidingSoundFlags = 30;
    constexpr float kSlidingOuterRadius = 2000.0f;
    constexpr float kSlidingInnerRadius = 100.0f;
    // Sectors of the push direction (radians from +z towards +x).
    constexpr float kQuarterSector = 0.7853982f;
    constexpr float kThreeQuarterSector = 2.3561945f;
    // The stop test: |v|^2 at or below this share of the slide's |v|^2.
    constexpr float kStopSpeedShare = 0.1f;
    // The velocity a resting model falls with.
    constexpr Vector kRestingVelocity{0.0f, -200.0f, 0.0f};
    // The destination effect: type byte and trailing word.
    constexpr uint8_t kDestEffectType = 1;
    constexpr uint32_t kDestEffectTail = 3;
    constexpr uint32_t kClientFxFlags = 2;

    float LengthSquared(const Vector& v)
    {
        return v.x * v.x + v.y * v.y + v.z * v.z;
    }

    // OBJMSG_KILLED, without payload, from the model to the object.
    void SendKilled(ObjHandle hFrom, ObjHandle hTo)
    {
        if (const MessageHandle h = g_pEngine->BeginObjectMessage(hFrom, hTo, OBJMSG_KILLED))
            g_pEngine->FinishMessage(h);
    }

}  // namespace

CPushableModel::CPushableModel()
    : CQelBase(0),
      m_bSliding(0),
      m_vSlideVelocity{},
      m_fSpeed(kDefaultPushableSpeed),
      m_bAtDestination(0),
      m_bFirstHit(1),
      m_vStartPos{},
      m_bDestructible(0),
      m_bRespawnObject(0),
      m_nDestructDamage(200),
      m_bReset(0),
      m_bDeathSpawned(0),
      m_hSlidingSound(0),
      m_bNeedSetup(1),
      m_vCurPos{},
      m_vLastPos{}
{
}

CPushableModel::~CPushableModel()
{
    StopSlidingSound();
    m_DestLink.Unlink();
}

CPushableModel* CPushableModel::FromHandle(ObjHandle hObject)
{
    return static_cast<CPushableModel*>(QelObjectOfClass(hObject, "CPushableModel"));
}

Vector CPushableModel::SlideVelocityFor(const Vector& vPush, float fSpeed)
{
    if (LengthSquared(vPush) == 0.0f)
        return Vector{};
    const float fLength = std::sqrt(LengthSquared(vPush));
    const float fAngle = std::atan2(vPush.x / fLength, vPush.z / fLength);
    if (fAngle <= -kThreeQuarterSector || fAngle >= kThreeQuarterSector)
        return {0.0f, 0.0f, -fSpeed};
    // The +z sector holds both of its 45-degree edges: a push exactly
    // between +z and -x would otherwise fall into no sector at all.
    if (fAngle >= -kQuarterSector && fAngle <= kQuarterSector)
        return {0.0f, 0.0f, fSpeed};
    if (fAngle < -kQuarterSector)
        return {-fSpeed, 0.0f, 0.0f};
    return {fSpeed, 0.0f, 0.0f};
}

void CPushableModel::ReadProperties(CObjectCreateRecord* pRecord)
{
    ReadLevelPropText("Model", pRecord->m_sFilename, sizeof pRecord->m_sFilename);
    ReadLevelPropText("Skin", pRecord->m_sSkinName, sizeof pRecord->m_sSkinName);
    CPropValue value{};
    // The level's Speed is read but the server attribute decides the speed.
    ReadLevelProp("Speed", &value);
    m_fSpeed = g_ServerButes.GetFloat("General", "PushableObjectSpeed", kDefaultPushableSpeed);
    bool bGravity = true;
    if (ReadLevelProp("Gravity", &value))
        bGravity = value.m_bBool;
    if (ReadLevelProp("Destructible", &value))
        m_bDestructible = value.m_bBool ? 1 : 0;
    ReadStringProperty("DeathClientFX", &m_sDeathClientFX);
    ReadStringProperty("DestClientFX", &m_sDestClientFX);
    if (ReadLevelProp("RespawnObject", &value))
        m_bRespawnObject = value.m_bBool ? 1 : 0;
    ReadStringProperty("RespawnClientFX", &m_sRespawnClientFX);
    if (ReadLevelProp("DestructDamage", &value))
        m_nDestructDamage = value.m_nLong;
    ReadStringProperty("DeathSpawnObject", &m_sDeathSpawnObject);
    ReadStringProperty("DestObject", &m_sDestObject);
    ReadStringProperty("DestTriggerObject", &m_sDestTriggerObject);
    ReadStringProperty("DestTriggerMessage", &m_sDestTriggerMessage);
    ReadStringProperty("DestSound", &m_sDestSound);
    ReadStringProperty("FirstHitObject", &m_sFirstHitObject);
    ReadStringProperty("FirstHitMessage", &m_sFirstHitMessage);
    ReadStringProperty("SlidingSound", &m_sSlidingSound);
    ReadStringProperty("StopSound", &m_sStopSound);
    pRecord->m_nObjectType = OBJTYPE_MODEL;
    pRecord->m_dwFlags = kPushableCreateFlags | (bGravity ? OBJFLAG_GRAVITY : 0);
}

uint32_t CPushableModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (pRecord && IsCreatedFromLevel(fData))
            ReadProperties(pRecord);
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_UPDATE:
        if (m_bNeedSetup) {
            Setup();
        } else if (m_bReset) {
            const uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject);
            g_pEngine->SetObjFlags(m_hObject,
                                   dwFlags & ~(OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID));
            g_pEngine->PlaceObject(m_hObject, m_vStartPos);
            g_pEngine->SetObjFlags(m_hObject, dwFlags);
            m_bSliding = 0;
            m_bReset = 0;
        } else {
            UpdateMotion();
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY:
        OnTouch(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CPushableModel::Save,
                                                  &CPushableModel::Load);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CPushableModel::Setup()
{
    g_pEngine->SetRenderFlags(m_hObject, 1);
    g_pEngine->ObjectOp10C(m_hObject, 0.0f);
    g_pEngine->ObjectOp108(m_hObject, 0);
    g_pEngine->ObjectOp20C(m_hObject, 128.0f);
    Vector vDims{};
    const int32_t nAnim = g_pEngine->CurrentAnimation(m_hObject);
    if (nAnim >= 0 && g_pEngine->GetAnimationExtents(m_hObject, nAnim, &vDims) == 0) {
        Rotation rRot;
        g_pEngine->GetOrientation(m_hObject, &rRot);
        GetRotatedBoxDims(rRot, &vDims);
        g_pEngine->SetExtents(m_hObject, vDims);
    }
    g_pEngine->GetPosition(m_hObject, &m_vStartPos);
    g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(m_sDestObject.GetString());
    if (hList) {
        if (g_pEngine->GetObjectListCount(hList) > 0)
            m_DestLink.Link(m_hObject, g_pEngine->GetObjectListItem(hList, 0));
        g_pEngine->FreeObjectList(hList);
    }
    m_bNeedSetup = 0;
}

void CPushableModel::UpdateMotion()
{
    Vector v{};
    g_pEngine->GetVector130(m_hObject, &v);
    if (m_bSliding) {
        g_pEngine->GetPosition(m_hObject, &m_vCurPos);
        const bool bStill = m_vCurPos.x == m_vLastPos.x && m_vCurPos.y == m_vLastPos.y &&
                            m_vCurPos.z == m_vLastPos.z;
        if (bStill || LengthSquared(v) <= kStopSpeedShare * LengthSquared(m_vSlideVelocity)) {
            if (m_DestLink.m_hTarget) {
                Vector vDest{}, vPos{}, vDims{};
                g_pEngine->GetPosition(m_DestLink.m_hTarget, &vDest);
                g_pEngine->GetPosition(m_hObject, &vPos);
                g_pEngine->GetExtents(m_hObject, &vDims);
                const Vector d{vDest.x - vPos.x, vDest.y - vPos.y, vDest.z - vPos.z};
                if (LengthSquared(vDims) > LengthSquared(d))
                    Arrive();
            }
            StopSlidingSound();
            PlaySwitchSound(m_hObject, m_sStopSound, kPushableSoundRadius, 0);
            m_bSliding = 0;
        }
    }
    if (m_bAtDestination)
        return;
    if (m_bSliding) {
        m_vLastPos = m_vCurPos;
        g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
    } else {
        g_pEngine->SetVector134(m_hObject, kRestingVelocity);
    }
}

void CPushableModel::Arrive()
{
    PlaySwitchSound(m_hObject, m_sDestSound, kPushableSoundRadius, 0);
    m_bSliding = 0;
    m_bAtDestination = 1;
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    const float fLength = std::sqrt(LengthSquared(m_vSlideVelocity));
    if (fLength > 0.0f) {
        vPos.x -= m_vSlideVelocity.x / fLength;
        vPos.y -= m_vSlideVelocity.y / fLength;
        vPos.z -= m_vSlideVelocity.z / fLength;
    }
    g_pEngine->PlaceObject(m_hObject, vPos);
    SendTriggerTextByName(this, m_sDestTriggerObject.GetString(),
                          m_sDestTriggerMessage.GetString());
    if (!m_sDestClientFX.IsEmpty()) {
        const uint32_t nId = NextClientFxId();
        if (const MessageHandle h = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
            g_pEngine->WriteByte(h, kDestEffectType);
            g_pEngine->WriteDWord(h, nId);
            GameServices().WriteTableString(h, m_sDestClientFX.GetString());
            g_pEngine->WriteDWord(h, kDestEffectTail);
            g_pEngine->FinishMessage(h);
        }
    }
}

void CPushableModel::OnTouch(ObjHandle hToucher)
{
    if (!hToucher)
        return;
    if (ObjectDerivesFrom(hToucher, "CEnvTile"))
        SendKilled(m_hObject, hToucher);
    if (m_bSliding && ObjectDerivesFrom(hToucher, "CAIBase"))
        SendKilled(m_hObject, hToucher);
    CPushableModel* pOther = FromHandle(hToucher);
    if (!pOther && !ObjectDerivesFrom(hToucher, "CActor"))
        return;
    Vector v{}, vPos{}, vOther{}, vDims{}, vOtherDims{};
    g_pEngine->GetVector130(m_hObject, &v);
    g_pEngine->GetPosition(m_hObject, &vPos);
    g_pEngine->GetPosition(hToucher, &vOther);
    g_pEngine->GetExtents(m_hObject, &vDims);
    g_pEngine->GetExtents(hToucher, &vOtherDims);
    if (vOther.y + vOtherDims.y < vPos.y && v.y < 0.0f) {
        if (pOther)
            pOther->m_bReset = 0;
        SendKilled(m_hObject, hToucher);
        m_bReset = 0;
        g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
    }
}

uint32_t CPushableModel::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (g_pEngine) {
        if (msgId == OBJMSG_ACCELERATE && hRead && !m_bSliding) {
            Vector vPush{};
            g_pEngine->ReadVector(hRead, &vPush);
            RewindMessage(msgId, hRead);
            OnPush(vPush);
        } else if (msgId == OBJMSG_KILLED && !m_bReset) {
            OnKilled();
        }
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CPushableModel::OnPush(const Vector& vPush)
{
    // A push without a direction slides nothing.
    const Vector vSlide = SlideVelocityFor(vPush, m_fSpeed);
    if (LengthSquared(vSlide) == 0.0f)
        return;
    g_pEngine->GetPosition(m_hObject, &m_vCurPos);
    m_vLastPos = {m_vCurPos.x + 1000.0f, m_vCurPos.y + 1000.0f, m_vCurPos.z + 1000.0f};
    if (m_bAtDestination)
        return;
    if (m_bFirstHit) {
        SendTriggerTextByName(this, m_sFirstHitObject.GetString(), m_sFirstHitMessage.GetString());
        m_bFirstHit = 0;
    }
    m_vSlideVelocity = vSlide;
    g_pEngine->SetVector134(m_hObject, m_vSlideVelocity);
    g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
    m_bSliding = 1;
    if (!m_hSlidingSound)
        StartSlidingSound();
}

void CPushableModel::StartSlidingSound()
{
    if (m_sSlidingSound.IsEmpty())
        return;
    CSoundRequest request{};
    request.m_dwFlags = kSlidingSoundFlags;
    std::strncpy(request.m_sFile, m_sSlidingSound.GetString(), sizeof request.m_sFile - 1);
    request.m_hObject = m_hObject;
    request.m_nPriority = 0;
    request.m_fOuterRadius = kSlidingOuterRadius;
    request.m_fInnerRadius = kSlidingInnerRadius;
    request.m_nVolume = kSoundVolumeFull;
    g_pEngine->StartSound(&request);
    m_hSlidingSound = request.m_hSound;
}

void CPushableModel::StopSlidingSound()
{
    StopSoundHandle(&m_hSlidingSound);
}

void CPushableModel::OnKilled()
{
    Vector vPos{};
    Rotation rRot;
    g_pEngine->GetPosition(m_hObject, &vPos);
    g_pEngine->GetOrientation(m_hObject, &rRot);
    if (!m_bDeathSpawned) {
        if (!m_sDeathSpawnObject.IsEmpty())
            SpawnObjectFromString(m_sDeathSpawnObject.GetString(), vPos, rRot, Vector{});
        m_bDeathSpawned = 1;
    }
    if (!m_sDeathClientFX.IsEmpty())
        CreateClientFXOnObject(m_hObject, m_sDeathClientFX.GetString(), kClientFxFlags);
    if (m_bRespawnObject) {
        m_bReset = 1;
        m_bSliding = 0;
        m_bAtDestination = 0;
        // A model that returns to its start no longer slides: its sound ends.
        StopSlidingSound();
        if (!m_sRespawnClientFX.IsEmpty())
            CreateClientFXOnObject(m_hObject, m_sRespawnClientFX.GetString(), kClientFxFlags);
        g_pEngine->SetVector134(m_hObject, Vector{});
        g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
    } else {
        g_pEngine->DeleteObject(m_hObject);
    }
}

void CPushableModel::HandleTriggerCommand(const CWordList* pWords, ObjHandle /*hSender*/)
{
    if (!pWords || pWords->m_nWords <= 0 || !g_pEngine)
        return;
    if (crt::CompareNoCase(pWords->m_Words[0], "RESET") == 0) {
        m_bSliding = 0;
        m_bAtDestination = 0;
        StopSlidingSound();
        g_pEngine->SetVector134(m_hObject, Vector{});
        m_bReset = 1;
        g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
    } else if (crt::CompareNoCase(pWords->m_Words[0], "PLAYANIMATION") == 0) {
        if (pWords->m_nWords < 2) {
            g_pEngine->ConsolePrintf(
                "CPushableModel - PLAYANIMATION called without an animation name!");
            return;
        }
        const int32_t nAnim = g_pEngine->FindAnimation(m_hObject, pWords->m_Words[1]);
        if (nAnim < 0) {
            g_pEngine->ConsolePrintf(
                "CPushableModel - PLAYANIMATION - Couldn't find animation (%s)",
                pWords->m_Words[1]);
            return;
        }
        g_pEngine->PlayAnimation(m_hObject, nAnim);
    }
}

void CPushableModel::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bSliding));
    e->WriteVector(hWrite, m_vSlideVelocity);
    e->WriteFloat(hWrite, m_fSpeed);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bAtDestination));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bFirstHit));
    e->WriteVector(hWrite, m_vStartPos);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bDestructible));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bRespawnObject));
    e->WriteString(hWrite, m_sRespawnClientFX.GetString());
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nDestructDamage));
    for (const CString* p :
         {&m_sDeathSpawnObject, &m_sDeathClientFX, &m_sDestClientFX, &m_sDestObject,
          &m_sDestTriggerObject, &m_sDestTriggerMessage, &m_sDestSound})
        e->WriteString(hWrite, p->GetString());
    e->WriteObject(hWrite, m_DestLink.m_hTarget);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bReset));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bDeathSpawned));
    for (const CString* p :
         {&m_sFirstHitObject, &m_sFirstHitMessage, &m_sSlidingSound, &m_sStopSound})
        e->WriteString(hWrite, p->GetString());
}

void CPushableModel::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    m_bSliding = static_cast<int32_t>(e->ReadDWord(hRead));
    e->ReadVector(hRead, &m_vSlideVelocity);
    m_fSpeed = e->ReadFloat(hRead);
    m_bAtDestination = static_cast<int32_t>(e->ReadDWord(hRead));
    m_bFirstHit = static_cast<int32_t>(e->ReadDWord(hRead));
    e->ReadVector(hRead, &m_vStartPos);
    m_bDestructible = static_cast<int32_t>(e->ReadDWord(hRead));
    m_bRespawnObject = static_cast<int32_t>(e->ReadDWord(hRead));
    m_sRespawnClientFX = ReadSavedCString(hRead);
    m_nDestructDamage = static_cast<int32_t>(e->ReadDWord(hRead));
    for (CString* p : {&m_sDeathSpawnObject, &m_sDeathClientFX, &m_sDestClientFX, &m_sDestObject,
                       &m_sDestTriggerObject, &m_sDestTriggerMessage, &m_sDestSound})
        *p = ReadSavedCString(hRead);
    const ObjHandle hDest = e->ReadObject(hRead);
    m_DestLink.Unlink();
    if (hDest)
        m_DestLink.Link(m_hObject, hDest);
    m_bReset = static_cast<int32_t>(e->ReadDWord(hRead));
    m_bDeathSpawned = static_cast<int32_t>(e->ReadDWord(hRead));
    for (CString* p : {&m_sFirstHitObject, &m_sFirstHitMessage, &m_sSlidingSound, &m_sStopSound})
        *p = ReadSavedCString(hRead);
    StopSlidingSound();
    if (m_bSliding)
        StartSlidingSound();
    m_bNeedSetup = 0;
}
