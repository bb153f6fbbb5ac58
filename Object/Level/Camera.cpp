#include "Level/Camera.h"

#include "ButeMgr.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Talents/SpellInst.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <cstdlib>
#include <runtime/PlainText.h>

constinit uint8_t g_nActiveCameras = 0;

// clang-format off
BEGIN_PROPERTIES(Camera)
    PropReal("ActiveTime", -1.0f),
    PropReal("GrowTime", 0.0f),
    PropReal("ShrinkTime", 0.0f),
    PropBool("AllowPlayerMovement", false),
    PropBool("OneTime", true),
    PropLongInt("Type", 1),
    PropBool("StartActive", false),
    PropBool("IsListener", false),
    PropReal("AnimateBeforeSpeed", 0.0f),
    PropReal("AnimateAfterSpeed", 0.0f),
END_PROPERTIES
REGISTER_CLASS(Camera, BaseClass, 0, nullptr, nullptr)

BEGIN_PROPERTIES(CameraKey)
    PropVector("Dims", 64.0f, 64.0f, 64.0f, PROPFLAG_DIMS),
    PropVector("CameraLocation", 0.0f, 0.0f, 0.0f),
    PropString("TargetObject", ""),
END_PROPERTIES
REGISTER_CLASS(CameraKey, CQelBase, 0, nullptr, nullptr)

BEGIN_PROPERTIES(CameraKeyBrush)
    PropVector("Dims", 0.0f, 0.0f, 0.0f, PROPFLAG_HIDDEN),
    PropBool("BoxPhysics", false),
END_PROPERTIES
REGISTER_CLASS(CameraKeyBrush, CameraKey, 0, nullptr, nullptr)
    // clang-format on

    namespace
{

    constexpr float kRestoredFirstUpdate = 3.0f;
    constexpr float kIdleTimeout = 1.0f;
    constexpr float kKeepAwakeInterval = 1.0f;

    void RaiseCameraCount()
    {
        if (g_nActiveCameras < 255)
            ++g_nActiveCameras;
    }

    void LowerCameraCount()
    {
        if (g_nActiveCameras >= 1)
            --g_nActiveCameras;
    }

    void ReadFloatProp(const char* sName, float* pOut)
    {
        CPropValue value;
        if (ReadLevelProp(sName, &value))
            *pOut = value.m_fReal;
    }

    void ReadByteFlagProp(const char* sName, uint8_t* pOut)
    {
        CPropValue value;
        if (ReadLevelProp(sName, &value))
            *pOut = value.m_bBool ? 1 : 0;
    }

}  // namespace

// ---------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------

Camera::Camera()
    : m_bIsListener(0),
      m_bAllowPlayerMovement(0),
      m_bOneTime(1),
      m_nType(1),
      m_bStartActive(0),
      m_fActiveTime(1.0f),
      m_fEndTime(0.0f),
      m_fGrowTime(0.0f),
      m_fShrinkTime(0.0f),
      m_fAnimateBeforeSpeed(0.0f),
      m_fAnimateAfterSpeed(0.0f),
      m_bOnDelay(0)
{
    m_nObjectType = OBJTYPE_PLAIN;
    m_KeepAwakeTimer.m_fDuration = 0.0f;
}

Camera::~Camera()
{
    if (IsOn())
        LowerCameraCount();
}

bool Camera::IsOn() const
{
    return g_pEngine && m_hObject &&
           (g_pEngine->GetRenderFlags(m_hObject) & RENDERFLAG_CAMERAACTIVE) != 0;
}

bool Camera::ReadProps(bool bSend)
{
    if (!g_pEngine)
        return false;
    ReadFloatProp("ActiveTime", &m_fActiveTime);
    ReadFloatProp("GrowTime", &m_fGrowTime);
    ReadFloatProp("ShrinkTime", &m_fShrinkTime);
    ReadByteFlagProp("AllowPlayerMovement", &m_bAllowPlayerMovement);
    ReadByteFlagProp("OneTime", &m_bOneTime);
    CPropValue value;
    if (ReadLevelProp("Type", &value))
        m_nType = ClampToByte(value.m_nLong);
    ReadByteFlagProp("StartActive", &m_bStartActive);
    ReadByteFlagProp("IsListener", &m_bIsListener);
    ReadFloatProp("AnimateBeforeSpeed", &m_fAnimateBeforeSpeed);
    ReadFloatProp("AnimateAfterSpeed", &m_fAnimateAfterSpeed);
    if (bSend)
        SendCameraFX();
    return true;
}

