#include "AI/AIBase.h"

#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/Spawner.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"

constinit CAIList s_AIList;

NO_PROPERTIES(CAIBase)
REGISTER_CLASS(CAIBase, CActor, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

namespace {

// The spawner's "CanBeAttacked" goes to the AI characters it creates.
void SetSpawnedCanBeAttacked(ObjHandle hObject, bool bCanBeAttacked)
{
    if (CAIBase* pAI = CAIBase::FromHandle(hObject))
        pAI->m_bCanBeAttacked = bCanBeAttacked ? 1 : 0;
}

[[maybe_unused]] const bool s_bSpawnerHook =
    (g_pfnSpawnerSetCanBeAttacked = &SetSpawnedCanBeAttacked, true);

}  // namespace

CAIBase::CAIBase()
    : m_bCanBeAttacked(1),
      m_nPlayerContact(0),
      m_pAINode(nullptr)
{
    if (s_AIList.AddTail(this))
        m_pAINode = s_AIList.Last();
}

CAIBase::~CAIBase()
{
    if (m_pAINode)
        s_AIList.Remove(m_pAINode);
    m_pAINode = nullptr;
}

CAIBase* CAIBase::FromHandle(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return nullptr;
    const ClassHandle hClass = g_pEngine->FindClass("CAIBase");
    if (!hClass || !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hClass))
        return nullptr;
    return static_cast<CAIBase*>(static_cast<CQelBase*>(g_pEngine->ObjectOf(hObject)));
}

uint32_t CAIBase::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_SUMMONED && hRead && g_pEngine) {
        // Payload: object summoner, object owner, byte binding-self flag.
        m_hSummoner.Link(m_hObject, g_pEngine->ReadObject(hRead));
        RewindMessage(msgId, hRead);
    }
    return CActor::OnObjectMessage(hSender, msgId, hRead);
}

void CAIBase::CheckMissionFailedInnocent(ObjHandle hDamager)
{
    if (!g_pEngine || !hDamager || !GameServices().IsSinglePlayer())
        return;
    const ActorDialogueHooks& hooks = g_ActorDialogueHooks;
    if (hooks.m_pfnFirstPlayerIsAlternate && hooks.m_pfnFirstPlayerIsAlternate())
        return;
    if (ObjectDerivesFrom(m_hObject, "CAIPlayer") || m_nAlignment != ALIGNMENT_GOOD ||
        m_hSummoner.m_hTarget)
        return;
    constexpr char kText[] = "MissionFailed Innocent";
    const ObjHandle hFirst = hooks.m_pfnFirstPlayer ? hooks.m_pfnFirstPlayer() : 0;
    if (const CSpellInst* pTalent = SpellInstBehind(hDamager, true)) {
        const ObjHandle hCaster = pTalent->m_hCaster.m_hTarget;
        if (hCaster && ObjectDerivesFrom(hCaster, "CPlayer")) {
            SendTriggerText(this, hCaster, kText);
            return;
        }
        if (const CActor* pFirst = CActor::FromHandle(hFirst);
            pFirst && hCaster &&
            (hCaster == pFirst->m_SummonedCreature1.m_hTarget ||
             hCaster == pFirst->m_SummonedCreature2.m_hTarget))
            SendTriggerText(this, hFirst, kText);
        return;
    }
    if (hFirst && hDamager == hFirst)
        SendTriggerText(this, hFirst, kText);
}
