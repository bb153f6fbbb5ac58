#include "Talents/EnvEffect.h"

#include "Actors/Actor.h"
#include "AI/AIBase.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/GameServices.h"
#include "Framework/RealToInt.h"
#include "Framework/VectorOps.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/BaseEffect.h"
#include "Talents/SpellInst.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

NO_PROPERTIES(CEnvTile)
REGISTER_CLASS(CEnvTile, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)
NO_PROPERTIES(CEnvEffect)
REGISTER_CLASS(CEnvEffect, CQelBase, 0, nullptr, nullptr)

namespace {

// A tile's health when it appears.
constexpr int32_t kTileHitPoints = 100;
// Seconds between the turns of an actor standing in a draining or healing area.
constexpr float kVictimTurn = 1.0f;
// Half sizes of an area's container box and of a tile.
constexpr Vector kAreaExtents{256.0f, 50.0f, 256.0f};
constexpr Vector kTileExtents{32.0f, 50.0f, 32.0f};
constexpr Vector kTileScale{64.0f, 50.0f, 64.0f};
// Probes are made this high above the ground positions.
constexpr float kProbeRaise = 5.0f;

template <class T>
T* ObjectAs(ObjHandle hObject, const char* sClass)
{
    if (!ObjectDerivesFrom(hObject, sClass))
        return nullptr;
    return static_cast<T*>(static_cast<CQelBase*>(g_pEngine->ObjectOf(hObject)));
}

Vector Raised(Vector v, float fBy)
{
    v.y += fBy;
    return v;
}

// Where cell (x, z) lies around an area at P.
Vector CellPosition(const Vector& p, int x, int z)
{
    return Vector{p.x - 224.0f + kEnvCellSize * static_cast<float>(x), p.y,
                  p.z + 224.0f - kEnvCellSize * static_cast<float>(z)};
}

bool InGrid(int x, int z)
{
    return x >= 0 && x < kEnvGridSize && z >= 0 && z < kEnvGridSize;
}

}  // namespace

// The base's block of a saved game, then the object's own (a tile or an
// area); the base's answer is the answer.
template <class T>
uint32_t EnvSaveOrLoad(T& object, uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = object.CQelBase::OnEngineMessage(msgId, pData, fData);
    if (const MessageHandle h = EngineDataToHandle(pData)) {
        if (msgId == ENGMSG_SAVE)
            object.Save(h);
        else
            object.Load(h);
    }
    return nResult;
}

int EnvRingOf(int x, int z)
{
    const double dz = z - 3.5, dx = x - 3.5;
    return RealToInt<int>(std::sqrt(dz * dz + dx * dx)) + 1;
}

float EnvTileDelay(float fGrowthDuration, int nRing)
{
    constexpr float kLeast = 0.001f;
    if (nRing <= 1)
        return kLeast;
    const float fDelay = fGrowthDuration / 3.0f * static_cast<float>(nRing - 1) + kLeast;
    return std::isfinite(fDelay) ? std::max(fDelay, kLeast) : kLeast;
}

// ===========================================================================
// CEnvTile

CEnvTile::CEnvTile()
    : CQelBase(OBJTYPE_PLAIN),
      m_nTileFlags(2),
      m_hArea(0),
      m_nCellIndex(0),
      m_fSpare{0.0f, 1.0f, 0.5f, 0.0f, 0.0f},
      m_nHitPoints(kTileHitPoints)
{
    AddAggregate(&m_Damage);
}

CEnvTile::~CEnvTile() = default;

CEnvTile* CEnvTile::FromHandle(ObjHandle hObject)
{
    return ObjectAs<CEnvTile>(hObject, "CEnvTile");
}

CEnvEffect* CEnvTile::Area() const
{
    // The handle may by now name something else than an area.
    return CEnvEffect::FromHandle(m_hArea);
}

