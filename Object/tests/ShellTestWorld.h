#pragma once
// A small deployment for the server shell's tests: enciphered attribute
// files in a temporary folder, the test keys of tests/data/ServerKeys.txt,
// the in-process engine with the shell's classes, the player class (the
// real CPlayer, with the object messages it receives logged) and a target
// class that logs its object messages.
#include "Shell/DeploySettings.h"
#include "Level/DialogueWindow.h"
#include "tests/EngineTestWorld.h"
#include "Shell/GameClient.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/QelBase.h"
#include "Level/GameStartPoint.h"
#include "Multiplayer/NetPlayer.h"
#include "Player/Player.h"
#include "Shell/ServerShell.h"

#include <EncFile.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace shell_test {

// The test keys' file key (FileKey0..3 of tests/data/ServerKeys.txt).
inline const char kTestKey[] = {18, 52, 86, 120, 0};
inline const std::string kKeysFile = std::string(OBJECT_TEST_DATA) + "/ServerKeys.txt";

inline std::vector<uint8_t> Encipher(const std::string& sPlain, const char* sKey)
{
    std::vector<uint8_t> out;
    encfile::EncipherBuffer(reinterpret_cast<const uint8_t*>(sPlain.data()), sPlain.size(), sKey,
                            &out);
    return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    engine_test::WriteNewFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, const std::string& sText)
{
    engine_test::WriteNewFile(path, sText);
}

// A message received by one of the test classes.
struct ReceivedMsg {
    ObjHandle hTarget;
    ObjHandle hSender;
    uint32_t nId;
    std::vector<uint8_t> payload;  // the whole message
};
inline std::vector<ReceivedMsg>& Received()
{
    static std::vector<ReceivedMsg> s_Log;
    return s_Log;
}

// Copies an object message into the log.
inline void LogObjectMessage(ObjHandle hTarget, ObjHandle hSender, uint32_t msgId,
                             MessageHandle hRead)
{
    ReceivedMsg m{hTarget, hSender, msgId, {}};
    if (hRead != 0) {
        m.payload.resize(g_pEngine->GetMessageLength(hRead));
        g_pEngine->ResetReadPos(hRead);
        g_pEngine->ReadData(hRead, m.payload.data(), static_cast<uint32_t>(m.payload.size()));
        g_pEngine->ResetReadPos(hRead);
    }
    Received().push_back(std::move(m));
}

class LoggingObject : public CQelBase {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        LogObjectMessage(m_hObject, hSender, msgId, hRead);
        return 1;
    }
};

// A target of the ids clients address to objects (the keypad's entry and
// done, the clue object's use, and the use every game object takes). It
// reads as every handler does, rewind first, and logs what it read: the
// bytes from there to the end.
class ClientMsgTarget : public CQelBase {
public:
    bool TakesClientMessage(uint8_t nId) const override
    {
        return nId == KEYPADMSG_ENTRY || nId == KEYPADMSG_DONE || nId == OBJMSG_USECLUE ||
               CQelBase::TakesClientMessage(nId);
    }
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        RewindMessage(msgId, hRead);
        ReceivedMsg m{m_hObject, hSender, msgId, {}};
        if (hRead != 0) {
            m.payload.resize(g_pEngine->GetMessageBytesLeft(hRead));
            g_pEngine->ReadData(hRead, m.payload.data(), static_cast<uint32_t>(m.payload.size()));
        }
        Received().push_back(std::move(m));
        return CQelBase::OnObjectMessage(hSender, msgId, hRead);
    }
};

// The player: CPlayer itself, with every object message it receives logged
// before the player handles it.
class LoggingPlayer : public CPlayer {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        LogObjectMessage(m_hObject, hSender, msgId, hRead);
        return CPlayer::OnObjectMessage(hSender, msgId, hRead);
    }
};

