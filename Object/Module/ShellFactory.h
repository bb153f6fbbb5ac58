#pragma once
// The game's server shell factory: the module's exports create and delete
// the shell only through these two functions, which the shell defines, so
// that the exports need not know the shell's classes.
#include <engine/EngineServer.h>
#include <engine/ModuleApi.h>

// Reads the start data and the server attribute file and makes the shell of
// the game's kind (single player or multiplayer), or null when it cannot
// start.
CServerShellZr* CreateGameServerShell(EngineServer* pServer);
// Frees what the shell loaded and deletes it.
void DeleteGameServerShell(CServerShellZr* pShell);
