// The two playable characters (the switch with its stashes), the player's
// talent operations, the cast delay and the pickups the switch hands to the
// player itself.
#include "Actors/Damage.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SettingReads.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/GameClient.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellDefs.h"

#include <ButeMgr.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Size of the small messages of the switch.
constexpr uint32_t kSwitchMessageSize = 1024;
// Fixed part of the main character's stash: four floats, two counts,
// three item bytes and room to spare.
constexpr uint32_t kCainStashFixed = 64;
// A string in a message: its length word, its characters and room for a
// terminator.
constexpr uint32_t kStringOverhead = 3;

// The second character's fixed talents.
constexpr const char* kBobbyTalents[] = {
    "PsionicPush", "WaveOfRepulsion", "Telekinesis", "SuppressTruth", "WaveOfRepulsionGlyph",
    "Dispel",      "Reveal",          "MindsEye",    "ShieldOfTruth", "TruthProtection",
};

// The client effects of a talent pickup, by totem 0-7.
constexpr const char* kTalentPickupFx[] = {
    "TalentPickUpFire",       "TalentPickUpSun",   "TalentPickUpIllusion", "TalentPickUpScience",
    "TalentPickUpDemonology", "TalentPickUpDeath", "TalentPickUpStorm",    "TalentPickUpTruth",
};

std::string ReadName(MessageHandle hRead)
{
    char sName[kSwitchNameSize] = "";
    g_pEngine->ReadString(hRead, sName, sizeof sName);
    return sName;
}

// The four stats, read or written in this order: maximum health, maximum
// Kesmir, health, Kesmir.
void WriteStats(MessageHandle hMsg, const CDamage& damage)
{
    g_pEngine->WriteFloat(hMsg, damage.GetMaxHealth());
    g_pEngine->WriteFloat(hMsg, damage.GetMaxKesmir());
    g_pEngine->WriteFloat(hMsg, damage.GetHealth());
    g_pEngine->WriteFloat(hMsg, damage.GetKesmir());
}

// Takes stats without telling anyone: a maximum only when above 0.
void ApplyStats(CDamage& damage, float fMaxHealth, float fMaxKesmir, float fHealth, float fKesmir)
{
    damage.SetNotify(false);
    if (fMaxHealth > 0.0f)
        damage.SetMaxHealth(fMaxHealth);
    if (fMaxKesmir > 0.0f)
        damage.SetMaxKesmir(fMaxKesmir);
    damage.SetHealth(fHealth, 0, false);
    damage.SetKesmir(fKesmir, 0, false);
    damage.SetNotify(true);
}

}  // namespace

// ---------------------------------------------------------------------------
// The character switch

void CPlayer::SendPlayAsBobby()
{
    m_bSwitchPending = 1;
    SendByteToClient(SMSG_PLAY_AS_BOBBY, m_bPlayingAsBobby ? 0 : 1);
}

