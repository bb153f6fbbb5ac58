#include "Level/CinematicTrigger.h"

#include "Actors/Actor.h"
#include "ButeMgr.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/TriggerMsgs.h"
#include "Level/Camera.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "World/KeyFramer.h"
#include "World/WorldModelRecord.h"

#include <cstdio>
#include <cstring>
#include <runtime/PlainText.h>

namespace {
constexpr float kIdleTimeout = 1.0f;
// fData of a first update after a restore from a saved game.
constexpr float kRestoredFirstUpdate = 3.0f;
constexpr uint8_t kNoSlot = kCinematicSlots;

bool FirstPlayerDead()
{
    const CPlayer* pPlayer = GetFirstPlayer();
    return pPlayer && pPlayer->IsDeadNow();
}

// The entries of the spoken-dialogue hooks that concern scenes.
void HookStop(CinematicTrigger* pCinematic)
{
    if (pCinematic)
        pCinematic->Stop();
}
int HookHasPriorityOver(CinematicTrigger* pThis, CinematicTrigger* pOther)
{
    return pThis ? pThis->HasPriorityOver(pOther) : 0;
}
CinematicTrigger* HookCinematicOf(ObjHandle hObject)
{
    return CinematicTrigger::FromHandle(hObject);
}
ObjHandle HookHandleOfCinematic(CinematicTrigger* pCinematic)
{
    return pCinematic ? pCinematic->m_hObject : 0;
}

void InstallCinematicHooks()
{
    g_ActorDialogueHooks.m_pfnStopCinematic = &HookStop;
    g_ActorDialogueHooks.m_pfnHasPriorityOver = &HookHasPriorityOver;
    g_ActorDialogueHooks.m_pfnCinematicOf = &HookCinematicOf;
    g_ActorDialogueHooks.m_pfnHandleOfCinematic = &HookHandleOfCinematic;
}

[[maybe_unused]] const bool s_bHooksInstalled = (InstallCinematicHooks(), true);

// Reads a text property into a handle: a text is made only for a property
// whose text is not empty; a missing property leaves the handle.
void ReadTextProp(const char* sName, TextHandle* pText)
{
    CPropValue value;
    if (!ReadLevelProp(sName, &value))
        return;
    if (*pText) {
        g_pEngine->FreeText(*pText);
        *pText = 0;
    }
    if (value.m_sString[0] != '\0')
        *pText = g_pEngine->MakeText(value.m_sString);
}

void ReadFlagProp(const char* sName, uint8_t* pFlag)
{
    CPropValue value;
    if (ReadLevelProp(sName, &value))
        *pFlag = value.m_bBool ? 1 : 0;
}

void FreeTextHandle(TextHandle* pText)
{
    if (*pText && g_pEngine)
        g_pEngine->FreeText(*pText);
    *pText = 0;
}

// A stored text: 0 for an empty one.
TextHandle ReadStoredText(MessageHandle hRead)
{
    TextHandle hText = g_pEngine->ReadText(hRead);
    if (hText && g_pEngine->GetText(hText)[0] == '\0') {
        g_pEngine->FreeText(hText);
        hText = 0;
    }
    return hText;
}

bool WordHasStar(const CWordList& words)
{
    for (int i = 0; i < words.m_nWords; ++i)
        if (std::strchr(words.m_Words[i], '*'))
            return true;
    return false;
}

}  // namespace

