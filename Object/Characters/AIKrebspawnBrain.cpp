#include "Characters/AIKrebspawnBrain.h"

#include "AI/AIAttackTasks.h"
#include "AI/AIBaseTasks.h"
#include "Actors/Damage.h"
#include "Characters/BossSummons.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/VectorOps.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"

#include <runtime/CrtRandom.h>

#include <cstdio>
#include <iterator>

namespace {

constexpr int32_t kTwoTiles[] = {12, 13, 14, 23, 24, 34};
constexpr int32_t kThreeTiles[] = {123, 124, 134, 234};
constexpr int32_t kOneTile[] = {1, 2, 3, 4};

}  // namespace

int32_t ChooseTiles(int32_t nCurrent, int32_t nStage)
{
    const int32_t* pTable = kOneTile;
    size_t n = std::size(kOneTile);
    if (nStage == 2) {
        pTable = kTwoTiles;
        n = std::size(kTwoTiles);
    } else if (nStage == 3) {
        pTable = kThreeTiles;
        n = std::size(kThreeTiles);
    }
    const size_t nDraw = static_cast<size_t>(crt::Rand());
    for (size_t p = 0; p < n; ++p)
        if (pTable[p] == nCurrent)
            // Another entry, uniform over the others: the next drop differs.
            return pTable[(p + 1 + nDraw % (n - 1)) % n];
    return pTable[nDraw % n];
}

void SendDropTiles(BaseClass* pSender, ObjHandle hFloorMgr, int32_t nTiles)
{
    if (!hFloorMgr)
        return;
    char sText[32];
    for (int32_t n = nTiles; n > 0; n /= 10) {
        std::snprintf(sText, sizeof sText, "DROPTILE %d", n % 10 - 1);
        SendTriggerText(pSender, hFloorMgr, sText);
    }
}

CAIKrebspawnBrain::CAIKrebspawnBrain()
    : m_bFirstUpdate(1),
      m_nToSummon(0),
      m_nTeleport(0),
      m_nTiles(0),
      m_nTileStage(1),
      m_hFloorMgr(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(KSS_FIGHT, &CAIKrebspawnBrain::Fight, nullptr);
        s_StateMap.Set(KSS_TELEPORTANIM, &CAIKrebspawnBrain::UpdateTeleportAnim, nullptr);
        s_StateMap.Set(KSS_TELEPORTOUT, &CAIKrebspawnBrain::UpdateTeleportOut, nullptr);
        s_StateMap.Set(KSS_ARRIVE, &CAIKrebspawnBrain::UpdateArrive, nullptr);
        s_StateMap.Set(KSS_TILECAST, &CAIKrebspawnBrain::UpdateTileCast, nullptr);
        s_StateMap.Set(KSS_REVENGE, &CAIKrebspawnBrain::UpdateRevenge, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIKrebspawnBrain::Start(CAIBase* pAI, const void* pParams)
{
    const int nResult = CAIBossBrain::Start(pAI, pParams);
    if (m_pAI)
        ResetSummonList(*m_pAI, m_Summoned);
    return nResult;
}

void CAIKrebspawnBrain::SetUp()
{
    m_TeleportPoints.clear();
    for (const CString& sName :
         ReadClassList("TeleportPoints", "Teleport0; Teleport1; Teleport2; Teleport3"))
        if (const ObjHandle hPoint = FindObjectByName(sName))
            m_TeleportPoints.push_back(hPoint);
    m_SummonClasses = ReadClassList(
        "SummonedCreatures",
        "CAIWingDemonA; CAIWingDemonB; CAIWingDemonC; CAIDevilA; CAIDevilB; CAIDevilA");
    m_hFloorMgr = FindObjectByName(m_pAI->GetAttributeString("TileDropFloorMgr", "floormgr2"));
    m_bFirstUpdate = 0;
}

void CAIKrebspawnBrain::CreateSummoned()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nToSummon == 0 || !m_SummonTimer.IsDone())
        return;
    const CString* pClass = DrawEntry(m_SummonClasses);
    if (!pClass)
        // Nothing can ever be created: the summon is used up.
        m_nToSummon = 0;
    else if (SummonNear(*pClass, pAI->m_vTargetPos) == kSummoned)
        --m_nToSummon;
    m_SummonTimer.Start(BossSeconds(*pAI, "SummonDelay", 1.0f));
}

void CAIKrebspawnBrain::Update()
{
    UpdateFight(*this, &CAIKrebspawnBrain::SetUp, &CAIKrebspawnBrain::CreateSummoned);
}