void Camera::SendCameraFX()
{
    if (!g_pEngine || !m_hObject)
        return;
    const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject);
    if (!hMsg)
        return;
    g_pEngine->WriteByte(hMsg, SFX_CAMERA);
    g_pEngine->WriteByte(hMsg, m_bAllowPlayerMovement);
    g_pEngine->WriteByte(hMsg, m_nType);
    g_pEngine->WriteByte(hMsg, m_bIsListener);
    g_pEngine->WriteFloat(hMsg, m_fGrowTime);
    g_pEngine->WriteFloat(hMsg, m_fShrinkTime);
    g_pEngine->WriteFloat(hMsg, m_fAnimateBeforeSpeed);
    g_pEngine->WriteFloat(hMsg, m_fAnimateAfterSpeed);
    g_pEngine->FinishMessage(hMsg);
}

void Camera::TurnOn()
{
    m_bOnDelay = 0;
    if (!g_pEngine || IsOn())
        return;
    RaiseCameraCount();
    g_pEngine->SetRenderFlags(m_hObject,
                              g_pEngine->GetRenderFlags(m_hObject) | RENDERFLAG_CAMERAACTIVE);
    if (m_fActiveTime > 0.0f)
        m_fEndTime = g_pEngine->GetGameTime() + m_fActiveTime;
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
    if (!IsMultiplayer()) {
        // Summoned helpers leave the scene, and damage no longer kills the
        // player (its own update gives that back once no camera is on).
        RemovePlayerSummons();
        if (CPlayer* pPlayer = GetFirstPlayer())
            pPlayer->GetDamage().SetDamageable(false);
    }
}

void Camera::TurnOff()
{
    m_bOnDelay = 0;
    if (!g_pEngine || !IsOn())
        return;
    LowerCameraCount();
    g_pEngine->SetRenderFlags(m_hObject,
                              g_pEngine->GetRenderFlags(m_hObject) & ~RENDERFLAG_CAMERAACTIVE);
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetIdleTimeout(m_hObject, kIdleTimeout);
    if (m_bOneTime)
        g_pEngine->DeleteObject(m_hObject);
}

void Camera::Update()
{
    if (!g_pEngine)
        return;
    if (m_bOnDelay) {
        TurnOn();
        return;
    }
    if (m_KeepAwakeTimer.IsDone()) {
        m_KeepAwakeTimer.Start(kKeepAwakeInterval);
        g_pEngine->KeepAreaAwake(m_hObject);
    }
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    for (CPlayerList::Node* p = s_PlayerList.First(); p; p = p->m_pNext) {
        if (!p->m_Value)
            continue;
        if (const ClientHandle hClient = p->m_Value->GetClient())
            g_pEngine->SetClientViewPoint(hClient, vPos);
    }
    if (m_fActiveTime > 0.0f && g_pEngine->GetGameTime() > m_fEndTime) {
        TurnOff();
        return;
    }
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
}

void Camera::HandleTriggerMsg(ObjHandle /*hSender*/, const char* sText)
{
    ForEachStatement(sText, [this](const CWordList& words) {
        const char* sWord = words.m_Words[0];
        if (crt::CompareNoCase(sWord, "ON") == 0) {
            TurnOn();
        } else if (crt::CompareNoCase(sWord, "OFF") == 0) {
            TurnOff();
        } else if (crt::CompareNoCase(sWord, "ONDELAY") == 0) {
            m_bOnDelay = 1;
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
            g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
        } else if (crt::CompareNoCase(sWord, "ANIMATEAFTER") == 0) {
            if (words.m_nWords >= 2)
                m_fAnimateAfterSpeed = static_cast<float>(crt::ReadDouble(words.m_Words[1]));
        } else if (crt::CompareNoCase(sWord, "ANIMATEBEFORE") == 0) {
            if (words.m_nWords >= 2)
                m_fAnimateBeforeSpeed = static_cast<float>(crt::ReadDouble(words.m_Words[1]));
        }
    });
}

