#include "Characters/AIPlayer.h"

#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"

BEGIN_PROPERTIES(CAIPlayer)
PropGroup("Properties", 0), PropString("ModelName", "models\\characters\\cain_1.abc"),
    PropString("SkinName", ""), PropString("Attributes", ""),
    END_PROPERTIES REGISTER_CLASS(CAIPlayer, CAIBase, CLASSFLAG_BIT3, nullptr, nullptr)

        CAIPlayer::CAIPlayer()
    : m_bSetStartAnim(1),
      m_nFramesSeen(0)
{
}

CAIPlayer::~CAIPlayer() = default;

CAIPlayer* CAIPlayer::FromHandle(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return nullptr;
    const ClassHandle hClass = g_pEngine->FindClass("CAIPlayer");
    if (!hClass || !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hClass))
        return nullptr;
    return static_cast<CAIPlayer*>(g_pEngine->ObjectOf(hObject));
}

void CAIPlayer::CopyPlayerLook(CObjectCreateRecord* pRecord)
{
    SetAlignment(ALIGNMENT_GOOD);
    CPlayer* pPlayer = GetFirstPlayer();
    if (!pRecord || !pPlayer || !g_pEngine)
        return;
    char sModel[256] = "";
    char sSkin[256] = "";
    g_pEngine->GetModelFiles(pPlayer->m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
    CopyRecordText(pRecord->m_sFilename, sModel);
    CopyRecordText(pRecord->m_sSkinName, sSkin);
}

uint32_t CAIPlayer::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CAIPlayerBase::OnEngineMessage(msgId, pData, fData);
        CopyPlayerLook(static_cast<CObjectCreateRecord*>(pData));
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CAIPlayerBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f)
            SetAlignment(ALIGNMENT_GOOD);
        if (g_pEngine)
            g_pEngine->SetRenderFlags(m_hObject,
                                      g_pEngine->GetRenderFlags(m_hObject) & ~RENDERFLAG_BIT0);
        m_Damage.SetInvulnerable(true);
        return nResult;
    }
    default: return CAIPlayerBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CAIPlayer::Update()
{
    if (g_pEngine)
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    // A held proxy does nothing at all.
    if (IsHeld())
        return;
    CAIPlayerBase::Update();
    if (m_nFramesSeen == 0) {
        m_nFramesSeen = 1;
    } else if (m_bSetStartAnim) {
        m_bSetStartAnim = 0;
        SetAnimation("Idle", true, 1.0f);
    }
}
