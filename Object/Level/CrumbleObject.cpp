#include "Level/CrumbleObject.h"

#include "Framework/GameServices.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"
#include "Shell/ServerShell.h"

#include <cstring>

BEGIN_PROPERTIES(CCrumbleObject)
PropString("CrumbleFX"), PropReal("TimeTillCrumble", 3.0f), PropReal("TimeTillGone", 1.0f),
    END_PROPERTIES REGISTER_CLASS(CCrumbleObject, CQelBase, 0, nullptr, nullptr)

        namespace
{
    constexpr uint32_t kWholeFlags =
        OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY;
    constexpr uint32_t kCrumbledFlags =
        OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY;

    // Takes the effect name when it fits (at most kCrumbleFxMax characters)
    // -> false, leaving no name, when it is longer: a cut name would name
    // another effect set.
    bool CopyFxName(char(&sDest)[kCrumbleFxMax + 1], const char* sSource)
    {
        const size_t nLength = sSource ? strnlen(sSource, kCrumbleFxMax + 1) : 0;
        if (nLength > static_cast<size_t>(kCrumbleFxMax)) {
            sDest[0] = '\0';
            return false;
        }
        if (nLength)
            std::memcpy(sDest, sSource, nLength);
        sDest[nLength] = '\0';
        return true;
    }
}  // namespace

CCrumbleObject::CCrumbleObject()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_szCrumbleFX{},
      m_fTimeTillCrumble(0.0f),
      m_fTimeTillGone(0.0f),
      m_bTouched(0),
      m_bCrumbled(0),
      m_fTouchTime(0.0f)
{
}

void CCrumbleObject::CacheEffect()
{
    if (g_pServerShell && (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD))
        g_pServerShell->CacheClientFx(m_szCrumbleFX);
}

uint32_t CCrumbleObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (fData == 1.0f || fData == 2.0f) {
            CPropValue value;
            if (ReadLevelProp("CrumbleFX", &value) && !CopyFxName(m_szCrumbleFX, value.m_sString))
                g_pEngine->ConsolePrintf("%s: CrumbleFX longer than %d characters, no effect",
                                         pRecord ? pRecord->m_sName : "", kCrumbleFxMax);
            if (ReadLevelProp("TimeTillCrumble", &value))
                m_fTimeTillCrumble = value.m_fReal;
            if (ReadLevelProp("TimeTillGone", &value))
                m_fTimeTillGone = value.m_fReal;
            if (pRecord)
                pRecord->m_dwFlags = kWholeFlags;
        }
        if (pRecord) {
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
            pRecord->m_sSkinName[0] = '\0';
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f)
            CacheEffect();
        g_pEngine->ObjectOp108(m_hObject, 0);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY: OnTouch(EngineDataToHandle(pData)); break;
    case ENGMSG_UPDATE: OnUpdate(); break;
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData)) {
            g_pEngine->WriteString(h, m_szCrumbleFX);
            g_pEngine->WriteFloat(h, m_fTimeTillCrumble);
            g_pEngine->WriteFloat(h, m_fTimeTillGone);
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bTouched));
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bCrumbled));
            g_pEngine->WriteFloat(h, g_pEngine->GetGameTime() - m_fTouchTime);
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData)) {
            // One character more than a name holds tells a longer name.
            char sName[kCrumbleFxMax + 2];
            g_pEngine->ReadString(h, sName, sizeof sName);
            CopyFxName(m_szCrumbleFX, sName);
            m_fTimeTillCrumble = g_pEngine->ReadFloat(h);
            m_fTimeTillGone = g_pEngine->ReadFloat(h);
            m_bTouched = static_cast<int32_t>(g_pEngine->ReadDWord(h));
            m_bCrumbled = static_cast<int32_t>(g_pEngine->ReadDWord(h));
            const float fSince = g_pEngine->ReadFloat(h);
            if (m_bCrumbled)
                m_fTouchTime = g_pEngine->GetGameTime() - fSince;
            CacheEffect();
        }
        return nResult;
    }
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CCrumbleObject::OnTouch(ObjHandle hToucher)
{
    if (m_bTouched)
        return;
    const ClassHandle hActor = g_pEngine->FindClass("CActor");
    if (!g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hToucher), hActor))
        return;
    m_bTouched = 1;
    m_fTouchTime = g_pEngine->GetGameTime();
    g_pEngine->ScheduleUpdate(m_hObject, m_fTimeTillCrumble);
}

void CCrumbleObject::OnUpdate()
{
    if (!m_bTouched)
        return;
    if (m_bCrumbled) {
        g_pEngine->SetObjFlags(m_hObject, 0);
        return;
    }
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_CLIENT_FX)) {
        Vector vPos{};
        g_pEngine->GetPosition(m_hObject, &vPos);
        g_pEngine->WriteDWord(hMsg, NextClientFxId());
        GameServices().WriteTableString(hMsg, m_szCrumbleFX);
        g_pEngine->WriteVector(hMsg, vPos);
        g_pEngine->WriteDWord(hMsg, 0);
        g_pEngine->WriteObject(hMsg, m_hObject);
        g_pEngine->FinishMessage(hMsg);
    }
    m_bCrumbled = 1;
    g_pEngine->SetObjFlags(m_hObject, kCrumbledFlags);
    g_pEngine->ScheduleUpdate(m_hObject, m_fTimeTillGone);
}
