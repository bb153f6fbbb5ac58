#include "Characters/AIMeatMonster.h"

#include "AI/AIUtilities.h"
#include "Actors/Actor.h"
#include "Characters/AIMeatMonsterBrain.h"
#include "Characters/CharacterFrame.h"
#include "Characters/TeleportingBoss.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Level/EffectHelpers.h"
#include "Characters/meat.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"
#include "Talents/SpellShellServices.h"
#include "Framework/SavedText.h"

#include <runtime/CrtRandom.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <runtime/PlainText.h>

namespace {

constexpr char kSource[] = "aimeatmonster";
// The flags a meat monster never has: gravity and both kinds of solidity.
constexpr uint32_t kMeatMonsterClearedFlags =
    OBJFLAG_GRAVITY | OBJFLAG_WORLDSOLID | OBJFLAG_OBJECTSOLID;
constexpr float kKeySoundRadius = 8000.0f;
// The line the missing talent-instance class is reported with.
constexpr int kCastClassLine = 858;
// Reserved links, floats and the dword of the stored form (always empty).
constexpr int kReservedLinks = 2;

// The sounds of the animation keys "sound <word>".
struct KeySound {
    const char* sWord;
    const char* sFile;
};
constexpr KeySound kKeySounds[] = {
    {"attack0", "sounds\\characters\\meatmonster\\attack0.wav"},
    {"attack1", "sounds\\characters\\meatmonster\\attack0.wav"},
    {"meatraise", "sounds\\characters\\meatmonster\\raisegrowl1.wav"},
    {"meatsink", "sounds\\characters\\meatmonster\\sinkgrowl1.wav"},
    {"handhit", "sounds\\characters\\meatmonster\\handhit1.wav"},
    {"deathstart", "sounds\\characters\\meatmonster\\deathstart1.wav"},
};

// The model node a piece rides on.
CString PieceNode(int32_t nPiece)
{
    if (nPiece == kMeatBrainPiece)
        return CString("Brain");
    char sNode[16];
    std::snprintf(sNode, sizeof sNode, "Meat%d", static_cast<int>(nPiece));
    return CString(sNode);
}

// The spawn text of a piece.
CString PieceSpawnText(int32_t nPiece)
{
    char sText[256];
    if (nPiece == kMeatBrainPiece)
        std::snprintf(sText, sizeof sText,
                      "CMeat Filename \"Models\\Props\\Brain.abc\"; "
                      "Skin \"Skins\\Characters\\MeatMonster_1.dtx\"; Destructible 1; Flesh 1");
    else
        std::snprintf(sText, sizeof sText,
                      "CMeat Filename \"Models\\Props\\Meat%d.abc\"; "
                      "Skin \"Skins\\Characters\\MeatMonster_1.dtx\"; Destructible 1; Flesh 1",
                      static_cast<int>(nPiece));
    return CString(sText);
}

// The level number of a "level<n>" text: its decimal digits as atoi reads
// them (0 without any), held to the range of an int.
int32_t LevelNumber(const char* sDigits)
{
    const long n = std::strtol(sDigits, nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int32_t>(n);
}

}  // namespace

BEGIN_PROPERTIES(CAIMeatMonster)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kMeatMonsterModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN),
    PropString("Side1", "", PROPFLAG_OBJECTLINK), PropString("Side2", "", PROPFLAG_OBJECTLINK),
    PropString("Side3", "", PROPFLAG_OBJECTLINK), PropString("Side4", "", PROPFLAG_OBJECTLINK),
    PropVector("Center", 960.0f, 0.0f, -416.0f, 0),
    END_PROPERTIES REGISTER_CLASS(CAIMeatMonster, CAIBase, 0, nullptr, nullptr)

        CAIMeatMonster::CAIMeatMonster()
    : m_fMeatRegenerateTime(0.0f),
      m_hPieceAttach{},
      m_fPieceLostTime{},
      m_vCenter{},
      m_bPounding(0),
      m_bDoublePound(0),
      m_bPoundLeft(0),
      m_bFindAttachments(0)
{
    m_nCharacterId = kMeatMonsterCharacterId;
    m_sAttributeSet = "MeatMonster";
    m_bCanFeelPain = 0;
    // A boss: its health is not scaled by the difficulty.
    m_bNoDifficultyScaling = 1;
}

CAIMeatMonster::~CAIMeatMonster()
{
    for (CILink& link : m_Pieces)
        link.Unlink();
}

CAIMeatMonster* CAIMeatMonster::FromHandle(ObjHandle hObject)
{
    return static_cast<CAIMeatMonster*>(QelObjectOfClass(hObject, "CAIMeatMonster"));
}

