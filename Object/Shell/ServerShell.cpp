#include "Shell/ServerShell.h"

#include "AI/AIRegistry.h"
#include "Actors/Actor.h"
#include "Framework/MovedPass.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/BaseClass.h"
#include "Shell/Connection.h"
#include "Shell/DeploySettings.h"
#include "Level/DialogueWindow.h"
#include "Module/EngineInterface.h"
#include "Shell/GameClient.h"
#include "Shell/LargeMsg.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/WorldStartResets.h"
#include "AI/PathMgr.h"
#include "Player/Player.h"
#include "Framework/QelBase.h"
#include "Talents/SpellDefs.h"

#include <ButeMgr.h>
#include <runtime/PlainText.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

CServerShell* g_pServerShell = nullptr;
double g_fGravity = -5000.0;

namespace {

// Size of the buffer the engine's start data is copied into.
constexpr uint32_t kStartDataSize = 1024;
// Console texts are cut to this many characters.
constexpr size_t kConsoleTextSize = 256;

// Source name and line reported when an attribute file cannot be read.
constexpr const char* kShellSourceName = "servershell";
constexpr int kServerButesLine = 279;
constexpr int kAIButesLine = 353;

const struct {
    const char* sWord;
    int nKey;
} kModelKeyWords[] = {
    {"CAST", MODELKEY_CAST},     {"LEFTFOOT", MODELKEY_LEFTFOOT}, {"RIGHTFOOT", MODELKEY_RIGHTFOOT},
    {"ATTACH", MODELKEY_ATTACH}, {"DETACH", MODELKEY_DETACH},     {"ACTIVATE", MODELKEY_ACTIVATE},
    {"FIRE", MODELKEY_FIRE},     {"JUMP", MODELKEY_JUMP},         {"LAND", MODELKEY_LAND},
    {"SOUND", MODELKEY_SOUND},
};

// The record the engine keeps for a client, or null.
CGameClient* RecordOf(EngineServer* pServer, ClientHandle hClient)
{
    if (pServer == nullptr || hClient == 0)
        return nullptr;
    return static_cast<CGameClient*>(pServer->GetClientRecord(hClient));
}

// Takes the player object from the client's record and deletes it. The
// player loses its client link first: the record may go before the engine
// destroys the player.
void DeletePlayerOf(EngineServer* pServer, CGameClient* pRecord)
{
    BaseClass* pPlayer = pRecord->GetPlayer();
    pRecord->SetPlayer(nullptr);
    if (pPlayer == nullptr)
        return;
    if (CPlayer* pGamePlayer = CPlayer::FromHandle(pPlayer->m_hObject)) {
        if (pGamePlayer->m_pClient == pRecord)
            pGamePlayer->m_pClient = nullptr;
    }
    pServer->DeleteObject(pPlayer->m_hObject);
}

// "ShowTriggers" and "FilterTriggerMsgs" exist from start-up on: made with
// their first value when missing (the trigger-text senders look them up).
void InitConsoleVar(EngineServer* pServer, const char* sName, const char* sValue)
{
    if (pServer->FindConsoleVar(sName) == 0)
        pServer->SetConsoleVar(sName, sValue);
}

// The start data's first int, little-endian.
int32_t FirstInt(const void* pData)
{
    const auto* p = static_cast<const uint8_t*>(pData);
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// Empties an attribute manager (a parse of nothing resets its contents).
void ResetButes(ButeMgr& bute)
{
    bute.ParseMemory("", "", 0);
}

// Why an attribute file was not taken, in the reader's words (which name
// the file as it was tried on disk).
std::string ButeErrorText(const ButeMgr& bute, const char* sFile)
{
    const CString& sError = bute.GetErrorString();
    if (sError.IsEmpty())
        return std::string(sFile) + ": cannot be read";
    return sError.GetString();
}

}  // namespace

bool GetFileKeyText(char (&sKey)[kFileKeyTextSize], std::string* pError)
{
    std::memset(sKey, 0, sizeof(sKey));
    const CDeploySettings* pSettings = GetDeploySettings();
    if (pSettings == nullptr) {
        if (pError != nullptr)
            *pError = DeploySettingsError();
        return false;
    }
    // The key enters the cipher as a text: a zero byte ends it, so a zero
    // byte may only be followed by zero bytes.
    bool bEnded = false;
    for (int i = 0; i < CDeploySettings::kFileKeyLength; ++i) {
        const uint8_t n = pSettings->m_FileKey[i];
        if (bEnded && n != 0) {
            if (pError != nullptr)
                *pError = "the file key has a zero byte before its last byte";
            return false;
        }
        bEnded = bEnded || n == 0;
        sKey[i] = static_cast<char>(n);
    }
    if (sKey[0] == '\0') {
        if (pError != nullptr)
            *pError = "the file key is empty";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Creation

namespace {
constinit MultiplayerShellMaker s_pfnMultiplayerShellMaker = nullptr;
}  // namespace

void SetMultiplayerShellMaker(MultiplayerShellMaker pfnMaker)
{
    s_pfnMultiplayerShellMaker = pfnMaker;
}

CServerShellZr* CreateGameServerShell(EngineServer* pServer)
{
    if (pServer == nullptr)
        return nullptr;
    g_pEngine = pServer;

    uint8_t startData[kStartDataSize] = {};
    const uint32_t nStart = pServer->GetStartParams(startData, sizeof(startData));

    char sKey[kFileKeyTextSize];
    std::string sKeyError;
    const bool bKey = GetFileKeyText(sKey, &sKeyError);
    ResetButes(g_ServerButes);
    if (!bKey) {
        pServer->ConsolePrintf("Server file key missing: %s", sKeyError.c_str());
        pServer->ConsolePrintf("Error parsing ServerButes.txt file:  %s, %d", kShellSourceName,
                               kServerButesLine);
        return nullptr;
    }
    if (!g_ServerButes.ParseEncrypted(kServerButesFile, sKey)) {
        // The reader's words name the file as it was tried and why.
        pServer->ConsolePrintf("ERROR - %s",
                               ButeErrorText(g_ServerButes, kServerButesFile).c_str());
        pServer->ConsolePrintf("Error parsing ServerButes.txt file:  %s, %d", kShellSourceName,
                               kServerButesLine);
        return nullptr;
    }

    const int32_t nGameType = nStart >= 4 ? FirstInt(startData) : 0;
    CServerShell* pShell = nullptr;
    if (nGameType != 1)
        pShell = new CServerShell(pServer);
    else if (s_pfnMultiplayerShellMaker != nullptr)
        pShell = s_pfnMultiplayerShellMaker(pServer);
    if (pShell == nullptr)
        return nullptr;
    if (!pShell->InitShell(nStart != 0 ? startData : nullptr, nStart)) {
        delete pShell;
        return nullptr;
    }
    return pShell;
}

void DeleteGameServerShell(CServerShellZr* pShell)
{
    FreeClientFxGroups();
    delete pShell;
}

CServerShell::CServerShell(EngineServer* pServer)
    : m_pServer(pServer),
      m_nNextClientFxId(1),
      m_pLoadingGame(nullptr),
      m_nGameType(0),
      m_fMoveSpeedFactor(1.0f),
      m_nFrame(1),
      m_bRestorePlayer(0),
      m_bUsePlayerInit(0),
      m_nDifficulty(0),
      m_nStartLevel(0),
      m_bHasMaxima(0),
      m_fMaxKesmir(0.0f),
      m_fMaxHealth(0.0f)
{
    g_pServerShell = this;
    SetGameServices(this);
    g_pShellFrame = &m_nFrame;
    g_pModelKeyWords = &m_ModelKeyWords;
    if (m_pServer == nullptr)
        m_pServer = g_pEngine;

    char sKey[kFileKeyTextSize];
    std::string sKeyError;
    const bool bKey = GetFileKeyText(sKey, &sKeyError);
    ResetButes(g_AIButes);
    if (!bKey || !g_AIButes.ParseEncrypted(kAIButesFile, sKey)) {
        // Every key of the file has its default in the code: the shell goes
        // on with those, and the console says which file was not read and why.
        const std::string sWhy =
            bKey ? ButeErrorText(g_AIButes, kAIButesFile) : "AI file key missing: " + sKeyError;
        ResetButes(g_AIButes);
        if (m_pServer != nullptr) {
            m_pServer->ConsolePrintf("ERROR - %s", sWhy.c_str());
            m_pServer->ConsolePrintf("The AI attribute file %s was not read: the AI takes the "
                                     "default values",
                                     kAIButesFile);
        }
        if (!bKey)
            BroadcastConsoleText("AI file key missing: %s", sKeyError.c_str());
        BroadcastConsoleText("Error parsing AIButes.txt file:  %s, %d", kShellSourceName,
                             kAIButesLine);
    }
    if (m_pServer != nullptr)
        m_pServer->SetWorldGravity(Vector{0.0f, static_cast<float>(g_fGravity), 0.0f});
    g_pDialogueWindow = nullptr;
}

CServerShell::~CServerShell()
{
    m_ModelKeyWords.RemoveAll();
    m_pAICommandMaps.reset();
    ClearAICommandMaps();
    g_pDialogueWindow = nullptr;
    // The engine keeps its clients: none may keep a record that is gone.
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        if (m_pServer != nullptr && p->m_Value->m_hClient != 0)
            m_pServer->BindClientRecord(p->m_Value->m_hClient, nullptr);
    }
    CGameClient::DestroyAll();
    // The next game's slot turns start afresh.
    CConnection::ForgetSlotGrants();
    if (g_pModelKeyWords == &m_ModelKeyWords)
        g_pModelKeyWords = nullptr;
    if (g_pShellFrame == &m_nFrame)
        g_pShellFrame = nullptr;
    ClearGameServices(this);
    if (g_pServerShell == this)
        g_pServerShell = nullptr;
}

bool CServerShell::IsSinglePlayer() const
{
    return true;
}

bool CServerShell::InitShell(const void* pStartData, uint32_t nLength)
{
    if (pStartData == nullptr || nLength < 4 || m_pServer == nullptr)
        return false;
    m_nGameType = FirstInt(pStartData);
    m_nDifficulty = IsSinglePlayer() ? 0 : 2;
    m_nStartLevel = 0;

    InitConsoleVar(m_pServer, "ShowTriggers", "0");
    InitConsoleVar(m_pServer, "FilterTriggerMsgs", "");
    g_bSubtitles = 0;

    // Console lines "String0", "String1", ... up to the first gap.
    char sKey[32];
    for (int n = 0;; ++n) {
        std::snprintf(sKey, sizeof(sKey), "String%d", n);
        if (!g_ServerButes.Exist("ConStrings", sKey))
            break;
        const CString sLine = g_ServerButes.GetString("ConStrings", sKey, CString(""));
        m_pServer->ExecConsoleCommand(sLine);
    }

    const ConVarHandle hSpeed = m_pServer->FindConsoleVar("MoveSpeedFactor");
    m_fMoveSpeedFactor = hSpeed != 0 ? m_pServer->ConsoleVarFloat(hSpeed) : 1.0f;

    m_pAICommandMaps.reset();
    m_pAICommandMaps.reset(new CAICommandMaps());
    if (!m_pAICommandMaps->Init())
        return false;

    FillModelKeyWords();

    // The talent definitions and the effect groups.
    LoadTalentFiles();
    LoadClientFxFile();
    return true;
}

void CServerShell::FillModelKeyWords()
{
    m_ModelKeyWords.RemoveAll();
    for (const auto& e : kModelKeyWords)
        m_ModelKeyWords.SetAt(e.sWord, e.nKey);
}

// ---------------------------------------------------------------------------
// Worlds and frames

void CServerShell::RemoveDialogueWindow()
{
    if (g_pDialogueWindow == nullptr)
        return;
    if (m_pServer != nullptr && g_pDialogueWindow->m_hObject != 0)
        m_pServer->DeleteObject(g_pDialogueWindow->m_hObject);
    g_pDialogueWindow = nullptr;
}

void CServerShell::PreStartWorld(const char* /*sWorld*/)
{
    m_nNextClientFxId = 1;
    g_PathMgr.Clear();
    RunWorldStartResets();
    if (g_pDialogueWindow != nullptr)
        g_pDialogueWindow->Disable();

    // The world's gravity comes from the server attributes at every start and
    // is applied at once. A missing "Gravity" keeps the value in force (the
    // reader's own failure value would leave the world nearly weightless).
    g_fGravity = g_ServerButes.GetDouble("General", "Gravity", g_fGravity);
    if (m_pServer != nullptr)
        m_pServer->SetWorldGravity(Vector{0.0f, static_cast<float>(g_fGravity), 0.0f});

    m_nFrame = 1;
    RemoveDialogueWindow();
    // Places in the exchange slot's line are kept for one level only.
    CConnection::ForgetSlotGrants();
    if (m_pServer != nullptr)
        m_pServer->SetServerModeFlags(m_pServer->GetServerModeFlags() & ~3u);

    // A single-player world start runs every client's handshake again.
    if (IsSinglePlayer()) {
        for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
            CConnection* pConnection = p->m_Value->m_pConnection;
            if (pConnection != nullptr && !pConnection->Start())
                pConnection->Fail(JOINFAIL_RESTART);
        }
    }
}

void CServerShell::PostStartWorld()
{
    if (m_pServer == nullptr)
        return;
    Vector vMin, vMax;
    m_pServer->GetLevelBounds(&vMin, &vMax);
    g_PathMgr.BuildGraph(vMin, vMax);

    RemoveDialogueWindow();
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    const ClassHandle hClass = m_pServer->FindClass("CDialogueWindow");
    BaseClass* pWindow = hClass != 0 ? m_pServer->SpawnObject(hClass, &rec) : nullptr;
    g_pDialogueWindow = static_cast<CDialogueWindow*>(pWindow);
    if (g_pDialogueWindow != nullptr)
        g_pDialogueWindow->Enable();
}

void CServerShell::Update(float /*fFrameTime*/)
{
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr;) {
        CGameClientList::Node* pNext = p->m_pNext;
        p->m_Value->Update();
        p = pNext;
    }
    // The talent-exchange slot serves one step a frame: the clients'
    // messages of the next frame come before its updates.
    CConnection::EndFrame();
    // Frame numbers run from 1 and skip 0 when they wrap.
    m_nFrame = static_cast<int32_t>(static_cast<uint32_t>(m_nFrame) + 1u);
    if (m_nFrame == 0)
        m_nFrame = 1;

