// CAIBase: reaction and talent-use profiles, and where a talent's course passes.
#include "AI/AIAttackTasks.h"
#include "AI/AIBase.h"
#include "AI/AIBrain.h"
#include "AI/AIUtilities.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SettingReads.h"
#include "Player/Weapon.h"
#include "Talents/SpellInst.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDefs.h"

#include <ObjectBank.h>

#include <runtime/CrtRandom.h>
#include <runtime/PlainText.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

CActionProfile* NewProfile(int32_t nType, float fA, float fB, CSpellDef* pTalent)
{
    void* pMemory = PoolAlloc(sizeof(CActionProfile));
    if (!pMemory)
        return nullptr;
    return new (pMemory) CActionProfile{nType, fA, fB, pTalent};
}

void FreeProfile(CActionProfile* pProfile)
{
    if (pProfile)
        PoolFree(pProfile, sizeof(CActionProfile));
}

}  // namespace

void CAIBase::InitActionProfiles()
{
    static constexpr struct {
        int32_t nType;
        const char* sKey;
    } kReactions[] = {{ACTIONPROFILE_NONE, "ActionNone"},
                      {ACTIONPROFILE_AVOID, "ActionAvoidSpell"},
                      {ACTIONPROFILE_FLEE, "ActionFleeSpell"}};
    for (const auto& reaction : kReactions) {
        const CString sPair = GetAttributeString(reaction.sKey, "0.5 0.5");
        float fA = 0.0f;
        float fB = 0.0f;
        crt::ScanText(sPair, "%f %f", &fA, &fB);
        if (CActionProfile* pProfile = NewProfile(reaction.nType, fA, fB, nullptr))
            if (!m_ActionProfiles.AddTail(pProfile))
                FreeProfile(pProfile);
    }
}

void CAIBase::SetTalentUse(const char* sKey, float fAttack, float fDefence)
{
    CSpellDef* pTalent = sKey ? FindSpellDef(sKey) : nullptr;
    if (!pTalent)
        return;
    if (auto* pNode = FindTalentUse(pTalent)) {
        pNode->m_Value->fA = fAttack;
        pNode->m_Value->fB = fDefence;
        return;
    }
    if (CActionProfile* pProfile = NewProfile(ACTIONPROFILE_CAST, fAttack, fDefence, pTalent))
        if (!m_ActionProfiles.AddTail(pProfile))
            FreeProfile(pProfile);
}

void CAIBase::RemoveTalentUse(const char* sKey)
{
    CSpellDef* pTalent = sKey ? FindSpellDef(sKey) : nullptr;
    if (!pTalent)
        return;
    if (auto* pNode = FindTalentUse(pTalent)) {
        FreeProfile(pNode->m_Value);
        m_ActionProfiles.Remove(pNode);
    }
}

CActionProfileList::Node* CAIBase::FindTalentUse(const CSpellDef* pTalent) const
{
    for (auto* pNode = m_ActionProfiles.First(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Value->nType == ACTIONPROFILE_CAST && pNode->m_Value->pTalent == pTalent)
            return pNode;
    return nullptr;
}

void CAIBase::ParseTalentList(const char* sText)
{
    ForEachAIStatement(sText, [this](const CWordList& words) {
        if (words.m_nWords >= 1)
            SetTalentUse(
                words.m_Words[0],
                words.m_nWords >= 2 ? static_cast<float>(crt::ReadDouble(words.m_Words[1])) : 0.0f,
                words.m_nWords >= 3 ? static_cast<float>(crt::ReadDouble(words.m_Words[2])) : 0.0f);
        return true;
    });
}

void CAIBase::ClearTalentUse()
{
    for (auto* pNode = m_ActionProfiles.First(); pNode;) {
        auto* pNext = pNode->m_pNext;
        if (pNode->m_Value->nType == ACTIONPROFILE_CAST) {
            FreeProfile(pNode->m_Value);
            m_ActionProfiles.Remove(pNode);
        }
        pNode = pNext;
    }
}

void CAIBase::FreeActionProfiles()
{
    for (auto* pNode = m_ActionProfiles.First(); pNode; pNode = pNode->m_pNext)
        FreeProfile(pNode->m_Value);
    m_ActionProfiles.Clear();
}

int CAIBase::PredictTalentPath(ObjHandle hInstance, Vector* pvPoint)
{
    if (!g_pEngine || !hInstance || !pvPoint)
        return 0;
    Vector vOwn{}, vFrom{};
    g_pEngine->GetPosition(m_hObject, &vOwn);
    g_pEngine->GetPosition(hInstance, &vFrom);
    const Vector d = VecSub(vOwn, vFrom);
    const float L = VecMag(d);
    if (!(L > 0.0f) || !std::isfinite(L))
        return 0;
    const Vector n = VecScale(d, 1.0f / L);
    Rotation rRot;
    g_pEngine->GetOrientation(hInstance, &rRot);
    Vector vUp, vRight, f;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &f);
    const float h = VecDot(n, f);
    if (!(h > 0.0f))
        return 0;
    *pvPoint = VecAdd(vFrom, VecScale(f, L * h));
    return 1;
}

