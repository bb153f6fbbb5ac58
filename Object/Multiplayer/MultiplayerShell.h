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

class CMultiplayerShell : public CServerShell {
public:
    explicit CMultiplayerShell(EngineServer* pServer);
    ~CMultiplayerShell() override;

    // The starting health and Kesmir of the game rules.
    float GetStartingHealth() const { return m_fStartingHealth; }
    float GetStartingKesmir() const { return m_fStartingKesmir; }

    uint32_t m_dwLevelCrc = 0;  // the level check value a joining client must match
    float m_fStartingHealth = 9999.0f;
    float m_fStartingKesmir = 9999.0f;
};

// Non-null while a multiplayer game runs.
extern CMultiplayerShell* g_pMultiplayerShell;
