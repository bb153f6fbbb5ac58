// CActor: spoken dialogue (sound, announcement, the level's dialogue window
// and its competition with cinematic scenes, the advance timer).
#include "Actors/Actor.h"

#include "ButeMgr.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Level/DialogueWindow.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"

#include <cstdio>
#include <cstring>
#include <runtime/PlainText.h>

ActorDialogueHooks g_ActorDialogueHooks;

namespace {

// The actor the clients were told is speaking (single player), kept as a
// handle so that an actor that goes away leaves nothing dangling.
ObjHandle s_hCurrentSpeaker = 0;

bool IsGiven(const char* s)
{
    return s && *s;
}

void SendToSelf(ObjHandle hObject, uint32_t nMsgId)
{
    if (const MessageHandle hMsg = g_pEngine->BeginObjectMessage(hObject, hObject, nMsgId))
        g_pEngine->FinishMessage(hMsg);
}
// One band of dialogue ids: from its lowest id up to the band above it.
struct DialogueBand {
    int32_t nLowest;
    int32_t nBase;
    int32_t nStep;
};
// Highest band first; ids below the last band stay as they are.
constexpr DialogueBand kDialogueBands[] = {
    {600000, 558, 100}, {550000, 536, 100}, {500000, 514, 100}, {450000, 492, 100},
    {400000, 470, 100}, {350000, 448, 100}, {300000, 426, 100}, {250000, 404, 100},
    {200000, 382, 100}, {150000, 360, 100}, {100000, 305, 200}, {50000, 580, 100},
};

}  // namespace

// ---------------------------------------------------------------------------
// Dialogue

CActor* CActor::GetCurrentSpeaker()
{
    return FromHandle(s_hCurrentSpeaker);
}

int32_t CActor::ConvertDialogueId(int32_t nId)
{
    for (const DialogueBand& band : kDialogueBands) {
        if (nId >= band.nLowest) {
            const int32_t n = nId - band.nLowest;
            return (n % 1000) + (n / 1000 + band.nBase) * band.nStep;
        }
    }
    return nId;
}

int CActor::PlayDialogueSound(const char* sFile, bool bLocal, bool bAnnounce, bool bFlag1000)
{
    if (m_hDialogueSound || !g_pEngine || !sFile)
        return 0;
    const uint8_t nPriority = static_cast<uint8_t>(m_nSoundPriority);
    SoundHandle hSound = 0;
    if (bLocal) {
        const uint32_t dwFlags =
            SOUNDREQ_GETHANDLE | SOUNDREQ_TIME | (bFlag1000 ? SOUNDREQ_DIALOGUE : 0u);
        hSound = PlaySoundLocal(sFile, m_fSoundRadius, nPriority, dwFlags, 100);
    } else {
        hSound = PlaySoundFromObject(m_hObject, sFile, m_fSoundRadius, nPriority, false, true, true,
                                     100, 0, true);
    }
    if (!hSound)
        return 0;
    m_hDialogueSound = hSound;
    if (!IsMultiplayer() && bAnnounce) {
        if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_ACTOR_SPEAKING)) {
            g_pEngine->WriteObject(hMsg, m_hObject);
            g_pEngine->FinishMessage(hMsg);
        }
        s_hCurrentSpeaker = m_hObject;
    }
    return 1;
}

int CActor::PlayDialogue(int32_t nId, bool bAnnounce, float fAdvance)
{
    char sFile[64];
    std::snprintf(sFile, sizeof sFile, "sounds/dialogue/%d/%d.wav", (nId / 10000) * 10000, nId);
    if (PlayDialogueSound(sFile, true, bAnnounce, nId != 10000)) {
        m_fAdvanceTime = fAdvance;
        m_bDialoguePlaying = 1;
        return 1;
    }
    if (g_bSubtitles && fAdvance != 0.0f) {
        // Subtitles without a sound: the line stays up for a fixed time.
        m_fAdvanceTime = g_ServerButes.GetFloat("General", "NoSoundAdvanceTime", 1.0f);
        m_DialogueTimer.Start(m_fAdvanceTime);
    } else {
        m_fAdvanceTime = 0.0f;
    }
    return 0;
}

