#include "Player/StateMoves.h"

#include "Framework/BaseClass.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectSpawning.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Talents/SpellInst.h"
#include "World/DamageObject.h"
#include "Framework/SavedText.h"

#include <runtime/CrtRandom.h>

#include <cstring>

namespace {

constexpr const char* kFistModel = "MODELS\\SPELLEFFECTS\\PROJECTILE.ABC";
constexpr float kFistScale = 10.0f;
constexpr const char* kBadgeModel = "models\\items\\badge.abc";
constexpr const char* kBadgeSkin = "skins\\items\\badge.dtx";
constexpr const char* kBadgePullSound = "sounds\\items\\badgepullout.wav";
constexpr const char* kBadgePutSound = "sounds\\items\\badgeputback.wav";
// OBJMSG_PLAYERINTERACT's word for a badge shown.
constexpr uint16_t kInteractBadge = 5;

// A fist: an invisible damage object that follows a hand.
ObjHandle SpawnFist(CPlayer* pPlayer, ClassHandle hClass, CILink& link, float fDamage)
{
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_MODEL;
    rec.m_dwFlags = 0;
    rec.m_vScale = Vector{kFistScale, kFistScale, kFistScale};
    CopyRecordText(rec.m_sFilename, kFistModel);
    const ObjHandle hFist = SpawnObjectHandle(hClass, &rec);
    if (!hFist)
        return 0;
    link.Link(pPlayer->m_hObject, hFist);
    if (auto* pFist = static_cast<CDamageObject*>(g_pEngine->ObjectOf(hFist)))
        pFist->Setup(pPlayer, fDamage);
    return hFist;
}

void PlaceAtNode(const CPlayer* pPlayer, const CILink& fist, const char* sNode)
{
    if (!fist.m_hTarget)
        return;
    Vector vPos{};
    Rotation rRot{};
    g_pEngine->GetNodePlacement(pPlayer->m_hObject, sNode, &vPos, &rRot);
    g_pEngine->PlaceObject(fist.m_hTarget, vPos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Idle

CStateIdle::CStateIdle()
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateIdle::UpdateRunning);
}

int CStateIdle::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    if (m_pPlayer) {
        m_pPlayer->SetAnimation(m_pPlayer->GetIdleAnim(), true, 1.0f);
        m_pPlayer->m_Motion.SetSpeed(0.0f);
    }
    return 1;
}

void CStateIdle::UpdateRunning()
{
    // The animation follows the player's condition; a looping animation
    // that plays already is not restarted.
    if (m_pPlayer)
        m_pPlayer->SetAnimation(m_pPlayer->GetIdleAnim(), true, 1.0f);
}

// ---------------------------------------------------------------------------
// Move

CStateMove::CStateMove()
    : m_vDest{}
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateMove::UpdateRunning);
}

int CStateMove::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (pParams)
        m_vDest = *static_cast<const Vector*>(pParams);
    return 1;
}

int CStateMove::Start(const Vector& vDest)
{
    ExitState();
    m_nState = ACTION_RUNNING;
    // The movement itself comes from the client's input.
    m_vDest = vDest;
    return 1;
}

void CStateMove::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteVector(hWrite, m_vDest);
}

void CStateMove::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        g_pEngine->ReadVector(hRead, &m_vDest);
}

// ---------------------------------------------------------------------------
// Punch

CStatePunch::CStatePunch()
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStatePunch::UpdateRunning);
}

CStatePunch::~CStatePunch()
{
    if (m_nState == ACTION_RUNNING)
        RemoveFists();
}

void CStatePunch::Begin()
{
    CPlayerState::Begin();
    Start();
}

float CStatePunch::FistDamage(const CPlayer* pPlayer)
{
    if (!pPlayer || !pPlayer->m_CastSpell.m_hTarget)
        return kPunchDamage;
    const CSpellInst* pInst = CSpellInst::FromHandle(pPlayer->m_CastSpell.m_hTarget);
    const CSpellDef* pDef = pInst ? pInst->GetDef() : nullptr;
    return pDef && pDef->m_sKey == "FistsOfFire" ? kFistsOfFireDamage : kPunchDamage;
}

int CStatePunch::Start()
{
    if (m_nState == ACTION_RUNNING)
        return 0;
    ExitState();
    m_nState = ACTION_RUNNING;
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer || !g_pEngine)
        return 1;
    pPlayer->SetAnimation(crt::Rand() % 2 == 0 ? "Punch1" : "Punch2", false, 1.0f);
    pPlayer->m_Motion.SetSpeed(0.0f);
    const ClassHandle hClass = g_pEngine->FindClass("CDamageObject");
    if (!hClass)
        return 1;
    const float fDamage = FistDamage(pPlayer);
    SpawnFist(pPlayer, hClass, pPlayer->m_RightFist, fDamage);
    SpawnFist(pPlayer, hClass, pPlayer->m_LeftFist, fDamage);
    return 1;
}

void CStatePunch::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer || !g_pEngine)
        return;
    PlaceAtNode(pPlayer, pPlayer->m_RightFist, "RightHand");
    PlaceAtNode(pPlayer, pPlayer->m_LeftFist, "LeftHand");
    if (PlayerAnimationDone(pPlayer)) {
        RemoveFists();
        EndAction(this);
    }
}

