#pragma once
// The module's entry points and the server shell's create and delete
// functions. The engine calls the four exports in this order:
// SetInstanceHandle, ObjectDLLSetup, GetServerShellVersion,
// GetServerShellFunctions; then it creates the shell through the create
// function, which reaches the engine through the interface that
// ObjectDLLSetup stored.
#include <engine/ClassRecord.h>
#include <engine/EngineServer.h>
#include <engine/ModuleApi.h>

// Keeps the module's instance handle (nothing reads it) and returns it.
MODULE_EXPORT void* SetInstanceHandle(void* hInstance);
// Writes version 1, stores the engine interface and returns the array of
// class records (the class registered last first) with its count.
MODULE_EXPORT ClassRecord** ObjectDLLSetup(int* pCount, EngineServer* pServer, int* pVersion);
// Returns 2.
MODULE_EXPORT int GetServerShellVersion();
// Hands out CreateServerShell and DeleteServerShell.
MODULE_EXPORT void GetServerShellFunctions(CreateServerShellFn* pCreate,
                                           DeleteServerShellFn* pDelete);

// Creates the server shell for the engine (either kind), or null when it
// cannot start.
CServerShellZr* CreateServerShell(EngineServer* pServer);
// Deletes a shell made by CreateServerShell (null is ignored).
void DeleteServerShell(CServerShellZr* pShell);

// The module's instance handle as SetInstanceHandle stored it.
extern void* g_hModuleInstance;
