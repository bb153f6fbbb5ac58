#include "World/DamageModel.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/DamageGroupProps.h"
#include "World/WorldModelRecord.h"

#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CDamageModel)
PropString("Model", "", PROPFLAG_FILENAME | PROPFLAG_DIMS),
    PropString("Skin", "", PROPFLAG_FILENAME), PropReal("DamageRate", -10.0f),
    PropBool("Gravity", false), PropReal("HitPoints", 100.0f),
    DAMAGE_GROUP_PROPERTIES(PROPFLAG_GROUP1),
    END_PROPERTIES REGISTER_CLASS(CDamageModel, CQelBase, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CDeathModel) PropString("Model", "", PROPFLAG_FILENAME | PROPFLAG_DIMS),
    PropString("Skin", "", PROPFLAG_FILENAME), PropBool("Visible", true), PropBool("Solid", true),
    PropBool("Gravity", true), PropBool("Shadow", true),
    END_PROPERTIES REGISTER_CLASS(CDeathModel, CQelBase, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CDeathWorldModel) PropBool("Visible", true),
    PropBool("Solid", true), PropReal("Damage", 0.0f),
    END_PROPERTIES REGISTER_CLASS(CDeathWorldModel, CQelBase, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CDamageModel) == 24, "23 damage model properties");

namespace {

void SendFloat(ObjHandle hSender, ObjHandle hTarget, uint32_t msgId, float fValue)
{
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(hSender, hTarget, msgId)) {
        g_pEngine->WriteFloat(h, fValue);
        g_pEngine->FinishMessage(h);
    }
}

// OBJMSG_KILLED from the sender; hKiller 0 sends it without a payload.
void SendKilled(ObjHandle hSender, ObjHandle hTarget, ObjHandle hKiller)
{
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(hSender, hTarget, OBJMSG_KILLED)) {
        if (hKiller)
            g_pEngine->WriteObject(h, hKiller);
        g_pEngine->FinishMessage(h);
    }
}

// Model and Skin into the create record.
void ReadModelAndSkin(CObjectCreateRecord* pRecord)
{
    CPropValue v;
    if (ReadLevelProp("Model", &v))
        CopyRecordText(pRecord->m_sFilename, v.m_sString);
    if (ReadLevelProp("Skin", &v))
        CopyRecordText(pRecord->m_sSkinName, v.m_sString);
}

}  // namespace

void SizeBoxToCurrentAnimation(ObjHandle hObject, bool bSetExtents12C)
{
    if (!g_pEngine || !hObject)
        return;
    const int32_t nAnim = g_pEngine->CurrentAnimation(hObject);
    if (nAnim == -1)
        return;
    Vector vDims{};
    if (g_pEngine->GetAnimationExtents(hObject, nAnim, &vDims) != 0)
        return;
    Rotation rRot{};
    g_pEngine->GetOrientation(hObject, &rRot);
    GetRotatedBoxDims(rRot, &vDims);
    if (bSetExtents12C)
        g_pEngine->SetExtents12C(hObject, vDims);
    else
        g_pEngine->SetExtents(hObject, vDims);
}

void SetUpModelHealth(CDamage* pDamage, ObjHandle hOwner, float fHitPoints)
{
    pDamage->SetOwner(hOwner);
    pDamage->SetHealth(fHitPoints, 0, false);
    pDamage->SetNotify(false);
}

// ---- CDamageModel -----------------------------------------------------------

// The hit points start at the table default, so a model made by code has
// the level's usual health rather than whatever memory held.
CDamageModel::CDamageModel()
    : CQelBase(OBJTYPE_PLAIN),
      m_fDamageRate(-10.0f),
      m_bDamageOn(0),
      m_fHitPoints(100.0f)
{
    AddAggregate(&m_Damage);
}

CDamageModel::~CDamageModel() = default;

uint32_t CDamageModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData))
            if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
                ReadProps(pRecord);
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (IsRestoredFromSave(fData))
            return CQelBase::OnEngineMessage(msgId, pData, fData);
        FirstUpdate();
        {
            const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
            if (g_pEngine) {
                g_pEngine->ObjectOp20C(m_hObject, 254.0f);
                if (g_pEngine->CurrentAnimation(m_hObject) != -1) {
                    g_pEngine->ObjectOp108(m_hObject, 0);
                    SizeBoxToCurrentAnimation(m_hObject, false);
                }
            }
            return nResult;
        }
    case ENGMSG_TOUCHNOTIFY: OnTouch(EngineDataToHandle(pData)); break;
    // The rate, the switch and the hit points; no guard words.
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(
            this, msgId, pData, fData, [this](MessageHandle h, bool bSave) {
                SaveOrLoadFloat(h, bSave, &m_fDamageRate);
                if (bSave)
                    g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bDamageOn));
                else
                    m_bDamageOn = static_cast<int32_t>(g_pEngine->ReadDWord(h));
                SaveOrLoadFloat(h, bSave, &m_fHitPoints);
            });
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

