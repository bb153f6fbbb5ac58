// The player's trigger commands: the words level designers and scripts send
// the player as trigger texts (phone, fades, info texts, item grants, music,
// mission failure, console variables, caching, swaps and the single-player
// words).
#include "Actors/Damage.h"
#include "Framework/GameServices.h"
#include "Framework/HashTable.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellDefs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <runtime/PlainText.h>
#include <string>

constinit CHashTable s_PlayerCmds;

namespace {

enum PlayerCommand : int {
    PCMD_CELLPHONE,
    PCMD_REMINDER,
    PCMD_SWAP,
    PCMD_FADEIN,
    PCMD_FADEOUT,
    PCMD_FADEOUTWHITE,
    PCMD_REMOVECLUEITEM,
    PCMD_INFO,
    PCMD_PICKUP,
    PCMD_MUSIC,
    PCMD_SWAPBOBBY,
    PCMD_MISSIONFAILED,
    PCMD_NEWPHONECIN,
    PCMD_REMOVEITEM,
    PCMD_CONSOLE,
    PCMD_CACHETALENT,
    PCMD_CACHEFX,
    PCMD_ZELVORAN,
    PCMD_SONG2,
    PCMD_SONG3,
    PCMD_SONG4,
    PCMD_SONG5,
    PCMD_COUNT
};

constexpr const char* kPlayerCmdWords[PCMD_COUNT] = {
    "CELLPHONE",      "REMINDER",   "SWAP",    "FADEIN",      "FADEOUT",   "FADEOUTWHITE",
    "REMOVECLUEITEM", "INFO",       "PICKUP",  "MUSIC",       "SWAPBOBBY", "MISSIONFAILED",
    "NEWPHONECIN",    "REMOVEITEM", "CONSOLE", "CACHETALENT", "CACHEFX",   "ZELVORAN",
    "SONG2",          "SONG3",      "SONG4",   "SONG5",
};

constexpr uint32_t kPickupMessageSize = 1024;
constexpr size_t kMaxConsoleVarName = 63;
constexpr float kRingRadius = 1000.0f;
constexpr uint8_t kRingPriority = 6;
constexpr uint32_t kRingFlags = 0x10;
constexpr float kCheatStat = 9999.0f;

bool Is(const char* a, const char* b)
{
    return a && b && crt::CompareNoCase(a, b) == 0;
}

// A console variable name: letters, digits and '_', not starting with a
// digit, at most 63 characters.
bool IsConsoleVarName(const char* s)
{
    if (!s || !*s || crt::IsAsciiDigit(*s))
        return false;
    size_t n = 0;
    for (; s[n]; ++n) {
        const char c = s[n];
        if (!crt::IsAsciiAlnum(c) && c != '_')
            return false;
    }
    return n <= kMaxConsoleVarName;
}

}  // namespace

void FillPlayerCommands()
{
    if (s_PlayerCmds.GetCount() != 0)
        return;
    for (int i = 0; i < PCMD_COUNT; ++i)
        s_PlayerCmds.SetAt(kPlayerCmdWords[i], i);
}

void CPlayer::StartPhoneCall()
{
    m_bPhonePending = 0;
    if (!HasStatus(PLAYERSTATUS_HASPHONE) || m_bStateLock)
        return;
    if (m_nSelectedItem == ITEM_GUN) {
        AddState(PLAYERSTATE_GUNHOLSTER, nullptr, true);
        AddState(PLAYERSTATE_PHONEPULL, nullptr, false);
    } else {
        AddState(PLAYERSTATE_PHONEPULL, nullptr, true);
    }
    m_nSelectedItem = ITEM_PHONE;
    AddState(PLAYERSTATE_PHONETALKING, nullptr, false);
    AddState(PLAYERSTATE_PHONEAWAY, nullptr, false);
    m_bStateLock = 1;
    if (!m_hRingSound)
        m_hRingSound = PlaySoundLocal("sounds\\items\\cellring.wav", kRingRadius, kRingPriority,
                                      kRingFlags, 100);
    SendByteToClient(SMSG_HAND_STATE, ITEM_PHONE);
}

