#include "Player/Projectile.h"

#include "Actors/Actor.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"
#include "Framework/SavedText.h"

#include <cstring>

NO_PROPERTIES(CProjectile)
REGISTER_CLASS(CProjectile, CQelBase, 0, nullptr, nullptr)

NO_PROPERTIES(CFireBall)
REGISTER_CLASS(CFireBall, CProjectile, 0, nullptr, nullptr)

BEGIN_PROPERTIES(CProjectileTurret)
PropBool("ActivateImmediately", true), PropString("ClientFX"), PropLongInt("Damage", 1),
    PropReal("Speed", 1.0f), PropReal("RateOfFire", 1.0f), PropString("TurretFireFX", "TurretFire"),
    END_PROPERTIES REGISTER_CLASS(CProjectileTurret, CQelBase, 0, nullptr, nullptr)

        namespace
{

    template <size_t N>
    void CopyFixed(char(&sDest)[N], const char* sSource)
    {
        std::strncpy(sDest, sSource ? sSource : "", N - 1);
        sDest[N - 1] = '\0';
    }

    void SendDamage(ObjHandle hFrom, ObjHandle hTo, int32_t nDamage)
    {
        if (const MessageHandle h = g_pEngine->BeginObjectMessage(hFrom, hTo, OBJMSG_ALTERHEALTH)) {
            g_pEngine->WriteFloat(h, static_cast<float>(nDamage));
            g_pEngine->FinishMessage(h);
        }
    }

    bool IsOutside(const Vector& v, const Vector& vMin, const Vector& vMax)
    {
        return v.x < vMin.x || v.y < vMin.y || v.z < vMin.z || v.x > vMax.x || v.y > vMax.y ||
               v.z > vMax.z;
    }

}  // namespace

// ---------------------------------------------------------------------------
// CProjectile

CProjectile::CProjectile()
    : CQelBase(OBJTYPE_PLAIN),
      m_hShooter(0),
      m_vVelocity{},
      m_nDamage(0),
      m_sImpactFx{},
      m_sModel{},
      m_sSkin{},
      m_fBornTime(0.0f),
      m_bDone(false)
{
}

CProjectile::~CProjectile() = default;

CProjectile* CProjectile::FromHandle(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return nullptr;
    const ClassHandle hClass = g_pEngine->FindClass("CProjectile");
    if (!hClass || !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hClass))
        return nullptr;
    return static_cast<CProjectile*>(static_cast<CQelBase*>(g_pEngine->ObjectOf(hObject)));
}

void CProjectile::Setup(ObjHandle hShooter, const Vector& vVelocity, int32_t nDamage,
                        const char* sClientFx)
{
    if (!g_pEngine)
        return;
    m_hShooter = hShooter;
    m_vVelocity = vVelocity;
    m_nDamage = nDamage;
    Rotation rRot{};
    if (hShooter && g_pEngine->GetOrientation(hShooter, &rRot) == 0)
        g_pEngine->SetOrientation(m_hObject, rRot);
    g_pEngine->SetObjFlags(m_hObject, kProjectileObjFlags);
    if (sClientFx && sClientFx[0] != '\0') {
        if (const MessageHandle h = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
            g_pEngine->WriteByte(h, SFX_PROJECTILEFX);
            g_pEngine->WriteDWord(h, NextClientFxId());
            GameServices().WriteTableString(h, sClientFx);
            g_pEngine->WriteDWord(h, 3);
            g_pEngine->FinishMessage(h);
        }
    }
}

