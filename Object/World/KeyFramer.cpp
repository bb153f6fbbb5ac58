#include "World/KeyFramer.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/RealToInt.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Framework/Waveforms.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/Door.h"
#include "World/Key.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CKeyFramer)
PropString("ObjectName"), PropString("BaseKeyName"), PropBool("PushObjects", false),
    PropBool("StartActive", false), PropBool("Looping", false), PropBool("AlignToPath", false),
    PropBool("IgnoreOffsets", false), PropString("TargetName"), PropVector("TargetOffset"),
    PropString("ActiveSound"), PropReal("SoundRadius", 1000.0f),
    PropString("RotationWave", "LINEAR"), PropBool("AutoDeactivate", false),
    PropLongInt("Waveform", 0, PROPFLAG_GROUP1), PropReal("TotalPathTime", 0.0f, PROPFLAG_GROUP1),
    PropBool("Linear", true, PROPFLAG_GROUP1), PropBool("Sine", false, PROPFLAG_GROUP1),
    PropBool("SlowOff", false, PROPFLAG_GROUP1), PropBool("SlowOn", false, PROPFLAG_GROUP1),
    END_PROPERTIES REGISTER_CLASS(CKeyFramer, BaseClass, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CKeyFramer) == 20,
                      "19 properties after the placeholder");