// The slot entries: Delay, Dialogue, WhoPlaysDialogue, the slot trigger
// pair, Decisions, Replies, the reply trigger pair, Window.
#define CINEMATIC_SLOT_HEAD(n)                                                                     \
    PropReal("Delay" #n, 0.0f, PROPFLAG_GROUP1), PropString("Dialogue" #n, "", PROPFLAG_GROUP1),   \
        PropString("WhoPlaysDialogue" #n, "", PROPFLAG_GROUP1),                                    \
        PropString("StartDialogueTriggerTarget" #n, "", PROPFLAG_GROUP1),                          \
        PropString("StartDialogueTriggerMsg" #n, "", PROPFLAG_GROUP1),                             \
        PropString("Decisions" #n, "", PROPFLAG_GROUP1),                                           \
        PropString("Replies" #n, "", PROPFLAG_GROUP1),                                             \
        PropString("RepliesTriggerTarget" #n, "", PROPFLAG_GROUP1),                                \
        PropString("RepliesTriggerMsg" #n, "", PROPFLAG_GROUP1)
#define CINEMATIC_SLOT(n) CINEMATIC_SLOT_HEAD(n), PropBool("Window" #n, false, PROPFLAG_GROUP1)

// clang-format off
BEGIN_PROPERTIES(CinematicTrigger)
    PropBool("CanSkip", true),
    PropBool("OneTimeOnly", true),
    PropBool("StartOn", false),
    PropBool("PreSend", false),
    PropString("CleanUpTriggerTarget", ""),
    PropString("CleanUpTriggerMsg", ""),
    PropString("DialogueStartTriggerTarget", ""),
    PropString("DialogueStartTriggerMsg", ""),
    PropString("DialogueDoneTriggerTarget", ""),
    PropString("DialogueDoneTriggerMsg", ""),
    PropBool("AllWindows", false),
    PropGroup("Dialogue", PROPFLAG_GROUP1),
    CINEMATIC_SLOT(1), CINEMATIC_SLOT(2), CINEMATIC_SLOT(3), CINEMATIC_SLOT(4),
    CINEMATIC_SLOT(5), CINEMATIC_SLOT(6), CINEMATIC_SLOT(7), CINEMATIC_SLOT(8),
    CINEMATIC_SLOT(9), CINEMATIC_SLOT(10), CINEMATIC_SLOT(11), CINEMATIC_SLOT(12),
    CINEMATIC_SLOT(13), CINEMATIC_SLOT(14), CINEMATIC_SLOT(15), CINEMATIC_SLOT(16),
    CINEMATIC_SLOT(17),
    // Slot 18 declares its line a second time, before its Window entry.
    CINEMATIC_SLOT_HEAD(18), PropString("Dialogue18", "", PROPFLAG_GROUP1),
    PropBool("Window18", false, PROPFLAG_GROUP1),
    CINEMATIC_SLOT(19), CINEMATIC_SLOT(20),
    PropGroup("Camera", PROPFLAG_GROUP2),
    PropBool("CreateCamera", false, PROPFLAG_GROUP2),
    PropReal("ActiveTime", -1.0f, PROPFLAG_GROUP2),
    PropReal("GrowTime", 0.0f, PROPFLAG_GROUP2),
    PropReal("ShrinkTime", 0.0f, PROPFLAG_GROUP2),
    PropBool("AllowPlayerMovement", false, PROPFLAG_GROUP2),
    PropBool("OneTime", true, PROPFLAG_GROUP2),
    PropLongInt("Type", 1, PROPFLAG_GROUP2),
    PropBool("StartActive", false, PROPFLAG_GROUP2),
    PropBool("IsListener", false, PROPFLAG_GROUP2),
    PropReal("AnimateBeforeSpeed", 0.0f, PROPFLAG_GROUP2),
    PropReal("AnimateAfterSpeed", 0.0f, PROPFLAG_GROUP2),
    PropBool("OneTime", false, PROPFLAG_GROUP2 | PROPFLAG_HIDDEN),
    PropGroup("KeyFramer", PROPFLAG_GROUP3),
    PropBool("CreateKeyFramer", false, PROPFLAG_GROUP3),
    PropString("ObjectName", "", PROPFLAG_GROUP3),
    PropString("BaseKeyName", "", PROPFLAG_GROUP3),
    PropBool("PushObjects", false, PROPFLAG_GROUP3),
    PropBool("StartActive", false, PROPFLAG_GROUP3),
    PropBool("Looping", false, PROPFLAG_GROUP3),
    PropBool("AlignToPath", false, PROPFLAG_GROUP3),
    PropBool("IgnoreOffsets", false, PROPFLAG_GROUP3),
    PropString("TargetName", "", PROPFLAG_GROUP3),
    PropVector("TargetOffset", 0.0f, 0.0f, 0.0f, PROPFLAG_GROUP3),
    PropString("ActiveSound", "", PROPFLAG_GROUP3),
    PropReal("SoundRadius", 1000.0f, PROPFLAG_GROUP3),
    PropString("RotationWave", "LINEAR"),
    PropBool("AutoDeactivate", false, PROPFLAG_GROUP3),
    PropGroup("Waveform", PROPFLAG_GROUP4),
    PropReal("TotalPathTime", 0.0f, PROPFLAG_GROUP4),
    PropBool("Linear", true, PROPFLAG_GROUP4),
    PropBool("Sine", false, PROPFLAG_GROUP4),
    PropBool("SlowOff", false, PROPFLAG_GROUP4),
    PropBool("SlowOn", false, PROPFLAG_GROUP4),
    PropString("ObjectName", "", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
END_PROPERTIES
REGISTER_CLASS(CinematicTrigger, BaseClass, 0, nullptr, nullptr)
// clang-format on

#undef CINEMATIC_SLOT
#undef CINEMATIC_SLOT_HEAD

        static_assert(std::size(s_PropDefs_CinematicTrigger) == 1 + 248,
                      "the scene declares 248 properties after its placeholder");

CinematicTrigger::CinematicTrigger()
    : m_fDelay{},
      m_hstrDialogue{},
      m_hstrWhoPlaysDialogue{},
      m_hstrStartDialogueTriggerTarget{},
      m_hstrStartDialogueTriggerMsg{},
      m_hstrDecisions{},
      m_hstrReplies{},
      m_hstrRepliesTriggerTarget{},
      m_hstrRepliesTriggerMsg{},
      m_bWindow{},
      m_bRunning(0),
      m_bCreateCamera(0),
      m_bCreateKeyFramer(0),
      m_bStartOn(0),
      m_bOneTimeOnly(1),
      m_bCanSkip(1),
      m_bAllWindows(0),
      m_bDialogueDone(0),
      m_bPreSend(0),
      m_nPendingChoice(0),
      m_nReplyChoice(0),
      m_nLine(0),
      m_fNextLineTime(-1.0f),
      m_hSpeaker(0),
      m_hSpeaker2(0),
      m_hCamera(0),
      m_hKeyFramer(0),
      m_hstrCleanUpTriggerTarget(0),
      m_hstrCleanUpTriggerMsg(0),
      m_hstrDialogueDoneTriggerTarget(0),
      m_hstrDialogueDoneTriggerMsg(0),
      m_hstrDialogueStartTriggerTarget(0),
      m_hstrDialogueStartTriggerMsg(0)
{
    m_nObjectType = OBJTYPE_PLAIN;
}

CinematicTrigger::~CinematicTrigger()
{
    if (g_pEngine) {
        for (ObjHandle* ph : {&m_hCamera, &m_hKeyFramer}) {
            if (*ph && g_pEngine->ObjectOf(*ph))
                g_pEngine->DeleteObject(*ph);
            *ph = 0;
        }
    }
    for (int i = 0; i < kCinematicSlots; ++i) {
        for (TextHandle* p :
             {&m_hstrDialogue[i], &m_hstrWhoPlaysDialogue[i], &m_hstrStartDialogueTriggerTarget[i],
              &m_hstrStartDialogueTriggerMsg[i], &m_hstrDecisions[i], &m_hstrReplies[i],
              &m_hstrRepliesTriggerTarget[i], &m_hstrRepliesTriggerMsg[i]})
            FreeTextHandle(p);
    }
    for (TextHandle* p : {&m_hstrCleanUpTriggerTarget, &m_hstrCleanUpTriggerMsg,
                          &m_hstrDialogueDoneTriggerTarget, &m_hstrDialogueDoneTriggerMsg,
                          &m_hstrDialogueStartTriggerTarget, &m_hstrDialogueStartTriggerMsg})
        FreeTextHandle(p);
}

CinematicTrigger* CinematicTrigger::FromHandle(ObjHandle hObject)
{
    if (!ObjectDerivesFrom(hObject, "CinematicTrigger"))
        return nullptr;
    return static_cast<CinematicTrigger*>(g_pEngine->ObjectOf(hObject));
}

Camera* CinematicTrigger::GetCamera() const
{
    if (!m_hCamera || !ObjectDerivesFrom(m_hCamera, "Camera"))
        return nullptr;
    return static_cast<Camera*>(g_pEngine->ObjectOf(m_hCamera));
}

CKeyFramer* CinematicTrigger::GetKeyFramer() const
{
    if (!m_hKeyFramer || !ObjectDerivesFrom(m_hKeyFramer, "CKeyFramer"))
        return nullptr;
    return static_cast<CKeyFramer*>(g_pEngine->ObjectOf(m_hKeyFramer));
}

CActor* CinematicTrigger::ActorOf(ObjHandle hObject)
{
    return hObject ? CActor::FromHandle(hObject) : nullptr;
}

const char* CinematicTrigger::TextOf(TextHandle hText)
{
    return hText && g_pEngine ? g_pEngine->GetText(hText) : "";
}

void CinematicTrigger::Watch(ObjHandle hObject)
{
    if (hObject && g_pEngine)
        g_pEngine->WatchObject(m_hObject, hObject);
}

void CinematicTrigger::Unwatch(ObjHandle hObject)
{
    if (hObject && g_pEngine)
        g_pEngine->UnwatchObject(m_hObject, hObject);
}

// ---------------------------------------------------------------------------
// Properties and the owned objects

bool CinematicTrigger::ReadProps(CObjectCreateRecord* pRecord)
{
    if (!g_pEngine)
        return false;
    ReadFlagProp("CreateCamera", &m_bCreateCamera);
    if (m_bCreateCamera)
        CreateCamera(pRecord);
    ReadFlagProp("CreateKeyFramer", &m_bCreateKeyFramer);
    if (m_bCreateKeyFramer)
        CreateKeyFramer(pRecord);
    ReadFlagProp("AllWindows", &m_bAllWindows);
    ReadFlagProp("CanSkip", &m_bCanSkip);
    ReadFlagProp("StartOn", &m_bStartOn);
    ReadFlagProp("OneTimeOnly", &m_bOneTimeOnly);
    ReadFlagProp("PreSend", &m_bPreSend);
    ReadTextProp("CleanUpTriggerTarget", &m_hstrCleanUpTriggerTarget);
    ReadTextProp("CleanUpTriggerMsg", &m_hstrCleanUpTriggerMsg);
    ReadTextProp("DialogueDoneTriggerTarget", &m_hstrDialogueDoneTriggerTarget);
    ReadTextProp("DialogueDoneTriggerMsg", &m_hstrDialogueDoneTriggerMsg);
    ReadTextProp("DialogueStartTriggerTarget", &m_hstrDialogueStartTriggerTarget);
    ReadTextProp("DialogueStartTriggerMsg", &m_hstrDialogueStartTriggerMsg);
    char sName[64];
    for (int n = 1; n <= kCinematicSlots; ++n) {
        const int i = n - 1;
        CPropValue value;
        std::snprintf(sName, sizeof sName, "Delay%d", n);
        if (ReadLevelProp(sName, &value))
            m_fDelay[i] = value.m_fReal;
        const struct {
            const char* sFormat;
            TextHandle* pText;
        } texts[] = {{"Dialogue%d", &m_hstrDialogue[i]},
                     {"WhoPlaysDialogue%d", &m_hstrWhoPlaysDialogue[i]},
                     {"StartDialogueTriggerTarget%d", &m_hstrStartDialogueTriggerTarget[i]},
                     {"StartDialogueTriggerMsg%d", &m_hstrStartDialogueTriggerMsg[i]},
                     {"Decisions%d", &m_hstrDecisions[i]},
                     {"Replies%d", &m_hstrReplies[i]},
                     {"RepliesTriggerTarget%d", &m_hstrRepliesTriggerTarget[i]},
                     {"RepliesTriggerMsg%d", &m_hstrRepliesTriggerMsg[i]}};
        for (const auto& t : texts) {
            std::snprintf(sName, sizeof sName, t.sFormat, n);
            ReadTextProp(sName, t.pText);
        }
        if (m_bAllWindows) {
            m_bWindow[i] = 1;
        } else {
            std::snprintf(sName, sizeof sName, "Window%d", n);
            ReadFlagProp(sName, &m_bWindow[i]);
        }
    }
    return true;
}

namespace {

// A record for an object the scene makes: at the scene's place, no file.
CObjectCreateRecord OwnedObjectRecord(const CObjectCreateRecord& source, const char* sName)
{
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = source.m_vPos;
    rec.m_rRotation = source.m_rRotation;
    CopyRecordText(rec.m_sName, sName);
    return rec;
}

std::string CameraNameOf(const CObjectCreateRecord& source)
{
    const size_t nLength = strnlen(source.m_sName, sizeof source.m_sName);
    return std::string(source.m_sName, nLength) + "__CAMERA";
}

}  // namespace

void CinematicTrigger::CreateCamera(CObjectCreateRecord* pRecord)
{
    if (!pRecord || !g_pEngine || GetCamera())
        return;
    CObjectCreateRecord rec = OwnedObjectRecord(*pRecord, CameraNameOf(*pRecord).c_str());
    const ClassHandle hClass = g_pEngine->FindClass("Camera");
    if (!hClass)
        return;
    BaseClass* pObject = g_pEngine->SpawnObject(hClass, &rec);
    if (!pObject || !ObjectDerivesFrom(pObject->m_hObject, "Camera"))
        return;
    // The camera takes this scene's camera properties and sends them.
    static_cast<Camera*>(pObject)->ReadProps(true);
    m_hCamera = pObject->m_hObject;
    Watch(m_hCamera);
}

void CinematicTrigger::CreateKeyFramer(CObjectCreateRecord* pRecord)
{
    if (!pRecord || !g_pEngine || GetKeyFramer())
        return;
    CObjectCreateRecord rec = OwnedObjectRecord(*pRecord, "");
    const ClassHandle hClass = g_pEngine->FindClass("CKeyFramer");
    if (!hClass)
        return;
    BaseClass* pObject = g_pEngine->SpawnObject(hClass, &rec);
    if (!pObject || !ObjectDerivesFrom(pObject->m_hObject, "CKeyFramer"))
        return;
    auto* pKeyFramer = static_cast<CKeyFramer*>(pObject);
    pKeyFramer->ReadProps(pRecord);
    m_hKeyFramer = pObject->m_hObject;
    Watch(m_hKeyFramer);
    // It flies this scene's camera, whatever ObjectName said.
    pKeyFramer->SetObjectName(CameraNameOf(*pRecord).c_str());
}

// ---------------------------------------------------------------------------
// Messages

uint32_t CinematicTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData))
            ReadProps(static_cast<CObjectCreateRecord*>(pData));
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData);
        if (nResult != 0)
            return nResult;
        // A restored scene keeps what its save left.
        if (fData != kRestoredFirstUpdate && g_pEngine) {
            if (m_bStartOn) {
                Start();
            } else {
                g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
                g_pEngine->SetIdleTimeout(m_hObject, kIdleTimeout);
                g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
            }
        }
        return 0;
    }
    case ENGMSG_UPDATE:
        if (m_bRunning)
            Update();
        break;
    case ENGMSG_WATCHEDGONE: OnLinkBroken(EngineDataToHandle(pData)); break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: {
        const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData);
        const MessageHandle h = EngineDataToHandle(pData);
        if (h && g_pEngine) {
            if (msgId == ENGMSG_SAVE)
                Save(h);
            else
                Load(h);
        }
        return nResult;
    }
    default: break;
    }
    return BaseClass::OnEngineMessage(msgId, pData, fData);
}

uint32_t CinematicTrigger::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
        HandleTriggerMsg(hSender, sText);
        RewindMessage(msgId, hRead);
    }
    return BaseClass::OnObjectMessage(hSender, msgId, hRead);
}

