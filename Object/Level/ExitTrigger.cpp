#include "Level/ExitTrigger.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/RealToInt.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Protocol/MessageIds.h"

BEGIN_PROPERTIES(CExitTrigger)
PropString("DestinationWorld"), PropString("StartPointName", "start"), PropString("BumperScreen"),
    PropReal("BumperTextID", 0.0f), PropBool("Fadeout", true),
    PropReal("ResetTime", 0.0f, PROPFLAG_HIDDEN),
    PropString("ActivationSound", nullptr, PROPFLAG_HIDDEN),
    PropReal("SoundRadius", 1000.0f, PROPFLAG_HIDDEN),
    PropString("TargetName1", nullptr, PROPFLAG_HIDDEN),
    PropString("MessageName1", nullptr, PROPFLAG_HIDDEN),
    PropReal("MessageDelay1", 0.0f, PROPFLAG_HIDDEN),
    PropBool("TouchActivate", true, PROPFLAG_HIDDEN),
    PropBool("PlayerActivate", true, PROPFLAG_HIDDEN),
    PropBool("AIActivate", true, PROPFLAG_HIDDEN),
    PropBool("ObjectActivate", false, PROPFLAG_HIDDEN),
    PropBool("TriggerRelayActivate", true, PROPFLAG_HIDDEN),
    PropBool("NamedObjectActivate", false, PROPFLAG_HIDDEN),
    PropString("ActivationObjectName", nullptr, PROPFLAG_HIDDEN),
    PropLongInt("ActivationCount", 1, PROPFLAG_HIDDEN), PropBool("Locked", false, PROPFLAG_HIDDEN),
    PropString("LockedSound", nullptr, PROPFLAG_HIDDEN),
    PropString("UnlockedSound", nullptr, PROPFLAG_HIDDEN),
    PropString("UnlockKeyName", "Key", PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CExitTrigger, CTrigger, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CExitTrigger) == 24,
                      "23 properties after the placeholder");

CExitTrigger::CExitTrigger()
    : m_hstrDestinationWorld(0),
      m_hstrStartPointName(0),
      m_hstrBumperScreen(0),
      m_nBumperTextID(0),
      m_bFadeout(1)
{
}

CExitTrigger::~CExitTrigger()
{
    FreeTextHandle(&m_hstrDestinationWorld);
    FreeTextHandle(&m_hstrStartPointName);
    FreeTextHandle(&m_hstrBumperScreen);
}

uint32_t CExitTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CTrigger::OnEngineMessage(msgId, pData, fData);
        // Only an exit trigger of the level file names a destination; one
        // made from a property string keeps its constructor values.
        if (fData == 1.0f) {
            ReadTextProp("DestinationWorld", &m_hstrDestinationWorld);
            ReadTextProp("StartPointName", &m_hstrStartPointName);
            ReadTextProp("BumperScreen", &m_hstrBumperScreen);
            CPropValue value;
            if (ReadLevelProp("BumperTextID", &value))
                m_nBumperTextID = RealToInt<int32_t>(value.m_fReal);
            if (ReadLevelProp("Fadeout", &value))
                m_bFadeout = value.m_bBool ? 1 : 0;
        }
        // The player's touch ends the level, never an AI character's.
        m_bPlayerActivate = 1;
        m_bAIActivate = 0;
        FreeTextHandle(&m_hstrActivationObjectName);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            pRecord->m_dwFlags |= OBJFLAG_VISIBLE | OBJFLAG_SHADOW;
        return nResult;
    }
    case ENGMSG_SAVE: {
        const uint32_t nResult = CTrigger::OnEngineMessage(msgId, pData, fData);
        Save(EngineDataToHandle(pData));
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CTrigger::OnEngineMessage(msgId, pData, fData);
        Load(EngineDataToHandle(pData));
        return nResult;
    }
    default: return CTrigger::OnEngineMessage(msgId, pData, fData);
    }
}

void CExitTrigger::Activate()
{
    if (!g_pEngine || s_PlayerList.IsEmpty())
        return;
    CPlayer* pPlayer = GetFirstPlayer();
    if (!pPlayer || pPlayer->GetDamage().IsDead())
        return;
    // A trigger text reaches here whatever the trigger's state: a locked or
    // spent trigger, or one whose count is not yet reached, only counts.
    if (!m_bArmed || m_bLocked || m_nActivations + 1 < m_nActivationCount) {
        CTrigger::Activate();
        return;
    }

    if (const MessageHandle hMsg =
            g_pEngine->BeginObjectMessage(m_hObject, pPlayer->m_hObject, OBJMSG_ENDLEVITATE))
        g_pEngine->FinishMessage(hMsg);

    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_EXIT_LEVEL)) {
        g_pEngine->WriteFloat(hMsg, pPlayer->GetDamage().GetMaxKesmir());
        g_pEngine->WriteFloat(hMsg, pPlayer->GetDamage().GetMaxHealth());
        g_pEngine->WriteByte(hMsg, m_bFadeout);
        g_pEngine->WriteString(hMsg, TextOfHandle(m_hstrDestinationWorld));
        g_pEngine->WriteString(hMsg, TextOfHandle(m_hstrStartPointName));
        g_pEngine->FinishMessage(hMsg);
    }
    CTrigger::Activate();
}

void CExitTrigger::Save(MessageHandle hWrite)
{
    if (!hWrite || !g_pEngine)
        return;
    g_pEngine->WriteText(hWrite, m_hstrDestinationWorld);
    g_pEngine->WriteText(hWrite, m_hstrStartPointName);
    g_pEngine->WriteText(hWrite, m_hstrBumperScreen);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nBumperTextID));
    g_pEngine->WriteByte(hWrite, m_bFadeout);
}

void CExitTrigger::Load(MessageHandle hRead)
{
    if (!hRead || !g_pEngine)
        return;
    ReadSavedText(hRead, &m_hstrDestinationWorld);
    ReadSavedText(hRead, &m_hstrStartPointName);
    ReadSavedText(hRead, &m_hstrBumperScreen);
    m_nBumperTextID = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_bFadeout = g_pEngine->ReadByte(hRead);
    // A world saved with its exit spent was saved while the exit was under
    // way: the world change it asked the client for is not in the save, so
    // the exit must end the level again, or the restored player could never
    // leave.
    m_bArmed = 1;
}