void CPlayer::SwitchCharacter(MessageHandle hRead)
{
    // Only an answer to our own SMSG_PLAY_AS_BOBBY switches.
    if (!m_bSwitchPending || !m_pClient || !g_pEngine || !hRead)
        return;
    m_bSwitchPending = 0;

    Vector vPos{};
    Rotation rRot{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    g_pEngine->GetOrientation(m_hObject, &rRot);
    std::vector<std::string> talents;
    std::vector<std::string> slots;

    if (!m_bPlayingAsBobby) {
        m_bPlayingAsBobby = 1;
        m_sCharacter = "Bobby";

        // The main character's stash, sized by what it holds: the given
        // talents, the deck and the ten slot names of the client's message
        // (each up to the longest name read).
        ReleasePlayerMessage(m_hCainStash);
        std::vector<std::string> given;
        for (CHashTable::Position pos = m_pClient->m_GivenTalents.GetStartPosition(); pos;) {
            const char* sKey = nullptr;
            void* pValue = nullptr;
            m_pClient->m_GivenTalents.GetNextAssoc(pos, sKey, pValue);
            if (sKey)
                given.emplace_back(sKey);
        }
        for (int i = 0; i < kDeckSlots; ++i)
            slots.push_back(ReadName(hRead));
        uint32_t nSize = kCainStashFixed;
        for (const std::string& s : given)
            nSize += static_cast<uint32_t>(s.size()) + kStringOverhead;
        for (const CString& s : m_pClient->m_Deck)
            nSize += static_cast<uint32_t>(s.GetLength()) + kStringOverhead;
        for (const std::string& s : slots)
            nSize += static_cast<uint32_t>(s.size()) + kStringOverhead;
        m_hCainStash = NewPlayerMessage(nSize);
        if (!m_hCainStash)
            return;
        g_pEngine->WriteWord(m_hCainStash, static_cast<uint16_t>(given.size()));
        for (const std::string& s : given)
            g_pEngine->WriteString(m_hCainStash, s.c_str());
        WriteStats(m_hCainStash, m_Damage);
        g_pEngine->WriteWord(m_hCainStash, static_cast<uint16_t>(m_pClient->m_Deck.size()));
        for (const CString& s : m_pClient->m_Deck)
            g_pEngine->WriteString(m_hCainStash, s);
        for (const std::string& s : slots)
            g_pEngine->WriteString(m_hCainStash, s.c_str());
        g_pEngine->WriteByte(m_hCainStash, HasStatus(PLAYERSTATUS_HASPHONE) ? 1 : 0);
        g_pEngine->WriteByte(m_hCainStash, HasStatus(PLAYERSTATUS_HASBADGE) ? 1 : 0);
        g_pEngine->WriteByte(m_hCainStash, HasStatus(PLAYERSTATUS_HASGUN) ? 1 : 0);
        slots.clear();

        ApplyCharacterModel();
        PlaceAt(vPos, rRot);

        if (m_hBobbyStash) {
            g_pEngine->ResetReadPos(m_hBobbyStash);
            const float fMaxHealth = g_pEngine->ReadFloat(m_hBobbyStash);
            const float fMaxKesmir = g_pEngine->ReadFloat(m_hBobbyStash);
            const float fHealth = g_pEngine->ReadFloat(m_hBobbyStash);
            const float fKesmir = g_pEngine->ReadFloat(m_hBobbyStash);
            ApplyStats(m_Damage, fMaxHealth, fMaxKesmir, fHealth, fKesmir);
            ReleasePlayerMessage(m_hBobbyStash);
        } else {
            ApplyStats(m_Damage, g_ServerButes.GetFloat("Bobby", "MaxHealth", 500.0f),
                       g_ServerButes.GetFloat("Bobby", "MaxKesmir", 500.0f),
                       g_ServerButes.GetFloat("Bobby", "Health", 500.0f),
                       g_ServerButes.GetFloat("Bobby", "Kesmir", 500.0f));
        }

        if (MessageHandle hMsg = NewPlayerMessage(kSwitchMessageSize)) {
            static const struct {
                uint8_t nItem;
                uint32_t nStatus;
            } kItems[] = {{ITEM_PHONE, PLAYERSTATUS_HASPHONE},
                          {ITEM_BADGE, PLAYERSTATUS_HASBADGE},
                          {ITEM_GUN, PLAYERSTATUS_HASGUN}};
            for (const auto& item : kItems) {
                g_pEngine->ResetMessage(hMsg);
                g_pEngine->WriteByte(hMsg, item.nItem);
                g_pEngine->DeliverToClient(hMsg, SMSG_REMOVE_ITEM, GetClient(), 0x80);
                ClearStatus(item.nStatus);
            }
            ReleasePlayerMessage(hMsg);
        }
        for (const char* s : kBobbyTalents)
            talents.emplace_back(s);
        SendByteToAll(SMSG_CHARACTER, 0);
    } else {
        m_bPlayingAsBobby = 0;
        m_sCharacter = "Cain";
        if (m_hCainStash) {
            ReleasePlayerMessage(m_hBobbyStash);
            m_hBobbyStash = NewPlayerMessage(kSwitchMessageSize);
            if (!m_hBobbyStash)
                return;
            WriteStats(m_hBobbyStash, m_Damage);

            g_pEngine->ResetReadPos(m_hCainStash);
            const uint32_t nGiven = g_pEngine->ReadWord(m_hCainStash);
            for (uint32_t i = 0; i < nGiven; ++i)
                talents.push_back(ReadName(m_hCainStash));

            ApplyCharacterModel();
            PlaceAt(vPos, rRot);

            const float fMaxHealth = g_pEngine->ReadFloat(m_hCainStash);
            const float fMaxKesmir = g_pEngine->ReadFloat(m_hCainStash);
            const float fHealth = g_pEngine->ReadFloat(m_hCainStash);
            const float fKesmir = g_pEngine->ReadFloat(m_hCainStash);
            ApplyStats(m_Damage, fMaxHealth, fMaxKesmir, fHealth, fKesmir);

            m_pClient->m_Deck.clear();
            const uint32_t nDeck = g_pEngine->ReadWord(m_hCainStash);
            for (uint32_t i = 0; i < nDeck; ++i)
                m_pClient->AddTalent(ReadName(m_hCainStash).c_str());
            for (int i = 0; i < kDeckSlots; ++i)
                slots.push_back(ReadName(m_hCainStash));

            const uint8_t bPhone = g_pEngine->ReadByte(m_hCainStash);
            const uint8_t bBadge = g_pEngine->ReadByte(m_hCainStash);
            const uint8_t bGun = g_pEngine->ReadByte(m_hCainStash);
            if (MessageHandle hMsg = NewPlayerMessage(kSwitchMessageSize)) {
                const struct {
                    uint8_t bHeld;
                    uint8_t nItem;
                } items[] = {{bPhone, ITEM_PHONE}, {bBadge, ITEM_BADGE}, {bGun, ITEM_GUN}};
                for (const auto& item : items) {
                    if (!item.bHeld)
                        continue;
                    g_pEngine->ResetMessage(hMsg);
                    g_pEngine->WriteByte(hMsg, item.nItem);
                    g_pEngine->ResetReadPos(hMsg);
                    g_pEngine->DeliverToObject(hMsg, OBJMSG_PICKUP, m_hObject, m_hObject, 0x80);
                }
                ReleasePlayerMessage(hMsg);
            }
            ReleasePlayerMessage(m_hCainStash);
            SendByteToAll(SMSG_CHARACTER, 1);
        }
    }

    // Both ways: the talent set is granted again through the pickups.
    m_pClient->m_GivenTalents.RemoveAll();
    SendToClient(SMSG_CLEAR_TALENTS);
    MessageHandle hMsg = NewPlayerMessage(kSwitchMessageSize);
    if (!hMsg)
        return;
    for (const std::string& s : talents) {
        g_pEngine->ResetMessage(hMsg);
        g_pEngine->WriteByte(hMsg, ITEM_TALENT);
        g_pEngine->WriteString(hMsg, s.c_str());
        g_pEngine->WriteDWord(hMsg, 0);
        g_pEngine->ResetReadPos(hMsg);
        g_pEngine->DeliverToObject(hMsg, OBJMSG_PICKUP, m_hObject, m_hObject, 0);
    }
    ReleasePlayerMessage(hMsg);
    if (!m_bPlayingAsBobby && GetClient()) {
        if (const MessageHandle hDeck =
                g_pEngine->BeginClientMessage(GetClient(), SMSG_DECK_RESTORE)) {
            for (const std::string& s : slots)
                g_pEngine->WriteString(hDeck, s.c_str());
            g_pEngine->FinishMessage(hDeck);
        }
    }
}

void CPlayer::SendByteToAll(uint8_t nId, uint8_t nValue)
{
    if (!g_pEngine)
        return;
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, nId)) {
        g_pEngine->WriteByte(hMsg, nValue);
        g_pEngine->FinishMessage(hMsg);
    }
}