// Whether a LoggingNetPlayer entering without enter data takes the name
// "Tester" (tests of other things enter clients without data); off, it is
// refused as the network player refuses it.
inline bool& NetPlayerTakesDefaultName()
{
    static bool s_bOn = true;
    return s_bOn;
}

// The network player: CNetPlayer itself, with every object message it
// receives logged before it handles it.
class LoggingNetPlayer : public CNetPlayer {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        LogObjectMessage(m_hObject, hSender, msgId, hRead);
        return CNetPlayer::OnObjectMessage(hSender, msgId, hRead);
    }
    int AttachClient(CGameClient* pRecord, const void* pData, uint32_t nLength) override
    {
        static const char kDefault[kEnterDataLength] = {'T', 'e', 's', 't', 'e', 'r'};
        if (pData == nullptr && NetPlayerTakesDefaultName())
            return CNetPlayer::AttachClient(pRecord, kDefault, kEnterDataLength);
        return CNetPlayer::AttachClient(pRecord, pData, nLength);
    }
};

struct TestClasses {
    PropertyEntry m_Props[4][1];
    ClassRecord m_Player{}, m_Target{}, m_ClientTarget{}, m_NetPlayer{};

    TestClasses()
    {
        for (auto& table : m_Props)
            engine_test::FillNoProperties(table);
        engine_test::FillTestClass<LoggingPlayer>(&m_Player, "CPlayer", &CLASS_RECORD(CActor),
                                                  m_Props[0], 1, CLASSFLAG_RUNTIMEONLY);
        engine_test::FillTestClass<LoggingNetPlayer>(&m_NetPlayer, "CNetPlayer", &m_Player,
                                                     m_Props[3], 1, CLASSFLAG_RUNTIMEONLY);
        engine_test::FillTestClass<LoggingObject>(&m_Target, "ShellTestTarget",
                                                  &CLASS_RECORD(CQelBase), m_Props[1], 1);
        engine_test::FillTestClass<ClientMsgTarget>(&m_ClientTarget, "ShellClientTarget",
                                                    &CLASS_RECORD(CQelBase), m_Props[2], 1);
    }
};

// The plain attribute files of the test deployment.
inline const char kServerButesText[] = "[General]\n"
                                       "Gravity = -3000.0\n"
                                       "[ConStrings]\n"
                                       "String0 = \"ShellTestVarA 1\"\n"
                                       "String1 = \"ShellTestVarB 2\"\n"
                                       "String3 = \"ShellTestVarD 4\"\n"
                                       "[Cain]\n"
                                       "Model = \"models\\test\\hero.abc\"\n"
                                       "Skin0 = \"skins\\test\\hero.dtx\"\n"
                                       "MaxHealth = 300\nMaxKesmir = 250\n"
                                       "Health = 150\nKesmir = 120\n"
                                       "WalkSpeed = 95\nRunSpeed = 190\n"
                                       "painsounds = \"pain1.wav pain2.wav pain3.wav\"\n";
// The multiplayer settings the multiplayer shell needs to start.
inline const char kMultiPlaySettingsText[] = "[Server]\nDMWorlds = \"shelltest\"\n"
                                             "DeckType = \"Empty\"\n";
inline const char kAIButesText[] = "[General]\nMaxAutoLinkY = 128.0\n";
// A floor and one start point for the player.
inline const char kWorldText[] = "bounds -1000 -100 -1000 1000 500 1000\n"
                                 "box -1000 -10 -1000 1000 0 1000\n"
                                 "object GameStartPoint\nName Start\nPos 0 40 0\nend\n";