int CActor::PlayDialogueLine(int32_t nId, const char* sAnim, bool bAnnounce, bool bViaMessage,
                             float fAdvance)
{
    const char* sTalkAnim = IsGiven(sAnim) ? sAnim : GetIdleAnim();
    if (!sTalkAnim)
        sTalkAnim = "";
    if (std::strcmp(sTalkAnim, "Idle") == 0 && g_pEngine &&
        g_pEngine->FindAnimation(m_hObject, "TalkNormal") >= 0)
        sTalkAnim = "TalkNormal";

    if (!bViaMessage || !bAnnounce) {
        PlayDialogue(nId, bAnnounce, fAdvance);
        return 1;
    }
    // The line goes through the actor's own message handler (the player and
    // the AI play it there).
    m_bDialogueAnnounced = 1;
    if (g_pEngine) {
        if (const MessageHandle hMsg =
                g_pEngine->BeginObjectMessage(m_hObject, m_hObject, OBJMSG_PLAYDIALOGUE)) {
            g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(nId));
            g_pEngine->WriteByte(hMsg, bAnnounce ? 1 : 0);
            g_pEngine->WriteString(hMsg, sTalkAnim);
            g_pEngine->WriteFloat(hMsg, fAdvance);
            g_pEngine->FinishMessage(hMsg);
        }
    }
    return 1;
}

int CActor::PlayDialogueById(int32_t nId, CinematicTrigger* pCinematic, bool bWindow,
                             uint8_t nWindowByte, const char* sSpeaker, const char* sText,
                             const char* sAnim, int32_t nValue, float fAdvance)
{
    if (nId == 0 || m_Damage.IsDead())
        return 0;
    const int32_t nLine = ConvertDialogueId(nId);
    if (sSpeaker && crt::CompareNoCase(sSpeaker, "info") == 0)
        fAdvance = 0.0f;

    const ActorDialogueHooks& hooks = g_ActorDialogueHooks;
    CDialogueWindow* pWindow = g_pDialogueWindow;
    if (!IsMultiplayer() && bWindow && pWindow && pWindow->m_nOpenId != 0 &&
        hooks.m_pfnFirstPlayer && hooks.m_pfnFirstPlayer() != 0) {
        CinematicTrigger* pPlayerCinematic =
            hooks.m_pfnPlayerCinematic ? hooks.m_pfnPlayerCinematic() : nullptr;
        if (pPlayerCinematic && pPlayerCinematic != pCinematic) {
            if (hooks.m_pfnStopCinematic)
                hooks.m_pfnStopCinematic(pPlayerCinematic);
        } else {
            const bool bHungUp = hooks.m_pfnHangUpPhone && hooks.m_pfnHangUpPhone(true);
            if (!bHungUp) {
                CinematicTrigger* pOwner = (hooks.m_pfnCinematicOf && pWindow->m_hCinematicOwner)
                                               ? hooks.m_pfnCinematicOf(pWindow->m_hCinematicOwner)
                                               : nullptr;
                if (pOwner && (!pCinematic || (hooks.m_pfnHasPriorityOver &&
                                               hooks.m_pfnHasPriorityOver(pOwner, pCinematic))))
                    return 0;  // the scene that holds the window keeps it
            }
            pWindow->Close();
        }
    }

    if (!PlayDialogueLine(nLine, sAnim, !IsGiven(sSpeaker), bWindow, fAdvance))
        return 0;
    if (bWindow)
        return OpenDialogueWindow(nLine, pCinematic, nWindowByte, sSpeaker, sText, nValue);
    return 1;
}

