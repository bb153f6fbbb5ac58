#include "Player/Weapon.h"

#include "Actors/Actor.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SettingReads.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Shell/ServerShell.h"

#include <ButeMgr.h>
#include <runtime/CrtRandom.h>

#include <cmath>

NO_PROPERTIES(CWeapon)
REGISTER_CLASS(CWeapon, CQelBase, 0, nullptr, nullptr)
NO_PROPERTIES(CPistol)
REGISTER_CLASS(CPistol, CWeapon, 0, nullptr, nullptr)
NO_PROPERTIES(CShotgun)
REGISTER_CLASS(CShotgun, CWeapon, 0, nullptr, nullptr)
NO_PROPERTIES(CAssaultRifle)
REGISTER_CLASS(CAssaultRifle, CWeapon, 0, nullptr, nullptr)
NO_PROPERTIES(CBaseBallBat)
REGISTER_CLASS(CBaseBallBat, CWeapon, 0, nullptr, nullptr)
NO_PROPERTIES(CGrenadeLauncher)
REGISTER_CLASS(CGrenadeLauncher, CWeapon, 0, nullptr, nullptr)

namespace {

constexpr const char* kBarrelPoint = "Barrel";
constexpr const char* kFireAnim = "FireShot";
constexpr const char* kRestAnim = "static_model";
constexpr float kNextFrame = 0.001f;
constexpr float kFiringIdleTimeout = 1.0f;
// fData of a first update after a restore from a saved game.
constexpr float kRestoredFirstUpdate = 3.0f;
// The once-only widening of a burst's first shot, by difficulty (easy,
// normal); hard and multiplayer add nothing.
constexpr float kFirstShotWidening[] = {0.174f, 0.087f};

Vector Plus(const Vector& a, const Vector& b)
{
    return Vector{a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector Scaled(const Vector& v, float f)
{
    return Vector{v.x * f, v.y * f, v.z * f};
}

}  // namespace

float WeaponSpreadRandom(float fRange)
{
    const float fUnit = static_cast<float>(crt::Rand()) / static_cast<float>(crt::kRandMax);
    return (fUnit * 2.0f - 1.0f) * fRange;
}

const char* WeaponClassName(int nType)
{
    static const char* const kNames[] = {"CPistol", "CShotgun", "CAssaultRifle", "CBaseBallBat",
                                         "CGrenadeLauncher"};
    if (nType < WEAPON_PISTOL || nType > WEAPON_GRENADELAUNCHER)
        return nullptr;
    return kNames[nType - WEAPON_PISTOL];
}

BaseClass* CreateWeapon(int nType, ObjHandle hOwner, const char* sNode)
{
    const char* sClass = WeaponClassName(nType);
    if (!sClass || !hOwner || !g_pEngine)
        return nullptr;
    const ClassHandle hClass = g_pEngine->FindClass(sClass);
    if (!hClass)
        return nullptr;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_dwFlags = 0;
    // The weapon links its owner at its first update from this word.
    rec.m_dwUserData = hOwner;
    BaseClass* pObject = g_pEngine->SpawnObject(hClass, &rec);
    CWeapon* pWeapon = pObject ? CWeapon::FromHandle(pObject->m_hObject) : nullptr;
    if (!pWeapon) {
        if (pObject)
            g_pEngine->DeleteObject(pObject->m_hObject);
        return nullptr;
    }
    pWeapon->m_nWeaponType = nType;
    pWeapon->m_Owner.Link(pWeapon->m_hObject, hOwner);
    if (g_pEngine->AttachObject(hOwner, pWeapon->m_hObject, sNode ? sNode : "",
                                Vector{0.0f, 0.0f, 0.0f}, Rotation{0.0f, 0.0f, 0.0f, 1.0f},
                                nullptr) != 0) {
        g_pEngine->DeleteObject(pWeapon->m_hObject);
        return nullptr;
    }
    return pWeapon;
}

// ---------------------------------------------------------------------------
// The weapon

CWeapon::CWeapon()
    : CQelBase(OBJTYPE_PLAIN),
      m_nWeaponType(0),
      m_bFiring(0),
      m_nShotsLeft(0),
      m_fTimeStamp(0.0f),
      m_vAimPoint{},
      m_bAimSet(0),
      m_bFirstUpdate(1),
      m_nAmmo(0),
      m_bFirstShot(0),
      m_bAIFire(0)
{
}

CWeapon::~CWeapon()
{
    if (g_pEngine && m_hObject && m_Owner.m_hTarget) {
        if (const AttachHandle hAttach = g_pEngine->FindAttachmentOf(m_Owner.m_hTarget, m_hObject))
            g_pEngine->DetachObject(hAttach);
    }
    m_Owner.Unlink();
}

CWeapon* CWeapon::FromHandle(ObjHandle hObject)
{
    return static_cast<CWeapon*>(QelObjectOfClass(hObject, "CWeapon"));
}

int CWeapon::GetInt(const char* sKey, int nDefault) const
{
    return GetButeIntInherited(&g_ServerButes, GetSectionName(), sKey, nDefault);
}

float CWeapon::GetFloat(const char* sKey, float fDefault) const
{
    return GetButeFloatInherited(&g_ServerButes, GetSectionName(), sKey, fDefault);
}

uint32_t CWeapon::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT19 | OBJFLAG_BIT24;
            const CString sModel =
                GetButeStringInherited(&g_ServerButes, GetSectionName(), "Model", "");
            const CString sSkin =
                GetButeStringInherited(&g_ServerButes, GetSectionName(), "Skin", "");
            CopyRecordText(pRecord->m_sFilename, sModel);
            CopyRecordText(pRecord->m_sSkinName, sSkin);
        }
        (void)nResult;
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        OnFirstUpdate(static_cast<const CObjectCreateRecord*>(pData), fData);
        (void)nResult;
        return 0;
    }
    case ENGMSG_UPDATE: OnUpdate(); break;
    case ENGMSG_ANIMKEY: OnAnimKey(static_cast<const char*>(pData)); break;
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (pData)
            Save(EngineDataToHandle(pData));
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (pData)
            Load(EngineDataToHandle(pData));
        return nResult;
    }
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CWeapon::OnFirstUpdate(const CObjectCreateRecord* pRecord, float fData)
{
    if (!g_pEngine)
        return;
    if (fData != kRestoredFirstUpdate) {
        if (pRecord && pRecord->m_dwUserData)
            m_Owner.Link(m_hObject, pRecord->m_dwUserData);
        SetAnimation(kRestAnim, false, 1.0f);
    }
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrame);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
    m_nAmmo = GetInt("Ammo", 6);
}