int CAIKrebspawnBrain::BeginMoodAggressive()
{
    if (!m_pAI)
        return 0;
    // Entered directly too (the start text, a cast's end): the mood follows.
    m_nMood = AIMOOD_AGGRESSIVE;
    FaceAndWalk();
    m_TileTimer.Start(BossSeconds(*m_pAI, "TileDropDelay", 15.0f));
    return EnterState(KSS_FIGHT);
}

int CAIKrebspawnBrain::ReactMoodAggressive()
{
    Fight();
    return 1;
}

int CAIKrebspawnBrain::BeginKnockBack(Vector* pVelocity)
{
    if (!m_pAI || m_pAI->GetDamage().IsDead())
        return 0;
    return CAIBrain::BeginKnockBack(pVelocity);
}

void CAIKrebspawnBrain::Fight()
{
    if (ReactedFirst())
        return;
    CAIBase* pAI = m_pAI;
    if (!m_Task.IsDone())
        return;
    if (!m_AttackTimer.IsDone() || pAI->m_nTargetVisibility != TARGETVIS_FULL) {
        if (m_TileTimer.IsDone())
            DropTiles();
        return;
    }
    const float a = pAI->GetAttributeFloat("AttackChance", 0.17f);
    const float s = pAI->GetAttributeFloat("SummonChance", 0.17f);
    const float n = pAI->GetAttributeFloat("DoNothingChance", 0.5f);
    const float r = BrainDraw() * (n + s + a);
    if (r < s && m_nToSummon == 0) {
        if (CastSummon())
            m_nToSummon = DrawSummonCount();
    } else if (r - s < a) {
        if (StartTalentAttack())
            return;
    }
    m_AttackTimer.Start(m_AttackTimer.m_fDuration);
}

uint8_t CAIKrebspawnBrain::DrawSummonCount()
{
    const int nCount = DrawCount("MinSummonedCreatures", 1, "MaxSummonedCreatures", 1);
    return static_cast<uint8_t>(nCount < 0 ? 0 : nCount > 255 ? 255 : nCount);
}

int CAIKrebspawnBrain::DropTiles()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    m_nTiles = ChooseTiles(m_nTiles, m_nTileStage);
    char sTalent[32];
    std::snprintf(sTalent, sizeof sTalent, "Tile%d", m_nTiles);
    const AITaskCastParams params{sTalent, 0, Vector{}, 0};
    pAI->StartTask(AITASK_CAST, &params, 0);
    m_Task.m_pAI = pAI;
    m_Task.m_pTask = pAI->m_pNextTask;
    SendDropTiles(pAI, m_hFloorMgr, m_nTiles);
    return EnterState(KSS_TILECAST);
}

int CAIKrebspawnBrain::BeginRevenge()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const CString sTalent = pAI->GetAttributeString("RevengeSpell", "SwordBox");
    const AITaskCastParams params{sTalent.GetString(), pAI->m_hTarget.m_hTarget, Vector{}, 0};
    if (!WatchNewTask(AITASK_CAST, &params)) {
        BeginTeleport();
        return 0;
    }
    return EnterState(KSS_REVENGE);
}

int CAIKrebspawnBrain::BeginTeleport()
{
    return StartTeleportAnim(KSS_TELEPORTANIM);
}

int CAIKrebspawnBrain::BeginTeleportOut()
{
    return StartTeleportOut(KSS_TELEPORTOUT);
}

int CAIKrebspawnBrain::BeginArrival()
{
    return StartArrival(KSS_ARRIVE);
}

void CAIKrebspawnBrain::UpdateTeleportAnim()
{
    SetInvulnerable(true);
    m_Task.Validate();
    if (m_Task.IsDone() && !BeginTeleportOut())
        DropTiles();
}

void CAIKrebspawnBrain::UpdateTeleportOut()
{
    if (m_StateTimer.IsDone())
        ChangePlace();
}

void CAIKrebspawnBrain::ChangePlace()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    const size_t c = m_TeleportPoints.size();
    if (c > 0) {
        const int nDraw = crt::Rand();
        const size_t nStep =
            c == 1 ? static_cast<size_t>(nDraw & 1) : 1 + static_cast<size_t>(nDraw) % (c - 1);
        const size_t nFrom = m_nTeleport >= 0 ? static_cast<size_t>(m_nTeleport) % c : 0;
        m_nTeleport = static_cast<int32_t>((nFrom + nStep) % c);
        const Vector vPoint = AIPositionOf(m_TeleportPoints[static_cast<size_t>(m_nTeleport)]);
        g_pEngine->PlaceObject(pAI->m_hObject, vPoint);
        Vector vDir = VecSub(AIPositionOf(pAI->m_hTarget.m_hTarget), vPoint);
        vDir.y = 0.0f;
        Rotation rFacing;
        const Vector vUp{0.0f, 1.0f, 0.0f};
        g_pEngine->RotationFromDirection(&rFacing, vDir, &vUp);
        g_pEngine->SetOrientation(pAI->m_hObject, rFacing);
        pAI->m_Movement.SetFacingDirection(vDir, 1);
    }
    SetInvulnerable(false);
    if (!BeginArrival())
        DropTiles();
}

