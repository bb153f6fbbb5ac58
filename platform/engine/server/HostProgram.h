#pragma once
// zserver -host: a host program of the server's own, in place of a
// dedicated server front end. It takes the module's host messages through
// the engine's host handler and prints each as a console line:
//   "zserver: host: status <t> s progress <p>"  and, when the player list
//       came, " players: <number> '<name>' ping <ms> frags <f> score <s>, ..."
//       (" players: none" for an empty list)
//   "zserver: host: level changing"
//   "zserver: host: level started <index>"
//   "zserver: host: level started none (no world of the list could be started)"
//   "zserver: host: console '<text>'"
//   "zserver: host: unreadable message (<why>)"
// and runs the timed actions of a scenario's "host.txt", one a line,
//     <seconds> <action> [words...]      # comment
// (the engine clock's seconds; times must not go down):
//   next               the command HOSTCMD_NEXT_LEVEL
//   select <index>     the command HOSTCMD_SELECT_LEVEL with the index
//   console <command>  the command line on the engine's console
//   positions          one line naming where each player of the last list
//                      stands: "zserver: host: positions <number> '<name>'
//                      (x, y, z), ..."
// The commands go to the shell as the front end sends them: in a buffer of
// kHostCommandBufferSize bytes, zero after the command.
#include "engine/Engine.h"

#include "Protocol/HostMessages.h"
#include "runtime/PlainText.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zserver {

constexpr uint32_t kHostCommandBufferSize = 128;

struct HostAction {
    double m_fAt = 0.0;
    std::string m_sAction;
    std::string m_sRest;  // the words after the action, as written
};

// Reads a host script -> false with "line <n>: <why>" in *pError.
inline bool ParseHostScript(const std::string& sText, std::vector<HostAction>* pOut,
                            std::string* pError)
{
    std::istringstream in(sText);
    std::string sLine;
    int nLine = 0;
    double fLast = 0.0;
    auto fail = [&](const std::string& sWhy) {
        if (pError != nullptr)
            *pError = "line " + std::to_string(nLine) + ": " + sWhy;
        return false;
    };
    while (std::getline(in, sLine)) {
        ++nLine;
        if (const size_t nHash = sLine.find('#'); nHash != std::string::npos)
            sLine.erase(nHash);
        std::istringstream words(sLine);
        std::string sTime, sAction;
        if (!(words >> sTime))
            continue;
        char* pEnd = nullptr;
        HostAction a;
        a.m_fAt = crt::ReadDouble(sTime.c_str(), &pEnd);
        if (*pEnd != 0 || !(a.m_fAt >= 0.0) || a.m_fAt < fLast)
            return fail("'" + sTime + "' is no time at or after the one before");
        fLast = a.m_fAt;
        if (!(words >> sAction))
            return fail("no action");
        a.m_sAction = sAction;
        std::getline(words >> std::ws, a.m_sRest);
        while (!a.m_sRest.empty() && (a.m_sRest.back() == ' ' || a.m_sRest.back() == '\r'))
            a.m_sRest.pop_back();
        if (sAction == "select") {
            const std::string& s = a.m_sRest;
            if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
                return fail("select needs a world index (digits)");
        } else if (sAction == "console") {
            if (a.m_sRest.empty())
                return fail("console needs a command");
        } else if (sAction == "next" || sAction == "positions") {
            if (!a.m_sRest.empty())
                return fail("'" + sAction + "' takes no words");
        } else {
            return fail("unknown action '" + sAction + "'");
        }
        pOut->push_back(std::move(a));
    }
    return true;
}

// The line of one host message, without the "zserver: host: " prefix.
inline std::string HostMessageLine(const uint8_t* pData, size_t nLength)
{
    HostMessage msg;
    std::string sError;
    if (!DecodeHostMessage(pData, nLength, &msg, &sError))
        return "unreadable message (" + sError + ")";
    char sText[96];
    switch (msg.m_nType) {
    case HOSTMSG_STATUS: {
        std::snprintf(sText, sizeof sText, "status %.3f s progress %.2f", msg.m_fLevelTime,
                      msg.m_fProgress);
        std::string sLine = sText;
        if (!msg.m_bList)
            return sLine;
        sLine += " players:";
        if (msg.m_Players.empty())
            sLine += " none";
        for (size_t i = 0; i < msg.m_Players.size(); ++i) {
            const HostPlayerRecord& rec = msg.m_Players[i];
            std::snprintf(sText, sizeof sText, "%s %u '", i == 0 ? "" : ",", rec.m_nClient);
            sLine += sText;
            sLine += rec.m_sName;
            std::snprintf(sText, sizeof sText, "' ping %.0f frags %d score %d",
                          rec.m_fPing * 1000.0f, rec.m_nFrags, rec.m_nScore);
            sLine += sText;
        }
        return sLine;
    }
    case HOSTMSG_LEVEL_CHANGING: return "level changing";
    case HOSTMSG_LEVEL_STARTED:
        if (msg.m_World.m_bNone)
            return "level started none (no world of the list could be started)";
        return "level started " + std::to_string(msg.m_World.m_nIndex);
    default: return "console '" + msg.m_sText + "'";
    }
}