    if (m_pServer == nullptr || m_pServer->GetLevelObject() == 0)
        return;
    m_CmdMgr.Update();
    // The moved pass: every awake actor, then every awake talent instance.
    g_MovedPass.Run(m_pServer);
}

void CServerShell::StartWorld(ClientHandle hClient, MessageHandle hRead)
{
    if (m_pServer == nullptr)
        return;
    char sWorld[kWorldNameSize];
    char sStartPoint[kStartPointSize];
    m_pServer->ReadString(hRead, sWorld, sizeof(sWorld));
    m_pServer->ReadString(hRead, sStartPoint, sizeof(sStartPoint));
    m_sStartPoint = sStartPoint;
    m_bRestorePlayer = m_pServer->ReadByte(hRead);
    m_nDifficulty = static_cast<int32_t>(m_pServer->ReadDWord(hRead));
    m_nStartLevel = static_cast<int32_t>(m_pServer->ReadDWord(hRead));
    if (!IsSinglePlayer()) {
        // Multiplayer plays hard, and player files belong to single player:
        // no client takes over a restored player.
        m_nDifficulty = 2;
        m_bRestorePlayer = 0;
    }
    m_bHasMaxima = m_pServer->ReadByte(hRead);
    if (m_bHasMaxima) {
        m_fMaxKesmir = m_pServer->ReadFloat(hRead);
        m_fMaxHealth = m_pServer->ReadFloat(hRead);
    }

    if (sWorld[0] == '\0' || sWorld[0] == ' ') {
        SendWorldError(hClient, WORLDERR_INVALID_NAME);
        m_pServer->ConsolePrintf("Start World Error: Invalid world filename!");
        return;
    }
    const CString sRunningWorld = m_sWorldName;
    m_sWorldName = sWorld;
    if (m_pServer->LoadLevel(sWorld, LOADLEVEL_NORMAL) != 0) {
        ForgetFailedWorld(sRunningWorld);
        SendWorldError(hClient, WORLDERR_LOAD_FAILED);
        m_pServer->ConsolePrintf("Start World Error: Couldn't Load world '%s'", sWorld);
        return;
    }
    if (m_bRestorePlayer) {
        if (LoadPlayer(m_bUsePlayerInit ? "playerinit.sav" : "player.sav")) {
            RemoveSaveFile("player.sav");
        } else {
            SendWorldError(hClient, WORLDERR_PLAYER_LOAD);
            m_pServer->ConsolePrintf("Start World Error : Couldn't load the player");
            return;
        }
    }
    if (m_bUsePlayerInit) {
        if (LoadPlayer("playerinit.sav")) {
            m_bRestorePlayer = 1;
        } else {
            SendWorldError(hClient, WORLDERR_PLAYER_LOAD);
            m_pServer->ConsolePrintf("Start World Error : Couldn't load the player");
            return;
        }
    }
    RemoveSaveFile("playerinit.sav");
    if (m_pServer->StartLevel() != 0) {
        SendWorldError(hClient, WORLDERR_RUN_FAILED);
        m_pServer->ConsolePrintf("Start World Error: Couldn't run world '%s'", sWorld);
    }
}

