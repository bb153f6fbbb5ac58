#include "AI/AIBase.h"

#include "AI/AIBaseTasks.h"
#include "AI/AIBrain.h"
#include "AI/AIRegistry.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/RealToInt.h"
#include "Framework/SettingReads.h"
#include "Framework/Spawner.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Level/Camera.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Weapon.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellInst.h"

#include <ButeMgr.h>

#include <runtime/CrtRandom.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

constinit CAIList s_AIList;

BEGIN_PROPERTIES(CAIBase)
PropGroup("Messages", PROPFLAG_GROUP1), PropString("InitialMessage", "", PROPFLAG_GROUP1),
    PropString("Idle", "", PROPFLAG_GROUP1), PropString("Spot", "", PROPFLAG_GROUP1),
    PropString("Damage", "", PROPFLAG_GROUP1), PropString("Death", "", PROPFLAG_GROUP1),
    PropString("Talk", "", PROPFLAG_GROUP1), PropString("Badge", "", PROPFLAG_GROUP1),
    PropString("Gun", "", PROPFLAG_GROUP1), PropString("Holster", "", PROPFLAG_GROUP1),
    PropString("NonHolster", "", PROPFLAG_GROUP1), PropString("MindRead", "", PROPFLAG_GROUP1),
    PropString("ClueItem", "", PROPFLAG_GROUP1), PropString("Spell", "", PROPFLAG_GROUP1),
    PropGroup("Properties", PROPFLAG_GROUP3),
    PropString("ModelName", "", PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS),
    PropString("SkinName", "", PROPFLAG_GROUP3 | PROPFLAG_FILENAME),
    PropString("Attributes", "", PROPFLAG_GROUP3), PropBool("Invulnerable", false, PROPFLAG_GROUP3),
    PropString("Accessories", "", PROPFLAG_GROUP3), PropLongInt("Headphones", 0, PROPFLAG_GROUP3),
    PropBool("CanBeAttacked", true, PROPFLAG_GROUP3),
    PropBool("AutoRemoveClueItem", true, PROPFLAG_GROUP3),
    PropBool("TalkAnim", true, PROPFLAG_GROUP3), PropBool("AutoFace", true, PROPFLAG_GROUP3),
    PropGroup("Arsenal", PROPFLAG_GROUP4), PropString("SpellDeck", "", PROPFLAG_GROUP4),
    PropLongInt("Weapon", 0, PROPFLAG_GROUP4), PropString("SpawnObject", ""),
    PropVector("SpawnObjectVel", 0, 0, 0),
    END_PROPERTIES

    REGISTER_CLASS(CAIBase, CActor, 0, nullptr, nullptr)

        namespace
{
    // The spawner's "CanBeAttacked" goes to the AI characters it creates.
    void SetSpawnedCanBeAttacked(ObjHandle hObject, bool bCanBeAttacked)
    {
        if (CAIBase* pAI = CAIBase::FromHandle(hObject))
            pAI->m_bCanBeAttacked = bCanBeAttacked ? 1 : 0;
    }

    [[maybe_unused]] const bool s_bSpawnerHook =
        (g_pfnSpawnerSetCanBeAttacked = &SetSpawnedCanBeAttacked, true);

    // Level property names of the response texts, in AIRESPONSE_* order.
    const char* const kResponseProps[AIRESPONSE_COUNT] = {
        "Idle",  "Spot", "Damage",  "Death",      "Talk",  "ClueItem",
        "Badge", "Gun",  "Holster", "NonHolster", "Spell", "MindRead"};

    // Totem words of "Invulnerability%d", by totem number.
    const char* const kTotemWords[] = {"FIRE",       "SUN",   "ILLUSION", "SCIENCE",
                                       "DEMONOLOGY", "DEATH", "STORM",    "TRUTH"};

    void CopyNameCut(char* sDest, const char* sText)
    {
        const size_t nChars = strnlen(sText, kAIModelNameChars);
        std::memcpy(sDest, sText, nChars);
        sDest[nChars] = 0;
    }

}  // namespace

void ForEachAIStatement(const char* sText, const std::function<bool(const CWordList&)>& fn)
{
    if (!g_pEngine || !sText || !*sText)
        return;
    CWordList words;
    WordListBegin(&words, sText);
    for (;;) {
        const uint32_t nResult = g_pEngine->Utility()->SplitWords(&words);
        if (nResult == SPLIT_END)
            return;
        if (nResult == SPLIT_OK && !fn(words))
            return;
        if (!words.m_pInput || !*words.m_pInput)
            return;
    }
}

// ---------------------------------------------------------------------------
// Difficulty and scaled values

