#include "Level/Shield.h"

#include "AI/AIUtilities.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <ButeMgr.h>

#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CShield)
PropVector("Dimensions", 100.0f, 100.0f, 100.0f, PROPFLAG_HIDDEN | PROPFLAG_DIMS),
    PropBool("Gravity", false), PropBool("WorldSolid", false), PropBool("StartOn", false),
    PropString("ShieldedObject", "", PROPFLAG_OBJECTLINK),
    END_PROPERTIES REGISTER_CLASS(CShield, CQelBase, 0, nullptr, nullptr)

        namespace
{
    constexpr char kSection[] = "BrainShield";
    // The create flag every shield carries.
    constexpr uint32_t kShieldCreateFlag = 0x100000;
    constexpr float kShieldUpdate = 0.1f;
    constexpr float kHitFxInterval = 2.0f;
    // Type of the shield's effect message and the flags it carries.
    constexpr uint8_t kShieldFxType = 1;
    constexpr uint32_t kShieldFxFlags = 3;
}  // namespace

CShield::CShield()
    : CQelBase(OBJTYPE_MODEL),
      m_nShieldState(SHIELD_OFF),
      m_bLinkPending(1),
      m_vDims{},
      m_fTurnOnDuration(0.0f),
      m_fTurnOffDuration(0.0f)
{
    m_PhaseTimer.m_fDuration = 0.0f;
    m_HitFXTimer.m_fDuration = 0.0f;
}

CShield* CShield::FromHandle(ObjHandle hObject)
{
    return static_cast<CShield*>(QelObjectOfClass(hObject, "CShield"));
}

bool CShield::IsAttackable()
{
    return m_nShieldState != SHIELD_OFF && m_nShieldState != 4;
}

void CShield::ReadProps(CObjectCreateRecord* pRecord)
{
    CPropValue value;
    if (ReadLevelProp("WorldSolid", &value) && pRecord) {
        if (value.m_bBool)
            pRecord->m_dwFlags |= OBJFLAG_WORLDSOLID;
        else
            pRecord->m_dwFlags &= ~OBJFLAG_WORLDSOLID;
    }
    if (ReadLevelProp("Dimensions", &value))
        m_vDims = value.m_vVector;
    if (ReadLevelProp("StartOn", &value) && value.m_bBool)
        m_nShieldState = SHIELD_TURNINGON;
    if (ReadLevelProp("ShieldedObject", &value))
        m_sShieldedObject = value.m_sString;
}

uint32_t CShield::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (pRecord)
            pRecord->m_nObjectType = OBJTYPE_MODEL;
        if (IsCreatedFromLevel(fData))
            ReadProps(pRecord);
        if (pRecord)
            pRecord->m_dwFlags |= kShieldCreateFlag;
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (!IsRestoredFromSave(fData))
            FirstUpdate();
        break;
    case ENGMSG_UPDATE: UpdateShield(); break;
    case ENGMSG_TOUCHNOTIFY:
        if (m_nShieldState == SHIELD_ON)
            OnTouch(EngineDataToHandle(pData));
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CShield::Save,
                                                  &CShield::Load);
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CShield::ReadAttributes()
{
    m_sTurnOnFX = g_ServerButes.GetString(kSection, "TurnOnFX");
    m_sTurnOffFX = g_ServerButes.GetString(kSection, "TurnOffFX");
    m_sOnFX = g_ServerButes.GetString(kSection, "OnFX");
    m_sHitFX = g_ServerButes.GetString(kSection, "HitFX");
    m_fTurnOnDuration = g_ServerButes.GetFloat(kSection, "TurnOnDuration");
    m_fTurnOffDuration = g_ServerButes.GetFloat(kSection, "TurnOffDuration");
    m_vDims = Vector{g_ServerButes.GetFloat(kSection, "XDim", 100.0f),
                     g_ServerButes.GetFloat(kSection, "YDim", 100.0f),
                     g_ServerButes.GetFloat(kSection, "ZDim", 100.0f)};
}

void CShield::SetUpFlags(bool bUp)
{
    const uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject);
    g_pEngine->SetObjFlags(m_hObject,
                           bUp ? (dwFlags | kShieldUpFlags) : (dwFlags & ~kShieldUpFlags));
}

