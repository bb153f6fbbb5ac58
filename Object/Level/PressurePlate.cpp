#include "Level/PressurePlate.h"

#include "AI/AIBase.h"
#include "Actors/Actor.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"

#include <cstring>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CPressurePlate)
PropString("TriggerObject", ""), PropString("OnMessage", "ON"), PropString("OffMessage", "OFF"),
    PropReal("DownOffset", -20.0f), PropBool("StayDown", false),
    END_PROPERTIES REGISTER_CLASS(CPressurePlate, CQelBase, 0, nullptr, nullptr)

        NO_PROPERTIES(CPressurePlateContainer)
            REGISTER_CLASS(CPressurePlateContainer, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr,
                           nullptr)

                namespace
{
    // The plate's create flags: visible, object solid, touch notify.
    constexpr uint32_t kPlateFlags = 0x12001;
    constexpr char kSource[] = "PressurePlate";
}  // namespace

bool IsPlateCharacter(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return false;
    const ClassHandle hActor = g_pEngine->FindClass("CActor");
    if (!hActor || !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hActor))
        return false;
    const CAIBase* pAI = CAIBase::FromHandle(hObject);
    return !(pAI && pAI->m_bSummoned);
}

// ---------------------------------------------------------------------------
// CPressurePlate

CPressurePlate::CPressurePlate()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_vRestPos{},
      m_sTriggerObject{},
      m_sOnMessage{},
      m_sOffMessage{},
      m_fDownOffset(-20.0f),
      m_bDown(0),
      m_bStayDown(0),
      m_nReleaseCount(0),
      m_fLastPressTime(0.0f),
      m_bPressedOnce(0)
{
    CopyBounded(m_sOnMessage, "ON");
    CopyBounded(m_sOffMessage, "OFF");
}

CPressurePlate::~CPressurePlate()
{
    // The container lives as long as its plate.
    if (g_pEngine && m_Container.m_hTarget)
        g_pEngine->DeleteObject(m_Container.m_hTarget);
    m_Container.Unlink();
}

CPressurePlate* CPressurePlate::FromHandle(ObjHandle hObject)
{
    return static_cast<CPressurePlate*>(QelObjectOfClass(hObject, "CPressurePlate"));
}

void CPressurePlate::ReadProps()
{
    CPropValue value;
    if (ReadLevelProp("TriggerObject", &value))
        CopyBounded(m_sTriggerObject, value.m_sString);
    if (ReadLevelProp("OnMessage", &value))
        CopyBounded(m_sOnMessage, value.m_sString);
    if (ReadLevelProp("OffMessage", &value))
        CopyBounded(m_sOffMessage, value.m_sString);
    if (ReadLevelProp("DownOffset", &value))
        m_fDownOffset = value.m_fReal;
    if (ReadLevelProp("StayDown", &value))
        m_bStayDown = value.m_bBool ? 1 : 0;
}

uint32_t CPressurePlate::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData))
            ReadProps();
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
            pRecord->m_dwFlags = kPlateFlags;
            SetWorldModelFile(pRecord);
        }
        m_bDown = 0;
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (!IsRestoredFromSave(fData))
            FirstUpdate();
        break;
    case ENGMSG_UPDATE: UpdatePlate(); break;
    case ENGMSG_CONTAINEREFFECT:
        OnPlateContact(static_cast<const CContainerContact*>(pData));
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CPressurePlate::Save,
                                                  &CPressurePlate::Load);
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

