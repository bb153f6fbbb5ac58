#include "Characters/AIDjinn.h"

#include "AI/AIBaseTasks.h"
#include "Characters/AIDjinnBrain.h"
#include "Framework/SaveGuard.h"
#include "Framework/SettingReads.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"

#include <ButeMgr.h>

#include <cmath>

namespace {

constexpr char kDjinnModel[] = "models\\spelleffects\\djinn_1.abc";
constexpr char kSource[] = "AIDjinn";
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfTurn = 3.1415927f;
// What the djinn's flight needs none of: shadow, solidity against objects,
// touch reports, gravity and stair steps.
constexpr uint32_t kFloatingClearedFlags = OBJFLAG_SHADOW | OBJFLAG_OBJECTSOLID |
                                           OBJFLAG_TOUCHNOTIFY | OBJFLAG_GRAVITY |
                                           OBJFLAG_STAIRSTEP;
constexpr float kAlpha = 0.9f;
// The catch-up flight gains this much speed every frame.
constexpr float kCatchUpGain = 40.0f;

Vector PositionOf(ObjHandle h)
{
    Vector v{};
    g_pEngine->GetPosition(h, &v);
    return v;
}

}  // namespace

BEGIN_PROPERTIES(CAIDjinn)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIDjinn, CAIBase, 0, nullptr, nullptr)

    // A djinn made by a talent can be neither targeted nor hurt; a placed
    // one takes both from its level properties.
    CAIDjinn::CAIDjinn()
{
    m_bCanBeAttacked = 0;
    m_bInvulnerable = 1;
}

int CAIDjinn::CreateBrain()
{
    return CreateCharacterBrain<CAIDjinnBrain>(*this, AIMOOD_AGGRESSIVE);
}

void CAIDjinn::SetUpOrbit(bool bRestored)
{
    // A restored djinn goes on from the angle it was saved at (a stored
    // angle that is not a number starts the orbit again).
    m_bPhaseSet = bRestored ? 1 : 0;
    if (!bRestored || !std::isfinite(m_fAngle))
        m_fAngle = 0.0f;
    m_fRadius = GetButeLengthInherited(&g_AIButes, m_sAttributeSet, "Radius", 100.0f);
    m_fAngularSpeed = GetAttributeFloat("AngVel", 0.5f) * kTwoPi;
}

uint32_t CAIDjinn::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    switch (msgId) {
    case ENGMSG_FIRSTUPDATE: {
        // Fresh or restored: it never walks, glows through and flies free.
        m_fWalkSpeed = 0.0f;
        m_fRunSpeed = 0.0f;
        if (fData != 3.0f)
            SetAlignment(ALIGNMENT_GOOD);
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        g_pEngine->GetColor(m_hObject, &r, &g, &b, &a);
        g_pEngine->SetColor(m_hObject, r, g, b, kAlpha);
        g_pEngine->SetObjFlags(m_hObject,
                               g_pEngine->GetObjFlags(m_hObject) & ~kFloatingClearedFlags);
        SetUpOrbit(fData == 3.0f);
        break;
    }
    case ENGMSG_SAVE:
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            SaveDjinn(hWrite);
        break;
    case ENGMSG_LOAD:
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && nResult == 0)
            LoadDjinn(hRead);
        break;
    default: break;
    }
    return nResult;
}

void CAIDjinn::SaveDjinn(MessageHandle hWrite)
{
    WriteSaveGuard(hWrite);
    for (const float f : {m_fAngle, m_fRadius, m_fAngularSpeed, m_fCatchUpSpeed})
        g_pEngine->WriteFloat(hWrite, f);
    WriteSaveGuard(hWrite);
}

void CAIDjinn::LoadDjinn(MessageHandle hRead)
{
    ReadSaveGuard(hRead, kSource, 268);
    for (float* p : {&m_fAngle, &m_fRadius, &m_fAngularSpeed, &m_fCatchUpSpeed})
        *p = g_pEngine->ReadFloat(hRead);
    ReadSaveGuard(hRead, kSource, 275);
}

void CAIDjinn::Update()
{
    CAIBase::Update();
    if (!g_pEngine)
        return;
    const ObjHandle hSummoner = m_hSummoner.m_hTarget;
    if (!hSummoner) {
        g_pEngine->DeleteObject(m_hObject);
        return;
    }
    CActor* pSummoner = CActor::FromHandle(hSummoner);
    const float fTopSpeed = 2.0f * (pSummoner ? pSummoner->GetMoveSpeed() : 0.0f);
    // Still while it casts.
    if (CurrentTaskType() == AITASK_CAST)
        return;
    const Vector vSummoner = PositionOf(hSummoner);
    const Vector vPos = PositionOf(m_hObject);
    const float fFrame = g_pEngine->GetFrameSeconds();
    m_fAngle += fFrame * m_fAngularSpeed;

    Rotation rOrbit;
    g_pEngine->RotateAboutAxis(&rOrbit, Vector{0.0f, 1.0f, 0.0f}, m_fAngle);
    Vector vUp{}, vRight{}, vForward{};
    g_pEngine->RotationAxes(rOrbit, &vUp, &vRight, &vForward);
    const Vector vOrbit = VecAdd(vSummoner, VecScale(vForward, m_fRadius));
    if (!m_bPhaseSet)
        SettlePhase(hSummoner);

    const Vector vToOrbit = VecSub(vOrbit, vPos);
    const float fToOrbit = VecMag(vToOrbit);
    if (fFrame * fTopSpeed > fToOrbit || VecMag(VecSub(vSummoner, vPos)) <= m_fRadius) {
        g_pEngine->PositionOp1E4(m_hObject, vOrbit);
        m_fCatchUpSpeed = fTopSpeed;
        return;
    }
    const Vector vDir = fToOrbit > 0.0f ? VecScale(vToOrbit, 1.0f / fToOrbit) : vToOrbit;
    g_pEngine->PositionOp1E4(m_hObject, VecAdd(vPos, VecScale(vDir, fFrame * m_fCatchUpSpeed)));
    m_fCatchUpSpeed += kCatchUpGain;
}

void CAIDjinn::SettlePhase(ObjHandle hSummoner)
{
    // Talents fill a summoner's two effect links; a summoner that is not an
    // actor has none.
    CActor* pSummoner = CActor::FromHandle(hSummoner);
    if (!pSummoner)
        return;
    const ObjHandle hFirst = pSummoner->m_SummonedCreature1.m_hTarget;
    const ObjHandle hSecond = pSummoner->m_SummonedCreature2.m_hTarget;
    if (!hFirst || !hSecond)
        return;
    if (hSecond == m_hObject) {
        if (auto* pFirst = dynamic_cast<CAIDjinn*>(CAIBase::FromHandle(hFirst)))
            m_fAngle = pFirst->m_fAngle + kHalfTurn;
    }
    m_bPhaseSet = 1;
}

BEGIN_PROPERTIES(CAIDjinnA)
AI_VARIANT_PROPERTIES(kDjinnModel), END_PROPERTIES
    DEFINE_AI_VARIANT_BODY(CAIDjinnA, CAIDjinn, 25, kVariantClearsWeapon, (void)0)
