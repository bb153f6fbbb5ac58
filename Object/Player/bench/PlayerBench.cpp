// The player's frame and saved games on the in-process engine with the
// module's classes and the sample deployment.
//
//   PlayerFrame/N  a frame of N players (N = 1, 8, 32) running on a floor,
//                  each with an input record from its test client every
//                  frame: the median and 95th percentile of the whole frame
//                  (the players' Update and PostUpdate, their input, the
//                  engine's motion and messages) and per player, over 200
//                  frames after 20 of warm-up. One player is a single-player
//                  game, more a multiplayer one.
//   SaveGame/N     SaveGame of a world of N objects (N = 100, 1000): the
//                  player, a third actors, the rest plain objects; with
//                  the file's size.
//   LoadGame/N     LoadGame of that file (the level load, the objects'
//                  restore, the level start and the player's return).
//   SaveGameAI/N, LoadGameAI/N
//                  the same for a world of N AI characters (N = 200) with
//                  brains, running tasks, queued scripts and routes on a
//                  path graph of 2,000 nodes, which the saved game carries.
//
// "--once" runs each case at its smallest size once, untimed (the test
// command does that so the program keeps working). A world file that cannot
// be written or started, a player missing, a save that fails or a load that
// is refused fails the run with its reason (engine/BenchMain.h): its times
// would measure nothing.
#include "AI/AIBase.h"
#include "AI/PathMgr.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Module/ShellFactory.h"
#include "Player/Player.h"
#include "Protocol/MessageIds.h"
#include "Protocol/WireBytes.h"
#include "Shell/SaveFiles.h"
#include "Shell/ServerShell.h"

#include <ClientEnd.h>
#include <ClientScript.h>
#include <TestClient.h>
#include <engine/Engine.h>

#include <engine/BenchMain.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

bool g_bOnce = false;

constexpr char kFloor[] = "bounds -8000 -100 -8000 8000 2000 8000\n"
                          "box -8000 -10 -8000 8000 0 8000\n"
                          "object GameStartPoint\nName A\nPos 0 40 0\nend\n";

// The disk folder of the saves and the world file (removed at the end).
std::filesystem::path DiskFolder()
{
    return engine::BenchScratchFolder();
}

// A floor world with the shell, N clients in it and their players.
class Game {
public:
    Game(int nClients, bool bMultiplayer, const std::string& sWorld = kFloor)
    {
        std::filesystem::current_path(PLAYER_BENCH_GAME_DIR);
        m_pOld = g_pEngine;
        g_pEngine = &m_Engine;
        int nCount = 0;
        ClassRecord** ppModule = BuildClassRecordArray(GetClassListHead(), &nCount);
        m_Engine.RegisterClasses(ppModule, nCount);
        delete[] ppModule;
        m_Engine.AddResourceFolder(".");
        const std::filesystem::path disk = DiskFolder();
        m_Engine.SetDiskFolder(disk.string());
        // The world file too: a load reads the level again.
        if (!engine::WriteBenchFile(disk / "floor.dat", sWorld))
            return;
        m_Engine.AddResourceFolder(disk.string());
        m_Engine.SetCaptureLimit(0);
        const int32_t nGameType = bMultiplayer ? 1 : 0;
        m_Engine.SetStartParams(&nGameType, sizeof nGameType);
        m_pShell = static_cast<CServerShell*>(CreateGameServerShell(&m_Engine));
        m_Engine.SetShell(m_pShell);
        const size_t nLines = m_Engine.ConsoleLines().size();
        if (m_Engine.LoadLevel("floor", LOADLEVEL_NORMAL) != 0 || m_Engine.StartLevel() != 0) {
            engine::FailBenchRun("the world " + (disk / "floor.dat").string() +
                                 " does not start: " + ConsoleSince(nLines));
            return;
        }
        m_pShell->m_sWorldName = "floor";
        for (int i = 0; i < nClients; ++i) {
            // A multiplayer client enters with its name (without one the
            // game takes none: its frames had no players). The world runs
            // outside the multiplayer shell's world cycle, which has no level
            // check for it: the client sends none either.
            const std::string sName = "Bench" + std::to_string(i + 1);
            const ClientHandle h = bMultiplayer
                                       ? m_Engine.ConnectClient(true, testclient::EnterData(sName))
                                       : m_Engine.ConnectClient();
            m_Clients.push_back(std::make_unique<testclient::TestClient>(m_Engine, h));
        }
        Run(10);
    }
    ~Game()
    {
        m_Clients.clear();
        m_Engine.EndWorld();
        m_Engine.SetShell(nullptr);
        if (m_pShell != nullptr)
            DeleteGameServerShell(m_pShell);
        g_pEngine = m_pOld;
    }

