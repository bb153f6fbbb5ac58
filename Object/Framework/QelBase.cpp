#include "Framework/QelBase.h"

#include "ButeMgr.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/ModelAnimation.h"
#include "Framework/SoundsAndEffects.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <runtime/PlainText.h>

constinit CHiddenList s_HiddenObjects;
constinit CHashTable s_GenericCommands;

const int32_t* g_pShellFrame = nullptr;
const CHashTable* g_pModelKeyWords = nullptr;

int32_t GetShellFrame()
{
    return g_pShellFrame ? *g_pShellFrame : 1;
}

namespace {

bool s_bGenericCommandsFilled = false;

void FillGenericCommands()
{
    if (s_bGenericCommandsFilled)
        return;
    s_bGenericCommandsFilled = true;
    static const struct {
        const char* sWord;
        int nCommand;
    } kWords[] = {
        {"TELEPORT", GENCMD_TELEPORT},     {"ADDFLAG", GENCMD_ADDFLAG},
        {"REMOVEFLAG", GENCMD_REMOVEFLAG}, {"SETSKIN", GENCMD_SETSKIN},
        {"SETANI", GENCMD_SETANI},         {"SETCOLOR", GENCMD_SETCOLOR},
    };
    for (const auto& w : kWords)
        s_GenericCommands.SetAt(w.sWord, w.nCommand);
}

// Words of a flag text and their object flags.
const struct {
    const char* sWord;
    uint32_t dwFlags;
} kFlagWords[] = {
    {"SOLID", OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID},
    {"VISIBLE", OBJFLAG_VISIBLE},
    {"BOXPHYSICS", OBJFLAG_BOXPHYSICS},
    {"OBJECTSOLID", OBJFLAG_OBJECTSOLID},
    {"WORLDSOLID", OBJFLAG_WORLDSOLID},
    {"GRAVITY", OBJFLAG_GRAVITY},
    {"STAIRSTEP", OBJFLAG_STAIRSTEP},
};

// Splits the first statement of a text into the word list; false when
// there is none.
bool SplitFirstStatement(CWordList& list, const char* sText)
{
    if (!g_pEngine || !sText)
        return false;
    WordListBegin(&list, sText);
    return g_pEngine->Utility()->SplitWords(&list) == SPLIT_OK;
}

// Where the save block's bit-set text is cut: far more than any model key
// set needs, and it keeps a damaged length from asking for gigabytes.
constexpr uint32_t kMaxModelKeyText = 64 * 1024;

// The file of a key of the "Sounds" section of the server attributes, ""
// when there is none.
std::string SoundFileOfKey(const char* sKey)
{
    const CString sFile = g_ServerButes.GetString("Sounds", sKey, CString(""));
    return std::string(sFile.GetString());
}

}  // namespace

BEGIN_PROPERTIES(CQelBase)
PropBool("Hidden", false),
    END_PROPERTIES REGISTER_CLASS(CQelBase, BaseClass, 0, nullptr, nullptr)

        CQelBase::CQelBase(int16_t nObjectType)
    : m_bHidden(0),
      m_bPendingMove(0),
      m_pHiddenNode(nullptr),
      m_nLastMoveFrame(GetShellFrame())
{
    m_nObjectType = nObjectType;
    FillGenericCommands();
}

CQelBase::~CQelBase()
{
    if (m_pHiddenNode && !s_HiddenObjects.IsEmpty())
        s_HiddenObjects.Remove(m_pHiddenNode);
    m_pHiddenNode = nullptr;
}

// ---------------------------------------------------------------------------
// Hidden objects

void CQelBase::Hide()
{
    m_bHidden = 1;
    if (g_pEngine && m_hObject) {
        g_pEngine->SetRenderFlags(m_hObject,
                                  g_pEngine->GetRenderFlags(m_hObject) | RENDERFLAG_HIDDEN);
        g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_VISIBLE);
    }
    if (!m_pHiddenNode && s_HiddenObjects.AddTail(this))
        m_pHiddenNode = s_HiddenObjects.Last();
}

void CQelBase::Unhide()
{
    if (g_pEngine && m_hObject) {
        g_pEngine->SetRenderFlags(m_hObject,
                                  g_pEngine->GetRenderFlags(m_hObject) & ~RENDERFLAG_HIDDEN);
        g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) | OBJFLAG_VISIBLE);
    }
    m_bHidden = 0;
    if (m_pHiddenNode && !s_HiddenObjects.IsEmpty())
        s_HiddenObjects.Remove(m_pHiddenNode);
    m_pHiddenNode = nullptr;
}

// ---------------------------------------------------------------------------
// Engine messages

