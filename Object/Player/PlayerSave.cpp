// The player's saved record (written after the actor's), its load, which
// rebuilds the client's view of talents, items, character and delays, and
// the level statistics of the server attribute file.
//
// A loaded record is read whole and checked before anything of the player
// changes: every count is bounded by the bytes left, every string by its
// buffer, the status text by the bytes left and 1024 bytes.
#include "Actors/Damage.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Level/Camera.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/StateGun.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShell.h"
#include "Framework/SavedText.h"

#include <ButeMgr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSavedNameSize = 256;
constexpr uint32_t kMaxStatusText = 1024;
constexpr uint32_t kTimerBytes = 13;
constexpr uint32_t kStatusBits = 32;
// What a stash adds to the save beyond its bytes: the flag and the length.
constexpr uint32_t kStashOverhead = 5;
constexpr uint32_t kItemPhone = 1, kItemGun = 2, kItemBadge = 4;
// A fire action's shot still to come at the save: none, at the action's
// point, at its target (plus the point).
constexpr uint8_t kShotNone = 0, kShotAtPoint = 1, kShotAtTarget = 2;

// Reads fields while enough bytes are left; the first short read marks the
// record damaged and every later read gives zero.
class RecordReader {
public:
    explicit RecordReader(MessageHandle hRead)
        : m_hRead(hRead)
    {
    }
    bool Need(uint32_t nBytes)
    {
        if (m_bDamaged || g_pEngine->GetMessageBytesLeft(m_hRead) < nBytes)
            m_bDamaged = true;
        return !m_bDamaged;
    }
    bool Guard(int nLine) { return Need(2) && (ReadSaveGuard(m_hRead, "Player", nLine), true); }
    uint8_t Byte() { return Need(1) ? g_pEngine->ReadByte(m_hRead) : 0; }
    uint32_t DWord() { return Need(4) ? g_pEngine->ReadDWord(m_hRead) : 0; }
    float Float() { return Need(4) ? g_pEngine->ReadFloat(m_hRead) : 0.0f; }
    ObjHandle Object() { return Need(4) ? g_pEngine->ReadObject(m_hRead) : 0; }
    Vector Vec()
    {
        Vector v{};
        if (Need(12))
            g_pEngine->ReadVector(m_hRead, &v);
        return v;
    }
    std::string String()
    {
        if (!Need(2))
            return {};
        return ReadSavedString(m_hRead);
    }
    bool Timer(CAITimer* pTimer) { return Need(kTimerBytes) && pTimer->Load(m_hRead); }
    // A count of entries that each take at least nEach bytes.
    uint32_t Count(uint32_t nEach)
    {
        const uint32_t n = DWord();
        if (!m_bDamaged && n > g_pEngine->GetMessageBytesLeft(m_hRead) / nEach)
            m_bDamaged = true;
        return m_bDamaged ? 0 : n;
    }
    MessageHandle Sub()
    {
        if (!Need(4))
            return 0;
        const MessageHandle h = g_pEngine->ReadMessage(m_hRead);
        if (!h)
            m_bDamaged = true;
        return h;
    }
    bool Damaged() const { return m_bDamaged; }
    MessageHandle Handle() const { return m_hRead; }

private:
    MessageHandle m_hRead;
    bool m_bDamaged = false;
};

// The record as read, before it is applied.
struct LoadedRecord {
    std::string sPhoneCinematic, sPhoneReminder, sCharacter;
    zBitSet status{"", kStatusBits};
    uint32_t nItems = 0;
    std::vector<std::string> deck, given;
    CAITimer castDelay, insaneTimer, kesmirTimer;
    MessageHandle hCainStash = 0, hBobbyStash = 0;
    std::string sClueItem, sClueModel, sClueSkin;
    ObjHandle links[6] = {};
    float rules[5] = {};
    uint8_t bStateLock = 0, bPlayingAsBobby = 0, nActiveCameras = 0, bLockedSent = 0;
    Vector vFallStart{};
    uint8_t bOnGround = 0, bMissionFailed = 0;
    uint8_t bPhonePending = 0;
    // The item in the hand: the gun or none (a record without it: the gun
    // when the weapon link was saved).
    uint8_t nHandItem = 0;
    bool bHandItemSaved = false;
    // Whether the player had been placed (a record without it: it had).
    uint8_t bPlaced = 1;
    // The shot still to come (a record without it: none).
    uint8_t nShot = kShotNone;
    GunFireParams shot{};

    ~LoadedRecord()
    {
        if (hCainStash)
            g_pEngine->ReleaseMessage(hCainStash);
        if (hBobbyStash)
            g_pEngine->ReleaseMessage(hBobbyStash);
    }
};

