// Fuzz target: client messages through the server shell, as the engine
// hands them over: the join handshake (with uploads), large messages in
// chunks, object messages addressed to objects, and every other id, from
// clients that join, enter, leave and come back while frames run.
//
// Each input runs on a fresh engine with the module connected and its shell
// made from a small deployment (server attributes enciphered with the test
// keys, one talent file, a world with a floor and a start point). The first
// byte chooses the game (bit 0: multiplayer); then operations, each a byte:
//   0 a message: client byte, id byte, word length, that many payload bytes
//   1 a frame
//   2 a client leaves the world, or enters it when out
//   3 a client goes; a new one joins and enters
//   4 the world starts again from a client (CMSG_START_WORLD)
// Client bytes pick one of the clients (the first is on the server's own
// machine, the second is not). Nothing may crash, and afterwards every
// client record reaches only a live player.
#include "Module/EngineInterface.h"
#include "Module/ModuleExports.h"
#include "Protocol/MessageIds.h"
#include "Protocol/WireBytes.h"
#include "Shell/DeploySettings.h"
#include "Shell/GameClient.h"

#include <EncFile.h>
#include <engine/Engine.h>
#include <engine/ModuleLoader.h>
#include <engine/TestFolders.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The file key of the test keys (FileKey0..3 of tests/data/ServerKeys.txt).
const char kKey[] = {18, 52, 86, 120, 0};

const char kServerButes[] = "[General]\nGravity = -3000.0\nMaxUploadedTalents = 8\n"
                            "[Cain]\nMaxHealth = 300\nMaxKesmir = 250\n";
const char kTalents[] = "BEGIN_SPELL \"FuzzKnown\"\nBEGIN_PHASE ACTIVE\nPHASE_LENGTH 1.5\n"
                        "BEGIN_FX \"Glow\"\nSize=1.5\nEND_FX\nEND_PHASE\nEND_SPELL\n";
const char kWorld[] = "bounds -1000 -100 -1000 1000 500 1000\n"
                      "box -1000 -10 -1000 1000 0 1000\n"
                      "object GameStartPoint\nName Start\nPos 0 40 0\nend\n"
                      "object GameStartPoint\nName Other\nPos 100 40 0\nend\n"
                      "object CClueObject\nName Clue\nPos 60 40 0\nItemName Key\n"
                      "Command \"MSG Clue hide\"\nend\n"
                      "object CGunObject\nName Gun\nPos -60 40 0\nClickable 1\n"
                      "ClickCommand \"MSG Gun hide\"\nend\n"
                      "object CSwitch\nName Panel0\nPos 0 40 60\nModel m.abc\nSkin s.dtx\n"
                      "OnCommand \"MSG Panel0 RESET\"\nend\n"
                      "object CSwitchManager\nName Lock\nCode 0\nSwitchName Panel\nend\n"
                      "object CToggleSwitch\nName Lever0\nPos 0 40 -60\nModel m.abc\nSkin s.dtx\n"
                      "ClickCommand \"MSG Lever0 LOCK\"\nend\n"
                      // A scene whose windowed line with decisions the
                      // clients answer (CMSG_DIALOGUE_CHOICE, _CLOSE).
                      "object CIdleObject\nName Dummy1\nPos 0 40 200\nend\n"
                      "object CinematicTrigger\nName Scene\nStartOn 1\nOneTimeOnly 0\n"
                      "Dialogue1 1001\nWhoPlaysDialogue1 Dummy1\nWindow1 1\n"
                      "Decisions1 \"a;b\"\nReplies1 \"Dummy1 1003;NONE\"\nend\n"
                      // An info world model and a piano keypad (their
                      // uses, entries and done from the clients).
                      "brush Info1 100 0 -10 120 40 10\nbrush Keypad1 -120 0 -10 -100 40 10\n"
                      "object CInfoWorldModel\nName Info1\nBitmapName map\nTriggerTarget Keypad1\n"
                      "TriggerMessage LOCK\nend\n"
                      "object CKeypad\nName Keypad1\nCode 4711\nType Piano\nTriggerTarget Info1\n"
                      "TriggerMessage \"swap other\"\nend\n"
                      // A character the clients watch and talk to (16, 18).
                      "object CAIBase\nName Clerk\nPos 0 40 -200\nend\n";

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Enciphered(const char* sText)
{
    std::vector<uint8_t> out;
    encfile::EncipherBuffer(reinterpret_cast<const uint8_t*>(sText), std::strlen(sText), kKey,
                            &out);
    return out;
}