    // The console's lines from the nFrom-th on, joined: why a world did not
    // start, a save failed or a load was refused.
    std::string ConsoleSince(size_t nFrom) const
    {
        const std::vector<std::string>& lines = m_Engine.ConsoleLines();
        std::string sLines;
        for (size_t i = nFrom; i < lines.size(); ++i)
            sLines += (sLines.empty() ? "" : "; ") + lines[i];
        return sLines.empty() ? "the console says nothing" : sLines;
    }
    // Whether the game is set up with nPlayers players -> false, the case
    // skipped and the run failed, when it is not.
    bool Ready(benchmark::State& state, int nPlayers)
    {
        if (engine::BenchRunFailed(state))
            return false;
        if (Players() == nPlayers)
            return true;
        engine::FailBenchRun(std::to_string(Players()) + " of " + std::to_string(nPlayers) +
                                 " players came: " + ConsoleSince(0),
                             &state);
        return false;
    }

    void Exchange()
    {
        do {
            for (auto& c : m_Clients)
                c->Pump();
        } while (m_Engine.ReceiveClientMessages() > 0);
    }
    void Run(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i) {
            Exchange();
            m_Engine.RunFrame();
        }
        Exchange();
    }
    // Every client walks (runs) from now on, each its own way.
    void Walk()
    {
        for (size_t i = 0; i < m_Clients.size(); ++i) {
            testclient::ClientScript script;
            const std::string sLine = std::to_string(m_Engine.GetClockSeconds()) + " walk " +
                                      std::to_string((i * 37) % 256) + " run\n";
            testclient::ClientScript::Parse(sLine, &script, nullptr);
            m_Clients[i]->SetScript(script);
        }
    }
    int Players() const { return s_PlayerList.GetCount(); }
    // A client message to the shell, as the client would send it.
    void Send(uint8_t nId, const ByteWriter& w)
    {
        m_Engine.SendFromClient(m_Clients[0]->Handle(), nId, w.Bytes().data(), w.Length());
    }

    engine::Engine m_Engine;
    EngineServer* m_pOld = nullptr;
    CServerShell* m_pShell = nullptr;
    std::vector<std::unique_ptr<testclient::TestClient>> m_Clients;
};

struct Stats {
    double fMedian, fP95;
};
Stats Summary(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2],
            samples[std::min(samples.size() - 1, samples.size() * 95 / 100)]};
}

void PlayerFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Game game(n, n > 1);
    if (!game.Ready(state, n))
        return;
    game.Walk();
    const int nWarm = g_bOnce ? 0 : 20, nFrames = g_bOnce ? 1 : 200;
    std::vector<double> samples;
    for (auto _ : state) {
        game.Run(nWarm);
        samples.clear();
        for (int i = 0; i < nFrames; ++i) {
            game.Exchange();
            const auto t0 = std::chrono::steady_clock::now();
            game.m_Engine.RunFrame();
            const auto t1 = std::chrono::steady_clock::now();
            samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    const Stats s = Summary(samples);
    state.counters["median_us"] = s.fMedian;
    state.counters["p95_us"] = s.fP95;
    state.counters["players"] = game.Players();
    // The players ran: how far the first one is from the start point.
    Vector v{};
    if (BaseClass* p = game.m_Engine.GetClientPlayer(game.m_Clients[0]->Handle()))
        game.m_Engine.GetPosition(p->m_hObject, &v);
    state.counters["first_from_start"] = std::sqrt(v.x * v.x + v.z * v.z);
    std::printf("PlayerFrame %3d players  median %8.1f us (%6.1f us a player)  p95 %8.1f us  "
                "(%.2f%% of a 50 ms frame)\n",
                game.Players(), s.fMedian, s.fMedian / std::max(1, game.Players()), s.fP95,
                s.fP95 / 500.0);
}

// The player, a third actors and the rest plain objects, n in all.
void Populate(Game& game, int n)
{
    const ClassHandle hActor = game.m_Engine.FindClass("CActor");
    const ClassHandle hPlain = game.m_Engine.FindClass("CQelBase");
    for (int i = 1; i < n; ++i) {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = Vector{-4000.0f + 80.0f * static_cast<float>(i % 100), 40.0f,
                            -4000.0f + 80.0f * static_cast<float>(i / 100)};
        std::snprintf(rec.m_sName, sizeof rec.m_sName, "Bench%d", i);
        const bool bActor = i % 3 == 0;
        if (bActor)
            std::snprintf(rec.m_sFilename, sizeof rec.m_sFilename, "models/sample/hero.abc");
        rec.m_dwFlags = OBJFLAG_VISIBLE;
        game.m_Engine.SpawnObject(bActor ? hActor : hPlain, &rec);
    }
    game.Run(2);
}

ByteWriter SaveRequest()
{
    ByteWriter w;
    w.String("bench");
    w.String("bench");
    w.U32(0);
    return w;
}

// What the client and the console were at before saves or loads.
struct Before {
    explicit Before(const Game& game)
        : nSaved(game.m_Clients[0]->m_nSaved),
          nLoaded(game.m_Clients[0]->m_nLoaded),
          nLines(game.m_Engine.ConsoleLines().size())
    {
    }
    size_t nSaved, nLoaded, nLines;
};

// Whether the client was told of nSaves saves since then -> false, the run
// failed with the console's reason, when a save failed.
bool Saved(Game& game, benchmark::State& state, const Before& before, size_t nSaves)
{
    game.Exchange();
    if (game.m_Clients[0]->m_nSaved == before.nSaved + nSaves)
        return true;
    engine::FailBenchRun("a save failed: " + game.ConsoleSince(before.nLines), &state);
    return false;
}

// Times a save of the game per iteration -> the times; *pFile the file.
Stats TimeSaves(Game& game, benchmark::State& state, std::vector<uint8_t>* pFile)
{
    std::vector<double> samples;
    const Before before(game);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        game.Send(CMSG_SAVE_GAME, SaveRequest());
        const auto t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    if (!Saved(game, state, before, samples.size()))
        return {};
    std::string sWhy;
    const bool bRead =
        ReadDiskFile(&game.m_Engine, "Save\\bench.sav", kMaxSaveFileSize, pFile, &sWhy);
    if (!bRead || pFile->empty()) {
        engine::FailBenchRun("the save cannot be read back: " + sWhy, &state);
        return {};
    }
    state.counters["file_bytes"] = static_cast<double>(pFile->size());
    return Summary(samples);
}

// Saves the game once, then times a load of it per iteration (the client
// enters again and takes its restored player between the loads).
Stats TimeLoads(Game& game, benchmark::State& state)
{
    const Before saving(game);
    game.Send(CMSG_SAVE_GAME, SaveRequest());
    if (!Saved(game, state, saving, 1))
        return {};
    const Before loading(game);
    ByteWriter load;
    load.String("bench");
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        game.Send(CMSG_LOAD_GAME, load);
        const auto t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.PauseTiming();
        game.Run(1);
        state.ResumeTiming();
    }
    const size_t nLoaded = game.m_Clients[0]->m_nLoaded - loading.nLoaded;
    if (nLoaded != samples.size()) {
        engine::FailBenchRun(std::to_string(samples.size() - std::min(samples.size(), nLoaded)) +
                                 " of " + std::to_string(samples.size()) +
                                 " loads were refused: " + game.ConsoleSince(loading.nLines),
                             &state);
        return {};
    }
    return Summary(samples);
}

void SaveGame(benchmark::State& state)
{
    Game game(1, false);
    if (!game.Ready(state, 1))
        return;
    const int n = static_cast<int>(state.range(0));
    Populate(game, n);
    std::vector<uint8_t> file;
    const Stats s = TimeSaves(game, state, &file);
    if (state.error_occurred())
        return;
    std::printf("SaveGame %5zu objects  median %8.2f ms  p95 %8.2f ms  file %zu bytes\n",
                game.m_Engine.LiveObjectCount(), s.fMedian, s.fP95, file.size());
}

void LoadGame(benchmark::State& state)
{
    Game game(1, false);
    if (!game.Ready(state, 1))
        return;
    const int n = static_cast<int>(state.range(0));
    Populate(game, n);
    const Stats s = TimeLoads(game, state);
    if (state.error_occurred())
        return;
    const testclient::TestClient& client = *game.m_Clients[0];

    std::printf("LoadGame %5zu objects  median %8.2f ms  p95 %8.2f ms  players %d  loads %zu, "
                "refused %zu\n",
                game.m_Engine.LiveObjectCount(), s.fMedian, s.fP95, game.Players(),
                client.m_nLoaded, client.m_nLoadErrors + client.m_nLoadVersionErrors);
    state.counters["loads"] = static_cast<double>(client.m_nLoaded);
}