bool ParseStatus(const std::string& sText, zBitSet* pOut)
{
    std::istringstream in(sText);
    zBitSet parsed("", kStatusBits);
    in >> parsed;
    if (in.fail())
        return false;
    for (uint32_t i = kStatusBits; i < parsed.BitCount(); ++i)
        if (parsed.Test(i))
            return false;
    *pOut = parsed;
    return true;
}

// A stash's four stats (in the main character's after the names of its
// given talents) are read when the character is switched, long after the
// load: they are read once while the record is, so that a number in them
// that is not finite is the record's and the load is refused for it.
void ReadStashStats(MessageHandle hStash, bool bNamesFirst)
{
    if (!hStash)
        return;
    g_pEngine->ResetReadPos(hStash);
    if (bNamesFirst) {
        const uint32_t nNames = g_pEngine->ReadWord(hStash);
        char sName[kSavedNameSize];
        for (uint32_t i = 0; i < nNames && g_pEngine->GetMessageBytesLeft(hStash) >= 2; ++i)
            g_pEngine->ReadString(hStash, sName, sizeof sName);
    }
    for (int i = 0; i < 4; ++i)
        g_pEngine->ReadFloat(hStash);
    g_pEngine->ResetReadPos(hStash);
}

bool ReadRecord(RecordReader& r, LoadedRecord* p)
{
    r.Guard(2685);
    p->sPhoneCinematic = r.String();
    p->sPhoneReminder = r.String();
    p->sCharacter = r.String();
    const uint32_t nStatus = r.DWord();
    if (r.Damaged() || nStatus > kMaxStatusText || !r.Need(nStatus))
        return false;
    std::string sStatus(nStatus, '\0');
    if (nStatus)
        g_pEngine->ReadData(r.Handle(), sStatus.data(), nStatus);
    if (!ParseStatus(sStatus, &p->status))
        return false;
    p->nItems = r.DWord();
    const uint32_t nDeck = r.Count(2);
    for (uint32_t i = 0; i < nDeck && !r.Damaged(); ++i)
        p->deck.push_back(r.String());
    r.Timer(&p->castDelay);
    const uint32_t nGiven = r.Count(2);
    for (uint32_t i = 0; i < nGiven && !r.Damaged(); ++i)
        p->given.push_back(r.String());
    r.Guard(2734);
    if (r.Byte())
        p->hCainStash = r.Sub();
    if (r.Byte())
        p->hBobbyStash = r.Sub();
    ReadStashStats(p->hCainStash, true);
    ReadStashStats(p->hBobbyStash, false);
    p->sClueItem = r.String();
    p->sClueModel = r.String();
    p->sClueSkin = r.String();
    r.Guard(2767);
    r.Timer(&p->insaneTimer);
    r.Timer(&p->kesmirTimer);
    for (ObjHandle& h : p->links)
        h = r.Object();
    for (float& f : p->rules)
        f = r.Float();
    r.Guard(2790);
    p->bStateLock = r.Byte();
    p->bPlayingAsBobby = r.Byte();
    p->nActiveCameras = r.Byte();
    p->bLockedSent = r.Byte();
    p->vFallStart = r.Vec();
    p->bOnGround = r.Byte();
    p->bMissionFailed = r.Byte();
    r.Guard(2859);
    // Appended later: a record saved before it ends at the guard.
    if (!r.Damaged() && g_pEngine->GetMessageBytesLeft(r.Handle()) > 0)
        p->bPhonePending = r.Byte();
    if (!r.Damaged() && g_pEngine->GetMessageBytesLeft(r.Handle()) > 0) {
        p->nHandItem = r.Byte();
        p->bHandItemSaved = true;
    }
    if (!r.Damaged() && g_pEngine->GetMessageBytesLeft(r.Handle()) > 0)
        p->bPlaced = r.Byte();
    if (!r.Damaged() && g_pEngine->GetMessageBytesLeft(r.Handle()) > 0) {
        p->nShot = r.Byte();
        p->shot.m_hTarget = r.Object();
        p->shot.m_vPoint = r.Vec();
    }
    return !r.Damaged();
}

void SendAddItemToAll(uint8_t nKind, const char* sName, bool bDword)
{
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_ADD_ITEM)) {
        g_pEngine->WriteByte(hMsg, nKind);
        g_pEngine->WriteString(hMsg, sName);
        if (bDword)
            g_pEngine->WriteDWord(hMsg, 0);
        g_pEngine->FinishMessage(hMsg);
    }
}

uint32_t StashSaveSize(MessageHandle hStash)
{
    return hStash ? g_pEngine->GetMessageLength(hStash) + kStashOverhead : 0;
}

}  // namespace

