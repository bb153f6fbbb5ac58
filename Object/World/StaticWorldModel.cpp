#include "World/StaticWorldModel.h"

#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"

#include <algorithm>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CStaticWorldModel)
PropBool("Visible", true), PropBool("Solid", true), PropBool("BoxPhysics", false),
    END_PROPERTIES REGISTER_CLASS(CStaticWorldModel, CQelBase, 0, nullptr, nullptr)

        NO_PROPERTIES(CSeeThroughStaticWorldModel)
            REGISTER_CLASS(CSeeThroughStaticWorldModel, CStaticWorldModel, 0, nullptr, nullptr)

                BEGIN_PROPERTIES(CRoof) PropBool("Solid", false, PROPFLAG_HIDDEN),
    PropReal("MaxOpactiy", 1.0f),
    END_PROPERTIES REGISTER_CLASS(CRoof, CStaticWorldModel, 0, nullptr, nullptr)

        namespace
{
    constexpr float kStep = 0.001f;
}  // namespace

// ---------------------------------------------------------------------------
// CStaticWorldModel

CStaticWorldModel::CStaticWorldModel()
    : CQelBase(OBJTYPE_WORLDMODEL)
{
}
CStaticWorldModel::~CStaticWorldModel() = default;

uint32_t CStaticWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (!pRecord)
            return 0;
        std::memcpy(pRecord->m_sFilename, pRecord->m_sName, sizeof pRecord->m_sFilename);
        pRecord->m_sFilename[sizeof pRecord->m_sFilename - 1] = '\0';
        CPropValue value;
        if (IsCreatedFromLevel(fData) && ReadLevelProp("BoxPhysics", &value) && value.m_bBool)
            pRecord->m_dwFlags |= OBJFLAG_BOXPHYSICS;
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        CQelBase::OnEngineMessage(msgId, pData, fData);
        if (g_pEngine) {
            g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
            g_pEngine->ObjectOp20C(m_hObject, 255.0f);
            g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
            g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
        }
        return 0;
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

// ---------------------------------------------------------------------------
// CSeeThroughStaticWorldModel

CSeeThroughStaticWorldModel::CSeeThroughStaticWorldModel() = default;
CSeeThroughStaticWorldModel::~CSeeThroughStaticWorldModel() = default;

uint32_t CSeeThroughStaticWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (msgId != ENGMSG_FIRSTUPDATE)
        return CStaticWorldModel::OnEngineMessage(msgId, pData, fData);
    CStaticWorldModel::OnEngineMessage(msgId, pData, fData);
    if (g_pEngine)
        g_pEngine->SetRenderFlags(m_hObject, kSeeThroughRenderFlags);
    return 0;
}

// ---------------------------------------------------------------------------
// CRoof

CRoof::CRoof()
    : m_bHiding(0),
      m_bShowing(0),
      m_fMaxOpacity(255.0f)
{
}
CRoof::~CRoof() = default;

uint32_t CRoof::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        CStaticWorldModel::OnEngineMessage(msgId, pData, fData);
        CPropValue value;
        if (IsCreatedFromLevel(fData) && ReadLevelProp("MaxOpactiy", &value)) {
            const float f = value.m_fReal * 255.0f;
            // Held to 1..255 (a value that is not a number gives full opacity).
            m_fMaxOpacity = f > 255.0f ? 255.0f : (f < 1.0f ? 1.0f : f);
            if (!(m_fMaxOpacity == m_fMaxOpacity))
                m_fMaxOpacity = 255.0f;
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        CStaticWorldModel::OnEngineMessage(msgId, pData, fData);
        if (g_pEngine) {
            g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_SOLID);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
        }
        return 0;
    case ENGMSG_UPDATE:
        UpdateFade();
        return CStaticWorldModel::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_LOAD:
        CStaticWorldModel::OnEngineMessage(msgId, pData, fData);
        return Load(EngineDataToHandle(pData)) ? 0 : 1;
    case ENGMSG_SAVE:
        CStaticWorldModel::OnEngineMessage(msgId, pData, fData);
        return Save(EngineDataToHandle(pData)) ? 0 : 1;
    default: return CStaticWorldModel::OnEngineMessage(msgId, pData, fData);
    }
}

float CRoof::Elapsed() const
{
    return m_FadeTimer.GetTime() - m_FadeTimer.m_fStart;
}