// ---------------------------------------------------------------------------
// Pickups

void CPlayer::OnPickup(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return;
    const uint8_t nKind = g_pEngine->ReadByte(hRead);
    MessageHandle hMsg = NewPlayerMessage(kSwitchMessageSize);
    if (!hMsg)
        return;
    g_pEngine->WriteByte(hMsg, nKind);
    bool bSend = true;
    switch (nKind) {
    case ITEM_TALENT: {
        const std::string sKey = ReadName(hRead);
        uint32_t nShow = g_pEngine->ReadDWord(hRead);
        if (IsMultiplayer())
            nShow = 0;
        if (!FindSpellDef(sKey.c_str()) || !m_pClient ||
            PlayerTableHas(m_pClient->m_GivenTalents, sKey.c_str())) {
            bSend = false;
            break;
        }
        m_pClient->m_GivenTalents.SetAt(sKey.c_str(), 1);
        m_pClient->AddTalent(sKey.c_str());
        g_pEngine->WriteString(hMsg, sKey.c_str());
        g_pEngine->WriteDWord(hMsg, nShow);
        if (nShow) {
            const CString sParam(sKey.c_str());
            ForceState(PLAYERSTATE_PICKUPTALENT, &sParam);
        }
        break;
    }
    case ITEM_PHONE:
    case ITEM_BADGE:
    case ITEM_GUN: {
        const uint32_t nBit = nKind == ITEM_PHONE   ? PLAYERSTATUS_HASPHONE
                              : nKind == ITEM_BADGE ? PLAYERSTATUS_HASBADGE
                                                    : PLAYERSTATUS_HASGUN;
        if (HasStatus(nBit))
            bSend = false;
        else
            SetStatus(nBit);
        break;
    }
    case ITEM_CLUE: {
        m_sClueItem = ReadName(hRead).c_str();
        m_sClueModel = ReadName(hRead).c_str();
        m_sClueSkin = ReadName(hRead).c_str();
        const ObjHandle hClue = g_pEngine->ReadObject(hRead);
        g_pEngine->WriteString(hMsg, m_sClueModel);
        g_pEngine->WriteString(hMsg, m_sClueSkin);
        g_pEngine->WriteByte(hMsg, 1);
        g_pEngine->WriteObject(hMsg, hClue);
        break;
    }
    default: break;
    }
    if (bSend && GetClient())
        g_pEngine->DeliverToClient(hMsg, SMSG_ADD_ITEM, GetClient(), 0x80);
    ReleasePlayerMessage(hMsg);
}