uint32_t CPlayer::GetSaveSize() const
{
    uint32_t nSize = 8192;
    if (m_pClient) {
        for (CHashTable::Position pos = m_pClient->m_GivenTalents.GetStartPosition(); pos;) {
            const char* sKey = nullptr;
            void* pValue = nullptr;
            m_pClient->m_GivenTalents.GetNextAssoc(pos, sKey, pValue);
            nSize += sKey ? static_cast<uint32_t>(std::strlen(sKey)) : 0;
        }
    }
    if (g_pEngine)
        nSize += StashSaveSize(m_hCainStash) + StashSaveSize(m_hBobbyStash);
    return nSize;
}

void CPlayer::Save(MessageHandle hWrite)
{
    if (!g_pEngine || !hWrite)
        return;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteString(hWrite, m_sPhoneCinematic);
    g_pEngine->WriteString(hWrite, m_sPhoneReminder);
    g_pEngine->WriteString(hWrite, m_sCharacter);
    std::ostringstream status;
    status << m_Status;
    const std::string sStatus = status.str();
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(sStatus.size()));
    g_pEngine->WriteData(hWrite, sStatus.data(), static_cast<uint32_t>(sStatus.size()));
    uint32_t nItems = 0;
    if (HasStatus(PLAYERSTATUS_HASPHONE))
        nItems |= kItemPhone;
    if (HasStatus(PLAYERSTATUS_HASGUN))
        nItems |= kItemGun;
    if (HasStatus(PLAYERSTATUS_HASBADGE))
        nItems |= kItemBadge;
    g_pEngine->WriteDWord(hWrite, nItems);
    g_pEngine->WriteDWord(hWrite, m_pClient ? static_cast<uint32_t>(m_pClient->m_Deck.size()) : 0);
    if (m_pClient)
        for (const CString& s : m_pClient->m_Deck)
            g_pEngine->WriteString(hWrite, s);
    m_CastDelay.Save(hWrite);
    g_pEngine->WriteDWord(
        hWrite, m_pClient ? static_cast<uint32_t>(m_pClient->m_GivenTalents.GetCount()) : 0);
    if (m_pClient) {
        for (CHashTable::Position pos = m_pClient->m_GivenTalents.GetStartPosition(); pos;) {
            const char* sKey = nullptr;
            void* pValue = nullptr;
            m_pClient->m_GivenTalents.GetNextAssoc(pos, sKey, pValue);
            g_pEngine->WriteString(hWrite, sKey ? sKey : "");
        }
    }
    WriteSaveGuard(hWrite);
    for (MessageHandle hStash : {m_hCainStash, m_hBobbyStash}) {
        g_pEngine->WriteByte(hWrite, hStash ? 1 : 0);
        if (hStash) {
            g_pEngine->ResetReadPos(hStash);
            g_pEngine->WriteMessage(hWrite, hStash);
        }
    }
    g_pEngine->WriteString(hWrite, m_sClueItem);
    g_pEngine->WriteString(hWrite, m_sClueModel);
    g_pEngine->WriteString(hWrite, m_sClueSkin);
    WriteSaveGuard(hWrite);
    m_InsaneTimer.Save(hWrite);
    m_KesmirTimer.Save(hWrite);
    for (const CILink* pLink :
         {&m_PhoneModel, &m_Weapon, &m_BadgeModel, &m_GunPointTarget, &m_RightFist, &m_LeftFist})
        g_pEngine->WriteObject(hWrite, pLink->m_hTarget);
    for (float f : {m_fKesmirRejuvVal, m_fKesmirRejuvTime, m_fKesmirRegenVal, m_fKesmirRegenTime,
                    m_fInsaneDelay})
        g_pEngine->WriteFloat(hWrite, f);
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, m_bStateLock);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bPlayingAsBobby));
    g_pEngine->WriteByte(hWrite, g_nActiveCameras);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bLockedSent));
    g_pEngine->WriteVector(hWrite, m_vFallStart);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOnGround));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bMissionFailed));
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, m_bPhonePending);
    // The gun is in the hand once its draw began, and no more once its
    // holster began: what the states of the draw and the holster end with.
    g_pEngine->WriteByte(hWrite, m_nSelectedItem == ITEM_GUN ? ITEM_GUN : ITEM_NONE);
    g_pEngine->WriteByte(hWrite, m_bPlaced);
    // A fire action whose shot has not left: the load fires it again.
    GunFireParams shot{};
    const bool bShot = ShotToCome(this, &shot);
    g_pEngine->WriteByte(hWrite, !bShot          ? kShotNone
                                 : shot.m_hTarget ? kShotAtTarget
                                                  : kShotAtPoint);
    g_pEngine->WriteObject(hWrite, bShot ? shot.m_hTarget : 0);
    g_pEngine->WriteVector(hWrite, bShot ? shot.m_vPoint : Vector{});
}

