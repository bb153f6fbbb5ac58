#pragma once
// What the world model classes share at precreate and in their updates.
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

// Positions that are not numbers never go to the engine.
inline bool IsFiniteVector(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
