#pragma once
// The playable characters: their ids and written names.
#include <cstdint>

// ---------------------------------------------------------------------------
// Playable characters.
// ---------------------------------------------------------------------------
constexpr int32_t CHARACTER_CAIN = 0;
constexpr int32_t CHARACTER_PRISCILLA = 1;
constexpr int32_t CHARACTER_ADRIAN = 2;
constexpr int32_t CHARACTER_ORVEK = 3;
constexpr int32_t CHARACTER_KREBSPAWN = 4;
constexpr int32_t CHARACTER_BONEPRIEST = 5;
constexpr int32_t CHARACTER_ABEL = 6;
constexpr int32_t CHARACTER_BOBBY = 7;
constexpr int32_t CHARACTER_GOLGOTHAM = 8;
constexpr int32_t CHARACTER_FROST = 9;
constexpr int32_t NUM_CHARACTERS = 10;

// Case-insensitive; null or an unknown name gives CHARACTER_CAIN.
int32_t CharacterIdFromName(const char* sName);
// The written name ("BonePriest" for 5); an unknown id gives "Cain".
const char* CharacterNameFromId(int32_t nId);
