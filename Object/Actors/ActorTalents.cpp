// The actor's object messages and talent bookkeeping: the talent it casts,
// the talents acting on it, its blocking talent and glyphs, who killed it
// and its death, which talents are harmless to it, reflection, suppression
// and clones.
#include "Actors/Actor.h"

#include "AI/AIBase.h"
#include "ButeMgr.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Level/ClientFX.h"
#include "Level/CloneObject.h"
#include "Level/ReflectObject.h"
#include "Module/EngineInterface.h"
#include "Player/Weapon.h"
#include "Framework/GameServices.h"
#include "Talents/SpellInst.h"
#include <runtime/CrtRandom.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kCloneFreeFlags = OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_GRAVITY;
// Flags of the probe that tests a clone's spot.
constexpr uint32_t kCloneProbeFlags = 0x2006000;
// A player passes this client request on when it stops watching the actor.
constexpr uint32_t kStopWatchingStats = 17;

}  // namespace

// ---------------------------------------------------------------------------
// Object messages

bool CActor::OnTalentMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return false;
    switch (msgId) {
    case kStopWatchingStats: RemoveStatWatcher(hSender); return false;
    case OBJMSG_KILLED:
        if (!m_Damage.IsDead() && m_Damage.IsDamageable()) {
            SetKiller(hRead ? e->ReadObject(hRead) : 0);
            OnDeath();
        }
        return false;
    case OBJMSG_ALTERHEALTH:
    case OBJMSG_CONTINUOUSDAMAGE: {
        const float fAmount = hRead ? e->ReadFloat(hRead) : 0.0f;
        RemoveClones();
        if (fAmount >= 0.0f)
            return false;
        CSpellInst* pShield = CSpellInst::FromHandle(m_BlockingSpell.m_hTarget);
        if (!pShield || pShield->GetSubType() != SUBTYPE_BLOCKING || !pShield->IsRunning() ||
            pShield->GetDamage().GetHealth() <= 0.0f)
            return false;
        RewindMessage(msgId, hRead);
        pShield->OnObjectMessage(hSender, msgId, hRead);
        return true;
    }
    case OBJMSG_MINDSEYE: {
        if (!IsMultiplayer() || !hRead)
            return false;
        const ObjHandle hCaster = e->ReadObject(hRead);
        const ClassHandle hPlayer = e->FindClass("CPlayer");
        if (hCaster && hPlayer && e->ClassDerivesFrom(e->GetClassOf(hCaster), hPlayer) &&
            AddStatWatcher(hCaster))
            SendHealthTo(hCaster, 1, ACTORHEALTH_HEALTH | ACTORHEALTH_MAXHEALTH);
        return false;
    }
    case OBJMSG_DISPEL: {
        RemoveReflectObject();
        if (m_bSuppressed)
            EndSuppression();
        e->SetObjFlags(m_hObject, e->GetObjFlags(m_hObject) | OBJFLAG_SHADOW);
        float r = 0, g = 0, b = 0, a = 0;
        e->GetColor(m_hObject, &r, &g, &b, &a);
        e->SetColor(m_hObject, r, g, b, 1.0f);
        e->SetRenderFlags(m_hObject, e->GetRenderFlags(m_hObject) | RENDERFLAG_BIT0);
        RemoveClones();
        return false;
    }
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Talent links

void CActor::RemoveTalentObject(ObjHandle hSpellInst)
{
    if (!g_pEngine || !hSpellInst)
        return;
    if (CSpellInst* pInst = CSpellInst::FromHandle(hSpellInst)) {
        pInst->OnRemove();
        pInst->Remove();
    } else {
        g_pEngine->DeleteObject(hSpellInst);
    }
}

void CActor::SetCastSpell(ObjHandle hSpellInst)
{
    RemoveCastSpell();
    m_CastSpell.Link(m_hObject, hSpellInst);
}

void CActor::RemoveCastSpell()
{
    if (!m_CastSpell.m_hTarget)
        return;
    RemoveTalentObject(m_CastSpell.m_hTarget);
    m_CastSpell.Unlink();
}

void CActor::AddAffectingSpell(ObjHandle hSpellInst)
{
    CSpellInst* pNew = CSpellInst::FromHandle(hSpellInst);
    if (!pNew || !pNew->GetDef())
        return;
    for (CILinkList::Position pos = m_AffectingSpells.GetHeadPosition(); pos;) {
        CILinkList::Position here = pos;
        CILink* pLink = m_AffectingSpells.GetNext(pos);
        if (pLink && pLink->m_hTarget == hSpellInst)
            return;
        if (!pLink || !pLink->m_hTarget) {
            m_AffectingSpells.RemoveAt(here);
            FreeLink(pLink);
            continue;
        }
        CSpellInst* pOld = CSpellInst::FromHandle(pLink->m_hTarget);
        if (pOld && pOld->GetDef() && pOld->GetDef()->m_sKey == pNew->GetDef()->m_sKey) {
            // One instance per talent: the new one takes the old one's entry.
            RemoveTalentObject(pLink->m_hTarget);
            m_AffectingSpells.RemoveAt(here);
            pLink->Link(m_hObject, hSpellInst);
            if (!m_AffectingSpells.AddTail(pLink))
                FreeLink(pLink);
            return;
        }
    }
    if (CILink* pLink = NewLink()) {
        pLink->Link(m_hObject, hSpellInst);
        if (!m_AffectingSpells.AddTail(pLink))
            FreeLink(pLink);
    }
}

ObjHandle CActor::FindAffectingSpell(const char* sTalentKey)
{
    if (!sTalentKey)
        return 0;
    for (CILinkList::Position pos = m_AffectingSpells.GetHeadPosition(); pos;) {
        const CILink* pLink = m_AffectingSpells.GetNext(pos);
        CSpellInst* pInst = pLink ? CSpellInst::FromHandle(pLink->m_hTarget) : nullptr;
        if (pInst && pInst->GetDef() && pInst->GetDef()->m_sKey == sTalentKey)
            return pLink->m_hTarget;
    }
    return 0;
}

void CActor::RemoveAffectingSpells()
{
    for (CILinkList::Position pos = m_AffectingSpells.GetHeadPosition(); pos;) {
        CILink* pLink = m_AffectingSpells.GetNext(pos);
        if (pLink)
            RemoveTalentObject(pLink->m_hTarget);
        FreeLink(pLink);
    }
    m_AffectingSpells.RemoveAll();
}

void CActor::AddGlyph(ObjHandle hGlyph)
{
    int32_t nMax = g_ServerButes.GetInt("General", "MaxGlyphs", 25);
    if (nMax < 1)
        nMax = 1;
    while (m_Glyphs.GetCount() >= nMax) {
        CILinkList::Position pos = m_Glyphs.GetHeadPosition();
        CILink* pOldest = m_Glyphs.GetAt(pos);
        if (pOldest && pOldest->m_hTarget) {
            if (CSpellInst* pGlyph = CSpellInst::FromHandle(pOldest->m_hTarget))
                pGlyph->Remove();
            else if (g_pEngine)
                g_pEngine->DeleteObject(pOldest->m_hTarget);
        }
        m_Glyphs.RemoveAt(pos);
        FreeLink(pOldest);
    }
    if (CILink* pLink = NewLink()) {
        pLink->Link(m_hObject, hGlyph);
        if (!m_Glyphs.AddTail(pLink))
            FreeLink(pLink);
    }
}

void CActor::SetBlockingSpell(ObjHandle hSpellInst)
{
    if (!m_BlockingSpell.m_hTarget) {
        m_BlockingSpell.Link(m_hObject, hSpellInst);
        return;
    }
    CSpellInst* pOld = CSpellInst::FromHandle(m_BlockingSpell.m_hTarget);
    CSpellInst* pNew = CSpellInst::FromHandle(hSpellInst);
    if (!pOld || !pNew || !pOld->GetDef() || !pNew->GetDef() || pOld == pNew)
        return;
    if (pNew->GetDef()->m_nTotemLevel < pOld->GetDef()->m_nTotemLevel)
        return;  // a weaker shield is ignored
    RemoveTalentObject(pOld->m_hObject);
    m_BlockingSpell.Link(m_hObject, hSpellInst);
    RemoveReflectObject();
}

void CActor::RemoveBlockingSpell()
{
    if (!m_BlockingSpell.m_hTarget)
        return;
    CSpellInst* pInst = CSpellInst::FromHandle(m_BlockingSpell.m_hTarget);
    if (!pInst || pInst->GetDamage().GetHealth() > 0.0f)
        RemoveTalentObject(m_BlockingSpell.m_hTarget);
    m_BlockingSpell.Unlink();
    RemoveReflectObject();
}

// ---------------------------------------------------------------------------
// Death

void CActor::SetKiller(ObjHandle hDamager)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    const ObjHandle hPrevKiller = m_Killer.m_hTarget;
    const int32_t nPrevKind = m_nKillKind;
    m_Killer.Unlink();
    m_nKillKind = 3;

    if (hDamager && hDamager != m_hObject && CActor::FromHandle(hDamager)) {
        m_Killer.Link(m_hObject, hDamager);
        m_nKillKind = 0;
    } else if (CSpellInst* pTalent = SpellInstBehind(hDamager, true)) {
        if (pTalent->GetSubType() == SUBTYPE_BLOCKING) {
            m_Killer.Link(m_hObject, hPrevKiller);
            m_nKillKind = nPrevKind;
            return;
        }
        if (IsSpellFriendly(m_hObject, hDamager))
            return;
        const ObjHandle hFor = pTalent->m_hOwner.m_hTarget ? pTalent->m_hOwner.m_hTarget
                                                           : pTalent->m_hCaster.m_hTarget;
        m_Killer.Link(m_hObject, hFor);
        m_nKillKind = 1;
    } else if (const CWeapon* pWeapon = CWeapon::FromHandle(hDamager)) {
        m_Killer.Link(m_hObject, pWeapon->m_Owner.m_hTarget);
        m_nKillKind = 2;
    }

    if (IsMultiplayer()) {
        if (CAIBase* pAI = CAIBase::FromHandle(m_Killer.m_hTarget);
            pAI && pAI->m_hSummoner.m_hTarget) {
            const ObjHandle hSummoner = pAI->m_hSummoner.m_hTarget;
            m_Killer.Link(m_hObject, hSummoner);
            if (hSummoner == m_hObject)
                m_nKillKind = 3;
        }
    }
}