int CActor::OpenDialogueWindow(int32_t nId, CinematicTrigger* pCinematic, uint8_t nWindowByte,
                               const char* sSpeaker, const char* sText, int32_t nValue)
{
    // The speaker: the given name (at most 256 characters), or the file
    // name of the actor's model without folder and extension.
    char sName[257] = "";
    if (IsGiven(sSpeaker)) {
        std::snprintf(sName, sizeof sName, "%s", sSpeaker);
    } else if (g_pEngine) {
        char sModel[260] = "";
        char sSkin[260] = "";
        g_pEngine->GetModelFiles(m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
        const char* sBase = sModel;
        for (const char* p = sModel; *p; ++p)
            if (*p == '/' || *p == '\\')
                sBase = p + 1;
        std::snprintf(sName, sizeof sName, "%.256s", sBase);
        if (char* pDot = std::strrchr(sName, '.'))
            *pDot = 0;
    }

    CDialogueWindow* pWindow = g_pDialogueWindow;
    if (!pWindow || pWindow->m_nOpenId != 0)
        return 0;
    int nOpened = 0;
    if (pCinematic) {
        const ObjHandle hCinematic = g_ActorDialogueHooks.m_pfnHandleOfCinematic
                                         ? g_ActorDialogueHooks.m_pfnHandleOfCinematic(pCinematic)
                                         : 0;
        nOpened = pWindow->OpenForCinematic(static_cast<uint32_t>(nId), nWindowByte, sName,
                                            sText ? sText : "", hCinematic, nValue);
    } else {
        nOpened = pWindow->OpenForAI(static_cast<uint32_t>(nId), m_hObject, nWindowByte, sName,
                                     sText ? sText : "", nValue);
    }
    if (!nOpened)
        return 0;
    m_bInDialogueWindow = 1;
    return 1;
}

int CActor::PlayDialogueString(const char* sText, CinematicTrigger* pCinematic, bool bWindow,
                               uint8_t nWindowByte, const char* sSpeaker, const char* sDialogueText,
                               const char* sAnim, int32_t nValue, float fAdvance)
{
    if (!IsGiven(sText) || m_Damage.IsDead())
        return 0;
    if (*sText == '#') {
        ++sText;
        bWindow = true;
    }
    if (std::isdigit(static_cast<unsigned char>(*sText)))
        return PlayDialogueById(std::atoi(sText), pCinematic, bWindow, nWindowByte, sSpeaker,
                                sDialogueText, sAnim, nValue, fAdvance);
    return PlayDialogueSound(sText, true, !IsGiven(sSpeaker), false) ? 1 : 0;
}

void CActor::KillDialogueSound()
{
    if (g_pEngine && m_hDialogueSound)
        g_pEngine->StopSound(m_hDialogueSound);
    m_hDialogueSound = 0;
    m_bDialoguePlaying = 0;
    if (m_bDialogueAnnounced) {
        m_bDialogueAnnounced = 0;
        // Not while the actor is being destroyed: its handlers are gone.
        if (g_pEngine && m_hObject && g_pEngine->ObjectOf(m_hObject) == this)
            SendToSelf(m_hObject, OBJMSG_DIALOGUEDONE);
    }
    if (!IsMultiplayer() && s_hCurrentSpeaker != 0 && s_hCurrentSpeaker == m_hObject) {
        s_hCurrentSpeaker = 0;
        if (g_pEngine)
            if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_ACTOR_SPEECH_DONE))
                g_pEngine->FinishMessage(hMsg);
    }
}

void CActor::StopDialogue(int32_t /*nValue*/)
{
    KillDialogueSound();
    m_bInDialogueWindow = 0;
    m_fAdvanceTime = 0.0f;
    m_DialogueTimer.m_fDuration = 0.0f;
}

void CActor::UpdateDialogue()
{
    if (!g_pEngine)
        return;
    if (m_DialogueTimer.m_fDuration != 0.0f && m_DialogueTimer.IsDone()) {
        m_DialogueTimer.m_fDuration = 0.0f;
        if (g_pDialogueWindow && g_pDialogueWindow->m_nOpenId != 0) {
            if (const MessageHandle hMsg =
                    g_pEngine->BeginClientMessage(0, SMSG_DIALOGUE_ADVANCE)) {
                g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(g_pDialogueWindow->m_nOpenId));
                g_pEngine->FinishMessage(hMsg);
            }
        }
    }
    // A line restored from a saved game comes back without its sound (no
    // sound lives across a load, and its time left is not saved): it ends
    // now, as its sound's end would end it, so that whatever waits for the
    // line (a scene, a script, the speaker's own talk) goes on.
    const bool bLineLost = m_bDialoguePlaying && !m_hDialogueSound;
    if (bLineLost || (m_hDialogueSound && g_pEngine->SoundFinished(m_hDialogueSound))) {
        if (m_fAdvanceTime != 0.0f)
            m_DialogueTimer.Start(m_fAdvanceTime);
        KillDialogueSound();
    }
}
