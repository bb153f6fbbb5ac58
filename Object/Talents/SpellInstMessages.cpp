// Talent instance messages: the special-effect message of each stage, the
// engine and object messages, and glyphs going off.
#include "Talents/SpellInst.h"

#include "Actors/Actor.h"
#include "AI/AIBase.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SoundsAndEffects.h"
#include "Level/Camera.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellShellServices.h"

// ---------------------------------------------------------------------------
// Special effects

void CSpellInst::SendFx()
{
    if (!g_pEngine || !m_pSpellDef || m_bRemoved)
        return;
    EngineServer* e = g_pEngine;
    const uint16_t nKeyId = SpellKeyId(m_pSpellDef->m_sKey.c_str());
    const uint32_t dwSerial = static_cast<uint32_t>(m_nSerial);
    switch (m_nState) {
    case SPELLSTATE_CAST: {
        const Vector vCaster = ObjectPositionOf(m_hCaster.m_hTarget);
        const MessageHandle hMsg = e->BeginPointEffectMessage(vCaster);
        if (!hMsg)
            return;
        e->WriteByte(hMsg, SFX_SPELL_CAST);
        e->WriteObject(hMsg, m_hCaster.m_hTarget);
        e->WriteWord(hMsg, nKeyId);
        e->WriteDWord(hMsg, dwSerial);
        e->WriteVector(hMsg, vCaster);
        e->FinishMessage(hMsg);
        return;
    }
    case SPELLSTATE_PHASE: {
        const MessageHandle hMsg = e->BeginObjectEffectMessage(m_hObject);
        if (!hMsg)
            return;
        e->WriteByte(hMsg, SFX_SPELL_PHASE);
        e->WriteByte(hMsg, static_cast<uint8_t>(m_nPhaseIndex));
        e->WriteWord(hMsg, nKeyId);
        e->WriteDWord(hMsg, dwSerial);
        e->WriteVector(hMsg, ObjectPositionOf(m_hObject));
        if (IsSelf()) {
            e->WriteByte(hMsg, 1);
            e->WriteObject(hMsg, m_hOwner.m_hTarget);
        } else {
            e->WriteByte(hMsg, 0);
        }
        e->WriteByte(hMsg, (GetSpellBits() & SPELLBIT_SHIELD) && m_nPhaseIndex == 6 ? 1 : 0);
        e->FinishMessage(hMsg);
        return;
    }
    case SPELLSTATE_RESOLUTION: {
        ObjHandle hTarget = m_hTarget.m_hTarget;
        if (IsBinding() && GetSubType() == SUBTYPE_PROJECTILE && m_hHitObject.m_hTarget &&
            m_hHitObject.m_hTarget != e->GetLevelObject())
            hTarget = m_hHitObject.m_hTarget;
        const MessageHandle hMsg = e->BeginObjectEffectMessage(m_hObject);
        if (!hMsg)
            return;
        e->WriteByte(hMsg, SFX_SPELL_RESOLUTION);
        e->WriteByte(hMsg, hTarget ? 1 : 0);
        if (hTarget)
            e->WriteObject(hMsg, hTarget);
        else
            e->WriteAltVector(hMsg, m_vPoint);
        e->WriteWord(hMsg, nKeyId);
        e->WriteDWord(hMsg, dwSerial);
        e->WriteVector(hMsg, ObjectPositionOf(m_hObject));
        e->FinishMessage(hMsg);
        return;
    }
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Engine messages

uint32_t CSpellInst::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags |= kSpellInstCreateFlags;
            CopyRecordText(pRecord->m_sFilename, "Models\\SpellEffects\\Projectile.abc");
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f)
            OnFirstUpdate();
        return nResult;
    }
    case ENGMSG_TOUCHNOTIFY: {
        OnTouchNotify(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    case ENGMSG_WATCHEDGONE: {
        const ObjHandle hGone = EngineDataToHandle(pData);
        if (hGone && hGone == m_hOwnerHandle) {
            m_hOwnerHandle = 0;
            OnOwnerGone();
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            Save(hWrite);
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        bool bOk = true;
        if (const MessageHandle hRead = EngineDataToHandle(pData))
            bOk = Load(hRead);
        return (nResult != 0 || !bOk) ? 1 : 0;
    }
    case ENGMSG_CONTAINEREFFECT: {
        if (m_nPushMode == SPELLPUSH_VOLUME)
            Push(static_cast<CContainerContact*>(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CSpellInst::OnFirstUpdate()
{
    if (!g_pEngine)
        return;
    g_pEngine->SetExtents(m_hObject, Vector{0.1f, 0.1f, 0.1f});
    m_Motion.Init(m_hObject);
    g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    m_Damage.SetOwner(m_hObject);
    g_pEngine->SetThirdFlags(m_hObject, g_pEngine->GetThirdFlags(m_hObject) | 0x2u);
}

void CSpellInst::OnOwnerGone()
{
    if (m_bRemoved || !m_pSpellDef)
        return;
    if (m_nState == SPELLSTATE_CAST) {
        Remove();
        return;
    }
    if (IsBinding() && IsSelf() &&
        !(GetSubType() == SUBTYPE_BLOCKING && m_Damage.GetHealth() <= 0.0f))
        Remove();
}

// ---------------------------------------------------------------------------
// Object messages

uint32_t CSpellInst::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    switch (msgId) {
    case OBJMSG_KILLED: OnKilled(hRead); break;
    case OBJMSG_ALTERHEALTH:
        if (GetSubType() == SUBTYPE_BLOCKING) {
            Absorb(hSender, hRead);
            return 2;
        }
        if (GetSubType() == SUBTYPE_GLYPH)
            TriggerGlyph(m_hObject);
        break;
    case OBJMSG_DISPEL:
        if (hSender != m_hObject)
            Remove();
        break;
    case OBJMSG_UNHIDE:
        if (GetSubType() == SUBTYPE_GLYPH && m_nPhaseIndex == 0 && m_nState == SPELLSTATE_PHASE)
            NextPhase(1);
        m_bRevealed = 1;
        break;
    default: break;
    }
    RewindMessage(msgId, hRead);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CSpellInst::OnKilled(MessageHandle hRead)
{
    if (!(GetSpellBits() & SPELLBIT_SHIELD) || !hRead || !g_pEngine)
        return;
    const ObjHandle hKiller = g_pEngine->ReadObject(hRead);
    CActor* pOwner = CActor::FromHandle(m_hOwner.m_hTarget);
    if (pOwner && !CActor::IsSpellFriendly(m_hOwner.m_hTarget, hKiller))
        pOwner->SetKiller(hKiller);
}

// ---------------------------------------------------------------------------
// Glyphs

void CSpellInst::TriggerGlyph(ObjHandle hToucher)
{
    if (!g_pEngine || m_bRemoved)
        return;
    EngineServer* e = g_pEngine;
    e->GetPosition(m_hObject, &m_vTouchPos);
    CSpellDef* pNewDef = FindSpellDef(m_sSpawnKey);
    if (!pNewDef)
        return;
    e->SetObjFlags(m_hObject, 0);
    m_Damage.RemoveFromList();

    const Vector vGlyph = ObjectPositionOf(m_hObject);
    BaseClass* pObject = SpawnTalentObject("CSpellInst", vGlyph, "SpellInst", 901);
    CSpellInst* pNew = pObject ? FromHandle(pObject->m_hObject) : nullptr;
    if (!pNew)
        return;

    // Target and point by the new talent's kind.
    ObjHandle hTarget = 0;
    Vector vPoint = vGlyph;
    switch (pNewDef->m_nSpellType) {
    case SPELLTYPE_SELF:
    case SPELLTYPE_TARGETING: hTarget = hToucher; break;
    case SPELLTYPE_POINT: break;
    default: break;
    }
    // The first object of the damageable list under the glyph, when it is an actor.
    auto firstActorUnder = [&]() -> ObjHandle {
        ObjectList found;
        FindObjectsInCylinder(vPoint, 128.0f, 0.1f, s_DamageableObjects, &found, false);
        if (found.IsEmpty())
            return 0;
        const ObjHandle hFirst = found.First()->m_Value->m_hObject;
        return CActor::FromHandle(hFirst) ? hFirst : 0;
    };
    if (pNewDef->m_nModifier == MODIFIER_BINDING &&
        !CActor::FromHandle(hTarget ? hTarget : hToucher)) {
        if (const ObjHandle hFound = firstActorUnder())
            hTarget = hFound;
    }
    if (pNewDef->m_dwSpellBits & (SPELLBIT_PUSH | SPELLBIT_PULL)) {
        if (pNewDef->m_nSubType == SUBTYPE_PROJECTILE)
            hTarget = CActor::FromHandle(hToucher) ? hToucher : firstActorUnder();
        else
            hTarget = 0;
        vPoint = vGlyph;
    }

    if (!pNew->Setup(m_sSpawnKey, m_hObject, m_hOwner.m_hTarget, hTarget, &vPoint, true)) {
        pNew->Remove();
        return;
    }
    if (IsMultiplayer() || g_nActiveCameras == 0) {
        if (pNew->GetSubType() == SUBTYPE_PROJECTILE) {
            pNew->m_hHitObject.Link(pNew->m_hObject, pNew->m_hTarget.m_hTarget);
            pNew->NextPhase(0);
            pNew->UpdatePhase();
            pNew->Finish();
            pNew->ExitPhase();
        } else {
            pNew->NextPhase(0);
        }
    }
    if (!pNew->IsRemoved())
        pNew->MoveTo(vPoint);
    pNew->m_nTotem = m_nTotem;
    pNew->m_nDefTotem = m_nDefTotem;
    Remove();
}