bool CPlayer::Load(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return false;
    CGameClientList::Node* pFirst = s_GameClients.First();
    CGameClient* pRecord = pFirst ? pFirst->m_Value : nullptr;
    if (!pRecord) {
        g_pEngine->ConsolePrintf("CPlayer::Load - Couldn't find the player's game client");
        if (g_pServerShell)
            g_pServerShell->SendWorldError(0, WORLDERR_PLAYER_LOAD);
        return true;
    }
    LoadedRecord rec;
    RecordReader reader(hRead);
    if (!ReadRecord(reader, &rec)) {
        g_pEngine->ConsolePrintf("SaveGame load function error: damaged player record.");
        return false;
    }

    pRecord->m_GivenTalents.RemoveAll();
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(GetClient(), SMSG_CLEAR_TALENTS))
        g_pEngine->FinishMessage(hMsg);
    m_bSpeedBoost = m_bGodMode = 0;
    m_sPhoneCinematic = rec.sPhoneCinematic.c_str();
    m_sPhoneReminder = rec.sPhoneReminder.c_str();
    m_sCharacter = rec.sCharacter.c_str();
    for (uint32_t i = 0; i < kStatusBits; ++i)
        if (rec.status.Test(i))
            SetStatus(i);
    // The phone states are not saved: a call the save caught ringing or
    // running has nothing left to end it, and its bit would keep the player
    // busy (every action and hand item refused) for good.
    ClearStatus(PLAYERSTATUS_PHONECALL);
    // Each talent is announced once, though the deck's names are given
    // talents too: the client keeps one item of each.
    std::vector<std::string> announced;
    auto announce = [&](const std::string& s) {
        if (std::find(announced.begin(), announced.end(), s) != announced.end())
            return;
        announced.push_back(s);
        SendAddItemToAll(ITEM_TALENT, s.c_str(), true);
    };
    for (const std::string& s : rec.deck) {
        announce(s);
        pRecord->AddTalent(s.c_str());
    }
    m_CastDelay = rec.castDelay;
    for (const std::string& s : rec.given) {
        pRecord->m_GivenTalents.SetAt(s.c_str(), 1);
        announce(s);
    }
    ReleasePlayerMessage(m_hCainStash);
    ReleasePlayerMessage(m_hBobbyStash);
    m_hCainStash = rec.hCainStash;
    m_hBobbyStash = rec.hBobbyStash;
    rec.hCainStash = rec.hBobbyStash = 0;
    m_sClueItem = rec.sClueItem.c_str();
    m_sClueModel = rec.sClueModel.c_str();
    m_sClueSkin = rec.sClueSkin.c_str();
    m_InsaneTimer = rec.insaneTimer;
    m_KesmirTimer = rec.kesmirTimer;
    if (m_CameraKey.m_hTarget)
        m_CameraKey.Unlink();
    m_bInCameraKey = 0;
    CILink* links[] = {&m_PhoneModel,     &m_Weapon,    &m_BadgeModel,
                       &m_GunPointTarget, &m_RightFist, &m_LeftFist};
    for (size_t i = 0; i < std::size(links); ++i) {
        links[i]->Unlink();
        if (rec.links[i] && g_pEngine->ObjectOf(rec.links[i]))
            links[i]->Link(m_hObject, rec.links[i]);
    }
    m_fKesmirRejuvVal = rec.rules[0];
    m_fKesmirRejuvTime = rec.rules[1];
    m_fKesmirRegenVal = rec.rules[2];
    m_fKesmirRegenTime = rec.rules[3];
    m_fInsaneDelay = rec.rules[4];
    m_bStateLock = rec.bStateLock ? 1 : 0;
    m_bPlayingAsBobby = rec.bPlayingAsBobby;
    g_nActiveCameras = rec.nActiveCameras;
    m_bLockedSent = rec.bLockedSent;
    m_vFallStart = rec.vFallStart;
    m_bOnGround = rec.bOnGround;
    m_bMissionFailed = rec.bMissionFailed;
    m_bPhonePending = rec.bPhonePending ? 1 : 0;
    m_bPlaced = rec.bPlaced ? 1 : 0;
    if (rec.nItems & kItemPhone)
        SendAddItemToAll(ITEM_PHONE, "Phone", false);
    if (rec.nItems & kItemGun)
        SendAddItemToAll(ITEM_GUN, "Gun", false);
    if (rec.nItems & kItemBadge)
        SendAddItemToAll(ITEM_BADGE, "Badge", false);
    if (m_bLockedSent)
        SetClientLockFlag(1);
    if (!m_sClueItem.IsEmpty()) {
        if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_ADD_ITEM)) {
            g_pEngine->WriteByte(hMsg, ITEM_CLUE);
            g_pEngine->WriteString(hMsg, m_sClueModel);
            g_pEngine->WriteString(hMsg, m_sClueSkin);
            g_pEngine->WriteByte(hMsg, 0);
            g_pEngine->FinishMessage(hMsg);
        }
    }
    // The saved hand objects go; the gun comes back in the hand when it was
    // there at the save (its draw or holster, cut off by the save, ends as
    // it would have), every other hand comes back empty, and the client is
    // told which.
    for (CILink* pLink : {&m_BadgeModel, &m_Weapon, &m_PhoneModel}) {
        if (!pLink->m_hTarget)
            continue;
        DetachHeld(*pLink);
        g_pEngine->DeleteObject(pLink->m_hTarget);
        pLink->Unlink();
    }
    const uint8_t nHand =
        rec.bHandItemSaved ? rec.nHandItem : (rec.links[1] != 0 ? ITEM_GUN : ITEM_NONE);
    m_nSelectedItem = m_nHeldItem = ITEM_NONE;
    if (nHand == ITEM_GUN && HasStatus(PLAYERSTATUS_HASGUN) && HoldPistol(this))
        m_nSelectedItem = ITEM_GUN;
    SendByteToAll(SMSG_HAND_STATE, m_nSelectedItem);
    // The states are not saved, so a fire action the save caught before its
    // shot left would lose the shot: the action runs again (its animation
    // from the start) with the pistol in the hand, unless its target is gone.
    if ((rec.nShot == kShotAtPoint || (rec.nShot == kShotAtTarget && rec.shot.m_hTarget)) &&
        m_nSelectedItem == ITEM_GUN && !HasStatus(PLAYERSTATUS_DEAD) && !IsDeadNow()) {
        m_bStateLock = 0;
        AddState(PLAYERSTATE_GUNFIRE, &rec.shot, true);
        m_bStateLock = 1;
    }
    // The player's states are not saved, so no cast state comes back to
    // release the talent the save caught it casting: the instance runs on by
    // itself, and the restored player may cast at once.
    m_CastingSpell.Unlink();
    SendByteToAll(SMSG_CHARACTER, m_bPlayingAsBobby ? 0 : 1);
    if (m_CastDelay.m_fDuration != 0.0f)
        AddCastDelay(m_CastDelay.m_fDuration);
    m_ActionDelay.m_fDuration = 0.0f;
    return true;
}