void CinematicTrigger::SendWordsTo(ObjHandle hTarget, const CWordList& words)
{
    // The words after the first, joined with single blanks.
    std::string sJoined;
    for (int i = 1; i < words.m_nWords; ++i) {
        if (i > 1)
            sJoined += ' ';
        sJoined += words.m_Words[i];
    }
    SendTriggerText(this, hTarget, sJoined.c_str());
}

void CinematicTrigger::HandleTriggerMsg(ObjHandle /*hSender*/, const char* sText)
{
    ForEachStatement(sText, [this](const CWordList& words) {
        const char* sWord = words.m_Words[0];
        if (crt::CompareNoCase(sWord, "ON") == 0) {
            Start();
        } else if (crt::CompareNoCase(sWord, "OFF") == 0) {
            if (m_bCanSkip)
                Stop();
        } else if (crt::CompareNoCase(sWord, "CAMERA") == 0) {
            if (GetCamera() && words.m_nWords >= 2)
                SendWordsTo(m_hCamera, words);
        } else if (crt::CompareNoCase(sWord, "KEYFRAMER") == 0) {
            if (GetKeyFramer() && words.m_nWords >= 2)
                SendWordsTo(m_hKeyFramer, words);
        }
    });
}

// ---------------------------------------------------------------------------
// The run

