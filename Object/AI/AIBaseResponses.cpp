// CAIBase: object messages, the summoning, responses, sound sets and the
// animation request.
#include "AI/AIBase.h"
#include "AI/AIBrain.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/Weapon.h"

#include <ButeMgr.h>

#include <runtime/CrtRandom.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The last sound index drawn by any character.
int s_nLastSoundIndex = 0;

// Bytes of the model file name buffer.
constexpr uint32_t kModelFileChars = 260;

}  // namespace

uint32_t CAIBase::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (GameServices().IsSinglePlayer() && m_nAlignment == ALIGNMENT_GOOD &&
        !m_hSummoner.m_hTarget && hSender) {
        if (const CWeapon* pWeapon = CWeapon::FromHandle(hSender)) {
            const ObjHandle hOwner = pWeapon->m_Owner.m_hTarget;
            if (hOwner && ObjectDerivesFrom(hOwner, "CPlayer"))
                SendTriggerText(this, hOwner, "MissionFailed Innocent");
        }
    }
    switch (msgId) {
    case OBJMSG_KILLED:
    case OBJMSG_ALTERHEALTH:
    case OBJMSG_CONTINUOUSDAMAGE:
        // No damage or death before the character's second update has ended.
        if (m_nDamageGrace > 0)
            return 0;
        if (msgId != OBJMSG_KILLED && g_pEngine) {
            const float fAmount = g_pEngine->ReadFloat(hRead);
            RewindMessage(msgId, hRead);
            if (fAmount < 0.0f)
                CheckMissionFailedInnocent(hSender);
        }
        break;
    case OBJMSG_TRIGGER:
        if (g_pEngine && hRead) {
            char sText[1024];
            g_pEngine->ReadString(hRead, sText, sizeof sText);
            RewindMessage(msgId, hRead);
            if (sText[0])
                OnTriggerString(sText, hSender);
        }
        break;
    case OBJMSG_MOTIONEFFECT:
    case OBJMSG_SHIELDBREAK:
    case OBJMSG_SPELLPUSHED: CheckMissionFailedInnocent(hSender); break;
    case OBJMSG_SUMMONED: OnSummoned(hSender, hRead); break;
    case OBJMSG_SUMMONTARGET:
        if (g_pEngine && hRead) {
            if (const ObjHandle hTarget = g_pEngine->ReadObject(hRead))
                m_hTarget.Link(m_hObject, hTarget);
            RewindMessage(msgId, hRead);
        }
        break;
    case OBJMSG_CLONESCREATED:
        if (hSender && hSender == m_hTarget.m_hTarget)
            SetTarget(0, 0);
        break;
    case OBJMSG_DIALOGUEDONE: m_bDialogueDone = 1; break;
    default: break;
    }
    return CActor::OnObjectMessage(hSender, msgId, hRead);
}

void CAIBase::OnSummoned(ObjHandle /*hSender*/, MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return;
    const ObjHandle hSummoner = g_pEngine->ReadObject(hRead);
    const ObjHandle hOwner = g_pEngine->ReadObject(hRead);
    g_pEngine->ReadByte(hRead);  // summoned by a binding talent (not kept yet)
    RewindMessage(OBJMSG_SUMMONED, hRead);

    if (hOwner && ObjectDerivesFrom(hOwner, "CPlayer")) {
        m_bSummonedByPlayer = 1;
        // Scaled as on the hardest level, whatever the game's level.
        const float fFactor = g_ServerButes.GetFloat("Difficulty", "Level2", 1.0f);
        const int32_t nMax = AIScaledInt(GetAttributeFloat("MaxHealth", 100.0f), fFactor);
        if (nMax > 0)
            m_Damage.SetMaxHealth(static_cast<float>(nMax));
        const int32_t nHealth = AIScaledInt(GetAttributeFloat("Health", 100.0f), fFactor);
        m_Damage.SetHealth(static_cast<float>(nHealth), 0, false);
        m_fPunchDamage = GetAttributeFloat("PunchDamage", 5.0f) * 1.3333334f;
    }
    if (!hSummoner)
        return;
    m_hSummoner.Link(m_hObject, hSummoner);
    m_bSummoned = 1;
    SetMood(AIMOOD_WANDER);
    if (CActor* pActor = CActor::FromHandle(hSummoner)) {
        SetAlliance(pActor, 1);
        SetAlignment(GameServices().IsSinglePlayer() ? pActor->m_nAlignment : ALIGNMENT_EVIL);
    }
    m_LifeTimer.Start(GetAttributeFloat("Lifespan", 30.0f));
}

