// The server shell on the in-process engine: creation from the deployment's
// files, start-up, world starts, frames, client records, the client-message
// dispatch and its refusals.
#include "AI/AIRegistry.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShell.h"
#include "Multiplayer/MultiplayerShell.h"
#include "AI/PathMgr.h"
#include "Protocol/LargeMessage.h"
#include "Protocol/WireBytes.h"
#include "Talents/SpellDefs.h"
#include "tests/ShellTestWorld.h"

#include <TestClient.h>
#include <runtime/CrtRandom.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace shell_test {
namespace {

class ServerShellTest : public ShellWorld {
protected:
    // CMSG_START_WORLD with the given fields, dispatched as the engine does
    // (bThroughEngine) or by a direct call.
    void StartWorld(ClientHandle hClient, const char* sWorld, uint8_t bRestore = 0,
                    bool bThroughEngine = true)
    {
        const MessageHandle h = NewMessage();
        m_Engine.WriteString(h, sWorld);
        m_Engine.WriteString(h, "Start1");
        m_Engine.WriteByte(h, bRestore);
        m_Engine.WriteDWord(h, 1);
        m_Engine.WriteDWord(h, 3);
        m_Engine.WriteByte(h, 0);
        if (bThroughEngine) {
            EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_START_WORLD, h), 0u);
        } else {
            m_Engine.ResetReadPos(h);
            m_pShell->OnClientMessage(hClient, CMSG_START_WORLD, h);
        }
        m_Engine.ReleaseMessage(h);
    }

    // A client that has joined and entered the world with a player.
    ClientHandle JoinedClient()
    {
        const ClientHandle h = m_Engine.AddClient();
        EXPECT_NE(m_Engine.ClientEnterWorld(h), nullptr);
        return h;
    }

    // A client in the game of a running world (single player unless the
    // game type says otherwise), and its record.
    CGameClient* InGameClient(ClientHandle* phClient, int32_t nGameType = 0)
    {
        if (CreateShell(nGameType) == nullptr ||
            m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL) != 0)
            return nullptr;
        *phClient = JoinedClient();
        auto* pRecord = static_cast<CGameClient*>(m_Engine.GetClientRecord(*phClient));
        if (pRecord == nullptr || pRecord->m_pConnection == nullptr)
            return nullptr;
        pRecord->m_pConnection->EnterStateForTest(CONNSTATE_IN_GAME);
        return pRecord;
    }

    // A first chunk from the client -> whether its record holds a message
    // afterwards (the one held before is dropped first).
    bool HoldsAfter(ClientHandle hClient, CGameClient* pRecord, const std::vector<uint8_t>& chunk)
    {
        pRecord->m_Chunks.Reset();
        m_Engine.SendFromClient(hClient, CMSG_LARGE_CHUNK, chunk.data(),
                                static_cast<uint32_t>(chunk.size()));
        return pRecord->m_Chunks.m_pChunkBuffer != nullptr;
    }

    std::vector<uint8_t> WorldErrors() const
    {
        std::vector<uint8_t> codes;
        for (const auto& c : Sent(SMSG_WORLD_ERROR))
            codes.push_back(c.m_Data.empty() ? 0 : c.m_Data[0]);
        return codes;
    }
};

TEST_F(ServerShellTest, StartDataChoosesTheShell)
{
    const struct {
        int32_t nGameType;
        bool bMultiplayer;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nGameType);
        CServerShell* pShell = CreateShell(c.nGameType);
        ASSERT_NE(pShell, nullptr);
        EXPECT_EQ(g_pServerShell, pShell);
        EXPECT_EQ(g_pMultiplayerShell != nullptr, c.bMultiplayer);
        EXPECT_EQ(pShell->m_nGameType, c.nGameType);
        EXPECT_EQ(pShell->m_nDifficulty, c.bMultiplayer ? 2 : 0);
        DeleteShell();
        EXPECT_EQ(g_pServerShell, nullptr);
        EXPECT_EQ(g_pMultiplayerShell, nullptr);
    }
}