// The host program: installed on the engine while it lives. A quiet one
// (bPrint false) prints nothing and only notes what the server program
// must know: that no world of the list could be started.
class HostProgram {
public:
    HostProgram(engine::Engine& eng, std::vector<HostAction> actions, bool bPrint = true)
        : m_Engine(eng),
          m_Actions(std::move(actions)),
          m_bPrint(bPrint)
    {
        m_Engine.SetHostHandler([this](MessageHandle h) { OnMessage(h); });
    }
    ~HostProgram() { m_Engine.SetHostHandler(nullptr); }
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    // The game said that no world of its list could be started.
    bool NoWorldStarted() const { return m_bNoWorld; }

    // Runs the actions whose time the engine's clock has reached.
    void RunDue()
    {
        while (m_nNext < m_Actions.size() &&
               m_Actions[m_nNext].m_fAt <= m_Engine.GetClockSeconds() + 1e-9)
            Run(m_Actions[m_nNext++]);
    }

private:
    void OnMessage(MessageHandle h)
    {
        std::vector<uint8_t> bytes(m_Engine.GetMessageLength(h));
        m_Engine.ResetReadPos(h);
        if (!bytes.empty())
            m_Engine.ReadData(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
        HostMessage msg;
        const bool bRead = DecodeHostMessage(bytes.data(), bytes.size(), &msg);
        if (bRead && msg.m_nType == HOSTMSG_STATUS && msg.m_bList) {
            m_Names.clear();
            for (const HostPlayerRecord& rec : msg.m_Players)
                m_Names[rec.m_nClient] = rec.m_sName;
        }
        if (bRead && msg.m_nType == HOSTMSG_LEVEL_STARTED)
            m_bNoWorld = msg.m_World.m_bNone;
        if (m_bPrint)
            m_Engine.ConsolePrintf("zserver: host: %s",
                                   HostMessageLine(bytes.data(), bytes.size()).c_str());
    }

    void Run(const HostAction& a)
    {
        if (a.m_sAction == "console") {
            m_Engine.ConsolePrintf("zserver: host: console command '%s'", a.m_sRest.c_str());
            m_Engine.ExecConsoleCommand(a.m_sRest.c_str());
        } else if (a.m_sAction == "positions") {
            m_Engine.ConsolePrintf("zserver: host: positions %s", Positions().c_str());
        } else {
            uint8_t buffer[kHostCommandBufferSize] = {};
            buffer[0] = a.m_sAction == "next" ? HOSTCMD_NEXT_LEVEL : HOSTCMD_SELECT_LEVEL;
            for (size_t i = 0; i < a.m_sRest.size() && i + 2 < sizeof buffer; ++i)
                buffer[i + 1] = static_cast<uint8_t>(a.m_sRest[i]);
            m_Engine.ConsolePrintf("zserver: host: command %s%s%s", a.m_sAction.c_str(),
                                   a.m_sRest.empty() ? "" : " ", a.m_sRest.c_str());
            m_Engine.SendToServerShell(buffer, sizeof buffer);
        }
    }

    // Where the players of the last list stand, in the order of the clients.
    std::string Positions()
    {
        std::string sLine;
        for (ClientHandle h = m_Engine.NextClient(0); h != 0; h = m_Engine.NextClient(h)) {
            const uint32_t nClient = m_Engine.GetClientNumber(h);
            const auto it = m_Names.find(nClient);
            BaseClass* pPlayer = m_Engine.GetClientPlayer(h);
            Vector v{};
            if (it == m_Names.end() || pPlayer == nullptr ||
                m_Engine.GetPosition(m_Engine.HandleOf(pPlayer), &v) != 0)
                continue;
            char sText[96];
            std::snprintf(sText, sizeof sText, "%s%u '", sLine.empty() ? "" : ", ", nClient);
            sLine += sText + it->second;
            std::snprintf(sText, sizeof sText, "' (%.1f, %.1f, %.1f)", v.x, v.y, v.z);
            sLine += sText;
        }
        return sLine.empty() ? "none" : sLine;
    }

    engine::Engine& m_Engine;
    std::vector<HostAction> m_Actions;
    size_t m_nNext = 0;
    std::map<uint32_t, std::string> m_Names;  // client number -> name, from the last list
    bool m_bPrint = true;
    bool m_bNoWorld = false;
};

}  // namespace zserver