// ---------------------------------------------------------------------------
// Attack modes

namespace {

// Candidates a talent choice weighs at most.
constexpr int kMaxTalentCandidates = 50;
// Talent bits that make a talent less useful near allies.
constexpr uint32_t kCrowdedTalentBits = 0xF9412AA;
// Squared distance of "near" for allies and the target (256 units).
constexpr float kNearSqr = 65536.0f;

Vector ExtentsOf(ObjHandle hObject)
{
    Vector v{};
    if (g_pEngine && hObject)
        g_pEngine->GetExtents(hObject, &v);
    return v;
}

float HorizontalReach(const Vector& vExtents)
{
    return std::sqrt(vExtents.x * vExtents.x + vExtents.z * vExtents.z);
}

// The distance between two objects' surfaces, as the attack ranges measure it.
float SurfaceDistance(ObjHandle hOwn, ObjHandle hOther)
{
    return VecMag(VecSub(AIPositionOf(hOwn), AIPositionOf(hOther))) - VecMag(ExtentsOf(hOwn)) -
           HorizontalReach(ExtentsOf(hOther));
}

bool HasBits(const CSpellDef* pDef, uint32_t dwBits)
{
    return pDef && (pDef->m_dwSpellBits & dwBits) != 0;
}

const CSpellDef* DefOfInstance(ObjHandle hInstance)
{
    const CSpellInst* pInst = hInstance ? CSpellInst::FromHandle(hInstance) : nullptr;
    return pInst ? pInst->GetDef() : nullptr;
}

// A segment test that passes the striking character itself.
bool NotSelf(ObjHandle hObject, void* pUser)
{
    return hObject != *static_cast<const ObjHandle*>(pUser);
}

}  // namespace

float CAIBase::SelectAttackMode(int32_t nMode)
{
    m_nAttackMode = nMode;
    const CWeapon* pWeapon =
        m_hWeapon.m_hTarget ? CWeapon::FromHandle(m_hWeapon.m_hTarget) : nullptr;
    switch (nMode) {
    case ATTACKMODE_TALENT:
        if (!m_pCurTalent)
            return 0.0f;
        m_fMaxAttackRange = GetAttributeLength("MaxAttackRange", 750.0f);
        m_fMinAttackRange = GetAttributeLength("MinAttackRange", 10.0f);
        return static_cast<float>(-m_pCurTalent->m_nTargetHealthCost);
    case ATTACKMODE_GUN: {
        if (!pWeapon)
            return 0.0f;
        const int nShots = pWeapon->GetInt("ShotsPerFire", 1);
        const int nDamage = pWeapon->GetInt("DamagePerShot", -10);
        m_fMaxAttackRange = LengthOr(pWeapon->GetFloat("MaxRange", 1000.0f), 1000.0f);
        m_fMinAttackRange = LengthOr(pWeapon->GetFloat("MinRange", 10.0f), 10.0f);
        return -static_cast<float>(nShots) * static_cast<float>(nDamage);
    }
    case ATTACKMODE_MELEE:
        if (!pWeapon)
            return 0.0f;
        m_fMaxAttackRange = LengthOr(pWeapon->GetFloat("MaxMeleeRange", 10.0f), 10.0f);
        m_fMinAttackRange = LengthOr(pWeapon->GetFloat("MinMeleeRange", 0.0f), 0.0f);
        return -static_cast<float>(pWeapon->GetInt("MeleeDamage", -5));
    case ATTACKMODE_FIST:
        m_fMaxAttackRange = GetAttributeLength("FistMaxRange", 10.0f);
        m_fMinAttackRange = 0.0f;
        return -GetPunchDamage();
    default: return 0.0f;
    }
}

