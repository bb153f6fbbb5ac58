#include "Actors/Actor.h"

#include "AI/AIRegistry.h"
#include "Framework/RealToInt.h"
#include "Module/ClassRegistry.h"
#include "Protocol/MessageIds.h"
#include "Module/EngineInterface.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/SavedText.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellDefs.h"

#include <cstring>
#include <runtime/PlainText.h>

constinit CActorList s_Actors;
constinit CHashTable s_ActorCommands;

namespace {

bool s_bActorCommandsFilled = false;
int32_t s_nNextActorSerial = 0;

void FillActorCommands()
{
    if (s_bActorCommandsFilled)
        return;
    s_bActorCommandsFilled = true;
    static const struct {
        const char* sWord;
        int nCommand;
    } kWords[] = {
        {"TALENTDEATH", ACTORCMD_TALENTDEATH},
        {"ADDACCESSORY", ACTORCMD_ADDACCESSORY},
        {"REMOVEACCESSORY", ACTORCMD_REMOVEACCESSORY},
    };
    for (const auto& w : kWords)
        s_ActorCommands.SetAt(w.sWord, w.nCommand);
}

// Bytes an object handle takes in a saved record: a count of entries that
// cannot fit in what is left of the record is damage.
constexpr uint32_t kSavedObjectBytes = 4;
// Longest subclass text kept across a save (a longer text is cut).
constexpr uint32_t kSavedTextSize = 257;
// Lists saved with a byte count hold at most this many entries.
constexpr int kMaxByteCountEntries = 255;

ObjHandle TargetOf(const CILink* pLink)
{
    return pLink ? pLink->m_hTarget : 0;
}

}  // namespace

