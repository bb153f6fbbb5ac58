// CAIBase: visibility, the three looks, targets, alliances and the movement
// tests.
#include "AI/AIBase.h"
#include "AI/AIBrain.h"
#include "AI/AIRegistry.h"
#include "AI/AIUtilities.h"
#include "Framework/ObjectQueries.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"
#include "World/WarningObject.h"

#include <zPriorityQueue.h>

#include <algorithm>
#include <runtime/CrtRandom.h>

#include <cmath>
#include <cstdlib>

namespace {

// What the character's segment tests stop at: never the character itself;
// always the object looked at; solid objects; with bWarnings, a warning
// object that is on. Everything else is passed, whatever its flags.
struct SegmentFilter {
    ObjHandle hSelf;
    ObjHandle hLookedAt;
    bool bWarnings;
};

bool FilterObject(ObjHandle hObject, void* pUser)
{
    const auto* pFilter = static_cast<const SegmentFilter*>(pUser);
    if (hObject == pFilter->hSelf)
        return false;
    if (hObject == pFilter->hLookedAt)
        return true;
    if (g_pEngine->GetObjFlags(hObject) & OBJFLAG_OBJECTSOLID)
        return true;
    if (pFilter->bWarnings && ObjectDerivesFrom(hObject, "CWarningObject")) {
        const auto* pWarning = static_cast<const CWarningObject*>(
            static_cast<CQelBase*>(g_pEngine->ObjectOf(hObject)));
        return pWarning && pWarning->m_bActive;
    }
    return false;
}

bool TestSegmentFiltered(const Vector& vFrom, const Vector& vTo, SegmentFilter* pFilter,
                         CHitResult* pHit)
{
    CSegmentTest test;
    test.m_vFrom = vFrom;
    test.m_vTo = vTo;
    test.m_dwFlags = INTERSECT_OBJECTS;
    test.m_pfnFilter = &FilterObject;
    test.m_pFilterUser = pFilter;
    *pHit = CHitResult{};
    return g_pEngine->TestSegment(test, pHit);
}

Vector PositionOf(ObjHandle hObject)
{
    Vector v;
    if (g_pEngine && hObject)
        g_pEngine->GetPosition(hObject, &v);
    return v;
}

// An element of the look queues: the squared distance and the candidate.
struct CPriorityQueueData {
    float fPriority;
    void* pData;
};

// The nearest (smallest priority) ranks highest; equal ones keep their order.
int CompareNearest(const CPriorityQueueData* a, const CPriorityQueueData* b)
{
    if (a->fPriority < b->fPriority)
        return 1;
    if (a->fPriority > b->fPriority)
        return -1;
    return 0;
}

using LookQueue = zPriorityQueue<CPriorityQueueData>;

// A look's queue: its growth step is the search count, at least 1 (a queue
// with step 0 cannot be made).
struct LookBuffer {
    explicit LookBuffer(int nGrowth)
        : queue(&CompareNearest, 0, std::max(1, nGrowth))
    {
    }
    bool Insert(float fPriority, void* pData)
    {
        if (nUsed >= kAIMaxIncomingTalents)
            return false;
        CPriorityQueueData* pEntry = &entries[nUsed];
        pEntry->fPriority = fPriority;
        pEntry->pData = pData;
        if (!queue.Insert(pEntry))
            return false;
        ++nUsed;
        return true;
    }
    CPriorityQueueData entries[kAIMaxIncomingTalents];
    int nUsed = 0;
    LookQueue queue;
};

bool InLinkList(const CILinkList& list, ObjHandle hObject)
{
    for (CILinkList::Position pos = list.GetHeadPosition(); pos;) {
        const CILink* pLink = list.GetNext(pos);
        if (pLink && pLink->m_hTarget == hObject)
            return true;
    }
    return false;
}

void RemoveFirstLinkTo(CILinkList& list, ObjHandle hObject)
{
    for (CILinkList::Position pos = list.GetHeadPosition(); pos;) {
        const CILinkList::Position at = pos;
        CILink* pLink = list.GetNext(pos);
        if (pLink && pLink->m_hTarget == hObject) {
            list.RemoveAt(at);
            FreeLink(pLink);
            return;
        }
    }
}

void AppendLink(CILinkList& list, ObjHandle hOwner, ObjHandle hTarget)
{
    CILink* pLink = NewLink();
    if (!pLink)
        return;
    pLink->Link(hOwner, hTarget);
    if (!list.AddTail(pLink))
        FreeLink(pLink);
}

void FreeAllLinks(CILinkList& list)
{
    for (CILinkList::Position pos = list.GetHeadPosition(); pos;)
        FreeLink(list.GetNext(pos));
    list.RemoveAll();
}

float RandomBetween(float fLow, float fHigh)
{
    return fLow + static_cast<float>(crt::Rand()) * (fHigh - fLow) / 32767.0f;
}

// One candidate of a look (steps 2 to 7): inserts it into the buffer.
void ConsiderCandidate(CAIBase& ai, bool bAllies, bool bActorList, CActor* pCandidate,
                       LookBuffer& buffer)
{
    if (!pCandidate || pCandidate == &ai || pCandidate->GetDamage().IsDead())
        return;
    // Every test is a reason to pass the candidate over: the cheap ones (an
    // unmoved AI character above all) come before the engine's.
    if (const auto* pOther = dynamic_cast<const CAIBase*>(pCandidate)) {
        if ((bAllies || !ai.m_bCheckStillActors) &&
            static_cast<uint32_t>(pOther->m_nLastMoveFrame) <= ai.m_nEnemyLookFrame)
            return;
        if (!ai.m_AlignTimer.IsDone() || !pOther->m_bCanBeAttacked)
            return;
    }
    const ObjHandle hCandidate = pCandidate->m_hObject;
    const bool bIsTarget = hCandidate == ai.m_hTarget.m_hTarget;
    if (bIsTarget && ai.m_nTargetVisibility == 0)
        return;
    if (g_pEngine->GetActivity(hCandidate) != 0)
        return;
    if (bActorList) {
        if (!bAllies && InLinkList(ai.m_Friends, hCandidate))
            return;
        if (bAllies && InLinkList(ai.m_Enemies, hCandidate))
            return;
    }
    if (!bIsTarget && ai.GetVisibility(hCandidate) == 0)
        return;
    buffer.Insert(VecDistSqr(PositionOf(ai.m_hObject), PositionOf(hCandidate)), pCandidate);
}

void CollectFromGroup(CAIBase& ai, bool bAllies, int nGroup, int nMax, LookBuffer& buffer)
{
    for (auto* pNode = g_ActorGroups[nGroup].First(); pNode && buffer.queue.GetCount() < nMax;
         pNode = pNode->m_pNext)
        ConsiderCandidate(ai, bAllies, true, pNode->m_Value, buffer);
}

void CollectFromLinks(CAIBase& ai, bool bAllies, const CILinkList& list, int nMax,
                      LookBuffer& buffer)
{
    for (CILinkList::Position pos = list.GetHeadPosition();
         pos && buffer.queue.GetCount() < nMax;) {
        const CILink* pLink = list.GetNext(pos);
        if (!pLink || !pLink->m_hTarget)
            continue;
        ConsiderCandidate(ai, bAllies, false, CActor::FromHandle(pLink->m_hTarget), buffer);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sight

Vector CAIBase::EyePosition()
{
    return VecAdd(PositionOf(m_hObject), m_vEyeOffset);
}

int CAIBase::GetVisibility(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return TARGETVIS_NONE;
    const Vector vEye = EyePosition();
    const Vector vObject = PositionOf(hObject);
    const Vector d = VecSub(vObject, vEye);
    const float s = VecMagSqr(d);

    if (const CActor* pActor = CActor::FromHandle(hObject)) {
        if (const CSpellInst* pTalent = CSpellInst::FromHandle(pActor->m_CastSpell.m_hTarget);
            pTalent && (pTalent->GetSpellBits() & SPELLBIT_INVISIBILITY)) {
            const float r = static_cast<float>(crt::Rand()) / 32767.0f;
            if (GetAttributeFloat("SeeInvisChance", 0.1f) < r)
                return TARGETVIS_NONE;
        }
    }

    const float fHear = GetHearRange();
    if (!(fHear * fHear > s)) {
        const float fSight = GetSightRange();
        if (fSight <= fHear || fSight * fSight <= s ||
            !(VecDot(*m_Motion.GetDirection(), d) > m_fSightAngle))
            return TARGETVIS_NONE;
    }

    SegmentFilter filter{m_hObject, hObject, false};
    CHitResult hit;
    const bool bCentreHit = TestSegmentFiltered(vEye, VecAdd(vEye, d), &filter, &hit);
    if (bCentreHit && hit.m_hObject == hObject)
        return TARGETVIS_FULL;

    Vector e;
    g_pEngine->GetExtents(hObject, &e);
    if (VecMagSqr(e) < 1000.0f)
        return (bCentreHit && hit.m_hObject && ObjectDerivesFrom(hit.m_hObject, "CActor"))
                   ? TARGETVIS_PASTACTOR
                   : TARGETVIS_NONE;

    Rotation rFacing;
    g_pEngine->RotationFromDirection(&rFacing, d, nullptr);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rFacing, &vUp, &vRight, &vForward);
    const float q = std::sqrt(e.x * e.x + e.z * e.z);
    const Vector vAims[3] = {VecAdd(vObject, VecScale(vUp, 0.9f * e.y)),
                             VecAdd(vObject, VecScale(vRight, q)),
                             VecSub(vObject, VecScale(vRight, q))};
    bool bPassedActor = false;
    for (int i = 0; i < 3; ++i) {
        Vector vFrom = vEye;
        for (int nContinues = 0; nContinues <= kAIMaxSegmentContinues; ++nContinues) {
            if (!TestSegmentFiltered(vFrom, vAims[i], &filter, &hit))
                break;
            if (hit.m_hObject == hObject) {
                if (bPassedActor)
                    return TARGETVIS_PASTACTOR;
                return i > 0 ? TARGETVIS_SIDE : TARGETVIS_TOP;
            }
            if (!hit.m_hObject || !ObjectDerivesFrom(hit.m_hObject, "CActor"))
                break;
            bPassedActor = true;
            vFrom = hit.m_vPoint;
        }
    }
    return TARGETVIS_NONE;
}

int CAIBase::IsLineClear(const Vector& vFrom, const Vector& vTo, Vector* pvHit, ObjHandle* phHit)
{
    if (!g_pEngine)
        return 1;
    SegmentFilter filter{m_hObject, 0, false};
    CHitResult hit;
    Vector vStart = vFrom;
    for (int nContinues = 0;; ++nContinues) {
        if (!TestSegmentFiltered(vStart, vTo, &filter, &hit) ||
            VecDistSqr(hit.m_vPoint, vTo) < 1.0f)
            return 1;
        // Past a talent in flight, at most so many times: a longer row
        // counts as blocked.
        if (nContinues < kAIMaxSegmentContinues && hit.m_hObject &&
            ObjectDerivesFrom(hit.m_hObject, "CSpellInst")) {
            vStart = hit.m_vPoint;
            continue;
        }
        if (pvHit)
            *pvHit = hit.m_vPoint;
        if (phHit)
            *phHit = hit.m_hObject;
        return 0;
    }
}

bool CAIBase::CanSeePoint(const Vector* pPoint)
{
    if (!pPoint)
        return false;
    const Vector vEye = EyePosition();
    const float fSight = GetSightRange();
    if (VecDistSqr(vEye, *pPoint) > fSight * fSight)
        return false;
    return IsLineClear(vEye, *pPoint, nullptr, nullptr) != 0;
}

int CAIBase::GunSightCheck(ObjHandle hPlayer)
{
    const CPlayer* pPlayer = CPlayer::FromHandle(hPlayer);
    if (!pPlayer || !g_pEngine || pPlayer->m_nHeldItem != 4)
        return TARGETVIS_NONE;
    Rotation rRot;
    g_pEngine->GetOrientation(hPlayer, &rRot);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    const Vector d = VecSub(PositionOf(m_hObject), PositionOf(hPlayer));
    if (VecDot(vForward, d) >= 0.707f && VecMag(d) <= m_fGunSightRange)
        return GetVisibility(hPlayer);
    return TARGETVIS_NONE;
}

// ---------------------------------------------------------------------------
// Looks

int CAIBase::LookForPlayers()
{
    CPlayer* pFound = nullptr;
    int nVisibility = 0;
    for (auto* pNode = s_PlayerList.First(); pNode; pNode = pNode->m_pNext) {
        CPlayer* pPlayer = pNode->m_Value;
        if (!pPlayer || pPlayer->IsDeadNow() ||
            static_cast<uint32_t>(pPlayer->m_nLastMoveFrame) <= m_nPlayerLookFrame)
            continue;
        const int v = pPlayer->m_hObject == m_hTarget.m_hTarget ? m_nTargetVisibility
                                                                : GetVisibility(pPlayer->m_hObject);
        if (v != 0) {
            pFound = pPlayer;
            nVisibility = v;
            break;
        }
        m_nSeenPlayerVisibility = 0;
    }
    if (pFound) {
        m_nSeenPlayerVisibility = 0;
        m_hSeenPlayer.Link(m_hObject, pFound->m_hObject);
        if (m_hSeenPlayer.m_hTarget == pFound->m_hObject)
            m_nSeenPlayerVisibility = nVisibility;
    }
    m_nPlayerLookFrame = static_cast<uint32_t>(GetShellFrame());
    return pFound ? 1 : 0;
}

int CAIBase::LookForTargets()
{
    if (!g_pEngine)
        return 0;
    int n = GetAttributeInt("NumObjectsSearch", 10);
    if (n > 19 || n < 0)
        n = kAIMaxLookCandidates;

    if (m_EnemyLookTimer.IsDone())
        m_EnemyLookTimer.Start(RandomBetween(m_fLookEnemiesTimeMin, m_fLookEnemiesTimeMax));
    int nFound = 0;
    {
        CActor* pTarget = CActor::FromHandle(m_hTarget.m_hTarget);
        if (!m_hTarget.m_hTarget || !pTarget || IsFriend(pTarget)) {
            LookBuffer buffer(n);
            if (m_nAlignment == ALIGNMENT_GOOD) {
                CollectFromGroup(*this, false, ALIGNMENT_EVIL, n, buffer);
            } else if (m_nAlignment == ALIGNMENT_EVIL) {
                CollectFromGroup(*this, false, ALIGNMENT_GOOD, n, buffer);
                CollectFromGroup(*this, false, ALIGNMENT_NEUTRAL, n, buffer);
            }
            CollectFromLinks(*this, false, m_Enemies, n, buffer);
            while (CPriorityQueueData* pTop = buffer.queue.RemoveTop()) {
                if (pTop->pData) {
                    SetTarget(static_cast<CActor*>(pTop->pData)->m_hObject, 0);
                    nFound = 1;
                    break;
                }
            }
        }
    }

    if (m_AllyLookTimer.IsDone()) {
        m_AllyLookTimer.Start(RandomBetween(GetAttributeFloat("LookAlliesTimeMin", 3.0f),
                                            GetAttributeFloat("LookAlliesTimeMax", 6.0f)));
        FreeAllLinks(m_Allies);
        LookBuffer buffer(n);
        if (m_nAlignment == ALIGNMENT_GOOD || m_nAlignment == ALIGNMENT_NEUTRAL) {
            CollectFromGroup(*this, true, ALIGNMENT_GOOD, n, buffer);
            CollectFromGroup(*this, true, ALIGNMENT_NEUTRAL, n, buffer);
        } else if (m_nAlignment == ALIGNMENT_EVIL) {
            CollectFromGroup(*this, true, ALIGNMENT_EVIL, n, buffer);
        }
        CollectFromLinks(*this, true, m_Friends, n, buffer);
        while (CPriorityQueueData* pTop = buffer.queue.RemoveTop())
            if (pTop->pData)
                AppendLink(m_Allies, m_hObject, static_cast<CActor*>(pTop->pData)->m_hObject);
    }
    m_nEnemyLookFrame = static_cast<uint32_t>(GetShellFrame());
    return nFound;
}

int CAIBase::LookForTalents()
{
    if (!m_TalentLookTimer.IsDone())
        return m_IncomingTalents.GetCount();
    m_TalentLookTimer.Start(GetAttributeFloat("CheckForSpellsTime", 0.05f));
    FreeAllLinks(m_IncomingTalents);
    if (s_SpellInstList.IsEmpty())
        return 0;
    const int nSearch = GetAttributeInt("NumObjectsSearch", 10);
    LookBuffer buffer(std::min(nSearch, 15));
    const Vector vOwn = PositionOf(m_hObject);
    for (auto* pNode = s_SpellInstList.First(); pNode && buffer.nUsed < kAIMaxIncomingTalents;
         pNode = pNode->m_pNext) {
        CSpellInst* pTalent = pNode->m_Value;
        if (!pTalent || static_cast<uint32_t>(pTalent->m_nLastMoveFrame) <= m_nTalentLookFrame)
            continue;
        if (GetVisibility(pTalent->m_hObject) == 0)
            continue;
        buffer.Insert(VecDistSqr(vOwn, PositionOf(pTalent->m_hObject)), pTalent);
    }
    while (CPriorityQueueData* pTop = buffer.queue.RemoveTop())
        AppendLink(m_IncomingTalents, m_hObject, static_cast<CSpellInst*>(pTop->pData)->m_hObject);
    return buffer.nUsed;
}

// ---------------------------------------------------------------------------
// Targets and alliances

int CAIBase::SetTarget(ObjHandle hObject, int bCheckVisibility)
{
    if (hObject && hObject == m_hTarget.m_hTarget)
        return 1;
    if (hObject)
        m_hTarget.Link(m_hObject, hObject);
    else
        m_hTarget.Unlink();
    m_nTargetVisibility = (bCheckVisibility && hObject) ? GetVisibility(hObject) : 0;
    m_nPrevTargetVisibility = 0;
    if (hObject)
        m_vTargetPos = PositionOf(hObject);
    ResetPerception();
    return 1;
}

int CAIBase::SetTargetByName(const char* sName, const char* sClass, int bCheckVisibility)
{
    ObjectList list;
    const ClassHandle hClass = (sClass && *sClass && g_pEngine) ? g_pEngine->FindClass(sClass) : 0;
    if (sName && CollectObjectsByName(sName, hClass, &list) > 0 && list.First())
        return SetTarget(list.First()->m_Value->m_hObject, bCheckVisibility);
    SetTarget(0, 0);
    return 0;
}

int CAIBase::SetFollowObject(ObjHandle hObject, int bCheckVisibility)
{
    if (hObject && hObject == m_hFollowObject.m_hTarget)
        return 1;
    if (hObject)
        m_hFollowObject.Link(m_hObject, hObject);
    else
        m_hFollowObject.Unlink();
    m_nTargetVisibility = (bCheckVisibility && hObject) ? GetVisibility(hObject) : 0;
    m_nPrevTargetVisibility = 0;
    if (hObject)
        m_vTargetPos = PositionOf(hObject);
    return 1;
}

int CAIBase::SetFollowObjectByName(const char* sName, const char* sClass, int bCheckVisibility)
{
    ObjectList list;
    const ClassHandle hClass = (sClass && *sClass && g_pEngine) ? g_pEngine->FindClass(sClass) : 0;
    if (sName && CollectObjectsByName(sName, hClass, &list) > 0 && list.First())
        return SetFollowObject(list.First()->m_Value->m_hObject, bCheckVisibility);
    SetFollowObject(0, 0);
    return 0;
}

void CAIBase::SetAlliance(CActor* pActor, int nRelation)
{
    if (!pActor)
        return;
    RemoveFirstLinkTo(m_Friends, pActor->m_hObject);
    RemoveFirstLinkTo(m_Enemies, pActor->m_hObject);
    if (nRelation < 0)
        AppendLink(m_Enemies, m_hObject, pActor->m_hObject);
    else if (nRelation > 0)
        AppendLink(m_Friends, m_hObject, pActor->m_hObject);
    ResetPerception();
}

void CAIBase::SetAllianceByName(const char* sName, int nRelation)
{
    ObjectList list;
    if (!sName || CollectObjectsByName(sName, 0, &list) <= 0)
        return;
    for (auto* pNode = list.First(); pNode; pNode = pNode->m_pNext)
        if (CActor* pActor = CActor::FromHandle(pNode->m_Value->m_hObject))
            SetAlliance(pActor, nRelation);
}

int CAIBase::IsEnemy(CActor* pActor)
{
    if (!pActor)
        return 0;
    if (InLinkList(m_Friends, pActor->m_hObject))
        return 0;
    if (InLinkList(m_Enemies, pActor->m_hObject))
        return 1;
    switch (m_nAlignment) {
    case ALIGNMENT_EVIL: return pActor->m_nAlignment != ALIGNMENT_EVIL ? 1 : 0;
    case ALIGNMENT_GOOD: return pActor->m_nAlignment == ALIGNMENT_EVIL ? 1 : 0;
    default: return 0;
    }
}

int CAIBase::IsFriend(CActor* pActor)
{
    if (!pActor)
        return 0;
    if (InLinkList(m_Friends, pActor->m_hObject))
        return 1;
    if (InLinkList(m_Enemies, pActor->m_hObject))
        return 0;
    switch (m_nAlignment) {
    case ALIGNMENT_EVIL: return pActor->m_nAlignment == ALIGNMENT_EVIL ? 1 : 0;
    case ALIGNMENT_GOOD: return pActor->m_nAlignment == ALIGNMENT_GOOD ? 1 : 0;
    default: return 0;
    }
}

void CAIBase::ResetPerception()
{
    m_nEnemyLookFrame = 0;
    m_nPlayerLookFrame = 0;
    m_nTalentLookFrame = 0;
    if (m_pBrain)
        m_pBrain->ResetTargetCheck();
}

bool CAIBase::HasMoved(bool bForce)
{
    if (!CQelBase::HasMoved(bForce))
        return false;
    ResetPerception();
    return true;
}

void CAIBase::SetAlignment(int32_t nGroup)
{
    CActor::SetAlignment(nGroup);
    ResetPerception();
    if (nGroup == ALIGNMENT_EVIL) {
        m_bTalkAnim = GetAttributeInt("BadTalkAnim", 0);
        m_bAutoFace = GetAttributeInt("BadAutoFace", 0);
    }
    m_AlignTimer.Start(2.0f);
}

// ---------------------------------------------------------------------------
// Movement tests

int CAIBase::IsSpotFree(ObjHandle hIgnore, const Vector& vPoint, const Vector& vExtents)
{
    return IsSpotFreeOfSolids(hIgnore, vPoint, vExtents) ? 1 : 0;
}

int CAIBase::CanMoveTo(const Vector& vFrom, const Vector& vTo, int bCheckLedge, ObjHandle hIgnore)
{
    if (!g_pEngine)
        return 1;
    const Vector vMove = VecSub(vTo, vFrom);
    const float L = VecMag(vMove);
    if (L < 0.0001f)
        return 1;
    Vector e;
    g_pEngine->GetExtents(m_hObject, &e);
    const float r = std::sqrt(e.x * e.x + e.z * e.z);
    const Vector vEnd = VecAdd(vFrom, VecScale(vMove, (L + r) / L));

    SegmentFilter filter{m_hObject, 0, true};
    CHitResult hit;
    if (TestSegmentFiltered(vFrom, vEnd, &filter, &hit))
        return (hIgnore && hit.m_hObject == hIgnore) ? 1 : 0;

    if (!m_bStrictPath && bCheckLedge) {
        const float fDrop = GetAttributeLength("LedgeHeightOk", e.y) + e.y;
        Vector vBelow = vEnd;
        vBelow.y -= fDrop;
        if (!TestSegmentFiltered(vEnd, vBelow, &filter, &hit))
            return 0;
        if (hit.m_hObject && ObjectDerivesFrom(hit.m_hObject, "CDeathWorldModel"))
            return 0;
    }
    return 1;
}
