#include "Player/StatePhone.h"

#include "Framework/ObjectQueries.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Level/CinematicTrigger.h"
#include "Level/DialogueWindow.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/ServerShell.h"

#include <ButeMgr.h>

namespace {

constexpr const char* kRingSound = "sounds\\items\\cellring.wav";
constexpr float kRingRadius = 1000.0f;
constexpr uint8_t kRingPriority = 6;
constexpr const char* kPhoneModel = "models\\items\\cellphone.abc";
constexpr const char* kPhoneSkin = "skins\\items\\cellphone.dtx";
constexpr const char* kAnswerSound = "sounds\\items\\cellanswer.wav";
constexpr uint32_t kWarningBox = 3;

// SMSG_PHONE_RINGING with the player's object, and the call bit.
void AnnounceCall(CPlayer* pPlayer)
{
    if (const MessageHandle hMsg = BeginPlayerClientMessage(pPlayer, SMSG_PHONE_RINGING)) {
        g_pEngine->WriteObject(hMsg, pPlayer->m_hObject);
        g_pEngine->FinishMessage(hMsg);
    }
    pPlayer->SetStatus(PLAYERSTATUS_PHONECALL);
}

// The message box (to every client) and the console line of a cinematic
// the call could not use.
void ReportCinematic(const char* sBox, const char* sArgument, const char* sConsole,
                     const char* sName)
{
    if (g_pServerShell)
        g_pServerShell->SendMessageBox(0, sBox, sArgument, "Warning", kWarningBox, nullptr);
    if (g_pEngine)
        g_pEngine->ConsolePrintf(sConsole, sName);
}

}  // namespace

void StopPhoneRing(CPlayer* pPlayer)
{
    if (!pPlayer)
        return;
    if (pPlayer->m_hRingSound && g_pEngine)
        g_pEngine->StopSound(pPlayer->m_hRingSound);
    pPlayer->m_hRingSound = 0;
}

// ---------------------------------------------------------------------------
// Ring

CStatePhoneRing::CStatePhoneRing()
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStatePhoneRing::UpdateRunning);
}

CStatePhoneRing::~CStatePhoneRing()
{
    StopPhoneRing(m_pPlayer);
}

void CStatePhoneRing::Begin()
{
    CPlayerState::Begin();
    Start();
}

int CStatePhoneRing::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    CPlayer* pPlayer = m_pPlayer;
    if (pPlayer) {
        pPlayer->m_Motion.SetSpeed(0.0f);
        pPlayer->SetAnimation("Idle", false, 1.0f);
        AnnounceCall(pPlayer);
        // A ring already playing (the CELLPHONE command's) is not doubled.
        if (!pPlayer->m_hRingSound)
            pPlayer->m_hRingSound = PlaySoundFromObject(pPlayer->m_hObject, kRingSound, kRingRadius,
                                                        kRingPriority, true, true);
    }
    m_RingTimer.Start(kPhoneRingSeconds);
    return 1;
}

void CStatePhoneRing::UpdateRunning()
{
    if (!m_RingTimer.IsDone())
        return;
    StopPhoneRing(m_pPlayer);
    EndAction(this);
}

void CStatePhoneRing::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (hWrite)
        m_RingTimer.Save(hWrite);
}

void CStatePhoneRing::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (hRead)
        m_RingTimer.Load(hRead);
}

// ---------------------------------------------------------------------------
// Pull

CStatePhonePull::CStatePhonePull()
    : m_bRing(1)
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStatePhonePull::UpdateRunning);
}

CStatePhonePull::~CStatePhonePull()
{
    StopPhoneRing(m_pPlayer);
}

int CStatePhonePull::Init(CPlayer* pPlayer, const void* pParams)
{
    CPlayerState::Init(pPlayer, pParams);
    m_bRing = pParams ? *static_cast<const uint8_t*>(pParams) : 1;
    return 1;
}

void CStatePhonePull::Begin()
{
    CPlayerState::Begin();
    Start(m_bRing);
}

int CStatePhonePull::Start(uint8_t bRing)
{
    ExitState();
    m_nState = ACTION_RUNNING;
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer)
        return 1;
    pPlayer->m_Motion.SetSpeed(0.0f);
    pPlayer->SetAnimation("PhonePull", false, 1.0f);
    if (bRing)
        AnnounceCall(pPlayer);
    return 1;
}

void CStatePhonePull::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer)
        return;
    const bool bFinished = PlayerAnimationDone(pPlayer);
    if (TakeModelKey(pPlayer, MODELKEY_ATTACH))
        MakeHeldModel(pPlayer, pPlayer->m_PhoneModel, kPhoneModel, kPhoneSkin, kAnswerSound);
    if (bFinished) {
        EndAction(this);
        StopPhoneRing(pPlayer);
    }
}

void CStatePhonePull::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteByte(hWrite, m_bRing);
}

void CStatePhonePull::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        m_bRing = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Talking

CStatePhoneTalking::CStatePhoneTalking()
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStatePhoneTalking::UpdateRunning);
}

