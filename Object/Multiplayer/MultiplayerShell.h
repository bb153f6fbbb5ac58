#pragma once
// CMultiplayerShell: the server shell of a multiplayer game, made instead of
// the single-player shell when the start data's first int is 1. It builds
// the single-player shell first and then marks itself as the game's
// multiplayer shell; every test of the module for a multiplayer or a
// single-player game is a test of g_pMultiplayerShell.
//
// The settings file, the level list, the net game rules and the server
// listing grow here.
#include "Shell/ServerShell.h"

#include <cstdint>

// The starting decks of a multiplayer game ("Server"/"DeckType"); talent
// cards exist only with an empty deck.
constexpr int32_t DECKTYPE_EMPTY = 0;
constexpr int32_t DECKTYPE_LIMITED = 1;
constexpr int32_t DECKTYPE_UNLIMITED = 2;

// Where the multiplayer shell reads its settings (relative to the working folder).
constexpr const char* kMultiPlaySettingsFile = "..\\MultiPlaySettings.txt";

// The deck type of a "DeckType" text, compared without regard to case:
// "Unlimited" 2, "Limited" 1, anything else 0.
int32_t DeckTypeOf(const char* sText);

class CMultiplayerShell : public CServerShell {
public:
    explicit CMultiplayerShell(EngineServer* pServer);
    ~CMultiplayerShell() override;

    // Reads the multiplayer settings file and the deck type, then starts as the single-player shell does -> false when
    // the settings file cannot be opened or parsed.
    bool InitShell(const void* pStartData, uint32_t nLength) override;

    // The starting health and Kesmir of the game rules.
    float GetStartingHealth() const { return m_fStartingHealth; }
    float GetStartingKesmir() const { return m_fStartingKesmir; }

    uint32_t m_dwLevelCrc = 0;               // the level check value a joining client must match
    int32_t m_nDeckType = DECKTYPE_LIMITED;  // "Server"/"DeckType" of the settings
    float m_fStartingHealth = 9999.0f;
    float m_fStartingKesmir = 9999.0f;
};

// Non-null while a multiplayer game runs.
extern CMultiplayerShell* g_pMultiplayerShell;