int32_t AIDifficultyLevel()
{
    return g_pServerShell ? g_pServerShell->m_nDifficulty : 0;
}

float AIDifficultyFactor()
{
    char sKey[32];
    std::snprintf(sKey, sizeof sKey, "Level%d", static_cast<int>(AIDifficultyLevel()));
    const float fFactor = g_ServerButes.GetFloat("Difficulty", sKey, 1.0f);
    return fFactor == 0.0f ? 1.0f : fFactor;
}

int32_t AIScaledInt(float fValue, float fFactor)
{
    const double dValue = static_cast<double>(fValue) * static_cast<double>(fFactor);
    return RealToInt<int32_t>(dValue);
}

int32_t HeldWeaponType(const CAIBase* pAI)
{
    if (!pAI || !pAI->m_hWeapon.m_hTarget || !g_pEngine)
        return -1;
    const CWeapon* pWeapon = CWeapon::FromHandle(pAI->m_hWeapon.m_hTarget);
    return pWeapon ? pWeapon->m_nWeaponType : -1;
}

// ---------------------------------------------------------------------------
// Construction

CAIBase::CAIBase()
    : m_nScripts(0),
      m_pCurScript(nullptr),
      m_fFollowDistance(0.0f),
      m_nTargetVisibility(0),
      m_nPrevTargetVisibility(0),
      m_nSeenPlayerVisibility(0),
      m_nAttackMode(ATTACKMODE_FIST),
      m_fMaxAttackRange(0.0f),
      m_fMinAttackRange(0.0f),
      m_pCurTalent(nullptr),
      m_nResponseIndex{},
      m_nCharacterId(0),
      m_nHeadphones(0),
      m_nWeaponKind(0),
      m_nNumShots(1),
      m_bUpdatedOnce(0),
      m_bSetupPending(1),
      m_bInvulnerable(0),
      m_pBrain(nullptr),
      m_bTaskLocked(0),
      m_pCurTask(nullptr),
      m_pNextTask(nullptr),
      m_bRun(0),
      m_bWasHit(0),
      m_bCanBeAttacked(1),
      m_bAutoRemoveClueItem(1),
      m_bCanFeelPain(1),
      m_bSpotPending(1),
      m_bStrictPath(0),
      m_bIgnoreCinematics(0),
      m_bMoodLock(0),
      m_bTalentsBad(0),
      m_bGunBad(0),
      m_fSightRange(0.0f),
      m_fSightAngle(0.707f),
      m_fHearRange(0.0f),
      m_fGunSightRange(300.0f),
      m_fPunchDamage(0.0f),
      m_AIListPos(nullptr),
      m_bSummoned(0),
      m_bSummonedByPlayer(0),
      m_nCharacterFlag(0),
      m_bKeepTarget(0),
      m_nHoldCount(0),
      m_bNoRetreat(0),
      m_bCheckStillActors(0),
      m_fLookEnemiesTimeMin(0.25f),
      m_fLookEnemiesTimeMax(0.75f),
      m_fShieldTime(30.0f),
      m_fHealTime(30.0f),
      m_nEnemyLookFrame(0),
      m_nPlayerLookFrame(0),
      m_nTalentLookFrame(0),
      m_bCheckFloor(1),
      m_bCurAnimLoop(0),
      m_fCurAnimValue(0.0f),
      m_bDialogueDone(0),
      m_bMindReadDialogue(0),
      m_bAutoFace(1),
      m_bTalkAnim(1),
      m_bThinkInCinematics(0),
      m_bCinematicSeen(0),
      m_bThawDone(0),
      m_fThawDelayMin(0.0f),
      m_fThawDelayMax(0.0f),
      m_bRescan(0),
      m_nDamageGrace(2),
      m_bNoDifficultyScaling(0),
      m_nPlayerContact(0)
{
    AddAggregate(&m_Motion);
    m_Motion.SetUpright(true);
    if (s_AIList.AddTail(this))
        m_AIListPos = s_AIList.Last();
}

CAIBase::~CAIBase()
{
    if (g_pEngine && m_hWeapon.m_hTarget)
        g_pEngine->DeleteObject(m_hWeapon.m_hTarget);
    m_hWeapon.Unlink();
    RemoveAllAccessories();
    FreeLinks(m_IncomingTalents);
    FreeLinks(m_Enemies);
    FreeLinks(m_Friends);
    FreeLinks(m_Allies);
    ClearScripts();
    delete m_pCurTask;
    m_pCurTask = nullptr;
    delete m_pNextTask;
    m_pNextTask = nullptr;
    delete m_pBrain;
    m_pBrain = nullptr;
    FreeActionProfiles();
    m_Movement.m_pAI = nullptr;
    if (m_AIListPos)
        s_AIList.Remove(m_AIListPos);
    m_AIListPos = nullptr;
}