CAIMeatMonsterBrain* CAIMeatMonster::MeatBrain() const
{
    return dynamic_cast<CAIMeatMonsterBrain*>(m_pBrain);
}

void CAIMeatMonster::ReadProps()
{
    const char* const aSides[kMeatMonsterSides] = {"Side1", "Side2", "Side3", "Side4"};
    for (int i = 0; i < kMeatMonsterSides; ++i) {
        CPropValue value;
        if (g_pEngine->ReadPropAny(aSides[i], &value) == 0 && value.m_sString[0])
            m_sSide[i] = value.m_sString;
    }
    Vector vCenter{};
    if (g_pEngine->ReadPropVector("Center", &vCenter) == 0)
        m_vCenter = vCenter;
    ReadWordPair("Death", &m_sDeathTarget, &m_sDeathMessage);
}

uint32_t CAIMeatMonster::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CAIBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        CAIBase::OnEngineMessage(msgId, pData, fData);
        if (fData == 1.0f || fData == 2.0f)
            ReadProps();
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            pRecord->m_dwFlags &= ~kMeatMonsterClearedFlags;
        ApplyVariant(*this, kMeatMonsterCharacterId, "MeatMonster", kVariantClearsWeapon);
        m_bCanFeelPain = 0;
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const bool bRestored = fData == 3.0f;
        if (!bRestored)
            CreateMissingPieces();
        CAIBase::OnEngineMessage(msgId, pData, fData);
        if (!bRestored)
            InitFight();
        return 0;
    }
    case ENGMSG_UPDATE: UpdatePieces(); break;
    case ENGMSG_ANIMKEY: PlayKeySound(static_cast<const char*>(pData)); break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: {
        const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
        const MessageHandle h = EngineDataToHandle(pData);
        if (!h || nResult != 0)
            return nResult;
        if (msgId == ENGMSG_SAVE) {
            Save(h);
            return 0;
        }
        return Load(h) ? 0 : 1;
    }
    default: break;
    }
    return CAIBase::OnEngineMessage(msgId, pData, fData);
}

void CAIMeatMonster::PlayKeySound(const char* sKey)
{
    if (!sKey)
        return;
    CWordList words;
    WordListBegin(&words, sKey);
    if (g_pEngine->Utility()->SplitWords(&words) != SPLIT_OK || words.m_nWords < 2 ||
        crt::CompareNoCase(words.m_Words[0], "sound") != 0)
        return;
    for (const KeySound& s : kKeySounds)
        if (crt::CompareNoCase(words.m_Words[1], s.sWord) == 0) {
            PlaySoundFromObject(m_hObject, s.sFile, kKeySoundRadius, 0, false, false, false,
                                kSoundVolumeFull);
            return;
        }
}

uint32_t CAIMeatMonster::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (CSpellInst::FromHandle(hSender))
        return 0;
    return CAIBase::OnObjectMessage(hSender, msgId, hRead);
}

const char* CAIMeatMonster::GetIdleAnim()
{
    const CAIMeatMonsterBrain* pBrain = MeatBrain();
    return pBrain && pBrain->m_bDown ? "IdleDown" : "Idle";
}

const char* CAIMeatMonster::GetWalkAnim()
{
    return "Walk";
}

uint32_t CAIMeatMonster::OnAlterHealth(ObjHandle /*hSender*/, uint32_t /*msgId*/,
                                       MessageHandle /*hRead*/)
{
    return 0;
}

uint32_t CAIMeatMonster::OnKilled(ObjHandle /*hSender*/, uint32_t /*msgId*/,
                                  MessageHandle /*hRead*/)
{
    return 0;
}

void CAIMeatMonster::OnTriggerString(const char* sText, ObjHandle hSender)
{
    if (!sText) {
        CAIBase::OnTriggerString(sText, hSender);
        return;
    }
    const CString sOutOfChamber = GetAttributeString("TriggerOutOfChamber", "OutOfChamber");
    if (crt::CompareNoCase(sText, sOutOfChamber.GetString()) == 0)
        return;
    if (crt::CompareNoCase(sText, "sit") == 0) {
        SetAnimation("static_model", 1, 1.0f);
        return;
    }
    if (crt::CompareNoCase(sText, "swipe") == 0) {
        SetAnimation("LSwipeEnd", 1, 1.0f);
        return;
    }
    if (crt::CompareNoCase(sText, "pound") == 0) {
        SetAnimation("LPoundEnd", 1, 1.0f);
        return;
    }
    if (crt::CompareNoCase(sText, "level", 5) == 0) {
        if (CAIMeatMonsterBrain* pBrain = MeatBrain())
            pBrain->SetLevel(LevelNumber(sText + 5));
        return;
    }
    CAIBase::OnTriggerString(sText, hSender);
}

