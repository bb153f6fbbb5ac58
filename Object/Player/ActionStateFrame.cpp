#include "Player/ActionStateFrame.h"

#include "Actors/Damage.h"
#include "Framework/BaseClass.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SettingReads.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"

#include <ButeMgr.h>

#include <cstring>

namespace {

constexpr float kItemSoundRadius = 1000.0f;
constexpr uint8_t kItemSoundPriority = 6;
constexpr const char* kHandNode = "RightHand";

}  // namespace

void CopyStateKey(char (&sDest)[kStateKeySize], const char* sSource)
{
    const size_t n = sSource ? strnlen(sSource, kStateKeySize - 1) : 0;
    if (n)
        std::memcpy(sDest, sSource, n);
    sDest[n] = '\0';
}

bool PlayerAnimationDone(const CPlayer* pPlayer)
{
    return pPlayer && g_pEngine && (g_pEngine->AnimationStatus(pPlayer->m_hObject) & 1u) != 0;
}

bool TakeModelKey(CPlayer* pPlayer, int nKey)
{
    if (!pPlayer || nKey < 0 || !pPlayer->m_ModelKeys.Test(static_cast<uint32_t>(nKey)))
        return false;
    pPlayer->m_ModelKeys.Clear(static_cast<uint32_t>(nKey));
    return true;
}

void RemoveHeldObject(CPlayer* pPlayer, CILink& link)
{
    if (!pPlayer || !g_pEngine || !link.m_hTarget)
        return;
    const ObjHandle hHeld = link.m_hTarget;
    if (const AttachHandle hAttach = g_pEngine->FindAttachmentOf(pPlayer->m_hObject, hHeld))
        g_pEngine->DetachObject(hAttach);
    g_pEngine->DeleteObject(hHeld);
    link.Unlink();
}

ObjHandle MakeHeldModel(CPlayer* pPlayer, CILink& link, const char* sModel, const char* sSkin,
                        const char* sSound)
{
    if (!pPlayer || !g_pEngine)
        return 0;
    // A model still in the hand would stay there for good once the link
    // points elsewhere.
    RemoveHeldObject(pPlayer, link);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_MODEL;
    rec.m_dwFlags = OBJFLAG_VISIBLE;
    CopyRecordText(rec.m_sFilename, sModel);
    CopyRecordText(rec.m_sSkinName, sSkin);
    const ClassHandle hClass = g_pEngine->FindClass("BaseClass");
    if (!hClass)
        return 0;
    const ObjHandle hModel = SpawnObjectHandle(hClass, &rec);
    if (!hModel)
        return 0;
    link.Link(pPlayer->m_hObject, hModel);
    g_pEngine->AttachObject(pPlayer->m_hObject, hModel, kHandNode, Vector{0.0f, 0.0f, 0.0f},
                            Rotation{0.0f, 0.0f, 0.0f, 1.0f}, nullptr);
    if (sSound)
        PlayItemSound(pPlayer, sSound);
    return hModel;
}

void PlayItemSound(const CPlayer* pPlayer, const char* sFile)
{
    if (pPlayer && sFile)
        PlaySoundFromObject(pPlayer->m_hObject, sFile, kItemSoundRadius, kItemSoundPriority);
}

bool PickCharacterSound(const CPlayer* pPlayer, const char* sKey, CString* pOut)
{
    *pOut = "";
    if (!pPlayer)
        return false;
    const CString sList = GetButeStringInherited(&g_ServerButes, pPlayer->m_sCharacter, sKey, "");
    return PickPainSound(sList, pOut);
}

MessageHandle BeginPlayerClientMessage(const CPlayer* pPlayer, uint8_t nId)
{
    const ClientHandle hClient = pPlayer ? pPlayer->GetClient() : 0;
    return g_pEngine && hClient ? g_pEngine->BeginClientMessage(hClient, nId) : 0;
}

void SendPlayerClientMessage(const CPlayer* pPlayer, uint8_t nId)
{
    if (const MessageHandle hMsg = BeginPlayerClientMessage(pPlayer, nId))
        g_pEngine->FinishMessage(hMsg);
}

void EndAction(CPlayerState* pState)
{
    pState->ExitState();
    pState->m_nState = ACTION_ENDED;
    pState->m_bDone = 1;
}