void CinematicTrigger::SendPair(TextHandle hTarget, TextHandle hMsg)
{
    if (hTarget && hMsg)
        SendTriggerTextByName(this, TextOf(hTarget), TextOf(hMsg));
}

void CinematicTrigger::Start()
{
    if (m_bRunning || FirstPlayerDead() || !g_pEngine)
        return;
    m_bRunning = 1;
    if (GetCamera())
        SendTriggerText(this, m_hCamera, GetKeyFramer() ? "ONDELAY" : "ON");
    if (GetKeyFramer())
        SendTriggerText(this, m_hKeyFramer, "ON");
    m_nLine = 0;
    m_nPendingChoice = 0;
    m_nReplyChoice = 0;
    m_bDialogueDone = 0;
    m_fNextLineTime = g_pEngine->GetGameTime() + m_fDelay[0];
    if (!m_bPreSend)
        SendPair(m_hstrDialogueStartTriggerTarget, m_hstrDialogueStartTriggerMsg);
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
}

void CinematicTrigger::StopSpeaker(ObjHandle& rhSpeaker)
{
    if (!rhSpeaker)
        return;
    const ObjHandle hSpeaker = rhSpeaker;
    rhSpeaker = 0;
    if (CActor* pActor = ActorOf(hSpeaker))
        pActor->StopDialogue(0);
    Unwatch(hSpeaker);
}