int CAIMeatMonster::CreateBrain()
{
    return CreateCharacterBrain<CAIMeatMonsterBrain>(*this, AIMOOD_IDLE);
}

// ---------------------------------------------------------------------------
// Pieces

void CAIMeatMonster::SetBrainPieceInvulnerable(bool bOn)
{
    if (CMeat* pBrainPiece = CMeat::FromHandle(m_Pieces[kMeatBrainPiece].Target())) {
        pBrainPiece->m_Damage.SetInvulnerable(bOn);
        if (bOn)
            pBrainPiece->SetHealth(BossHealth(*this, "MeatHitPoints", 50.0f));
    }
}

void CAIMeatMonster::CreatePiece(int32_t nPiece, bool bGrowBack)
{
    if (nPiece < 0 || nPiece >= kMeatPieceCount || !g_pEngine)
        return;
    EngineServer* e = g_pEngine;
    if (m_hPieceAttach[nPiece] == 0) {
        const ObjHandle hNew = SpawnObjectFromString(PieceSpawnText(nPiece).GetString(), Vector{},
                                                     Rotation{}, Vector{});
        if (const ObjHandle hOld = m_Pieces[nPiece].Target())
            e->DeleteObject(hOld);
        m_Pieces[nPiece].Link(m_hObject, hNew);
        const CString sNode = PieceNode(nPiece);
        AttachHandle hAttach = 0;
        if (hNew && e->AttachObject(m_hObject, hNew, sNode.GetString(), Vector{}, Rotation{},
                                    &hAttach) != 0) {
            // A piece that cannot ride on its node is not kept; the slot
            // counts as missing and, like a lost piece, is tried again
            // after the regrowth time (not in every frame).
            m_Pieces[nPiece].Unlink();
            e->DeleteObject(hNew);
            hAttach = 0;
            m_fPieceLostTime[nPiece] = e->GetGameTime();
        }
        m_hPieceAttach[nPiece] = hAttach;
        if (CMeat* pMeat = CMeat::FromHandle(m_Pieces[nPiece].Target())) {
            const float fHitPoints = BossHealth(*this, "MeatHitPoints", 50.0f);
            pMeat->SetMonster(this, sNode.GetString(), nPiece);
            // The piece's own first update comes after this: it starts at
            // the same health.
            pMeat->m_fStartHealth = fHitPoints;
            pMeat->SetHealth(fHitPoints);
            if (bGrowBack) {
                float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
                e->GetColor(pMeat->m_hObject, &r, &g, &b, &a);
                e->SetColor(pMeat->m_hObject, r, g, b, 0.0f);
                pMeat->m_fAlpha = 0.0f;
                pMeat->m_FadeTimer.Start(BossSeconds(*this, "MeatAlphaTime", 2.0f));
                const CString sEffect = GetAttributeString("MeatRegenerateEffect", "");
                if (!sEffect.IsEmpty())
                    StartClientFX(pMeat->m_hObject, sEffect.GetString(), 0);
            }
        }
    }
    if (CountMeatPieces() > 0)
        SetBrainPieceInvulnerable(true);
    if (nPiece != kMeatBrainPiece) {
        if (CMeat* pMeat = CMeat::FromHandle(m_Pieces[nPiece].Target())) {
            pMeat->m_Damage.SetInvulnerable(false);
            pMeat->SetHealth(BossHealth(*this, "MeatHitPoints", 50.0f));
        }
    }
}

void CAIMeatMonster::CreateMissingPieces()
{
    for (int32_t i = 0; i < kMeatPieceCount; ++i)
        CreatePiece(i, false);
}

void CAIMeatMonster::RemoveAllPieces()
{
    if (!g_pEngine)
        return;
    for (int32_t i = 0; i < kMeatPieceCount; ++i) {
        if (m_hPieceAttach[i] == 0)
            continue;
        if (const ObjHandle hPiece = m_Pieces[i].Target())
            g_pEngine->DeleteObject(hPiece);
        m_Pieces[i].Unlink();
        g_pEngine->DetachObject(m_hPieceAttach[i]);
        m_hPieceAttach[i] = 0;
        m_fPieceLostTime[i] = g_pEngine->GetGameTime();
    }
}

