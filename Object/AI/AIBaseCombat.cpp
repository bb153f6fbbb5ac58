// CAIBase: reaction and talent-use profiles, and where a talent's course passes.
#include "AI/AIBase.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDefs.h"

#include <ObjectBank.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

CActionProfile* NewProfile(int32_t nType, float fA, float fB, CSpellDef* pTalent)
{
    void* pMemory = PoolAlloc(sizeof(CActionProfile));
    if (!pMemory)
        return nullptr;
    return new (pMemory) CActionProfile{nType, fA, fB, pTalent};
}

void FreeProfile(CActionProfile* pProfile)
{
    if (pProfile)
        PoolFree(pProfile, sizeof(CActionProfile));
}

}  // namespace

void CAIBase::InitActionProfiles()
{
    static constexpr struct {
        int32_t nType;
        const char* sKey;
    } kReactions[] = {{ACTIONPROFILE_NONE, "ActionNone"},
                      {ACTIONPROFILE_AVOID, "ActionAvoidSpell"},
                      {ACTIONPROFILE_FLEE, "ActionFleeSpell"}};
    for (const auto& reaction : kReactions) {
        const CString sPair = GetAttributeString(reaction.sKey, "0.5 0.5");
        float fA = 0.0f;
        float fB = 0.0f;
        std::sscanf(sPair, "%f %f", &fA, &fB);
        if (CActionProfile* pProfile = NewProfile(reaction.nType, fA, fB, nullptr))
            if (!m_ActionProfiles.AddTail(pProfile))
                FreeProfile(pProfile);
    }
}

void CAIBase::SetTalentUse(const char* sKey, float fAttack, float fDefence)
{
    CSpellDef* pTalent = sKey ? FindSpellDef(sKey) : nullptr;
    if (!pTalent)
        return;
    if (auto* pNode = FindTalentUse(pTalent)) {
        pNode->m_Value->fA = fAttack;
        pNode->m_Value->fB = fDefence;
        return;
    }
    if (CActionProfile* pProfile = NewProfile(ACTIONPROFILE_CAST, fAttack, fDefence, pTalent))
        if (!m_ActionProfiles.AddTail(pProfile))
            FreeProfile(pProfile);
}

void CAIBase::RemoveTalentUse(const char* sKey)
{
    CSpellDef* pTalent = sKey ? FindSpellDef(sKey) : nullptr;
    if (!pTalent)
        return;
    if (auto* pNode = FindTalentUse(pTalent)) {
        FreeProfile(pNode->m_Value);
        m_ActionProfiles.Remove(pNode);
    }
}

CActionProfileList::Node* CAIBase::FindTalentUse(const CSpellDef* pTalent) const
{
    for (auto* pNode = m_ActionProfiles.First(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Value->nType == ACTIONPROFILE_CAST && pNode->m_Value->pTalent == pTalent)
            return pNode;
    return nullptr;
}

void CAIBase::ParseTalentList(const char* sText)
{
    ForEachAIStatement(sText, [this](const CWordList& words) {
        if (words.m_nWords >= 1)
            SetTalentUse(
                words.m_Words[0],
                words.m_nWords >= 2 ? static_cast<float>(std::atof(words.m_Words[1])) : 0.0f,
                words.m_nWords >= 3 ? static_cast<float>(std::atof(words.m_Words[2])) : 0.0f);
        return true;
    });
}

void CAIBase::ClearTalentUse()
{
    for (auto* pNode = m_ActionProfiles.First(); pNode;) {
        auto* pNext = pNode->m_pNext;
        if (pNode->m_Value->nType == ACTIONPROFILE_CAST) {
            FreeProfile(pNode->m_Value);
            m_ActionProfiles.Remove(pNode);
        }
        pNode = pNext;
    }
}

void CAIBase::FreeActionProfiles()
{
    for (auto* pNode = m_ActionProfiles.First(); pNode; pNode = pNode->m_pNext)
        FreeProfile(pNode->m_Value);
    m_ActionProfiles.Clear();
}

int CAIBase::PredictTalentPath(ObjHandle hInstance, Vector* pvPoint)
{
    if (!g_pEngine || !hInstance || !pvPoint)
        return 0;
    Vector vOwn{}, vFrom{};
    g_pEngine->GetPosition(m_hObject, &vOwn);
    g_pEngine->GetPosition(hInstance, &vFrom);
    const Vector d = VecSub(vOwn, vFrom);
    const float L = VecMag(d);
    if (!(L > 0.0f) || !std::isfinite(L))
        return 0;
    const Vector n = VecScale(d, 1.0f / L);
    Rotation rRot;
    g_pEngine->GetOrientation(hInstance, &rRot);
    Vector vUp, vRight, f;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &f);
    const float h = VecDot(n, f);
    if (!(h > 0.0f))
        return 0;
    *pvPoint = VecAdd(vFrom, VecScale(f, L * h));
    return 1;
}