void CPlayer::ApplyLevelStats()
{
    if (!g_pEngine || m_bPlayingAsBobby || !g_pServerShell || g_pServerShell->m_nStartLevel < 1 ||
        !m_pClient)
        return;
    m_pClient->m_GivenTalents.RemoveAll();
    SendToClient(SMSG_CLEAR_TALENTS);
    const int nLevel = g_pServerShell->m_nStartLevel;
    char sSection[32];
    std::snprintf(sSection, sizeof sSection, "Level%d", nLevel);
    const float fHealth = static_cast<float>(g_ServerButes.GetInt(sSection, "Health", 100));
    if (fHealth > 0.0f)
        m_Damage.SetMaxHealth(fHealth);
    m_Damage.SetHealth(fHealth, 0, true);
    const float fKesmir = static_cast<float>(g_ServerButes.GetInt(sSection, "Kesmir", 100));
    if (fKesmir > 0.0f)
        m_Damage.SetMaxKesmir(fKesmir);
    m_Damage.SetKesmir(fKesmir, 0, true);
    for (int nL = 1; nL <= nLevel; ++nL) {
        std::snprintf(sSection, sizeof sSection, "Level%d", nL);
        for (int i = 1;; ++i) {
            char sKey[32];
            std::snprintf(sKey, sizeof sKey, "Talent%d", i);
            const CString sValue = g_ServerButes.GetString(sSection, sKey, "");
            if (sValue.IsEmpty())
                break;
            if (const MessageHandle hMsg =
                    g_pEngine->BeginObjectMessage(m_hObject, m_hObject, OBJMSG_PICKUP)) {
                g_pEngine->WriteByte(hMsg, ITEM_TALENT);
                g_pEngine->WriteString(hMsg, sValue);
                g_pEngine->WriteDWord(hMsg, 0);
                g_pEngine->FinishMessage(hMsg);
            }
        }
    }
}
