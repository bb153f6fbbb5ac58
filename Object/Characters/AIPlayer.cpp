#include "Characters/AIPlayer.h"

#include "AI/AIBaseTasks.h"
#include "AI/AIBrain.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"

#include <cstring>

namespace {

constexpr int32_t kPlayerProxyId = 12;
constexpr char kPlayerProxySet[] = "AIPlayer";
// What a hostile toucher loses while the proxy walks a path.
constexpr uint32_t kRemovedTouchFlags = OBJFLAG_GRAVITY | OBJFLAG_WORLDSOLID | OBJFLAG_OBJECTSOLID;

// Copies a file name into a create record's field when it fits whole -> 0
// (the field unchanged) when it does not.
bool CopyWholeName(char (&sDest)[128], const char* sName)
{
    if (strnlen(sName, kAIModelNameChars + 1) > kAIModelNameChars)
        return false;
    CopyRecordText(sDest, sName);
    return true;
}

}  // namespace

BEGIN_PROPERTIES(CAIPlayer)
PropGroup("Properties", 0), PropString("ModelName", "models\\characters\\cain_1.abc"),
    PropString("SkinName", ""), PropString("Attributes", ""),
    END_PROPERTIES REGISTER_CLASS(CAIPlayer, CAIBase, CLASSFLAG_BIT3, nullptr, nullptr)

        CAIPlayer::CAIPlayer()
    : m_bSetStartAnim(1),
      m_nFramesSeen(0)
{
    m_sAttributeSet = kPlayerProxySet;
    m_nCharacterId = kPlayerProxyId;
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
    m_sAttributeSet = kPlayerProxySet;
    m_nCharacterId = kPlayerProxyId;
    CPlayer* pPlayer = GetFirstPlayer();
    if (!pRecord || !pPlayer || !g_pEngine)
        return;
    char sModel[256] = "";
    char sSkin[256] = "";
    g_pEngine->GetModelFiles(pPlayer->m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
    // A cut name would name a file that does not exist.
    CopyWholeName(pRecord->m_sFilename, sModel);
    CopyWholeName(pRecord->m_sSkinName, sSkin);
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
        m_bInvulnerable = 1;
        m_Damage.SetInvulnerable(true);
        m_bAutoFace = 0;
        return nResult;
    }
    case ENGMSG_TOUCHNOTIFY: {
        const uint32_t nResult = CAIPlayerBase::OnEngineMessage(msgId, pData, fData);
        if (CurrentTaskType() == AITASK_FOLLOWPATH)
            RemoveHostileToucher(EngineDataToHandle(pData));
        return nResult;
    }
    default: return CAIPlayerBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CAIPlayer::RemoveHostileToucher(ObjHandle hToucher)
{
    CAIBase* pToucher = CAIBase::FromHandle(hToucher);
    if (!pToucher || pToucher->m_nAlignment != ALIGNMENT_EVIL || !g_pEngine)
        return;
    g_pEngine->SetObjFlags(hToucher, g_pEngine->GetObjFlags(hToucher) & ~kRemovedTouchFlags);
    pToucher->m_Damage.SetHealth(0.0f, 0, false);
}

int CAIPlayer::CreateBrain()
{
    delete m_pBrain;
    m_pBrain = nullptr;
    return 1;
}

const char* CAIPlayer::GetIdleAnim()
{
    if (!m_sIdleAnim.IsEmpty())
        return m_sIdleAnim;
    return m_hWeapon.m_hTarget ? "GunPoint" : "Idle";
}

const char* CAIPlayer::GetWalkAnim()
{
    if (!m_sWalkAnim.IsEmpty())
        return m_sWalkAnim;
    const bool bGun = m_hWeapon.m_hTarget != 0;
    if (m_bRun)
        return bGun ? "RunGun" : "Run";
    return bGun ? "WalkGun" : "Walk";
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
        SetAnimation(m_hWeapon.m_hTarget ? "GunPoint" : "Idle", true, 1.0f);
    }
}