void CStatePunch::RemoveFists()
{
    if (!m_pPlayer || !g_pEngine)
        return;
    for (CILink* pFist : {&m_pPlayer->m_RightFist, &m_pPlayer->m_LeftFist}) {
        if (pFist->m_hTarget)
            g_pEngine->DeleteObject(pFist->m_hTarget);
        pFist->Unlink();
    }
}

// ---------------------------------------------------------------------------
// Badge

CStateBadgeShow::CStateBadgeShow()
    : m_hTarget(0)
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateBadgeShow::UpdateRunning);
}

int CStateBadgeShow::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (pParams)
        m_hTarget = static_cast<const BadgeShowParams*>(pParams)->m_hTarget;
    return 1;
}

void CStateBadgeShow::Begin()
{
    CPlayerState::Begin();
    Start();
}

void CStateBadgeShow::End()
{
    CPlayerState::End();
    if (m_pPlayer)
        RemoveHeldObject(m_pPlayer, m_pPlayer->m_BadgeModel);
}

int CStateBadgeShow::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    if (m_pPlayer) {
        m_pPlayer->m_Motion.SetSpeed(0.0f);
        m_pPlayer->SetAnimation("Give", false, 1.0f);
    }
    return 1;
}

void CStateBadgeShow::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer || !g_pEngine)
        return;
    if (TakeModelKey(pPlayer, MODELKEY_ATTACH))
        MakeHeldModel(pPlayer, pPlayer->m_BadgeModel, kBadgeModel, kBadgeSkin, kBadgePullSound);
    if (TakeModelKey(pPlayer, MODELKEY_DETACH)) {
        RemoveHeldObject(pPlayer, pPlayer->m_BadgeModel);
        PlayItemSound(pPlayer, kBadgePutSound);
    }
    if (TakeModelKey(pPlayer, MODELKEY_ACTIVATE)) {
        if (const MessageHandle hMsg = g_pEngine->BeginObjectMessage(pPlayer->m_hObject, m_hTarget,
                                                                     OBJMSG_PLAYERINTERACT)) {
            g_pEngine->WriteWord(hMsg, kInteractBadge);
            g_pEngine->FinishMessage(hMsg);
        }
    }
    if (PlayerAnimationDone(pPlayer)) {
        pPlayer->m_nHeldItem = ITEM_NONE;
        EndAction(this);
    }
}

void CStateBadgeShow::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteObject(hWrite, m_hTarget);
}

void CStateBadgeShow::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        m_hTarget = g_pEngine->ReadObject(hRead);
}

// ---------------------------------------------------------------------------
// Talent pickup

int CStatePickupTalent::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (pParams)
        m_sTalent = *static_cast<const CString*>(pParams);
    return 1;
}

void CStatePickupTalent::Begin()
{
    CPlayerState::Begin();
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer)
        return;
    pPlayer->m_Motion.SetSpeed(0.0f);
    if (!pPlayer->SetAnimation("TalentPickUp", false, 1.0f))
        pPlayer->SetAnimation("static_model", false, 1.0f);
    if (const MessageHandle hMsg = BeginPlayerClientMessage(pPlayer, SMSG_TALENT_PICKUP_START)) {
        g_pEngine->WriteObject(hMsg, pPlayer->m_hObject);
        g_pEngine->FinishMessage(hMsg);
    }
}

void CStatePickupTalent::Update()
{
    if (!m_pPlayer)
        return;
    if (PlayerAnimationDone(m_pPlayer)) {
        ExitState();
        m_nState = ACTION_ENDED;
        m_bDone = 1;
    }
    // A death ends the pickup at once.
    if (m_pPlayer->m_Damage.IsDead()) {
        ExitState();
        m_nState = ACTION_ENDED;
        m_bDone = 1;
    }
}

void CStatePickupTalent::End()
{
    CPlayerState::End();
    if (const MessageHandle hMsg = BeginPlayerClientMessage(m_pPlayer, SMSG_TALENT_PICKUP_END))
        g_pEngine->FinishMessage(hMsg);
    if (const MessageHandle hMsg = BeginPlayerClientMessage(m_pPlayer, SMSG_TALENT_PICKED_UP)) {
        g_pEngine->WriteString(hMsg, m_sTalent);
        g_pEngine->FinishMessage(hMsg);
    }
}

void CStatePickupTalent::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteString(hWrite, m_sTalent);
}

void CStatePickupTalent::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        m_sTalent = ReadSavedCString(hRead);
}

// ---------------------------------------------------------------------------
// Spell mode

int CStateSpellMode::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (pParams)
        m_sTalent = *static_cast<const CString*>(pParams);
    return 1;
}

int CStateSpellMode::Start()
{
    ExitState();
    m_nState = ACTION_ENDED;
    if (m_pPlayer) {
        if (const MessageHandle hMsg = BeginPlayerClientMessage(m_pPlayer, SMSG_HAND_STATE)) {
            g_pEngine->WriteByte(hMsg, ITEM_TALENT);
            g_pEngine->FinishMessage(hMsg);
        }
        m_pPlayer->m_nSelectedItem = ITEM_TALENT;
        m_pPlayer->m_nHeldItem = ITEM_TALENT;
        m_pPlayer->m_sSelectedTalent = m_sTalent;
    }
    m_bDone = 1;
    return 1;
}

void CStateSpellMode::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteString(hWrite, m_sTalent);
}

void CStateSpellMode::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        m_sTalent = ReadSavedCString(hRead);
}
