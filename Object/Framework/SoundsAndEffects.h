#pragma once
// Starting sounds, and client effects by name.
#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include <cstdint>

// ---------------------------------------------------------------------------
// Sounds. Each returns the engine's sound handle (0 unless a handle was
// asked for), or 0 for a null file name. File names longer than 259
// characters are cut; volumes above 100 count as 100.
// ---------------------------------------------------------------------------
constexpr uint8_t kSoundVolumeFull = 100;

// A sound without source or position: the flags as given, plus
// SOUNDREQ_VOLUME when the volume is below 100.
SoundHandle PlaySoundLocal(const char* sFile, float fOuterRadius, uint8_t nPriority,
                           uint32_t dwFlags, uint8_t nVolume = kSoundVolumeFull);
// A sound that comes from the object: attached, it follows the object and
// starts at its current position; otherwise it plays at the object.
SoundHandle PlaySoundFromObject(ObjHandle hObject, const char* sFile, float fOuterRadius,
                                uint8_t nPriority, bool bLoop = false, bool bHandle = false,
                                bool bTime = false, uint8_t nVolume = kSoundVolumeFull,
                                int nUnused = 0, bool bAttached = false);
// A sound at a position.
SoundHandle PlaySoundFromPos(const Vector& vPos, const char* sFile, float fOuterRadius,
                             uint8_t nPriority, bool bLoop = false, bool bHandle = false,
                             bool bTime = false, uint8_t nVolume = kSoundVolumeFull);

// ---------------------------------------------------------------------------
// Client effects by name (special-effect message type 23). Each returns the
// effect id it used.
// ---------------------------------------------------------------------------
constexpr uint8_t SFX_CLIENTFX_BYNAME = 23;

// Takes the next id of a client-effect counter: its value is used, the
// counter advances by one and, after 4294967295, starts again at 1.
uint32_t TakeClientFxId(uint32_t* pCounter);
// The next id of the server shell's client-effect counter (shared by every
// effect sender); 0 when no shell runs.
uint32_t NextClientFxId();

// Each sends the effect to all clients with the next client-effect id and the
// effect name written by the shell's table-string writer (the multiplayer
// shell writes a string-table id; without a shell the text is written).
uint32_t CreateClientFXOnObject(ObjHandle hObject, const char* sEffect, uint32_t dwFlags);
uint32_t CreateClientFXAtPos(const Vector& vPos, const char* sEffect, uint32_t dwFlags);
