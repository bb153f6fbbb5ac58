// zserver: runs a game object module on the stand-in engine.
//
//   zserver [-module <object.zko>] [-rez <folder>]... [-world <name>]
//           [-frames <n>] [-frametime <seconds>] [+<var> <value>]...
//           [-client] [-client-talents a,b,c] [-client-upload <name>=<file>]...
//           [-require-ready]
//
// Loads the module with dlopen (SetInstanceHandle, ObjectDLLSetup,
// GetServerShellVersion, GetServerShellFunctions), creates the shell, sets
// the console variables and runs the frames, printing the console as it
// goes. Without -client the world is loaded and started by the host; with
// -client one local scripted client joins and asks for the world itself
// (CMSG_START_WORLD). At the end one line per scripted client reports its
// handshake. The exit status is non-zero when the world did not start,
// when the client was refused, or (with -require-ready) when the client is
// not ready.
#include "engine/Engine.h"
#include "engine/ModuleLoader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitCommas(const std::string& s)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

int Usage()
{
    std::fprintf(
        stderr,
        "usage: zserver [-module <object.zko>] [-rez <folder>]... [-world <name>] [-frames <n>] "
        "[-frametime <s>] [+<var> <value>]... [-client] [-client-talents a,b,c] "
        "[-client-upload <name>=<file>]... [-require-ready]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string modulePath = "object.zko", world;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> vars;
    int frames = 100;
    float frameTime = 0.05f;
    bool withClient = false, requireReady = false;
    engine::ScriptedClientConfig clientConfig;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "-module" && hasValue) {
            modulePath = argv[++i];
        } else if (a == "-rez" && hasValue) {
            folders.push_back(argv[++i]);
        } else if (a == "-world" && hasValue) {
            world = argv[++i];
        } else if (a == "-frames" && hasValue) {
            frames = std::atoi(argv[++i]);
        } else if (a == "-frametime" && hasValue) {
            frameTime = static_cast<float>(std::atof(argv[++i]));
        } else if (a == "-client") {
            withClient = true;
        } else if (a == "-require-ready") {
            requireReady = true;
        } else if (a == "-client-talents" && hasValue) {
            clientConfig.m_Known = SplitCommas(argv[++i]);
        } else if (a == "-client-upload" && hasValue) {
            const std::string upload = argv[++i];
            const size_t eq = upload.find('=');
            if (eq == std::string::npos)
                return Usage();
            std::ifstream in(upload.substr(eq + 1), std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "zserver: cannot read %s\n", upload.substr(eq + 1).c_str());
                return 1;
            }
            std::stringstream text;
            text << in.rdbuf();
            clientConfig.m_Uploads[upload.substr(0, eq)] = text.str();
        } else if (a.size() > 1 && a[0] == '+' && hasValue) {
            vars.emplace_back(a.substr(1), argv[++i]);
        } else {
            return Usage();
        }
    }

    // The module outlives the engine: destroying objects calls into it.
    engine::LoadedModule module;
    engine::Engine eng;
    eng.SetConsoleEcho(true);
    eng.SetFrameTime(frameTime);
    for (const std::string& f : folders)
        eng.AddResourceFolder(f);
    for (const auto& [name, value] : vars)
        eng.SetConsoleVar(name.c_str(), value.c_str());
    const int singlePlayer = 0;
    eng.SetStartParams(&singlePlayer, sizeof(singlePlayer));

    std::string error;
    if (module.Load(modulePath, &error) != 0) {
        std::fprintf(stderr, "zserver: %s\n", error.c_str());
        return 1;
    }
    engine::ModuleInfo info;
    if (engine::ConnectModule(eng, module.Exports(), &info, &error) != 0) {
        std::fprintf(stderr, "zserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("zserver: %d classes from %s\n", info.m_nClasses, modulePath.c_str());
    if (engine::CreateShell(eng, info) == nullptr)
        std::printf("zserver: the module made no server shell\n");

    int status = 0;
    ClientHandle client = 0;
    if (withClient) {
        clientConfig.m_sStartWorld = world;
        clientConfig.m_nDeckCount = static_cast<uint16_t>(clientConfig.m_Known.size());
        client = eng.AddScriptedClient(clientConfig);
    } else if (!world.empty()) {
        if (eng.LoadLevel(world.c_str(), LOADLEVEL_NORMAL) != 0 || eng.StartLevel() != 0) {
            std::fprintf(stderr, "zserver: cannot start world '%s'\n", world.c_str());
            status = 1;
        }
    }
    if (status == 0)
        eng.RunFrames(frames);

    if (client != 0) {
        const engine::ScriptedClientState* st = eng.GetScriptedClient(client);
        std::string steps;
        for (uint8_t s : st->m_Steps)
            steps += " " + engine::JoinStepName(s);
        std::string outcome;
        if (st->m_bReady) {
            outcome = "ready";
        } else if (!st->m_FailReasons.empty()) {
            outcome = "failed (reason " + std::to_string(st->m_FailReasons.back()) + ")";
        } else {
            outcome =
                "waiting after " + (st->m_Steps.empty() ? std::string("nothing")
                                                        : engine::JoinStepName(st->m_Steps.back()));
        }
        std::printf("zserver: client %u: steps%s: %s\n", eng.GetClientNumber(client), steps.c_str(),
                    outcome.c_str());
        if (!world.empty() && (eng.GetLevelObject() == 0 || !st->m_WorldErrors.empty())) {
            std::fprintf(
                stderr, "zserver: world '%s' did not start%s\n", world.c_str(),
                st->m_WorldErrors.empty()
                    ? ""
                    : (" (world error " + std::to_string(st->m_WorldErrors.back()) + ")").c_str());
            status = 1;
        }
        if (!st->m_FailReasons.empty()) {
            std::fprintf(stderr, "zserver: the client was refused (reason %u)\n",
                         st->m_FailReasons.back());
            status = 1;
        }
        if (requireReady && !st->m_bReady) {
            std::fprintf(stderr, "zserver: the client is not ready\n");
            status = 1;
        }
        eng.RemoveClient(client);
    }
    eng.EndWorld();
    engine::DeleteShell(eng, info);
    return status;
}