void CWeapon::OnUpdate()
{
    if (!g_pEngine)
        return;
    if (m_bFirstUpdate) {
        m_bFirstUpdate = 0;
        if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
            g_pEngine->WriteByte(hMsg, SFX_WEAPON_IN_HAND);
            g_pEngine->WriteByte(hMsg, static_cast<uint8_t>(m_nWeaponType));
            g_pEngine->WriteObject(hMsg, m_Owner.m_hTarget);
            g_pEngine->FinishMessage(hMsg);
        }
        g_pEngine->SetIdleTimeout(m_hObject, kFiringIdleTimeout);
        if (!m_bFiring)
            return;
    }
    if (g_pEngine->AnimationStatus(m_hObject) & 1u) {
        if (m_nShotsLeft > 0)
            SetAnimation(kFireAnim, false, 1.0f);
        else
            StopFire();
    }
}

void CWeapon::OnAnimKey(const char* sKey)
{
    if (!g_pEngine || !sKey || !g_pModelKeyWords)
        return;
    CWordList words;
    WordListBegin(&words, sKey);
    if (g_pEngine->Utility()->SplitWords(&words) != SPLIT_OK || words.m_nWords <= 0)
        return;
    int nKey = -1;
    if (!g_pModelKeyWords->LookupUpper(words.m_Words[0], nKey) || nKey != MODELKEY_FIRE)
        return;
    if (m_nShotsLeft > 0) {
        Fire();
        --m_nShotsLeft;
    }
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrame);
    g_pEngine->SetIdleTimeout(m_hObject, kFiringIdleTimeout);
}