TEST_F(ServerShellTest, CreationFailures)
{
    // No start data: InitShell refuses.
    m_Engine.SetStartParams(nullptr, 0);
    EXPECT_EQ(CreateGameServerShell(&m_Engine), nullptr);
    EXPECT_EQ(g_pServerShell, nullptr);

    // No server attribute file: named as on disk, with the reason.
    std::filesystem::remove(DeployDir() / "ServerButes.enc");
    m_Engine.ClearConsoleLines();
    EXPECT_EQ(CreateShell(0), nullptr);
    EXPECT_TRUE(
        m_Engine.ConsoleHas("ERROR - ButeMgr (../ServerButes.enc):  the file cannot be read: "));
    EXPECT_TRUE(m_Engine.ConsoleHas("Error parsing ServerButes.txt file:  servershell, 279"));

    // A file key that cannot be a key text fails the same way, saying why.
    WriteDeployment(true);
    std::ifstream in(kKeysFile);
    std::string sKeys((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t nPos = sKeys.find("FileKey1 = 52");
    ASSERT_NE(nPos, std::string::npos);
    sKeys.replace(nPos, std::strlen("FileKey1 = 52"), "FileKey1 = 0");
    const std::filesystem::path badKeys = DeployDir() / "BadKeys.txt";
    WriteText(badKeys, sKeys);
    ASSERT_TRUE(LoadDeploySettings(badKeys.string().c_str()));
    m_Engine.ClearConsoleLines();
    EXPECT_EQ(CreateShell(0), nullptr);
    EXPECT_TRUE(m_Engine.ConsoleHas("Server file key missing"));
    EXPECT_TRUE(m_Engine.ConsoleHas("Error parsing ServerButes.txt file:  servershell, 279"));
    ASSERT_TRUE(LoadDeploySettings(kKeysFile.c_str()));
}

// Without its AI attribute file the shell is made all the same and the AI
// takes the defaults of the code (an AI file read before is forgotten): the
// console names the file as it was tried on disk and why, and the clients
// hear of it too.
TEST_F(ServerShellTest, MissingAIFileLeavesTheDefaultsAndSaysWhy)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(g_AIButes.GetDouble("General", "MaxAutoLinkY", 7.0), 128.0);
    DeleteShell();
    WriteDeployment(false);
    m_Engine.ClearCaptures();
    ASSERT_NE(CreateShell(0), nullptr);
    EXPECT_EQ(g_AIButes.GetDouble("General", "MaxAutoLinkY", 7.0), 7.0);
    EXPECT_TRUE(
        m_Engine.ConsoleHas("ERROR - ButeMgr (../AIButes.enc):  the file cannot be read: "));
    EXPECT_TRUE(m_Engine.ConsoleHas(
        "The AI attribute file ..\\AIButes.enc was not read: the AI takes the default values"));
    const auto texts = Sent(SMSG_CONSOLE_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(StringOf(texts[0].m_Data), "Error parsing AIButes.txt file:  servershell, 353");
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    EXPECT_NE(m_Engine.ClientEnterWorld(m_Engine.AddClient()), nullptr);
}

TEST_F(ServerShellTest, InitShellRunsConsoleLinesUpToTheFirstGapAndBuildsItsMaps)
{
    m_Engine.SetConsoleVar("MoveSpeedFactor", "1.5");
    CServerShell* pShell = CreateShell(0);
    ASSERT_NE(pShell, nullptr);
    EXPECT_NE(m_Engine.FindConsoleVar("ShellTestVarA"), 0u);
    EXPECT_NE(m_Engine.FindConsoleVar("ShellTestVarB"), 0u);
    EXPECT_EQ(m_Engine.FindConsoleVar("ShellTestVarD"), 0u);
    EXPECT_NE(m_Engine.FindConsoleVar("ShowTriggers"), 0u);
    EXPECT_FLOAT_EQ(pShell->m_fMoveSpeedFactor, 1.5f);

    // The shell's values that game objects read.
    EXPECT_EQ(g_pShellFrame, &pShell->m_nFrame);
    ASSERT_EQ(g_pModelKeyWords, &pShell->m_ModelKeyWords);
    int nKey = -1;
    EXPECT_TRUE(g_pModelKeyWords->LookupUpper("fire", nKey));
    EXPECT_EQ(nKey, MODELKEY_FIRE);
    EXPECT_EQ(pShell->m_ModelKeyWords.GetCount(), 10);
    EXPECT_TRUE(s_AICommandMap.Lookup("TELEPORTOUT", nKey));
    EXPECT_EQ(nKey, 68);
    EXPECT_FALSE(s_AICommandMap.Lookup("idle", nKey));

    DeleteShell();
    EXPECT_EQ(g_pShellFrame, nullptr);
    EXPECT_EQ(g_pModelKeyWords, nullptr);
    EXPECT_TRUE(s_AICommandMap.IsEmpty());
    EXPECT_TRUE(s_AITriggerMap.IsEmpty());
}

TEST_F(ServerShellTest, WorldStartAppliesGravityAndRenewsTheDialogueWindow)
{
    CServerShell* pShell = CreateShell(0);
    ASSERT_NE(pShell, nullptr);
    Vector vGravity;
    m_Engine.GetWorldGravity(&vGravity);
    EXPECT_FLOAT_EQ(vGravity.y, -5000.0f);

    m_Engine.SetServerModeFlags(0x7);
    pShell->m_nFrame = 40;
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    m_Engine.GetWorldGravity(&vGravity);
    EXPECT_FLOAT_EQ(vGravity.y, -3000.0f);
    EXPECT_EQ(m_Engine.GetServerModeFlags(), 0x4u);
    EXPECT_EQ(pShell->m_nFrame, 1);
    EXPECT_TRUE(g_PathMgr.IsBuilt());
    EXPECT_FLOAT_EQ(g_PathMgr.GetWorldMin().x, -1000.0f);
    ASSERT_NE(g_pDialogueWindow, nullptr);
    EXPECT_EQ(g_pDialogueWindow->m_bEnabled, 1);
    const ObjHandle hFirstWindow = g_pDialogueWindow->m_hObject;

    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    ASSERT_NE(g_pDialogueWindow, nullptr);
    EXPECT_NE(g_pDialogueWindow->m_hObject, hFirstWindow);
    EXPECT_EQ(m_Engine.ObjectOf(hFirstWindow), nullptr);
}

TEST_F(ServerShellTest, FrameCounterSkipsZero)
{
    CServerShell* pShell = CreateShell(0);
    ASSERT_NE(pShell, nullptr);
    pShell->Update(0.05f);
    EXPECT_EQ(pShell->m_nFrame, 2);
    pShell->m_nFrame = -1;  // the largest unsigned value
    pShell->Update(0.05f);
    EXPECT_EQ(pShell->m_nFrame, 1);
    pShell->m_nFrame = INT32_MAX;
    pShell->Update(0.05f);
    EXPECT_EQ(pShell->m_nFrame, INT32_MIN);

    // The engine reaches Update through the hooks behind the table pointer.
    CServerShellZr* pBase = pShell;
    EXPECT_EQ(static_cast<void*>(ShellHooksOf(pBase)), static_cast<void*>(&pShell->m_Hooks));
    pShell->m_nFrame = 5;
    m_Engine.RunFrames(2);
    EXPECT_EQ(pShell->m_nFrame, 7);

    // SeedRandom (position 15) seeds the standard generator with 123.
    ShellHooksOf(pBase)->m_pfnSeedRandom(pBase);
    const int nFirst = crt::Rand();
    crt::SeedRandom(123);
    EXPECT_EQ(crt::Rand(), nFirst);
    // The console variable "RandomSeed" gives another seed; a value that is
    // no whole number in range leaves 123 and says so.
    const struct {
        const char* sValue;
        uint32_t nSeed;
        bool bSaysWhy;
    } seeds[] = {{"7", 7, false}, {"0", 0, false}, {"0.5", 123, true}, {"-3", 123, true}};
    for (const auto& c : seeds) {
        SCOPED_TRACE(c.sValue);
        m_Engine.SetConsoleVar("RandomSeed", c.sValue);
        m_Engine.ClearConsoleLines();
        ShellHooksOf(pBase)->m_pfnSeedRandom(pBase);
        EXPECT_EQ(crt::Rand(), crt::Random(c.nSeed).Next());
        EXPECT_EQ(m_Engine.ConsoleHas("RandomSeed: '"), c.bSaysWhy);
    }

    // Every hook but those at positions 1, 14, 16 and 17 does nothing (or
    // returns 0) for a null shell.
    const ServerShellHooks& hooks = pShell->m_Hooks;
    hooks.m_pfnOnAddClient(nullptr, 1);
    hooks.m_pfnOnRemoveClient(nullptr, 1);
    EXPECT_EQ(hooks.m_pfnOnClientEnterWorld(nullptr, 1, nullptr, 0), nullptr);
    hooks.m_pfnOnClientExitWorld(nullptr, 1);
    hooks.m_pfnPreStartWorld(nullptr, "shelltest");
    hooks.m_pfnPostStartWorld(nullptr);
    hooks.m_pfnOnClientMessage(nullptr, 1, CMSG_START_WORLD, 0);
    hooks.m_pfnSpareHook1(nullptr, 1, 2, 3);
    hooks.m_pfnSpareHook2(nullptr, 1, 2);
    hooks.m_pfnSpareHook3(nullptr, 1, 2);
    hooks.m_pfnUpdate(nullptr, 0.05f);
    hooks.m_pfnSpareHook4(nullptr);
    hooks.m_pfnSeedRandom(nullptr);
    EXPECT_EQ(pShell->m_nFrame, 7);
}

TEST_F(ServerShellTest, StartWorldErrors)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle hClient = m_Engine.AddClient();
    const std::string sLong(300, 'w');
    const struct {
        const char* sWorld;
        uint8_t bRestore;
        uint8_t nCode;
        std::string sConsole;
    } cases[] = {
        {"", 0, WORLDERR_INVALID_NAME, "Start World Error: Invalid world filename!"},
        {" shelltest", 0, WORLDERR_INVALID_NAME, "Start World Error: Invalid world filename!"},
        {"nosuchworld", 0, WORLDERR_LOAD_FAILED,
         "Start World Error: Couldn't Load world 'nosuchworld'"},
        // The name is cut to its 256-byte buffer.
        {sLong.c_str(), 0, WORLDERR_LOAD_FAILED,
         "Start World Error: Couldn't Load world '" + sLong.substr(0, 255) + "'"},
        {"shelltest", 1, WORLDERR_PLAYER_LOAD, "Start World Error : Couldn't load the player"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sConsole);
        m_Engine.ClearCaptures();
        m_Engine.ClearConsoleLines();
        StartWorld(hClient, c.sWorld, c.bRestore);
        EXPECT_EQ(WorldErrors(), std::vector<uint8_t>{c.nCode});
        EXPECT_EQ(Sent(SMSG_WORLD_ERROR)[0].m_hClient, hClient);
        EXPECT_TRUE(m_Engine.ConsoleHas(c.sConsole));
    }
}

TEST_F(ServerShellTest, StartWorldLoadsAndRunsTheWorld)
{
    CServerShell* pShell = CreateShell(0);
    ASSERT_NE(pShell, nullptr);
    const ClientHandle hClient = m_Engine.AddClient();
    StartWorld(hClient, "shelltest");
    EXPECT_TRUE(WorldErrors().empty());
    EXPECT_NE(m_Engine.GetLevelObject(), 0u);
    EXPECT_EQ(pShell->m_sWorldName, "shelltest");
    EXPECT_EQ(pShell->m_sStartPoint, "Start1");
    EXPECT_EQ(pShell->m_nDifficulty, 1);
    EXPECT_EQ(pShell->m_nStartLevel, 3);
    EXPECT_NE(g_pDialogueWindow, nullptr);
}

TEST_F(ServerShellTest, ClientJoinsEntersLeavesAndGoes)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    const ClientHandle hClient = m_Engine.AddClient();

    // The handshake's HELLO goes out before the version.
    const auto& sent = m_Engine.ClientMessages();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2].m_nId, SMSG_JOIN);
    EXPECT_EQ(sent[sent.size() - 2].m_Data, std::vector<uint8_t>{JOINSTEP_HELLO});
    EXPECT_EQ(sent[sent.size() - 2].m_dwFlags, kJoinFlagsPlain);
    EXPECT_EQ(sent.back().m_nId, SMSG_SERVER_VERSION);
    EXPECT_EQ(StringOf(sent.back().m_Data), "v1.0.199 RC25");
    auto* pRecord = static_cast<CGameClient*>(m_Engine.GetClientRecord(hClient));
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(CGameClient::FindByHandle(hClient), pRecord);
    ASSERT_NE(pRecord->m_pConnection, nullptr);
    EXPECT_EQ(pRecord->m_pConnection->State(), CONNSTATE_HELLO_SENT);

    m_Engine.ClearCaptures();
    BaseClass* pPlayer = m_Engine.ClientEnterWorld(hClient);
    ASSERT_NE(pPlayer, nullptr);
    EXPECT_EQ(pRecord->GetPlayer(), pPlayer);
    EXPECT_EQ(m_Engine.GetClientState(hClient) & ~1u, 12u);
    EXPECT_EQ(m_Engine.GetServerModeFlags(), 2u);
    EXPECT_EQ(pRecord->m_pConnection->State(), CONNSTATE_ACCEPTED);
    ASSERT_EQ(Sent(SMSG_CLIENT_JOINED).size(), 1u);
    EXPECT_EQ(Sent(SMSG_JOIN).back().m_Data, std::vector<uint8_t>{JOINSTEP_ACCEPTED});

    m_Engine.ClearCaptures();
    const ObjHandle hPlayer = pPlayer->m_hObject;
    DelayedCmd cmd;
    cmd.fDelay = 100.0f;
    cmd.sCommand = "MSG Nobody ON";
    ASSERT_TRUE(g_pServerShell->GetCommandMgr().AddDelayedCmd(cmd, -1));
    m_Engine.ClientExitWorld(hClient);
    EXPECT_EQ(g_pServerShell->GetCommandMgr().CountPendingCmds(),
              0);  // leaving clears every delayed command
    const auto left = Sent(SMSG_CLIENT_LEFT);
    ASSERT_EQ(left.size(), 1u);
    uint32_t nNumber = 0;
    std::memcpy(&nNumber, left[0].m_Data.data(), 4);
    EXPECT_EQ(nNumber, m_Engine.GetClientNumber(hClient));
    EXPECT_EQ(pRecord->GetPlayer(), nullptr);
    EXPECT_EQ(m_Engine.ObjectOf(hPlayer), nullptr);

    m_Engine.RemoveClient(hClient);
    EXPECT_TRUE(s_GameClients.IsEmpty());
    EXPECT_EQ(CGameClient::FindByHandle(hClient), nullptr);
}