CStatePhoneTalking::~CStatePhoneTalking()
{
    if (m_pPlayer)
        m_pPlayer->m_PhoneCinematic.Unlink();
}

void CStatePhoneTalking::Begin()
{
    CPlayerState::Begin();
    Start();
}

int CStatePhoneTalking::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer || !g_pEngine)
        return 1;
    StopPhoneRing(pPlayer);
    // A dialogue already in the window: the call ends at once.
    if (g_pDialogueWindow && g_pDialogueWindow->IsOpen()) {
        m_bDone = 1;
        pPlayer->m_PhoneCinematic.Unlink();
        return 1;
    }
    pPlayer->SetAnimation("PhoneTalk", true, 1.0f);
    if (!pPlayer->m_sPhoneCinematic.IsEmpty()) {
        const CString sName = pPlayer->m_sPhoneCinematic;
        ObjectList found;
        if (CollectObjectsByName(sName, 0, &found) <= 0 || !found.First() ||
            !found.First()->m_Value) {
            ReportCinematic("ERROR - Could not find a cinematic named: ", sName,
                            "ERROR - could not find a cinematic named: '%s' (was it flagged as "
                            "onetime only?)\n",
                            sName);
            pPlayer->m_sPhoneCinematic.Empty();
        } else {
            const ObjHandle hScene = found.First()->m_Value->m_hObject;
            SendTriggerText(pPlayer, hScene, "ON");
            pPlayer->m_PhoneCinematic.Link(pPlayer->m_hObject, hScene);
            m_bWaitsForScene = 1;
            if (!CinematicTrigger::FromHandle(hScene)) {
                constexpr const char* kNotScene = "ERROR - The object specified in the cellphone "
                                                  "trigger (%s) is not a CinematicTrigger object!";
                ReportCinematic(kNotScene, sName, kNotScene, sName);
            }
            pPlayer->m_sPhoneCinematic.Empty();
            return 1;
        }
    }
    // The operator's line; the call then waits for a hang-up.
    const float fAdvance = g_ServerButes.GetFloat("General", "NoSoundAdvanceTime", 1.0f);
    pPlayer->PlayDialogueById(kOperatorDialogue, nullptr, true, 0, "Operator", nullptr, nullptr, 1,
                              fAdvance);
    return 1;
}

void CStatePhoneTalking::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer || !m_bWaitsForScene)
        return;
    // Only a live scene has a done flag: a scene that removed itself, or an
    // object of another class, counts as done.
    const CinematicTrigger* pScene =
        CinematicTrigger::FromHandle(pPlayer->m_PhoneCinematic.m_hTarget);
    if (pScene && !pScene->m_bDialogueDone)
        return;
    m_bDone = 1;
    m_bWaitsForScene = 0;
    pPlayer->m_PhoneCinematic.Unlink();
}

// ---------------------------------------------------------------------------
// Away

CStatePhoneAway::CStatePhoneAway()
    : m_bPutAway(0)
{
    m_nState = ACTION_WAITING;
    FillActionMap(s_StateMap, &CStatePhoneAway::UpdateRunning);
}

CStatePhoneAway::~CStatePhoneAway()
{
    // Cut short: the client is still told and the reminder still armed; the
    // phone model stays until the next put-away or the hand items go.
    if (m_pPlayer && !m_bPutAway)
        FinishCall();
}

void CStatePhoneAway::Begin()
{
    CPlayerState::Begin();
    Start();
}

int CStatePhoneAway::Start()
{
    ExitState();
    m_nState = ACTION_RUNNING;
    if (m_pPlayer)
        m_pPlayer->SetAnimation("PhoneAway", false, 1.0f);
    return 1;
}

void CStatePhoneAway::FinishCall()
{
    SendPlayerClientMessage(m_pPlayer, SMSG_PHONE_AWAY);
    m_pPlayer->m_nSelectedItem = ITEM_NONE;
    m_pPlayer->ClearStatus(PLAYERSTATUS_PHONECALL);
    m_pPlayer->m_sPhoneCinematic = m_pPlayer->m_sPhoneReminder;
}

void CStatePhoneAway::UpdateRunning()
{
    CPlayer* pPlayer = m_pPlayer;
    if (!pPlayer)
        return;
    if (TakeModelKey(pPlayer, MODELKEY_DETACH) && pPlayer->m_PhoneModel.m_hTarget) {
        RemoveHeldObject(pPlayer, pPlayer->m_PhoneModel);
        PlayItemSound(pPlayer, kAnswerSound);
    }
    if (PlayerAnimationDone(pPlayer)) {
        m_bPutAway = 1;
        EndAction(this);
        FinishCall();
    }
}

void CStatePhoneAway::Save(MessageHandle hWrite)
{
    CPlayerState::Save(hWrite);
    if (g_pEngine && hWrite)
        g_pEngine->WriteByte(hWrite, m_bPutAway);
}

void CStatePhoneAway::Load(MessageHandle hRead)
{
    CPlayerState::Load(hRead);
    if (g_pEngine && hRead)
        m_bPutAway = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
}
