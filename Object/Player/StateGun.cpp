#include "Player/StateGun.h"

#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/Weapon.h"

namespace {

constexpr const char* kHandNode = "RightHand";
constexpr const char* kPullSound = "sounds\\items\\gunpullout.wav";
constexpr const char* kHolsterSound = "sounds\\items\\gunputback.wav";

Vector PositionOf(ObjHandle hObject)
{
    Vector v{};
    if (g_pEngine && hObject)
        g_pEngine->GetPosition(hObject, &v);
    return v;
}

Vector Plus(const Vector& a, const Vector& b)
{
    return Vector{a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

// ---------------------------------------------------------------------------
// Draw

CStateGunPull::CStateGunPull()
    : m_bDrawn(0)
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateGunPull::UpdateRunning);
}

CStateGunPull::~CStateGunPull()
{
    if (!m_pPlayer)
        return;
    // Cut off before ATTACH: the gun still ends in the hand.
    if (!m_pPlayer->m_Weapon.m_hTarget) {
        MakePistol();
        m_pPlayer->NotifyGunPointTarget();
        ExitState();
        m_nState = ACTION_ENDED;
        m_bDone = 1;
    }
    if (!m_bDrawn)
        m_pPlayer->NotifyGunPointTarget();
}

void CStateGunPull::Begin()
{
    CPlayerState::Begin();
    Start();
}

int CStateGunPull::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    if (m_pPlayer) {
        m_pPlayer->SetAnimation("UnHolster", false, 1.0f);
        m_pPlayer->m_Motion.SetSpeed(0.0f);
    }
    return 1;
}

bool HoldPistol(CPlayer* pPlayer)
{
    if (pPlayer->m_Weapon.m_hTarget)
        return true;
    if (BaseClass* pWeapon = CreateWeapon(WEAPON_PISTOL, pPlayer->m_hObject, kHandNode))
        pPlayer->m_Weapon.Link(pPlayer->m_hObject, pWeapon->m_hObject);
    return pPlayer->m_Weapon.m_hTarget != 0;
}

bool CStateGunPull::MakePistol()
{
    return HoldPistol(m_pPlayer);
}

void CStateGunPull::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer)
        return;
    if (TakeModelKey(pPlayer, MODELKEY_ATTACH) && MakePistol())
        PlayItemSound(pPlayer, kPullSound);
    if (PlayerAnimationDone(pPlayer)) {
        m_bDrawn = 1;
        pPlayer->NotifyGunPointTarget();
        EndAction(this);
    }
}

void CStateGunPull::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteByte(hWrite, m_bDrawn);
}

void CStateGunPull::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        m_bDrawn = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Fire

CStateGunFire::CStateGunFire()
    : m_hTarget(0),
      m_vPoint{},
      m_bFired(0)
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateGunFire::UpdateRunning);
}

int CStateGunFire::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (const auto* p = static_cast<const GunFireParams*>(pParams)) {
        m_hTarget = p->m_hTarget;
        m_vPoint = p->m_vPoint;
    }
    return 1;
}

void CStateGunFire::Begin()
{
    CPlayerState::Begin();
    Start(m_hTarget, &m_vPoint);
}

int CStateGunFire::Start(ObjHandle hTarget, const Vector* pPoint)
{
    ExitState();
    m_nState = ACTION_RUNNING;
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer || !g_pEngine)
        return 1;
    pPlayer->SetAnimation("GunFire", false, 1.0f);
    pPlayer->m_Motion.SetSpeed(0.0f);
    const Vector vPoint = pPoint ? *pPoint : Vector{};
    Vector vAim = vPoint;
    if (hTarget) {
        const Vector vTarget = PositionOf(hTarget);
        // The turn adds the point only for a world model.
        vAim = g_pEngine->Utility()->GetObjectType(hTarget) == OBJTYPE_WORLDMODEL
                   ? Plus(vTarget, vPoint)
                   : vTarget;
    }
    pPlayer->m_Motion.SetDestination(&vAim);
    return 1;
}

void CStateGunFire::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer)
        return;
    const bool bFinished = PlayerAnimationDone(pPlayer);
    if (TakeModelKey(pPlayer, MODELKEY_FIRE)) {
        m_bFired = 1;
        // The shot always adds the point to the target's position.
        const Vector vAim = m_hTarget ? Plus(PositionOf(m_hTarget), m_vPoint) : m_vPoint;
        if (CWeapon* pWeapon = CWeapon::FromHandle(pPlayer->m_Weapon.m_hTarget))
            pWeapon->FireAt(vAim.x, vAim.y, vAim.z, 1);
    }
    if (bFinished)
        EndAction(this);
}

void CStateGunFire::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (!g_pEngine || !hWrite)
        return;
    g_pEngine->WriteObject(hWrite, m_hTarget);
    g_pEngine->WriteVector(hWrite, m_vPoint);
}

void CStateGunFire::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (!g_pEngine || !hRead)
        return;
    m_hTarget = g_pEngine->ReadObject(hRead);
    g_pEngine->ReadVector(hRead, &m_vPoint);
}

bool ShotToCome(const CPlayer* pPlayer, GunFireParams* pShot)
{
    const CPlayerState* pState = pPlayer ? pPlayer->GetCurrentState() : nullptr;
    const auto* pFire = dynamic_cast<const CStateGunFire*>(pState);
    if (!pFire)
        return false;
    const CWeapon* pWeapon = CWeapon::FromHandle(pPlayer->m_Weapon.m_hTarget);
    if (pFire->m_bFired && !(pWeapon && pWeapon->m_bFiring && pWeapon->m_nShotsLeft > 0))
        return false;
    pShot->m_hTarget = pFire->m_hTarget;
    pShot->m_vPoint = pFire->m_vPoint;
    return true;
}

// ---------------------------------------------------------------------------
// Holster

CStateGunHolster::CStateGunHolster()
    : m_bHolstered(0)
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateGunHolster::UpdateRunning);
}

CStateGunHolster::~CStateGunHolster()
{
    if (!m_pPlayer)
        return;
    // Cut short: the gun still goes and the client is still told.
    RemoveHeldObject(m_pPlayer, m_pPlayer->m_Weapon);
    if (!m_bHolstered)
        FinishHolster();
}

void CStateGunHolster::Begin()
{
    CPlayerState::Begin();
    Start();
}

int CStateGunHolster::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    if (m_pPlayer) {
        m_pPlayer->m_Motion.SetSpeed(0.0f);
        m_pPlayer->SetAnimation("Holster", false, 1.0f);
    }
    return 1;
}

void CStateGunHolster::FinishHolster()
{
    ExitState();
    m_nState = ACTION_ENDED;
    m_pPlayer->m_nHeldItem = ITEM_NONE;
    m_pPlayer->m_nSelectedItem = ITEM_NONE;
    m_bDone = 1;
    SendPlayerClientMessage(m_pPlayer, SMSG_GUN_HOLSTERED);
}

void CStateGunHolster::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer)
        return;
    if (TakeModelKey(pPlayer, MODELKEY_DETACH)) {
        RemoveHeldObject(pPlayer, pPlayer->m_Weapon);
        pPlayer->m_GunPointTarget.Unlink();
        PlayItemSound(pPlayer, kHolsterSound);
    }
    if (PlayerAnimationDone(pPlayer)) {
        m_bHolstered = 1;
        FinishHolster();
    }
}

void CStateGunHolster::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteByte(hWrite, m_bHolstered);
}

void CStateGunHolster::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        m_bHolstered = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
}