TEST_F(ServerShellTest, RecordsComeFromThePoolInCreationOrder)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle a = m_Engine.AddClient();
    const ClientHandle b = m_Engine.AddClient();
    ASSERT_EQ(s_GameClients.GetCount(), 2);
    EXPECT_EQ(s_GameClients.First()->m_Value->m_hClient, a);
    EXPECT_EQ(s_GameClients.Last()->m_Value->m_hClient, b);
    void* pFreed = m_Engine.GetClientRecord(a);
    m_Engine.RemoveClient(a);
    const ClientHandle c = m_Engine.AddClient();
    EXPECT_EQ(m_Engine.GetClientRecord(c), pFreed);  // the freed record is taken again
    EXPECT_EQ(s_GameClients.Last()->m_Value->m_hClient, c);
    DeleteShell();
    EXPECT_TRUE(s_GameClients.IsEmpty());
}

TEST_F(ServerShellTest, OtherIdsGoToTheHandshakeThenToThePlayer)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    const ClientHandle hClient = JoinedClient();
    const ObjHandle hPlayer = m_Engine.GetClientPlayer(hClient)->m_hObject;
    Received().clear();

    const uint8_t payload[] = {2, 7, 9};
    EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_PLAYER_ACTION, payload, sizeof(payload)), 0u);
    const uint8_t join[] = {7};  // a keep-alive request: the handshake takes it
    EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_JOIN, join, sizeof(join)), 0u);
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].hTarget, hPlayer);
    EXPECT_EQ(Received()[0].hSender, hPlayer);
    EXPECT_EQ(Received()[0].nId, CMSG_PLAYER_ACTION);
    EXPECT_EQ(Received()[0].payload, std::vector<uint8_t>(payload, payload + 3));

    // A client without a record or without a player reaches nobody.
    const ClientHandle hNoPlayer = m_Engine.AddClient();
    Received().clear();
    EXPECT_EQ(m_Engine.SendFromClient(hNoPlayer, CMSG_PLAYER_ACTION, payload, sizeof(payload)), 0u);
    EXPECT_TRUE(Received().empty());
}