uint32_t CProjectile::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags = OBJFLAG_WORLDSOLID;
            CopyRecordText(pRecord->m_sFilename, m_sModel);
            CopyRecordText(pRecord->m_sSkinName, m_sSkin);
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (g_pEngine) {
            g_pEngine->SetObjectParam(m_hObject, 0);
            g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
            m_fBornTime = g_pEngine->GetGameTime();
            if (const int32_t nAnim = g_pEngine->CurrentAnimation(m_hObject); nAnim >= 0) {
                Vector vBox{};
                Rotation rRot{};
                g_pEngine->GetAnimationExtents(m_hObject, nAnim, &vBox);
                g_pEngine->GetOrientation(m_hObject, &rRot);
                GetRotatedBoxDims(rRot, &vBox);
                g_pEngine->SetExtents(m_hObject, vBox);
            }
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_UPDATE:
        if (g_pEngine) {
            g_pEngine->SetVelocity(m_hObject, m_vVelocity);
            CheckLife();
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY:
        OnTouch(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            g_pEngine->WriteObject(h, m_hShooter);
            g_pEngine->WriteVector(h, m_vVelocity);
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_nDamage));
            g_pEngine->WriteString(h, m_sImpactFx);
            g_pEngine->WriteString(h, m_sModel);
            g_pEngine->WriteString(h, m_sSkin);
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            m_hShooter = g_pEngine->ReadObject(h);
            g_pEngine->ReadVector(h, &m_vVelocity);
            m_nDamage = static_cast<int32_t>(g_pEngine->ReadDWord(h));
            g_pEngine->ReadString(h, m_sImpactFx, sizeof m_sImpactFx);
            g_pEngine->ReadString(h, m_sModel, sizeof m_sModel);
            g_pEngine->ReadString(h, m_sSkin, sizeof m_sSkin);
            // A loaded projectile starts a new life.
            m_fBornTime = g_pEngine->GetGameTime();
            g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        }
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CProjectile::CheckLife()
{
    Vector vPos{}, vMin{}, vMax{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    const bool bOutside =
        g_pEngine->GetLevelBounds(&vMin, &vMax) == 0 && IsOutside(vPos, vMin, vMax);
    if (bOutside || g_pEngine->GetGameTime() - m_fBornTime >= kProjectileLife) {
        m_bDone = true;
        g_pEngine->DeleteObject(m_hObject);
        return;
    }
    g_pEngine->ScheduleUpdate(m_hObject, kProjectileCheckInterval);
}

void CProjectile::OnTouch(ObjHandle hToucher)
{
    if (!g_pEngine || m_bDone || !hToucher || hToucher == m_hShooter)
        return;
    const int16_t nType = g_pEngine->Utility()->GetObjectType(hToucher);
    bool bHit = hToucher == g_pEngine->GetLevelObject() || nType == OBJTYPE_WORLDMODEL ||
                nType == OBJTYPE_MODEL ||
                (g_pEngine->GetObjFlags(hToucher) & (OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID));
    if (CActor::FromHandle(hToucher)) {
        SendDamage(m_hObject, hToucher, m_nDamage);
        bHit = true;
    } else if (CSpellInst* pTalent = CSpellInst::FromHandle(hToucher)) {
        bHit = true;
        // A blocking talent takes the hit for the object it protects.
        if (pTalent->GetSubType() == SUBTYPE_BLOCKING && pTalent->m_hTarget.m_hTarget)
            SendDamage(m_hObject, pTalent->m_hTarget.m_hTarget, m_nDamage);
    }
    if (!bHit)
        return;
    if (m_sImpactFx[0] != '\0')
        CreateClientFXOnObject(m_hObject, m_sImpactFx, 2);
    m_bDone = true;
    g_pEngine->DeleteObject(m_hObject);
}

CFireBall::CFireBall()
{
    CopyFixed(m_sImpactFx, "PistolF");
    CopyFixed(m_sModel, "Models\\SpellEffects\\FireBall.abc");
    CopyFixed(m_sSkin, "Skins\\SpellEffects\\FireBall.dtx");
}

// ---------------------------------------------------------------------------
// CProjectileTurret

CProjectileTurret::CProjectileTurret()
    : CQelBase(OBJTYPE_PLAIN),
      m_bActivateImmediately(1),
      m_vShotVelocity{},
      m_fSpare(0.0f),
      m_hShotClass(0),
      m_sShotClass("CFireBall"),
      m_nDamage(1),
      m_fSpeed(50.0f),
      m_fRateOfFire(1.0f),
      m_bFiring(0),
      m_sFireFx("TurretFire")
{
}

CProjectileTurret::~CProjectileTurret() = default;

void CProjectileTurret::SetShotClass(const char* sName)
{
    m_sShotClass = sName;
    m_hShotClass = 0;
    if (!g_pEngine)
        return;
    const ClassHandle hClass = g_pEngine->FindClass(sName);
    const ClassHandle hProjectile = g_pEngine->FindClass("CProjectile");
    if (hClass && hProjectile && g_pEngine->ClassDerivesFrom(hClass, hProjectile)) {
        m_hShotClass = hClass;
        return;
    }
    g_pEngine->ConsolePrintf("CProjectileTurret (name: %s) - shot class '%s' is not a projectile; "
                             "the turret fires nothing",
                             g_pEngine->GetNameOf(m_hObject), sName);
}

void CProjectileTurret::SetFiring(int bOn)
{
    if (!g_pEngine)
        return;
    g_pEngine->ScheduleUpdate(m_hObject, bOn ? 0.001f : 0.0f);
    m_bFiring = bOn ? 1 : 0;
}

void CProjectileTurret::Fire()
{
    if (!g_pEngine)
        return;
    if (m_hShotClass) {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_nObjectType = OBJTYPE_MODEL;
        g_pEngine->GetPosition(m_hObject, &rec.m_vPos);
        rec.m_vScale = Vector{1.0f, 1.0f, 1.0f};
        rec.m_rRotation = Rotation{};
        BaseClass* pShot = g_pEngine->SpawnObjectWithProps(m_hShotClass, &rec, "");
        // Only a projectile is set up (the class was checked when it was
        // looked up; the object is checked again).
        if (CProjectile* pProjectile = pShot ? CProjectile::FromHandle(pShot->m_hObject) : nullptr)
            pProjectile->Setup(m_hObject, m_vShotVelocity, m_nDamage, m_sClientFx.GetString());
    }
    CreateClientFXOnObject(m_hObject, m_sFireFx.GetString(), 2);
}

uint32_t CProjectileTurret::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData == 1.0f || fData == 2.0f) {
            CPropValue value;
            if (ReadLevelProp("ActivateImmediately", &value))
                m_bActivateImmediately = value.m_bBool ? 1 : 0;
            if (ReadLevelProp("ClientFX", &value))
                m_sClientFx = value.m_sString;
            SetShotClass("CFireBall");
            if (ReadLevelProp("Damage", &value))
                m_nDamage = value.m_nLong;
            if (ReadLevelProp("Speed", &value))
                m_fSpeed = value.m_fReal;
            if (ReadLevelProp("RateOfFire", &value))
                m_fRateOfFire = value.m_fReal;
            if (ReadLevelProp("TurretFireFX", &value))
                m_sFireFx = value.m_sString;
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = 0;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        // A restored turret keeps what its record says (firing or not).
        if (fData != 3.0f && g_pEngine) {
            Rotation rRot{};
            Vector vUp{}, vRight{}, vForward{};
            g_pEngine->GetOrientation(m_hObject, &rRot);
            g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
            m_vShotVelocity =
                Vector{vForward.x * m_fSpeed, vForward.y * m_fSpeed, vForward.z * m_fSpeed};
            if (m_bActivateImmediately)
                SetFiring(1);
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_UPDATE:
        if (g_pEngine) {
            g_pEngine->ScheduleUpdate(m_hObject, m_fRateOfFire);
            Fire();
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            EngineServer* e = g_pEngine;
            e->WriteDWord(h, static_cast<uint32_t>(m_bActivateImmediately));
            e->WriteVector(h, m_vShotVelocity);
            e->WriteFloat(h, 0.0f);
            e->WriteString(h, m_sShotClass.GetString());
            e->WriteDWord(h, static_cast<uint32_t>(m_nDamage));
            e->WriteFloat(h, m_fSpeed);
            e->WriteFloat(h, m_fRateOfFire);
            e->WriteDWord(h, static_cast<uint32_t>(m_bFiring));
            e->WriteString(h, m_sClientFx.GetString());
            e->WriteString(h, m_sFireFx.GetString());
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            EngineServer* e = g_pEngine;
            m_bActivateImmediately = static_cast<int32_t>(e->ReadDWord(h));
            e->ReadVector(h, &m_vShotVelocity);
            m_fSpare = e->ReadFloat(h);
            SetShotClass(ReadSavedString(h).c_str());
            m_nDamage = static_cast<int32_t>(e->ReadDWord(h));
            m_fSpeed = e->ReadFloat(h);
            m_fRateOfFire = e->ReadFloat(h);
            m_bFiring = static_cast<int32_t>(e->ReadDWord(h));
            m_sClientFx = ReadSavedCString(h);
            m_sFireFx = ReadSavedCString(h);
            e->ScheduleUpdate(m_hObject, m_bFiring ? m_fRateOfFire : 0.0f);
        }
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CProjectileTurret::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_TRIGGER && hRead && g_pEngine) {
        char sText[kTriggerTextSize];
        g_pEngine->ReadString(hRead, sText, sizeof sText);
        if (std::strcmp(sText, "ON") == 0)
            SetFiring(1);
        else if (std::strcmp(sText, "OFF") == 0)
            SetFiring(0);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}