void CActor::OnDeath()
{
    RemoveClones();
    RemoveCastSpell();
    RemoveAffectingSpells();
    RemoveBlockingSpell();
    if (m_SummonedCreature2.m_hTarget && g_pEngine) {
        if (m_SummonedCreature1.m_hTarget)
            g_pEngine->DeleteObject(m_SummonedCreature1.m_hTarget);
        g_pEngine->DeleteObject(m_SummonedCreature2.m_hTarget);
        m_SummonedCreature1.Unlink();
        m_SummonedCreature2.Unlink();
    }
    RemoveReflectObject();
    EndSuppression();
    if (m_Damage.GetProtectTotem() != kActorNoTotem)
        m_Damage.m_ProtectTimer.m_fDuration = 0.0f;
}

void CActor::PlayDeathFX(const char* sName)
{
    static const char* const kTotemDeaths[] = {
        "FireDeath",  "SunDeath",   "IllusionDeath", "ScienceDeath", "DemonologyDeath",
        "DeathDeath", "StormDeath", "TruthDeath",    "BloodDeath",   "IceDeath",
    };
    const char* sEffect = "";
    if (sName && *sName) {
        sEffect = sName;
    } else {
        const int32_t nTotem = m_Damage.GetKillerTotem();
        if (nTotem >= 0 && nTotem < static_cast<int32_t>(std::size(kTotemDeaths)))
            sEffect = kTotemDeaths[nTotem];
        m_Damage.SetKillerTotem(kActorNoTotem);
    }
    if (!*sEffect)
        sEffect = "DeathFX";
    if (!g_pEngine)
        return;
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_OBJECT_EVENT)) {
        g_pEngine->WriteObject(hMsg, m_hObject);
        GameServices().WriteTableString(hMsg, sEffect);
        g_pEngine->FinishMessage(hMsg);
    }
}

