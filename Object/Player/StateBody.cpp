#include "Player/StateBody.h"

#include "Framework/GameServices.h"
#include "Framework/SettingReads.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"

#include <ButeMgr.h>

namespace {

constexpr float kDeathSoundRadius = 2000.0f;
// The flags a dead player loses: visible, object and world solid, touch
// notify, gravity.
constexpr uint32_t kDeathClearedFlags = 0x36001;

}  // namespace

void PlayPainSound(CPlayer* pPlayer)
{
    CString sSound;
    if (PickCharacterSound(pPlayer, "painsounds", &sSound))
        pPlayer->PlayDialogueSound(sSound, false, true, false);
}

// ---------------------------------------------------------------------------
// Death

CStateDeath::CStateDeath()
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateDeath::UpdateRunning);
}

const uint8_t CStateDeath::kRestoredDeath = 1;

int CStateDeath::Init(CPlayer* pPlayer, const void* pParams)
{
    m_bRestored = pParams == &kRestoredDeath;
    return CPlayerState::Init(pPlayer, pParams);
}

void CStateDeath::Begin()
{
    CPlayerState::Begin();
    Start();
}

CString CStateDeath::DeathFxName(const CString& sCharacter, int32_t nKillerTotem, bool bMultiplayer)
{
    if (nKillerTotem != kActorNoTotem)
        return CString();
    return bMultiplayer
               ? GetButeStringInherited(&g_ServerButes, sCharacter, "DeathFx", "DeathFX")
               : GetButeStringInherited(&g_ServerButes, sCharacter, "SPDeathFx", "SPDeathFX");
}

int CStateDeath::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    CPlayer* pPlayer = m_pPlayer;
    EngineServer* e = g_pEngine;
    if (!pPlayer || !e)
        return 1;
    const ObjHandle hPlayer = pPlayer->m_hObject;

    // The weapon leaves the hand.
    if (pPlayer->m_Weapon.m_hTarget) {
        RemoveHeldObject(pPlayer, pPlayer->m_Weapon);
        pPlayer->m_nSelectedItem = ITEM_NONE;
    }
    // The body stops where it is.
    pPlayer->m_Motion.SetSpeed(0.0f);
    const Vector vZero{0.0f, 0.0f, 0.0f};
    if (CEnginePhysics* pPhysics = e->Physics()) {
        const ObjHandle hMoved =
            pPlayer->m_Motion.GetOwner() ? pPlayer->m_Motion.GetOwner() : hPlayer;
        pPhysics->SetMotionVelocity(hMoved, vZero);
        pPhysics->SetMotionAcceleration(hMoved, vZero);
    }
    e->SetVelocity(hPlayer, vZero);
    e->SetAcceleration(hPlayer, vZero);

    if (m_bRestored) {
        e->SetObjFlags(hPlayer, e->GetObjFlags(hPlayer) & ~kDeathClearedFlags);
        pPlayer->m_bStateLock = 1;
        ExitState();
        m_nState = ACTION_ENDED;
        return 1;
    }
    CString sSound;
    if (PickCharacterSound(pPlayer, "deathsounds", &sSound))
        PlaySoundFromObject(hPlayer, sSound, kDeathSoundRadius,
                            static_cast<uint8_t>(pPlayer->m_nSoundPriority), false, false, false,
                            kSoundVolumeFull, 0, true);

    const CString sFx =
        DeathFxName(pPlayer->m_sCharacter, pPlayer->m_Damage.GetKillerTotem(), IsMultiplayer());
    if (const MessageHandle hMsg = e->BeginObjectEffectMessage(hPlayer)) {
        e->WriteByte(hMsg, SFX_PLAYER_DEATH);
        e->WriteDWord(hMsg, static_cast<uint32_t>(pPlayer->m_nSerial));
        e->FinishMessage(hMsg);
    }
    pPlayer->RemoveCastSpell();
    pPlayer->RemoveAffectingSpells();
    if (pPlayer->m_Status.BitCount() > 1)
        pPlayer->ClearStatus(PLAYERSTATUS_INSANE);
    pPlayer->PlayDeathFX(sFx);
    SendTriggerText(pPlayer, hPlayer, "MissionFailed Dead");
    e->SetObjFlags(hPlayer, e->GetObjFlags(hPlayer) & ~kDeathClearedFlags);
    pPlayer->SetAnimation("Idle", true, 1.0f);
    // No state follows a death.
    pPlayer->m_bStateLock = 1;
    ExitState();
    m_nState = ACTION_ENDED;
    return 1;
}

// ---------------------------------------------------------------------------
// Recoil

CStateRecoil::CStateRecoil()
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStateRecoil::UpdateRunning);
}

void CStateRecoil::Begin()
{
    if (m_pPlayer)
        m_pPlayer->SetClientLockFlag(1);
    Start();
}

void CStateRecoil::End()
{
    if (m_pPlayer)
        m_pPlayer->SetClientLockFlag(0);
}

int CStateRecoil::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    if (m_pPlayer) {
        m_pPlayer->SetAnimation("RecoilFront", false, 1.0f);
        PlayPainSound(m_pPlayer);
    }
    return 1;
}

void CStateRecoil::UpdateRunning()
{
    // Done at the end of the animation; the state number stays.
    if (PlayerAnimationDone(m_pPlayer))
        m_bDone = 1;
}
