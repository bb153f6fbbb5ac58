// The player's inline states (pushed, play dialogue, fall, land, clear,
// swap out, play as the second character) and the swap of the player with
// its AI proxy.
#include "Framework/ObjectSpawning.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/PlayerState.h"
#include "Framework/SavedText.h"

namespace {

// Velocity factor of a push (the second character is lighter).
constexpr float kPushFactor = 0.01f;
constexpr float kPushFactorBobby = 0.05f;
// A push ends below this squared speed.
constexpr float kPushStopSpeedSq = 9.0f;
// The swap back lifts the player this far and sets it down again.
constexpr float kSwapNudge = 0.01f;
constexpr float kSwapStepSeconds = 0.2f;

constexpr uint32_t kSwapPhysicsFlags =
    OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY | OBJFLAG_GRAVITY;
constexpr uint32_t kProxyHiddenFlags = OBJFLAG_VISIBLE | OBJFLAG_SHADOW | kSwapPhysicsFlags;

void StepMotion(ObjHandle hObject)
{
    if (CEnginePhysics* pPhysics = g_pEngine->Physics()) {
        Vector vMoved{};
        pPhysics->StepMotion(hObject, kSwapStepSeconds, &vMoved);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Pushed

CStatePushed::CStatePushed()
    : m_vPush{},
      m_bFirstFrame(0)
{
}

int CStatePushed::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (pParams)
        m_vPush = *static_cast<const Vector*>(pParams);
    return 1;
}

void CStatePushed::Begin()
{
    CPlayerState::Begin();
    m_bFirstFrame = 1;
}

void CStatePushed::Update()
{
    if (!m_pPlayer || !g_pEngine)
        return;
    const ObjHandle hPlayer = m_pPlayer->m_hObject;
    if (m_bFirstFrame) {
        m_bFirstFrame = 0;
        m_pPlayer->SetAnimation("RecoilFront", false, 1.0f);
        g_pEngine->SetObjectReal(hPlayer, 3.0f);
        g_pEngine->SetAcceleration(hPlayer, m_vPush);
        const float f = m_pPlayer->m_bPlayingAsBobby ? kPushFactorBobby : kPushFactor;
        g_pEngine->SetVelocity(hPlayer, Vector{m_vPush.x * f, m_vPush.y * f, m_vPush.z * f});
        return;
    }
    Vector v{};
    g_pEngine->GetVelocity(hPlayer, &v);
    if (v.x * v.x + v.y * v.y + v.z * v.z < kPushStopSpeedSq ||
        (g_pEngine->AnimationStatus(hPlayer) & 1u))
        m_bDone = 1;
}

void CStatePushed::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteVector(hWrite, m_vPush);
}

void CStatePushed::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        g_pEngine->ReadVector(hRead, &m_vPush);
}

// ---------------------------------------------------------------------------
// Play dialogue

CStatePlayDialogue::CStatePlayDialogue()
    : m_nDialogueId(0),
      m_bFlag(0),
      m_bStartAnim(0)
{
}

int CStatePlayDialogue::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    if (!pParams)
        return 0;
    const auto* pDialogue = static_cast<const PlayDialogueParams*>(pParams);
    m_nDialogueId = pDialogue->m_nDialogueId;
    m_bFlag = static_cast<uint8_t>(pDialogue->m_nFlag & 0xFFu);
    m_sAnim = pDialogue->m_sAnim ? pDialogue->m_sAnim : "";
    return 1;
}

void CStatePlayDialogue::Begin()
{
    // The controls stay free during a dialogue.
    if (m_pPlayer)
        m_pPlayer->m_Motion.SetSpeed(0.0f);
    m_bStartAnim = 1;
}

void CStatePlayDialogue::Update()
{
    if (!m_bStartAnim)
        return;
    m_bStartAnim = 0;
    if (m_pPlayer && !m_sAnim.IsEmpty())
        m_pPlayer->SetAnimation(m_sAnim, true, 1.0f);
}

void CStatePlayDialogue::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (!g_pEngine || !hWrite)
        return;
    g_pEngine->WriteString(hWrite, m_sAnim);
    g_pEngine->WriteByte(hWrite, m_bStartAnim);
    g_pEngine->WriteDWord(hWrite, m_nDialogueId);
    g_pEngine->WriteByte(hWrite, m_bFlag);
}

void CStatePlayDialogue::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (!g_pEngine || !hRead)
        return;
    m_sAnim = ReadSavedCString(hRead);
    m_bStartAnim = g_pEngine->ReadByte(hRead);
    m_nDialogueId = g_pEngine->ReadDWord(hRead);
    m_bFlag = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Fall and land

CStateFall::CStateFall() = default;

int CStateFall::Init(CPlayer* pPlayer, const void* /*pParams*/)
{
    m_pPlayer = pPlayer;
    m_bDone = 0;
    return 1;
}

void CStateFall::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        m_FallTimer.Save(hWrite);
}

void CStateFall::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        m_FallTimer.Load(hRead);
}

