// The server shell's console commands, console object messages and chat
// from clients (CMSG_CONSOLE_COMMAND, CMSG_CONSOLE_OBJECT_MESSAGE,
// CMSG_CHAT). Console requests are taken in single player only; their
// output goes to the engine console.
#include "Shell/ServerShellConsole.h"

#include "Protocol/HostMessages.h"
#include "Protocol/MessageIds.h"
#include "Framework/AITimer.h"
#include "Framework/CommandMgr.h"
#include "Module/EngineInterface.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShell.h"
#include "Framework/TriggerMsgs.h"

#include <engine/EngineRecords.h>

#include <runtime/PlainText.h>

namespace {

constexpr uint32_t kChatMessageSize = 1024;

// Prints one line per object of the class (or a class derived from it),
// active objects first, each in engine order -> the number of lines.
int ListObjectsOfClass(EngineServer* pServer, ClassHandle hClass, bool bActive)
{
    if (hClass == 0)
        return 0;
    int nLines = 0;
    for (ObjHandle h = bActive ? pServer->NextActiveObject(0) : pServer->NextInactiveObject(0);
         h != 0; h = bActive ? pServer->NextActiveObject(h) : pServer->NextInactiveObject(h)) {
        if (!pServer->ClassDerivesFrom(pServer->GetClassOf(h), hClass))
            continue;
        const char* sName = pServer->GetNameOf(h);
        pServer->ConsolePrintf(bActive ? "%s (active)" : "%s (inactive)",
                               sName != nullptr ? sName : "");
        ++nLines;
    }
    return nLines;
}

}  // namespace

void SendChatToOthers(const char* sText, ClientHandle hExcept)
{
    if (g_pEngine == nullptr || g_pEngine->Utility() == nullptr)
        return;
    MessageHandle hMsg = 0;
    if (g_pEngine->Utility()->NewMessage(&hMsg, kChatMessageSize) != 0 || hMsg == 0)
        return;
    g_pEngine->WriteString(hMsg, sText != nullptr ? sText : "");
    for (ClientHandle h = g_pEngine->NextClient(0); h != 0; h = g_pEngine->NextClient(h)) {
        if (h != hExcept)
            g_pEngine->DeliverToClient(hMsg, SMSG_CHAT, h, 0);
    }
    g_pEngine->ReleaseMessage(hMsg);
}

void CServerShell::OnConsoleCommand(ClientHandle /*hClient*/, MessageHandle hRead)
{
    if (!IsSinglePlayer() || m_pServer == nullptr)
        return;
    char sText[kConsoleCommandSize];
    m_pServer->ReadString(hRead, sText, sizeof(sText));
    if (CCommandMgr::ProcessConsoleCmd(sText))
        m_pServer->ConsolePrintf("Sent Command '%s'", sText);
}

void CServerShell::OnConsoleObjectMessage(ClientHandle /*hClient*/, MessageHandle hRead)
{
    if (!IsSinglePlayer() || m_pServer == nullptr)
        return;
    char sObject[kConsoleObjectNameSize];
    char sMsg[kConsoleObjectMsgSize];
    m_pServer->ReadString(hRead, sObject, sizeof(sObject));
    m_pServer->ReadString(hRead, sMsg, sizeof(sMsg));

    if (crt::CompareNoCase(sMsg, "LIST", 4) != 0) {
        const int nSent = SendTriggerTextByName(nullptr, sObject, sMsg);
        const char* sShownObject = sObject[0] != '\0' ? sObject : "Invalid Object!";
        const char* sShownMsg = sMsg[0] != '\0' ? sMsg : "Empty Message!!!";
        if (nSent != 0) {
            m_pServer->ConsolePrintf("Sent '%s' Msg '%s'", sShownObject, sShownMsg);
        } else {
            m_pServer->ConsolePrintf("Failed to Send '%s' Msg '%s'!", sShownObject, sShownMsg);
        }
        return;
    }

    // "LIST <class>": every object of the class or of a class derived from it.
    CEngineUtility* pUtility = m_pServer->Utility();
    if (pUtility == nullptr)
        return;
    CWordList words;
    WordListBegin(&words, sMsg);
    if (pUtility->SplitWords(&words) != SPLIT_OK || words.m_nWords < 2)
        return;
    const char* sClass = words.m_Words[1];
    m_pServer->ConsolePrintf("Listing objects of type '%s'", sClass);
    const ClassHandle hClass = m_pServer->FindClass(sClass);
    int nLines = ListObjectsOfClass(m_pServer, hClass, true);
    nLines += ListObjectsOfClass(m_pServer, hClass, false);
    if (nLines == 0)
        m_pServer->ConsolePrintf(
            "No objects of type '%s' exist (NOTE: object type IS case-sensitive)", sClass);
}

bool CChatRate::StartsDropBurst(uint32_t dwNowMs)
{
    const bool bStarts = !m_bDropped || dwNowMs - m_dwLastDropMs >= kChatQuietMs;
    m_bDropped = true;
    m_dwLastDropMs = dwNowMs;
    return bStarts;
}

void CServerShell::OnChat(ClientHandle hClient, MessageHandle hRead)
{
    if (hClient == 0 || hRead == 0 || m_pServer == nullptr)
        return;
    char sText[kChatTextSize];
    m_pServer->ReadString(hRead, sText, sizeof(sText));
    // A client that floods the chat would reach every other client and the
    // host with each line: beyond its rate the lines are dropped.
    if (CGameClient* pRecord = CGameClient::FindByHandle(hClient); pRecord != nullptr) {
        const uint32_t dwNow = AITimerSystemTick();
        if (!pRecord->m_ChatRate.Take(dwNow)) {
            if (pRecord->m_ChatRate.StartsDropBurst(dwNow))
                m_pServer->ConsolePrintf("Chat of client %u dropped: more than %d lines a second",
                                         m_pServer->GetClientNumber(hClient), kChatLinesPerSecond);
            return;
        }
    }
    SendChatToOthers(sText, hClient);
    SendHostConsoleText(m_pServer, sText);
}

void SendHostConsoleText(EngineServer* pServer, const char* sText, bool bAlsoOnEngineConsole)
{
    HostMessage msg;
    msg.m_nType = HOSTMSG_CONSOLE_TEXT;
    msg.m_sText = sText != nullptr ? sText : "";
    msg.m_bAlsoOnEngineConsole = bAlsoOnEngineConsole;
    SendHostMessage(pServer, msg);
}

uint32_t SendHostMessage(EngineServer* pServer, const HostMessage& msg)
{
    if (pServer == nullptr || pServer->Utility() == nullptr)
        return kNoHostApp;
    const std::vector<uint8_t> bytes = EncodeHostMessage(msg);
    MessageHandle hMsg = 0;
    const uint32_t nSize = static_cast<uint32_t>(bytes.size());
    if (pServer->Utility()->NewMessage(&hMsg, nSize) != 0 || hMsg == 0)
        return kNoHostApp;
    pServer->WriteData(hMsg, bytes.data(), nSize);
    const uint32_t nResult = pServer->SendToHostApp(hMsg);
    pServer->ReleaseMessage(hMsg);
    return nResult;
}