uint32_t CEnvTile::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    EngineServer* e = g_pEngine;
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = 0;
            CopyRecordText(pRecord->m_sName, "EnvTile");
            CopyRecordText(pRecord->m_sSkinName, "");
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && e) {
            m_Damage.SetOwner(m_hObject);
            m_Damage.SetNotify(false);
            m_Damage.SetMaxHealth(static_cast<float>(m_nHitPoints));
            m_Damage.SetHealth(static_cast<float>(m_nHitPoints), 0, false);
            e->SetObjectByte(m_hObject, 1);
        }
        return nResult;
    }
    case ENGMSG_UPDATE: {
        // Once, when the ring's delay has passed: the tile shows.
        if (CEnvEffect* pArea = Area())
            pArea->SetCellBit(true, m_nCellIndex);
        if (e) {
            if (m_nTileFlags & ENVTILE_SOLID)
                e->SetObjFlags(m_hObject, OBJFLAG_SOLID);
            e->SetExtents(m_hObject, kTileExtents);
            e->SetScale(m_hObject, kTileScale);
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: return EnvSaveOrLoad(*this, msgId, pData, fData);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CEnvTile::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (msgId == OBJMSG_KILLED && (m_nTileFlags & ENVTILE_SOLID)) {
        if (CEnvEffect* pArea = Area())
            pArea->SetCellBit(false, m_nCellIndex);
        if (g_pEngine)
            g_pEngine->SetObjFlags(m_hObject, 0);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CEnvTile::Save(MessageHandle hWrite) const
{
    EngineServer* e = g_pEngine;
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nTileFlags));
    e->WriteObject(hWrite, m_hArea);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nCellIndex));
    for (const float f : m_fSpare)
        e->WriteFloat(hWrite, f);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nHitPoints));
}

void CEnvTile::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    m_nTileFlags = static_cast<int32_t>(e->ReadDWord(hRead));
    m_hArea = e->ReadObject(hRead);
    m_nCellIndex = static_cast<int32_t>(e->ReadDWord(hRead));
    for (float& f : m_fSpare)
        f = e->ReadFloat(hRead);
    m_nHitPoints = static_cast<int32_t>(e->ReadDWord(hRead));
}

// ===========================================================================
// CEnvEffect

CEnvEffect::CEnvEffect()
    : CQelBase(OBJTYPE_PLAIN),
      m_nShape(SHAPE_CIRCLE),
      m_fCellWidth(kEnvCellSize),
      m_fSpare100(100.0f),
      m_fCellDepth(kEnvCellSize),
      m_bActive(0),
      m_CellBits{},
      m_hTileClass(0),
      m_bBitsDirty(0),
      m_fSpare0001(0.001f),
      m_fGrowthDuration(8.0f),
      m_fRateOfEffect(0.5f),
      m_nAttribute(ENVATTR_MOTION),
      m_nRadius(4),
      m_nFxId(255),
      m_vCasterOffset{0.0f, 0.0f, 0.0f},
      m_bSolid(0),
      m_bFromPlayer(0)
{
}

CEnvEffect::~CEnvEffect()
{
    if (g_pEngine) {
        for (auto& column : m_Cells)
            for (EnvCell& cell : column)
                if (cell.m_hTile)
                    g_pEngine->DeleteObject(cell.m_hTile);
    }
    ClearVictims();
    m_hSpellInst.Unlink();
}

CEnvEffect* CEnvEffect::FromHandle(ObjHandle hObject)
{
    return ObjectAs<CEnvEffect>(hObject, "CEnvEffect");
}

CSpellInst* CEnvEffect::GetSpellInst() const
{
    return CSpellInst::FromHandle(m_hSpellInst.m_hTarget);
}