uint8_t CinematicTrigger::Stop()
{
    if (!m_bRunning)
        return 0;
    m_bRunning = 0;
    StopSpeaker(m_hSpeaker);
    StopSpeaker(m_hSpeaker2);
    SendPair(m_hstrCleanUpTriggerTarget, m_hstrCleanUpTriggerMsg);
    if (GetCamera())
        SendTriggerText(this, m_hCamera, "OFF");
    if (GetKeyFramer())
        SendTriggerText(this, m_hKeyFramer, "OFF");
    if (g_pEngine) {
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        g_pEngine->SetIdleTimeout(m_hObject, kIdleTimeout);
        // Its destructor removes the camera and the key framer with it.
        if (m_bOneTimeOnly)
            g_pEngine->DeleteObject(m_hObject);
    }
    return 1;
}

void CinematicTrigger::Update()
{
    if (!g_pEngine)
        return;
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
    const bool bDone = m_bDialogueDone || !UpdateDialogue();
    if (m_bCreateCamera) {
        const Camera* pCamera = GetCamera();
        if (!pCamera || (!pCamera->IsOn() && !pCamera->m_bOnDelay))
            Stop();
    }
    if (!bDone)
        return;
    if (!m_bDialogueDone) {
        m_bDialogueDone = 1;
        if (!m_bPreSend)
            SendPair(m_hstrDialogueDoneTriggerTarget, m_hstrDialogueDoneTriggerMsg);
    }
    if (m_hKeyFramer) {
        const CKeyFramer* pKeyFramer = GetKeyFramer();
        if (!pKeyFramer || pKeyFramer->m_bFinished)
            Stop();
    } else if (!m_hCamera) {
        Stop();
    }
}

bool CinematicTrigger::UpdateDialogue()
{
    if (FirstPlayerDead() || !g_pEngine)
        return false;
    const float fNow = g_pEngine->GetGameTime();
    if (m_hSpeaker && !ActorOf(m_hSpeaker)) {
        // Not a character (any more): gone, and its slot is tried again.
        Unwatch(m_hSpeaker);
        m_hSpeaker = 0;
    }
    if (m_hSpeaker) {
        const CActor* pSpeaker = ActorOf(m_hSpeaker);
        if (pSpeaker && !pSpeaker->m_bInDialogueWindow && !pSpeaker->m_bDialoguePlaying &&
            !pSpeaker->m_hDialogueSound) {
            // The line has ended.
            if (m_nReplyChoice != 0)
                SendReplyTrigger(m_nReplyChoice);
            else if (!m_bPreSend)
                SendLineTrigger();
            m_nReplyChoice = m_nPendingChoice;
            m_nPendingChoice = 0;
            Unwatch(m_hSpeaker);
            m_hSpeaker = 0;
            if (m_nReplyChoice != 0)
                return PlayLine(m_nReplyChoice);
            if (m_nLine < kNoSlot)
                ++m_nLine;
            if (m_nLine >= kNoSlot)
                return false;
            m_fNextLineTime = fNow + m_fDelay[m_nLine];
        }
    }
    if (m_hSpeaker)
        return true;
    if (m_nLine >= kNoSlot || !m_hstrDialogue[m_nLine])
        return false;
    if (m_fNextLineTime >= 0.0f && m_fNextLineTime <= fNow)
        return PlayLine(0);
    return true;
}