void CServerShell::ForgetFailedWorld(const CString& sRunningWorld)
{
    // A load that fails before the old world ends leaves that one running;
    // one that fails later leaves none.
    m_sWorldName = m_pServer != nullptr && m_pServer->GetLevelObject() != 0 ? sRunningWorld
                                                                              : CString();
}

bool CServerShell::WorldRuns() const
{
    return !m_sWorldName.IsEmpty() && m_pServer != nullptr && m_pServer->GetLevelObject() != 0;
}

// ---------------------------------------------------------------------------
// Clients

void CServerShell::OnAddClient(ClientHandle hClient)
{
    if (m_pServer == nullptr)
        return;
    CGameClient* pRecord = CGameClient::Create();
    if (pRecord == nullptr)
        return;
    if (!pRecord->Bind(hClient)) {
        CGameClient::Destroy(pRecord);
        return;
    }
    m_pServer->BindClientRecord(hClient, pRecord);
    const MessageHandle hMsg = m_pServer->BeginClientMessage(hClient, SMSG_SERVER_VERSION);
    if (hMsg != 0) {
        m_pServer->WriteString(hMsg, kServerVersionText);
        m_pServer->FinishMessage(hMsg);
    }
}

void CServerShell::OnRemoveClient(ClientHandle hClient)
{
    CGameClient* pRecord = RecordOf(m_pServer, hClient);
    if (pRecord == nullptr)
        return;
    DeletePlayerOf(m_pServer, pRecord);
    CGameClient::Destroy(pRecord);
    m_pServer->BindClientRecord(hClient, nullptr);
}

