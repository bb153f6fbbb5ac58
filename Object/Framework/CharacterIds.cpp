#include "Framework/CharacterIds.h"

#include <runtime/PlainText.h>

// ---------------------------------------------------------------------------
// Playable characters

namespace {

// Read names; CHARACTER_BONEPRIEST is written "BonePriest".
constexpr const char* kCharacterNames[NUM_CHARACTERS] = {
    "Cain",       "Priscilla", "Adrian", "Orvek",     "Krebspawn",
    "Bonepriest", "Abel",      "Bobby",  "Golgotham", "Frost",
};

}  // namespace

int32_t CharacterIdFromName(const char* sName)
{
    if (!sName)
        return CHARACTER_CAIN;
    for (int32_t i = 0; i < NUM_CHARACTERS; ++i)
        if (crt::CompareNoCase(sName, kCharacterNames[i]) == 0)
            return i;
    return CHARACTER_CAIN;
}

const char* CharacterNameFromId(int32_t nId)
{
    if (nId == CHARACTER_BONEPRIEST)
        return "BonePriest";
    if (nId < 0 || nId >= NUM_CHARACTERS)
        return kCharacterNames[CHARACTER_CAIN];
    return kCharacterNames[nId];
}