bool CinematicTrigger::FindStatement(const char* sText, int nStatement, CWordList* pWords)
{
    if (!g_pEngine || !sText || nStatement < 1)
        return false;
    WordListBegin(pWords, sText);
    for (int n = 1;; ++n) {
        const uint32_t nSplit = g_pEngine->Utility()->SplitWords(pWords);
        if (nSplit == SPLIT_END)
            return false;
        if (n == nStatement)
            return nSplit == SPLIT_OK;
    }
}

float CinematicTrigger::AdvanceTime(bool bQuick) const
{
    if (!g_bSubtitles)
        return 0.0f;
    return bQuick ? 0.001f : g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f);
}

bool CinematicTrigger::PlayLine(uint8_t nChoice)
{
    if (m_nLine >= kNoSlot || !g_pEngine)
        return false;
    std::string sLine, sSpeaker, sAnim;
    const char* sDecisions = nullptr;
    if (nChoice > 0) {
        if (!m_hstrReplies[m_nLine])
            return false;
        CWordList words;
        WordListBegin(&words, TextOf(m_hstrReplies[m_nLine]));
        for (int n = 1;; ++n) {
            const uint32_t nSplit = g_pEngine->Utility()->SplitWords(&words);
            if (nSplit == SPLIT_END || n > nChoice) {
                g_pEngine->ConsolePrintf(
                    "Cinematic Trigger - ERROR - Not enough replies for the amount of decisions!");
                return false;
            }
            if (nSplit != SPLIT_OK)
                continue;
            if (words.m_nWords < 2) {
                if (words.m_nWords < 1 || crt::CompareNoCase(words.m_Words[0], "NONE") != 0) {
                    g_pEngine->ConsolePrintf("Cinematic Trigger - ERROR - Not enough replies for "
                                             "the amount of decisions!");
                    return false;
                }
                if (n == nChoice) {
                    SendReplyTrigger(nChoice);
                    return false;
                }
                continue;
            }
            if (n != nChoice)
                continue;
            if (std::strcmp(words.m_Words[0], "Cinematic") == 0) {
                // Another scene takes over.
                m_nLine = kNoSlot;
                SendTriggerTextByName(this, words.m_Words[1], "ON");
                return false;
            }
            sSpeaker = words.m_Words[0];
            sLine = words.m_Words[1];
            break;
        }
    } else {
        if (m_bPreSend)
            SendLineTrigger();
        sLine = TextOf(m_hstrDialogue[m_nLine]);
        sSpeaker = TextOf(m_hstrWhoPlaysDialogue[m_nLine]);
        // The talk animation follows the first blank; it is taken before a
        // "*" is looked for, so a star after it stays with it and still
        // makes the line quick.
        const size_t nBlank = sLine.find(' ');
        if (nBlank != std::string::npos)
            sAnim = sLine.substr(nBlank + 1);
        if (m_hstrDecisions[m_nLine])
            sDecisions = TextOf(m_hstrDecisions[m_nLine]);
    }
    bool bQuick = false;
    if (const size_t nStar = sLine.find('*'); nStar != std::string::npos) {
        sLine.erase(nStar);
        bQuick = true;
    }
    // The line proper ends at its first blank (the animation follows it).
    if (const size_t nBlank = sLine.find(' '); nBlank != std::string::npos)
        sLine.erase(nBlank);
    if (sLine.empty())
        return false;
    std::string sTitle;
    if (const size_t nBlank = sSpeaker.find(' '); nBlank != std::string::npos) {
        sTitle = sSpeaker.substr(nBlank + 1);
        sSpeaker.erase(nBlank);
    }
    if (sSpeaker.empty())
        return false;
    const ObjHandle hSpeaker = FindSpeaker(sSpeaker.c_str());
    CActor* pSpeaker = ActorOf(hSpeaker);
    if (!pSpeaker)
        return false;
    const int nNext = m_nLine + 1;
    const bool bMore = sDecisions != nullptr || (nNext < kCinematicSlots && m_hstrDialogue[nNext] &&
                                                 m_bWindow[nNext] && m_fDelay[nNext] == 0.0f);
    const bool bWindow = m_bWindow[m_nLine] != 0;
    const float fAdvance = AdvanceTime(bQuick);
    const int nPlayed = pSpeaker->PlayDialogueString(sLine.c_str(), this, bWindow, bMore ? 1 : 0,
                                                     sTitle.empty() ? nullptr : sTitle.c_str(),
                                                     sDecisions, sAnim.c_str(), 0, fAdvance);
    if (!nPlayed) {
        g_pEngine->ConsolePrintf("CinematicTrigger - ERROR - (%s) could not play dialogue (%s).",
                                 g_pEngine->GetNameOf(hSpeaker), sLine.c_str());
        return false;
    }
    SetSpeaker(hSpeaker);
    return true;
}