BaseClass* CServerShell::OnClientEnterWorld(ClientHandle hClient, void* pData, uint32_t nLength)
{
    CGameClient* pRecord = RecordOf(m_pServer, hClient);
    if (pRecord == nullptr)
        return nullptr;
    g_bSubtitles = 0;

    BaseClass* pPlayer = nullptr;
    if (m_bRestorePlayer) {
        for (uint32_t hEntry = m_pServer->NextRestoredClient(0); hEntry != 0;
             hEntry = m_pServer->NextRestoredClient(hEntry)) {
            if (m_pServer->GetRestoredClientFlags(hEntry) & 1u) {
                pPlayer = m_pServer->ObjectOf(m_pServer->GetRestoredClientObject(hEntry));
                break;
            }
        }
        if (pPlayer == nullptr) {
            // Only a player of the class this game gives its clients: the
            // load let no other class be the client's player either.
            const ClassHandle hPlayerClass = m_pServer->FindClass(ClientPlayerClass());
            for (ObjHandle h = m_pServer->NextActiveObject(0); h != 0 && hPlayerClass != 0;
                 h = m_pServer->NextActiveObject(h)) {
                if (m_pServer->GetClassOf(h) == hPlayerClass) {
                    pPlayer = m_pServer->ObjectOf(h);
                    break;
                }
            }
        }
    }
    if (pPlayer == nullptr) {
        // Nothing restored to take over (a game saved before its client had
        // a player in the world): the player is a new one, placed at a
        // start point and given its items as at any world start.
        m_bRestorePlayer = 0;
        pPlayer = CreatePlayer();
    }
    if (pPlayer == nullptr)
        return nullptr;

    m_pServer->SetClientState(hClient, 12);
    pRecord->SetPlayer(pPlayer);
    if (CPlayer* pGamePlayer = PlayerOfRecord(pRecord)) {
        // A refused attachment fails the entry: the player goes again.
        if (!pGamePlayer->AttachClient(pRecord, pData, nLength)) {
            DeletePlayerOf(m_pServer, pRecord);
            return nullptr;
        }
        // The maxima of the last world start go to the entering client's
        // own player.
        if (IsSinglePlayer() && m_bHasMaxima) {
            if (m_fMaxKesmir > 0.0f)
                pGamePlayer->m_Damage.SetMaxKesmir(m_fMaxKesmir);
            if (m_fMaxHealth > 0.0f)
                pGamePlayer->m_Damage.SetMaxHealth(m_fMaxHealth);
        }
    }
    pRecord->OnEnterWorld();
    return pPlayer;
}