TEST_F(ServerShellTest, ObjectMessagesFromClientsReachTheirTargetReadable)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    const ClientHandle hClient = JoinedClient();
    const ObjHandle hPlayer = m_Engine.GetClientPlayer(hClient)->m_hObject;
    // In the game: its long messages come in chunks.
    static_cast<CGameClient*>(m_Engine.GetClientRecord(hClient))->m_pConnection->EnterStateForTest(CONNSTATE_IN_GAME);
    testclient::TestClient client(m_Engine, hClient);
    client.m_bAnswer = false;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pTarget = m_Engine.SpawnObject(m_Engine.FindClass("ShellClientTarget"), &rec);
    BaseClass* pPlain = m_Engine.SpawnObject(m_Engine.FindClass("ShellTestTarget"), &rec);
    ASSERT_NE(pTarget, nullptr);
    ASSERT_NE(pPlain, nullptr);

    // CMSG_OBJECT_MESSAGE from the test client: target, id, payload; whole
    // or, past one engine message, in chunks.
    auto send = [&](ObjHandle hTarget, uint8_t nId, const std::vector<uint8_t>& payload) {
        ByteWriter w;
        w.U32(hTarget);
        w.U8(nId);
        w.Data(payload.data(), payload.size());
        client.SendMessage(CMSG_OBJECT_MESSAGE, w.Bytes());
        while (m_Engine.ReceiveClientMessages() > 0) {
        }
    };
    auto payloadOf = [](const std::string& sText, uint32_t dwValue) {
        ByteWriter w;
        w.String(sText);
        w.U32(dwValue);
        return w.Bytes();
    };

    // Each id the target's class takes from clients, with a payload, is read
    // from the payload's first byte.
    const struct {
        uint8_t nId;
        std::string sText;
    } forwarded[] = {
        {OBJMSG_ACTIVATE, ""},
        {KEYPADMSG_ENTRY, "1234"},
        {KEYPADMSG_DONE, "done"},
        {OBJMSG_USECLUE, "clue"},
        {KEYPADMSG_ENTRY, std::string(3000, '7')},
    };
    for (const auto& c : forwarded) {
        SCOPED_TRACE(static_cast<int>(c.nId));
        Received().clear();
        const std::vector<uint8_t> payload = payloadOf(c.sText, 0xA1B2C3D4u);
        send(pTarget->m_hObject, c.nId, payload);
        ASSERT_EQ(Received().size(), 1u);
        EXPECT_EQ(Received()[0].hTarget, pTarget->m_hObject);
        EXPECT_EQ(Received()[0].hSender, hPlayer);
        EXPECT_EQ(Received()[0].nId, c.nId);
        EXPECT_EQ(Received()[0].payload, payload);
    }

    // An actor takes the end of a watch: the watching player leaves its list.
    auto* pActor = static_cast<CActor*>(m_Engine.SpawnObject(m_Engine.FindClass("CActor"), &rec));
    ASSERT_NE(pActor, nullptr);
    ASSERT_TRUE(pActor->AddStatWatcher(hPlayer));
    send(pActor->m_hObject, OBJMSG_UNWATCHSTATS, {});
    EXPECT_EQ(pActor->GetStatWatcherCount(), 0);

    // Refused: ids the target's class does not name (a plain game object
    // takes only the use), a nested message 9, an object that is not there.
    const struct {
        ObjHandle hTarget;
        uint8_t nId;
    } refused[] = {
        {pPlain->m_hObject, KEYPADMSG_ENTRY},
        {pPlain->m_hObject, OBJMSG_UNWATCHSTATS},
        {pTarget->m_hObject, 2},
        {pTarget->m_hObject, CMSG_PLAYER_ACTION},
        {pTarget->m_hObject, CMSG_JOIN},
        {pTarget->m_hObject, CMSG_OBJECT_MESSAGE},
        {pTarget->m_hObject, 255},
        {0xFFFFFF, OBJMSG_ACTIVATE},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(static_cast<int>(c.nId));
        Received().clear();
        send(c.hTarget, c.nId, payloadOf("x", 1));
        EXPECT_TRUE(Received().empty());
    }

    // A client without a player addresses nobody.
    const ClientHandle hNoPlayer = m_Engine.AddClient();
    testclient::TestClient other(m_Engine, hNoPlayer);
    other.m_bAnswer = false;
    Received().clear();
    ByteWriter w;
    w.U32(pTarget->m_hObject);
    w.U8(OBJMSG_ACTIVATE);
    other.SendMessage(CMSG_OBJECT_MESSAGE, w.Bytes());
    m_Engine.ReceiveClientMessages();
    EXPECT_TRUE(Received().empty());
}

