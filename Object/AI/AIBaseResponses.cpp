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
#include "AI/AIActionTasks.h"
#include "AI/AIBaseTasks.h"
#include "Talents/SpellInst.h"

#include <ButeMgr.h>

#include <runtime/CrtRandom.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <cstring>
#include <string>
#include <vector>
#include <runtime/PlainText.h>

namespace {

// The last sound index drawn by any character.
int s_nLastSoundIndex = 0;

// Bytes of the model file name buffer.
constexpr uint32_t kModelFileChars = 260;

}  // namespace

uint32_t CAIBase::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (!IsMultiplayer() && m_nAlignment == ALIGNMENT_GOOD && !m_hSummoner.m_hTarget && hSender) {
        if (const CWeapon* pWeapon = CWeapon::FromHandle(hSender)) {
            const ObjHandle hOwner = pWeapon->m_Owner.m_hTarget;
            if (hOwner && ObjectDerivesFrom(hOwner, "CPlayer"))
                SendTriggerText(this, hOwner, "MissionFailed Innocent");
        }
    }
    switch (msgId) {
    case OBJMSG_WATCHSTATS:
        if (hSender && ObjectDerivesFrom(hSender, "CPlayer")) {
            AddStatWatcher(hSender);
            SendHealthTo(hSender, 0, ACTORHEALTH_HEALTH | ACTORHEALTH_MAXHEALTH);
        }
        break;
    case OBJMSG_TALKTO:
        if (hSender && g_pEngine && g_pEngine->ObjectOf(hSender) && !RespondTalk(hSender)) {
            const CString sLine = GetTalkSound();
            SpeakLine(sLine);
        }
        break;
    case OBJMSG_KILLED:
        // No damage or death before the character's second update has ended.
        return m_nDamageGrace > 0 ? 0 : OnKilled(hSender, msgId, hRead);
    case OBJMSG_ALTERHEALTH:
    case OBJMSG_CONTINUOUSDAMAGE:
        return m_nDamageGrace > 0 ? 0 : OnAlterHealth(hSender, msgId, hRead);
    case OBJMSG_ALTERKESMIR:
    case OBJMSG_CONTINUOUSKESMIR: return OnAlterKesmir(hSender, msgId, hRead);
    case OBJMSG_TRIGGER:
        if (g_pEngine && hRead) {
            char sText[1024];
            g_pEngine->ReadString(hRead, sText, sizeof sText);
            RewindMessage(msgId, hRead);
            if (sText[0])
                OnTriggerString(sText, hSender);
        }
        break;
    case OBJMSG_PLAYERINTERACT: OnPlayerInteract(hSender, hRead); break;
    case OBJMSG_MOTIONEFFECT:
    case OBJMSG_SHIELDBREAK:
    case OBJMSG_SPELLPUSHED: CheckMissionFailedInnocent(hSender); break;
    case OBJMSG_MINDSEYE: OnMindsEye(hSender); break;
    case OBJMSG_DISPEL:
        if (m_bSummoned) {
            m_Damage.SetNotify(false);
            m_Damage.SetHealth(0.0f, 0, false);
        }
        break;
    case OBJMSG_ACCELERATE: OnPushed(hSender, hRead); break;
    case OBJMSG_COUNTERACTALL:
        if (CurrentTaskType() == AITASK_CAST) {
            if (CSpellInst* pInst = CSpellInst::FromHandle(m_CastingSpell.m_hTarget)) {
                pInst->OnRemove();
                pInst->Remove();
            }
            m_CastingSpell.Unlink();
            StartTask(AITASK_IDLE, nullptr, 0);
        }
        break;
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
    case OBJMSG_PLAYDIALOGUE: OnPlayDialogue(hRead); break;
    case OBJMSG_DIALOGUEDONE: m_bDialogueDone = 1; break;
    case OBJMSG_SPELLNOTICE:
        if (g_pEngine && hRead) {
            const float fValue = g_pEngine->ReadFloat(hRead);
            RewindMessage(msgId, hRead);
            if (fValue < 0.0f)
                CheckMissionFailedInnocent(hSender);
        }
        break;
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
        SetScaledHealth(fFactor);
        m_fPunchDamage = GetAttributeFloat("PunchDamage", 5.0f) * 1.3333334f;
    }
    if (!hSummoner)
        return;
    m_hSummoner.Link(m_hObject, hSummoner);
    m_bSummoned = 1;
    SetMood(AIMOOD_WANDER);
    if (CActor* pActor = CActor::FromHandle(hSummoner)) {
        SetAlliance(pActor, 1);
        SetAlignment(IsMultiplayer() ? ALIGNMENT_EVIL : pActor->m_nAlignment);
    }
    m_LifeTimer.Start(GetAttributeFloat("Lifespan", 30.0f));
}