int CAIMeatMonster::CountMeatPieces() const
{
    int n = 0;
    for (int32_t i = 1; i < kMeatPieceCount; ++i)
        if (m_hPieceAttach[i] != 0)
            ++n;
    return n;
}

void CAIMeatMonster::FindPieceAttachments()
{
    for (int32_t i = 0; i < kMeatPieceCount; ++i) {
        const ObjHandle hPiece = m_Pieces[i].Target();
        m_hPieceAttach[i] = hPiece ? g_pEngine->FindAttachmentOf(m_hObject, hPiece) : 0;
    }
    // A loaded piece is vulnerable: the brain piece is shielded again while
    // meat is left.
    if (m_hPieceAttach[kMeatBrainPiece] != 0 && CountMeatPieces() > 0)
        SetBrainPieceInvulnerable(true);
}

void CAIMeatMonster::InitFight()
{
    m_fMeatRegenerateTime = BossSeconds(*this, "MeatRegenerateTime", 120.0f);
    SetObjectVisible(m_hObject, false);
    SetAlignment(ALIGNMENT_EVIL);
    SetAnimation("static_model", 1, 1.0f);
    const uint32_t nDraw = static_cast<uint32_t>(crt::Rand()) + AITimerSystemTick();
    const int32_t d = static_cast<int32_t>(nDraw % 3u) + 1;
    const int32_t e = d % 3 + 1;
    m_SideOrder = {d, e, e, 0};
}

int CAIMeatMonster::MoveToNextSide()
{
    int32_t i = 0;
    if (!m_SideOrder.empty()) {
        i = m_SideOrder.front();
        m_SideOrder.erase(m_SideOrder.begin());
    }
    if (i < 0 || i >= kMeatMonsterSides || !g_pEngine)
        return 0;
    const ObjHandle hSide = FindObjectByName(m_sSide[i].GetString());
    if (!hSide)
        return 0;
    Vector vPos{};
    g_pEngine->GetPosition(hSide, &vPos);
    g_pEngine->PlaceObject(m_hObject, vPos);
    const Vector vDir = VecSub(m_vCenter, vPos);
    m_Motion.SetDirection(&vDir);
    m_Movement.SetFacingDirection(vDir, 0);
    return 1;
}

void CAIMeatMonster::UpdatePieces()
{
    EngineServer* e = g_pEngine;
    // A restored game brings the attachments back after the objects' first
    // updates: they are looked up at the first update that follows.
    if (m_bFindAttachments) {
        m_bFindAttachments = 0;
        FindPieceAttachments();
    }
    if (m_hPieceAttach[kMeatBrainPiece] != 0) {
        const float fNow = e->GetGameTime();
        for (int32_t i = 1; i < kMeatPieceCount; ++i)
            if (m_hPieceAttach[i] == 0 && fNow - m_fPieceLostTime[i] > m_fMeatRegenerateTime)
                CreatePiece(i, true);
    }
    if (m_bPounding && m_ModelKeys.Test(static_cast<uint32_t>(MODELKEY_FIRE))) {
        m_ModelKeys.Clear(static_cast<uint32_t>(MODELKEY_FIRE));
        const CString sTalent = m_bDoublePound
                                    ? GetAttributeString("DoublePoundTalent", "MeatDoublePound")
                                    : GetAttributeString("PoundTalent", "MeatPound");
        CastPoundTalent(sTalent.GetString());
    }
    for (int32_t i = 1; i < kMeatPieceCount; ++i)
        if (CMeat* pMeat = CMeat::FromHandle(m_Pieces[i].Target()))
            pMeat->m_Damage.SetInvulnerable(false);
}

void CAIMeatMonster::CastPoundTalent(const char* sTalent)
{
    EngineServer* e = g_pEngine;
    const ClassHandle hClass = e->FindClass("CSpellInst");
    if (!hClass) {
        SpellReportGetClassFailed(kSource, kCastClassLine);
        return;
    }
    Vector vMonster{};
    e->GetPosition(m_hObject, &vMonster);
    const CString sNode = m_bPoundLeft ? GetAttributeString("LeftTalentNode", "LArT")
                                       : GetAttributeString("RightTalentNode", "RArT");
    Vector vCast{};
    Rotation rNode{};
    if (!e->GetNodePlacement(m_hObject, sNode.GetString(), &vCast, &rNode))
        vCast = vMonster;
    // The instance starts where it is cast from: its start position is
    // where a projectile's push is measured from.
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = vCast;
    const ObjHandle hInst = SpawnObjectHandle(hClass, &rec);
    CSpellInst* pInst = CSpellInst::FromHandle(hInst);
    if (!pInst)
        return;
    Vector vDir = VecSub(m_vCenter, vMonster);
    vDir.y = 0.0f;
    VecScaleToLength(vDir, 1.0f);
    Rotation rCast{};
    const Vector vUp{0.0f, 1.0f, 0.0f};
    e->RotationFromDirection(&rCast, vDir, &vUp);
    if (!pInst->Setup(sTalent, m_hObject, m_hObject, 0, &vCast, false)) {
        pInst->OnRemove();
        pInst->Remove();
        return;
    }
    e->SetOrientation(hInst, rCast);
    e->PlaceObject(hInst, vCast);
    pInst->StartCast();
}

