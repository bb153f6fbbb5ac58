// Module-wide services around talent instances: making one for a talent
// (CreateSpellInstance), removing the creatures players summoned, the talent
// behind a source object for the damage and friendliness rules, and what
// instances ask of the running server shell.
#include "AI/AIBase.h"
#include "Actors/Actor.h"
#include "Actors/Damage.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/EngineInterface.h"
#include "Framework/GameServices.h"
#include "Protocol/MessageIds.h"
#include "Talents/EnvEffect.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"
#include "Talents/SpellShellServices.h"

#include <cstdio>

// ---------------------------------------------------------------------------
// The running shell

uint16_t SpellKeyId(const char* sKey)
{
    const int nId = GameServices().FindUniqueString(sKey);
    return nId < 0 ? 0xFFFFu : static_cast<uint16_t>(nId);
}

void SpellReportGetClassFailed(const char* sSource, int nLine)
{
    if (!g_pEngine)
        return;
    char sText[256];
    std::snprintf(sText, sizeof sText, "GetClass failed in %s on line %d", sSource, nLine);
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_CONSOLE_TEXT)) {
        g_pEngine->WriteString(hMsg, sText);
        g_pEngine->FinishMessage(hMsg);
    }
}

BaseClass* SpawnTalentObject(const char* sClass, const Vector& vPos, const char* sSource, int nLine)
{
    if (!g_pEngine)
        return nullptr;
    const ClassHandle hClass = g_pEngine->FindClass(sClass);
    if (!hClass) {
        SpellReportGetClassFailed(sSource, nLine);
        return nullptr;
    }
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = vPos;
    return g_pEngine->SpawnObject(hClass, &rec);
}

// ---------------------------------------------------------------------------
// The talent behind a source object

CSpellInst* SpellInstBehind(ObjHandle hSource, bool bThroughEnvEffect)
{
    if (CSpellInst* pInst = CSpellInst::FromHandle(hSource))
        return pInst;
    if (!bThroughEnvEffect)
        return nullptr;
    // An environmental area stands for the talent instance that made it.
    const CEnvEffect* pArea = CEnvEffect::FromHandle(hSource);
    return pArea ? pArea->GetSpellInst() : nullptr;
}

namespace {

bool GetTalentForDamage(ObjHandle hObject, bool bThroughEnvEffect, DamageTalentInfo* pOut)
{
    CSpellInst* pInst = SpellInstBehind(hObject, bThroughEnvEffect);
    if (!pInst)
        return false;
    pOut->m_pDef = pInst->GetDef();
    pOut->m_nOwnTotem = pInst->m_nTotem;
    pOut->m_hWorksFor = pInst->m_hOwner.m_hTarget;
    pOut->m_nState = pInst->m_nState;
    return true;
}

int IsSpellFriendlyForDamage(ObjHandle hActor, ObjHandle hSource)
{
    return CActor::IsSpellFriendly(hActor, hSource);
}

[[maybe_unused]] const bool s_bDamageHooks =
    (g_DamageHooks.m_pfnGetTalent = &GetTalentForDamage,
     g_DamageHooks.m_pfnIsSpellFriendly = &IsSpellFriendlyForDamage, true);

}  // namespace

Vector ObjectPositionOf(ObjHandle hObject)
{
    Vector v{0.0f, 0.0f, 0.0f};
    if (g_pEngine && hObject)
        g_pEngine->GetPosition(hObject, &v);
    return v;
}

// ---------------------------------------------------------------------------
// Making and removing

CSpellInst* CreateSpellInstance(ObjHandle hCaster, const char* sTalent, const Vector& vSpawnPos,
                                ObjHandle hTarget, const Vector& vTargetPoint)
{
    if (!g_pEngine || !FindSpellDef(sTalent))
        return nullptr;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = 0;
    rec.m_dwFlags = 1;
    rec.m_vPos = vSpawnPos;
    const ClassHandle hClass = g_pEngine->FindClass("CSpellInst");
    if (!hClass) {
        SpellReportGetClassFailed("Utils", 706);
        return nullptr;
    }
    BaseClass* pObject = g_pEngine->SpawnObject(hClass, &rec);
    CSpellInst* pInst = pObject ? CSpellInst::FromHandle(pObject->m_hObject) : nullptr;
    if (!pInst)
        return nullptr;
    if (!pInst->Setup(sTalent, hCaster, hCaster, hTarget, &vTargetPoint, false)) {
        pInst->Remove();
        return nullptr;
    }
    pInst->NextPhase(0);
    return pInst->IsRemoved() ? nullptr : pInst;
}

void RemovePlayerSummons()
{
    if (!g_pEngine)
        return;
    const ClassHandle hPlayer = g_pEngine->FindClass("CPlayer");
    for (CAIList::Node* p = s_AIList.First(); p;) {
        CAIList::Node* pNext = p->m_pNext;  // the character may go now
        CAIBase* pAI = p->m_Value;
        const ObjHandle hSummoner = pAI ? pAI->m_hSummoner.m_hTarget : 0;
        if (hPlayer && hSummoner &&
            g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hSummoner), hPlayer)) {
            g_pEngine->SetObjFlags(pAI->m_hObject, 0);
            g_pEngine->DeleteObject(pAI->m_hObject);
        }
        p = pNext;
    }
}

void RemoveSpellObject(ObjHandle hObject)
{
    EngineServer* e = g_pEngine;
    if (!e || !hObject)
        return;
    auto removeObject = [e](ObjHandle h) {
        if (!h)
            return;
        e->SetObjFlags(h, 0);
        e->DeleteObject(h);
    };
    // The class tests are made one after another: an object may match more
    // than one of them.
    if (const CEnvTile* pTile = CEnvTile::FromHandle(hObject))
        removeObject(CEnvEffect::FromHandle(pTile->m_hArea) ? pTile->m_hArea : 0);
    if (CEnvEffect::FromHandle(hObject))
        removeObject(hObject);
    if (const CSpellInst* pInst = CSpellInst::FromHandle(hObject);
        pInst && pInst->m_hEnvEffect.m_hTarget)
        removeObject(hObject);
}