// ---------------------------------------------------------------------------
// Friendliness

int CActor::IsSpellFriendly(ObjHandle hActor, ObjHandle hSource)
{
    CActor* pActor = CActor::FromHandle(hActor);
    CSpellInst* pTalent = SpellInstBehind(hSource, true);
    if (!pActor || !pTalent || !pTalent->GetDef())
        return 0;
    const int32_t nProtect = pActor->m_Damage.GetProtectTotem();
    if (nProtect != kActorNoTotem && nProtect == pTalent->m_nTotem)
        return 1;
    if (!CAIBase::FromHandle(hActor))
        return 0;
    if (pTalent->m_hOwner.m_hTarget == hActor && pTalent->IsSelf())
        return 0;
    for (PtrList<int32_t>::Node* p = pActor->m_FriendlyTotems.First(); p; p = p->m_pNext) {
        if (p->m_Value != pTalent->m_nTotem)
            continue;
        if (pTalent->GetSpellBits() & SPELLBIT_SUPPRESSION)
            return 0;
        if (p->m_Value != kActorNoTotem)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Reflection

int CActor::TryReflectSpell(ObjHandle hTouching)
{
    if (m_fReflectChance <= 0.0f || !g_pEngine)
        return 0;
    if (static_cast<float>(crt::Rand()) / 32767.0f >= m_fReflectChance)
        return 0;
    CSpellInst* pInst = CSpellInst::FromHandle(hTouching);
    if (!pInst || pInst->IsRemoved() || !pInst->GetDef() ||
        pInst->m_hOwner.m_hTarget == m_hObject || pInst->GetSubType() != SUBTYPE_PROJECTILE)
        return 0;
    const float fSpeed = pInst->GetMotion().GetSpeed();
    if (fSpeed > pInst->GetDef()->m_fSpeed * m_fReflectPower)
        return 0;
    const Vector vPos = ObjectPositionOf(m_hObject);
    CreateSpellInstance(m_hObject, "LesserShieldOfReflect", vPos, m_hObject, Vector{});
    pInst->TurnBack(m_hObject, false, fSpeed);
    return 1;
}

ObjHandle CActor::CreateReflectObject(float fSize, float fSpeedMultiplier, float fSpeedUpDuration,
                                      ObjHandle hOther)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return 0;
    if (CReflectObject* pOld = CReflectObject::FromHandle(m_ReflectObject.m_hTarget)) {
        if (pOld->m_ReflectSpell.m_hTarget == hOther)
            return pOld->m_hObject;
    }
    RemoveReflectObject();
    const ClassHandle hClass = e->FindClass("CReflectObject");
    if (!hClass)
        return 0;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = ObjectPositionOf(m_hObject);
    BaseClass* pObject = e->SpawnObject(hClass, &rec);
    CReflectObject* pReflect = pObject ? CReflectObject::FromHandle(pObject->m_hObject) : nullptr;
    if (!pReflect)
        return 0;
    m_ReflectObject.Link(m_hObject, pReflect->m_hObject);
    e->SetExtents(pReflect->m_hObject, Vector{fSize, fSize, fSize});
    pReflect->Setup(m_hObject, fSpeedMultiplier, fSpeedUpDuration, hOther);
    return pReflect->m_hObject;
}

void CActor::RemoveReflectObject()
{
    if (g_pEngine && m_ReflectObject.m_hTarget)
        g_pEngine->DeleteObject(m_ReflectObject.m_hTarget);
    m_ReflectObject.Unlink();
}

// ---------------------------------------------------------------------------
// Suppression

void CActor::StartSuppression(int32_t nTotem, float fDuration)
{
    static const char* const kSuppressFx[] = {
        "SuFire",  "SuSun",   "SuIllusion", "SuScience", "SuDemonology", "SuDeath",
        "SuStorm", "SuTruth", "SuBlood",    "SuIce",     "SuAll",
    };
    if (g_pEngine && m_hSuppressFX)
        g_pEngine->DeleteObject(m_hSuppressFX);
    m_hSuppressFX = 0;
    m_bSuppressed = 1;
    m_SuppressTimer.Start(fDuration);
    m_nSuppressTotem = nTotem;
    const char* sFx = nTotem >= 0 && nTotem < static_cast<int32_t>(std::size(kSuppressFx))
                          ? kSuppressFx[nTotem]
                          : "";
    m_hSuppressFX = CreateMiniClientFX(m_hObject, sFx, 1);
}

void CActor::EndSuppression()
{
    m_bSuppressed = 0;
    m_SuppressTimer.m_fDuration = 0.0f;
    m_nSuppressTotem = kActorNoTotem;
    if (g_pEngine && m_hSuppressFX)
        g_pEngine->DeleteObject(m_hSuppressFX);
    m_hSuppressFX = 0;
}

// ---------------------------------------------------------------------------
// Clones

void CActor::CreateClones(float fDistance, int32_t nAttempts, float fLifetime)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    const ObjHandle h = m_hObject;
    RemoveClones();
    e->SetObjFlags(h, e->GetObjFlags(h) & ~kCloneFreeFlags);
    const ClassHandle hCloneClass = e->FindClass("CCloneObject");
    if (hCloneClass) {
        Vector vCandidates[8] = {{0, 0, 1},  {1, 0, 1},   {1, 0, 0},  {1, 0, -1},
                                 {0, 0, -1}, {-1, 0, -1}, {-1, 0, 0}, {-1, 0, 1}};
        int nLeft = 8;
        const Vector vPos = ObjectPositionOf(h);
        Vector vExtents{};
        e->GetExtents(h, &vExtents);
        Vector vSpots[8];
        int nSpots = 0;
        const ClassHandle hProbeClass = e->FindClass("BaseClass");
        for (int32_t i = 0; i < nAttempts && nLeft > 0; ++i) {
            const int nPick = crt::Rand() % nLeft;
            Vector vDir = vCandidates[nPick];
            vCandidates[nPick] = vCandidates[--nLeft];
            VecScaleToLength(vDir, fDistance);
            const Vector vWanted = VecAdd(vPos, vDir);
            if (!hProbeClass)
                continue;
            // A probe of the actor's size tells whether a body fits there.
            CObjectCreateRecord rec;
            ClearCreateRecord(&rec);
            rec.m_nObjectType = OBJTYPE_MODEL;
            rec.m_dwFlags = kCloneProbeFlags;
            rec.m_vPos = vPos;
            BaseClass* pProbe = e->SpawnObject(hProbeClass, &rec);
            if (!pProbe)
                continue;
            const ObjHandle hProbe = pProbe->m_hObject;
            e->SetExtents(hProbe, vExtents);
            e->MoveObjectTo(hProbe, vWanted);
            const Vector vReached = ObjectPositionOf(hProbe);
            e->DeleteObject(hProbe);
            if (VecEqual(vReached, vWanted))
                vSpots[nSpots++] = Vector{vWanted.x, vWanted.y + 1.0f, vWanted.z};
        }
        if (nSpots >= 2) {
            const float fYaw = std::atan2(vSpots[0].x - vPos.x, vSpots[0].z - vPos.z);
            Rotation rFacing{0.0f, 0.0f, 0.0f, 1.0f};
            e->RotateAboutAxis(&rFacing, Vector{0.0f, 1.0f, 0.0f}, fYaw);
            e->SetOrientation(h, rFacing);
            e->SetObjFlags(h, e->GetObjFlags(h) | kCloneFreeFlags);
            e->MoveObjectTo(h, vSpots[0]);
            for (int i = 1; i < nSpots; ++i) {
                CObjectCreateRecord rec;
                ClearCreateRecord(&rec);
                BaseClass* pObject = e->SpawnObject(hCloneClass, &rec);
                CCloneObject* pClone =
                    pObject ? CCloneObject::FromHandle(pObject->m_hObject) : nullptr;
                if (!pClone)
                    continue;
                const float fAngle = std::atan2(vSpots[i].x - vPos.x, vSpots[i].z - vPos.z) - fYaw;
                pClone->Setup(h, vSpots[i], fAngle, fLifetime);
                CILink* pLink = new (std::nothrow) CILink();
                if (pLink) {
                    pLink->Link(h, pClone->m_hObject);
                    if (!m_Clones.AddTail(pLink))
                        delete pLink;
                }
                pClone->SetAlignment(m_nAlignment);
            }
        }
    }
    e->SetObjFlags(h, e->GetObjFlags(h) | kCloneFreeFlags);

    // One stand-alone message to every AI character but this one.
    MessageHandle hMsg = 0;
    if (e->Utility()->NewMessage(&hMsg, 1024) != 0 || !hMsg)
        return;
    for (CAIList::Node* p = s_AIList.First(); p; p = p->m_pNext) {
        if (p->m_Value && p->m_Value->m_hObject != h) {
            e->ResetReadPos(hMsg);
            e->DeliverToObject(hMsg, OBJMSG_CLONESCREATED, h, p->m_Value->m_hObject, 0);
        }
    }
    e->ReleaseMessage(hMsg);
}

void CActor::RemoveClone(ObjHandle hClone)
{
    for (PtrList<CILink*>::Node* p = m_Clones.First(); p; p = p->m_pNext) {
        if (p->m_Value && p->m_Value->m_hTarget == hClone) {
            delete p->m_Value;
            m_Clones.Remove(p);
            return;
        }
    }
}

void CActor::RemoveClones()
{
    for (PtrList<CILink*>::Node* p = m_Clones.First(); p; p = p->m_pNext) {
        CILink* pLink = p->m_Value;
        if (g_pEngine && pLink && pLink->m_hTarget) {
            CreateClientFXOnObject(pLink->m_hTarget, "Vanish", 2);
            g_pEngine->DeleteObject(pLink->m_hTarget);
        }
        delete pLink;
    }
    m_Clones.Clear();
}