NO_PROPERTIES(CActor)
REGISTER_CLASS(CActor, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

// ---------------------------------------------------------------------------
// Alignment groups

uint32_t AlignmentRenderCode(int32_t nGroup)
{
    switch (nGroup) {
    case ALIGNMENT_GOOD: return 5;
    case ALIGNMENT_NEUTRAL: return 7;
    case ALIGNMENT_EVIL: return 6;
    default: return 0;
    }
}

void AddToActorGroup(CActor* pActor)
{
    if (!pActor || pActor->m_nAlignment < 0 || pActor->m_nAlignment >= kNumActorGroups)
        return;
    g_ActorGroups[pActor->m_nAlignment].AddTail(pActor);
}

void RemoveFromActorGroup(CActor* pActor)
{
    if (!pActor || pActor->m_nAlignment < 0 || pActor->m_nAlignment >= kNumActorGroups)
        return;
    PtrList<CActor*>& group = g_ActorGroups[pActor->m_nAlignment];
    if (PtrList<CActor*>::Node* p = group.Find(pActor))
        group.Remove(p);
}

// ---------------------------------------------------------------------------
// Construction and destruction

CActor::CActor()
    : CQelBase(OBJTYPE_PLAIN),
      m_bInDialogueWindow(0),
      m_bDialoguePlaying(0),
      m_bDialogueAnnounced(0),
      m_nSpareByte0(0),
      m_fSoundRadius(1000.0f),
      m_nSoundPriority(4),
      m_hDialogueSound(0),
      m_fSpeedMultiplier(1.0f),
      m_dwSpare1(0),
      m_bSuppressed(0),
      m_nSuppressTotem(kActorNoTotem),
      m_hSuppressFX(0),
      m_fWalkSpeed(90.0f),
      m_fRunSpeed(180.0f),
      m_nKillKind(3),
      m_fReflectChance(0.0f),
      m_fReflectPower(1.75f),
      m_bPushable(1),
      m_fAdvanceTime(0.0f),
      m_bLevitating(0),
      m_fLevitateRange(0.0f),
      m_nSentHealth(0),
      m_nSpareSent1(0),
      m_nSentMaxHealth(0),
      m_nSpareSent2(0),
      m_fZoneSpeedFactor(0.0f),
      m_fSpareFloat(0.0f),
      m_dwSpare2(0),
      m_nAlignment(ALIGNMENT_NEUTRAL),
      m_pActorNode(nullptr),
      m_dwSpare3(0),
      m_bSpareByte2(0),
      m_nSerial(s_nNextActorSerial++),
      m_bInvisible(0),
      m_MovedPass(this, MOVEDPASS_ACTORS)
{
    AddAggregate(&m_Damage);
    if (s_Actors.AddTail(this))
        m_pActorNode = s_Actors.Last();
    FillActorCommands();
}

CActor::~CActor()
{
    CActor::StopDialogue();
    if (!m_AffectingSpells.IsEmpty()) {
        // The talents acting on the actor go with it.
        for (CILinkList::Position pos = m_AffectingSpells.GetHeadPosition(); pos;) {
            CILink* pLink = m_AffectingSpells.GetNext(pos);
            if (g_pEngine && TargetOf(pLink))
                g_pEngine->DeleteObject(pLink->m_hTarget);
        }
        FreeLinkList(m_AffectingSpells);
    }
    FreeLinkList(m_Glyphs);  // the glyph objects stay
    if (m_pActorNode) {
        s_Actors.Remove(m_pActorNode);
        m_pActorNode = nullptr;
    }
    RemoveFromActorGroup(this);
    RemoveAllAccessories();
    FreeClones(true);
    if (g_pEngine && m_ReflectObject.m_hTarget)
        g_pEngine->DeleteObject(m_ReflectObject.m_hTarget);
    RemoveMotionInfos();
    m_StatWatchers.Clear();
    // The embedded links break themselves as the members go; CDamage last.
}

CQelBase* QelObjectOfClass(ObjHandle hObject, const char* sClass)
{
    if (!ObjectDerivesFrom(hObject, sClass))
        return nullptr;
    return static_cast<CQelBase*>(g_pEngine->ObjectOf(hObject));
}

CActor* CActor::FromHandle(ObjHandle hObject)
{
    return static_cast<CActor*>(QelObjectOfClass(hObject, "CActor"));
}

void CActor::FreeLinkList(CILinkList& list)
{
    for (CILinkList::Position pos = list.GetHeadPosition(); pos;)
        FreeLink(list.GetNext(pos));
    list.RemoveAll();
}

void CActor::FreeClones(bool bDeleteObjects)
{
    for (PtrList<CILink*>::Node* p = m_Clones.First(); p; p = p->m_pNext) {
        CILink* pLink = p->m_Value;
        if (bDeleteObjects && g_pEngine && TargetOf(pLink))
            g_pEngine->DeleteObject(pLink->m_hTarget);
        delete pLink;  // breaks the link
    }
    m_Clones.Clear();
}

// ---------------------------------------------------------------------------
// Engine messages

uint32_t CActor::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags |= kActorObjectFlags;
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (fData != 3.0f)
            OnFirstUpdate();
        return 0;
    }
    case ENGMSG_TOUCHNOTIFY: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        OnTouch(EngineDataToHandle(pData));
        return nResult;
    }
    case ENGMSG_WATCHEDGONE:
        DetachAccessoryOf(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_ANIMKEY:
        OnAnimKey(static_cast<const char*>(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            Save(hWrite);
        return 0;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        bool bOk = true;
        if (const MessageHandle hRead = EngineDataToHandle(pData))
            bOk = Load(hRead);
        // A non-zero result tells the engine the object could not be restored.
        return (nResult != 0 || !bOk) ? 1 : 0;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CActor::OnFirstUpdate()
{
    if (!g_pEngine)
        return;
    g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    m_Damage.SetOwner(m_hObject);
    m_nSentHealth = m_nSpareSent1 = m_nSentMaxHealth = m_nSpareSent2 = 0;
    g_pEngine->SetObjectParam(m_hObject, 0);
    g_pEngine->SetRenderFlags(m_hObject, g_pEngine->GetRenderFlags(m_hObject) | RENDERFLAG_BIT0);
    if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
        g_pEngine->WriteByte(hMsg, SFX_ACTOR_FIRSTUPDATE);
        g_pEngine->FinishMessage(hMsg);
    }
    g_pEngine->SetThirdFlags(m_hObject, g_pEngine->GetThirdFlags(m_hObject) | 0x7u);
    SetAlignment(ALIGNMENT_NEUTRAL);
}

void CActor::OnAnimKey(const char* sKey)
{
    // Every key replaces the model-key bits: only the latest key is set.
    m_ModelKeys.ClearAll();
    if (!g_pEngine || !sKey || !g_pModelKeyWords)
        return;
    CWordList words;
    WordListBegin(&words, sKey);
    if (g_pEngine->Utility()->SplitWords(&words) != SPLIT_OK || words.m_nWords <= 0)
        return;
    int nKey = -1;
    if (g_pModelKeyWords->LookupUpper(words.m_Words[0], nKey) && nKey >= MODELKEY_CAST &&
        nKey <= MODELKEY_LAND) {
        if (static_cast<uint32_t>(nKey) < m_ModelKeys.BitCount())
            m_ModelKeys.Set(static_cast<uint32_t>(nKey));
        else
            m_ModelKeys.GrowAndSet(static_cast<uint32_t>(nKey));
    }
}

// ---------------------------------------------------------------------------
// Object messages (the talent bookkeeping adds its ids here)

bool CActor::TakesClientMessage(uint8_t nId) const
{
    return nId == OBJMSG_UNWATCHSTATS || CQelBase::TakesClientMessage(nId);
}

uint32_t CActor::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    switch (msgId) {
    case OBJMSG_MOTIONEFFECT: OnMotionEffect(hSender, hRead); break;
    default:
        if (OnTalentMessage(hSender, msgId, hRead))
            return 2;  // passed on to the blocking talent
        break;
    }
    RewindMessage(msgId, hRead);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

// ---------------------------------------------------------------------------
// Trigger words

void CActor::HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender)
{
    CQelBase::HandleTriggerCommand(pWords, hSender);
    if (!pWords || pWords->m_nWords <= 0)
        return;
    int nCommand = -1;
    if (!s_ActorCommands.LookupUpper(pWords->m_Words[0], nCommand))
        return;
    const int nWords = pWords->m_nWords;
    const char* const* w = pWords->m_Words;
    switch (nCommand) {
    case ACTORCMD_TALENTDEATH:
        if (nWords >= 2)
            TalentDeath(w[1]);
        break;
    case ACTORCMD_ADDACCESSORY:
        if (nWords >= 5)
            AddAccessory(w[1], w[2], w[3], w[4]);
        break;
    case ACTORCMD_REMOVEACCESSORY:
        if (nWords >= 2)
            RemoveAccessory(w[1]);
        break;
    default: break;
    }
}

void CActor::TalentDeath(const char* sTalent)
{
    const CSpellDef* pDef = FindSpellDef(sTalent);
    if (!pDef || !g_pEngine)
        return;
    m_Damage.SetKillerTotem(pDef->m_nTotem);
    if (const MessageHandle hMsg =
            g_pEngine->BeginObjectMessage(m_hObject, m_hObject, OBJMSG_KILLED)) {
        g_pEngine->WriteObject(hMsg, m_hObject);
        g_pEngine->FinishMessage(hMsg);
    }
}

// ---------------------------------------------------------------------------
// Accessories

ObjHandle CActor::AddAccessory(const char* sName, const char* sModel, const char* sSkin,
                               const char* sNode)
{
    if (!g_pEngine || !sName || !sModel || !sSkin || !sNode)
        return 0;  // all four must be given
    const ClassHandle hClass = g_pEngine->FindClass("CQelBase");
    if (!hClass)
        return 0;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    CopyRecordText(rec.m_sName, sName);
    rec.m_nObjectType = OBJTYPE_MODEL;
    rec.m_dwFlags = OBJFLAG_VISIBLE;
    CopyRecordText(rec.m_sFilename, sModel);
    CopyRecordText(rec.m_sSkinName, sSkin);
    BaseClass* pObject = g_pEngine->SpawnObject(hClass, &rec);
    if (!pObject)
        return 0;
    const ObjHandle hAccessory = pObject->m_hObject;

    AttachHandle hAttach = 0;
    const Vector vNoOffset{};
    const Rotation rIdentity{};
    if (g_pEngine->AttachObject(m_hObject, hAccessory, sNode, vNoOffset, rIdentity, &hAttach) !=
        0) {
        g_pEngine->DeleteObject(hAccessory);
        return 0;
    }
    if (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD) {
        g_pEngine->PreloadFile(PRELOAD_MODEL, sModel, 1);
        g_pEngine->PreloadFile(PRELOAD_TEXTURE, sSkin, 1);
    }
    CILink* pLink = NewLink();
    if (!pLink)
        return hAccessory;  // attached, but the actor cannot keep track of it
    pLink->Link(m_hObject, hAccessory);
    if (!m_Accessories.AddTail(pLink))
        FreeLink(pLink);
    return hAccessory;
}

ObjHandle CActor::FindAccessory(const char* sName, CILink** ppLink)
{
    if (ppLink)
        *ppLink = nullptr;
    if (!g_pEngine || !sName)
        return 0;
    for (CILinkList::Position pos = m_Accessories.GetHeadPosition(); pos;) {
        CILink* pLink = m_Accessories.GetNext(pos);
        const ObjHandle hObject = TargetOf(pLink);
        if (hObject && crt::CompareNoCase(g_pEngine->GetNameOf(hObject), sName) == 0) {
            if (ppLink)
                *ppLink = pLink;
            return hObject;
        }
    }
    return 0;
}

void CActor::RemoveAccessory(const char* sName)
{
    CILink* pLink = nullptr;
    while (const ObjHandle hObject = FindAccessory(sName, &pLink)) {
        if (const AttachHandle hAttach = g_pEngine->FindAttachmentOf(m_hObject, hObject))
            g_pEngine->DetachObject(hAttach);
        m_Accessories.RemoveAt(m_Accessories.Find(pLink));
        g_pEngine->DeleteObject(hObject);
        FreeLink(pLink);
    }
}

void CActor::RemoveAllAccessories()
{
    for (CILinkList::Position pos = m_Accessories.GetHeadPosition(); pos;) {
        CILink* pLink = m_Accessories.GetNext(pos);
        if (g_pEngine && TargetOf(pLink))
            g_pEngine->DeleteObject(pLink->m_hTarget);
    }
    FreeLinkList(m_Accessories);
}

void CActor::DetachAccessoryOf(ObjHandle hGone)
{
    if (!g_pEngine || !hGone)
        return;
    // The engine may already have cleared the link's target: compare the
    // target the record held before it went, i.e. the reported handle.
    for (CILinkList::Position pos = m_Accessories.GetHeadPosition(); pos;) {
        CILink* pLink = m_Accessories.GetNext(pos);
        if (pLink && pLink->m_hTarget == hGone) {
            if (const AttachHandle hAttach = g_pEngine->FindAttachmentOf(m_hObject, hGone))
                g_pEngine->DetachObject(hAttach);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The update

void CActor::Update()
{
    UpdateLevitation();
    if (m_bSuppressed && m_SuppressTimer.IsDone())
        EndSuppression();
    UpdateDialogue();
    UpdateSpeedMultiplier();
    UpdateStatWatchers();
    UpdateFloatingGround();
}

// ---------------------------------------------------------------------------
// Stat watchers

bool CActor::AddStatWatcher(ObjHandle hPlayer)
{
    if (!hPlayer)
        return false;
    if (m_StatWatchers.Find(hPlayer))
        return true;
    return m_StatWatchers.AddTail(hPlayer) != 0;
}

void CActor::RemoveStatWatcher(ObjHandle hPlayer)
{
    if (PtrList<ObjHandle>::Node* p = m_StatWatchers.Find(hPlayer))
        m_StatWatchers.Remove(p);
}

void CActor::RemoveStatWatcherFromAll(ObjHandle hPlayer)
{
    for (CActorList::Node* p = s_Actors.First(); p; p = p->m_pNext)
        p->m_Value->RemoveStatWatcher(hPlayer);
}

void CActor::RenewStatWatchesOf(ObjHandle hPlayer)
{
    for (CActorList::Node* p = s_Actors.First(); p; p = p->m_pNext)
        if (p->m_Value->m_StatWatchers.Find(hPlayer))
            p->m_Value->SendHealthTo(hPlayer, 0, ACTORHEALTH_HEALTH | ACTORHEALTH_MAXHEALTH);
}

void CActor::SendHealthTo(ObjHandle hPlayer, uint8_t nStart, uint8_t nMask)
{
    if (!g_pEngine || !hPlayer)
        return;
    // The watcher's client: the client whose player is that object.
    const ClientHandle hClient = GameServices().FindClientOfPlayer(hPlayer);
    if (!hClient)
        return;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, SMSG_ACTOR_HEALTH);
    if (!hMsg)
        return;
    g_pEngine->WriteObject(hMsg, m_hObject);
    g_pEngine->WriteByte(hMsg, nStart);
    g_pEngine->WriteByte(hMsg, nMask);
    if (nMask & ACTORHEALTH_HEALTH)
        g_pEngine->WriteWord(hMsg, static_cast<uint16_t>(m_nSentHealth));
    if (nMask & ACTORHEALTH_MAXHEALTH)
        g_pEngine->WriteWord(hMsg, static_cast<uint16_t>(m_nSentMaxHealth));
    g_pEngine->FinishMessage(hMsg);
}

namespace {

// A stat as the 16-bit field of the health message carries it: whole units
// from 0 to 65535 (NaN gives 0).
int32_t StatWordValue(float fValue)
{
    return RealToInt<uint16_t>(fValue);
}

}  // namespace

void CActor::UpdateStatWatchers()
{
    if (!g_pEngine)
        return;
    // Watchers that have gone are dropped.
    for (PtrList<ObjHandle>::Node* p = m_StatWatchers.First(); p;)
        p = g_pEngine->ObjectOf(p->m_Value) ? p->m_pNext : m_StatWatchers.Remove(p);

    // The message carries 16-bit values: clamped before the conversion (an
    // unbounded maximum, 2^31, does not fit an int32 either).
    const int32_t nHealth = StatWordValue(m_Damage.GetHealth());
    const int32_t nMaxHealth = StatWordValue(m_Damage.GetMaxHealth());
    uint8_t nMask = 0;
    if (nHealth != m_nSentHealth)
        nMask |= ACTORHEALTH_HEALTH;
    if (nMaxHealth != m_nSentMaxHealth)
        nMask |= ACTORHEALTH_MAXHEALTH;
    if (!nMask)
        return;
    m_nSentHealth = nHealth;
    m_nSentMaxHealth = nMaxHealth;
    for (PtrList<ObjHandle>::Node* p = m_StatWatchers.First(); p; p = p->m_pNext)
        SendHealthTo(p->m_Value, 0, nMask);
}

// ---------------------------------------------------------------------------
// Save and load

void CActor::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    WriteSaveGuard(hWrite);
    e->WriteByte(hWrite, m_bInDialogueWindow);
    e->WriteByte(hWrite, m_bDialoguePlaying);
    e->WriteByte(hWrite, m_bDialogueAnnounced ? 1 : 0);
    e->WriteByte(hWrite, m_nSpareByte0);
    e->WriteFloat(hWrite, m_fSoundRadius);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nSoundPriority));
    e->WriteObject(hWrite, m_CastingSpell.m_hTarget);
    {
        // The text is cut to what a load reads back.
        char sText[kSavedTextSize];
        std::strncpy(sText, m_sSubclassText.GetString(), sizeof sText - 1);
        sText[sizeof sText - 1] = 0;
        e->WriteString(hWrite, sText);
    }
    e->WriteFloat(hWrite, m_fSpeedMultiplier);
    e->WriteDWord(hWrite, m_dwSpare1);
    e->WriteObject(hWrite, m_ReflectObject.m_hTarget);
    e->WriteByte(hWrite, m_bSuppressed);
    m_SuppressTimer.Save(hWrite);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nSuppressTotem));
    e->WriteFloat(hWrite, m_fWalkSpeed);
    e->WriteFloat(hWrite, m_fRunSpeed);
    e->WriteFloat(hWrite, m_fZoneSpeedFactor);
    e->WriteFloat(hWrite, m_fSpareFloat);
    e->WriteDWord(hWrite, m_dwSpare2);
    e->WriteObject(hWrite, m_SpareLink.m_hTarget);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nSentHealth));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nSpareSent1));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nSentMaxHealth));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nSpareSent2));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nAlignment));
    e->WriteObject(hWrite, m_Killer.m_hTarget);
    e->WriteObject(hWrite, m_SummonedCreature1.m_hTarget);

    // Lists with a byte count keep at most 255 entries.
    auto writeByteList = [e, hWrite](const CILinkList& list) {
        const int nCount =
            list.GetCount() < kMaxByteCountEntries ? list.GetCount() : kMaxByteCountEntries;
        e->WriteByte(hWrite, static_cast<uint8_t>(nCount));
        CILinkList::Position pos = list.GetHeadPosition();
        for (int i = 0; i < nCount && pos; ++i)
            e->WriteObject(hWrite, TargetOf(list.GetNext(pos)));
    };
    writeByteList(m_AffectingSpells);
    writeByteList(m_Glyphs);
    e->WriteObject(hWrite, m_CastSpell.m_hTarget);
    e->WriteObject(hWrite, m_BlockingSpell.m_hTarget);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_Clones.GetCount()));
    for (PtrList<CILink*>::Node* p = m_Clones.First(); p; p = p->m_pNext)
        e->WriteObject(hWrite, TargetOf(p->m_Value));
    e->WriteDWord(hWrite, m_dwSpare3);
    e->WriteFloat(hWrite, m_fReflectChance);
    writeByteList(m_Accessories);
    e->WriteByte(hWrite, m_bPushable);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_FriendlyTotems.GetCount()));
    for (PtrList<int32_t>::Node* p = m_FriendlyTotems.First(); p; p = p->m_pNext)
        e->WriteDWord(hWrite, static_cast<uint32_t>(p->m_Value));
    e->WriteByte(hWrite, m_bLevitating);
    e->WriteObject(hWrite, m_Levitation.m_hTarget);
    e->WriteVector(hWrite, m_vLevitateStart);
    e->WriteFloat(hWrite, m_fLevitateRange);
    e->WriteByte(hWrite, m_bSpareByte2);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nSerial));
    e->WriteObject(hWrite, m_hSuppressFX);
    // The players watching the health: the load gives the restored players
    // (the objects the clients take again) back their watch.
    {
        const int nCount = m_StatWatchers.GetCount() < kMaxByteCountEntries
                               ? m_StatWatchers.GetCount()
                               : kMaxByteCountEntries;
        e->WriteByte(hWrite, static_cast<uint8_t>(nCount));
        PtrList<ObjHandle>::Node* p = m_StatWatchers.First();
        for (int i = 0; i < nCount && p; ++i, p = p->m_pNext)
            e->WriteObject(hWrite, p->m_Value);
    }
    WriteSaveGuard(hWrite);
}