TEST_F(ServerShellTest, WorldStartAndGameFlagsComeFromLocalClientsFilesOnlyInSinglePlayer)
{
    const struct {
        int32_t nGameType;
        bool bLocal;
    } cases[] = {{0, true}, {0, false}, {1, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nGameType * 10 + (c.bLocal ? 1 : 0));
        CServerShell* pShell = CreateShell(c.nGameType);
        ASSERT_NE(pShell, nullptr);
        const bool bSingle = c.nGameType == 0;
        // World start and game flags: single player, or the host's own client.
        const bool bWorld = bSingle || c.bLocal;
        const ClientHandle hClient = m_Engine.AddClient(c.bLocal);
        m_Engine.SetServerModeFlags(0);
        m_Engine.ClearConsoleLines();

        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_SET_GAME_FLAG, nullptr, 0), 0u);
        EXPECT_EQ(m_Engine.GetServerModeFlags(), bWorld ? 1u : 0u);
        m_Engine.SetServerModeFlags(1);
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_CLEAR_GAME_FLAG, nullptr, 0), 0u);
        EXPECT_EQ(m_Engine.GetServerModeFlags(), bWorld ? 0u : 1u);
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_USE_PLAYERINIT, nullptr, 0), 0u);
        EXPECT_EQ(pShell->m_bUsePlayerInit, bSingle ? 1 : 0);
        // A save or a load is answered in every game: a multiplayer one
        // refuses it to the client that asked, and the console says why.
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_LOAD_GAME, "x.sav", 6), 0u);
        const auto loadErrors = Sent(SMSG_LOAD_ERROR);
        ASSERT_EQ(loadErrors.size(), 1u);
        EXPECT_EQ(loadErrors[0].m_hClient, hClient);
        ASSERT_FALSE(m_Engine.ConsoleLines().empty());
        EXPECT_NE(m_Engine.ConsoleLines().back().find("LoadGame Error: '"), std::string::npos);
        if (!bSingle) {
            EXPECT_NE(m_Engine.ConsoleLines().back().find("is not loaded: a multiplayer game"),
                      std::string::npos);
            const MessageHandle hSave = NewMessage();
            m_Engine.WriteString(hSave, "x.sav");
            m_Engine.WriteString(hSave, "title");
            m_Engine.WriteDWord(hSave, 0);
            EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_SAVE_GAME, hSave), 0u);
            m_Engine.ReleaseMessage(hSave);
            const auto errors = Sent(SMSG_WORLD_ERROR);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].m_hClient, hClient);
            EXPECT_EQ(WorldErrors(), std::vector<uint8_t>{WORLDERR_PLAYER_SAVE});
            EXPECT_NE(m_Engine.ConsoleLines().back().find("SaveGame Error: a multiplayer game"),
                      std::string::npos);
            m_Engine.ClearCaptures();
        }
        const float maxima[] = {50.0f, 60.0f};
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_SET_MAXIMA, maxima, sizeof(maxima)), 0u);
        pShell->m_bUsePlayerInit = 0;
        // A restoring start: a multiplayer one takes no player file and plays hard.
        StartWorld(hClient, "shelltest", 1);
        EXPECT_EQ(m_Engine.GetLevelObject() != 0, bWorld);
        if (!bSingle && bWorld) {
            EXPECT_EQ(pShell->m_nDifficulty, 2);
            EXPECT_EQ(pShell->m_bRestorePlayer, 0);
            EXPECT_TRUE(WorldErrors().empty());
        }
        if (bSingle) {  // there is no "player.sav" to restore
            EXPECT_EQ(WorldErrors(), std::vector<uint8_t>{WORLDERR_PLAYER_LOAD});
        }

        // Messages every game takes still pass.
        const uint8_t on = 1;
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_SET_SUBTITLES, &on, 1), 0u);
        EXPECT_EQ(g_bSubtitles, 1);

        m_Engine.RemoveClient(hClient);
        m_Engine.EndWorld();
        m_Engine.ClearCaptures();
        DeleteShell();
    }
}

TEST_F(ServerShellTest, AClientOutlivesThePlayerOfAWorldThatEnded)
{
    // Add a client, enter it, start a new world from it; then it acts or
    // leaves: the record never reaches the player the old world destroyed.
    for (const bool bRemove : {false, true}) {
        SCOPED_TRACE(bRemove);
        ASSERT_NE(CreateShell(0), nullptr);
        ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
        const ClientHandle hClient = JoinedClient();
        auto* pRecord = static_cast<CGameClient*>(m_Engine.GetClientRecord(hClient));
        ASSERT_NE(pRecord, nullptr);
        const ObjHandle hOld = pRecord->m_hPlayer;
        ASSERT_NE(hOld, 0u);

        m_Engine.ClearCaptures();
        StartWorld(hClient, "shelltest");
        EXPECT_TRUE(WorldErrors().empty());
        // The client left the old world before it ended.
        EXPECT_EQ(Sent(SMSG_CLIENT_LEFT).size(), 1u);
        EXPECT_EQ(m_Engine.ObjectOf(hOld), nullptr);
        EXPECT_EQ(pRecord->GetPlayer(), nullptr);
        EXPECT_EQ(m_pShell->FindClientOfPlayer(hOld), 0u);

        Received().clear();
        const uint8_t action[] = {2, 7, 9};
        if (bRemove) {
            m_Engine.RemoveClient(hClient);
            EXPECT_TRUE(s_GameClients.IsEmpty());
        } else {
            EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_PLAYER_ACTION, action, 3), 0u);
            EXPECT_TRUE(Received().empty());
            // Entering the new world gives it a new player that hears it.
            BaseClass* pNew = m_Engine.ClientEnterWorld(hClient);
            ASSERT_NE(pNew, nullptr);
            EXPECT_EQ(pRecord->GetPlayer(), pNew);
            EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_PLAYER_ACTION, action, 3), 0u);
            ASSERT_EQ(Received().size(), 1u);
            EXPECT_EQ(Received()[0].hTarget, pNew->m_hObject);
            m_Engine.RemoveClient(hClient);
        }
        m_Engine.RunFrame();
        m_Engine.EndWorld();
        DeleteShell();
    }
}

