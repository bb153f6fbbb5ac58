#pragma once
// Talent cards: pickups that teach the player who takes them one talent.
// CSpellObject carries the talent a level designer named; CRandomSpellObject
// draws one from a set described by talent keys, totems and talent kinds, and
// draws again, never the same talent twice in a row, each time it reappears.
// A card looks like its talent (its icon as skin, effects by totem), refuses
// a talent the player already knows, and in a multiplayer game exists only
// while the server runs with an empty starting deck.
#include "Player/PickupObject.h"

#include <mfc/CString.h>

#include <cstdint>
#include <set>
#include <string>

// The totems that have card effects: fire (0) to truth (7).
constexpr int32_t kCardTotems = 8;
// Special effect of a card in a multiplayer game: byte totem, string key.
constexpr uint8_t SFX_TALENTCARD = 26;

class CSpellObject : public CPickupObject {
public:
    CSpellObject();
    ~CSpellObject() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int GiveTo(ObjHandle hToucher) override;
    void OnPickedUp() override;
    int Respawn(int bWithEffect) override;
    // Sets the card up for its talent -> 1 ready, 0 when it cannot carry it.
    virtual int InitTalent();

    // Caches the talent's files in preload mode.
    void CacheTalent();

    CString m_sTalentKey;

protected:
    // The card set-up for the current talent key.
    int SetUpTalent();
    // The multiplayer deck rule: a card in a game whose deck is not empty.
    static bool DeckForbidsCards();
    void ApplyTalentRespawnOverride();

    int32_t m_bRemoveAtFirstUpdate;  // the deck rule refused the card
};

class CRandomSpellObject : public CSpellObject {
public:
    CRandomSpellObject();
    ~CRandomSpellObject() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // Draws a talent other than the current one and sets the card up.
    int InitTalent() override;

    // The candidate talent keys from the level properties.
    void BuildCandidates();

    std::set<std::string> m_Candidates;
};

DECLARE_CLASS_RECORD(CSpellObject);
DECLARE_CLASS_RECORD(CRandomSpellObject);