bool CActor::LoadLinkList(MessageHandle hRead, CILinkList& list, uint32_t nCount, bool bSkipEmpty)
{
    for (uint32_t i = 0; i < nCount; ++i) {
        const ObjHandle hObject = g_pEngine->ReadObject(hRead);
        if (!hObject && bSkipEmpty)
            continue;  // an entry whose object had gone
        CILink* pLink = NewLink();
        if (!pLink)
            return false;
        pLink->Link(m_hObject, hObject);
        if (!list.AddTail(pLink)) {
            FreeLink(pLink);
            return false;
        }
    }
    return true;
}

bool CActor::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return false;
    // A count is damage when its entries cannot fit in what is left of the
    // record; the load then stops with what it has read.
    auto countFits = [e, hRead](uint32_t nCount, uint32_t nEntryBytes) {
        return static_cast<uint64_t>(nCount) * nEntryBytes <= e->GetMessageBytesLeft(hRead);
    };
    auto damaged = [e](int nLine) {
        e->ConsolePrintf("SaveGame load function error: damaged actor record. (%s::%d)", "Actor",
                         nLine);
        return false;
    };

    ReadSaveGuard(hRead, "Actor", __LINE__);
    m_bInDialogueWindow = e->ReadByte(hRead);
    m_bDialoguePlaying = e->ReadByte(hRead);
    m_bDialogueAnnounced = e->ReadByte(hRead);
    m_nSpareByte0 = e->ReadByte(hRead);
    m_fSoundRadius = e->ReadFloat(hRead);
    m_nSoundPriority = e->ReadByte(hRead);
    m_CastingSpell.Link(m_hObject, e->ReadObject(hRead));
    m_sSubclassText = ReadSavedCString(hRead);
    m_fSpeedMultiplier = e->ReadFloat(hRead);
    m_dwSpare1 = e->ReadDWord(hRead);
    m_ReflectObject.Link(m_hObject, e->ReadObject(hRead));
    m_bSuppressed = e->ReadByte(hRead);
    m_SuppressTimer.Load(hRead);
    m_nSuppressTotem = static_cast<int32_t>(e->ReadDWord(hRead));
    m_fWalkSpeed = e->ReadFloat(hRead);
    m_fRunSpeed = e->ReadFloat(hRead);
    m_fZoneSpeedFactor = e->ReadFloat(hRead);
    m_fSpareFloat = e->ReadFloat(hRead);
    m_dwSpare2 = e->ReadDWord(hRead);
    m_SpareLink.Link(m_hObject, e->ReadObject(hRead));
    m_nSentHealth = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nSpareSent1 = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nSentMaxHealth = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nSpareSent2 = static_cast<int32_t>(e->ReadDWord(hRead));
    SetAlignment(static_cast<int32_t>(e->ReadDWord(hRead)));
    m_Killer.Link(m_hObject, e->ReadObject(hRead));
    m_SummonedCreature1.Link(m_hObject, e->ReadObject(hRead));

    // The lists are rebuilt from the record; links held before are dropped
    // (their objects are not the actor's to delete here). Talent and glyph
    // entries whose object had gone come back as empty links, as they were
    // saved; an empty accessory entry is dropped.
    FreeLinkList(m_AffectingSpells);
    FreeLinkList(m_Glyphs);
    FreeClones(false);
    FreeLinkList(m_Accessories);

    uint32_t nCount = e->ReadByte(hRead);
    if (!countFits(nCount, kSavedObjectBytes))
        return damaged(__LINE__);
    if (!LoadLinkList(hRead, m_AffectingSpells, nCount, false))
        return damaged(__LINE__);
    nCount = e->ReadByte(hRead);
    if (!countFits(nCount, kSavedObjectBytes))
        return damaged(__LINE__);
    if (!LoadLinkList(hRead, m_Glyphs, nCount, false))
        return damaged(__LINE__);
    m_CastSpell.Link(m_hObject, e->ReadObject(hRead));
    m_BlockingSpell.Link(m_hObject, e->ReadObject(hRead));

    nCount = e->ReadDWord(hRead);
    if (!countFits(nCount, kSavedObjectBytes))
        return damaged(__LINE__);
    for (uint32_t i = 0; i < nCount; ++i) {
        const ObjHandle hClone = e->ReadObject(hRead);
        CILink* pLink = new (std::nothrow) CILink();
        if (!pLink)
            return damaged(__LINE__);
        pLink->Link(m_hObject, hClone);
        if (!m_Clones.AddTail(pLink)) {
            delete pLink;
            return damaged(__LINE__);
        }
    }
    m_dwSpare3 = e->ReadDWord(hRead);
    m_fReflectChance = e->ReadFloat(hRead);

    nCount = e->ReadByte(hRead);
    if (!countFits(nCount, kSavedObjectBytes))
        return damaged(__LINE__);
    if (!LoadLinkList(hRead, m_Accessories, nCount, true))
        return damaged(__LINE__);
    m_bPushable = e->ReadByte(hRead);

    m_FriendlyTotems.Clear();
    nCount = e->ReadDWord(hRead);
    if (!countFits(nCount, 4))
        return damaged(__LINE__);
    for (uint32_t i = 0; i < nCount; ++i)
        if (!m_FriendlyTotems.AddTail(static_cast<int32_t>(e->ReadDWord(hRead))))
            return damaged(__LINE__);

    m_bLevitating = e->ReadByte(hRead);
    m_Levitation.Link(m_hObject, e->ReadObject(hRead));
    e->ReadVector(hRead, &m_vLevitateStart);
    m_fLevitateRange = e->ReadFloat(hRead);
    m_bSpareByte2 = e->ReadByte(hRead);
    m_nSerial = static_cast<int32_t>(e->ReadDWord(hRead));
    m_hSuppressFX = e->ReadObject(hRead);
    // A watcher whose player was not saved with the game comes back as none
    // and is dropped.
    m_StatWatchers.Clear();
    nCount = e->ReadByte(hRead);
    if (!countFits(nCount, kSavedObjectBytes))
        return damaged(__LINE__);
    for (uint32_t i = 0; i < nCount; ++i) {
        const ObjHandle hPlayer = e->ReadObject(hRead);
        if (hPlayer && !AddStatWatcher(hPlayer))
            return damaged(__LINE__);
    }
    ReadSaveGuard(hRead, "Actor", __LINE__);
    return true;
}
