#include "Characters/BossSummons.h"

#include "Framework/QelBase.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"

#include <runtime/CrtRandom.h>

#include <algorithm>
#include <cstring>

SummonOutcome SummonFromList(CAIBase& summoner, CAISummonList& list, const CStringVector& classes,
                             const Vector& vPos, ObjHandle hFace)
{
    // An empty list would be indexed modulo zero.
    if (classes.empty() || !g_pEngine)
        return SummonOutcome::NotMade;
    const size_t n = static_cast<size_t>(crt::Rand()) % classes.size();
    const auto* pMade = dynamic_cast<CQelBase*>(SpawnObjectNear(classes[n], vPos, hFace));
    if (!pMade)
        return SummonOutcome::NotMade;
    if (!list.Add(pMade->m_hObject)) {
        g_pEngine->DeleteObject(pMade->m_hObject);
        return SummonOutcome::Refused;
    }
    SendTriggerText(&summoner, pMade->m_hObject, kBeSummonedScript);
    return SummonOutcome::Taken;
}

bool SummonUsedUp(SummonOutcome outcome, CAISummonList& list)
{
    return outcome != SummonOutcome::Refused || list.Count() == 0;
}

uint8_t DrawSummonCount(CAIBase& ai)
{
    const int nMin = ai.GetAttributeInt("MinSummonedCreatures", 1);
    const int nMax = ai.GetAttributeInt("MaxSummonedCreatures", 1);
    const int nSpan = nMax - nMin + 1;
    int nCount = 0;
    if (nSpan == 0)
        nCount = (crt::Rand() & 1) ? nMax : nMin;
    else
        nCount = nMin + crt::Rand() % nSpan;
    return static_cast<uint8_t>(std::clamp(nCount, 0, 255));
}

void ResetSummonList(CAIBase& ai, CAISummonList& list)
{
    list.Reset(ai.m_hObject);
    list.m_nMax =
        static_cast<uint8_t>(std::clamp(ai.GetAttributeInt("MaxSummonedCreatures", 5), 0, 255));
}

void PlayCrowdSound(const char* sFile)
{
    if (!g_pEngine || !sFile || !*sFile)
        return;
    CSoundRequest request{};
    std::memcpy(request.m_sFile, sFile, strnlen(sFile, sizeof(request.m_sFile) - 1));
    request.m_nVolume = 1;
    g_pEngine->StartSound(&request);
}

void PlayRandomCrowdSound(const CStringVector& sounds)
{
    if (sounds.empty())
        return;
    const size_t n = static_cast<size_t>(crt::Rand()) % sounds.size();
    PlayCrowdSound(sounds[n]);
}