void CServerShell::OnClientExitWorld(ClientHandle hClient)
{
    if (m_pServer == nullptr)
        return;
    const MessageHandle hMsg = m_pServer->BeginClientMessage(0, SMSG_CLIENT_LEFT);
    if (hMsg != 0) {
        m_pServer->WriteDWord(hMsg, m_pServer->GetClientNumber(hClient));
        m_pServer->FinishMessage(hMsg);
    }
    CGameClient* pRecord = RecordOf(m_pServer, hClient);
    if (pRecord == nullptr)
        return;
    DeletePlayerOf(m_pServer, pRecord);
    m_CmdMgr.ClearPendingCmds();
}

BaseClass* CServerShell::CreatePlayer()
{
    if (m_pServer == nullptr)
        return nullptr;
    const ClassHandle hClass = m_pServer->FindClass(ClientPlayerClass());
    if (hClass == 0)
        return nullptr;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    return m_pServer->SpawnObject(hClass, &rec);
}

int CServerShell::AddSpellDef(CSpellDef* pDef)
{
    return pDef != nullptr && InsertSpellDef(pDef) ? 1 : 0;
}

uint32_t CServerShell::TakeNextClientFxId()
{
    // The counter is kept as a signed word; it runs through all 32-bit values.
    uint32_t nCounter = static_cast<uint32_t>(m_nNextClientFxId);
    const uint32_t nId = TakeClientFxId(&nCounter);
    m_nNextClientFxId = static_cast<int32_t>(nCounter);
    return nId;
}

ClientHandle CServerShell::FindClientOfPlayer(ObjHandle hPlayer) const
{
    if (hPlayer == 0)
        return 0;
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        const CGameClient* pClient = p->m_Value;
        if (pClient != nullptr && pClient->m_hPlayer == hPlayer && pClient->GetPlayer() != nullptr)
            return pClient->m_hClient;
    }
    return 0;
}

void CServerShell::WriteTableString(MessageHandle hWrite, const char* sText)
{
    if (m_pServer != nullptr)
        m_pServer->WriteString(hWrite, sText != nullptr ? sText : "");
}

// ---------------------------------------------------------------------------
// Client messages