class ShellWorld : public engine_test::EngineWorld {
protected:
    // deploy/ServerButes.enc, deploy/AIButes.enc, deploy/MultiPlaySettings.txt,
    // deploy/run/shelltest.dat;
    // the tests run in deploy/run so that "..\X" finds deploy/X.
    static std::filesystem::path DeployDir()
    {
        // One folder per process: test runners may run tests side by side.
        return std::filesystem::path(::testing::TempDir()) /
               ("shell_test_deploy_" + std::to_string(::getpid()));
    }
    static void WriteDeployment(bool bWithAIButes)
    {
        const std::filesystem::path dir = DeployDir();
        std::filesystem::create_directories(dir / "run");
        WriteFile(dir / "ServerButes.enc", Encipher(kServerButesText, kTestKey));
        if (bWithAIButes) {
            WriteFile(dir / "AIButes.enc", Encipher(kAIButesText, kTestKey));
        } else {
            std::filesystem::remove(dir / "AIButes.enc");
        }
        WriteText(dir / "run" / "shelltest.dat", kWorldText);
        // The multiplayer shell's world list names "worlds\multi\shelltest".
        std::filesystem::create_directories(dir / "run" / "worlds" / "multi");
        WriteText(dir / "run" / "worlds" / "multi" / "shelltest.dat", kWorldText);
        WriteText(dir / "MultiPlaySettings.txt", kMultiPlaySettingsText);
    }

    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(DeployDir(), ec);
    }

    void SetUp() override
    {
        ASSERT_TRUE(LoadDeploySettings(kKeysFile.c_str()));
        WriteDeployment(true);
        m_OldDir = std::filesystem::current_path();
        std::filesystem::current_path(DeployDir() / "run");
        EngineWorld::SetUp();
        Received().clear();
        g_fGravity = -5000.0;  // the module's value before any world start
        RegisterTestClasses(
            {&CLASS_RECORD(BaseClass), &CLASS_RECORD(CQelBase), &CLASS_RECORD(CActor),
             &CLASS_RECORD(CDialogueWindow), &CLASS_RECORD(GameStartPoint), &m_Classes.m_Player,
             &m_Classes.m_NetPlayer, &m_Classes.m_Target, &m_Classes.m_ClientTarget});
        m_Engine.AddResourceFolder((DeployDir() / "run").string());
    }

    void TearDown() override
    {
        DeleteShell();
        EngineWorld::TearDown();
        std::filesystem::current_path(m_OldDir);
    }

    // Creates the shell with a start data block whose first int is nGameType.
    CServerShell* CreateShell(int32_t nGameType = 0)
    {
        m_Engine.SetStartParams(&nGameType, sizeof(nGameType));
        m_pShell = static_cast<CServerShell*>(CreateGameServerShell(&m_Engine));
        m_Engine.SetShell(m_pShell);
        return m_pShell;
    }
    void DeleteShell()
    {
        m_Engine.SetShell(nullptr);
        if (m_pShell != nullptr)
            DeleteGameServerShell(m_pShell);
        m_pShell = nullptr;
    }

    MessageHandle NewMessage(uint32_t nSize = 1024)
    {
        MessageHandle h = 0;
        EXPECT_EQ(m_Engine.Utility()->NewMessage(&h, nSize), 0u);
        return h;
    }

    // The captured client messages with an id, in order.
    std::vector<engine::CapturedMessage> Sent(uint32_t nId) const
    {
        std::vector<engine::CapturedMessage> out;
        for (const auto& c : m_Engine.ClientMessages()) {
            if (c.m_nId == nId)
                out.push_back(c);
        }
        return out;
    }
    // A string as the engine writes it into a message: a 16-bit length, then the characters.
    static std::string StringOf(const std::vector<uint8_t>& data, size_t nOffset = 0)
    {
        if (nOffset + 2 > data.size())
            return "";
        const size_t nLength = data[nOffset] | static_cast<size_t>(data[nOffset + 1]) << 8;
        if (nOffset + 2 + nLength > data.size())
            return "";
        return std::string(reinterpret_cast<const char*>(data.data() + nOffset + 2), nLength);
    }

    TestClasses m_Classes;
    CServerShell* m_pShell = nullptr;
    std::filesystem::path m_OldDir;
};

}  // namespace shell_test
