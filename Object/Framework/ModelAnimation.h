#pragma once
// Playing a model's animations by name or index.
#include <engine/EngineTypes.h>

#include <cstdint>

// ---------------------------------------------------------------------------
// Model animation.
// ---------------------------------------------------------------------------
// Looks the animation up by name and goes on with SetModelAnimationIndex.
int SetModelAnimation(ObjHandle hObject, const char* sAnimation, bool bLoop, float fScale);
// Plays (or restarts) the animation, sets its loop flag and, when the
// animation changed or the scale is not 1, the object's scale and its
// collision box from the animation's box. -> 0 for index -1 (no such
// animation), else 1.
int SetModelAnimationIndex(ObjHandle hObject, int32_t nAnimation, bool bLoop, float fScale);