// ---------------------------------------------------------------------------
// Animation request

int CAIBase::SetAnimation(const char* sAnim, int bLoop, float fValue)
{
    if (!g_pEngine || !sAnim)
        return 0;
    Vector vHead, vPos;
    Rotation rHead;
    m_vEyeOffset = Vector{};
    if (g_pEngine->GetNodePlacement(m_hObject, "Head", &vHead, &rHead)) {
        g_pEngine->GetPosition(m_hObject, &vPos);
        m_vEyeOffset = VecSub(vHead, vPos);
    }
    if (g_pEngine->FindAnimation(m_hObject, sAnim) < 0)
        return 0;
    m_sCurAnim = sAnim;
    m_bCurAnimLoop = bLoop ? 1 : 0;
    m_fCurAnimValue = fValue;
    return 1;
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
    ForEachAIStatement(m_sAccessories, [](const CWordList& words) {
        if (words.m_nWords >= 2) {
            g_pEngine->PreloadFile(0, words.m_Words[0], 1);
            g_pEngine->PreloadFile(2, words.m_Words[1], 1);
        }
        return true;
    });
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
    // The statement's words, copied: the splitter's record is reused.
    std::vector<std::string> chosen;
    int nStatement = 0;
    ForEachAIStatement(sText, [&](const CWordList& words) {
        if (++nStatement < nIndex)
            return true;
        chosen.assign(words.m_Words, words.m_Words + words.m_nWords);
        return false;
    });
    if (chosen.empty())
        return 0;
    const bool bDefault = crt::CompareNoCase(chosen[0].c_str(), "default") == 0;
    if (bDefault)
        chosen.erase(chosen.begin());
    if (chosen.size() == 1) {
        const float fAdvance =
            g_bSubtitles ? g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f) : 0.0f;
        PlayDialogueString(chosen[0].c_str(), nullptr, false, 0, nullptr, nullptr, nullptr, 0,
                           fAdvance);
    } else if (chosen.size() == 2) {
        SendTriggerTextByName(this, chosen[0].c_str(), chosen[1].c_str());
    } else {
        return 0;
    }
    return bDefault ? 0 : 1;
}

int CAIBase::RespondSpot()
{
    return SendResponse(m_nResponseIndex[AIRESPONSE_SPOT], m_sResponses[AIRESPONSE_SPOT]);
}

// ---------------------------------------------------------------------------
// Damage, death and the player's interactions

namespace {

// The longest script text a line queues for itself.
constexpr size_t kMaxScriptText = 1024;
// The dialogue a mind read speaks when the character has no "mindseye" sound.
constexpr int32_t kMindReadDialogue = 15044;
// Held-item kinds of the player's interactions.
constexpr uint16_t kInteractGun = 4;
constexpr uint16_t kInteractBadge = 5;

// The words of the nIndex-th statement of a text (1 = first) -> false when
// the text has fewer statements.
bool StatementWords(const char* sText, int nIndex, std::vector<std::string>* pWords)
{
    pWords->clear();
    int nStatement = 0;
    bool bFound = false;
    ForEachAIStatement(sText, [&](const CWordList& words) {
        if (++nStatement < nIndex)
            return true;
        pWords->assign(words.m_Words, words.m_Words + words.m_nWords);
        bFound = true;
        return false;
    });
    return bFound;
}

}  // namespace

bool CAIBase::TakesClientMessage(uint8_t nId) const
{
    return nId == OBJMSG_WATCHSTATS || nId == OBJMSG_TALKTO || CActor::TakesClientMessage(nId);
}

// The amount of a health or Kesmir message, read after CActor's handling;
// a loss from an innocent's attacker fails the player's mission.
float CAIBase::AfterActorAlter(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    CActor::OnObjectMessage(hSender, msgId, hRead);
    float fAmount = 0.0f;
    if (g_pEngine && hRead) {
        RewindMessage(msgId, hRead);
        fAmount = g_pEngine->ReadFloat(hRead);
        RewindMessage(msgId, hRead);
    }
    if (fAmount < 0.0f)
        CheckMissionFailedInnocent(hSender);
    return fAmount;
}

void CAIBase::MarkHitBy(ObjHandle hSender)
{
    SetKiller(hSender);
    if (m_Killer.m_hTarget) {
        m_bWasHit = 1;
        m_HitTimer.Start(0.0f);
    }
}

uint32_t CAIBase::OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    const float fAmount = AfterActorAlter(hSender, msgId, hRead);
    if (m_Damage.IsInvulnerable())
        return 1;
    if (m_Damage.IsDead() || !(fAmount < 0.0f))
        return 0;
    if (RespondDamage())
        return 1;
    MarkHitBy(hSender);
    return 0;
}