int CEnvEffect::TileCount() const
{
    int n = 0;
    for (const auto& column : m_Cells)
        for (const EnvCell& cell : column)
            n += cell.m_hTile ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------
// Set-up

void CEnvEffect::Setup(ObjHandle hSpellInst, const CEnviroEffect* pEffect)
{
    EngineServer* e = g_pEngine;
    if (!e || !pEffect)
        return;
    m_hSpellInst.Link(m_hObject, hSpellInst);
    m_hTileClass = e->FindClass("CEnvTile");
    m_nFxId = pEffect->m_nFxId;
    m_nShape = pEffect->m_nShape;
    m_nAttribute = pEffect->m_nAttribute;
    m_nRadius = pEffect->m_nRadius;
    m_fGrowthDuration = pEffect->m_fGrowthDuration;
    m_fRateOfEffect = pEffect->m_fRateOfEffect;
    m_bSolid = m_nAttribute == ENVATTR_SOLID ? 1 : 0;
    if (m_nShape == SHAPE_CIRCLE)
        GrowCircle(m_nRadius);
    else if (m_nShape == SHAPE_LINE)
        BuildLine();
    e->SetObjFlags(m_hObject, e->GetObjFlags(m_hObject) | kEnvEffectFlags);
    e->SetCollisionExtents(m_hObject, kAreaExtents, 1);
    m_bActive = 1;
}

bool CEnvEffect::SegmentFree(const Vector& vFrom, const Vector& vTo) const
{
    CSegmentTest test{Raised(vFrom, kProbeRaise), Raised(vTo, kProbeRaise), INTERSECT_DETAIL,
                      nullptr, nullptr};
    CHitResult hit{};
    return !g_pEngine->TestSegment(test, &hit);
}

ObjHandle CEnvEffect::SpawnTile(int x, int z, const Vector& vAt, int nIndex, int nRing)
{
    EngineServer* e = g_pEngine;
    EnvCell& cell = m_Cells[x][z];
    if (cell.m_bBlocked)
        return 0;
    if (cell.m_hTile)
        return cell.m_hTile;
    if (e->Utility()->PointQuery(vAt) != CONTENTS_OPEN)
        return 0;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = vAt;
    BaseClass* pObject = m_hTileClass ? e->SpawnObjectWithProps(m_hTileClass, &rec, "") : nullptr;
    CEnvTile* pTile = pObject ? CEnvTile::FromHandle(pObject->m_hObject) : nullptr;
    if (!pTile) {
        cell.m_bBlocked = 1;
        return 0;
    }
    cell.m_hTile = pTile->m_hObject;
    cell.m_vPos = vAt;
    pTile->m_hArea = m_hObject;
    pTile->m_nTileFlags = m_bSolid ? ENVTILE_SOLID : 0;
    pTile->m_nCellIndex = nIndex;
    e->ScheduleUpdate(pTile->m_hObject, EnvTileDelay(m_fGrowthDuration, nRing));
    // Dropped onto the floor below it.
    CHitResult hit{};
    if (e->TestRay(vAt, Vector{0.0f, -1.0f, 0.0f}, 0, &hit))
        e->PlaceObject(pTile->m_hObject, hit.m_vPoint);
    return cell.m_hTile;
}

ObjHandle CEnvEffect::MakeCircleTile(int x, int z, const Vector& vFrom, const Vector& vTo)
{
    if (!InGrid(x, z) || !SegmentFree(vFrom, vTo))
        return 0;
    return SpawnTile(x, z, vTo, EnvCellIndex(x, z), EnvRingOf(x, z));
}

void CEnvEffect::GrowCircle(int nRadius)
{
    const Vector p = ObjectPositionOf(m_hObject);
    const Vector v33 = CellPosition(p, 3, 3);
    struct Seed {
        int x, z;
        int32_t nDirs;
    };
    static constexpr Seed kSeeds[] = {{3, 3, ENVGROW_ZMINUS | ENVGROW_XMINUS},
                                      {4, 3, ENVGROW_ZMINUS | ENVGROW_XPLUS},
                                      {3, 4, ENVGROW_ZPLUS | ENVGROW_XMINUS},
                                      {4, 4, ENVGROW_XPLUS | ENVGROW_ZPLUS}};
    for (const Seed& s : kSeeds) {
        MakeCircleTile(s.x, s.z, v33, CellPosition(p, s.x, s.z));
        m_Cells[s.x][s.z].m_nGrowDirs = s.nDirs;
    }
    struct Step {
        int32_t nDir;
        int dx, dz;
        Vector vMove;
    };
    static constexpr Step kSteps[] = {{ENVGROW_ZMINUS, 0, -1, {0.0f, 0.0f, 64.0f}},
                                      {ENVGROW_ZPLUS, 0, 1, {0.0f, 0.0f, -64.0f}},
                                      {ENVGROW_XPLUS, 1, 0, {64.0f, 0.0f, 0.0f}},
                                      {ENVGROW_XMINUS, -1, 0, {-64.0f, 0.0f, 0.0f}}};
    for (int nPass = 0; nPass < 4; ++nPass) {
        for (int z = 1; z <= 6; ++z) {
            for (int x = 1; x <= 6; ++x) {
                const EnvCell& cell = m_Cells[x][z];
                if (!cell.m_hTile)
                    continue;
                for (const Step& s : kSteps) {
                    if (!(cell.m_nGrowDirs & s.nDir))
                        continue;
                    const int nx = x + s.dx, nz = z + s.dz;
                    EnvCell& next = m_Cells[nx][nz];
                    if (next.m_bBlocked || next.m_hTile || nRadius < EnvRingOf(nx, nz))
                        continue;
                    MakeCircleTile(nx, nz, cell.m_vPos, VecAdd(cell.m_vPos, s.vMove));
                    next.m_nGrowDirs = cell.m_nGrowDirs;
                }
            }
        }
    }
}

void CEnvEffect::BuildLine()
{
    EngineServer* e = g_pEngine;
    constexpr double kPi = 3.14159265358979323846;
    double a =
        std::atan2(static_cast<double>(m_vCasterOffset.x), static_cast<double>(m_vCasterOffset.z));
    if (a < 0.0)
        a += 2.0 * kPi;
    const int k = RealToInt<int>((a + kPi / 4.0) * 4.0 / kPi) & 7;
    static constexpr int kArms[4][2][2] = {
        {{-1, 0}, {1, 0}}, {{-1, -1}, {1, 1}}, {{0, -1}, {0, 1}}, {{-1, 1}, {1, -1}}};

    const Vector vStart = ObjectPositionOf(m_hObject);
    const Vector p = VecAdd(vStart, Vector{-32.0f, 0.0f, -32.0f});
    e->PlaceObject(m_hObject, p);

    for (int nArm = 0; nArm < 2; ++nArm) {
        const int dm = kArms[k & 3][nArm][0], dn = kArms[k & 3][nArm][1];
        int m = 3, o = 3;
        for (int i = 0; i < m_nRadius; ++i, m += dm, o += dn) {
            if (!InGrid(m, o))
                break;
            const Vector vCell = CellPosition(p, m, o);
            if (!SegmentFree(vStart, vCell))
                break;
            if (nArm == 1 && i == 0)
                continue;  // the centre cell belongs to the first arm
            if (m_bSolid) {
                // A damageable object standing there keeps its cell free.
                ObjectList found;
                FindObjectsInCylinder(vCell, 32.0f, 64.0f, s_DamageableObjects, &found, true);
                bool bOccupied = false;
                for (auto* pNode = found.First(); pNode && !bOccupied; pNode = pNode->m_pNext) {
                    const CEnvTile* pTile =
                        pNode->m_Value ? CEnvTile::FromHandle(pNode->m_Value->m_hObject) : nullptr;
                    bOccupied = !(pTile && pTile->m_hArea == m_hObject);
                }
                if (bOccupied)
                    continue;
            }
            const double dRing =
                std::sqrt(static_cast<double>((o - 3) * (o - 3) + (m - 3) * (m - 3)));
            SpawnTile(m, o, vCell, 8 * o + 7 - m, std::min(RealToInt<int>(dRing) + 1, 4));
        }
    }
}

// ---------------------------------------------------------------------------
// The mask

void CEnvEffect::SetCellBit(bool bOn, int nIndex)
{
    if (nIndex < 0 || nIndex >= kEnvCellCount)
        return;
    const uint8_t nBit = static_cast<uint8_t>(1u << (7 - nIndex % 8));
    if (bOn)
        m_CellBits[nIndex / 8] |= nBit;
    else
        m_CellBits[nIndex / 8] &= static_cast<uint8_t>(~nBit);
    m_bBitsDirty = 1;
}

bool CEnvEffect::IsInside(ObjHandle hObject) const
{
    if (!g_pEngine || !hObject)
        return false;
    const Vector h = ObjectPositionOf(hObject);
    const Vector a = ObjectPositionOf(m_hObject);
    const float fc = std::trunc((h.x - a.x + 256.0f) / kEnvCellSize);
    const float fd = std::trunc((h.z - a.z + 256.0f) / kEnvCellSize);
    if (!(fc >= 0.0f && fc <= 7.0f && fd >= 0.0f && fd <= 7.0f))
        return false;
    const int c = RealToInt<int>(fc), d = RealToInt<int>(fd);
    return (m_CellBits[7 - d] >> c) & 1;
}

void CEnvEffect::SendMask()
{
    EngineServer* e = g_pEngine;
    if (const MessageHandle h = e->BeginObjectEffectMessage(m_hObject)) {
        e->WriteByte(h, SFX_ENV_EFFECT);
        e->WriteByte(h, m_nFxId);
        for (const uint8_t b : m_CellBits)
            e->WriteByte(h, b);
        e->WriteFloat(h, m_nAttribute == ENVATTR_MOTION ? m_fRateOfEffect : 0.0f);
        e->FinishMessage(h);
    }
    m_bBitsDirty = 0;
}

// ---------------------------------------------------------------------------
// Messages

uint32_t CEnvEffect::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    EngineServer* e = g_pEngine;
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = OBJFLAG_BIT24;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        // A restored area already stands where it stood.
        if (e && fData != 3.0f)
            e->PlaceObject(m_hObject, Raised(ObjectPositionOf(m_hObject), kProbeRaise));
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (e) {
            e->ScheduleUpdate(m_hObject, 0.001f);
            m_hTileClass = e->FindClass("CEnvTile");
        }
        return nResult;
    }
    case ENGMSG_UPDATE: {
        if (e) {
            if (m_bBitsDirty)
                SendMask();
            e->ScheduleUpdate(m_hObject, 0.001f);
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    case ENGMSG_CONTAINEREFFECT:
        OnContact(static_cast<CContainerContact*>(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: return EnvSaveOrLoad(*this, msgId, pData, fData);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CEnvEffect::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

// ---------------------------------------------------------------------------
// Actors in the area

CEnvEffect::EnvVictim* CEnvEffect::VictimOf(ObjHandle hActor)
{
    for (auto* p = m_Victims.First(); p; p = p->m_pNext)
        if (p->m_Value->m_pLink && p->m_Value->m_pLink->m_hTarget == hActor)
            return p->m_Value;
    CILink* pLink = NewLink();
    if (!pLink)
        return nullptr;
    pLink->Link(m_hObject, hActor);
    auto* pVictim = new EnvVictim{pLink, CAITimer()};
    // Due at once: the first contact acts in its own frame.
    pVictim->m_Timer.Start(0.0f);
    if (!m_Victims.AddTail(pVictim)) {
        FreeLink(pLink);
        delete pVictim;
        return nullptr;
    }
    return pVictim;
}

void CEnvEffect::ClearVictims()
{
    for (auto* p = m_Victims.First(); p; p = p->m_pNext) {
        FreeLink(p->m_Value->m_pLink);
        delete p->m_Value;
    }
    m_Victims.Clear();
}

void CEnvEffect::OnContact(CContainerContact* pContact)
{
    EngineServer* e = g_pEngine;
    if (!e || !pContact)
        return;
    const ObjHandle hActor = pContact->m_hObject;
    if (!CActor::FromHandle(hActor) || !IsInside(hActor))
        return;
    switch (m_nAttribute) {
    case ENVATTR_KESMIR:
    case ENVATTR_HEALTH: {
        EnvVictim* pVictim = VictimOf(hActor);
        if (!pVictim || !pVictim->m_Timer.IsDone())
            return;
        // A draining area spares friends (the entry stays due).
        if (m_fRateOfEffect * e->GetFrameSeconds() < 0.0f &&
            CActor::IsSpellFriendly(hActor, m_hObject))
            return;
        // A character in its damage grace would drop the health change: the
        // entry stays due, so the change comes when the grace is over.
        if (m_nAttribute == ENVATTR_HEALTH && CAIBase::InDamageGrace(hActor))
            return;
        pVictim->m_Timer.Start(kVictimTurn);
        if (const MessageHandle h = e->BeginObjectMessage(
                m_hObject, hActor,
                m_nAttribute == ENVATTR_KESMIR ? OBJMSG_ALTERKESMIR : OBJMSG_ALTERHEALTH)) {
            e->WriteFloat(h, m_fRateOfEffect);
            e->FinishMessage(h);
        }
        return;
    }
    case ENVATTR_MOTION: {
        if (!(m_fRateOfEffect < 1.0f && CActor::IsSpellFriendly(hActor, m_hObject))) {
            pContact->m_vVelocity.x *= m_fRateOfEffect;
            pContact->m_vVelocity.z *= m_fRateOfEffect;
        }
        if (IsMultiplayer())
            return;
        if (!m_bFromPlayer) {
            const CSpellInst* pInst = GetSpellInst();
            const ObjHandle hFirst =
                g_ActorDialogueHooks.m_pfnFirstPlayer ? g_ActorDialogueHooks.m_pfnFirstPlayer() : 0;
            m_bFromPlayer = pInst && hFirst && pInst->m_hOwner.m_hTarget == hFirst ? 1 : 0;
        }
        if (m_bFromPlayer) {
            if (CAIBase* pAI = CAIBase::FromHandle(hActor))
                pAI->CheckMissionFailedInnocent(m_hObject);
        }
        return;
    }
    default: return;  // SOLID: the tiles block by themselves
    }
}

// ---------------------------------------------------------------------------
// Save and load (no guard words)

void CEnvEffect::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nShape));
    e->WriteVector(hWrite, Vector{m_fCellWidth, m_fSpare100, m_fCellDepth});
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bActive));
    for (const uint8_t b : m_CellBits)
        e->WriteByte(hWrite, b);
    for (int z = 0; z < kEnvGridSize; ++z) {
        for (int x = 0; x < kEnvGridSize; ++x) {
            const EnvCell& cell = m_Cells[x][z];
            e->WriteDWord(hWrite, static_cast<uint32_t>(cell.m_bBlocked));
            e->WriteObject(hWrite, cell.m_hTile);
            e->WriteDWord(hWrite, static_cast<uint32_t>(cell.m_nGrowDirs));
            e->WriteFloat(hWrite, cell.m_fSpare);
            e->WriteVector(hWrite, cell.m_vPos);
        }
    }
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bBitsDirty));
    e->WriteFloat(hWrite, m_fSpare0001);
    e->WriteFloat(hWrite, m_fGrowthDuration);
    e->WriteFloat(hWrite, m_fRateOfEffect);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nAttribute));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nRadius));
    e->WriteByte(hWrite, m_nFxId);
    e->WriteVector(hWrite, m_vCasterOffset);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bSolid));
    e->WriteObject(hWrite, m_hSpellInst.m_hTarget);
}

