// Fuzz target: talent definitions as a client's upload brings them, cast by
// that client's player at a figure and run to their end. A test client
// joins a single-player world holding the first talent of the text, the
// server asks for its definition and the client uploads the whole text (the
// shell reads it, checks every definition and adds those it takes to the
// talent table). Once the client is ready its player casts the talent at
// the idle figure "Dummy1" (CMSG_PLAYER_ACTION), and frames run until no
// talent instance is left or a bound of game time has passed. Nothing may
// crash.
#include "Player/Player.h"
#include "Protocol/MessageIds.h"
#include "Shell/ServerShell.h"
#include "Shell/fuzz/FuzzShell.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellParser.h"

#include <TestClient.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kWorld[] = "bounds -4000 -100 -4000 4000 2000 4000\n"
                      "box -4000 -10 -4000 4000 0 4000\n"
                      "object GameStartPoint\nName Start\nPos 0 40 0\nend\n"
                      "object CIdleObject\nName Dummy1\nPos 300 40 0\n"
                      "Model models\\fuzz\\dummy.abc\nend\n";

// Frames of the join, the frames a cast may run (30 s of game time) and
// those it has to start in.
constexpr int kJoinFrames = 10;
constexpr int kMaxCastFrames = 600;
constexpr int kFramesToStart = 40;
constexpr uint8_t kActionCast = 2;

bool Take(CBaseSpellDef* pDef, void* pUser)
{
    static_cast<std::vector<std::unique_ptr<CBaseSpellDef>>*>(pUser)->emplace_back(pDef);
    return false;
}

// The upload a client makes of the text: every definition it reads,
// stamped with its integrity words (the server refuses unstamped ones) and
// written in the canonical layout. The key of the first goes into *pKey
// ("" when the text holds none).
std::string StampedUpload(const std::string& sText, std::string* pKey)
{
    std::vector<std::unique_ptr<CBaseSpellDef>> defs;
    std::istringstream in(sText);
    CSpellDef prototype;
    CSpellParser parser;
    parser.SetStream(&in);
    parser.SetPrototype(&prototype);
    parser.SetCallback(&Take, &defs);
    parser.Reset();
    parser.Parse();
    std::string sUpload;
    pKey->clear();
    for (const auto& pDef : defs) {
        if (!pDef->Stamp())
            continue;
        if (pKey->empty())
            *pKey = pDef->m_sKey;
        std::ostringstream os;
        pDef->WriteText(os, true);  // with the integrity words
        sUpload += os.str();
    }
    return sUpload;
}

// Messages from the client reach the shell and the client reads what came
// back, then one frame runs.
void Frame(engine::Engine& eng, testclient::TestClient& client)
{
    do {
        client.Pump();
    } while (eng.ReceiveClientMessages() > 0);
    eng.RunFrame();
}

size_t CountTalentInstances(engine::Engine& eng)
{
    const ClassHandle hClass = eng.FindClass("CSpellInst");
    size_t n = 0;
    for (ObjHandle h = eng.NextActiveObject(0); h; h = eng.NextActiveObject(h))
        n += eng.ClassDerivesFrom(eng.GetClassOf(h), hClass) ? 1 : 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const std::string s_sRunDir = fuzz_shell::SetUpDeployment("talent_cast_fuzz");
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);
    std::string sKey;
    const std::string sUpload = StampedUpload(sText, &sKey);
    if (sKey.empty() || sKey.find('\0') != std::string::npos)
        return 0;

    fuzz_shell::ShellRun run(s_sRunDir);
    engine::Engine& eng = run.Engine();
    if (eng.LoadWorldText("castworld", kWorld) != 0 || eng.StartLevel() != 0)
        std::abort();
    g_pServerShell->m_sWorldName = "castworld";
    const ClientHandle hClient = eng.ConnectClient();
    {
        testclient::TestClient client(eng, hClient);
        client.m_Known = {sKey};
        client.m_Uploads[sKey] = sUpload;
        client.m_Setup = client.m_Known;
        client.m_nDeckCount = 1;
        for (int i = 0; i < kJoinFrames; ++i)
            Frame(eng, client);
        // The player casts as soon as it is asked to.
        if (BaseClass* p = eng.GetClientPlayer(hClient)) {
            if (CPlayer* pPlayer = CPlayer::FromHandle(p->m_hObject))
                pPlayer->m_CastDelay.m_fDuration = 0.0f;
        }

        // The cast: action, key, target, point (little-endian).
        const ObjHandle hFigure = run.FirstNamed("Dummy1");
        std::vector<uint8_t> cast = {kActionCast, static_cast<uint8_t>(sKey.size()),
                                     static_cast<uint8_t>(sKey.size() >> 8)};
        cast.insert(cast.end(), sKey.begin(), sKey.end());
        for (int i = 0; i < 4; ++i)
            cast.push_back(static_cast<uint8_t>(hFigure >> (8 * i)));
        cast.resize(cast.size() + 12, 0);  // the point: the figure itself
        eng.SendFromClient(hClient, CMSG_PLAYER_ACTION, cast.data(),
                           static_cast<uint32_t>(cast.size()));
        // Frames run until the talent's instances have come and gone (or
        // none came within the first frames: the cast was refused).
        bool bCame = false;
        for (int i = 0; i < kMaxCastFrames; ++i) {
            Frame(eng, client);
            const bool bRunning = CountTalentInstances(eng) > 0;
            bCame = bCame || bRunning;
            if ((bCame && !bRunning) || (!bCame && i >= kFramesToStart))
                break;
        }
    }
    eng.RemoveClient(hClient);
    return 0;
}