void CPlayer::HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender)
{
    CActor::HandleTriggerCommand(pWords, hSender);
    if (!pWords || pWords->m_nWords <= 0 || !g_pEngine)
        return;
    int nCommand = -1;
    if (!s_PlayerCmds.LookupUpper(pWords->m_Words[0], nCommand))
        return;
    const int nWords = pWords->m_nWords;
    const char* const* w = pWords->m_Words;
    const bool bSingle = !IsMultiplayer();
    const ClientHandle hClient = GetClient();
    auto fade = [&](uint8_t nIn, bool bColour, float fColour) {
        const float fSeconds = nWords > 1 ? static_cast<float>(crt::ReadDouble(w[1])) : 1.0f;
        if (!hClient)
            return;
        if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, SMSG_SCREEN_FADE)) {
            g_pEngine->WriteByte(hMsg, nIn);
            g_pEngine->WriteFloat(hMsg, fSeconds);
            if (bColour)
                g_pEngine->WriteVector(hMsg, Vector{fColour, fColour, fColour});
            g_pEngine->FinishMessage(hMsg);
        }
    };
    switch (nCommand) {
    case PCMD_CELLPHONE:
        if (nWords > 1)
            m_sPhoneCinematic = w[1];
        if (nWords > 2)
            m_sPhoneReminder = w[2];
        if (!HasStatus(PLAYERSTATUS_HASPHONE))
            return;
        // Under the state lock no pull state can be queued: the call waits
        // and rings once the lock clears (Update).
        if (m_bStateLock) {
            m_bPhonePending = 1;
            return;
        }
        StartPhoneCall();
        return;
    case PCMD_REMINDER:
        if (nWords < 2)
            return;
        if (Is(w[1], "noanswer"))
            m_sPhoneReminder = "";
        else
            m_sPhoneReminder = w[1];
        m_sPhoneCinematic = m_sPhoneReminder;
        return;
    case PCMD_SWAP:
        if (m_bSwappedOut)
            SwapBack();
        else
            SwapOut();
        return;
    case PCMD_FADEIN: fade(1, false, 0.0f); return;
    case PCMD_FADEOUT: fade(0, true, 0.0f); return;
    case PCMD_FADEOUTWHITE: fade(0, true, 255.0f); return;
    case PCMD_REMOVECLUEITEM:
        if (nWords > 1)
            RemoveClueItem(w[1]);
        return;
    case PCMD_INFO:
        if (nWords < 2 || !hClient)
            return;
        if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, SMSG_INFO_TEXT)) {
            g_pEngine->WriteString(hMsg, w[1]);
            if (nWords > 2)
                g_pEngine->WriteString(hMsg, w[2]);
            g_pEngine->FinishMessage(hMsg);
        }
        return;
    case PCMD_PICKUP: {
        if (nWords < 2)
            return;
        MessageHandle hMsg = NewPlayerMessage(kPickupMessageSize);
        if (!hMsg)
            return;
        bool bGrant = true;
        if (Is(w[1], "Talent") && nWords > 2) {
            g_pEngine->WriteByte(hMsg, ITEM_TALENT);
            g_pEngine->WriteString(hMsg, w[2]);
            g_pEngine->WriteDWord(hMsg, 1);
            CreateClientFXOnObject(m_hObject, GetTalentPickupFx(w[2]), 1);
        } else if (Is(w[1], "TalentQuiet") && nWords > 2) {
            g_pEngine->WriteByte(hMsg, ITEM_TALENT);
            g_pEngine->WriteString(hMsg, w[2]);
            g_pEngine->WriteDWord(hMsg, 0);
        } else if (Is(w[1], "Gun")) {
            g_pEngine->WriteByte(hMsg, ITEM_GUN);
        } else if (Is(w[1], "Badge")) {
            g_pEngine->WriteByte(hMsg, ITEM_BADGE);
        } else if (Is(w[1], "Phone")) {
            g_pEngine->WriteByte(hMsg, ITEM_PHONE);
        } else if (Is(w[1], "ClueItem") && nWords > 2) {
            char sModel[300], sSkin[300];
            if (nWords >= 5) {
                std::snprintf(sModel, sizeof sModel, "%s", w[3]);
                std::snprintf(sSkin, sizeof sSkin, "%s", w[4]);
            } else if (nWords == 4) {
                std::snprintf(sModel, sizeof sModel, "%s", w[3]);
                std::snprintf(sSkin, sizeof sSkin, "skins\\clueitems\\%s.dtx", w[2]);
            } else {
                std::snprintf(sModel, sizeof sModel, "models\\clueitems\\%s.abc", w[2]);
                std::snprintf(sSkin, sizeof sSkin, "skins\\clueitems\\%s.dtx", w[2]);
            }
            g_pEngine->WriteByte(hMsg, ITEM_CLUE);
            g_pEngine->WriteString(hMsg, w[2]);
            g_pEngine->WriteString(hMsg, sModel);
            g_pEngine->WriteString(hMsg, sSkin);
        } else {
            bGrant = false;
        }
        if (bGrant)
            g_pEngine->DeliverToObject(hMsg, OBJMSG_PICKUP, m_hObject, m_hObject, 0x80);
        ReleasePlayerMessage(hMsg);
        return;
    }
    case PCMD_MUSIC: {
        if (nWords < 2 || !hClient)
            return;
        std::string sText = w[1];
        for (int i = 2; i < nWords; ++i)
            sText += std::string(" ") + w[i];
        if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, SMSG_MUSIC)) {
            g_pEngine->WriteByte(hMsg, 1);
            g_pEngine->WriteString(hMsg, sText.c_str());
            g_pEngine->FinishMessage(hMsg);
        }
        return;
    }
    case PCMD_SWAPBOBBY:
        ClearStates();
        if (!IsDeadNow())
            m_bStateLock = 0;
        if (const MessageHandle hMsg =
                g_pEngine->BeginObjectMessage(m_hObject, m_hObject, CMSG_HAND_ITEM)) {
            g_pEngine->WriteByte(hMsg, 0);
            g_pEngine->WriteString(hMsg, "");
            g_pEngine->FinishMessage(hMsg);
        }
        if (!IsDeadNow())
            m_bStateLock = 0;
        AddState(PLAYERSTATE_CLEAR, nullptr, false);
        AddState(PLAYERSTATE_PLAYASBOBBY, nullptr, false);
        m_bStateLock = 1;
        return;
    case PCMD_MISSIONFAILED: {
        if (m_bMissionFailed)
            return;
        const char* sReason = nWords > 1 ? w[1] : "";
        // Text id (0 = no message), the extra bytes and whether idle follows.
        uint32_t nText = 0;
        std::string sExtra;
        bool bIdle = true;
        bool bMark = true;
        if (Is(sReason, "characterkilled")) {
            nText = 6503;
        } else if (Is(sReason, "caught")) {
            nText = 6504;
        } else if (Is(sReason, "dead")) {
            nText = 6501;
            sExtra = {static_cast<char>(m_bPlayingAsBobby ? 1 : 0), 0};
            bIdle = false;
        } else if (Is(sReason, "innocent")) {
            if (m_bPlayingAsBobby)
                bMark = false;
            else
                nText = 6502;
        } else if (Is(sReason, "quickdead")) {
            nText = 6501;
            sExtra = {1};
            bIdle = false;
        } else if (Is(sReason, "talents")) {
            nText = 6505;
        } else if (Is(sReason, "gun")) {
            nText = 6506;
        }
        if (nText && hClient) {
            if (const MessageHandle hMsg =
                    g_pEngine->BeginClientMessage(hClient, SMSG_MISSION_FAILED)) {
                g_pEngine->WriteDWord(hMsg, nText);
                for (char c : sExtra)
                    g_pEngine->WriteByte(hMsg, static_cast<uint8_t>(c));
                g_pEngine->FinishMessage(hMsg);
            }
        }
        if (bMark) {
            SetStatus(PLAYERSTATUS_DEAD);
            m_Damage.SetDead(true);
            AddCastDelay(0.0f);
        }
        if (bIdle) {
            AddState(PLAYERSTATE_IDLE, nullptr, true);
            m_bStateLock = 1;
        }
        m_bMissionFailed = 1;
        return;
    }
    case PCMD_NEWPHONECIN: {
        if (nWords < 2)
            return;
        ObjectList found;
        const ClassHandle hClass = g_pEngine->FindClass("CinematicTrigger");
        if (hClass && CollectObjectsByName(w[1], hClass, &found) > 0 && found.First() &&
            found.First()->m_Value) {
            m_PhoneCinematic.Link(m_hObject, found.First()->m_Value->m_hObject);
            SendTriggerText(this, found.First()->m_Value->m_hObject, "ON");
        }
        return;
    }
    case PCMD_REMOVEITEM: {
        if (nWords < 2)
            return;
        uint8_t nItem = 0;
        uint32_t nBit = 0;
        if (Is(w[1], "phone")) {
            nItem = ITEM_PHONE;
            nBit = PLAYERSTATUS_HASPHONE;
        } else if (Is(w[1], "gun")) {
            nItem = ITEM_GUN;
            nBit = PLAYERSTATUS_HASGUN;
        } else if (Is(w[1], "badge")) {
            nItem = ITEM_BADGE;
            nBit = PLAYERSTATUS_HASBADGE;
        } else {
            return;
        }
        SendByteToClient(SMSG_REMOVE_ITEM, nItem);
        ClearStatus(nBit);
        return;
    }
    case PCMD_CONSOLE: {
        if (nWords < 3) {
            g_pEngine->ConsolePrintf(
                "WARNING - Not enough params for console message sent to player.");
            return;
        }
        // Trigger text only sets a console variable; it never runs a command.
        if (!IsConsoleVarName(w[1])) {
            g_pEngine->ConsolePrintf("WARNING - Console message to player names no variable: %.63s",
                                     w[1]);
            return;
        }
        char sValue[64];
        crt::FormatText(sValue, sizeof sValue, "%f", crt::ReadDouble(w[2]));
        g_pEngine->SetConsoleVar(w[1], sValue);
        if (hClient) {
            if (const MessageHandle hMsg =
                    g_pEngine->BeginClientMessage(hClient, SMSG_CLIENT_CONSOLE)) {
                g_pEngine->WriteString(hMsg, w[1]);
                g_pEngine->FinishMessage(hMsg);
            }
        }
        return;
    }
    case PCMD_CACHETALENT:
        if (nWords > 1 && g_pServerShell)
            if (CSpellDef* pDef = FindSpellDef(w[1]))
                g_pServerShell->CacheSpellDef(pDef, 1);
        return;
    case PCMD_CACHEFX:
        if (nWords > 1 && g_pServerShell)
            g_pServerShell->CacheClientFx(w[1]);
        return;
    case PCMD_ZELVORAN:
    case PCMD_SONG2:
    case PCMD_SONG3:
    case PCMD_SONG4:
    case PCMD_SONG5:
        if (!bSingle)
            return;
        if (nCommand == PCMD_ZELVORAN) {
            GrantTalentsOfTotems(0, 7);
            m_Damage.SetMaxHealth(kCheatStat);
            m_Damage.SetHealth(kCheatStat, 0, true);
            m_Damage.SetMaxKesmir(kCheatStat);
            m_Damage.SetKesmir(kCheatStat, 0, true);
        } else if (nCommand == PCMD_SONG2) {
            m_Damage.SetHealth(m_Damage.GetMaxHealth(), 0, true);
            m_Damage.SetKesmir(m_Damage.GetMaxKesmir(), 0, true);
        } else if (nCommand == PCMD_SONG3) {
            SendTriggerText(this, m_hObject, "destroy");
        }
        SendByteToClient(SMSG_SONG, static_cast<uint8_t>(nCommand - PCMD_ZELVORAN + 1));
        return;
    default: return;
    }
}