void CEnvEffect::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    m_nShape = static_cast<int32_t>(e->ReadDWord(hRead));
    Vector vCells{};
    e->ReadVector(hRead, &vCells);
    m_fCellWidth = vCells.x;
    m_fSpare100 = vCells.y;
    m_fCellDepth = vCells.z;
    m_bActive = static_cast<int32_t>(e->ReadDWord(hRead));
    for (uint8_t& b : m_CellBits)
        b = e->ReadByte(hRead);
    for (int z = 0; z < kEnvGridSize; ++z) {
        for (int x = 0; x < kEnvGridSize; ++x) {
            EnvCell& cell = m_Cells[x][z];
            cell.m_bBlocked = static_cast<int32_t>(e->ReadDWord(hRead));
            cell.m_hTile = e->ReadObject(hRead);
            cell.m_nGrowDirs = static_cast<int32_t>(e->ReadDWord(hRead));
            cell.m_fSpare = e->ReadFloat(hRead);
            e->ReadVector(hRead, &cell.m_vPos);
        }
    }
    m_bBitsDirty = static_cast<int32_t>(e->ReadDWord(hRead));
    m_fSpare0001 = e->ReadFloat(hRead);
    m_fGrowthDuration = e->ReadFloat(hRead);
    m_fRateOfEffect = e->ReadFloat(hRead);
    m_nAttribute = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nRadius = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nFxId = e->ReadByte(hRead);
    e->ReadVector(hRead, &m_vCasterOffset);
    m_bSolid = static_cast<int32_t>(e->ReadDWord(hRead));
    m_hSpellInst.Link(m_hObject, e->ReadObject(hRead));
    ClearVictims();
    m_bFromPlayer = 0;
}