int CAIBase::ChooseAttackMode()
{
    if (m_nTargetVisibility == TARGETVIS_NONE)
        return 0;
    float D = SurfaceDistance(m_hObject, m_hTarget.m_hTarget);
    if (!(D >= 1.0f))
        D = 1.0f;
    float fRating[4];
    float fMax[4];
    float fMin[4];
    for (int32_t m = ATTACKMODE_TALENT; m <= ATTACKMODE_FIST; ++m) {
        float R = SelectAttackMode(m);
        fMax[m] = m_fMaxAttackRange;
        fMin[m] = m_fMinAttackRange;
        if (D < fMin[m])
            R *= m == ATTACKMODE_TALENT ? D / fMin[m] : D / (fMin[m] + 0.1f);
        if (D > fMax[m])
            R *= fMax[m] / D;
        fRating[m] = R;
    }
    int32_t nBest =
        fRating[ATTACKMODE_GUN] > fRating[ATTACKMODE_TALENT] ? ATTACKMODE_GUN : ATTACKMODE_TALENT;
    if (fRating[ATTACKMODE_MELEE] > fRating[nBest])
        nBest = ATTACKMODE_MELEE;
    if (fRating[ATTACKMODE_FIST] > fRating[nBest])
        nBest = ATTACKMODE_FIST;
    m_nAttackMode = nBest;
    m_fMaxAttackRange = fMax[nBest];
    m_fMinAttackRange = fMin[nBest];
    return 1;
}

int CAIBase::Attack()
{
    switch (m_nAttackMode) {
    case ATTACKMODE_TALENT: {
        if (!m_pCurTalent)
            return 0;
        AITaskCastParams params{m_pCurTalent->m_sKey.c_str(), 0, Vector{}, 0};
        if (m_pCurTalent->m_nSpellType != SPELLTYPE_SELF) {
            if (const ObjHandle hTarget = m_hTarget.m_hTarget) {
                if (m_pCurTalent->m_nSubType == SUBTYPE_PROJECTILE &&
                    m_nTargetVisibility != TARGETVIS_FULL && m_nTargetVisibility != TARGETVIS_TOP)
                    return 0;
                params.hTarget = hTarget;
                if (m_nTargetVisibility == TARGETVIS_TOP)
                    params.vPoint = Vector{0.0f, ExtentsOf(hTarget).y, 0.0f};
            } else {
                params.vPoint = m_vTargetPos;
            }
        } else {
            params.hTarget = m_hObject;
            // A shield or a heal again soon after the last is ever less likely.
            const auto chance = [](CAITimer& timer, float fRestart) {
                const float s = timer.IsDone() ? 0.0f : timer.m_fDuration - timer.GetElapsed();
                if (!(static_cast<float>(crt::Rand()) / 32767.0f < 1.0f / (s + 1.0f)))
                    return false;
                timer.Start(fRestart);
                return true;
            };
            if (HasBits(m_pCurTalent, 0x8000) &&
                (!m_pBrain || !chance(m_pBrain->m_ShieldTimer, m_fShieldTime)))
                return 0;
            if (HasBits(m_pCurTalent, 0x1) &&
                (!m_pBrain || !chance(m_pBrain->m_HealTimer, m_fHealTime)))
                return 0;
        }
        return StartTask(AITASK_CAST, &params, 0);
    }
    case ATTACKMODE_GUN:
        if (m_nTargetVisibility != TARGETVIS_FULL && m_nTargetVisibility != TARGETVIS_TOP)
            return 0;
        return StartTask(AITASK_FIREWEAPON, nullptr, 0);
    case ATTACKMODE_MELEE:
    case ATTACKMODE_FIST:
        if (!m_hTarget.m_hTarget)
            return 0;
        return StartTask(AITASK_MELEE, nullptr, 0);
    default: return 0;
    }
}