int CAIBase::ChooseAttackMode()
{
    return 0;
}

int CAIBase::ReactToGun(ObjHandle /*hPlayer*/)
{
    if (m_pBrain && m_pBrain->m_nMood != AIMOOD_IDLE && m_nAlignment == ALIGNMENT_EVIL)
        return 1;
    const CPlayer* pFirst = GetFirstPlayer();
    if (pFirst && GunSightCheck(pFirst->m_hObject) == 0)
        return 1;
    return SendResponse(m_nResponseIndex[AIRESPONSE_GUN], m_sResponses[AIRESPONSE_GUN]);
}

// ---------------------------------------------------------------------------
// Animation request

void CAIBase::SetAnimation(const char* sAnim, int bLoop, float fValue)
{
    if (!g_pEngine || !sAnim)
        return;
    Vector vHead, vPos;
    Rotation rHead;
    m_vEyeOffset = Vector{};
    if (g_pEngine->GetNodePlacement(m_hObject, "Head", &vHead, &rHead)) {
        g_pEngine->GetPosition(m_hObject, &vPos);
        m_vEyeOffset = VecSub(vHead, vPos);
    }
    if (g_pEngine->FindAnimation(m_hObject, sAnim) < 0)
        return;
    m_sCurAnim = sAnim;
    m_bCurAnimLoop = bLoop ? 1 : 0;
    m_fCurAnimValue = fValue;
}

// ---------------------------------------------------------------------------
// Sound sets

