#pragma once
// The save-guard convention of every class that saves: a class writes its
// own block after its parent's, framed by two guard words 0x55AA, and reads
// the same fields back in the same order. Each guard word read goes through
// ReadSaveGuard, which only reports a mismatch and never stops or
// resynchronises the load: the first mismatch of a load always, later ones
// of the same load when the console variable "debuglevel" is set to a
// non-zero number.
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