void CAIBase::MeleeStrike(float /*fRange*/, float fDamage)
{
    if (!g_pEngine)
        return;
    Rotation rRot;
    g_pEngine->GetOrientation(m_hObject, &rRot);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    const Vector vFrom = AIPositionOf(m_hObject);
    const float fLength = VecMag(ExtentsOf(m_hObject)) + 2.0f * m_fMaxAttackRange;
    ObjHandle hSelf = m_hObject;
    CSegmentTest test;
    test.m_vFrom = vFrom;
    test.m_vTo = VecAdd(vFrom, VecScale(vForward, fLength));
    test.m_dwFlags = INTERSECT_OBJECTS | INTERSECT_SOLIDONLY;
    test.m_pfnFilter = &NotSelf;
    test.m_pFilterUser = &hSelf;
    CHitResult hit{};
    if (!g_pEngine->TestSegment(test, &hit) || !hit.m_hObject ||
        hit.m_hObject == g_pEngine->GetLevelObject())
        return;
    const ObjHandle hHit = hit.m_hObject;
    if (!(m_fMaxAttackRange > SurfaceDistance(m_hObject, hHit)))
        return;
    if (m_nWeaponKind == WEAPON_BASEBALLBAT)
        PlayDialogueSound("\\sounds\\characters\\gensounds\\bathit1.wav", false, false, false);
    else if (m_nWeaponKind == 0)
        PlayDialogueSound("\\sounds\\characters\\gensounds\\bodyhit.wav", false, false, false);
    if (const MessageHandle h =
            g_pEngine->BeginObjectMessage(m_hObject, hHit, OBJMSG_ALTERHEALTH)) {
        g_pEngine->WriteFloat(h, fDamage);
        g_pEngine->FinishMessage(h);
    }
}

// ---------------------------------------------------------------------------
// Talents: classes, choice, usefulness, threat

int CAIBase::GetTalentClass(const CSpellDef* pDef)
{
    if (!pDef)
        return 0;
    const int32_t nType = pDef->m_nSpellType;
    const int32_t nSub = pDef->m_nSubType;
    const bool bBinding = pDef->m_nModifier == MODIFIER_BINDING;
    switch (nType) {
    case SPELLTYPE_SELF:
        if (!bBinding)
            return 1;
        return nSub == SUBTYPE_BLOCKING ? 2 : 3;
    case SPELLTYPE_TARGETING:
        if (nSub == SUBTYPE_PROJECTILE)
            return 7;
        return bBinding ? 5 : 4;
    case SPELLTYPE_POINT:
        if (nSub == SUBTYPE_PROJECTILE)
            return 6;
        return nSub == SUBTYPE_GLYPH ? 9 : 8;
    default: return 0;
    }
}

uint32_t CAIBase::GetTalentReactionBits(const CSpellDef* pDef)
{
    if (!pDef)
        return 0;
    const uint32_t dwHarm = pDef->m_nTargetHealthCost > 0 ? 0x38000u : 0u;
    switch (GetTalentClass(pDef)) {
    case 1: return dwHarm;
    case 3:
        return dwHarm | (HasBits(pDef, 0x10) ? 0x20u : 0u) | (HasBits(pDef, 0x100) ? 0x200u : 0u);
    case 4: return 0x28000;
    case 5:
        return dwHarm | (HasBits(pDef, 0x20) ? 0x10u : 0u) | (HasBits(pDef, 0x200) ? 0x100u : 0u);
    case 6:
    case 7: return 0x838000;
    case 8: return HasBits(pDef, 0x8000000) ? 0x3C000u : 0x38000u;
    default: return 0;
    }
}