using Sender = CServerShell::ClientMsgSender;
const CServerShell::ClientMsgEntry CServerShell::s_ClientMsgTable[] = {
    {CMSG_START_WORLD, &CServerShell::OnStartWorld, Sender::Local},
    {CMSG_SET_GAME_FLAG, &CServerShell::OnSetGameFlag, Sender::Local},
    {CMSG_CLEAR_GAME_FLAG, &CServerShell::OnClearGameFlag, Sender::Local},
    {CMSG_SET_SUBTITLES, &CServerShell::OnSetSubtitles, Sender::Any},
    {CMSG_OBJECT_MESSAGE, &CServerShell::OnObjectMessageFromClient, Sender::Any},
    {CMSG_DIALOGUE_CHOICE, &CServerShell::OnDialogueChoice, Sender::Any},
    {CMSG_CONSOLE_OBJECT_MESSAGE, &CServerShell::OnConsoleObjectMessage, Sender::Any},
    {CMSG_END_SPEECH, &CServerShell::OnEndSpeech, Sender::Any},
    {CMSG_CONSOLE_COMMAND, &CServerShell::OnConsoleCommand, Sender::Any},
    {CMSG_LARGE_CHUNK, &CServerShell::OnLargeChunk, Sender::Any},
    {CMSG_LOAD_GAME, &CServerShell::LoadGame, Sender::SinglePlayer},
    {CMSG_SAVE_GAME, &CServerShell::SaveGame, Sender::SinglePlayer},
    {CMSG_CHAT, &CServerShell::OnChat, Sender::Any},
    {CMSG_SAVE_PLAYER, &CServerShell::OnSavePlayer, Sender::SinglePlayer},
    {CMSG_USE_PLAYERINIT, &CServerShell::OnUsePlayerInit, Sender::SinglePlayer},
    {CMSG_DIALOGUE_CLOSE, &CServerShell::OnDialogueClose, Sender::Any},
    {CMSG_SET_MAXIMA, &CServerShell::OnSetMaxima, Sender::SinglePlayer},
};

const CServerShell::ClientMsgEntry* CServerShell::FindClientMsg(uint8_t nId)
{
    for (const ClientMsgEntry& e : s_ClientMsgTable) {
        if (e.m_nId == nId)
            return &e;
    }
    return nullptr;
}

void CServerShell::OnClientMessage(ClientHandle hClient, uint8_t nId, MessageHandle hRead)
{
    const ClientMsgEntry* pEntry = FindClientMsg(nId);
    if (pEntry == nullptr) {
        PassToClient(hClient, nId, hRead);
        return;
    }
    if (!TakesFrom(*pEntry, hClient)) {
        RefuseClientMsg(nId, hClient, hRead);
        return;
    }
    (this->*pEntry->m_pfnHandler)(hClient, hRead);
}

void CServerShell::RefuseClientMsg(uint8_t nId, ClientHandle hClient, MessageHandle hRead)
{
    // The client waits for the answer to a save or a load: it hears the
    // refusal as it hears every other, and the console says why. The other
    // commands a client may not give have no answer to wait for.
    if (m_pServer == nullptr)
        return;
    if (nId == CMSG_SAVE_GAME)
        FailSave("a multiplayer game is not saved", hClient);
    else if (nId == CMSG_LOAD_GAME)
        RefuseLoad(hClient, hRead, "is not loaded: a multiplayer game loads no saved game");
}

bool CServerShell::RefusesFrom(ClientHandle hClient, uint8_t nId) const
{
    const ClientMsgEntry* pEntry = FindClientMsg(nId);
    return pEntry != nullptr && !TakesFrom(*pEntry, hClient);
}

bool CServerShell::TakesFrom(const ClientMsgEntry& entry, ClientHandle hClient) const
{
    // World starts, game flags, saved games, player files and maxima steer
    // the whole game. A multiplayer game takes a world start and the game
    // flags only from a client on the server's own machine (the host's),
    // and the files and maxima from nobody.
    switch (entry.m_nSender) {
    case ClientMsgSender::Any: return true;
    case ClientMsgSender::Local:
        return IsSinglePlayer() ||
               (m_pServer != nullptr && (m_pServer->GetClientState(hClient) & 1u) != 0);
    case ClientMsgSender::SinglePlayer: return IsSinglePlayer();
    }
    return false;
}

// Every room fits the burst of a client's inflate budget: a message that a
// room takes passes a full budget in one piece.
static_assert(kMaxLargeJoinRequestBytes <= kLargeInflateBurstBytes &&
              2 + kChatTextSize - 1 <= kLargeInflateBurstBytes &&
              kLargeMaxPlain <= kLargeInflateBurstBytes &&
              CServerShell::kLargeGameMessageBytes <= kLargeInflateBurstBytes);

uint32_t CServerShell::LargeMessageRoom(ClientHandle hClient, uint8_t nCarried) const
{
    const CGameClient* pRecord = RecordOf(m_pServer, hClient);
    const CConnection* pConnection = pRecord != nullptr ? pRecord->m_pConnection : nullptr;
    if (pConnection == nullptr || nCarried == CMSG_LARGE_CHUNK)
        return 0;
    if (nCarried == CMSG_JOIN)
        return pConnection->AwaitsLargeRequest() ? kMaxLargeJoinRequestBytes : 0;
    if (!pConnection->JoinFinished())
        return 0;
    if (const ClientMsgEntry* pEntry = FindClientMsg(nCarried)) {
        if (!TakesFrom(*pEntry, hClient))
            return 0;
        if (nCarried == CMSG_CHAT)
            return 2 + kChatTextSize - 1;  // word length and the characters
        if (nCarried == CMSG_SAVE_GAME)
            return kLargeMaxPlain;
    }
    return kLargeGameMessageBytes;
}

