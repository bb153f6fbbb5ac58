#pragma once
// What the fuzz targets that run a world under the server shell share: a
// small deployment written once per process (server and AI attributes
// enciphered with the test keys, one talent file, the player's and a
// figure's models), and one run: a fresh engine with the module connected
// and a single-player shell, taken down again at its end.
#include "Module/EngineInterface.h"
#include "Module/ModuleExports.h"
#include "Shell/DeploySettings.h"
#include "Talents/SpellDefs.h"

#include <EncFile.h>
#include <engine/Engine.h>
#include <engine/ModuleLoader.h>
#include <engine/TestFolders.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz_shell {

// The file key of the test keys (FileKey0..3 of tests/data/ServerKeys.txt).
inline const char kKey[] = {18, 52, 86, 120, 0};

inline const char kServerButes[] = "[General]\nGravity = -3000.0\nMaxUploadedTalents = 8\n"
                                   "[Cain]\nModel = \"models\\fuzz\\hero.abc\"\n"
                                   "MaxHealth = 300\nMaxKesmir = 250\nHealth = 150\n"
                                   "Kesmir = 120\nWalkSpeed = 95\nRunSpeed = 190\n"
                                   "[IdleObject]\nHealth = 60\n";
inline const char kTalents[] = "BEGIN_SPELL \"FuzzKnown\"\nBEGIN_PHASE ACTIVE\nPHASE_LENGTH 1.5\n"
                               "BEGIN_FX \"Glow\"\nSize=1.5\nEND_FX\nEND_PHASE\nEND_SPELL\n";
// The player's model: its cast animations (by their names the cast times)
// and the keys and hand nodes the states use.
inline const char kHeroModel[] = "anim Idle 2.0 1 16 40 16\n"
                                 "anim Cast_1 1.0 0 16 40 16\n"
                                 "anim Cast_14 0.5 0 16 40 16\n"
                                 "key 0.2 ATTACH\nkey 0.4 ACTIVATE\nkey 0.6 DETACH\n"
                                 "node RightHand 10 30 5\nnode LeftHand -10 30 5\n";
inline const char kFigureModel[] = "anim Idle 2.0 1 16 40 16\n";

inline void WriteBytes(const std::filesystem::path& path, const std::string& sText, bool bCipher)
{
    std::vector<uint8_t> bytes(sText.begin(), sText.end());
    if (bCipher) {
        bytes.clear();
        encfile::EncipherBuffer(reinterpret_cast<const uint8_t*>(sText.data()), sText.size(), kKey,
                                &bytes);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The deployment, once per process (removed at its end):
// <tmp>/<name>_<pid>/{ServerButes.enc,
// AIButes.enc, run/{Talents/TALENTDEFS.ENC, models/fuzz/*.abc}}, with run/
// as the working folder so that "..\X" finds the deployment's X.
inline std::string SetUpDeployment(const char* sName)
{
    namespace fs = std::filesystem;
    const fs::path dir = engine::ProcessTempFolder(sName);
    fs::create_directories(dir / "run" / "Talents");
    fs::create_directories(dir / "run" / "models" / "fuzz");
    WriteBytes(dir / "ServerButes.enc", kServerButes, true);
    WriteBytes(dir / "AIButes.enc", "[General]\n", true);
    WriteBytes(dir / "run" / "Talents" / "TALENTDEFS.ENC", kTalents, true);
    WriteBytes(dir / "run" / "models" / "fuzz" / "hero.abc", kHeroModel, false);
    WriteBytes(dir / "run" / "models" / "fuzz" / "dummy.abc", kFigureModel, false);
    WriteBytes(dir / "MultiPlaySettings.txt", "[Server]\nDeckType = \"Empty\"\n", false);
    if (!LoadDeploySettings(CLIENT_FUZZ_KEYS_FILE))
        std::abort();
    fs::current_path(dir / "run");
    return (dir / "run").string();
}

// One run: the engine with the module and a single-player shell. The talent
// table outlives shells, so it is emptied at the end: every run starts from
// the deployment's own talents.
class ShellRun {
public:
    explicit ShellRun(const std::string& sRunDir)
        : m_pOldEngine(g_pEngine)
    {
        const engine::ModuleExports exports{&SetInstanceHandle, &ObjectDLLSetup,
                                            &GetServerShellVersion, &GetServerShellFunctions};
        std::string sError;
        if (engine::ConnectModule(m_Engine, exports, &m_Info, &sError) != 0)
            std::abort();
        m_Engine.SetDiskFolder(sRunDir);
        const int32_t nGameType = 0;
        m_Engine.SetStartParams(&nGameType, sizeof(nGameType));
        if (engine::CreateShell(m_Engine, m_Info) == nullptr)
            std::abort();
    }
    ~ShellRun()
    {
        engine::DeleteShell(m_Engine, m_Info);
        m_Engine.EndWorld();
        g_SpellDefs.Clear();
        g_pEngine = m_pOldEngine;
    }
    ShellRun(const ShellRun&) = delete;
    ShellRun& operator=(const ShellRun&) = delete;

    engine::Engine& Engine() { return m_Engine; }

    // The handle of the first object of the name, 0 when none.
    ObjHandle FirstNamed(const char* sName)
    {
        ObjHandle h = 0;
        const ObjListHandle hList = m_Engine.ListObjectsNamed(sName);
        if (hList && m_Engine.GetObjectListCount(hList) > 0)
            h = m_Engine.GetObjectListItem(hList, 0);
        if (hList)
            m_Engine.FreeObjectList(hList);
        return h;
    }

private:
    engine::Engine m_Engine;
    engine::ModuleInfo m_Info;
    EngineServer* m_pOldEngine;
};

}  // namespace fuzz_shell
