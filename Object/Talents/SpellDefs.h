#pragma once
// The talent table: every talent definition the server knows, keyed by the
// talent key (exact, case matters). It owns its definitions; entries are
// never removed or replaced while the module runs.
//
// It is filled from the talent-definition files when the server shell starts
// and grows when clients upload definitions during the join handshake; both
// go through InsertSpellDef (via the shell's AddSpellDef), which keeps the
// first definition of a key.
#include <cstdint>

#include "Talents/SpellDef.h"
#include "zPTree.h"
#include "zSList.h"

extern zSymTab<CSpellDef> g_SpellDefs;

// Adds a definition under its key and takes it. A key that is already
// present is refused: false, and the caller still owns (and destroys) the
// definition.
bool InsertSpellDef(CSpellDef* pDef);

// The definition of a key, or nullptr.
CSpellDef* FindSpellDef(const char* pszKey);

typedef void (*SpellDefVisitFn)(const char* pszKey, CSpellDef* pDef, void* pUserData);
// Calls fn once for every definition, in the table's traversal order.
void ForEachSpellDef(SpellDefVisitFn fn, void* pUserData);

// Append to `list` (which only refers to them; it does not own them) every
// definition whose m_nTotem equals nTotem (ALL_TOTEMS and NO_TOTEM are
// values like the others), or whose m_dwSpellBits has a bit of dwMask set.
void GetSpellDefsByTotem(int32_t nTotem, zSList& list);
void GetSpellDefsBySpellBits(uint32_t dwMask, zSList& list);
