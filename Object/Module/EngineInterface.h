#pragma once
// The engine's server interface. ObjectDLLSetup stores it (the shell's create
// function stores it again); every part of the module reaches the engine
// through this one pointer.
#include <engine/EngineServer.h>

extern EngineServer* g_pEngine;