// ---------------------------------------------------------------------------
// Talents and the cast delay

void CPlayer::AddTalent(const char* sKey)
{
    if (!sKey || !FindSpellDef(sKey) || !m_pClient ||
        PlayerTableHas(m_pClient->m_GivenTalents, sKey))
        return;
    m_pClient->m_GivenTalents.SetAt(sKey, 1);
    m_pClient->AddTalent(sKey);
}

void CPlayer::RemoveTalent(const char* sKey)
{
    if (!sKey || !FindSpellDef(sKey) || !m_pClient ||
        !PlayerTableHas(m_pClient->m_GivenTalents, sKey))
        return;
    m_pClient->m_GivenTalents.RemoveKey(sKey);
    std::vector<CString>& deck = m_pClient->m_Deck;
    for (auto it = deck.begin(); it != deck.end();) {
        if (std::strcmp(*it, sKey) == 0)
            it = deck.erase(it);
        else
            ++it;
    }
}

void CPlayer::AddCastDelay(float fSeconds)
{
    float fNew = 0.0f;
    if (fSeconds != 0.0f) {
        const float fElapsed = m_CastDelay.GetElapsed();
        const float fRemaining =
            fElapsed < m_CastDelay.m_fDuration ? m_CastDelay.m_fDuration - fElapsed : 0.0f;
        fNew = fSeconds + fRemaining;
        const float fCap = 10.0f * g_ServerButes.GetFloat("General", "NewTalentDelay", 1.0f);
        if (fNew >= fCap)
            fNew = fCap;
        m_CastDelay.Start(fNew);
    } else {
        if (m_CastDelay.m_fDuration == 0.0f)
            return;
        m_CastDelay.m_fDuration = 0.0f;
    }
    m_bCastDelayUnsent = SendCastDelay(fNew) ? 0 : 1;
}

bool CPlayer::SendCastDelay(float fSeconds)
{
    const ClientHandle hClient = GetClient();
    if (!hClient)
        return false;
    MessageHandle hMsg = NewPlayerMessage(kSwitchMessageSize);
    if (!hMsg)
        return false;
    g_pEngine->WriteFloat(hMsg, fSeconds);
    g_pEngine->DeliverToClient(hMsg, SMSG_CAST_DELAY, hClient, 0x81);
    ReleasePlayerMessage(hMsg);
    return true;
}

const char* CPlayer::GetTalentPickupFx(const char* sKey)
{
    const CSpellDef* pDef = sKey ? FindSpellDef(sKey) : nullptr;
    if (!pDef || pDef->m_nTotem < 0 ||
        pDef->m_nTotem >= static_cast<int32_t>(std::size(kTalentPickupFx)))
        return "TalentPickUp";
    return kTalentPickupFx[pDef->m_nTotem];
}