CSpellDef* CAIBase::ChooseTalent(int bAttack)
{
    CActor* pTarget = CActor::FromHandle(m_hTarget.m_hTarget);
    if (!pTarget)
        return nullptr;
    const bool bHoldsBlocking = m_BlockingSpell.m_hTarget != 0;
    const bool bHasCurrent = m_CastSpell.m_hTarget != 0;
    int nQualified = 0;
    int nQueued = 0;
    CSpellDef* pBest = nullptr;
    float fBest = 0.0f;
    for (auto* pNode = m_ActionProfiles.First(); pNode && nQueued < kMaxTalentCandidates;
         pNode = pNode->m_pNext) {
        const CActionProfile* pProfile = pNode->m_Value;
        CSpellDef* pTalent = pProfile->pTalent;
        if (pProfile->nType != ACTIONPROFILE_CAST || !pTalent)
            continue;
        if ((bAttack ? pProfile->fA : pProfile->fB) == 0.0f)
            continue;
        const float u = GetTalentUsefulness(pTalent);
        if (!(u >= 0.1f) || !CanCastTalentOn(pTalent, pTarget))
            continue;
        if (pTalent->m_nSubType == SUBTYPE_BLOCKING && bHoldsBlocking)
            continue;
        if (bHasCurrent && pTalent->m_nSpellType == SPELLTYPE_SELF &&
            pTalent->m_nSubType != SUBTYPE_BLOCKING)
            continue;
        ++nQualified;
        const float k = -(u * (static_cast<float>(crt::Rand()) / 32767.0f) * pProfile->fA);
        if (k < 0.0f) {
            ++nQueued;
            if (!pBest || k < fBest) {
                pBest = pTalent;
                fBest = k;
            }
        }
    }
    if (nQualified == 0)
        return nullptr;
    m_pCurTalent = pBest;
    return pBest;
}

int CAIBase::CanCastTalentOn(const CSpellDef* pDef, CActor* pTarget)
{
    if (!pDef || !pTarget)
        return 0;
    if (HasBits(pDef, 0x80000) && HasBits(DefOfInstance(pTarget->m_CastSpell.m_hTarget), 0x2000))
        return 0;
    if (HasBits(pDef, 0x10000000)) {
        const CSpellDef* pBlocking = DefOfInstance(pTarget->m_BlockingSpell.m_hTarget);
        return pBlocking && GetTalentClass(pBlocking) == 2 ? 1 : 0;
    }
    return pTarget->FindAffectingSpell(pDef->m_sKey.c_str()) ? 0 : 1;
}

float CAIBase::GetTalentUsefulness(const CSpellDef* pDef)
{
    if (!pDef || !HasBits(pDef, kCrowdedTalentBits))
        return 1.0f;
    const int nClass = GetTalentClass(pDef);
    if (nClass != 1 && nClass != 8)
        return 1.0f;
    const Vector vOwn = AIPositionOf(m_hObject);
    const Vector vCentre = nClass == 1 ? vOwn : m_vTargetPos;
    float fUse = 1.0f;
    for (CILinkList::Position pos = m_Allies.GetHeadPosition(); pos;) {
        const CILink* pLink = m_Allies.GetNext(pos);
        const ObjHandle hAlly = pLink ? pLink->m_hTarget : 0;
        if (!hAlly)
            continue;
        const Vector d = VecSub(AIPositionOf(hAlly), vCentre);
        if (VecDot(d, d) < kNearSqr)
            fUse -= 0.2f;
    }
    if (nClass == 1 && HasBits(pDef, 0x2)) {
        const Vector d = VecSub(vOwn, m_vTargetPos);
        if (VecDot(d, d) > kNearSqr)
            return 0.0f;
    }
    return fUse;
}