uint32_t CQelBase::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (pRecord && pRecord->m_nObjectType == 0)
            pRecord->m_nObjectType = m_nObjectType;
        if (const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if ((fData == 1.0f || fData == 2.0f) && g_pEngine) {
            CPropValue value{};
            if (g_pEngine->ReadPropAny("Hidden", &value) == 0)
                m_bHidden = value.m_bBool ? 1 : 0;
        }
        return 0;
    }

    case ENGMSG_FIRSTUPDATE: {
        if (const uint32_t nResult = BaseClass::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (fData != 3.0f && m_bHidden)
            Hide();
        if (g_pEngine)
            g_pEngine->GetPosition(m_hObject, &m_vLastPos);
        m_nLastMoveFrame = GetShellFrame();
        return 0;
    }

    case ENGMSG_UPDATE: {
        if (m_bPendingMove) {
            m_bPendingMove = 0;
            ArriveAt(m_vMoveTarget, m_rMoveRotation);
        }
        Update();
        UpdateState();
        PostUpdate();
        return BaseClass::OnEngineMessage(msgId, pData, fData);
    }

    case ENGMSG_ANIMKEY: {
        const char* sKey = static_cast<const char*>(pData);
        CWordList words;
        int nKey = -1;
        if (g_pModelKeyWords && SplitFirstStatement(words, sKey) && words.m_nWords > 0 &&
            g_pModelKeyWords->LookupUpper(words.m_Words[0], nKey) && nKey == MODELKEY_SOUND &&
            words.m_nWords >= 2)
            PlayModelKeySound(words);
        return BaseClass::OnEngineMessage(msgId, pData, fData);
    }

    case ENGMSG_LOAD: {
        BaseClass::OnEngineMessage(msgId, pData, fData);
        const MessageHandle hRead = EngineDataToHandle(pData);
        bool bOk = true;
        int32_t nRefused = 0;
        if (!LoadState(hRead, &nRefused)) {
            bOk = false;
            if (g_pEngine)
                g_pEngine->ConsolePrintf("SaveGame load function error: unknown state %d. (%s::%d)",
                                         static_cast<int>(nRefused), "QelBase", __LINE__);
        }
        if (hRead && !LoadBlock(hRead))
            bOk = false;
        // A non-zero result tells the engine that the object could not be
        // restored.
        return bOk ? 0 : 1;
    }

    case ENGMSG_SAVE: {
        BaseClass::OnEngineMessage(msgId, pData, fData);
        const MessageHandle hWrite = EngineDataToHandle(pData);
        SaveState(hWrite);
        if (hWrite)
            SaveBlock(hWrite);
        return 0;
    }

    case ENGMSG_SAVESIZE: return 8192;

    default: return BaseClass::OnEngineMessage(msgId, pData, fData);
    }
}

void CQelBase::PlayModelKeySound(const CWordList& words)
{
    const std::string sFile = SoundFileOfKey(words.m_Words[1]);
    if (!sFile.empty())
        PlaySoundFromObject(m_hObject, sFile.c_str(), 1000.0f, 1, false, false, false, 100);
}

// ---------------------------------------------------------------------------
// Object messages

bool CQelBase::TakesClientMessage(uint8_t nId) const
{
    return nId == OBJMSG_ACTIVATE || BaseClass::TakesClientMessage(nId);
}

uint32_t CQelBase::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    switch (msgId) {
    case OBJMSG_TRIGGER:
        if (g_pEngine && hRead) {
            char sText[kTriggerTextSize];
            g_pEngine->ReadString(hRead, sText, sizeof sText);
            CWordList words;
            if (SplitFirstStatement(words, sText))
                HandleTriggerCommand(&words, hSender);
        }
        break;
    case OBJMSG_UNHIDE:
        if (m_bHidden)
            Unhide();
        break;
    default: break;
    }
    BaseClass::OnObjectMessage(hSender, msgId, hRead);
    return 0;
}

// ---------------------------------------------------------------------------
// Generic trigger words

uint32_t CQelBase::ParseFlagWords(const char* sText)
{
    CWordList words;
    if (!SplitFirstStatement(words, sText))
        return 0;
    uint32_t dwFlags = 0;
    for (int i = 0; i < words.m_nWords; ++i)
        for (const auto& f : kFlagWords)
            if (crt::CompareNoCase(words.m_Words[i], f.sWord) == 0)
                dwFlags |= f.dwFlags;
    return dwFlags;
}

void CQelBase::Teleport(const char* sTargetName)
{
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(sTargetName);
    if (hList && g_pEngine->GetObjectListCount(hList) > 0) {
        const ObjHandle hTarget = g_pEngine->GetObjectListItem(hList, 0);
        g_pEngine->GetPosition(hTarget, &m_vMoveTarget);
        g_pEngine->GetOrientation(hTarget, &m_rMoveRotation);
        m_bPendingMove = 1;
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        g_pEngine->SetIdleTimeout(m_hObject, g_pEngine->GetIdleTimeout(m_hObject));
    }
    if (hList)
        g_pEngine->FreeObjectList(hList);
}