TEST_F(ServerShellTest, LargeClientMessagesAreDispatchedWithTheirCarriedId)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    const ClientHandle hClient = JoinedClient();
    const ObjHandle hPlayer = m_Engine.GetClientPlayer(hClient)->m_hObject;
    auto* pRecord = static_cast<CGameClient*>(m_Engine.GetClientRecord(hClient));
    ASSERT_NE(pRecord->m_pConnection, nullptr);
    // The game's messages come in chunks once the join finished.
    pRecord->m_pConnection->EnterStateForTest(CONNSTATE_IN_GAME);

    // The client's chunks are the server's own layout: make them with the sender.
    std::vector<uint8_t> payload(3000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7 + i / 100);
    for (uint8_t nCarried : {CMSG_PLAYER_ACTION, CMSG_LARGE_CHUNK}) {
        SCOPED_TRACE(static_cast<int>(nCarried));
        m_Engine.ClearCaptures();
        Received().clear();
        ASSERT_TRUE(SendLargeMessage(&m_Engine, hClient, nCarried, payload.data(), 3000, 0));
        const auto chunks = Sent(SMSG_LARGE_CHUNK);
        ASSERT_GE(chunks.size(), 1u);
        for (const auto& c : chunks) {
            EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_LARGE_CHUNK, c.m_Data.data(),
                                              static_cast<uint32_t>(c.m_Data.size())),
                      0u);
        }
        if (nCarried == CMSG_LARGE_CHUNK) {
            EXPECT_TRUE(Received().empty());
        } else {
            ASSERT_EQ(Received().size(), 1u);
            EXPECT_EQ(Received()[0].hSender, hPlayer);
            EXPECT_EQ(Received()[0].nId, nCarried);
            EXPECT_EQ(Received()[0].payload, payload);
        }
        EXPECT_EQ(pRecord->m_Chunks.m_pChunkBuffer, nullptr);
    }

    // A carried CMSG_JOIN goes to the handshake like a whole one: the talent
    // names of a client that knows many, past 1022 bytes.
    pRecord->m_pConnection->EnterStateForTest(CONNSTATE_TALENTS_REQUESTED);
    ByteWriter names;
    names.U8(JOINREQ_TALENTS);
    names.U16(0);
    for (int i = 0; i < 40; ++i)
        names.String("UnknownTalentOfTheClient" + std::to_string(1000 + i));
    names.String("");
    ASSERT_GT(names.Length(), 1022u);
    m_Engine.ClearCaptures();
    Received().clear();
    ASSERT_TRUE(SendLargeMessage(&m_Engine, hClient, CMSG_JOIN, names.Bytes().data(),
                                 names.Length(), 0));
    for (const auto& c : Sent(SMSG_LARGE_CHUNK)) {
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_LARGE_CHUNK, c.m_Data.data(),
                                          static_cast<uint32_t>(c.m_Data.size())),
                  0u);
    }
    EXPECT_NE(pRecord->m_pConnection->State(), CONNSTATE_TALENTS_REQUESTED);
    EXPECT_NE(pRecord->m_pConnection->State(), CONNSTATE_FAILED);
    EXPECT_TRUE(Received().empty());  // the handshake took it; the player saw nothing
}

// The first chunk of a large message announcing nPlain bytes carrying nId,
// with a few of its compressed bytes.
std::vector<uint8_t> FirstChunk(uint8_t nId, uint32_t nPlain)
{
    const uint32_t nCompressed = std::min(CompressedBound(nPlain), 2000u);
    ByteWriter w;
    w.U32(nCompressed + kLargeHeaderBytes);
    w.U32(nPlain);
    w.U8(nId);
    w.U32(10);
    w.Data(std::vector<uint8_t>(10, 0x55).data(), 10);
    return w.Bytes();
}

// A client's large message is taken only in a join step that awaits a long
// request, or once its join finished, and only up to what its carried id
// can need; anything else is refused at its first chunk, nothing held.
TEST_F(ServerShellTest, LargeMessagesAreTakenOnlyWhereTheJoinOrTheGameNeedsThem)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    const ClientHandle hClient = JoinedClient();
    auto* pRecord = static_cast<CGameClient*>(m_Engine.GetClientRecord(hClient));
    ASSERT_NE(pRecord->m_pConnection, nullptr);
    const uint32_t nGame = CServerShell::kLargeGameMessageBytes;
    const struct Case {
        const char* sWhat;
        int32_t nState;
        uint8_t nCarried;
        uint32_t nPlain;
        bool bHeld;
    } cases[] = {
        {"only its enter data sent", CONNSTATE_HELLO_SENT, CMSG_PLAYER_ACTION, 2000, false},
        {"a HELLO fits one message", CONNSTATE_ACCEPTED, CMSG_JOIN, 1500, false},
        {"waiting for the exchange slot", CONNSTATE_QUEUED, CMSG_JOIN, 1500, false},
        {"the talent names", CONNSTATE_TALENTS_REQUESTED, CMSG_JOIN, kMaxLargeJoinRequestBytes,
         true},
        {"an upload at its limit", CONNSTATE_UPLOAD_REQUESTED, CMSG_JOIN,
         kMaxLargeJoinRequestBytes, true},
        {"an upload past its limit", CONNSTATE_UPLOAD_REQUESTED, CMSG_JOIN,
         kMaxLargeJoinRequestBytes + 1, false},
        {"an acknowledgement fits one message", CONNSTATE_TALENT_SENT, CMSG_JOIN, 1500, false},
        {"the setup", CONNSTATE_RULES_SENT, CMSG_JOIN, 5000, true},
        {"the deck after a re-entry", CONNSTATE_REENTERED, CMSG_JOIN, 5000, true},
        {"a join request in the game", CONNSTATE_IN_GAME, CMSG_JOIN, 1500, false},
        {"a game message before the join finished", CONNSTATE_RULES_SENT, CMSG_PLAYER_ACTION,
         2000, false},
        {"a chat line", CONNSTATE_IN_GAME, CMSG_CHAT, 2 + kChatTextSize - 1, true},
        {"a chat line too long", CONNSTATE_IN_GAME, CMSG_CHAT, 2 + kChatTextSize, false},
        {"a game message", CONNSTATE_IN_GAME, CMSG_PLAYER_ACTION, nGame, true},
        {"a game message too long", CONNSTATE_IN_GAME, CMSG_PLAYER_ACTION, nGame + 1, false},
        {"a saved game's data", CONNSTATE_IN_GAME, CMSG_SAVE_GAME, kLargeMaxPlain, true},
        {"a chunk carrying a chunk", CONNSTATE_IN_GAME, CMSG_LARGE_CHUNK, 2000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        pRecord->m_Chunks.Reset();
        pRecord->m_InflateBudget = CGameClient::FullInflateBudget();
        pRecord->m_pConnection->EnterStateForTest(c.nState);
        const std::vector<uint8_t> chunk = FirstChunk(c.nCarried, c.nPlain);
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_LARGE_CHUNK, chunk.data(),
                                          static_cast<uint32_t>(chunk.size())),
                  0u);
        EXPECT_EQ(pRecord->m_Chunks.m_pChunkBuffer != nullptr, c.bHeld);
    }
    pRecord->m_Chunks.Reset();
}