void CShield::TellShielded(bool bUntouchable)
{
    if (!m_Shielded.m_hTarget)
        return;
    if (const MessageHandle h =
            g_pEngine->BeginObjectMessage(m_hObject, m_Shielded.m_hTarget, OBJMSG_SETUNTOUCHABLE)) {
        g_pEngine->WriteByte(h, bUntouchable ? 1 : 0);
        g_pEngine->FinishMessage(h);
    }
}

void CShield::FirstUpdate()
{
    EngineServer* e = g_pEngine;
    ReadAttributes();
    e->SetExtents(m_hObject, m_vDims);
    e->ObjectOp108(m_hObject, 0);
    SetUpFlags(m_nShieldState == SHIELD_TURNINGON || m_nShieldState == SHIELD_ON);
    e->ScheduleUpdate(m_hObject, kShieldUpdate);
    e->SetIdleTimeout(m_hObject, 1.0f);
    // The clients' shield effect rides on the object; the name goes as the
    // shell's table string, as every other effect name does.
    if (const MessageHandle h = e->BeginObjectEffectMessage(m_hObject)) {
        e->WriteByte(h, kShieldFxType);
        e->WriteDWord(h, NextClientFxId());
        GameServices().WriteTableString(h, m_sOnFX.GetString());
        e->WriteDWord(h, kShieldFxFlags);
        e->FinishMessage(h);
    }
}

void CShield::UpdateShield()
{
    EngineServer* e = g_pEngine;
    if (m_bLinkPending) {
        LinkShielded();
        m_bLinkPending = 0;
    }
    if (m_PhaseTimer.GetElapsed() < m_PhaseTimer.m_fDuration) {
        e->ScheduleUpdate(m_hObject, kShieldUpdate);
        return;
    }
    if (m_nShieldState == SHIELD_TURNINGON) {
        m_nShieldState = SHIELD_ON;
        SetUpFlags(true);
        TellShielded(true);
    } else if (m_nShieldState == SHIELD_TURNINGOFF) {
        m_nShieldState = SHIELD_OFF;
        SetUpFlags(false);
        TellShielded(false);
    }
}

bool CShield::LinkShielded()
{
    if (!m_sShieldedObject.IsEmpty()) {
        m_Shielded.Link(m_hObject, FindObjectByName(m_sShieldedObject.GetString()));
        if (m_Shielded.m_hTarget)
            TellShielded(m_nShieldState == SHIELD_ON);
    }
    return m_Shielded.m_hTarget != 0;
}

void CShield::SetActive(bool bOn)
{
    if (!g_pEngine)
        return;
    SetUpFlags(bOn);
    m_nShieldState = bOn ? SHIELD_ON : SHIELD_OFF;
    m_PhaseTimer.m_fDuration = 0.0f;
    // Switched before its update looked up what it shields (a boss switching
    // its shields in its own first update): the look-up comes now, since the
    // switch stops the updates that would have made it. An object not there
    // yet is left to the next update, which still comes.
    if (m_bLinkPending) {
        if (LinkShielded() || m_sShieldedObject.IsEmpty()) {
            m_bLinkPending = 0;
            g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        } else {
            g_pEngine->ScheduleUpdate(m_hObject, kShieldUpdate);
        }
        return;
    }
    TellShielded(bOn);
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
}

void CShield::StartPhase(int32_t nState, float fDuration)
{
    m_PhaseTimer.Start(fDuration);
    m_nShieldState = nState;
    g_pEngine->ScheduleUpdate(m_hObject, kShieldUpdate);
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
}

bool CShield::OnTriggerText(const char* sText)
{
    if (crt::CompareNoCase(sText, "ON") == 0) {
        if (m_nShieldState != SHIELD_ON && m_nShieldState != SHIELD_TURNINGON) {
            SetUpFlags(true);
            StartPhase(SHIELD_TURNINGON, m_fTurnOnDuration);
        }
        return true;
    }
    if (crt::CompareNoCase(sText, "OFF") == 0) {
        if (m_nShieldState != SHIELD_OFF && m_nShieldState != SHIELD_TURNINGOFF) {
            StartPhase(SHIELD_TURNINGOFF, m_fTurnOffDuration);
            SetUpFlags(false);
        }
        return true;
    }
    if (crt::CompareNoCase(sText, "OFFNOTIMER") == 0) {
        // The shielded object is not told: it stays as it was.
        m_nShieldState = SHIELD_OFF;
        SetUpFlags(false);
        return true;
    }
    if (crt::CompareNoCase(sText, "SHOWHIT") == 0)
        StartClientFX(m_hObject, m_sHitFX.GetString(), 0);
    else if (crt::CompareNoCase(sText, "TIMERSTART") == 0)
        StartPhase(SHIELD_TURNINGON, m_fTurnOnDuration);
    return false;
}