uint32_t CAIBase::OnAlterKesmir(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    const float fAmount = AfterActorAlter(hSender, msgId, hRead);
    if (m_Damage.IsInvulnerable())
        return 1;
    if (!m_Damage.IsDead() && fAmount < 0.0f)
        MarkHitBy(hSender);
    return 0;
}

uint32_t CAIBase::OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    CActor::OnObjectMessage(hSender, msgId, hRead);
    if (RespondDeath())
        return 1;
    ObjHandle hKiller = 0;
    if (g_pEngine && hRead) {
        RewindMessage(msgId, hRead);
        hKiller = g_pEngine->ReadObject(hRead);
        RewindMessage(msgId, hRead);
    }
    EndNextTask();
    const AITaskDeathParams params{nullptr,
                                   hKiller && CSpellInst::FromHandle(hKiller) != nullptr ? 1 : 0};
    StartTask(AITASK_DEATH, &params, 0);
    return 1;
}

void CAIBase::OnPlayerInteract(ObjHandle hSender, MessageHandle hRead)
{
    if (!g_pEngine || !hRead || !hSender || !ObjectDerivesFrom(hSender, "CPlayer"))
        return;
    const uint16_t nKind = g_pEngine->ReadWord(hRead);
    RewindMessage(OBJMSG_PLAYERINTERACT, hRead);
    if (nKind == kInteractBadge && !RespondBadge(hSender)) {
        const CString sLine = GetBadgeSound();
        SpeakLine(sLine);
    } else if (nKind == kInteractGun && !ReactToGun(hSender)) {
        const CString sLine = GetGunSound();
        SpeakLine(sLine);
    }
}

void CAIBase::OnMindsEye(ObjHandle hSender)
{
    if (IsMultiplayer())
        return;
    const CSpellInst* pInst = hSender ? CSpellInst::FromHandle(hSender) : nullptr;
    const ObjHandle hCaster = pInst ? pInst->m_hCaster.m_hTarget : 0;
    if (!hCaster || !ObjectDerivesFrom(hCaster, "CPlayer") || RespondMindRead())
        return;
    const CString sLine = GetMindsEyeSound();
    if (!sLine.IsEmpty())
        SpeakLine(sLine);
    else
        PlayDialogueById(kMindReadDialogue, nullptr, false, 0, nullptr, nullptr, nullptr, 0,
                         LineAdvanceTime());
}

void CAIBase::OnPushed(ObjHandle hSender, MessageHandle hRead)
{
    CheckMissionFailedInnocent(hSender);
    if (!g_pEngine || !hRead || m_Damage.IsInvulnerable() || m_bStrictPath)
        return;
    const CSpellInst* pInst = hSender ? CSpellInst::FromHandle(hSender) : nullptr;
    if (pInst && (pInst->GetSpellBits() & 0x3000000u) != 0 && m_Damage.GetProtectTotem() == 9)
        return;
    Vector vVelocity{};
    g_pEngine->ReadVector(hRead, &vVelocity);
    RewindMessage(OBJMSG_ACCELERATE, hRead);
    // The engine sums the frame's pushes; the brain's knock-back reads them
    // back (GetVector13C) as the slide to give.
    g_pEngine->AddDeliveredPush(m_hObject, vVelocity);
    if (m_pBrain)
        m_pBrain->BeginKnockBack(&vVelocity);
}

void CAIBase::OnPlayDialogue(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return;
    const int32_t nId = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    const uint8_t nFlag = g_pEngine->ReadByte(hRead);
    char sAnim[256];
    g_pEngine->ReadString(hRead, sAnim, sizeof sAnim);
    const float fAdvance = g_pEngine->ReadFloat(hRead);
    RewindMessage(OBJMSG_PLAYDIALOGUE, hRead);
    PlayDialogue(nId, nFlag != 0, fAdvance);
    if (!m_bMindReadDialogue && m_bTalkAnim) {
        if (m_bAutoFace && m_pCurTask && CurrentTaskType() == AITASK_PLAYDIALOGUE) {
            const AITaskPlayDialogueParams params{nId, nFlag, sAnim, m_bAutoFace};
            m_pCurTask->Start(this, &params);
        } else if (!std::strchr(sAnim, '"')) {
            // The animation goes in as one quoted word: a ";" or a blank in it
            // stays part of the word and runs no further command.
            char sScript[kMaxScriptText + 1];
            const int n =
                std::snprintf(sScript, sizeof sScript, "script;PlayDialogue %d %d \"%s\" %d", nId,
                              nFlag, sAnim, m_bAutoFace);
            if (n > 0 && static_cast<size_t>(n) <= kMaxScriptText)
                SendTriggerText(this, m_hObject, sScript);
        }
        m_bDialogueDone = 0;
    }
    m_bMindReadDialogue = 0;
}