// What one client's large messages inflate to is held to a budget a
// second: past it its messages are refused at their first chunk, and a
// client that keeps passing it is disconnected with the reason.
TEST_F(ServerShellTest, AClientThatKeepsPassingItsInflateBudgetIsDisconnected)
{
    ClientHandle hClient = 0;
    CGameClient* pRecord = InGameClient(&hClient);
    ASSERT_NE(pRecord, nullptr);
    const uint32_t nPlain = CServerShell::kLargeGameMessageBytes;
    const std::vector<uint8_t> chunk = FirstChunk(CMSG_PLAYER_ACTION, nPlain);
    auto send = [&] { return HoldsAfter(hClient, pRecord, chunk); };
    // The clock stands still: the budget's burst, then refusals.
    for (uint32_t i = 0; i < kLargeInflateBurstBytes / nPlain; ++i)
        ASSERT_TRUE(send()) << i;
    for (uint32_t i = 0; i < kLargeBudgetRefusals; ++i)
        EXPECT_FALSE(send()) << i;
    EXPECT_FALSE(m_Engine.ConsoleHas("disconnected: its large messages"));
    // Time refills the budget.
    for (int i = 0; i < 20; ++i)
        m_Engine.RunFrame();
    EXPECT_TRUE(send());
    const std::string sLine = "Client " + std::to_string(m_Engine.GetClientNumber(hClient)) +
                              " disconnected: its large messages keep passing " +
                              std::to_string(kLargeInflatedBytesPerSecond) +
                              " inflated bytes a second";
    for (uint32_t i = 0; i < 2 * kLargeInflateBurstBytes / nPlain && !m_Engine.ConsoleHas(sLine);
         ++i)
        send();
    EXPECT_TRUE(m_Engine.ConsoleHas(sLine));
    EXPECT_FALSE(send());  // nothing more is taken from it
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetClientRecord(hClient), nullptr);
}

// A single player's save is answered whatever becomes of it: one of the
// largest data a save may have passes a full budget, one too large for a
// large message gets the save's failure and never counts toward letting
// the client go, and one past what the budget still holds gets the failure.
TEST_F(ServerShellTest, EverySaveTheClientMayMakeIsTakenOrAnsweredWithItsFailure)
{
    ClientHandle hClient = 0;
    CGameClient* pRecord = InGameClient(&hClient);
    ASSERT_NE(pRecord, nullptr);
    auto send = [&](uint32_t nPlain) {
        return HoldsAfter(hClient, pRecord, FirstChunk(CMSG_SAVE_GAME, nPlain));
    };
    // The clock stands still throughout.
    for (uint32_t i = 0; i < 3 * kLargeBudgetRefusals; ++i) {
        EXPECT_FALSE(send(kLargeMaxPlain + 1)) << i;
        EXPECT_EQ(WorldErrors().size(), i + 1) << i;
    }
    EXPECT_EQ(WorldErrors(), std::vector<uint8_t>(3 * kLargeBudgetRefusals, WORLDERR_PLAYER_SAVE));
    EXPECT_TRUE(m_Engine.ConsoleHas(
        "SaveGame Error: the saved game's data is larger than a large message may be"));
    EXPECT_TRUE(send(kLargeMaxPlain));
    EXPECT_EQ(WorldErrors().size(), 3 * kLargeBudgetRefusals);
    EXPECT_FALSE(send(kLargeMaxPlain));
    EXPECT_EQ(WorldErrors().size(), 3 * kLargeBudgetRefusals + 1);
    EXPECT_TRUE(m_Engine.ConsoleHas("passes what client"));
    m_Engine.RunFrame();
    EXPECT_FALSE(m_Engine.ConsoleHas("disconnected: its large messages"));
    EXPECT_EQ(m_Engine.GetClientRecord(hClient), pRecord);
    pRecord->m_Chunks.Reset();
}

TEST_F(ServerShellTest, AMultiplayerSaveInChunksIsAnsweredWithItsRefusal)
{
    ClientHandle hClient = 0;
    CGameClient* pRecord = InGameClient(&hClient, 1);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_FALSE(HoldsAfter(hClient, pRecord, FirstChunk(CMSG_SAVE_GAME, 100)));
    const auto errors = Sent(SMSG_WORLD_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_hClient, hClient);
    EXPECT_EQ(WorldErrors(), std::vector<uint8_t>{WORLDERR_PLAYER_SAVE});
    EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame Error: a multiplayer game is not saved"));
}

TEST_F(ServerShellTest, DialogueMessagesReachTheWindow)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    const ClientHandle hClient = m_Engine.AddClient();
    ASSERT_NE(g_pDialogueWindow, nullptr);

    g_pDialogueWindow->m_nOpenId = 77;
    const MessageHandle h = NewMessage();
    m_Engine.WriteDWord(h, 76);
    m_Engine.WriteByte(h, 1);
    m_Engine.WriteDWord(h, 5);
    EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_DIALOGUE_CHOICE, h), 0u);
    EXPECT_EQ(g_pDialogueWindow->m_nOpenId, 77);  // a stale answer
    m_Engine.ResetMessage(h);
    m_Engine.WriteDWord(h, 77);
    m_Engine.WriteByte(h, 1);
    m_Engine.WriteDWord(h, 5);
    EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_DIALOGUE_CHOICE, h), 0u);
    EXPECT_EQ(g_pDialogueWindow->m_nOpenId, 0);
    m_Engine.ReleaseMessage(h);

    g_pDialogueWindow->m_nOpenId = 78;
    m_Engine.ClearCaptures();
    EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_DIALOGUE_CLOSE, nullptr, 0), 0u);
    EXPECT_EQ(g_pDialogueWindow->m_nOpenId, 0);
    const auto closed = Sent(SMSG_DIALOGUE_WINDOW);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].m_hClient, 0u);
    EXPECT_EQ(closed[0].m_Data, std::vector<uint8_t>(4, 0));
}

// The shared window closes only at the request of the client it was shown
// to; another client's request changes nothing for anyone.
TEST_F(ServerShellTest, OnlyTheClientShownTheWindowClosesIt)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    const ClientHandle hFirst = m_Engine.AddClient();
    const ClientHandle hOther = m_Engine.AddClient();
    ASSERT_NE(g_pDialogueWindow, nullptr);
    EXPECT_EQ(g_pDialogueWindow->OpenForAI(42, 0, 0, "Abel", nullptr, 0), 1);
    EXPECT_EQ(g_pDialogueWindow->m_hShownTo, hFirst);

    m_Engine.ClearCaptures();
    EXPECT_EQ(m_Engine.SendFromClient(hOther, CMSG_DIALOGUE_CLOSE, nullptr, 0), 0u);
    EXPECT_TRUE(g_pDialogueWindow->IsOpen());
    EXPECT_TRUE(Sent(SMSG_DIALOGUE_WINDOW).empty());
    EXPECT_EQ(m_Engine.SendFromClient(hFirst, CMSG_DIALOGUE_CLOSE, nullptr, 0), 0u);
    EXPECT_FALSE(g_pDialogueWindow->IsOpen());
    ASSERT_EQ(Sent(SMSG_DIALOGUE_WINDOW).size(), 1u);
    EXPECT_EQ(Sent(SMSG_DIALOGUE_WINDOW)[0].m_hClient, 0u);
}