uint32_t CShield::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText)) {
        if (OnTriggerText(sText))
            return 0;
        RewindMessage(msgId, hRead);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CShield::OnTouch(ObjHandle hToucher)
{
    CSpellInst* pInst = CSpellInst::FromHandle(hToucher);
    if (!pInst)
        return;
    if (const CPlayer* pFirst = GetFirstPlayer();
        pFirst && pInst->m_hOwner.m_hTarget != pFirst->m_hObject)
        return;
    if (m_HitFXTimer.IsDone()) {
        StartClientFX(m_hObject, m_sHitFX.GetString(), 0);
        m_HitFXTimer.Start(kHitFxInterval);
    }
    if (pInst->m_hOwner.m_hTarget == m_hObject || pInst->GetSubType() != SUBTYPE_PROJECTILE)
        return;
    // Bounced: back the way it came, from where it was a frame ago, and
    // from now on acting for the shield.
    EngineServer* e = g_pEngine;
    Vector vVel{};
    e->GetVector130(hToucher, &vVel);
    const Vector vBack{-vVel.x, -vVel.y, -vVel.z};
    pInst->m_vPendingVelocity = vBack;
    pInst->m_bVelocityPending = 1;
    Vector vPos{};
    e->GetPosition(hToucher, &vPos);
    const float fFrame = e->GetFrameSeconds();
    e->PlaceObject(hToucher, Vector{vPos.x + vBack.x * fFrame, vPos.y + vBack.y * fFrame,
                                    vPos.z + vBack.z * fFrame});
    pInst->m_hOwner.Link(hToucher, m_hObject);
    pInst->m_hOwnerHandle = pInst->m_hOwner.m_hTarget;
}

void CShield::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nShieldState));
    e->WriteByte(hWrite, m_bLinkPending);
    e->WriteString(hWrite, m_sOnFX.GetString());
    e->WriteString(hWrite, m_sTurnOnFX.GetString());
    e->WriteString(hWrite, m_sTurnOffFX.GetString());
    e->WriteString(hWrite, m_sHitFX.GetString());
    e->WriteVector(hWrite, m_vDims);
    e->WriteFloat(hWrite, m_fTurnOnDuration);
    e->WriteFloat(hWrite, m_fTurnOffDuration);
    e->WriteByte(hWrite, 1);
    m_PhaseTimer.Save(hWrite);
    e->WriteString(hWrite, m_sShieldedObject.GetString());
    e->WriteObject(hWrite, m_Shielded.m_hTarget);
    e->WriteDWord(hWrite, e->GetObjFlags(m_hObject));
}

void CShield::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    const uint8_t nState = e->ReadByte(hRead);
    m_nShieldState = nState <= SHIELD_OFF ? int32_t{nState} : int32_t{SHIELD_OFF};
    m_bLinkPending = e->ReadByte(hRead) ? 1 : 0;
    m_sOnFX = ReadSavedCString(hRead);
    m_sTurnOnFX = ReadSavedCString(hRead);
    m_sTurnOffFX = ReadSavedCString(hRead);
    m_sHitFX = ReadSavedCString(hRead);
    e->ReadVector(hRead, &m_vDims);
    m_fTurnOnDuration = e->ReadFloat(hRead);
    m_fTurnOffDuration = e->ReadFloat(hRead);
    e->ReadByte(hRead);
    m_PhaseTimer.Load(hRead);
    m_sShieldedObject = ReadSavedCString(hRead);
    m_Shielded.Link(m_hObject, e->ReadObject(hRead));
    e->SetObjFlags(m_hObject, e->ReadDWord(hRead));
}