uint32_t CPressurePlate::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText)) {
        ForEachStatement(sText, [this](const CWordList& words) {
            if (crt::CompareNoCase(words.m_Words[0], "RESET") != 0)
                return;
            // The next update raises the plate and sends OffMessage, even
            // when it is up; updates then run every frame again.
            m_nReleaseCount = 100;
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        });
        RewindMessage(msgId, hRead);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CPressurePlate::FirstUpdate()
{
    EngineServer* e = g_pEngine;
    e->ObjectOp108(m_hObject, 0);
    e->GetPosition(m_hObject, &m_vRestPos);
    e->ObjectOp20C(m_hObject, 255.0f);

    CObjectCreateRecord record;
    ClearCreateRecord(&record);
    record.m_nObjectType = OBJTYPE_PLAIN;
    record.m_nContainerCode = 0;
    record.m_dwFlags = OBJFLAG_CONTAINER;
    record.m_vPos = m_vRestPos;
    record.m_vScale = Vector{1.0f, 1.0f, 1.0f};
    record.m_rRotation = Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    const ClassHandle hClass = e->FindClass("CPressurePlateContainer");
    BaseClass* pSpawned = hClass ? e->SpawnObject(hClass, &record) : nullptr;
    if (pSpawned) {
        static_cast<CPressurePlateContainer*>(static_cast<CQelBase*>(pSpawned))
            ->SetPlate(m_hObject);
        m_Container.Link(m_hObject, pSpawned->m_hObject);
    }
    e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

void CPressurePlate::PressedPosition(Vector* pPos) const
{
    *pPos = Vector{m_vRestPos.x, m_vRestPos.y + m_fDownOffset, m_vRestPos.z};
}

void CPressurePlate::Press()
{
    if (!g_pEngine)
        return;
    // One decrement a frame, so that two riders sink the counter no faster
    // than one (the update adds one a frame).
    const float fNow = g_pEngine->GetGameTime();
    if (!m_bPressedOnce || fNow != m_fLastPressTime) {
        --m_nReleaseCount;
        m_fLastPressTime = fNow;
        m_bPressedOnce = 1;
    }
    if (m_bDown)
        return;
    m_bDown = 1;
    Vector vDown{};
    PressedPosition(&vDown);
    g_pEngine->MoveObjectTo(m_hObject, vDown);
    SendTriggerTextByName(this, m_sTriggerObject, m_sOnMessage);
    if (m_bStayDown)
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
}

void CPressurePlate::UpdatePlate()
{
    if (m_bDown)
        ++m_nReleaseCount;
    if (m_nReleaseCount > kPlateReleaseCount) {
        g_pEngine->PlaceObject(m_hObject, m_vRestPos);
        m_bDown = 0;
        SendTriggerTextByName(this, m_sTriggerObject, m_sOffMessage);
        m_nReleaseCount = 0;
    }
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

// A contact message at the plate itself (the engine sends none to a plate,
// which carries no container flag).
void CPressurePlate::OnPlateContact(const CContainerContact* pContact)
{
    if (m_nReleaseCount > 0)
        --m_nReleaseCount;
    if (!m_bDown || !pContact || !IsPlateCharacter(pContact->m_hObject))
        return;
    Vector vDown{};
    PressedPosition(&vDown);
    g_pEngine->MoveObjectTo(m_hObject, vDown);
    SendTriggerTextByName(this, m_sTriggerObject, m_sOnMessage);
}

void CPressurePlate::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteVector(hWrite, m_vRestPos);
    e->WriteString(hWrite, m_sTriggerObject);
    e->WriteString(hWrite, m_sOnMessage);
    e->WriteString(hWrite, m_sOffMessage);
    e->WriteFloat(hWrite, m_fDownOffset);
    e->WriteByte(hWrite, m_bDown ? 1 : 0);
    e->WriteByte(hWrite, m_bStayDown ? 1 : 0);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nReleaseCount));
    // The container, so that a restored plate still takes it along.
    e->WriteObject(hWrite, m_Container.m_hTarget);
    WriteSaveGuard(hWrite);
}

void CPressurePlate::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, kSource, __LINE__);
    e->ReadVector(hRead, &m_vRestPos);
    char sText[kPlateTextMax + 1];
    e->ReadString(hRead, sText, sizeof sText);
    CopyBounded(m_sTriggerObject, sText);
    e->ReadString(hRead, sText, sizeof sText);
    CopyBounded(m_sOnMessage, sText);
    e->ReadString(hRead, sText, sizeof sText);
    CopyBounded(m_sOffMessage, sText);
    m_fDownOffset = e->ReadFloat(hRead);
    m_bDown = e->ReadByte(hRead);
    m_bStayDown = e->ReadByte(hRead);
    m_nReleaseCount = static_cast<int32_t>(e->ReadDWord(hRead));
    m_Container.Link(m_hObject, e->ReadObject(hRead));
    ReadSaveGuard(hRead, kSource, __LINE__);
}

// ---------------------------------------------------------------------------
// CPressurePlateContainer

CPressurePlateContainer::CPressurePlateContainer()
    : CQelBase(OBJTYPE_PLAIN),
      m_hPlate(0)
{
}

void CPressurePlateContainer::SetPlate(ObjHandle hPlate)
{
    m_hPlate = hPlate;
    if (!g_pEngine)
        return;
    Vector vDims{};
    g_pEngine->GetExtents(hPlate, &vDims);
    g_pEngine->SetExtents(m_hObject,
                          Vector{vDims.x, vDims.y + kPlateContainerExtraHeight, vDims.z});
}

uint32_t CPressurePlateContainer::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_CONTAINEREFFECT:
        if (const auto* pContact = static_cast<const CContainerContact*>(pData);
            pContact && IsPlateCharacter(pContact->m_hObject)) {
            if (CPressurePlate* pPlate = CPressurePlate::FromHandle(m_hPlate))
                pPlate->Press();
        }
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData)) {
            if (msgId == ENGMSG_SAVE)
                g_pEngine->WriteObject(h, m_hPlate);
            else
                m_hPlate = g_pEngine->ReadObject(h);
        }
        return nResult;
    }
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

uint32_t CPressurePlateContainer::OnObjectMessage(ObjHandle hSender, uint32_t msgId,
                                                  MessageHandle hRead)
{
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}