TEST_F(ServerShellTest, RestoringEntryTakesTheFirstPlayerInTheWorld)
{
    CServerShell* pShell = CreateShell(0);
    ASSERT_NE(pShell, nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pRestored = m_Engine.SpawnObject(m_Engine.FindClass("CPlayer"), &rec);
    ASSERT_NE(pRestored, nullptr);
    pShell->m_bRestorePlayer = 1;
    const ClientHandle hClient = m_Engine.AddClient();
    EXPECT_EQ(m_Engine.ClientEnterWorld(hClient), pRestored);

    // The shell going first leaves the engine no record of its own.
    DeleteShell();
    EXPECT_EQ(m_Engine.GetClientRecord(hClient), nullptr);
}

TEST_F(ServerShellTest, ConsoleTextsAreCutTo255Characters)
{
    CServerShell* pShell = CreateShell(0);
    ASSERT_NE(pShell, nullptr);
    m_Engine.ClearCaptures();
    pShell->BroadcastConsoleText("%s", std::string(400, 'a').c_str());
    const auto texts = Sent(SMSG_CONSOLE_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(StringOf(texts[0].m_Data), std::string(255, 'a'));
}

TEST_F(ServerShellTest, DialogueWindowOpensAndForgetsAnOwnerThatGoes)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadLevel("shelltest", LOADLEVEL_NORMAL), 0u);
    ASSERT_NE(g_pDialogueWindow, nullptr);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pOwner = m_Engine.SpawnObject(m_Engine.FindClass("ShellTestTarget"), &rec);
    ASSERT_NE(pOwner, nullptr);

    m_Engine.ClearCaptures();
    EXPECT_EQ(g_pDialogueWindow->OpenForAI(42, pOwner->m_hObject, 1, "Abel", nullptr, 9), 1);
    EXPECT_TRUE(g_pDialogueWindow->IsOpen());
    EXPECT_EQ(g_pDialogueWindow->m_hAIOwner, pOwner->m_hObject);
    const auto opened = Sent(SMSG_DIALOGUE_WINDOW);
    ASSERT_EQ(opened.size(), 1u);
    uint32_t nId = 0;
    std::memcpy(&nId, opened[0].m_Data.data(), 4);
    EXPECT_EQ(nId, 42u);
    EXPECT_EQ(StringOf(opened[0].m_Data, 4), "Abel");
    EXPECT_EQ(opened[0].m_Data[10], 1u);
    EXPECT_EQ(StringOf(opened[0].m_Data, 11), "");

    m_Engine.DeleteObject(pOwner->m_hObject);
    m_Engine.RunFrame();
    EXPECT_EQ(g_pDialogueWindow->m_hAIOwner, 0u);
    EXPECT_TRUE(g_pDialogueWindow->IsOpen());  // the window stays open without an owner
}

TEST_F(ServerShellTest, DeckHoldsTenKnownTalents)
{
    // Keys of this test start with "ShellDeck"; the table keeps them for the process.
    static bool s_bInserted = false;
    if (!s_bInserted) {
        s_bInserted = true;
        for (int i = 0; i < 11; ++i) {
            auto* pDef = new CSpellDef;
            pDef->m_sKey = "ShellDeck" + std::to_string(i);
            ASSERT_TRUE(InsertSpellDef(pDef));
        }
    }
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle hClient = m_Engine.AddClient();
    auto* pRecord = static_cast<CGameClient*>(m_Engine.GetClientRecord(hClient));
    ASSERT_NE(pRecord, nullptr);

    pRecord->AddTalent("NoSuchTalent");
    pRecord->AddTalent(nullptr);
    for (int i = 0; i < 11; ++i)
        pRecord->AddTalent(("ShellDeck" + std::to_string(i)).c_str());
    ASSERT_EQ(pRecord->m_Deck.size(), 10u);
    EXPECT_EQ(pRecord->m_Deck.back(), "ShellDeck9");  // the eleventh name does nothing

    pRecord->SetDeck({CString("ShellDeck10"), CString("ShellDeck0")});
    ASSERT_EQ(pRecord->m_Deck.size(), 2u);
    EXPECT_EQ(pRecord->m_Deck[0], "ShellDeck10");
}

TEST_F(ServerShellTest, UniqueStrings)
{
    CServerShell* pShell = CreateShell(0);
    ASSERT_NE(pShell, nullptr);
    // Start-up may have added the names of the loaded talents.
    const int n = static_cast<int>(pShell->GetUniqueStrings().size());
    EXPECT_EQ(pShell->FindUniqueString("ShellBlast"), -1);
    EXPECT_EQ(pShell->AddUniqueString("ShellBlast"), n);
    EXPECT_EQ(pShell->AddUniqueString("shellblast"), n + 1);
    EXPECT_EQ(pShell->AddUniqueString("ShellBlast"), n);
    EXPECT_EQ(pShell->FindUniqueString("shellblast"), n + 1);

    // The list stops where it would no longer fit the one large message
    // every joining client receives (1033 bytes plus the strings); texts
    // already in it are still found.
    const std::string sLong(255, 'u');
    int nAdded = 0;
    while (pShell->AddUniqueString((sLong + std::to_string(nAdded)).c_str()) >= 0)
        ++nAdded;
    EXPECT_GT(nAdded, 100);
    EXPECT_FALSE(pShell->HasUniqueStringRoom((sLong + "x").c_str()));
    EXPECT_EQ(pShell->AddUniqueString("ShellBlast"), n);
    size_t nBytes = 1033;
    for (const CString& str : pShell->GetUniqueStrings())
        nBytes += static_cast<size_t>(str.GetLength()) + 1;
    EXPECT_LE(nBytes, 1033 + CServerShell::kMaxUniqueStringBytes);
    // Even text that does not compress at all goes out.
    std::vector<uint8_t> noise(nBytes);
    uint32_t x = 12345;
    for (uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    std::vector<std::vector<uint8_t>> chunks;
    EXPECT_TRUE(
        SplitLargeMessage(SMSG_JOIN, noise.data(), static_cast<uint32_t>(noise.size()), &chunks));
}

}  // namespace
}  // namespace shell_test