void CAIKrebspawnBrain::UpdateArrive()
{
    m_Task.Validate();
    if (m_Task.IsDone() && !DropTiles())
        BeginMoodAggressive();
}

void CAIKrebspawnBrain::UpdateTileCast()
{
    m_Task.Validate();
    if (m_Task.IsDone())
        BeginMoodAggressive();
}

void CAIKrebspawnBrain::UpdateRevenge()
{
    SetInvulnerable(true);
    m_Task.Validate();
    if (m_Task.IsDone() && !BeginTeleport()) {
        // No teleport (its animation refused): he stays where he is and the
        // fight goes on as after a failed arrival, open to blows again.
        SetInvulnerable(false);
        DropTiles();
    }
}

void CAIKrebspawnBrain::UpdateTileStage(float fNewHealth, float fMaxHealth)
{
    if (!m_pAI)
        return;
    const float fFraction = fNewHealth == 0.0f ? 0.0f : fNewHealth / fMaxHealth;
    if (m_nTileStage == 1) {
        if (m_pAI->GetAttributeFloat("TwoTileHealth", 0.66f) > fFraction)
            m_nTileStage = 2;
    } else if (m_nTileStage == 2) {
        if (m_pAI->GetAttributeFloat("ThreeTileHealth", 0.33f) > fFraction)
            m_nTileStage = 3;
    }
}

int CAIKrebspawnBrain::FilterDamage(ObjHandle /*hSender*/, uint32_t msgId, MessageHandle hRead)
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    // Before the fight nothing hurts him.
    if (m_nState == BRAINSTATE_IDLE)
        return 1;
    const float fAmount = ReadMessageAmount(msgId, hRead);
    const CDamage& damage = pAI->GetDamage();
    // A blow his invulnerability stops (the teleport's states) leaves his
    // health, and so the tile stage, as it is.
    if (!damage.IsInvulnerable())
        UpdateTileStage(damage.GetHealth() + fAmount, damage.GetMaxHealth());
    if (m_nState != KSS_TELEPORTANIM && m_nState != KSS_TELEPORTOUT && m_nState != KSS_TILECAST &&
        m_nState != KSS_REVENGE)
        BeginRevenge();
    return 0;
}

bool CAIKrebspawnBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite || !CAIBrain::Save(hWrite, dwFlags))
        return false;
    g_pEngine->WriteByte(hWrite, m_bFirstUpdate);
    m_SummonTimer.Save(hWrite);
    m_TileTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, m_nToSummon);
    SaveList(hWrite, m_SummonClasses);
    const size_t nPoints = m_TeleportPoints.size() < 255 ? m_TeleportPoints.size() : 255;
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(nPoints));
    for (size_t i = 0; i < nPoints; ++i)
        g_pEngine->WriteObject(hWrite, m_TeleportPoints[i]);
    g_pEngine->WriteWord(hWrite, static_cast<uint16_t>(m_nTeleport));
    g_pEngine->WriteWord(hWrite, static_cast<uint16_t>(m_nTiles));
    g_pEngine->WriteWord(hWrite, static_cast<uint16_t>(m_nTileStage));
    g_pEngine->WriteObject(hWrite, m_hFloorMgr);
    m_Summoned.Save(hWrite);
    m_Task.Save(hWrite);
    return true;
}

bool CAIKrebspawnBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead || !CAIBrain::Load(hRead, dwFlags))
        return false;
    m_bFirstUpdate = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_SummonTimer.Load(hRead);
    m_TileTimer.Load(hRead);
    m_nToSummon = g_pEngine->ReadByte(hRead);
    LoadList(hRead, m_SummonClasses);
    m_TeleportPoints.clear();
    const uint8_t nPoints = g_pEngine->ReadByte(hRead);
    for (uint8_t i = 0; i < nPoints; ++i)
        m_TeleportPoints.push_back(g_pEngine->ReadObject(hRead));
    m_nTeleport = g_pEngine->ReadWord(hRead);
    m_nTiles = g_pEngine->ReadWord(hRead);
    m_nTileStage = g_pEngine->ReadWord(hRead);
    m_hFloorMgr = g_pEngine->ReadObject(hRead);
    m_Summoned.Load(hRead);
    m_Task.Load(hRead, m_pAI);
    return true;
}