void CWeapon::FireAt(float x, float y, float z, int nShots)
{
    m_vAimPoint = Vector{x, y, z};
    m_bAimSet = 1;
    StartFire(nShots);
}

int CWeapon::StartFire(int nShots)
{
    if (g_pEngine && m_hObject)
        g_pEngine->SetIdleTimeout(m_hObject, kFiringIdleTimeout);
    SetAnimation(kFireAnim, false, 1.0f);
    m_nShotsLeft = nShots;
    m_bFiring = 1;
    return 1;
}

void CWeapon::StopFire()
{
    if (!m_bFiring)
        return;
    m_bFiring = 0;
    SetAnimation(kRestAnim, false, 1.0f);
}

bool CWeapon::GetBarrel(Vector* pPos, Rotation* pRot) const
{
    if (!g_pEngine || !m_hObject || !m_Owner.m_hTarget)
        return false;
    const AttachHandle hAttach = g_pEngine->FindAttachmentOf(m_Owner.m_hTarget, m_hObject);
    if (!hAttach)
        return false;
    *pPos = Vector{};
    *pRot = Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    g_pEngine->GetNamedPointPlacement(hAttach, kBarrelPoint, pPos, pRot);
    return true;
}

int CWeapon::Fire()
{
    Vector vBarrel{};
    Rotation rBarrel{};
    if (!GetBarrel(&vBarrel, &rBarrel))
        return 0;
    EngineServer* e = g_pEngine;
    Vector vUp{}, vRight{}, vForward{};
    e->RotationAxes(rBarrel, &vUp, &vRight, &vForward);
    Vector vDir = vForward;
    if (m_bAimSet) {
        // The heading stays the barrel's; the climb comes from the aim point.
        Vector vToAim{m_vAimPoint.x - vBarrel.x, m_vAimPoint.y - vBarrel.y,
                      m_vAimPoint.z - vBarrel.z};
        const float fLength =
            std::sqrt(vToAim.x * vToAim.x + vToAim.y * vToAim.y + vToAim.z * vToAim.z);
        if (fLength > 0.0f)
            vToAim = Scaled(vToAim, 1.0f / fLength);
        vDir = Vector{vForward.x, vToAim.y, vForward.z};
    }
    Rotation rShot{};
    e->RotationFromDirection(&rShot, vDir, nullptr);

    const int nShotsPerFire = GetInt("ShotsPerFire", 1);
    float fSpread = GetFloat("SpreadAngle", 0.0f);
    if (m_bFirstShot) {
        const int nDifficulty = g_pServerShell ? g_pServerShell->m_nDifficulty : 1;
        if (!IsMultiplayer() && nDifficulty >= 0 && nDifficulty < 2)
            fSpread += WeaponSpreadRandom(kFirstShotWidening[nDifficulty]);
        m_bFirstShot = 0;
    }
    if (nShotsPerFire <= 0)
        return 0;
    e->PitchRotation(&rShot, WeaponSpreadRandom(fSpread));
    e->YawRotation(&rShot, WeaponSpreadRandom(fSpread));
    e->RollRotation(&rShot, WeaponSpreadRandom(fSpread));
    Vector vShot{};
    e->RotationAxes(rShot, &vUp, &vRight, &vShot);
    // One ray per call: the burst's length is the caller's.
    return FireShot(vBarrel, vShot);
}