uint32_t Camera::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData);
        if (nResult != 0)
            return nResult;
        if (IsCreatedFromLevel(fData))
            ReadProps(false);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            pRecord->m_dwFlags |= OBJFLAG_BIT24 | OBJFLAG_BIT8;
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData);
        if (fData != kRestoredFirstUpdate && g_pEngine) {
            if (m_bStartActive) {
                TurnOn();
            } else {
                g_pEngine->SetIdleTimeout(m_hObject, kIdleTimeout);
                g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
            }
            SendCameraFX();
        }
        return nResult;
    }
    case ENGMSG_UPDATE: Update(); return BaseClass::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<BaseClass>(this, msgId, pData, fData, &Camera::Save,
                                                   &Camera::Load);
    default: break;
    }
    return BaseClass::OnEngineMessage(msgId, pData, fData);
}

uint32_t Camera::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText)) {
        HandleTriggerMsg(hSender, sText);
        RewindMessage(msgId, hRead);
    }
    return BaseClass::OnObjectMessage(hSender, msgId, hRead);
}

void Camera::Save(MessageHandle hWrite)
{
    g_pEngine->WriteByte(hWrite, m_bIsListener);
    g_pEngine->WriteByte(hWrite, m_bAllowPlayerMovement);
    g_pEngine->WriteByte(hWrite, m_bOneTime);
    g_pEngine->WriteByte(hWrite, m_nType);
    g_pEngine->WriteByte(hWrite, m_bStartActive);
    g_pEngine->WriteFloat(hWrite, m_fActiveTime);
    g_pEngine->WriteFloat(hWrite, m_fEndTime);  // a game time, stored as it is
    g_pEngine->WriteFloat(hWrite, m_fGrowTime);
    g_pEngine->WriteFloat(hWrite, m_fShrinkTime);
    g_pEngine->WriteFloat(hWrite, m_fAnimateBeforeSpeed);
    g_pEngine->WriteFloat(hWrite, m_fAnimateAfterSpeed);
    m_KeepAwakeTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, m_bOnDelay ? 1 : 0);
}

void Camera::Load(MessageHandle hRead)
{
    m_bIsListener = g_pEngine->ReadByte(hRead);
    m_bAllowPlayerMovement = g_pEngine->ReadByte(hRead);
    m_bOneTime = g_pEngine->ReadByte(hRead);
    m_nType = g_pEngine->ReadByte(hRead);
    m_bStartActive = g_pEngine->ReadByte(hRead);
    m_fActiveTime = g_pEngine->ReadFloat(hRead);
    m_fEndTime = g_pEngine->ReadFloat(hRead);
    m_fGrowTime = g_pEngine->ReadFloat(hRead);
    m_fShrinkTime = g_pEngine->ReadFloat(hRead);
    m_fAnimateBeforeSpeed = g_pEngine->ReadFloat(hRead);
    m_fAnimateAfterSpeed = g_pEngine->ReadFloat(hRead);
    m_KeepAwakeTimer.Load(hRead);
    m_bOnDelay = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CameraKey
// ---------------------------------------------------------------------------

CameraKey::CameraKey()
    : CQelBase(OBJTYPE_PLAIN),
      m_vDims{64.0f, 64.0f, 64.0f},
      m_vCameraLocation{},
      m_rCameraRotation{0.0f, 0.0f, 0.0f, 1.0f},
      m_bJustSetUp(1)
{
    m_DelayTimer.m_fDuration = 0.0f;
}

CameraKey::~CameraKey() = default;

void CameraKey::ReadProps(CObjectCreateRecord* /*pRecord*/)
{
    CPropValue value;
    if (ReadLevelProp("Dims", &value))
        m_vDims = value.m_vVector;
    if (ReadLevelProp("CameraLocation", &value))
        m_vCameraLocation = value.m_vVector;
    if (ReadLevelProp("TargetObject", &value))
        m_sTargetObject = value.m_sString;
}

void CameraKey::SetupCreateRecord(CObjectCreateRecord* pRecord)
{
    if (!pRecord)
        return;
    pRecord->m_nObjectType = OBJTYPE_PLAIN;
    pRecord->m_dwFlags |= OBJFLAG_CONTAINER | OBJFLAG_BIT24;
}

void CameraKey::Setup(float /*fData*/)
{
    if (!g_pEngine)
        return;
    Vector vLookAt{};
    g_pEngine->GetPosition(m_hObject, &vLookAt);
    if (!m_sTargetObject.empty()) {
        ObjectList found;
        if (CollectObjectsByName(m_sTargetObject.c_str(), 0, &found) > 0 && found.First() &&
            found.First()->m_Value)
            g_pEngine->GetPosition(found.First()->m_Value->m_hObject, &vLookAt);
    }
    const Vector vForward{vLookAt.x - m_vCameraLocation.x, vLookAt.y - m_vCameraLocation.y,
                          vLookAt.z - m_vCameraLocation.z};
    g_pEngine->RotationFromDirection(&m_rCameraRotation, vForward, nullptr);
    g_pEngine->SetExtents(m_hObject, m_vDims);
    m_bJustSetUp = 1;
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

void CameraKey::OnContact(ObjHandle hObject)
{
    if (!g_pEngine || IsMultiplayer() || m_bJustSetUp || !hObject)
        return;
    if (m_DelayTimer.m_fDuration != 0.0f) {
        if (m_DelayTimer.GetElapsed() >= m_DelayTimer.m_fDuration)
            m_DelayTimer.m_fDuration = 0.0f;
        return;
    }
    ObjHandle hReceiver = 0;
    if (ObjectDerivesFrom(hObject, "CPlayer")) {
        hReceiver = hObject;
    } else if (ObjectDerivesFrom(hObject, "CAIPlayer")) {
        // The player's stand-in: the player itself gets the view point.
        const CPlayer* pPlayer = GetFirstPlayer();
        hReceiver = pPlayer ? pPlayer->m_hObject : hObject;
    }
    if (!hReceiver)
        return;
    if (const MessageHandle hMsg =
            g_pEngine->BeginObjectMessage(m_hObject, hReceiver, OBJMSG_CAMERAKEY)) {
        g_pEngine->WriteVector(hMsg, m_vCameraLocation);
        g_pEngine->WriteObject(hMsg, m_hObject);
        g_pEngine->FinishMessage(hMsg);
    }
}

uint32_t CameraKey::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (nResult != 0)
            return nResult;
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (IsCreatedFromLevel(fData))
            ReadProps(pRecord);
        SetupCreateRecord(pRecord);
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != kRestoredFirstUpdate)
            Setup(fData);
        return nResult;
    }
    case ENGMSG_UPDATE: m_bJustSetUp = 0; break;
    case ENGMSG_CONTAINEREFFECT:
        if (const auto* pContact = static_cast<const CContainerContact*>(pData))
            OnContact(pContact->m_hObject);
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CameraKey::Save,
                                                  &CameraKey::Load);
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