// A floor with a path graph of 2,000 nodes (a chain through a grid, each
// node linked to the one before; the first ten are the AIKey route
// "Route") and n AI characters that walk the route over and over.
std::string AIWorld(int nCharacters)
{
    std::string s = "bounds -8000 -100 -8000 8000 2000 8000\n"
                    "box -8000 -10 -8000 8000 0 8000\n"
                    "object GameStartPoint\nName A\nPos 0 40 0\nend\n";
    char sLine[512];
    for (int i = 0; i < 2000; ++i) {
        const float x = -5000.0f + 200.0f * static_cast<float>(i % 50);
        const float z = -5000.0f + 200.0f * static_cast<float>(i / 50);
        if (i < 10)
            std::snprintf(sLine, sizeof sLine,
                          "object CPathPoint\nName Route%d\nPos %g 40 %g\nAIKey 1\n", i, x, z);
        else
            std::snprintf(sLine, sizeof sLine, "object CPathPoint\nName N%d\nPos %g 40 %g\n", i, x,
                          z);
        s += sLine;
        if (i > 0) {
            std::snprintf(sLine, sizeof sLine, "Connection1 %s%d\n", i - 1 < 10 ? "Route" : "N",
                          i - 1);
            s += sLine;
        }
        s += "end\n";
    }
    for (int i = 0; i < nCharacters; ++i) {
        std::snprintf(
            sLine, sizeof sLine,
            "object CAIBase\nName AI%d\nPos %g 40 %g\nModelName models\\sample\\grunt.abc\n"
            "InitialMessage \"SCRIPT 2;FOLLOWPATH Route;IDLE\"\nend\n",
            i, -5000.0f + 150.0f * static_cast<float>(i % 40),
            3000.0f + 150.0f * static_cast<float>(i / 40));
        s += sLine;
    }
    return s;
}

void SaveGameAI(benchmark::State& state)
{
    Game game(1, false, AIWorld(static_cast<int>(state.range(0))));
    if (!game.Ready(state, 1))
        return;
    game.Run(20);
    std::vector<uint8_t> file;
    const Stats s = TimeSaves(game, state, &file);
    if (state.error_occurred())
        return;
    std::printf("SaveGameAI %4d characters, %d path nodes  median %8.2f ms  p95 %8.2f ms  "
                "file %zu bytes\n",
                static_cast<int>(s_AIList.GetCount()), g_PathMgr.GetNodeCount(), s.fMedian, s.fP95,
                file.size());
}

void LoadGameAI(benchmark::State& state)
{
    Game game(1, false, AIWorld(static_cast<int>(state.range(0))));
    if (!game.Ready(state, 1))
        return;
    game.Run(20);
    const Stats s = TimeLoads(game, state);
    if (state.error_occurred())
        return;
    const testclient::TestClient& client = *game.m_Clients[0];
    std::printf("LoadGameAI %4d characters, %d path nodes  median %8.2f ms  p95 %8.2f ms  "
                "loads %zu, refused %zu\n",
                static_cast<int>(s_AIList.GetCount()), g_PathMgr.GetNodeCount(), s.fMedian, s.fP95,
                client.m_nLoaded, client.m_nLoadErrors + client.m_nLoadVersionErrors);
    state.counters["loads"] = static_cast<double>(client.m_nLoaded);
}

void Register()
{
    auto unit = [](benchmark::internal::Benchmark* b, int nIterations) {
        b->Iterations(nIterations)->Unit(benchmark::kMillisecond);
    };
    if (g_bOnce) {
        unit(benchmark::RegisterBenchmark("PlayerFrame", PlayerFrame)->Arg(1), 1);
        unit(benchmark::RegisterBenchmark("SaveGame", SaveGame)->Arg(100), 1);
        unit(benchmark::RegisterBenchmark("LoadGame", LoadGame)->Arg(100), 1);
        unit(benchmark::RegisterBenchmark("SaveGameAI", SaveGameAI)->Arg(20), 1);
        unit(benchmark::RegisterBenchmark("LoadGameAI", LoadGameAI)->Arg(20), 1);
        return;
    }
    unit(benchmark::RegisterBenchmark("PlayerFrame", PlayerFrame)->Arg(1)->Arg(8)->Arg(32), 1);
    unit(benchmark::RegisterBenchmark("SaveGame", SaveGame)->Arg(100)->Arg(1000), 20);
    unit(benchmark::RegisterBenchmark("LoadGame", LoadGame)->Arg(100)->Arg(1000), 20);
    unit(benchmark::RegisterBenchmark("SaveGameAI", SaveGameAI)->Arg(200), 10);
    unit(benchmark::RegisterBenchmark("LoadGameAI", LoadGameAI)->Arg(200), 10);
}

}  // namespace

int main(int argc, char** argv)
{
    return engine::RunBenchmarkMain(argc, argv, &g_bOnce, &Register);
}
