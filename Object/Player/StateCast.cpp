#include "Player/StateCast.h"

#include "Framework/BaseClass.h"
#include "Framework/ObjectSpawning.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellInst.h"

#include <cstring>

namespace {

struct CastTime {
    const char* m_sAnim;
    float m_fSeconds;
};
constexpr CastTime kCastTimes[] = {
    {"Cast_1", 0.3f},  {"Cast_1a", 1.267f}, {"Cast_2", 1.0f},  {"Cast_3", 2.0f},  {"Cast_4", 1.5f},
    {"Cast_5", 3.0f},  {"Cast_6", 1.0f},    {"Cast_7", 3.0f},  {"Cast_8", 2.0f},  {"Cast_9", 2.8f},
    {"Cast_10", 1.0f}, {"Cast_11", 2.5f},   {"Cast_12", 1.1f}, {"Cast_13", 3.0f}, {"Cast_14", 2.4f},
};
constexpr float kDefaultCastTime = 5.0f;
// Where the missing class is reported.
constexpr const char* kCastSource = "StateCast";
constexpr int kCastSourceLine = 75;

Vector Plus(const Vector& a, const Vector& b)
{
    return Vector{a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

float CastTimeOf(const char* sCastAnim)
{
    if (sCastAnim) {
        for (const CastTime& t : kCastTimes)
            if (std::strcmp(t.m_sAnim, sCastAnim) == 0)
                return t.m_fSeconds;
    }
    return kDefaultCastTime;
}

CStateCast::CStateCast()
    : m_sTalent{},
      m_hTarget(0),
      m_vPoint{}
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateCast::UpdateRunning);
}

CStateCast::~CStateCast()
{
    ReleaseCast();
}

int CStateCast::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (const auto* p = static_cast<const CastParams*>(pParams)) {
        // The record's key may lack its terminator: at most 255 characters.
        char sKey[kStateKeySize];
        std::memcpy(sKey, p->m_sKey, kStateKeySize - 1);
        sKey[kStateKeySize - 1] = '\0';
        CopyStateKey(m_sTalent, sKey);
        m_hTarget = p->m_hTarget;
        m_vPoint = p->m_vPoint;
    }
    return 1;
}

void CStateCast::Begin()
{
    CPlayerState::Begin();
    Start(m_sTalent, m_hTarget, &m_vPoint);
}

int CStateCast::Refuse()
{
    m_bDone = 1;
    return 0;
}

int CStateCast::Start(const char* sKey, ObjHandle hTarget, const Vector* pPoint)
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer || !g_pEngine)
        return Refuse();
    EngineServer* e = g_pEngine;
    const ObjHandle hPlayer = pPlayer->m_hObject;
    // One cast at a time, and only with Kesmir left.
    if (pPlayer->m_CastingSpell.m_hTarget)
        return Refuse();
    if (!(pPlayer->m_Damage.GetKesmir() > 0.0f))
        return Refuse();

    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    e->GetPosition(hPlayer, &rec.m_vPos);
    const ClassHandle hClass = e->FindClass("CSpellInst");
    if (!hClass && g_pServerShell)
        g_pServerShell->BroadcastConsoleText("GetClass failed in %s on line %d", kCastSource,
                                             kCastSourceLine);
    pPlayer->m_CastingSpell.Unlink();
    if (hClass) {
        if (const ObjHandle hInst = SpawnObjectHandle(hClass, &rec))
            pPlayer->m_CastingSpell.Link(hPlayer, hInst);
    }
    const ObjHandle hInst = pPlayer->m_CastingSpell.m_hTarget;
    CSpellInst* pInst = hInst ? CSpellInst::FromHandle(hInst) : nullptr;
    if (!pInst) {
        pPlayer->m_CastingSpell.Unlink();
        return Refuse();
    }
    const Vector vPoint = pPoint ? *pPoint : Vector{};
    if (!pInst->Setup(sKey, hPlayer, hPlayer, hTarget, &vPoint, false)) {
        pPlayer->m_CastingSpell.Unlink();
        e->DeleteObject(hInst);
        return Refuse();
    }
    const CSpellDef* pDef = pInst->GetDef();
    m_CastTimer.Start(CastTimeOf(pDef ? pDef->m_sCastAni.c_str() : ""));
    pInst->StartCast();

    // Without the cast animation the state ends; the instance casts on.
    if (!pPlayer->SetAnimation(pDef ? pDef->m_sCastAni.c_str() : "", false, 1.0f))
        return Refuse();
    ExitState();
    m_nState = ACTION_RUNNING;

    // Face the aim: the target (a world model's position plus the point),
    // or the point itself.
    Vector vAim = vPoint;
    if (hTarget) {
        Vector vTarget{};
        e->GetPosition(hTarget, &vTarget);
        vAim = e->Utility()->GetObjectType(hTarget) == OBJTYPE_WORLDMODEL ? Plus(vTarget, vPoint)
                                                                          : vTarget;
    }
    pPlayer->m_Motion.SetDestination(&vAim);

    if (const ObjHandle hCaster = pInst->m_hCaster.m_hTarget) {
        Rotation rRot{};
        e->GetOrientation(hCaster, &rRot);
        e->SetOrientation(hInst, rRot);
    }
    pInst->m_hOwner.Link(hInst, hPlayer);
    pPlayer->m_Motion.SetSpeed(0.0f);
    return 1;
}

void CStateCast::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer || !g_pEngine)
        return;
    if (PlayerAnimationDone(pPlayer) && m_CastTimer.GetElapsed() >= m_CastTimer.m_fDuration) {
        pPlayer->m_CastingSpell.Unlink();
        EndAction(this);
    }
    // Keep facing a target that moves while the cast runs.
    const ObjHandle hInst = pPlayer->m_CastingSpell.m_hTarget;
    const CSpellInst* pInst = hInst ? CSpellInst::FromHandle(hInst) : nullptr;
    if (!pInst)
        return;
    const ObjHandle hTarget = pInst->m_hTarget.m_hTarget;
    if (hTarget && hTarget != pPlayer->m_hObject && hTarget != g_pEngine->GetLevelObject()) {
        Vector vTarget{};
        g_pEngine->GetPosition(hTarget, &vTarget);
        pPlayer->m_Motion.SetDestination(&vTarget);
    }
}

void CStateCast::ReleaseCast()
{
    if (!m_pPlayer)
        return;
    if (m_nState != ACTION_ENDED || m_pPlayer->m_CastingSpell.m_hTarget) {
        m_pPlayer->m_CastingSpell.Unlink();
        ExitState();
        m_nState = ACTION_ENDED;
        m_bDone = 1;
    }
}

void CStateCast::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (!g_pEngine || !hWrite)
        return;
    g_pEngine->WriteString(hWrite, m_sTalent);
    g_pEngine->WriteObject(hWrite, m_hTarget);
    g_pEngine->WriteVector(hWrite, m_vPoint);
    m_CastTimer.Save(hWrite);
}

void CStateCast::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (!g_pEngine || !hRead)
        return;
    char sKey[kStateKeySize] = "";
    g_pEngine->ReadString(hRead, sKey, sizeof sKey);
    CopyStateKey(m_sTalent, sKey);
    m_hTarget = g_pEngine->ReadObject(hRead);
    g_pEngine->ReadVector(hRead, &m_vPoint);
    m_CastTimer.Load(hRead);
}