bool CRoof::FadeOver() const
{
    return Elapsed() >= m_FadeTimer.m_fDuration;
}

float CRoof::FadeAlpha() const
{
    const float fDuration = m_FadeTimer.m_fDuration;
    float fShown = fDuration > 0.0f ? Elapsed() / fDuration : 1.0f;
    if (m_bHiding)
        fShown = 1.0f - fShown;
    fShown = std::clamp(fShown, 0.0f, 1.0f);
    return m_fMaxOpacity / 255.0f * fShown;
}

void CRoof::SetAlpha(float fAlpha)
{
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    g_pEngine->GetColor(m_hObject, &r, &g, &b, &a);
    g_pEngine->SetColor(m_hObject, r, g, b, fAlpha);
}

void CRoof::HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender)
{
    CStaticWorldModel::HandleTriggerCommand(pWords, hSender);
    if (!g_pEngine)
        return;
    EngineServer* e = g_pEngine;
    const uint32_t dwFlags = e->GetObjFlags(m_hObject);
    const float fNow = m_FadeTimer.GetTime();
    if (pWords && pWords->m_nWords >= 1 && crt::CompareNoCase(pWords->m_Words[0], "UnHide") == 0) {
        if (m_bHiding) {
            // Reversed: the show counts as having run for the time the hide
            // still had left.
            const float fRemaining =
                FadeOver() ? 0.0f : m_FadeTimer.m_fStart + m_FadeTimer.m_fDuration - fNow;
            m_FadeTimer.m_fStart = fNow - fRemaining;
        } else if (m_bShowing || (dwFlags & OBJFLAG_VISIBLE)) {
            return;
        } else {
            m_FadeTimer.Start(kRoofFadeTime);
            e->SetObjFlags(m_hObject, dwFlags | OBJFLAG_VISIBLE);
        }
        m_bShowing = 1;
        e->ScheduleUpdate(m_hObject, kStep);
        e->SetIdleTimeout(m_hObject, 0.0f);
        m_bHiding = 0;
        return;
    }
    m_bShowing = 0;
    if ((dwFlags & OBJFLAG_VISIBLE) && !m_bHiding) {
        m_FadeTimer.Start(kRoofFadeTime);
        m_bHiding = 1;
        e->ScheduleUpdate(m_hObject, 0.1f);
        e->SetIdleTimeout(m_hObject, 0.0f);
    }
}

void CRoof::UpdateFade()
{
    if (!g_pEngine || (!m_bShowing && !m_bHiding))
        return;
    EngineServer* e = g_pEngine;
    if (m_bShowing) {
        if (FadeOver()) {
            m_bShowing = 0;
            SetAlpha(1.0f);
            e->ScheduleUpdate(m_hObject, 0.0f);
            e->SetIdleTimeout(m_hObject, 1.0f);
            return;
        }
    } else if (FadeOver()) {
        e->SetObjFlags(m_hObject, e->GetObjFlags(m_hObject) & ~OBJFLAG_VISIBLE);
        m_bHiding = 0;
        e->ScheduleUpdate(m_hObject, 0.0f);
        e->SetIdleTimeout(m_hObject, 1.0f);
        return;
    }
    SetAlpha(FadeAlpha());
    e->ScheduleUpdate(m_hObject, kStep);
}

bool CRoof::Save(MessageHandle hWrite)
{
    if (!hWrite || !g_pEngine)
        return false;
    g_pEngine->WriteByte(hWrite, m_bHiding ? 1 : 0);
    g_pEngine->WriteByte(hWrite, m_bShowing ? 1 : 0);
    m_FadeTimer.Save(hWrite);
    g_pEngine->WriteFloat(hWrite, m_fMaxOpacity);
    return true;
}

bool CRoof::Load(MessageHandle hRead)
{
    if (!hRead || !g_pEngine)
        return false;
    m_bHiding = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_bShowing = g_pEngine->ReadByte(hRead) ? 1 : 0;
    // Never both: a damaged record shows the roof.
    if (m_bHiding && m_bShowing)
        m_bHiding = 0;
    m_FadeTimer.Load(hRead);
    const float f = g_pEngine->ReadFloat(hRead);
    m_fMaxOpacity = f >= 1.0f && f <= 255.0f ? f : 255.0f;
    return true;
}