void CAIBase::FreeLinks(CILinkList& list)
{
    for (CILinkList::Position pos = list.GetHeadPosition(); pos;)
        FreeLink(list.GetNext(pos));
    list.RemoveAll();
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

bool CAIBase::InDamageGrace(ObjHandle hObject)
{
    const CAIBase* pAI = FromHandle(hObject);
    return pAI && pAI->m_nDamageGrace > 0;
}

// ---------------------------------------------------------------------------
// Engine messages

uint32_t CAIBase::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        CActor::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (fData == 1.0f || fData == 2.0f)
            ReadProps(pRecord);
        SetModelFromTable(pRecord);
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        CActor::OnEngineMessage(msgId, pData, fData);
        InitialUpdate(fData);
        if (g_pEngine)
            g_pEngine->SetRenderFlags(m_hObject, g_pEngine->GetRenderFlags(m_hObject) | 0x2u);
        return 0;
    }
    case ENGMSG_TOUCHNOTIFY:
        OnTouchNotify(EngineDataToHandle(pData));
        return CActor::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            SaveAI(hWrite);
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData);
        const MessageHandle hRead = EngineDataToHandle(pData);
        const bool bOk = !hRead || LoadAI(hRead);
        return (nResult != 0 || !bOk) ? 1 : 0;
    }
    default: return CActor::OnEngineMessage(msgId, pData, fData);
    }
}

void CAIBase::ReadProps(CObjectCreateRecord* pRecord)
{
    if (!g_pEngine)
        return;
    CPropValue value;
    auto readString = [&](const char* sName) -> const char* {
        if (g_pEngine->ReadPropAny(sName, &value) != 0 || !value.m_sString[0])
            return nullptr;
        return value.m_sString;
    };
    if (const char* s = readString("InitialMessage"))
        m_sInitialMessage = s;
    for (int i = 0; i < AIRESPONSE_COUNT; ++i)
        if (const char* s = readString(kResponseProps[i]))
            m_sResponses[i] = s;
    if (const char* s = readString("Attributes"))
        m_sAttributeSet = s;
    if (const char* s = readString("Accessories"))
        m_sAccessories = s;
    if (const char* s = readString("SpawnObject"))
        m_sSpawnObject = s;
    if (pRecord) {
        if (const char* s = readString("ModelName"))
            CopyNameCut(pRecord->m_sFilename, s);
        if (const char* s = readString("SkinName"))
            CopyNameCut(pRecord->m_sSkinName, s);
    }
    // A class may declare "Invulnerable" as something other than a flag (a
    // boss's target and text): only the flag's form is taken.
    if (g_pEngine->ReadPropAny("Invulnerable", &value) == 0 && value.m_nType == PROPTYPE_BOOL)
        m_bInvulnerable = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("Headphones", &value) == 0)
        m_nHeadphones = static_cast<uint8_t>(value.m_nLong);
    if (g_pEngine->ReadPropAny("Weapon", &value) == 0)
        m_nWeaponKind = static_cast<uint8_t>(value.m_nLong);
    if (g_pEngine->ReadPropAny("CanBeAttacked", &value) == 0)
        m_bCanBeAttacked = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("AutoRemoveClueItem", &value) == 0)
        m_bAutoRemoveClueItem = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("AutoFace", &value) == 0)
        m_bAutoFace = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("TalkAnim", &value) == 0)
        m_bTalkAnim = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("SpawnObjectVel", &value) == 0)
        m_vSpawnObjectVel = value.m_vVector;
    if (const char* s = readString("SpellDeck"))
        ParseTalentList(s);
}

void CAIBase::SetModelFromTable(CObjectCreateRecord* pRecord)
{
    if (!pRecord)
        return;
    pRecord->m_nObjectType = OBJTYPE_MODEL;
    if (const char* sModel = GetModelFileName(m_nCharacterId))
        CopyNameCut(pRecord->m_sFilename, sModel);
    if (const char* sSkin = GetSkinFileName(m_nCharacterId))
        CopyNameCut(pRecord->m_sSkinName, sSkin);
}

// ---------------------------------------------------------------------------
// Attribute reads

float CAIBase::GetAttributeFloat(const char* sKey, float fDefault)
{
    return GetButeFloatInherited(&g_AIButes, m_sAttributeSet, sKey, fDefault);
}

