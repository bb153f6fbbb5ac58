#include "Level/IdleObject.h"

#include "Framework/BaseClass.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Shell/ServerShell.h"

#include <ButeMgr.h>

#include <cstring>

namespace {

constexpr const char* kDefaultModel = "models\\characters\\civilian.abc";
constexpr const char* kDefaultSkin = "skins\\characters\\civilian.dtx";
// Visible, shadow, object and world solid, touch notify, gravity, stair
// step and 0x80000.
constexpr uint32_t kIdleCreateFlags = 0xF6003;
constexpr float kUpdateDelay = 0.001f;
constexpr const char* kSection = "IdleObject";
constexpr int32_t kDefaultStat = 100;

// A console variable's value when it exists and is not 0.
bool ConsoleValue(const char* sName, float* pOut)
{
    const ConVarHandle hVar = g_pEngine->FindConsoleVar(sName);
    if (!hVar)
        return false;
    *pOut = g_pEngine->ConsoleVarFloat(hVar);
    return *pOut != 0.0f;
}

float StatValue(const char* sConsole, const char* sKey)
{
    float f = 0.0f;
    if (ConsoleValue(sConsole, &f))
        return f;
    return static_cast<float>(g_ServerButes.GetInt(kSection, sKey, kDefaultStat));
}

}  // namespace

CIdleObject::CIdleObject()
    : m_sFxName{}
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(IDLESTATE_IDLE, &CIdleObject::IdleUpdate, nullptr);
        s_StateMap.Set(IDLESTATE_DEAD, &CIdleObject::DeadUpdate, nullptr);
        s_StateMap.DeclareStates(IDLESTATE_INITIAL + 1);
    }
    m_nState = IDLESTATE_INITIAL;
}

CIdleObject::~CIdleObject() = default;

CIdleObject* CIdleObject::FromHandle(ObjHandle hObject)
{
    return static_cast<CIdleObject*>(QelObjectOfClass(hObject, "CIdleObject"));
}

void CIdleObject::OnPrecreate(CObjectCreateRecord* pRecord, float fData)
{
    pRecord->m_nObjectType = OBJTYPE_MODEL;
    pRecord->m_dwFlags = kIdleCreateFlags;
    if (fData == 1.0f || fData == 2.0f) {
        g_pEngine->ReadPropString("Model", pRecord->m_sFilename, sizeof pRecord->m_sFilename);
        g_pEngine->ReadPropString("Skin", pRecord->m_sSkinName, sizeof pRecord->m_sSkinName);
        g_pEngine->ReadPropString("FxName", m_sFxName, sizeof m_sFxName);
    } else {
        // A figure restored from a saved game comes with the files it was
        // saved with; one made by code with an empty record is a civilian.
        if (!pRecord->m_sFilename[0])
            CopyRecordText(pRecord->m_sFilename, kDefaultModel);
        if (!pRecord->m_sSkinName[0])
            CopyRecordText(pRecord->m_sSkinName, kDefaultSkin);
    }
    if ((!pRecord->m_sFilename[0] || !pRecord->m_sSkinName[0]) && g_pServerShell)
        g_pServerShell->BroadcastConsoleText("Missing Model or Skin:  %s, %d", "IdleObject", 76);
    g_pEngine->ObjectOp10C(m_hObject, 0.0f);
}

uint32_t CIdleObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CActor::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            OnPrecreate(pRecord, fData);
        return CActor::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f)
            SetAlignment(ALIGNMENT_NEUTRAL);
        g_pEngine->ScheduleUpdate(m_hObject, kUpdateDelay);
        m_Damage.SetOwner(m_hObject);
        // A figure restored from a saved game (3.0) keeps the health and
        // Kesmir its record holds; only a new one takes the attribute file's.
        if (fData != 3.0f)
            ApplyStats();
        SetIdle();
        return nResult;
    }
    default: return CActor::OnEngineMessage(msgId, pData, fData);
    }
}

void CIdleObject::ApplyStats()
{
    // Maxima only from positive values; a negative console value keeps
    // what the aggregate holds.
    const float fMaxHealth = StatValue("IdleObjectMaxHealth", "Health");
    if (fMaxHealth > 0.0f)
        m_Damage.SetMaxHealth(fMaxHealth);
    const float fMaxKesmir = StatValue("IdleObjectMaxKesmir", "Kesmir");
    if (fMaxKesmir > 0.0f)
        m_Damage.SetMaxKesmir(fMaxKesmir);
    m_Damage.SetHealth(StatValue("IdleObjectHealth", "Health"), 0, true);
    m_Damage.SetKesmir(StatValue("IdleObjectKesmir", "Kesmir"), 0, true);
}

void CIdleObject::PostUpdate()
{
    CActor::PostUpdate();
    if (g_pEngine)
        g_pEngine->ScheduleUpdate(m_hObject, kUpdateDelay);
}

int CIdleObject::SetIdle()
{
    ExitState();
    m_nState = IDLESTATE_IDLE;
    SetAnimation("Idle", true, 1.0f);
    return 1;
}

int CIdleObject::Die()
{
    ExitState();
    m_nState = IDLESTATE_DEAD;
    return 1;
}

void CIdleObject::DeadUpdate()
{
    if (!g_pEngine)
        return;
    g_pEngine->DeleteObject(m_hObject);
    NextClientFxId();
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_OBJECT_EVENT)) {
        g_pEngine->WriteObject(hMsg, m_hObject);
        GameServices().WriteTableString(hMsg, "DeathFX");
        g_pEngine->FinishMessage(hMsg);
    }
}

uint32_t CIdleObject::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    switch (msgId) {
    case OBJMSG_KILLED: Die(); break;
    case OBJMSG_ALTERKESMIR:
    case OBJMSG_ALTERHEALTH: SetIdle(); break;
    default: break;
    }
    CActor::OnObjectMessage(hSender, msgId, hRead);
    return 0;
}

// The figure's level properties.
// clang-format off
BEGIN_PROPERTIES(CIdleObject)
    PropString("Model", kDefaultModel, PROPFLAG_FILENAME),
    PropString("Skin", kDefaultSkin, PROPFLAG_FILENAME),
    PropString("FxName", ""),
END_PROPERTIES
REGISTER_CLASS(CIdleObject, CActor, 0, nullptr, nullptr)