int CWeapon::FireShot(const Vector& vStart, const Vector& vDir)
{
    if (!g_pEngine)
        return 1;
    EngineServer* e = g_pEngine;
    const float fRange = GetFloat("MaxRange", 1000.0f);
    Vector vEnd = Plus(vStart, Scaled(vDir, fRange));
    CSegmentTest test{};
    test.m_vFrom = vStart;
    test.m_vTo = vEnd;
    test.m_dwFlags = kShotSegmentFlags;
    CHitResult hit{};
    uint8_t nKind = SHOTHIT_NONE;
    if (e->TestSegment(test, &hit)) {
        vEnd = hit.m_vPoint;
        const ObjHandle hHit = hit.m_hObject;
        const ObjHandle hWorld = e->GetLevelObject();
        const ClassHandle hActor = e->FindClass("CActor");
        if (hHit && hActor && e->ClassDerivesFrom(e->GetClassOf(hHit), hActor))
            nKind = SHOTHIT_ACTOR;
        else if (hHit && hHit == hWorld)
            nKind = SHOTHIT_WORLD;
        if (hHit && hHit != hWorld) {
            if (const MessageHandle hMsg =
                    e->BeginObjectMessage(m_hObject, hHit, OBJMSG_ALTERHEALTH)) {
                e->WriteFloat(hMsg, static_cast<float>(GetInt("DamagePerShot", -10)));
                e->FinishMessage(hMsg);
            }
        }
    }
    SendShotEffect(vStart, nKind, vEnd);
    return 1;
}

void CWeapon::SendShotEffect(const Vector& vStart, uint8_t nHitKind, const Vector& vEnd)
{
    if (!g_pEngine)
        return;
    if (const MessageHandle hMsg = g_pEngine->BeginPointEffectMessage(vStart)) {
        g_pEngine->WriteByte(hMsg, SFX_WEAPON_SHOT);
        g_pEngine->WriteObject(hMsg, m_hObject);
        g_pEngine->WriteByte(hMsg, nHitKind);
        g_pEngine->WriteEffectVector(hMsg, vEnd);
        g_pEngine->FinishMessage(hMsg);
    }
}

int CWeapon::FireSpell(const char* sTalent)
{
    Vector vBarrel{};
    Rotation rBarrel{};
    if (!GetBarrel(&vBarrel, &rBarrel))
        return 0;
    Vector vTarget = m_vAimPoint;
    if (!m_bAimSet) {
        Vector vUp{}, vRight{}, vForward{};
        g_pEngine->RotationAxes(rBarrel, &vUp, &vRight, &vForward);
        vTarget = Plus(vBarrel, vForward);
    }
    // A talent the table does not hold makes nothing; the shot still counts.
    CreateSpellInstance(m_hObject, sTalent, vBarrel, 0, vTarget);
    return 1;
}

void CWeapon::Save(MessageHandle hWrite) const
{
    if (!g_pEngine)
        return;
    g_pEngine->WriteObject(hWrite, m_Owner.m_hTarget);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nWeaponType));
    g_pEngine->WriteByte(hWrite, m_bFiring ? 1 : 0);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nShotsLeft));
    g_pEngine->WriteFloat(hWrite, g_pEngine->GetGameTime() - m_fTimeStamp);
}

void CWeapon::Load(MessageHandle hRead)
{
    if (!g_pEngine)
        return;
    const ObjHandle hOwner = g_pEngine->ReadObject(hRead);
    m_nWeaponType = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_bFiring = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
    m_nShotsLeft = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_fTimeStamp = g_pEngine->GetGameTime() - g_pEngine->ReadFloat(hRead);
    m_Owner.Link(m_hObject, hOwner);
    if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject))
        g_pEngine->FinishMessage(hMsg);
}

// ---------------------------------------------------------------------------
// The kinds

CPistol::CPistol()
{
    m_nWeaponType = WEAPON_PISTOL;
}

CShotgun::CShotgun()
{
    m_nWeaponType = WEAPON_SHOTGUN;
}

CAssaultRifle::CAssaultRifle()
{
    m_nWeaponType = WEAPON_ASSAULTRIFLE;
}

CBaseBallBat::CBaseBallBat()
{
    m_nWeaponType = WEAPON_BASEBALLBAT;
}

CGrenadeLauncher::CGrenadeLauncher()
{
    m_nWeaponType = WEAPON_GRENADELAUNCHER;
}

int CGrenadeLauncher::Fire()
{
    FireSpell(kGrenadeTalent);
    return 1;
}