void CServerShell::PassToClient(ClientHandle hClient, uint8_t nId, MessageHandle hRead)
{
    CGameClient* pRecord = RecordOf(m_pServer, hClient);
    if (pRecord == nullptr)
        return;
    if (pRecord->m_pConnection != nullptr && pRecord->m_pConnection->OnMessage(nId, hRead))
        return;
    // Only the ids the player's class reads reach it: any other id would
    // reach its object-message handling as if another object had sent it.
    BaseClass* pPlayer = pRecord->GetPlayer();
    if (pPlayer != nullptr && pPlayer->TakesOwnClientMessage(nId))
        pPlayer->OnObjectMessage(pPlayer->m_hObject, nId, hRead);
}

void CServerShell::OnSetGameFlag(ClientHandle, MessageHandle)
{
    m_pServer->SetServerModeFlags(m_pServer->GetServerModeFlags() | 1u);
}

void CServerShell::OnClearGameFlag(ClientHandle, MessageHandle)
{
    m_pServer->SetServerModeFlags(m_pServer->GetServerModeFlags() & ~1u);
}

void CServerShell::OnSetSubtitles(ClientHandle, MessageHandle hRead)
{
    g_bSubtitles = m_pServer->ReadByte(hRead);
}

void CServerShell::OnObjectMessageFromClient(ClientHandle hClient, MessageHandle hRead)
{
    const ObjHandle hTarget = m_pServer->ReadObject(hRead);
    const uint8_t nMsgId = m_pServer->ReadByte(hRead);
    CGameClient* pRecord = RecordOf(m_pServer, hClient);
    BaseClass* pPlayer = pRecord != nullptr ? pRecord->GetPlayer() : nullptr;
    BaseClass* pTarget = m_pServer->ObjectOf(hTarget);
    if (pPlayer == nullptr || pTarget == nullptr)
        return;
    // The target's class says which ids it takes from clients. A message 9
    // is never forwarded: its handler's rewind would skip payload bytes.
    if (nMsgId == CMSG_OBJECT_MESSAGE || !pTarget->TakesClientMessage(nMsgId))
        return;
    // The target gets a message of its own that holds only the payload, so
    // that its handler's rewind lands on the payload.
    const uint32_t nPayload = m_pServer->GetMessageBytesLeft(hRead);
    std::vector<uint8_t> payload(nPayload);
    if (nPayload > 0 && m_pServer->ReadData(hRead, payload.data(), nPayload) != nPayload)
        return;
    MessageHandle hPayload = 0;
    if (m_pServer->Utility() == nullptr ||
        m_pServer->Utility()->NewMessage(&hPayload, std::max<uint32_t>(nPayload, 1)) != 0 ||
        hPayload == 0)
        return;
    if (nPayload == 0 || m_pServer->WriteData(hPayload, payload.data(), nPayload) == 0) {
        m_pServer->ResetReadPos(hPayload);
        pTarget->OnObjectMessage(pPlayer->m_hObject, nMsgId, hPayload);
    }
    m_pServer->ReleaseMessage(hPayload);
}

void CServerShell::OnDialogueChoice(ClientHandle, MessageHandle hRead)
{
    const uint32_t nId = m_pServer->ReadDWord(hRead);
    const uint8_t nChoice = m_pServer->ReadByte(hRead);
    const uint32_t nLineId = m_pServer->ReadDWord(hRead);
    if (g_pDialogueWindow != nullptr)
        g_pDialogueWindow->OnChoice(nId, nChoice, nLineId);
}

void CServerShell::OnEndSpeech(ClientHandle, MessageHandle)
{
    if (g_pDialogueWindow == nullptr)
        return;
    CActor* pSpeaker = CActor::FromHandle(g_pDialogueWindow->m_hAIOwner);
    if (pSpeaker != nullptr)
        pSpeaker->KillDialogueSound();
}

void CServerShell::OnLargeChunk(ClientHandle hClient, MessageHandle hRead)
{
    CGameClient* pRecord = RecordOf(m_pServer, hClient);
    if (pRecord != nullptr)
        pRecord->OnLargeMessageChunk(hRead);
}

void CServerShell::OnSavePlayer(ClientHandle, MessageHandle)
{
    SavePlayer("player.sav");
}

void CServerShell::OnUsePlayerInit(ClientHandle, MessageHandle)
{
    m_bUsePlayerInit = 1;
}

void CServerShell::OnDialogueClose(ClientHandle hClient, MessageHandle)
{
    // The window is shared: a request of any other client would close it
    // for everyone.
    if (g_pDialogueWindow != nullptr && g_pDialogueWindow->IsShownTo(hClient))
        g_pDialogueWindow->Close();
}