uint32_t CDamageModel::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
        if (crt::CompareNoCase(sText, "DAMAGEON") == 0)
            m_bDamageOn = 1;
        else if (crt::CompareNoCase(sText, "DAMAGEOFF") == 0)
            m_bDamageOn = 0;
        RewindMessage(msgId, hRead);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CDamageModel::ReadProps(CObjectCreateRecord* pRecord)
{
    pRecord->m_nObjectType = OBJTYPE_MODEL;
    pRecord->m_dwFlags =
        OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY;
    ReadModelAndSkin(pRecord);
    CPropValue v;
    if (ReadLevelProp("DamageRate", &v))
        m_fDamageRate = v.m_fReal;
    if (ReadLevelProp("HitPoints", &v))
        m_fHitPoints = v.m_fReal;
    if (ReadLevelProp("Gravity", &v) && v.m_bBool)
        pRecord->m_dwFlags |= OBJFLAG_GRAVITY | OBJFLAG_WORLDSOLID;
}

void CDamageModel::FirstUpdate()
{
    SetUpModelHealth(&m_Damage, m_hObject, m_fHitPoints);
}

void CDamageModel::OnTouch(ObjHandle hToucher)
{
    if (!m_bDamageOn || !hToucher || !g_pEngine)
        return;
    SendFloat(m_hObject, hToucher, OBJMSG_CONTINUOUSDAMAGE,
              g_pEngine->GetFrameSeconds() * m_fDamageRate);
}

// ---- CDeathModel ------------------------------------------------------------

CDeathModel::CDeathModel()
    : CQelBase(OBJTYPE_PLAIN)
{
}

CDeathModel::~CDeathModel() = default;

uint32_t CDeathModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            if (IsCreatedFromLevel(fData))
                ReadModelAndSkin(pRecord);
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags |= OBJFLAG_TOUCHNOTIFY | OBJFLAG_WORLDSOLID;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (g_pEngine) {
            SizeBoxToCurrentAnimation(m_hObject, false);
            g_pEngine->ObjectOp108(m_hObject, 0);
            g_pEngine->ObjectOp10C(m_hObject, 0.001f);
        }
        break;
    case ENGMSG_TOUCHNOTIFY: OnTouch(EngineDataToHandle(pData)); break;
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CDeathModel::OnTouch(ObjHandle hToucher)
{
    if (g_pEngine && hToucher && ObjectDerivesFrom(hToucher, "CActor"))
        SendKilled(m_hObject, hToucher, m_hObject);
}

// ---- CDeathWorldModel -------------------------------------------------------

CDeathWorldModel::CDeathWorldModel()
    : CQelBase(OBJTYPE_PLAIN),
      m_fDamage(0.0f)
{
}

// The records' links break as the list frees them.
CDeathWorldModel::~CDeathWorldModel()
{
    m_Contacts.Clear();
}

uint32_t CDeathWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData)) {
            CPropValue v;
            if (ReadLevelProp("Damage", &v))
                m_fDamage = v.m_fReal;
            if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
                pRecord->m_dwFlags |= OBJFLAG_CONTAINER | OBJFLAG_TOUCHNOTIFY;
                pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
                SetWorldModelFile(pRecord);
            }
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (g_pEngine)
            g_pEngine->ObjectOp108(m_hObject, 0);
        break;
    case ENGMSG_TOUCHNOTIFY: Handle(EngineDataToHandle(pData), true); break;
    case ENGMSG_CONTAINEREFFECT:
        if (auto* pContact = static_cast<CContainerContact*>(pData);
            pContact && pContact->m_hObject && ObjectDerivesFrom(pContact->m_hObject, "CActor"))
            Handle(pContact->m_hObject, false);
        break;
    // The damage, then the contacts (appended: a record without them loads
    // with none, and a contact's next blow comes at once).
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: {
        bool bOk = true;
        SaveOrLoadAfterBase<CQelBase>(this, msgId, pData, fData,
                                      [this, &bOk](MessageHandle h, bool bSave) {
                                          SaveOrLoadFloat(h, bSave, &m_fDamage);
                                          if (bSave)
                                              m_Contacts.Save(h);
                                          else
                                              bOk = m_Contacts.LoadAppended(m_hObject, h);
                                      });
        if (bOk)
            return 0;
        // A non-zero answer tells the engine the object could not be restored.
        if (g_pEngine)
            g_pEngine->ConsolePrintf(
                "SaveGame load function error: damaged death world model record. (%s)",
                "DeathWorldModel");
        return 1;
    }
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CDeathWorldModel::Handle(ObjHandle hObject, bool bTouch)
{
    if (!g_pEngine || !hObject)
        return;
    if (m_fDamage == 0.0f) {
        SendKilled(m_hObject, hObject, bTouch ? m_hObject : 0);
        return;
    }
    if (m_Contacts.TakeDue(m_hObject, hObject))
        SendFloat(m_hObject, hObject, OBJMSG_ALTERHEALTH, m_fDamage);
}
