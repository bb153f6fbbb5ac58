#pragma once
// The save-guard convention of every class that saves: a class writes its
// own block after its parent's, framed by two guard words 0x55AA, and reads
// the same fields back in the same order. Each guard word read goes through
// ReadSaveGuard, which reports a mismatch and never stops or resynchronises
// the class's reading: the first mismatch of a load always, later ones of
// the same load when the console variable "debuglevel" is set to a non-zero
// number. A record with a mismatch does not hold what its class wrote: the
// object refuses it whole (BaseClassEngineMessage answers its load with 1),
// so no load stands on a damaged guard.
#include <engine/EngineTypes.h>

#include <cstdint>

constexpr uint16_t SAVE_GUARD_WORD = 0x55AA;

// Writes the guard word.
void WriteSaveGuard(MessageHandle hWrite);

// Reads a word; true when it is the guard word. A mismatch prints
// "SaveGame load function error. (<source>::<line>)": the first of a load
// always, the others when "debuglevel" is set.
bool ReadSaveGuard(MessageHandle hRead, const char* sSource, int nLine);

// A load of saved objects begins: its first mismatch is reported.
void BeginSaveGuardLoad();

// How many mismatches were read in all (an object's load that sees this
// grow read a damaged guard).
uint32_t SaveGuardMismatches();
// "<source>::<line>" of the first mismatch since BeginSaveGuardLoad, or "".
const char* FirstSaveGuardMismatch();