bool CinematicTrigger::OnChoice(uint8_t nChoice, uint32_t nLineId)
{
    CActor* pSpeaker = ActorOf(m_hSpeaker);
    if (!m_hSpeaker || FirstPlayerDead() || !pSpeaker || !g_pEngine)
        return false;
    pSpeaker->StopDialogue(0);
    if (nChoice == 0)
        return true;
    // The answer comes from a client: only a decision with a reply statement
    // in the current slot counts; any other is taken as "continue".
    CWordList reply;
    if (m_nLine >= kNoSlot || !FindStatement(TextOf(m_hstrReplies[m_nLine]), nChoice, &reply) ||
        reply.m_nWords < 1) {
        g_pEngine->ConsolePrintf(
            "Cinematic Trigger - ERROR - Choice %d has no reply; taken as continue.", nChoice);
        return true;
    }
    m_nPendingChoice = nChoice;
    // The player speaks the chosen decision.
    ObjHandle hPlayer = 0;
    const ObjListHandle hList = g_pEngine->ListObjectsNamed("player");
    if (hList) {
        if (g_pEngine->GetObjectListCount(hList) > 0)
            hPlayer = g_pEngine->GetObjectListItem(hList, 0);
        g_pEngine->FreeObjectList(hList);
    }
    if (!hPlayer)
        return false;
    SetSpeaker(hPlayer);
    CActor* pPlayer = ActorOf(hPlayer);
    if (!pPlayer)
        return false;
    const bool bMore = crt::CompareNoCase(reply.m_Words[0], "NONE") != 0;
    std::string sTitle;
    for (int i = 0; i + 1 < reply.m_nWords; ++i) {
        if (crt::CompareNoCase(reply.m_Words[i], "AVATAR") == 0) {
            sTitle = reply.m_Words[i + 1];
            break;
        }
    }
    CWordList decision;
    const bool bQuick = FindStatement(TextOf(m_hstrDecisions[m_nLine]), nChoice, &decision) &&
                        WordHasStar(decision);
    pPlayer->PlayDialogueById(static_cast<int32_t>(nLineId), this, true, bMore ? 1 : 0,
                              sTitle.empty() ? nullptr : sTitle.c_str(), nullptr, nullptr, 0,
                              AdvanceTime(bQuick));
    return true;
}

int CinematicTrigger::HasPriorityOver(const CinematicTrigger* pOther) const
{
    if (!pOther)
        return 1;
    const int nMine = CountTriggerSlots(), nTheirs = pOther->CountTriggerSlots();
    if (nMine != nTheirs)
        return nMine > nTheirs ? 1 : 0;
    if (HasDecisions() != pOther->HasDecisions())
        return HasDecisions() ? 1 : 0;
    if (HasKeyFramer() != pOther->HasKeyFramer())
        return HasKeyFramer() ? 1 : 0;
    return HasCamera() && !pOther->HasCamera() ? 1 : 0;
}

int CinematicTrigger::CountTriggerSlots() const
{
    int n = 0;
    for (int i = 0; i < kCinematicSlots; ++i)
        if (m_hstrStartDialogueTriggerTarget[i] || m_hstrStartDialogueTriggerMsg[i])
            ++n;
    return n;
}

bool CinematicTrigger::HasDecisions() const
{
    for (int i = 0; i < kCinematicSlots; ++i)
        if (m_hstrDecisions[i] || m_hstrReplies[i] || m_hstrRepliesTriggerTarget[i] ||
            m_hstrRepliesTriggerMsg[i])
            return true;
    return false;
}

bool CinematicTrigger::IsActor(ObjHandle hObject)
{
    return hObject && ObjectDerivesFrom(hObject, "CActor");
}

ObjHandle CinematicTrigger::FindSpeaker(const char* sName) const
{
    if (!g_pEngine || !sName || !*sName)
        return 0;
    ObjHandle hFound = 0;
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(sName);
    if (!hList)
        return 0;
    const uint32_t nCount = g_pEngine->GetObjectListCount(hList);
    for (uint32_t i = 0; i < nCount && !hFound; ++i) {
        const ObjHandle h = g_pEngine->GetObjectListItem(hList, i);
        if (IsActor(h))
            hFound = h;
    }
    g_pEngine->FreeObjectList(hList);
    return hFound;
}

void CinematicTrigger::SetSpeaker(ObjHandle hSpeaker)
{
    for (ObjHandle* ph : {&m_hSpeaker, &m_hSpeaker2}) {
        if (*ph == hSpeaker)
            continue;
        Unwatch(*ph);
        *ph = hSpeaker;
        Watch(hSpeaker);
    }
}