float CAIBase::GetAttributeLength(const char* sKey, float fDefault)
{
    return GetButeLengthInherited(&g_AIButes, m_sAttributeSet, sKey, fDefault);
}

int CAIBase::GetAttributeInt(const char* sKey, int nDefault)
{
    return GetButeIntInherited(&g_AIButes, m_sAttributeSet, sKey, nDefault);
}

CString CAIBase::GetAttributeString(const char* sKey, const char* sDefault)
{
    return GetButeStringInherited(&g_AIButes, m_sAttributeSet, sKey, sDefault);
}

bool CAIBase::HasAttribute(const char* sKey)
{
    static constexpr char kMissing[] = "\x01";
    return std::strcmp(GetAttributeString(sKey, kMissing), kMissing) != 0;
}

// ---------------------------------------------------------------------------
// First update

void CAIBase::InitialUpdate(float fData)
{
    // A restored character gets its profiles back from its saved state;
    // only a new one appends the three reaction profiles.
    // A restored character has its motion and movement state from its load,
    // which comes before this update.
    if (fData == 3.0f)
        return;
    InitActionProfiles();
    m_Motion.Init(m_hObject);
    m_Movement.Start(this, nullptr);
    if (!g_pEngine)
        return;

    float fFactor = AIDifficultyFactor();
    if (AIDifficultyLevel() >= 2)
        m_bThawDone = 1;
    if (m_bNoDifficultyScaling)
        fFactor = 1.0f;

    g_pEngine->ObjectOp10C(m_hObject, 0.0f);
    g_pEngine->ScheduleUpdate(m_hObject, 0.001f);

    SetScaledHealth(fFactor);
    m_Damage.SetInvulnerable(m_bInvulnerable != 0);

    m_fSightRange = GetAttributeLength("SightRange", 1000.0f);
    m_fSightAngle = GetAttributeFloat("SightAngle", 0.707f);
    m_fHearRange = GetAttributeLength("HearRange", 1000.0f);
    m_fWalkSpeed = GetAttributeFloat("WalkSpeed", 90.0f);
    m_fRunSpeed = GetAttributeFloat("RunSpeed", 180.0f);

    m_fPunchDamage = GetAttributeFloat("PunchDamage", 5.0f);
    if (g_pServerShell) {
        if (AIDifficultyLevel() == 0)
            m_fPunchDamage *= 0.6666667f;
        else if (AIDifficultyLevel() == 2)
            m_fPunchDamage *= 1.3333334f;
    }

    m_fLookEnemiesTimeMin = GetAttributeFloat("LookEnemiesTimeMin", 0.25f);
    m_fLookEnemiesTimeMax = GetAttributeFloat("LookEnemiesTimeMax", 0.75f);
    m_fGunSightRange = GetAttributeLength("GunSightRange", 300.0f);
    m_fShieldTime = GetAttributeFloat("ShieldTime", 30.0f);
    m_fHealTime = GetAttributeFloat("HealTime", 30.0f);
    m_fMinAttackRange = GetAttributeLength("MinAttackRange", 10.0f);
    m_fMaxAttackRange = GetAttributeLength("MaxAttackRange", 750.0f);
    m_fReflectChance = GetAttributeFloat("ReflectChance", 0.0f);
    m_fReflectPower = GetAttributeFloat("ReflectThreshold", 1.5f);
    m_fThawDelayMin = GetAttributeFloat("ThawDelayMin", 1.0f);
    m_fThawDelayMax = GetAttributeFloat("ThawDelayMax", 2.0f);

    if (!m_sAttributeSet.IsEmpty()) {
        const int nWeapon = GetAttributeInt("Weapon", -1);
        if (nWeapon >= 0)
            m_nWeaponKind = static_cast<uint8_t>(nWeapon);
        const CString sDeck = GetAttributeString("SpellDeck", "");
        if (!sDeck.IsEmpty())
            ParseTalentList(sDeck);
        const CString sFx = GetAttributeString("ClientFX", "");
        if (!sFx.IsEmpty()) {
            if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
                g_pEngine->WriteByte(hMsg, 1);
                g_pEngine->WriteDWord(hMsg, GameServices().TakeNextClientFxId());
                GameServices().WriteTableString(hMsg, sFx);
                g_pEngine->WriteDWord(hMsg, 3);
                g_pEngine->FinishMessage(hMsg);
            }
        }
    }

    AttachAccessories();

    StartTask(AITASK_NONE, nullptr, 0);
    m_nAttackMode = ATTACKMODE_FIST;
    if (!m_pBrain)
        CreateBrain();

    for (int n = 0;; ++n) {
        char sKey[32];
        std::snprintf(sKey, sizeof sKey, "Invulnerability%d", n);
        const CString sValue = GetAttributeString(sKey, "");
        if (sValue.IsEmpty())
            break;
        for (int32_t nTotem = 0; nTotem < static_cast<int32_t>(std::size(kTotemWords)); ++nTotem)
            if (std::strcmp(sValue, kTotemWords[nTotem]) == 0) {
                m_FriendlyTotems.AddTail(nTotem);
                break;
            }
    }

    if (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD)
        PreloadResources();
}

