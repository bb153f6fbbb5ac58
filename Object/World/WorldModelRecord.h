#pragma once
// What the world model classes share at precreate and in their updates.
#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include <cmath>
#include <cstring>

// A world model finds its geometry by its name: the name becomes the file
// name (cut to fit, always terminated) and the skin is emptied.
inline void SetWorldModelFile(CObjectCreateRecord* pRecord)
{
    std::memcpy(pRecord->m_sFilename, pRecord->m_sName, sizeof pRecord->m_sFilename);
    pRecord->m_sFilename[sizeof pRecord->m_sFilename - 1] = '\0';
    pRecord->m_sSkinName[0] = '\0';
}

// Properties are read only for an object the level creates (precreate's
// fData 1 or 2), never for one made by code.
inline bool IsCreatedFromLevel(float fData)
{
    const int nFrom = RealToInt<int>(fData);
    return nFrom == 1 || nFrom == 2;
}

// A first update of an object restored from a saved game (fData 3), which
// skips the set-up the saved object already has.
inline bool IsRestoredFromSave(float fData)
{
    return RealToInt<int>(fData) == 3;
}

// Stops the sound behind the handle, if any, and forgets it.
inline void StopSoundHandle(SoundHandle* pSound)
{
    if (*pSound && g_pEngine)
        g_pEngine->StopSound(*pSound);
    *pSound = 0;
}

// ENGMSG_SAVE and ENGMSG_LOAD of a mover: the base class's fields first
// (its answer is not used), then the class's own through fnFields
// (message, true when saving); the answer is 0.
template <class Base, class Fn>
uint32_t SaveOrLoadAfterBase(Base* pObject, uint32_t msgId, void* pData, float fData, Fn&& fnFields)
{
    pObject->Base::OnEngineMessage(msgId, pData, fData);
    fnFields(EngineDataToHandle(pData), msgId == ENGMSG_SAVE);
    return 0;
}

// One float of a stored form: written when saving, read back otherwise.
inline void SaveOrLoadFloat(MessageHandle hMessage, bool bSave, float* pValue)
{
    if (bSave)
        g_pEngine->WriteFloat(hMessage, *pValue);
    else
        *pValue = g_pEngine->ReadFloat(hMessage);
}

// Positions that are not numbers never go to the engine.
inline bool IsFiniteVector(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