uint32_t CameraKey::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_CAMERAKEYRESET) {
        m_DelayTimer.Start(g_ServerButes.GetFloat("General", "CameraKeyDelay", 2.0f));
        return 0;
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CameraKey::Save(MessageHandle hWrite)
{
    g_pEngine->WriteVector(hWrite, m_vDims);
    g_pEngine->WriteVector(hWrite, m_vCameraLocation);
    g_pEngine->WriteRotation(hWrite, m_rCameraRotation);
    g_pEngine->WriteString(hWrite, m_sTargetObject.c_str());
    g_pEngine->WriteByte(hWrite, m_bJustSetUp ? 1 : 0);
    m_DelayTimer.Save(hWrite);
}

void CameraKey::Load(MessageHandle hRead)
{
    g_pEngine->ReadVector(hRead, &m_vDims);
    g_pEngine->ReadVector(hRead, &m_vCameraLocation);
    g_pEngine->ReadRotation(hRead, &m_rCameraRotation);
    m_sTargetObject = ReadSavedString(hRead);
    g_pEngine->ReadByte(hRead);
    m_DelayTimer.Load(hRead);
    // Contacts wait for the first update after a load.
    m_bJustSetUp = 1;
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

// ---------------------------------------------------------------------------
// CameraKeyBrush
// ---------------------------------------------------------------------------

void CameraKeyBrush::ReadBrushProps(CObjectCreateRecord* pRecord)
{
    if (!pRecord)
        return;
    CPropValue value;
    if (ReadLevelProp("BoxPhysics", &value) && value.m_bBool)
        pRecord->m_dwFlags |= OBJFLAG_BOXPHYSICS;
    pRecord->m_nObjectType = OBJTYPE_CONTAINER;
    CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
}

uint32_t CameraKeyBrush::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CameraKey::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_PRECREATE && IsCreatedFromLevel(fData))
        ReadBrushProps(static_cast<CObjectCreateRecord*>(pData));
    return nResult;
}