void CQelBase::HandleTriggerCommand(const CWordList* pWords, ObjHandle /*hSender*/)
{
    if (!pWords || pWords->m_nWords <= 0 || !g_pEngine)
        return;
    int nCommand = -1;
    if (!s_GenericCommands.LookupUpper(pWords->m_Words[0], nCommand))
        return;
    const int nWords = pWords->m_nWords;
    const char* const* w = pWords->m_Words;
    const bool bModel = g_pEngine->Utility()->GetObjectType(m_hObject) == OBJTYPE_MODEL;

    switch (nCommand) {
    case GENCMD_TELEPORT:
        if (nWords == 2)
            Teleport(w[1]);
        break;
    case GENCMD_ADDFLAG:
        if (nWords == 2)
            g_pEngine->SetObjFlags(m_hObject,
                                   g_pEngine->GetObjFlags(m_hObject) | ParseFlagWords(w[1]));
        break;
    case GENCMD_REMOVEFLAG:
        if (nWords == 2)
            g_pEngine->SetObjFlags(m_hObject,
                                   g_pEngine->GetObjFlags(m_hObject) & ~ParseFlagWords(w[1]));
        break;
    case GENCMD_SETSKIN:
        if (nWords == 2 && bModel) {
            char sModel[260];
            char sSkin[260];
            g_pEngine->GetModelFiles(m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
            g_pEngine->SetModelFiles(m_hObject, sModel, w[1]);
        }
        break;
    case GENCMD_SETANI:
        if (nWords >= 2 && bModel)
            SetModelAnimation(m_hObject, w[1], nWords >= 3 && std::atoi(w[2]) != 0, 1.0f);
        break;
    case GENCMD_SETCOLOR:
        if (nWords >= 5)
            g_pEngine->SetColor(m_hObject, static_cast<float>(crt::ReadDouble(w[1])),
                                static_cast<float>(crt::ReadDouble(w[2])),
                                static_cast<float>(crt::ReadDouble(w[3])),
                                static_cast<float>(crt::ReadDouble(w[4])));
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Movement

bool CQelBase::HasMoved(bool bForce)
{
    Vector vPos;
    if (g_pEngine)
        g_pEngine->GetPosition(m_hObject, &vPos);
    if (!bForce) {
        const float dx = vPos.x - m_vLastPos.x;
        const float dy = vPos.y - m_vLastPos.y;
        const float dz = vPos.z - m_vLastPos.z;
        if (dx * dx + dy * dy + dz * dz <= 0.0f)
            return false;
    }
    m_vLastPos = vPos;
    m_nLastMoveFrame = GetShellFrame();
    return true;
}

void CQelBase::MoveTo(const Vector& vPos)
{
    if (g_pEngine)
        g_pEngine->PlaceObject(m_hObject, vPos);
}

void CQelBase::ArriveAt(const Vector& vPos, const Rotation& rRot)
{
    MoveTo(vPos);
    if (!g_pEngine)
        return;
    g_pEngine->SetOrientation(m_hObject, rRot);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    OnTeleportFacing(vForward);
}

int CQelBase::SetAnimation(const char* sAnimation, bool bLoop, float fScale)
{
    return SetModelAnimation(m_hObject, sAnimation, bLoop, fScale);
}

// ---------------------------------------------------------------------------
// Save and load

void CQelBase::SaveBlock(MessageHandle hWrite)
{
    std::ostringstream keys;
    keys << m_ModelKeys;
    const std::string sKeys = keys.str();

    WriteSaveGuard(hWrite);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(sKeys.size()));
    g_pEngine->WriteData(hWrite, sKeys.data(), static_cast<uint32_t>(sKeys.size()));
    g_pEngine->WriteByte(hWrite, m_bHidden ? 1 : 0);
    g_pEngine->WriteByte(hWrite, m_bPendingMove ? 1 : 0);
    g_pEngine->WriteVector(hWrite, m_vMoveTarget);
    g_pEngine->WriteRotation(hWrite, m_rMoveRotation);
    WriteSaveGuard(hWrite);
}

bool CQelBase::LoadBlock(MessageHandle hRead)
{
    bool bOk = true;
    ReadSaveGuard(hRead, "QelBase", __LINE__);

    // The bit-set text: its length must fit what is left of the message.
    const uint32_t nText = g_pEngine->ReadDWord(hRead);
    const uint32_t nLeft = g_pEngine->GetMessageBytesLeft(hRead);
    if (nText > nLeft || nText > kMaxModelKeyText) {
        g_pEngine->ConsolePrintf("SaveGame load function error: bad model key length %u. (%s::%d)",
                                 nText, "QelBase", __LINE__);
        return false;
    }
    std::string sText(nText, '\0');
    if (nText)
        g_pEngine->ReadData(hRead, sText.data(), nText);
    zBitSet keys;
    std::istringstream in(sText);
    if (nText)
        in >> keys;
    if (in.fail()) {
        g_pEngine->ConsolePrintf("SaveGame load function error: bad model keys. (%s::%d)",
                                 "QelBase", __LINE__);
        bOk = false;
    } else {
        m_ModelKeys = keys;
    }

    m_bHidden = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_bPendingMove = g_pEngine->ReadByte(hRead) ? 1 : 0;
    g_pEngine->ReadVector(hRead, &m_vMoveTarget);
    g_pEngine->ReadRotation(hRead, &m_rMoveRotation);
    ReadSaveGuard(hRead, "QelBase", __LINE__);

    // A restored hidden object is hidden again at once.
    if (m_bHidden)
        Hide();
    return bOk;
}