// ---------------------------------------------------------------------------
// Responses

float LineAdvanceTime()
{
    return g_bSubtitles ? g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f) : 0.0f;
}

int CAIBase::SpeakLine(const char* sSound)
{
    if (!sSound || !*sSound)
        return 0;
    return PlayDialogueString(sSound, nullptr, false, 0, nullptr, nullptr, nullptr, 0,
                              LineAdvanceTime());
}

int CAIBase::RespondIdle()
{
    return SendResponse(m_nResponseIndex[AIRESPONSE_IDLE], m_sResponses[AIRESPONSE_IDLE]);
}
int CAIBase::RespondDamage()
{
    return SendResponse(m_nResponseIndex[AIRESPONSE_DAMAGE], m_sResponses[AIRESPONSE_DAMAGE]);
}
int CAIBase::RespondDeath()
{
    return SendResponse(m_nResponseIndex[AIRESPONSE_DEATH], m_sResponses[AIRESPONSE_DEATH]);
}
int CAIBase::RespondHolster()
{
    return SendResponse(m_nResponseIndex[AIRESPONSE_HOLSTER], m_sResponses[AIRESPONSE_HOLSTER]);
}
int CAIBase::RespondNonHolster()
{
    return SendResponse(m_nResponseIndex[AIRESPONSE_NONHOLSTER],
                        m_sResponses[AIRESPONSE_NONHOLSTER]);
}
int CAIBase::RespondSpell()
{
    return SendResponse(m_nResponseIndex[AIRESPONSE_SPELL], m_sResponses[AIRESPONSE_SPELL]);
}
int CAIBase::RespondMindRead()
{
    m_bMindReadDialogue = 1;
    return SendResponse(m_nResponseIndex[AIRESPONSE_MINDREAD], m_sResponses[AIRESPONSE_MINDREAD]);
}

int CAIBase::IgnoresPlayer(ObjHandle hPlayer)
{
    if (!m_pBrain || m_pBrain->m_nMood == AIMOOD_IDLE)
        return 0;
    return m_nAlignment == ALIGNMENT_EVIL || IsEnemy(CActor::FromHandle(hPlayer)) ? 1 : 0;
}

int CAIBase::RespondBadge(ObjHandle hPlayer)
{
    if (IgnoresPlayer(hPlayer))
        return 1;
    return SendResponse(m_nResponseIndex[AIRESPONSE_BADGE], m_sResponses[AIRESPONSE_BADGE]);
}

int CAIBase::RespondTalk(ObjHandle hPlayer)
{
    if (IgnoresPlayer(hPlayer))
        return 1;
    if (RespondClueItem(hPlayer))
        return 1;
    return SendResponse(m_nResponseIndex[AIRESPONSE_TALK], m_sResponses[AIRESPONSE_TALK]);
}

int CAIBase::ReactToGun(ObjHandle hPlayer)
{
    if (IgnoresPlayer(hPlayer))
        return 1;
    const CPlayer* pFirst = GetFirstPlayer();
    if (pFirst && GunSightCheck(pFirst->m_hObject) == 0)
        return 1;
    return SendResponse(m_nResponseIndex[AIRESPONSE_GUN], m_sResponses[AIRESPONSE_GUN]);
}

int CAIBase::RespondClueItem(ObjHandle hPlayer)
{
    const int nIndex = m_nResponseIndex[AIRESPONSE_CLUEITEM];
    std::vector<std::string> words;
    if (nIndex == 0 || !StatementWords(m_sResponses[AIRESPONSE_CLUEITEM], nIndex, &words) ||
        words.empty())
        return 0;
    const bool bDefault = crt::CompareNoCase(words[0].c_str(), "default") == 0;
    if (bDefault)
        words.erase(words.begin());
    CPlayer* pPlayer = hPlayer && ObjectDerivesFrom(hPlayer, "CPlayer")
                           ? static_cast<CPlayer*>(CActor::FromHandle(hPlayer))
                           : nullptr;
    if (!pPlayer || words.empty() || std::strcmp(pPlayer->m_sClueItem, words[0].c_str()) != 0)
        return 0;
    if (m_bAutoRemoveClueItem)
        pPlayer->RemoveClueItem(words[0].c_str());
    if (words.size() == 2)
        SpeakLine(words[1].c_str());
    else if (words.size() == 3)
        SendTriggerTextByName(this, words[1].c_str(), words[2].c_str());
    return bDefault ? 0 : 1;
}