void CServerShell::OnSetMaxima(ClientHandle hClient, MessageHandle hRead)
{
    // float Kesmir, float health, for the sending client's own player: a
    // value above 0 becomes the maximum; the current value becomes the
    // value in any case.
    const float fKesmir = m_pServer->ReadFloat(hRead);
    const float fHealth = m_pServer->ReadFloat(hRead);
    CPlayer* pPlayer = PlayerOfRecord(RecordOf(m_pServer, hClient));
    if (pPlayer == nullptr)
        return;
    CDamage& damage = pPlayer->m_Damage;
    if (fKesmir > 0.0f)
        damage.SetMaxKesmir(fKesmir);
    damage.SetKesmir(fKesmir, 0, true);
    if (fHealth > 0.0f)
        damage.SetMaxHealth(fHealth);
    damage.SetHealth(fHealth, 0, true);
}

// ---------------------------------------------------------------------------
// Messages to clients and unique strings

void CServerShell::BroadcastConsoleText(const char* sFormat, ...)
{
    if (m_pServer == nullptr || sFormat == nullptr)
        return;
    char sText[kConsoleTextSize];
    va_list args;
    va_start(args, sFormat);
    crt::FormatTextV(sText, sizeof(sText), sFormat, args);
    va_end(args);
    const MessageHandle hMsg = m_pServer->BeginClientMessage(0, SMSG_CONSOLE_TEXT);
    if (hMsg == 0)
        return;
    m_pServer->WriteString(hMsg, sText);
    m_pServer->FinishMessage(hMsg);
}

void CServerShell::SendWorldError(ClientHandle hClient, uint8_t nCode)
{
    if (m_pServer == nullptr)
        return;
    const MessageHandle hMsg = m_pServer->BeginClientMessage(hClient, SMSG_WORLD_ERROR);
    if (hMsg == 0)
        return;
    m_pServer->WriteByte(hMsg, nCode);
    m_pServer->FinishMessage(hMsg);
}

void CServerShell::SendMessageBox(ClientHandle hClient, const char* sText, const char* sArgument,
                                  const char* sCaption, uint32_t dwType, const char* sExtra)
{
    if (m_pServer == nullptr)
        return;
    const MessageHandle hMsg = m_pServer->BeginClientMessage(hClient, SMSG_MESSAGE_BOX);
    if (hMsg == 0)
        return;
    m_pServer->WriteString(hMsg, sText != nullptr ? sText : "");
    m_pServer->WriteString(hMsg, sArgument != nullptr ? sArgument : "");
    m_pServer->WriteString(hMsg, sCaption != nullptr ? sCaption : "");
    m_pServer->WriteDWord(hMsg, dwType);
    m_pServer->WriteString(hMsg, sExtra != nullptr ? sExtra : "");
    m_pServer->FinishMessage(hMsg);
}

bool CServerShell::SendLargeMessage(ClientHandle hClient, uint8_t nId, const void* pData,
                                    uint32_t nLength, uint32_t dwFlags)
{
    return ::SendLargeMessage(m_pServer, hClient, nId, pData, nLength, dwFlags);
}

int CServerShell::FindUniqueString(const char* sText) const
{
    if (sText == nullptr)
        return -1;
    for (size_t i = 0; i < m_UniqueStrings.size(); ++i) {
        if (std::strcmp(m_UniqueStrings[i], sText) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool CServerShell::HasUniqueStringRoom(const char* sText) const
{
    if (sText == nullptr)
        return false;
    if (FindUniqueString(sText) >= 0)
        return true;
    const uint64_t nBytes = static_cast<uint64_t>(m_nUniqueStringBytes) + std::strlen(sText) + 1;
    return m_UniqueStrings.size() < kMaxUniqueStrings && nBytes <= kMaxUniqueStringBytes;
}

int CServerShell::AddUniqueString(const char* sText)
{
    if (sText == nullptr)
        return -1;
    const int nIndex = FindUniqueString(sText);
    if (nIndex >= 0)
        return nIndex;
    if (!HasUniqueStringRoom(sText))
        return -1;
    m_UniqueStrings.emplace_back(sText);
    m_nUniqueStringBytes += static_cast<uint32_t>(std::strlen(sText)) + 1;
    return static_cast<int>(m_UniqueStrings.size()) - 1;
}

bool CServerShell::HasUploadRoom(uint32_t nBytes) const
{
    const int32_t nMax =
        g_ServerButes.GetInt("General", "MaxUploadedTalents", kDefaultMaxUploadedTalents);
    const int32_t nMaxBytes =
        g_ServerButes.GetInt("General", "MaxUploadedTalentBytes", kDefaultMaxUploadedTalentBytes);
    return m_nUploadedTalents < nMax &&
           m_nUploadedTalentBytes + nBytes <= static_cast<uint64_t>(std::max(nMaxBytes, 0));
}

void CServerShell::CountUpload(uint32_t nBytes)
{
    ++m_nUploadedTalents;
    m_nUploadedTalentBytes += nBytes;
}
