#include "World/Trigger.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"

#include <algorithm>
#include <cstdio>
#include <runtime/PlainText.h>

constinit CHashTable s_TriggerCommands;

#define TRIGGER_ENTRY_PROPS(n)                                                                     \
    PropString("TargetName" #n, nullptr, PROPFLAG_GROUP1),                                         \
        PropString("MessageName" #n, nullptr, PROPFLAG_GROUP1),                                    \
        PropReal("MessageDelay" #n, 0.0f, PROPFLAG_GROUP1)

BEGIN_PROPERTIES(CTrigger)
PropVector("Dims", 32.0f, 32.0f, 32.0f, PROPFLAG_DIMS), PropReal("ResetTime", 0.0f),
    PropString("ActivationSound"), PropReal("SoundRadius", 1000.0f), PropString("TargetName1"),
    PropString("MessageName1"), PropReal("MessageDelay1", 0.0f),
    PropGroup("AdditionalTargets", PROPFLAG_GROUP1), TRIGGER_ENTRY_PROPS(2), TRIGGER_ENTRY_PROPS(3),
    TRIGGER_ENTRY_PROPS(4), TRIGGER_ENTRY_PROPS(5), TRIGGER_ENTRY_PROPS(6), TRIGGER_ENTRY_PROPS(7),
    TRIGGER_ENTRY_PROPS(8), TRIGGER_ENTRY_PROPS(9), TRIGGER_ENTRY_PROPS(10),
    PropBool("TouchActivate", true), PropBool("PlayerActivate", true), PropBool("AIActivate", true),
    PropBool("ObjectActivate", false), PropBool("TriggerRelayActivate", true),
    PropBool("NamedObjectActivate", false), PropString("ActivationObjectName"),
    PropBool("SendToToucher", false), PropLongInt("ActivationCount", 1), PropBool("Locked", false),
    PropString("LockedSound"), PropString("UnlockedSound"), PropString("UnlockKeyName", "Key"),
    END_PROPERTIES REGISTER_CLASS(CTrigger, CQelBase, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CTrigger) == 49, "48 properties after the placeholder");

void ReadTextProp(const char* sName, TextHandle* pText)
{
    CPropValue value;
    if (!g_pEngine || !ReadLevelProp(sName, &value) || value.m_sString[0] == '\0')
        return;
    FreeTextHandle(pText);
    *pText = g_pEngine->MakeText(value.m_sString);
}

// The text of a handle ("" for none).
const char* TextOfHandle(TextHandle hText)
{
    const char* s = hText && g_pEngine ? g_pEngine->GetText(hText) : nullptr;
    return s ? s : "";
}

// Reads a saved text into a handle, freeing the old one; an empty text
// gives no handle, as an empty property does.
void ReadSavedText(MessageHandle hRead, TextHandle* pText)
{
    FreeTextHandle(pText);
    *pText = g_pEngine->ReadText(hRead);
    if (*pText && TextOfHandle(*pText)[0] == '\0')
        FreeTextHandle(pText);
}

void FreeTextHandle(TextHandle* pText)
{
    if (*pText && g_pEngine)
        g_pEngine->FreeText(*pText);
    *pText = 0;
}

namespace {

bool ReadByteProp(const char* sName, uint8_t* pValue)
{
    CPropValue value;
    if (!ReadLevelProp(sName, &value))
        return false;
    *pValue = value.m_bBool ? 1 : 0;
    return true;
}

}  // namespace

CTrigger::CTrigger()
    : CQelBase(OBJTYPE_PLAIN),
      m_bArmed(1),
      m_vDims{32.0f, 32.0f, 32.0f},
      m_fResetTime(0.0f),
      m_hstrActivationSound(0),
      m_fSoundRadius(1000.0f),
      m_TargetMsgs{},
      m_nDelayedMsgs(0),
      m_nNextDelayed(kNoDelayedEntry),
      m_fActivateTime(0.0f),
      m_bTouchActivate(1),
      m_bPlayerActivate(1),
      m_bAIActivate(1),
      m_bObjectActivate(0),
      m_bTriggerRelayActivate(1),
      m_bNamedObjectActivate(0),
      m_bLocked(0),
      m_nActivationCount(1),
      m_nActivations(0),
      m_hstrSpare1(0),
      m_hstrLockedSound(0),
      m_hstrSpare2(0),
      m_hstrUnlockedSound(0),
      m_hstrUnlockKeyName(0),
      m_hstrActivationObjectName(0),
      m_bSendToToucher(0),
      m_bReArm(0)
{
    if (s_TriggerCommands.IsEmpty()) {
        s_TriggerCommands.SetAt("LOCK", TRIGCMD_LOCK);
        s_TriggerCommands.SetAt("UNLOCK", TRIGCMD_UNLOCK);
        s_TriggerCommands.SetAt("REMOVE", TRIGCMD_REMOVE);
        s_TriggerCommands.SetAt("RESET", TRIGCMD_RESET);
        s_TriggerCommands.SetAt("UNTRIGGER", TRIGCMD_UNTRIGGER);
    }
}

CTrigger::~CTrigger()
{
    for (TriggerTargetMsg& entry : m_TargetMsgs) {
        FreeTextHandle(&entry.m_hstrTarget);
        FreeTextHandle(&entry.m_hstrMessage);
        FreeTextHandle(&entry.m_hstrSpare);
    }
    for (TextHandle* p : {&m_hstrActivationSound, &m_hstrSpare1, &m_hstrLockedSound, &m_hstrSpare2,
                          &m_hstrUnlockedSound, &m_hstrUnlockKeyName, &m_hstrActivationObjectName})
        FreeTextHandle(p);
    m_Activator.Unlink();
}

uint32_t CTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (fData == 1.0f || fData == 2.0f)
            ReadProps();
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        InitialUpdate(fData);
        return 0;
    case ENGMSG_UPDATE: UpdateEntries(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY:
        OnTouch(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        const bool bLoaded = nResult == 0 && Load(EngineDataToHandle(pData));
        return bLoaded ? 0 : 1;
    }
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        return nResult == 0 && Save(EngineDataToHandle(pData)) ? 0 : 1;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CTrigger::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_UNLOCKKEY)
        HandleKeyMsg(hSender, hRead);
    // A text without any statement (the empty text a timer sends itself)
    // never reaches the word handling of CQelBase; it activates the trigger.
    if (msgId == OBJMSG_TRIGGER && hRead && g_pEngine) {
        char sText[kTriggerTextSize];
        g_pEngine->ReadString(hRead, sText, sizeof sText);
        CWordList words;
        WordListBegin(&words, sText);
        if (g_pEngine->Utility()->SplitWords(&words) == SPLIT_END) {
            words.m_nWords = 0;
            HandleTriggerCommand(&words, hSender);
        }
        RewindMessage(msgId, hRead);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CTrigger::HandleKeyMsg(ObjHandle /*hSender*/, MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return;
    g_pEngine->ReadByte(hRead);
    const TextHandle hKey = g_pEngine->ReadText(hRead);
    const uint8_t bUsable = g_pEngine->ReadByte(hRead);
    if (m_bLocked && bUsable && g_pEngine->TextsEqual(hKey, m_hstrUnlockKeyName))
        m_bLocked = 0;
    if (hKey)
        g_pEngine->FreeText(hKey);
}

void CTrigger::ReadProps()
{
    char sName[32];
    CPropValue value;
    for (int n = 1; n <= kTriggerEntries; ++n) {
        TriggerTargetMsg& entry = m_TargetMsgs[n - 1];
        std::snprintf(sName, sizeof sName, "TargetName%d", n);
        ReadTextProp(sName, &entry.m_hstrTarget);
        std::snprintf(sName, sizeof sName, "MessageName%d", n);
        ReadTextProp(sName, &entry.m_hstrMessage);
        std::snprintf(sName, sizeof sName, "MessageDelay%d", n);
        if (ReadLevelProp(sName, &value)) {
            entry.m_fDelay = value.m_fReal;
            if (entry.m_fDelay > 0.0f)
                ++m_nDelayedMsgs;
        }
    }
    ReadTextProp("ActivationSound", &m_hstrActivationSound);
    if (ReadLevelProp("SoundRadius", &value))
        m_fSoundRadius = value.m_fReal;
    ReadTextProp("ActivationObjectName", &m_hstrActivationObjectName);
    if (ReadLevelProp("Dims", &value))
        m_vDims = value.m_vVector;
    if (ReadLevelProp("ResetTime", &value))
        m_fResetTime = value.m_fReal;
    ReadByteProp("TouchActivate", &m_bTouchActivate);
    ReadByteProp("PlayerActivate", &m_bPlayerActivate);
    ReadByteProp("AIActivate", &m_bAIActivate);
    ReadByteProp("ObjectActivate", &m_bObjectActivate);
    ReadByteProp("TriggerRelayActivate", &m_bTriggerRelayActivate);
    ReadByteProp("NamedObjectActivate", &m_bNamedObjectActivate);
    if (ReadLevelProp("SendToToucher", &value))
        m_bSendToToucher = value.m_bBool ? 1 : 0;
    ReadByteProp("Locked", &m_bLocked);
    ReadTextProp("LockedSound", &m_hstrLockedSound);
    ReadTextProp("UnlockedSound", &m_hstrUnlockedSound);
    ReadTextProp("UnlockKeyName", &m_hstrUnlockKeyName);
    if (ReadLevelProp("ActivationCount", &value))
        m_nActivationCount = value.m_nLong;
}

void CTrigger::InitialUpdate(float fData)
{
    // A restored trigger has its state from its load already.
    if (fData == 3.0f)
        return;
    if (!g_pEngine)
        return;
    SortTargetMsgs();
    g_pEngine->SetExtents(m_hObject, m_vDims);
    g_pEngine->SetObjFlags(m_hObject, OBJFLAG_TOUCHNOTIFY);
    g_pEngine->SetRenderFlags(m_hObject, g_pEngine->GetRenderFlags(m_hObject) | RENDERFLAG_HIDDEN);
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
}

void CTrigger::SortTargetMsgs()
{
    struct Keyed {
        float fKey;
        TriggerTargetMsg entry;
    };
    Keyed keyed[kTriggerEntries];
    for (int i = 0; i < kTriggerEntries; ++i) {
        const float fDelay = m_TargetMsgs[i].m_fDelay;
        keyed[i] = {fDelay > 0.0f ? fDelay + 10.0f : static_cast<float>(i), m_TargetMsgs[i]};
    }
    // Stable: entries of equal delay go out in entry order.
    std::stable_sort(std::begin(keyed), std::end(keyed),
                     [](const Keyed& a, const Keyed& b) { return a.fKey < b.fKey; });
    for (int i = 0; i < kTriggerEntries; ++i)
        m_TargetMsgs[i] = keyed[i].entry;
}

bool CTrigger::IsActivator(ObjHandle hObject)
{
    if (!hObject || !g_pEngine)
        return false;
    // Static world geometry (the level object) touches whatever rests on it
    // every frame; it never sets a trigger off.
    if (hObject == g_pEngine->GetLevelObject())
        return false;
    const ClassHandle hActor = g_pEngine->FindClass("CActor");
    const ClassHandle hPlayer = g_pEngine->FindClass("CPlayer");
    const ClassHandle hRelay = g_pEngine->FindClass("Trigger");
    const ClassHandle hClass = g_pEngine->GetClassOf(hObject);

    bool bPass = false;
    // No class is named "Trigger": FindClass answers 0 and no class derives
    // from class 0, so this test never passes and a toucher that is another
    // trigger is judged below as any other object.
    if (m_bTriggerRelayActivate && g_pEngine->ClassDerivesFrom(hClass, hRelay))
        bPass = true;
    else if (g_pEngine->ClassDerivesFrom(hClass, hPlayer))
        bPass = m_bPlayerActivate && !m_bLocked;
    else if (g_pEngine->ClassDerivesFrom(hClass, hActor))
        bPass = m_bAIActivate != 0;
    else
        bPass = m_bObjectActivate != 0;
    if (!bPass)
        return false;

    if (m_bNamedObjectActivate && TextOfHandle(m_hstrActivationObjectName)[0] != '\0') {
        const char* sName = g_pEngine->GetNameOf(hObject);
        if (!sName || sName[0] == '\0' ||
            crt::CompareNoCase(sName, TextOfHandle(m_hstrActivationObjectName)) != 0)
            return false;
    }
    return true;
}

void CTrigger::OnTouch(ObjHandle hToucher)
{
    if (!m_bArmed || !m_bTouchActivate || !IsActivator(hToucher))
        return;
    if (m_bSendToToucher)
        m_Activator.Link(m_hObject, hToucher);
    Activate();
}

void CTrigger::Activate()
{
    if (!g_pEngine || !m_bArmed || m_bLocked)
        return;
    if (++m_nActivations < m_nActivationCount)
        return;
    m_nActivations = 0;
    m_bArmed = 0;
    PlayActivationSound();

    if (m_nDelayedMsgs > 0) {
        m_fActivateTime = g_pEngine->GetGameTime();
        for (int i = 0; i < kTriggerEntries; ++i) {
            const TriggerTargetMsg& entry = m_TargetMsgs[i];
            if (entry.m_fDelay > 0.0f) {
                g_pEngine->ScheduleUpdate(m_hObject, entry.m_fDelay);
                g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
                m_nNextDelayed = static_cast<uint8_t>(i);
                break;
            }
            if (entry.m_hstrTarget && entry.m_hstrMessage)
                SendTargetMsg(i);
        }
        return;
    }
    SendAllTargetMsgs();
    ScheduleReset();
}

void CTrigger::ReArmNow()
{
    m_bArmed = 1;
    // Nothing is pending after a re-arm (a trigger timer keeps updating and
    // must not walk its entries again).
    m_nNextDelayed = kNoDelayedEntry;
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
}

void CTrigger::ScheduleReset()
{
    if (m_bReArm) {
        m_bArmed = 1;
        m_bReArm = 0;
    }
    g_pEngine->ScheduleUpdate(m_hObject, m_fResetTime);
    g_pEngine->SetActivity(m_hObject, m_fResetTime > 0.0f ? ACTIVITY_AWAKE : ACTIVITY_ASLEEP);
}

void CTrigger::UpdateEntries()
{
    if (!g_pEngine)
        return;
    if (m_nDelayedMsgs == 0 || m_nNextDelayed >= kNoDelayedEntry) {
        ReArmNow();
        return;
    }
    const float fNow = g_pEngine->GetGameTime();
    while (m_nNextDelayed < kTriggerEntries) {
        const TriggerTargetMsg& entry = m_TargetMsgs[m_nNextDelayed];
        if (entry.m_fDelay >= 0.0f) {
            if (m_fActivateTime + entry.m_fDelay > fNow)
                break;
            SendTargetMsg(m_nNextDelayed);
        }
        ++m_nNextDelayed;
    }
    if (m_nNextDelayed < kTriggerEntries) {
        const float fDue = m_fActivateTime + m_TargetMsgs[m_nNextDelayed].m_fDelay;
        // A wake-up that came a hair early (clock rounding) tries again at
        // the next frame.
        g_pEngine->ScheduleUpdate(m_hObject, std::max(fDue - fNow, 0.001f));
        g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
        return;
    }
    ScheduleReset();
}

void CTrigger::SendTargetMsg(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= kTriggerEntries || !g_pEngine)
        return;
    const TriggerTargetMsg& entry = m_TargetMsgs[nIndex];
    if (!entry.m_hstrTarget)
        return;
    const char* sMessage = TextOfHandle(entry.m_hstrMessage);
    if (m_bSendToToucher) {
        if (m_Activator.m_hTarget)
            SendTriggerText(this, m_Activator.m_hTarget, sMessage);
        return;
    }
    const char* sTarget = TextOfHandle(entry.m_hstrTarget);
    if (sTarget[0] != '\0')
        SendTriggerTextByName(this, sTarget, sMessage);
}

void CTrigger::SendAllTargetMsgs()
{
    for (int i = 0; i < kTriggerEntries; ++i)
        SendTargetMsg(i);
}

void CTrigger::PlayActivationSound()
{
    const char* sSound = TextOfHandle(m_hstrActivationSound);
    if (sSound[0] == '\0' || !g_pEngine)
        return;
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    PlaySoundFromPos(vPos, sSound, m_fSoundRadius, 1);
}

void CTrigger::HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender)
{
    CQelBase::HandleTriggerCommand(pWords, hSender);
    if (!g_pEngine)
        return;
    int nCommand = -1;
    if (pWords && pWords->m_nWords > 0)
        s_TriggerCommands.LookupUpper(pWords->m_Words[0], nCommand);
    switch (nCommand) {
    case TRIGCMD_LOCK: m_bLocked = 1; break;
    case TRIGCMD_UNLOCK:
        if (m_bLocked && hSender && TextOfHandle(m_hstrUnlockedSound)[0] != '\0')
            PlaySoundFromObject(hSender, TextOfHandle(m_hstrUnlockedSound), 200.0f, 2);
        m_bLocked = 0;
        m_bArmed = 1;
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
        break;
    case TRIGCMD_RESET:
        m_bArmed = 1;
        m_bLocked = 0;
        m_nNextDelayed = kNoDelayedEntry;
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
        break;
    case TRIGCMD_UNTRIGGER: --m_nActivations; break;
    default: Activate(); break;
    }
}

bool CTrigger::Save(MessageHandle hWrite)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    e->WriteByte(hWrite, m_bArmed);
    e->WriteVector(hWrite, m_vDims);
    e->WriteFloat(hWrite, m_fResetTime);
    e->WriteText(hWrite, m_hstrActivationSound);
    e->WriteFloat(hWrite, m_fSoundRadius);
    for (const TriggerTargetMsg& entry : m_TargetMsgs) {
        e->WriteText(hWrite, entry.m_hstrTarget);
        e->WriteText(hWrite, entry.m_hstrMessage);
        e->WriteFloat(hWrite, entry.m_fDelay);
        e->WriteText(hWrite, entry.m_hstrSpare);
    }
    e->WriteByte(hWrite, m_nDelayedMsgs);
    e->WriteByte(hWrite, m_nNextDelayed);
    e->WriteFloat(hWrite, m_fActivateTime - e->GetGameTime());
    for (uint8_t b : {m_bTouchActivate, m_bPlayerActivate, m_bAIActivate, m_bObjectActivate,
                      m_bTriggerRelayActivate, m_bNamedObjectActivate})
        e->WriteByte(hWrite, b);
    e->WriteByte(hWrite, m_bSendToToucher ? 1 : 0);
    e->WriteObject(hWrite, m_Activator.m_hTarget);
    e->WriteByte(hWrite, m_bLocked);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nActivationCount));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nActivations));
    for (TextHandle h : {m_hstrSpare1, m_hstrLockedSound, m_hstrSpare2, m_hstrUnlockedSound,
                         m_hstrUnlockKeyName, m_hstrActivationObjectName})
        e->WriteText(hWrite, h);
    e->WriteByte(hWrite, m_bReArm ? 1 : 0);
    return true;
}