void CinematicTrigger::SendLineTrigger()
{
    if (m_nLine < kNoSlot)
        SendPair(m_hstrStartDialogueTriggerTarget[m_nLine], m_hstrStartDialogueTriggerMsg[m_nLine]);
}

void CinematicTrigger::SendReplyTrigger(uint8_t nChoice)
{
    if (m_nLine >= kNoSlot || nChoice == 0)
        return;
    CWordList target, message;
    if (!FindStatement(TextOf(m_hstrRepliesTriggerTarget[m_nLine]), nChoice, &target) ||
        target.m_nWords < 1)
        return;
    const std::string sTarget = target.m_Words[0];
    if (!FindStatement(TextOf(m_hstrRepliesTriggerMsg[m_nLine]), nChoice, &message) ||
        message.m_nWords < 1)
        return;
    if (!sTarget.empty() && message.m_Words[0][0] != '\0')
        SendTriggerTextByName(this, sTarget.c_str(), message.m_Words[0]);
}

void CinematicTrigger::OnLinkBroken(ObjHandle hObject)
{
    if (!hObject)
        return;
    for (ObjHandle* ph : {&m_hSpeaker, &m_hCamera, &m_hKeyFramer, &m_hSpeaker2})
        if (*ph == hObject)
            *ph = 0;
}

// ---------------------------------------------------------------------------
// Save and load

void CinematicTrigger::Save(MessageHandle hWrite)
{
    for (ObjHandle h : {m_hSpeaker, m_hSpeaker2, m_hCamera, m_hKeyFramer})
        g_pEngine->WriteObjectRef(hWrite, h);
    for (uint8_t n : {m_nLine, m_bRunning, m_bCreateCamera, m_bCreateKeyFramer, m_bStartOn,
                      m_bOneTimeOnly, m_bPreSend, m_bCanSkip, m_bAllWindows, m_bDialogueDone})
        g_pEngine->WriteByte(hWrite, n);
    g_pEngine->WriteFloat(hWrite, m_fNextLineTime);  // a game time
    for (int i = 0; i < kCinematicSlots; ++i) {
        g_pEngine->WriteFloat(hWrite, m_fDelay[i]);
        for (TextHandle h :
             {m_hstrDialogue[i], m_hstrWhoPlaysDialogue[i], m_hstrStartDialogueTriggerTarget[i],
              m_hstrStartDialogueTriggerMsg[i], m_hstrDecisions[i], m_hstrReplies[i],
              m_hstrRepliesTriggerTarget[i], m_hstrRepliesTriggerMsg[i]})
            g_pEngine->WriteText(hWrite, h);
        g_pEngine->WriteByte(hWrite, m_bWindow[i]);
    }
    for (TextHandle h : {m_hstrCleanUpTriggerTarget, m_hstrCleanUpTriggerMsg,
                         m_hstrDialogueDoneTriggerTarget, m_hstrDialogueDoneTriggerMsg,
                         m_hstrDialogueStartTriggerTarget, m_hstrDialogueStartTriggerMsg})
        g_pEngine->WriteText(hWrite, h);
}

void CinematicTrigger::Load(MessageHandle hRead)
{
    for (ObjHandle* ph : {&m_hSpeaker, &m_hSpeaker2, &m_hCamera, &m_hKeyFramer}) {
        *ph = g_pEngine->ReadObjectRef(hRead);
        Watch(*ph);
    }
    for (uint8_t* p : {&m_nLine, &m_bRunning, &m_bCreateCamera, &m_bCreateKeyFramer, &m_bStartOn,
                       &m_bOneTimeOnly, &m_bPreSend, &m_bCanSkip, &m_bAllWindows, &m_bDialogueDone})
        *p = g_pEngine->ReadByte(hRead);
    if (m_nLine > kNoSlot)
        m_nLine = kNoSlot;
    m_fNextLineTime = g_pEngine->ReadFloat(hRead);
    for (int i = 0; i < kCinematicSlots; ++i) {
        m_fDelay[i] = g_pEngine->ReadFloat(hRead);
        for (TextHandle* p :
             {&m_hstrDialogue[i], &m_hstrWhoPlaysDialogue[i], &m_hstrStartDialogueTriggerTarget[i],
              &m_hstrStartDialogueTriggerMsg[i], &m_hstrDecisions[i], &m_hstrReplies[i],
              &m_hstrRepliesTriggerTarget[i], &m_hstrRepliesTriggerMsg[i]}) {
            FreeTextHandle(p);
            *p = ReadStoredText(hRead);
        }
        m_bWindow[i] = g_pEngine->ReadByte(hRead);
    }
    for (TextHandle* p : {&m_hstrCleanUpTriggerTarget, &m_hstrCleanUpTriggerMsg,
                          &m_hstrDialogueDoneTriggerTarget, &m_hstrDialogueDoneTriggerMsg,
                          &m_hstrDialogueStartTriggerTarget, &m_hstrDialogueStartTriggerMsg}) {
        FreeTextHandle(p);
        *p = ReadStoredText(hRead);
    }
    m_nPendingChoice = 0;
    m_nReplyChoice = 0;
}