float CAIBase::GetTalentThreat(ObjHandle hInstance)
{
    const CSpellInst* pInst = hInstance ? CSpellInst::FromHandle(hInstance) : nullptr;
    if (!pInst || !pInst->GetDef())
        return 0.0f;
    switch (GetTalentClass(pInst->GetDef())) {
    case 4:
    case 5: return pInst->m_hTarget.m_hTarget == m_hObject ? 1.0f : 0.0f;
    case 6:
    case 7: {
        Vector P{};
        if (!PredictTalentPath(hInstance, &P))
            return 0.0f;
        const Vector e = ExtentsOf(m_hObject);
        const Vector d = VecSub(AIPositionOf(m_hObject), P);
        const float fRoom = 4.0f * (e.x * e.x + e.z * e.z);
        const float c = fRoom > 0.0f ? VecDot(d, d) / fRoom : 0.0f;
        return c > 0.0f ? 1.0f - std::min(c, 1.0f) : 1.0f;
    }
    case 8:
    case 9: {
        const Vector p = AIPositionOf(m_hObject);
        const Vector c = AIPositionOf(hInstance);
        const Vector e = ExtentsOf(hInstance);
        const bool bInside = p.x >= c.x - e.x && p.x <= c.x + e.x && p.y >= c.y - e.y &&
                             p.y <= c.y + e.y && p.z >= c.z - e.z && p.z <= c.z + e.z;
        return bInside ? 1.0f : 0.0f;
    }
    default: return 0.0f;
    }
}

float CAIBase::ScoreActionProfile(const CActionProfile* pProfile, ObjHandle hInstance,
                                  float fWeight)
{
    const CSpellInst* pInst = hInstance ? CSpellInst::FromHandle(hInstance) : nullptr;
    if (!pProfile || !pInst || !pInst->GetDef())
        return 0.0f;
    const CSpellDef* pDef = pInst->GetDef();
    const int c = GetTalentClass(pDef);
    const bool bAtMe = pInst->m_hTarget.m_hTarget == m_hObject;
    switch (pProfile->nType) {
    case ACTIONPROFILE_NONE:
        if (fWeight > 0.0f)
            return 0.0f;
        break;
    case ACTIONPROFILE_AVOID:
        if (c == 7 && bAtMe)
            return 0.0f;
        break;
    case ACTIONPROFILE_FLEE:
        if (c == 6 || (c == 7 && !bAtMe))
            return 0.0f;
        break;
    default: break;
    }
    if (pDef->m_nTargetHealthCost < 0) {
        const float fMax = m_Damage.GetMaxHealth();
        if (fMax > 0.0f)
            fWeight *= -static_cast<float>(pDef->m_nTargetHealthCost) / fMax;
    }
    if (pProfile->nType != ACTIONPROFILE_CAST)
        return fWeight;
    const CSpellDef* T = pProfile->pTalent;
    if (!T)
        return 0.0f;
    if (T->m_nModifier == MODIFIER_BINDING && T->m_nSpellType == SPELLTYPE_SELF &&
        (m_CastSpell.m_hTarget || m_BlockingSpell.m_hTarget))
        return 0.0f;
    if ((GetTalentReactionBits(pDef) & T->m_dwSpellBits) == 0)
        return 0.0f;
    return fWeight * GetTalentUsefulness(T);
}

int CAIBase::FindTalentUses(uint32_t dwBits, CSpellDef** ppOut, int nMax)
{
    if (!ppOut || nMax <= 0)
        return 0;
    int n = 0;
    float fSums[kMaxTalentCandidates];
    for (auto* pNode = m_ActionProfiles.First(); pNode; pNode = pNode->m_pNext) {
        const CActionProfile* pProfile = pNode->m_Value;
        if (pProfile->nType != ACTIONPROFILE_CAST || !pProfile->pTalent ||
            (pProfile->pTalent->m_dwSpellBits & dwBits) != dwBits)
            continue;
        const float fSum = pProfile->fA + pProfile->fB;
        // Insertion into the ordered output; a full output drops its last.
        int i = std::min(n, std::min(nMax, kMaxTalentCandidates) - 1);
        if (n >= nMax || n >= kMaxTalentCandidates) {
            if (!(fSum > fSums[i]))
                continue;
        } else {
            ++n;
            i = n - 1;
        }
        while (i > 0 && fSum > fSums[i - 1]) {
            fSums[i] = fSums[i - 1];
            ppOut[i] = ppOut[i - 1];
            --i;
        }
        fSums[i] = fSum;
        ppOut[i] = pProfile->pTalent;
    }
    return n;
}