bool CTrigger::Load(MessageHandle hRead)
{
    if (!hRead || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    m_bArmed = e->ReadByte(hRead);
    e->ReadVector(hRead, &m_vDims);
    m_fResetTime = e->ReadFloat(hRead);
    ReadSavedText(hRead, &m_hstrActivationSound);
    m_fSoundRadius = e->ReadFloat(hRead);
    for (TriggerTargetMsg& entry : m_TargetMsgs) {
        ReadSavedText(hRead, &entry.m_hstrTarget);
        ReadSavedText(hRead, &entry.m_hstrMessage);
        entry.m_fDelay = e->ReadFloat(hRead);
        ReadSavedText(hRead, &entry.m_hstrSpare);
    }
    m_nDelayedMsgs = e->ReadByte(hRead);
    // The index walks the entries: a damaged value means nothing pending.
    m_nNextDelayed = std::min<uint8_t>(e->ReadByte(hRead), kNoDelayedEntry);
    m_fActivateTime = e->ReadFloat(hRead) + e->GetGameTime();
    for (uint8_t* p : {&m_bTouchActivate, &m_bPlayerActivate, &m_bAIActivate, &m_bObjectActivate,
                       &m_bTriggerRelayActivate, &m_bNamedObjectActivate})
        *p = e->ReadByte(hRead);
    m_bSendToToucher = e->ReadByte(hRead);
    m_Activator.Link(m_hObject, e->ReadObject(hRead));
    m_bLocked = e->ReadByte(hRead);
    m_nActivationCount = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nActivations = static_cast<int32_t>(e->ReadDWord(hRead));
    for (TextHandle* p : {&m_hstrSpare1, &m_hstrLockedSound, &m_hstrSpare2, &m_hstrUnlockedSound,
                          &m_hstrUnlockKeyName, &m_hstrActivationObjectName})
        ReadSavedText(hRead, p);
    m_bReArm = e->ReadByte(hRead);
    return true;
}