// The deployment, once per process (removed at its end):
// <tmp>/client_message_fuzz_<pid>/{ServerButes.enc,
// AIButes.enc, run/{Talents/TALENTDEFS.ENC, fuzz.dat}}, with run/ as the
// working folder so that "..\X" finds deploy/X.
std::string SetUpDeployment()
{
    namespace fs = std::filesystem;
    const fs::path dir = engine::ProcessTempFolder("client_message_fuzz");
    fs::create_directories(dir / "run" / "Talents");
    WriteBytes(dir / "ServerButes.enc", Enciphered(kServerButes));
    WriteBytes(dir / "AIButes.enc", Enciphered("[General]\n"));
    WriteBytes(dir / "run" / "Talents" / "TALENTDEFS.ENC", Enciphered(kTalents));
    std::ofstream(dir / "run" / "fuzz.dat") << kWorld;
    // The multiplayer shell's world list names "worlds\multi\fuzz".
    fs::create_directories(dir / "run" / "worlds" / "multi");
    std::ofstream(dir / "run" / "worlds" / "multi" / "fuzz.dat") << kWorld;
    std::ofstream(dir / "MultiPlaySettings.txt")
        << "[Server]\nDMWorlds = \"fuzz\"\nDeckType = \"Empty\"\n";
    if (!LoadDeploySettings(CLIENT_FUZZ_KEYS_FILE))
        std::abort();
    fs::current_path(dir / "run");
    return (dir / "run").string();
}

// The enter data of every client: a name in 11 bytes (a network player
// takes its name from it; the single-player player ignores it).
const char kEnterData[11] = {'F', 'u', 'z', 'z'};

void Enter(engine::Engine& eng, ClientHandle h)
{
    eng.ClientEnterWorld(h, kEnterData, sizeof kEnterData);
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n > 0 ? (--n, *p++) : 0; }
    uint16_t Word()
    {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | Byte() << 8);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const std::string s_sRunDir = SetUpDeployment();
    if (nSize == 0)
        return 0;
    Reader in{pData, nSize};
    const int32_t nGameType = in.Byte() & 1;

    engine::Engine eng;
    EngineServer* pOldEngine = g_pEngine;
    const engine::ModuleExports exports{&SetInstanceHandle, &ObjectDLLSetup, &GetServerShellVersion,
                                        &GetServerShellFunctions};
    engine::ModuleInfo info;
    std::string sError;
    if (engine::ConnectModule(eng, exports, &info, &sError) != 0)
        std::abort();
    eng.SetStartParams(&nGameType, sizeof(nGameType));
    if (engine::CreateShell(eng, info) == nullptr)
        std::abort();
    if (eng.LoadWorldText("fuzz", kWorld) != 0 || eng.StartLevel() != 0)
        std::abort();

    std::vector<ClientHandle> clients;
    clients.push_back(eng.AddClient(true));
    clients.push_back(eng.AddClient(false));
    for (ClientHandle h : clients)
        Enter(eng, h);

    for (int nOps = 0; in.n > 0 && nOps < 256; ++nOps) {
        const uint8_t nOp = in.Byte() % 5;
        const ClientHandle h = clients[in.Byte() % clients.size()];
        switch (nOp) {
        case 0: {
            const uint8_t nId = in.Byte();
            size_t nLength = in.Word() % 1100;
            if (nLength > in.n)
                nLength = in.n;
            eng.SendFromClient(h, nId, in.p, static_cast<uint32_t>(nLength));
            in.p += nLength;
            in.n -= nLength;
            break;
        }
        case 1: eng.RunFrame(); break;
        case 2:
            if (eng.GetClientPlayer(h) != nullptr)
                eng.ClientExitWorld(h);
            else
                Enter(eng, h);
            break;
        case 3:
            for (ClientHandle& c : clients) {
                if (c == h) {
                    eng.RemoveClient(c);
                    c = eng.AddClient(c == clients[0]);
                    Enter(eng, c);
                }
            }
            break;
        case 4: {
            ByteWriter w;
            w.String("fuzz");
            w.String("Start");
            w.U8(in.Byte() & 1);
            w.U32(1);
            w.U32(0);
            w.U8(0);
            eng.SendFromClient(h, CMSG_START_WORLD, w.Bytes().data(), w.Length());
            break;
        }
        }
        // A record never reaches a player the engine has removed.
        for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
            if (p->m_Value->m_hPlayer != 0 && p->m_Value->GetPlayer() != nullptr &&
                eng.ObjectOf(p->m_Value->m_hPlayer) == nullptr)
                __builtin_trap();
        }
    }
    eng.RunFrame();
    for (ClientHandle h : clients)
        eng.RemoveClient(h);
    engine::DeleteShell(eng, info);
    eng.EndWorld();
    g_pEngine = pOldEngine;
    return 0;
}