namespace {

constexpr const char* kSource = "KeyFramer";
constexpr float kUpdateDelay = 0.001f;

const char* TextOf(TextHandle h)
{
    return h && g_pEngine ? g_pEngine->GetText(h) : "";
}

void ReplaceText(TextHandle* pText, const char* sValue)
{
    if (*pText && g_pEngine)
        g_pEngine->FreeText(*pText);
    *pText = 0;
    if (sValue && sValue[0] != '\0' && g_pEngine)
        *pText = g_pEngine->MakeText(sValue);
}

bool SameRotation(const Rotation& a, const Rotation& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

Rotation AddRotations(const Rotation& a, const Rotation& b)
{
    return Rotation{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

Rotation SubRotations(const Rotation& a, const Rotation& b)
{
    return Rotation{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

// The statements that wait for the first update.
bool IsQueuedWord(const char* sWord)
{
    for (const char* s : {"PAUSE", "GOTO", "MOVETO", "TARGET", "CLEARTARGET"})
        if (crt::CompareNoCase(sWord, s) == 0)
            return true;
    return false;
}

bool HasBezier(const KeyData* pFrom, const KeyData* pTo)
{
    return pFrom->m_bHasBezierNext && pTo->m_bHasBezierPrev;
}

Vector SegmentPoint(const KeyData* pFrom, const KeyData* pTo, float t)
{
    if (HasBezier(pFrom, pTo))
        return BezierPoint(pFrom->m_vPos, pFrom->m_vBezierNext, pTo->m_vBezierPrev, pTo->m_vPos, t);
    return VecAdd(pFrom->m_vPos, VecScale(VecSub(pTo->m_vPos, pFrom->m_vPos), t));
}

}  // namespace

Vector BezierPoint(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
    const float u = 1.0f - t;
    Vector v = VecScale(p0, u * u * u);
    VecAddTo(v, VecScale(p1, 3.0f * t * u * u));
    VecAddTo(v, VecScale(p2, 3.0f * t * t * u));
    VecAddTo(v, VecScale(p3, t * t * t));
    return v;
}

CKeyFramer::CKeyFramer()
    : m_sPendingCmds(nullptr),
      m_hSoundObject(0),
      m_hTarget(0),
      m_vTargetOffset{},
      m_vCurPos{},
      m_fTotalPathTime(0.0f),
      m_fPathLength(0.0f),
      m_fPathSpeed(0.0f),
      m_fCurTime(0.0f),
      m_fEndTime(0.0f),
      m_fSoundRadius(1000.0f),
      m_fSegFraction(0.0f),
      m_hstrObjectName(0),
      m_hstrTargetName(0),
      m_hstrBaseKeyName(0),
      m_hstrActiveSound(0),
      m_bUseTotalTime(0),
      m_bStartActive(0),
      m_bLooping(0),
      m_bIgnoreOffsets(0),
      m_bActive(0),
      m_bPaused(0),
      m_bFinished(0),
      m_bFirstUpdate(1),
      m_bAlignToPath(0),
      m_bPushObjects(1),
      m_nKeys(0),
      m_nDirection(0),
      m_nWaveform(WAVE_LINEAR),
      m_bAutoDeactivate(0),
      m_pFirstKey(nullptr),
      m_pNextKey(nullptr),
      m_pFromKey(nullptr),
      m_pToKey(nullptr),
      m_pLastKey(nullptr),
      m_pDestKey(nullptr),
      m_hObjects(0),
      m_nRotationWave(WAVE_SINE),
      m_hActiveSound(0)
{
    m_nObjectType = OBJTYPE_PLAIN;
}

CKeyFramer::~CKeyFramer()
{
    FreeKeys();
    delete[] m_sPendingCmds;
    m_sPendingCmds = nullptr;
    for (TextHandle* p :
         {&m_hstrObjectName, &m_hstrTargetName, &m_hstrBaseKeyName, &m_hstrActiveSound})
        ReplaceText(p, nullptr);
    StopActiveSound();
    if (m_hObjects && g_pEngine)
        g_pEngine->FreeObjectList(m_hObjects);
    m_hObjects = 0;
}

uint32_t CKeyFramer::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (BaseClass::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        const int nFrom = RealToInt<int>(fData);
        if (nFrom == 1 || nFrom == 2)
            ReadProps(static_cast<CObjectCreateRecord*>(pData));
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        if (BaseClass::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (fData != 3.0f && g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, kUpdateDelay);
        return 0;
    case ENGMSG_UPDATE: Update(); return BaseClass::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_WATCHEDGONE:
        OnLinkBroken(EngineDataToHandle(pData));
        return BaseClass::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
        BaseClass::OnEngineMessage(msgId, pData, fData);
        return Save(EngineDataToHandle(pData), RealToInt<int>(fData)) ? 0 : 1;
    case ENGMSG_LOAD:
        BaseClass::OnEngineMessage(msgId, pData, fData);
        return Load(EngineDataToHandle(pData), RealToInt<int>(fData)) ? 0 : 1;
    default: return BaseClass::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CKeyFramer::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_TRIGGER && hRead && g_pEngine) {
        char sText[kTriggerTextSize];
        sText[0] = '\0';
        g_pEngine->ReadString(hRead, sText, sizeof sText);
        HandleTriggerMsg(hSender, sText);
        RewindMessage(msgId, hRead);
    }
    return BaseClass::OnObjectMessage(hSender, msgId, hRead);
}

bool CKeyFramer::ReadProps(CObjectCreateRecord* /*pRecord*/)
{
    if (!g_pEngine)
        return false;
    CPropValue value;
    if (ReadLevelProp("ObjectName", &value))
        SetObjectName(value.m_sString);
    if (ReadLevelProp("BaseKeyName", &value))
        ReplaceText(&m_hstrBaseKeyName, value.m_sString);
    if (ReadLevelProp("TargetName", &value))
        ReplaceText(&m_hstrTargetName, value.m_sString);
    if (ReadLevelProp("ActiveSound", &value))
        ReplaceText(&m_hstrActiveSound, value.m_sString);
    const struct {
        const char* sName;
        uint8_t* pFlag;
    } flags[] = {{"PushObjects", &m_bPushObjects},
                 {"StartActive", &m_bStartActive},
                 {"Looping", &m_bLooping},
                 {"AlignToPath", &m_bAlignToPath},
                 {"IgnoreOffsets", &m_bIgnoreOffsets}};
    for (const auto& f : flags)
        if (ReadLevelProp(f.sName, &value))
            *f.pFlag = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("AutoDeactivate", &value))
        m_bAutoDeactivate = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("TargetOffset", &value))
        m_vTargetOffset = value.m_vVector;
    if (ReadLevelProp("SoundRadius", &value))
        m_fSoundRadius = value.m_fReal;
    if (ReadLevelProp("RotationWave", &value))
        m_nRotationWave = ParseWaveType(value.m_sString);
    if (ReadLevelProp("TotalPathTime", &value))
        m_fTotalPathTime = value.m_fReal;
    m_bUseTotalTime = m_fTotalPathTime > 0.0f ? 1 : 0;
    // The last waveform set wins.
    m_nWaveform = WAVE_LINEAR;
    const int32_t waves[] = {WAVE_SINE, WAVE_SLOWOFF, WAVE_SLOWON};
    const char* names[] = {"Sine", "SlowOff", "SlowOn"};
    for (int i = 0; i < 3; ++i)
        if (ReadLevelProp(names[i], &value) && value.m_bBool)
            m_nWaveform = waves[i];
    return true;
}

void CKeyFramer::SetObjectName(const char* sName)
{
    if (sName && sName[0] != '\0')
        ReplaceText(&m_hstrObjectName, sName);
}

void CKeyFramer::QueueStatement(const CWordList& words)
{
    char sStatement[kPendingCmdsSize];
    size_t nLen = 0;
    for (int i = 0; i < words.m_nWords; ++i) {
        const size_t nWord = std::strlen(words.m_Words[i]);
        if (nLen + (i > 0 ? 1 : 0) + nWord >= sizeof sStatement) {
            nLen = sizeof sStatement;  // too long for the queue in any case
            break;
        }
        if (i > 0)
            sStatement[nLen++] = ' ';
        std::memcpy(sStatement + nLen, words.m_Words[i], nWord);
        nLen += nWord;
    }
    const size_t nQueued = m_sPendingCmds ? std::strlen(m_sPendingCmds) : 0;
    const size_t nSeparator = nQueued > 0 ? 1 : 0;
    if (nLen >= sizeof sStatement || nQueued + nSeparator + nLen > kPendingCmdsSize - 1) {
        g_pEngine->ConsolePrintf("CKeyFramer: the queue of '%s' is full; a statement is dropped.",
                                 g_pEngine->GetNameOf(m_hObject));
        return;
    }
    if (!m_sPendingCmds)
        m_sPendingCmds = new char[kPendingCmdsSize]();
    if (nSeparator)
        m_sPendingCmds[nQueued] = ';';
    std::memcpy(m_sPendingCmds + nQueued + nSeparator, sStatement, nLen);
    m_sPendingCmds[nQueued + nSeparator + nLen] = '\0';
}

void CKeyFramer::HandleTriggerMsg(ObjHandle /*hSender*/, const char* sText)
{
    if (!g_pEngine || !g_pEngine->Utility() || !sText)
        return;
    CWordList words;
    WordListBegin(&words, sText);
    for (;;) {
        const uint32_t nSplit = g_pEngine->Utility()->SplitWords(&words);
        if (nSplit == SPLIT_TOOLONG)
            continue;
        if (nSplit != SPLIT_OK)
            break;
        if (words.m_nWords < 1)
            continue;
        const char* sWord = words.m_Words[0];
        const char* sArg = words.m_nWords >= 2 ? words.m_Words[1] : nullptr;
        if (m_bFirstUpdate && IsQueuedWord(sWord)) {
            QueueStatement(words);
        } else if (crt::CompareNoCase(sWord, "ON") == 0) {
            if (m_bFirstUpdate) {
                m_bStartActive = 1;
                // An "OFF" before the first update cancelled it.
                g_pEngine->ScheduleUpdate(m_hObject, kUpdateDelay);
            } else {
                GoActive(true);
            }
        } else if (crt::CompareNoCase(sWord, "OFF") == 0) {
            GoInactive();
        } else if (crt::CompareNoCase(sWord, "PAUSE") == 0) {
            PauseMotion();
        } else if (crt::CompareNoCase(sWord, "RESUME") == 0) {
            Resume();
        } else if (crt::CompareNoCase(sWord, "FORWARD") == 0) {
            SetForward();
        } else if (crt::CompareNoCase(sWord, "BACKWARD") == 0) {
            SetBackward();
        } else if (crt::CompareNoCase(sWord, "TOGGLEDIR") == 0) {
            ToggleDirection();
        } else if (crt::CompareNoCase(sWord, "GOTO") == 0) {
            if (sArg)
                GoToKey(sArg);
        } else if (crt::CompareNoCase(sWord, "MOVETO") == 0) {
            if (sArg)
                MoveToKey(sArg);
        } else if (crt::CompareNoCase(sWord, "TARGET") == 0) {
            if (sArg)
                SetTarget(sArg);
        } else if (crt::CompareNoCase(sWord, "CLEARTARGET") == 0) {
            SetTarget(nullptr);
        }
    }
}

void CKeyFramer::StopActiveSound()
{
    if (m_hActiveSound && g_pEngine)
        g_pEngine->StopSound(m_hActiveSound);
    m_hActiveSound = 0;
}

uint32_t CKeyFramer::ObjectCount() const
{
    return m_hObjects && g_pEngine ? g_pEngine->GetObjectListCount(m_hObjects) : 0;
}

ObjHandle CKeyFramer::ObjectAt(uint32_t nIndex) const
{
    return m_hObjects && g_pEngine ? g_pEngine->GetObjectListItem(m_hObjects, nIndex) : 0;
}

void CKeyFramer::GoActive(bool bRestart)
{
    if (!g_pEngine || m_bActive || !m_pFirstKey || !m_pLastKey || ObjectCount() == 0)
        return;
    m_bFinished = 0;
    m_bActive = 1;
    if (bRestart) {
        KeyData* pStart = m_nDirection == 0 ? m_pFirstKey : m_pLastKey;
        m_fCurTime = m_nDirection == 0 ? 0.0f : m_fEndTime;
        m_pNextKey = pStart;
        m_vCurPos = pStart->m_vPos;
    }
    g_pEngine->ScheduleUpdate(m_hObject, kUpdateDelay);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
    if (m_hstrActiveSound) {
        StopActiveSound();
        m_hSoundObject = ObjectAt(0);
        m_hActiveSound = PlaySoundFromObject(m_hSoundObject, TextOf(m_hstrActiveSound),
                                             m_fSoundRadius, 1, true, true, false, 100, 0, false);
    }
}

void CKeyFramer::GoInactive()
{
    m_bActive = 0;
    if (!g_pEngine)
        return;
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
    StopActiveSound();
}

void CKeyFramer::PauseMotion()
{
    if (!m_bActive || m_bPaused)
        return;
    m_bPaused = 1;
    GoInactive();
}

void CKeyFramer::Resume()
{
    if (!m_bPaused)
        return;
    m_bPaused = 0;
    GoActive(false);
}

void CKeyFramer::SetForward()
{
    if (m_nDirection == 1 && m_fSegFraction > 0.99f)
        m_fSegFraction = 0.0f;
    m_nDirection = 0;
    m_pNextKey = m_pToKey;
}

void CKeyFramer::SetBackward()
{
    if (m_nDirection == 0 && m_fSegFraction < 0.01f)
        m_fSegFraction = 1.0f;
    m_nDirection = 1;
    m_pNextKey = m_pFromKey;
}

void CKeyFramer::ToggleDirection()
{
    if (m_nDirection == 0)
        SetBackward();
    else
        SetForward();
}

KeyData* CKeyFramer::FindKey(const char* sName)
{
    if (!sName)
        return nullptr;
    for (KeyData* k = m_pFirstKey; k; k = k->m_pNext)
        if (k->m_hstrName && crt::CompareNoCase(TextOf(k->m_hstrName), sName) == 0)
            return k;
    return nullptr;
}

void CKeyFramer::GoToKey(const char* sName)
{
    KeyData* k = FindKey(sName);
    if (!k || !g_pEngine)
        return;
    m_pNextKey = k;
    m_fCurTime = k->m_fTime;
    m_vCurPos = k->m_vPos;
    KeyReached();
    if (!m_pFromKey)
        m_pFromKey = m_pToKey;
    if (!m_pToKey)
        m_pToKey = m_pFromKey;
    if (!m_pFromKey)
        g_pEngine->ConsolePrintf(
            "ERROR in CKeyFramer::GoToKey() - m_pPostion1 and m_pPosition2 are both NULL!!!!");
    MoveObjects(false);
}

void CKeyFramer::MoveToKey(const char* sName)
{
    m_pDestKey = FindKey(sName);
}

void CKeyFramer::SetTarget(const char* sName)
{
    if (!g_pEngine)
        return;
    if (m_hTarget)
        g_pEngine->UnwatchObject(m_hObject, m_hTarget);
    m_hTarget = 0;
    if (!sName || sName[0] == '\0')
        return;
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(sName);
    if (g_pEngine->GetObjectListCount(hList) > 0) {
        m_hTarget = g_pEngine->GetObjectListItem(hList, 0);
        g_pEngine->WatchObject(m_hObject, m_hTarget);
    }
    g_pEngine->FreeObjectList(hList);
}

void CKeyFramer::FreeKeys()
{
    KeyData* k = m_pFirstKey;
    while (k) {
        KeyData* pNext = k->m_pNext;
        k->Free();
        delete k;
        k = pNext;
    }
    m_pFirstKey = m_pNextKey = m_pFromKey = m_pToKey = m_pLastKey = m_pDestKey = nullptr;
    m_nKeys = 0;
}

bool CKeyFramer::BuildKeys()
{
    if (!g_pEngine || m_hObjects)
        return false;
    EngineServer* e = g_pEngine;
    if (TextOf(m_hstrObjectName)[0] == '\0' || TextOf(m_hstrBaseKeyName)[0] == '\0')
        return false;

    // 1. The objects to move.
    m_hObjects = e->NewObjectList();
    uint32_t nObjects = 0;
    bool bTooMany = false;
    CWordList words;
    WordListBegin(&words, TextOf(m_hstrObjectName));
    for (;;) {
        const uint32_t nSplit = e->Utility()->SplitWords(&words);
        if (nSplit == SPLIT_TOOLONG)
            continue;
        if (nSplit != SPLIT_OK)
            break;
        if (words.m_nWords < 1)
            continue;
        const ObjListHandle hNamed = e->ListObjectsNamed(words.m_Words[0]);
        const uint32_t nNamed = e->GetObjectListCount(hNamed);
        for (uint32_t i = 0; i < nNamed; ++i) {
            if (nObjects >= kMaxKeyFramerObjects) {
                bTooMany = true;
                break;
            }
            const ObjHandle h = e->GetObjectListItem(hNamed, i);
            e->AppendToObjectList(m_hObjects, h);
            e->WatchObject(m_hObject, h);
            ++nObjects;
        }
        e->FreeObjectList(hNamed);
    }
    if (bTooMany)
        e->ConsolePrintf("CKeyFramer: '%s' moves only its first %u objects.",
                         e->GetNameOf(m_hObject), kMaxKeyFramerObjects);
    if (nObjects == 0) {
        e->FreeObjectList(m_hObjects);
        m_hObjects = 0;
        return false;
    }

    // 2. The keys, by number until the first one missing.
    const ClassHandle hKeyClass = e->FindClass("CKey");
    const char* sStem = TextOf(m_hstrBaseKeyName);
    float fTime = 0.0f;
    KeyData* pPrev = nullptr;
    for (uint32_t i = 0;; ++i) {
        char sName[160];
        std::snprintf(sName, sizeof sName, (i >= 1 && i <= 9) ? "%s0%u" : "%s%u", sStem, i);
        const ObjListHandle hNamed = e->ListObjectsNamed(sName);
        if (!hNamed)
            return false;
        CKey* pKey = nullptr;
        const uint32_t nNamed = e->GetObjectListCount(hNamed);
        for (uint32_t n = 0; n < nNamed && !pKey; ++n) {
            const ObjHandle h = e->GetObjectListItem(hNamed, n);
            if (hKeyClass && e->ClassDerivesFrom(e->GetClassOf(h), hKeyClass))
                pKey = static_cast<CKey*>(e->ObjectOf(h));
        }
        e->FreeObjectList(hNamed);
        if (!pKey)
            break;
        if (m_nKeys >= kMaxKeyFramerKeys) {
            e->ConsolePrintf("CKeyFramer: '%s' takes only its first %u keys.",
                             e->GetNameOf(m_hObject), kMaxKeyFramerKeys);
            break;
        }
        auto* k = new KeyData;
        k->Init();
        k->m_pPrev = pPrev;
        if (pPrev)
            pPrev->m_pNext = k;
        else
            m_pFirstKey = k;
        k->FillFromKey(pKey);
        fTime += k->m_fTimeStamp;
        k->m_fTime = fTime;
        e->DeleteObject(e->HandleOf(pKey));
        ++m_nKeys;
        m_fEndTime = fTime;
        m_pLastKey = k;
        pPrev = k;
    }

    // 3. The path lengths.
    if (!m_pFirstKey)
        return false;
    if (m_bUseTotalTime)
        ComputePathLengths();

    // 4. Each object's offset from the first key.
    m_PosOffsets.clear();
    m_RotOffsets.clear();
    for (uint32_t i = 0; i < nObjects; ++i) {
        const ObjHandle h = ObjectAt(i);
        Vector vPos{};
        Rotation rRot{0.0f, 0.0f, 0.0f, 1.0f};
        e->GetPosition(h, &vPos);
        e->GetOrientation(h, &rRot);
        m_PosOffsets.push_back(VecSub(vPos, m_pFirstKey->m_vPos));
        m_RotOffsets.push_back(SubRotations(rRot, m_pFirstKey->m_rRotation));
    }
    return true;
}

void CKeyFramer::ComputePathLengths()
{
    m_fPathLength = 0.0f;
    if (!m_pFirstKey)
        return;
    m_pFirstKey->m_fDistToEnd = 0.0f;
    for (KeyData* k = m_pFirstKey; k && k->m_pNext; k = k->m_pNext) {
        KeyData* n = k->m_pNext;
        float fLength = 0.0f;
        if (HasBezier(k, n)) {
            Vector vLast = k->m_vPos;
            for (int i = 1; i <= kBezierChords; ++i) {
                const Vector v = SegmentPoint(k, n, static_cast<float>(i) / kBezierChords);
                fLength += VecMag(VecSub(v, vLast));
                vLast = v;
            }
        } else {
            fLength = VecMag(VecSub(n->m_vPos, k->m_vPos));
        }
        m_fPathLength += fLength;
        n->m_fDistToEnd = m_fPathLength;
    }
    m_fPathSpeed = m_fTotalPathTime > 0.0f ? m_fPathLength / m_fTotalPathTime : 0.0f;
    for (KeyData* k = m_pFirstKey; k; k = k->m_pNext)
        k->m_fDistToEnd = m_fPathLength - k->m_fDistToEnd;
}

void CKeyFramer::Update()
{
    if (!g_pEngine)
        return;
    EngineServer* e = g_pEngine;
    if (m_bFirstUpdate) {
        m_bFirstUpdate = 0;
        BuildKeys();
        if (m_hstrTargetName)
            SetTarget(TextOf(m_hstrTargetName));
        if (m_bStartActive)
            GoActive(true);
        else
            GoInactive();
        if (m_sPendingCmds) {
            char* sPending = m_sPendingCmds;
            m_sPendingCmds = nullptr;
            if (sPending[0] != '\0')
                HandleTriggerMsg(m_hObject, sPending);
            delete[] sPending;
        }
        if (m_bAutoDeactivate) {
            e->SetIdleTimeout(m_hObject, 1.0f);
            e->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
        }
        return;
    }
    if (!m_bActive) {
        GoInactive();
        return;
    }
    e->ScheduleUpdate(m_hObject, kUpdateDelay);
    e->SetIdleTimeout(m_hObject, m_bAutoDeactivate ? 1.0f : 0.0f);
    const float fFrame = e->GetFrameSeconds();
    m_fCurTime += m_nDirection == 0 ? fFrame : -fFrame;

    while (m_pNextKey && m_bActive && !m_bPaused) {
        bool bPassed;
        if (m_bUseTotalTime)
            bPassed = VecEqual(m_vCurPos, m_pNextKey->m_vPos);
        else if (m_nDirection == 0)
            bPassed = m_pNextKey->m_fTime <= m_fCurTime;
        else
            bPassed = m_pNextKey->m_fTime >= m_fCurTime;
        if (!bPassed)
            break;
        KeyReached();
    }

    if (!m_pNextKey) {
        KeyData* pStart = m_nDirection == 0 ? m_pFirstKey : m_pLastKey;
        m_fCurTime = m_nDirection == 0 ? 0.0f : m_fEndTime;
        m_pNextKey = pStart;
        if (pStart)
            m_vCurPos = pStart->m_vPos;
        if (!m_bLooping) {
            GoInactive();
            m_bFinished = 1;
        }
    }
    if (m_bActive)
        MoveObjects(true);
}

void CKeyFramer::KeyReached()
{
    KeyData* k = m_pNextKey;
    if (!k)
        return;
    if (m_nDirection == 0) {
        m_pFromKey = k;
        m_pToKey = k->m_pNext;
        m_pNextKey = k->m_pNext;
    } else {
        m_pToKey = k;
        m_pFromKey = k->m_pPrev;
        m_pNextKey = k->m_pPrev;
    }
    if (k->m_dwFlags & KEYFLAG_MESSAGE)
        SendTriggerTextByName(this, TextOf(k->m_hstrMessageTarget), TextOf(k->m_hstrMessageName));
    if (k == m_pDestKey)
        Pause();
}

bool CKeyFramer::Interpolate(bool* pDone)
{
    if (!m_pFromKey || !m_pToKey || !g_pEngine)
        return false;
    *pDone = false;
    const KeyData* pFrom = m_pFromKey;
    const KeyData* pTo = m_pToKey;
    if (!m_bUseTotalTime) {
        if (!(pFrom->m_fTime <= m_fCurTime && m_fCurTime <= pTo->m_fTime))
            return false;
        const float d = pTo->m_fTime - pFrom->m_fTime;
        m_fSegFraction = (d >= -0.001f && d < 0.001f) ? 0.0f : (m_fCurTime - pFrom->m_fTime) / d;
        m_vCurPos = SegmentPoint(pFrom, pTo, m_fSegFraction);
        return true;
    }
    if (m_fPathSpeed <= 0.0f || m_fPathLength <= 0.0f)
        return false;
    const float fLength = HasBezier(pFrom, pTo) ? std::fabs(pFrom->m_fDistToEnd - pTo->m_fDistToEnd)
                                                : VecMag(VecSub(pTo->m_vPos, pFrom->m_vPos));
    bool bDone;
    if (fLength <= 0.0f) {
        // A segment of no length is passed at once.
        bDone = true;
    } else {
        const float f =
            1.0f - (pTo->m_fDistToEnd + (1.0f - m_fSegFraction) * fLength) / m_fPathLength;
        const float v = DoorSpeed(m_fPathSpeed, f, m_nWaveform);
        const float fStep = v * g_pEngine->GetFrameSeconds() / fLength;
        if (m_nDirection == 0) {
            m_fSegFraction += fStep;
            bDone = m_fSegFraction >= 1.0f;
        } else {
            m_fSegFraction -= fStep;
            bDone = m_fSegFraction <= 0.0f;
        }
    }
    if (bDone) {
        *pDone = true;
        m_vCurPos = m_nDirection == 0 ? pTo->m_vPos : pFrom->m_vPos;
        m_fSegFraction = m_nDirection == 0 ? 0.0f : 1.0f;
    } else {
        m_vCurPos = SegmentPoint(pFrom, pTo, m_fSegFraction);
    }
    return true;
}

Rotation CKeyFramer::ObjectOrientation(uint32_t nIndex, const Rotation& rPath,
                                       const Vector& vPathBefore, const Vector& vPos)
{
    EngineServer* e = g_pEngine;
    Rotation o = rPath;
    if (m_hTarget) {
        Vector vTarget{};
        e->GetPosition(m_hTarget, &vTarget);
        Vector d = VecSub(VecAdd(vTarget, m_vTargetOffset), vPos);
        VecScaleToLength(d, 1.0f);
        e->RotationFromDirection(&o, d, nullptr);
    } else if (m_bAlignToPath) {
        // The path's own step: an object's offset does not turn it.
        Vector d = VecSub(m_vCurPos, vPathBefore);
        VecScaleToLength(d, 1.0f);
        if (m_nDirection == 1)
            d = VecScale(d, -1.0f);
        e->RotationFromDirection(&o, d, nullptr);
        const float t = m_fSegFraction;
        const Vector& a0 = m_pFromKey->m_vAngles;
        const Vector& a1 = m_pToKey->m_vAngles;
        Vector vUp{}, vRight{}, vForward{};
        e->RotationAxes(o, &vUp, &vRight, &vForward);
        e->RotateAboutAxis(&o, vRight, a0.x + (a1.x - a0.x) * t);
        e->RotationAxes(o, &vUp, &vRight, &vForward);
        e->RotateAboutAxis(&o, vForward, a0.z + (a1.z - a0.z) * t);
    }
    if (!m_bIgnoreOffsets && nIndex < m_RotOffsets.size())
        o = AddRotations(o, m_RotOffsets[nIndex]);
    return o;
}

void CKeyFramer::MoveObjects(bool bTurn)
{
    if (!m_pFromKey || !m_pToKey || !g_pEngine)
        return;
    EngineServer* e = g_pEngine;
    const Vector vBefore = m_vCurPos;
    bool bDone = false;
    if (!Interpolate(&bDone))
        return;

    Rotation rPath;
    if (bDone) {
        rPath = m_nDirection == 0 ? m_pToKey->m_rRotation : m_pFromKey->m_rRotation;
    } else {
        const WaveFn fnWave = GetWaveFunction(m_nRotationWave);
        e->BlendRotations(&rPath, m_pFromKey->m_rRotation, m_pToKey->m_rRotation,
                          fnWave(m_fSegFraction));
    }

    const uint32_t nObjects = ObjectCount();
    for (uint32_t i = 0; i < nObjects; ++i) {
        const ObjHandle h = ObjectAt(i);
        Vector vPos = m_vCurPos;
        if (!m_bIgnoreOffsets && i < m_PosOffsets.size())
            VecAddTo(vPos, m_PosOffsets[i]);
        if (m_bPushObjects)
            e->MoveObjectTo(h, vPos);
        else
            e->PlaceObject(h, vPos);

        const Rotation o = ObjectOrientation(i, rPath, vBefore, vPos);
        Rotation rNow{};
        e->GetOrientation(h, &rNow);
        if (SameRotation(rNow, o))
            continue;
        if (bTurn)
            e->TurnObject(h, o);
        else
            e->SetOrientation(h, o);
        // A model that plays an animation gets the box of the turned animation.
        if (e->Utility()->GetObjectType(h) == OBJTYPE_MODEL) {
            const int32_t nAnim = e->CurrentAnimation(h);
            Vector vDims{};
            if (nAnim != -1 && e->GetAnimationExtents(h, nAnim, &vDims) == 0) {
                GetRotatedBoxDims(o, &vDims);
                e->SetExtents12C(h, vDims);
            }
        }
    }
}

void CKeyFramer::OnLinkBroken(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return;
    EngineServer* e = g_pEngine;
    if (hObject == m_hSoundObject) {
        StopActiveSound();
        m_hSoundObject = 0;
    }
    if (hObject == m_hTarget)
        m_hTarget = 0;
    if (!m_hObjects)
        return;
    const uint32_t nCount = e->GetObjectListCount(m_hObjects);
    int nGone = -1;
    for (uint32_t i = 0; i < nCount && nGone < 0; ++i)
        if (e->GetObjectListItem(m_hObjects, i) == hObject)
            nGone = static_cast<int>(i);
    if (nGone < 0)
        return;
    // The list is rebuilt without the object; the engine adds at the head,
    // so the others are added last to first to keep their order.
    const ObjListHandle hNew = e->NewObjectList();
    for (uint32_t i = nCount; i-- > 0;)
        if (static_cast<int>(i) != nGone)
            e->AppendToObjectList(hNew, e->GetObjectListItem(m_hObjects, i));
    e->FreeObjectList(m_hObjects);
    m_hObjects = hNew;
    // Its offsets leave with it.
    if (static_cast<size_t>(nGone) < m_PosOffsets.size())
        m_PosOffsets.erase(m_PosOffsets.begin() + nGone);
    if (static_cast<size_t>(nGone) < m_RotOffsets.size())
        m_RotOffsets.erase(m_RotOffsets.begin() + nGone);
    if (e->GetObjectListCount(m_hObjects) == 0) {
        // Nothing is left to move: the motion ends.
        e->FreeObjectList(m_hObjects);
        m_hObjects = 0;
        GoInactive();
    }
}

int CKeyFramer::KeyIndex(const KeyData* pKey) const
{
    int i = 0;
    for (const KeyData* k = m_pFirstKey; k; k = k->m_pNext, ++i)
        if (k == pKey)
            return i;
    return -1;
}

KeyData* CKeyFramer::KeyAt(int nIndex) const
{
    KeyData* k = m_pFirstKey;
    for (int i = 0; k && i < nIndex; ++i)
        k = k->m_pNext;
    return nIndex < 0 ? nullptr : k;
}

bool CKeyFramer::Save(MessageHandle hWrite, int nFlags)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    // 1. The queued statements.
    WriteSaveGuard(hWrite);
    const TextHandle hPending = e->MakeText(m_sPendingCmds ? m_sPendingCmds : "");
    e->WriteText(hWrite, hPending);
    e->FreeText(hPending);
    WriteSaveGuard(hWrite);
    // 2. A key framer saved before its first update takes its keys now.
    BuildKeys();
    // 3.
    e->WriteObjectRef(hWrite, m_hSoundObject);
    e->WriteObjectRef(hWrite, m_hTarget);
    e->WriteVector(hWrite, m_vTargetOffset);
    e->WriteVector(hWrite, m_vCurPos);
    WriteSaveGuard(hWrite);
    // 4.
    for (float f : {m_fTotalPathTime, m_fPathLength, m_fPathSpeed, m_fCurTime, m_fEndTime,
                    m_fSoundRadius, m_fSegFraction})
        e->WriteFloat(hWrite, f);
    for (TextHandle h : {m_hstrObjectName, m_hstrTargetName, m_hstrBaseKeyName, m_hstrActiveSound})
        e->WriteText(hWrite, h);
    for (uint8_t b :
         {m_bUseTotalTime, m_bStartActive, m_bLooping, m_bIgnoreOffsets, m_bActive, m_bPaused,
          m_bFinished, m_bFirstUpdate, m_bAlignToPath, m_bPushObjects, m_nKeys})
        e->WriteByte(hWrite, b);
    for (int32_t n : {m_nDirection, m_nWaveform, m_bAutoDeactivate, m_nRotationWave})
        e->WriteByte(hWrite, static_cast<uint8_t>(n));
    WriteSaveGuard(hWrite);
    // 5.
    for (KeyData* k = m_pFirstKey; k; k = k->m_pNext)
        k->Save(hWrite, nFlags);
    for (const KeyData* k : {m_pNextKey, m_pFromKey, m_pToKey, m_pDestKey})
        e->WriteFloat(hWrite, static_cast<float>(KeyIndex(k)));
    WriteSaveGuard(hWrite);
    // 6.
    const uint32_t nObjects = ObjectCount();
    e->WriteByte(hWrite, static_cast<uint8_t>(nObjects));
    for (uint32_t i = 0; i < nObjects; ++i) {
        e->WriteVector(hWrite, i < m_PosOffsets.size() ? m_PosOffsets[i] : Vector{});
        e->WriteRotation(hWrite, i < m_RotOffsets.size() ? m_RotOffsets[i]
                                                         : Rotation{0.0f, 0.0f, 0.0f, 0.0f});
    }
    WriteSaveGuard(hWrite);
    // 7.
    for (uint32_t i = 0; i < nObjects; ++i)
        e->WriteObjectRef(hWrite, ObjectAt(i));
    WriteSaveGuard(hWrite);
    return true;
}

bool CKeyFramer::Load(MessageHandle hRead, int /*nFlags*/)
{
    if (!hRead || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    KeyRecordReader r(hRead, kSource);

    // Everything is read into locals first: a damaged record changes nothing.
    r.Guard(__LINE__);
    char sPending[kPendingCmdsSize];
    r.String(sPending, kPendingCmdsSize - 1, true);
    r.Guard(__LINE__);
    const ObjHandle hSoundObject = r.Object();
    const ObjHandle hTarget = r.Object();
    const Vector vTargetOffset = r.Vec();
    const Vector vCurPos = r.Vec();
    r.Guard(__LINE__);
    float floats[7];
    for (float& f : floats)
        f = r.Float();
    TextHandle texts[4];
    for (TextHandle& h : texts)
        h = r.Text();
    uint8_t bytes[11];
    for (uint8_t& b : bytes)
        b = r.Byte();
    const uint8_t nDirection = r.Byte();
    const uint8_t nWaveform = r.Byte();
    const uint8_t bAutoDeactivate = r.Byte();
    const uint8_t nRotationWave = r.Byte();
    r.Guard(__LINE__);

    const uint32_t nKeys = bytes[10];
    if (static_cast<uint64_t>(nKeys) * kKeyDataMinBytes > e->GetMessageBytesLeft(hRead))
        r.MarkDamaged();
    std::vector<KeyData*> keys;
    for (uint32_t i = 0; i < nKeys && !r.Damaged(); ++i) {
        auto* k = new KeyData;
        k->Init();
        keys.push_back(k);
        k->Load(&r);
    }
    int positions[4];
    for (int& n : positions) {
        const float f = r.Float();
        // Checked before the conversion: a far-off float is no int.
        const bool bKey =
            f == -1.0f || (f >= 0.0f && f < static_cast<float>(nKeys) && f == std::floor(f));
        if (!bKey)
            r.MarkDamaged();
        n = bKey ? RealToInt<int>(f) : -1;
    }
    r.Guard(__LINE__);

    const uint32_t nObjects = r.Byte();
    if (static_cast<uint64_t>(nObjects) * (12 + 16 + 4) > e->GetMessageBytesLeft(hRead))
        r.MarkDamaged();
    std::vector<Vector> posOffsets;
    std::vector<Rotation> rotOffsets;
    for (uint32_t i = 0; i < nObjects && !r.Damaged(); ++i) {
        posOffsets.push_back(r.Vec());
        rotOffsets.push_back(r.Rot());
    }
    r.Guard(__LINE__);
    std::vector<ObjHandle> objects;
    for (uint32_t i = 0; i < nObjects && !r.Damaged(); ++i)
        objects.push_back(r.Object());
    r.Guard(__LINE__);

    if (r.Damaged()) {
        for (KeyData* k : keys) {
            k->Free();
            delete k;
        }
        for (TextHandle h : texts)
            if (h)
                e->FreeText(h);
        e->ConsolePrintf("SaveGame load function error: damaged key framer record.");
        return false;
    }

    // The record is whole: it replaces the present state.
    delete[] m_sPendingCmds;
    m_sPendingCmds = nullptr;
    if (sPending[0] != '\0') {
        m_sPendingCmds = new char[kPendingCmdsSize]();
        std::memcpy(m_sPendingCmds, sPending, std::strlen(sPending) + 1);
    }
    m_hSoundObject = hSoundObject;
    m_hTarget = hTarget;
    m_vTargetOffset = vTargetOffset;
    m_vCurPos = vCurPos;
    m_fTotalPathTime = floats[0];
    m_fPathLength = floats[1];
    m_fPathSpeed = floats[2];
    m_fCurTime = floats[3];
    m_fEndTime = floats[4];
    m_fSoundRadius = floats[5];
    m_fSegFraction = floats[6];
    TextHandle* own[] = {&m_hstrObjectName, &m_hstrTargetName, &m_hstrBaseKeyName,
                         &m_hstrActiveSound};
    for (int i = 0; i < 4; ++i) {
        ReplaceText(own[i], nullptr);
        *own[i] = texts[i];
    }
    uint8_t* flags[] = {&m_bUseTotalTime, &m_bStartActive, &m_bLooping,  &m_bIgnoreOffsets,
                        &m_bActive,       &m_bPaused,      &m_bFinished, &m_bFirstUpdate,
                        &m_bAlignToPath,  &m_bPushObjects};
    for (int i = 0; i < 10; ++i)
        *flags[i] = bytes[i];
    m_nDirection = nDirection;
    m_nWaveform = nWaveform;
    m_bAutoDeactivate = bAutoDeactivate;
    m_nRotationWave = nRotationWave;

    FreeKeys();
    KeyData* pPrev = nullptr;
    for (KeyData* k : keys) {
        k->m_pPrev = pPrev;
        k->m_pNext = nullptr;
        if (pPrev)
            pPrev->m_pNext = k;
        else
            m_pFirstKey = k;
        pPrev = k;
    }
    m_pLastKey = pPrev;
    m_nKeys = static_cast<uint8_t>(keys.size());
    m_pNextKey = KeyAt(positions[0]);
    m_pFromKey = KeyAt(positions[1]);
    m_pToKey = KeyAt(positions[2]);
    m_pDestKey = KeyAt(positions[3]);

    if (nObjects > 0) {
        if (m_hObjects)
            e->FreeObjectList(m_hObjects);
        m_hObjects = e->NewObjectList();
        m_PosOffsets.clear();
        m_RotOffsets.clear();
        // Objects that did not come back leave their offsets behind; the
        // engine adds at the head, so the list is filled last to first.
        for (uint32_t i = nObjects; i-- > 0;) {
            if (!objects[i])
                continue;
            e->AppendToObjectList(m_hObjects, objects[i]);
            e->WatchObject(m_hObject, objects[i]);
            m_PosOffsets.insert(m_PosOffsets.begin(), posOffsets[i]);
            m_RotOffsets.insert(m_RotOffsets.begin(), rotOffsets[i]);
        }
        if (e->GetObjectListCount(m_hObjects) == 0) {
            e->FreeObjectList(m_hObjects);
            m_hObjects = 0;
        }
    }
    // The target is watched again so that its removal clears it.
    if (m_hTarget)
        e->WatchObject(m_hObject, m_hTarget);
    if (m_bActive) {
        m_bActive = 0;
        GoActive(false);
    }
    return true;
}