void CAIBase::SetScaledHealth(float fFactor)
{
    const int32_t nMax = AIScaledInt(GetAttributeFloat("MaxHealth", 100.0f), fFactor);
    if (nMax > 0)
        m_Damage.SetMaxHealth(static_cast<float>(nMax));
    const int32_t nHealth = AIScaledInt(GetAttributeFloat("Health", 100.0f), fFactor);
    m_Damage.SetHealth(static_cast<float>(nHealth), 0, false);
}

void CAIBase::AttachAccessories()
{
    // Statements of exactly nWords words, or of at least that many.
    auto attach = [this](const char* sText, int nWords, bool bAtLeast) {
        ForEachAIStatement(sText, [&](const CWordList& words) {
            if (words.m_nWords == nWords || (bAtLeast && words.m_nWords > nWords))
                AddAccessory(words.m_Words[0], words.m_Words[0], words.m_Words[1],
                             words.m_Words[2]);
            return true;
        });
    };
    attach(m_sAccessories, 3, false);
    if (m_nHeadphones != 0) {
        char sKey[8];
        std::snprintf(sKey, sizeof sKey, "%u", static_cast<unsigned>(m_nHeadphones));
        attach(g_AIButes.GetString("Headphones", sKey, CString()), 3, false);
    }
    const CString sBase = GetModelBaseName();
    if (!sBase.IsEmpty() && g_AIButes.Exist(sBase, "Accessories"))
        attach(g_AIButes.GetString(sBase, "Accessories", CString()), 3, true);
}

// ---------------------------------------------------------------------------
// Touches

void CAIBase::OnTouchNotify(ObjHandle hToucher)
{
    if (!g_pEngine || !hToucher)
        return;
    if (g_nActiveCameras != 0 && CurrentTaskType() == AITASK_FOLLOWPATH)
        RemoveSpellObject(hToucher);
    if (m_pBrain && m_pBrain->m_nMood == AIMOOD_FOLLOW && CurrentTaskType() != AITASK_FEINT &&
        !m_bStrictPath && hToucher == m_hFollowObject.m_hTarget) {
        const float fDist = GetAttributeLength("BumpDist", 100.0f);
        AITaskFeintParams params;
        params.fSide = (crt::Rand() & 1) ? -fDist : fDist;
        g_pEngine->GetPosition(hToucher, &params.vCentre);
        StartTask(AITASK_FEINT, &params, 0);
    }
    if (ObjectDerivesFrom(hToucher, "CActor")) {
        m_ModelKeys.Set(MODELKEY_SOUND);
        m_hToucher.Link(m_hObject, hToucher);
    }
}

// ---------------------------------------------------------------------------
// Simple operations

bool CAIBase::IsAttackable()
{
    return !m_Damage.IsDead();
}

float CAIBase::GetMoveSpeed()
{
    return m_bRun ? GetRunSpeed() : GetWalkSpeed();
}

const char* CAIBase::GetWalkAnim()
{
    if (!m_sWalkAnim.IsEmpty())
        return m_sWalkAnim;
    const int32_t nType = HeldWeaponType(this);
    if (m_bRun)
        return nType < 0 ? "Run" : (nType == WEAPON_BASEBALLBAT ? "RunMeleeWeapon" : "RunGun");
    return nType < 0 ? "Walk" : (nType == WEAPON_BASEBALLBAT ? "WalkMeleeWeapon" : "WalkGun");
}

const char* CAIBase::GetIdleAnim()
{
    if (!m_sIdleAnim.IsEmpty())
        return m_sIdleAnim;
    const int32_t nType = HeldWeaponType(this);
    return nType < 0 ? "Idle" : (nType == WEAPON_BASEBALLBAT ? "IdleMeleeWeapon" : "IdleGun");
}

void CAIBase::OnTeleportFacing(const Vector& vForward)
{
    m_Movement.SetFacingDirection(vForward, 1);
}

// ---------------------------------------------------------------------------
// Single player: an innocent hurt by the player

void CAIBase::CheckMissionFailedInnocent(ObjHandle hDamager)
{
    if (!g_pEngine || !hDamager || IsMultiplayer())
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