int CStateLand::Init(CPlayer* pPlayer, const void* /*pParams*/)
{
    m_pPlayer = pPlayer;
    m_bDone = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Clear, swap out, play as the second character

void CStateClear::Begin()
{
    CPlayerState::Begin();
    if (m_pPlayer && g_pEngine) {
        CPlayer& player = *m_pPlayer;
        if (player.m_CastSpell.m_hTarget) {
            g_pEngine->DeleteObject(player.m_CastSpell.m_hTarget);
            player.SetCastSpell(0);
        }
        if (!player.m_Accessories.IsEmpty())
            player.RemoveAllAccessories();
        if (player.m_CastingSpell.m_hTarget) {
            g_pEngine->DeleteObject(player.m_CastingSpell.m_hTarget);
            player.m_CastingSpell.Unlink();
        }
        player.SetAnimation("Idle", true, 1.0f);
        player.m_Motion.SetSpeed(0.0f);
    }
    m_bDone = 1;
}

void CStateSwapOut::Begin()
{
    CPlayerState::Begin();
    if (!m_pPlayer || !g_pEngine)
        return;
    CPlayer& player = *m_pPlayer;
    const ObjHandle hPlayer = player.m_hObject;
    Vector vPos{};
    Rotation rRot{};
    g_pEngine->GetPosition(hPlayer, &vPos);
    g_pEngine->GetOrientation(hPlayer, &rRot);
    RemoveObjectFlags(hPlayer, OBJFLAG_VISIBLE | OBJFLAG_SHADOW | OBJFLAG_OBJECTSOLID |
                                   OBJFLAG_WORLDSOLID | OBJFLAG_GRAVITY);
    player.MoveTo(vPos);
    const ObjHandle hProxy = player.GetProxy();
    if (!hProxy)
        return;
    g_pEngine->SetOrientation(hProxy, rRot);
    AddObjectFlags(hProxy, kProxyHiddenFlags);
    SendTriggerText(&player, hProxy, "Hold 0");
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    g_pEngine->GetColor(hPlayer, &r, &g, &b, &a);
    g_pEngine->SetColor(hProxy, r, g, b, a);
}

void CStateSwapOut::Update()
{
    if (!m_pPlayer || !g_pEngine)
        return;
    if (const ObjHandle hProxy = m_pPlayer->GetProxy()) {
        Vector vPos{};
        g_pEngine->GetPosition(hProxy, &vPos);
        m_pPlayer->MoveTo(vPos);
    }
}

void CStatePlayAsBobby::Begin()
{
    CPlayerState::Begin();
    if (m_pPlayer)
        m_pPlayer->SendPlayAsBobby();
    m_bDone = 1;
}

// ---------------------------------------------------------------------------
// The swap with the AI proxy

void CPlayer::SwapOut()
{
    if (m_bSwappedOut || !g_pEngine)
        return;
    const Vector vPos = m_vPosition;
    Rotation rRot{};
    g_pEngine->GetOrientation(m_hObject, &rRot);
    RemoveObjectFlags(m_hObject, kSwapPhysicsFlags);

    const ObjHandle hProxy =
        SpawnObjectFromString("CAIPlayer Name AIPlayer", vPos, rRot, Vector{0.0f, 0.0f, 0.0f});
    if (hProxy)
        m_AIProxy.Link(m_hObject, hProxy);
    if (!m_AIProxy.m_hTarget) {
        // Without a proxy the player stays as it was, solid and falling.
        if (hProxy)
            g_pEngine->DeleteObject(hProxy);
        AddObjectFlags(m_hObject, kSwapPhysicsFlags);
        g_pEngine->ConsolePrintf("The player cannot swap out: no AI proxy could be created.");
        return;
    }
    RemoveObjectFlags(hProxy, kProxyHiddenFlags);
    SendTriggerText(this, hProxy, "Hold 1");

    m_bSwappedOut = 1;
    ClearStates();
    if (!HasStatus(PLAYERSTATUS_DEAD))
        m_bStateLock = 0;
    if (m_nSelectedItem == ITEM_GUN)
        AddState(PLAYERSTATE_GUNHOLSTER, nullptr, true);
    AddState(PLAYERSTATE_CLEAR, nullptr, false);
    AddState(PLAYERSTATE_SWAPOUT, nullptr, false);
    m_bStateLock = 1;
    SendByteToClient(SMSG_SWAP_STATE, 1);
}

void CPlayer::SwapBack()
{
    if (!m_bSwappedOut || !g_pEngine)
        return;
    m_bSwappedOut = 0;
    if (!HasStatus(PLAYERSTATUS_DEAD))
        m_bStateLock = 0;
    AddState(PLAYERSTATE_IDLE, nullptr, true);

    const ObjHandle hProxy = GetProxy();
    Vector vProxyPos{};
    if (hProxy) {
        g_pEngine->GetPosition(hProxy, &vProxyPos);
        g_pEngine->PlaceObject(m_hObject, vProxyPos);
    }
    AddObjectFlags(m_hObject, OBJFLAG_VISIBLE | OBJFLAG_SHADOW);
    if (hProxy) {
        Rotation rRot{};
        g_pEngine->GetOrientation(hProxy, &rRot);
        char sModel[256] = "";
        char sSkin[256] = "";
        g_pEngine->GetModelFiles(hProxy, sModel, sizeof sModel, sSkin, sizeof sSkin);
        g_pEngine->SetModelFiles(m_hObject, sModel, sSkin);
        g_pEngine->DeleteObject(hProxy);
        m_AIProxy.Unlink();
        MoveTo(vProxyPos);
        g_pEngine->SetOrientation(m_hObject, rRot);
    }
    AddObjectFlags(m_hObject, kSwapPhysicsFlags);

    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    g_pEngine->MoveObjectTo(m_hObject, Vector{vPos.x, vPos.y + kSwapNudge, vPos.z});
    StepMotion(m_hObject);
    g_pEngine->GetPosition(m_hObject, &vPos);
    g_pEngine->MoveObjectTo(m_hObject, Vector{vPos.x, vPos.y - kSwapNudge, vPos.z});
    StepMotion(m_hObject);
    SendByteToClient(SMSG_SWAP_STATE, 0);
}