CString CAIBase::GetModelBaseName()
{
    if (!g_pEngine)
        return CString();
    char sModel[kModelFileChars] = "";
    char sSkin[kModelFileChars] = "";
    g_pEngine->GetModelFiles(m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
    const char* pStart = sModel;
    for (const char* p = sModel; *p; ++p)
        if (*p == '\\' || *p == '/')
            pStart = p + 1;
    CString sBase(pStart);
    const char* pDot = std::strrchr(pStart, '.');
    if (pDot)
        sBase = CString(pStart).Left(static_cast<int>(pDot - pStart));
    return sBase;
}

int CAIBase::GetSoundSet(const char* sSet, CWordList* pWords, int bDirect)
{
    if (!g_pEngine || !sSet || !pWords)
        return 0;
    pWords->m_nWords = 0;
    CString sSection = GetModelBaseName();
    if (!bDirect) {
        if (!g_AIButes.Exist(sSection, "Sounds"))
            return 0;
        sSection = g_AIButes.GetString(sSection, "Sounds", CString());
    }
    if (sSection.IsEmpty() || !g_AIButes.Exist(sSection, sSet))
        return 0;
    static thread_local CString s_sValue;
    s_sValue = g_AIButes.GetString(sSection, sSet, CString());
    WordListBegin(pWords, s_sValue);
    if (g_pEngine->Utility()->SplitWords(pWords) != SPLIT_OK)
        pWords->m_nWords = 0;
    return pWords->m_nWords > 0 ? 1 : 0;
}

CString CAIBase::GetRandomSound(const char* sSet, int bDirect)
{
    CWordList words;
    if (!GetSoundSet(sSet, &words, bDirect))
        return CString();
    const int n = words.m_nWords;
    int nIndex = 0;
    if (n >= 2)
        nIndex = (crt::Rand() % (n - 1) + s_nLastSoundIndex % n + 1) % n;
    s_nLastSoundIndex = nIndex;
    return CString(words.m_Words[nIndex]);
}

CString CAIBase::GetTalkSound()
{
    return GetRandomSound("talk", 1);
}
CString CAIBase::GetBadgeSound()
{
    return GetRandomSound("badge", 1);
}
CString CAIBase::GetGunSound()
{
    return GetRandomSound("gun", 1);
}
CString CAIBase::GetMindsEyeSound()
{
    return GetRandomSound("mindseye", 1);
}
CString CAIBase::GetDeathSound()
{
    return GetRandomSound("death", 1);
}
CString CAIBase::GetHolsterSound()
{
    return GetRandomSound("holster", 1);
}
CString CAIBase::GetMercySound()
{
    return GetRandomSound("mercy", 1);
}
CString CAIBase::GetNonHolsterSound()
{
    return GetRandomSound("nonholster", 1);
}
CString CAIBase::GetPainSound()
{
    return GetRandomSound("pain", 1);
}
CString CAIBase::GetSpotSound()
{
    return GetRandomSound("spot", 1);
}
CString CAIBase::GetTauntSound()
{
    return GetRandomSound("taunt", 1);
}
CString CAIBase::GetTalentWarningSound()
{
    return GetRandomSound("talentwarning", 1);
}
CString CAIBase::GetTalentFailSound()
{
    return GetRandomSound("talentfail", 1);
}
CString CAIBase::GetGunFailSound()
{
    return GetRandomSound("gunfail", 1);
}

void CAIBase::PreloadResources()
{
    if (!g_pEngine)
        return;
    if (!m_sAccessories.IsEmpty()) {
        CWordList words;
        WordListBegin(&words, m_sAccessories);
        for (;;) {
            const uint32_t nResult = g_pEngine->Utility()->SplitWords(&words);
            if (nResult == SPLIT_END)
                break;
            if (nResult == SPLIT_OK && words.m_nWords >= 2) {
                g_pEngine->PreloadFile(0, words.m_Words[0], 1);
                g_pEngine->PreloadFile(2, words.m_Words[1], 1);
            }
            if (!words.m_pInput || !*words.m_pInput)
                break;
        }
    }
    for (const char* sSet : {"death", "pain", "taunt", "run", "spot", "idle"}) {
        CWordList words;
        if (GetSoundSet(sSet, &words, 0))
            for (int i = 0; i < words.m_nWords; ++i)
                g_pEngine->PreloadFile(3, words.m_Words[i], 1);
    }
}

// ---------------------------------------------------------------------------
// Responses

int CAIBase::SendResponse(int nIndex, const char* sText)
{
    if (nIndex <= 0 || !sText || !*sText || !g_pEngine)
        return 0;
    CWordList words;
    WordListBegin(&words, sText);
    int nStatement = 0;
    for (;;) {
        const uint32_t nResult = g_pEngine->Utility()->SplitWords(&words);
        if (nResult == SPLIT_END)
            return 0;
        if (nResult == SPLIT_OK && ++nStatement == nIndex)
            break;
        if (!words.m_pInput || !*words.m_pInput)
            return 0;
    }
    const char* const* ppWords = words.m_Words;
    int nWords = words.m_nWords;
    bool bDefault = false;
    if (nWords > 0 && strcasecmp(ppWords[0], "default") == 0) {
        bDefault = true;
        ++ppWords;
        --nWords;
    }
    if (nWords == 1) {
        const float fAdvance =
            g_bSubtitles ? g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f) : 0.0f;
        PlayDialogueString(ppWords[0], nullptr, false, 0, nullptr, nullptr, nullptr, 0, fAdvance);
    } else if (nWords == 2) {
        SendTriggerTextByName(this, ppWords[0], ppWords[1]);
    } else {
        return 0;
    }
    return bDefault ? 0 : 1;
}

int CAIBase::RespondSpot()
{
    return SendResponse(m_nResponseIndex[AIRESPONSE_SPOT], m_sResponses[AIRESPONSE_SPOT]);
}
