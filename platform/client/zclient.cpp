// zclient: the test client as a program of its own, joining a server over
// the network (zserver -net).
//
//   zclient +connect <host>:<port> [-rez <folder>]... [-script <file>]
//           [-name <name>] [-seconds N] [engine words...]
//
// (ClientCommandLine.h has every word.) It asks for the server's connect
// token for up to 5 s and connects within 5 s more (a link whose round trip
// is below 5 s connects), sends its name as its enter data, answers the join
// handshake and runs its script on its own clock, printing the test
// client's lines. Scripts out of process
// cannot name objects (cast, fire, use, ...): such a script is refused.
//
// A failed join does not end it: the server says HELLO again, the client
// answers, and the join goes on (a server that gives up on the client
// disconnects it).
//
// Exit status: 0 once it is ready and its script ran (with -seconds, at the
// end of that time, when it was ready and its script ran); 1 when it was
// not connected in time, disconnected (a refusal's reason named), or not
// ready and done by the end (10 s without -seconds; the last refusal's
// reason is named); 2 for a bad command line (an unknown word, named, a
// word without its value, a value out of bounds, no server) or script.
// Lines it could not write to standard output (a full device, a pipe whose
// reader is gone, a closed descriptor) make a run that was to end with 0 end
// with 1, saying so on standard error.
#include "ClientCommandLine.h"
#include "ClientEnd.h"
#include "ClientScript.h"
#include "NetLink.h"
#include "Protocol/JoinProtocol.h"
#include "TestClient.h"
#include "ClientWorldFile.h"
#include "runtime/RegularFile.h"
#include "runtime/StandardOutput.h"
#include "runtime/StopSignals.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr double kConnectSeconds = 5.0;
constexpr double kDefaultSeconds = 10.0;
constexpr double kTickSeconds = 0.05;
constexpr const char* kUsage =
    "usage: zclient +connect <host>:<port> [-rez <folder>]... [-script <file>] [-name <name>]\n"
    "               [-seconds N] [-windowtitle <title>] [+<name> <value>]...\n"
    "               [++<name> <value>]...\n";

// The program: its status.
int RunProgram(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    testclient::ClientOptions o;
    std::string error;
    const bool bParsed = testclient::ParseClientCommandLine(
        std::vector<std::string>(argv + 1, argv + argc), &o, &error);
    for (const std::string& line : o.m_Lines)
        std::printf("%s\n", line.c_str());
    if (!bParsed) {
        std::fprintf(stderr, "zclient: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // Resource folders are the engine's; this client only looks that they are there.
    for (const std::string& sRez : o.m_Rez) {
        if (!std::filesystem::exists(testclient::MapEnginePath(sRez)))
            std::printf("client: rez %s: not found\n", sRez.c_str());
    }
    if (!o.m_bConnect) {
        std::fprintf(stderr, "zclient: no server to join (+connect <host>:<port>)\n");
        return 2;
    }
    testclient::ClientScript script;
    if (!o.m_sScriptFile.empty()) {
        std::string text;
        const crt::FileResult read =
            crt::ReadRegularFile(o.m_sScriptFile, testclient::kMaxScriptFileBytes, &text);
        if (!read.Ok()) {
            std::fprintf(stderr, "zclient: cannot read %s: %s\n", o.m_sScriptFile.c_str(),
                         read.m_sWhy.c_str());
            return 2;
        }
        if (!testclient::ClientScript::Parse(text, &script, &error) ||
            !script.CheckWithoutEngineView(&error)) {
            std::fprintf(stderr, "zclient: script %s: %s\n", o.m_sScriptFile.c_str(),
                         error.c_str());
            return 2;
        }
    }

    auto link = std::make_shared<testclient::NetLink>();
    if (!link->Connect(o.m_sHost, o.m_nPort, testclient::EnterData(o.m_sName), kConnectSeconds,
                       &error)) {
        std::fprintf(stderr, "zclient: %s:%u: %s\n", o.m_sHost.c_str(), o.m_nPort, error.c_str());
        return 1;
    }
    testclient::OwnClockView view(static_cast<float>(kTickSeconds));
    testclient::TestClient client(view, link, 1);
    // A game over the network is a multiplayer game: table strings and the
    // level check of the world the server names.
    client.JoinOverNetwork(o.m_sName);
    client.m_nCharacter = 0;
    client.m_nSkin = 0;
    client.SetLog([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    client.SetScript(script);
    std::printf("zclient: connected to %s:%u\n", o.m_sHost.c_str(), o.m_nPort);

    const double fEnd = o.m_fSeconds > 0.0 ? o.m_fSeconds : kDefaultSeconds;
    size_t nWorlds = 0;
    int status = 1;
    std::string sWhy;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        link->Service();
        for (; nWorlds < link->Worlds().size(); ++nWorlds) {
            const std::string& sWorld = link->Worlds()[nWorlds];
            std::printf("client 1: %.3f s: world %s\n", view.Clock(), sWorld.c_str());
            std::string sWhy;
            const std::string sFile = testclient::FindWorldFile(o.m_Rez, sWorld, &sWhy);
            if (sFile.empty())
                std::fprintf(stderr, "zclient: world %s: %s (level check 0)\n", sWorld.c_str(),
                             sWhy.c_str());
            view.SetRunningWorldFile(sFile);
            client.WorldNameArrived();
        }
        client.Pump();
        for (const auto& out : client.TakeFinished())
            std::printf("client 1: %.3f s: action %s: %s\n", view.Clock(),
                        out.m_Action.m_sAction.c_str(), out.m_sResult.c_str());
        link->Service();
        const bool bDone = client.m_bReady && client.ScriptDone() && client.WaitingActions() == 0;
        // A failed join goes on: the server says HELLO again and the client
        // answers it; a server that gives up on the client disconnects it.
        const std::string sRefused =
            client.m_Failures.empty()
                ? std::string()
                : "refused (reason " + std::to_string(client.m_Failures.back()) + ")";
        if (link->Closed()) {
            sWhy = link->Problem().empty() ? "disconnected" : link->Problem();
            if (!sRefused.empty())
                sWhy += ", " + sRefused;
            break;
        }
        if (bDone && o.m_fSeconds <= 0.0) {
            status = 0;
            break;
        }
        if (view.Clock() >= fEnd) {
            status = bDone ? 0 : 1;
            sWhy = !client.m_bReady ? (sRefused.empty() ? "not ready" : sRefused)
                                    : "its script did not finish";
            break;
        }
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kTickSeconds));
        std::this_thread::sleep_until(next);
    }
    link->Disconnect(1.0);
    std::string steps;
    for (uint8_t s : client.m_Steps)
        steps += " " + JoinStepName(s);
    std::printf("zclient: steps%s: %s\n", steps.c_str(),
                status == 0 ? "ready" : ("failed: " + sWhy).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard descriptor stays closed
    // to reads and writes, and no file of the program's own takes its number.
    crt::HoldClosedStandardDescriptors();
    // A pipe whose reader is gone (`zclient ... | head -1`) fails the writes
    // there (SIGPIPE ignored), which the end says, instead of ending the
    // client by the signal without a word.
    crt::SetSignalsAtStart();
    return crt::CloseStandardOutput("zclient", RunProgram(argc, argv));
}