void CAIMeatMonster::OnMeatLost(int32_t nPiece)
{
    if (nPiece < 0 || nPiece >= kMeatPieceCount || !g_pEngine)
        return;
    EngineServer* e = g_pEngine;
    if (m_pBrain)
        m_pBrain->KillHint();
    if (m_hPieceAttach[nPiece] != 0)
        e->DetachObject(m_hPieceAttach[nPiece]);
    m_hPieceAttach[nPiece] = 0;
    if (const ObjHandle hPiece = m_Pieces[nPiece].Target())
        e->SetObjFlags(hPiece, 0);
    m_fPieceLostTime[nPiece] = e->GetGameTime();
    if (nPiece == kMeatBrainPiece) {
        if (CAIMeatMonsterBrain* pBrain = MeatBrain())
            pBrain->OnBrainLost();
        SetBrainPieceInvulnerable(true);
    } else if (CountMeatPieces() == 0) {
        SetBrainPieceInvulnerable(false);
    }
    const CString sPain = GetPainSound();
    PlayDialogueSound(sPain.GetString(), false, true, false);
}

// ---------------------------------------------------------------------------
// Stored form

void CAIMeatMonster::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteFloat(hWrite, m_fMeatRegenerateTime);
    for (int32_t i = 0; i < kMeatPieceCount; ++i) {
        e->WriteObject(hWrite, m_Pieces[i].Target());
        e->WriteFloat(hWrite, m_fPieceLostTime[i]);
    }
    for (int i = 0; i < kReservedLinks; ++i) {
        e->WriteObject(hWrite, 0);
        e->WriteFloat(hWrite, 0.0f);
    }
    e->WriteDWord(hWrite, 0);
    for (const CString& s : m_sSide)
        e->WriteString(hWrite, s.GetString());
    e->WriteVector(hWrite, m_vCenter);
    e->WriteString(hWrite, m_sDeathTarget.GetString());
    e->WriteString(hWrite, m_sDeathMessage.GetString());
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bPounding));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bDoublePound));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bPoundLeft));
    // At most a byte's count of sides; the order never holds more than four.
    const size_t nSides = m_SideOrder.size() < 255 ? m_SideOrder.size() : 255;
    e->WriteByte(hWrite, static_cast<uint8_t>(nSides));
    for (size_t i = 0; i < nSides; ++i)
        e->WriteByte(hWrite, static_cast<uint8_t>(m_SideOrder[i]));
    WriteSaveGuard(hWrite);
}

bool CAIMeatMonster::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, kSource, 756);
    m_fMeatRegenerateTime = e->ReadFloat(hRead);
    for (int32_t i = 0; i < kMeatPieceCount; ++i) {
        m_Pieces[i].Link(m_hObject, e->ReadObject(hRead));
        m_fPieceLostTime[i] = e->ReadFloat(hRead);
        m_hPieceAttach[i] = 0;
    }
    m_bFindAttachments = 1;
    for (int i = 0; i < kReservedLinks; ++i) {
        e->ReadObject(hRead);
        e->ReadFloat(hRead);
    }
    e->ReadDWord(hRead);
    for (CString& s : m_sSide)
        s = ReadSavedCString(hRead);
    e->ReadVector(hRead, &m_vCenter);
    m_sDeathTarget = ReadSavedCString(hRead);
    m_sDeathMessage = ReadSavedCString(hRead);
    m_bPounding = e->ReadByte(hRead);
    m_bDoublePound = e->ReadByte(hRead);
    m_bPoundLeft = e->ReadByte(hRead);
    const uint32_t nSides = e->ReadByte(hRead);
    if (nSides > e->GetMessageBytesLeft(hRead))
        return false;
    m_SideOrder.clear();
    for (uint32_t i = 0; i < nSides; ++i)
        m_SideOrder.push_back(e->ReadByte(hRead));
    ReadSaveGuard(hRead, kSource, 845);
    return true;
}
