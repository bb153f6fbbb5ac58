// The client program's command line (ClientCommandLine.h).
#include "ClientCommandLine.h"

#include <engine/Transport.h>
#include <runtime/PlainText.h>

#include <algorithm>
#include <cstdlib>

namespace testclient {

namespace {

bool SameText(const std::string& a, const char* b)
{
    return crt::EqualNoCase(a, b);
}

// The launcher's own switches, which it hands on to the game's client with
// the rest of its command line: the client has no use for them.
bool IsLauncherSwitch(const std::string& a)
{
    return SameText(a, "-GOMULTI") || SameText(a, "-GOGAME") || SameText(a, "-NOPROCESSCHECK");
}

// The words that take the next word as their value: the engine's and the
// test client's own.
bool TakesValue(const std::string& a)
{
    return a == "-rez" || a == "-windowtitle" || a == "-script" || a == "-name" ||
           a == "-seconds" || (a.size() > 1 && a[0] == '+');
}

}  // namespace

bool ParseHostPort(const std::string& sText, std::string* pHost, uint16_t* pPort)
{
    const size_t colon = sText.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= sText.size())
        return false;
    const std::string sPort = sText.substr(colon + 1);
    if (!std::all_of(sPort.begin(), sPort.end(), crt::IsAsciiDigit) || sPort.size() > 5)
        return false;
    const long n = std::strtol(sPort.c_str(), nullptr, 10);
    if (n < 1 || n > 65535)
        return false;
    *pHost = sText.substr(0, colon);
    *pPort = static_cast<uint16_t>(n);
    return true;
}

std::string MapEnginePath(const std::string& sPath)
{
    std::string s = sPath;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool ParseClientCommandLine(const std::vector<std::string>& args, ClientOptions* o,
                            std::string* pError)
{
    auto fail = [&](const std::string& sWhy) {
        if (pError != nullptr)
            *pError = sWhy;
        return false;
    };
    auto connect = [&](const std::string& sAddress) {
        if (!ParseHostPort(sAddress, &o->m_sHost, &o->m_nPort))
            return false;
        o->m_bConnect = true;
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (IsLauncherSwitch(a)) {
            o->m_Lines.push_back("client: ignored " + a);
            continue;
        }
        // Any other word is refused: a misspelt one would leave the client
        // running on what it was not asked for ("-second 30" leaves at once).
        if (!TakesValue(a))
            return fail("unknown word '" + a + "'");
        if (i + 1 >= args.size())
            return fail(a + " needs a value");
        const std::string& sValue = args[i + 1];
        std::string sLine;
        if (a == "-rez") {
            o->m_Rez.push_back(sValue);
            sLine = "rez " + sValue;
        } else if (a == "-windowtitle") {
            o->m_sWindowTitle = sValue;
            sLine = "window title " + sValue;
        } else if (a == "-script") {
            o->m_sScriptFile = sValue;
            sLine = "script " + sValue;
        } else if (a == "-name") {
            o->m_sName = sValue;
            sLine = "name " + sValue;
        } else if (a == "-seconds") {
            char* pEnd = nullptr;
            const double f = crt::ReadDouble(sValue.c_str(), &pEnd);
            if (sValue.empty() || *pEnd != 0 || !(f > 0.0) || f > 3600.0)
                return fail("-seconds takes a number of seconds above 0, at most 3600: '" + sValue +
                            "'");
            o->m_fSeconds = f;
            sLine = "seconds " + sValue;
        } else {
            const bool bKept = a.size() > 2 && a[1] == '+';
            const std::string sName = a.substr(bKept ? 2 : 1);
            if (SameText(sName, "connect")) {
                if (!connect(sValue))
                    return fail("+connect takes <host>:<port>, a port 1 to 65535: '" + sValue +
                                "'");
                sLine = "connect " + sValue;
            } else if (SameText(sName, "NetJoinLocal") && sValue == "1") {
                connect("127.0.0.1:" + std::to_string(engine::kDefaultGamePort));
                sLine = "join local " + o->m_sHost + ":" + std::to_string(o->m_nPort);
            } else if ((SameText(sName, "NetHost") || SameText(sName, "NetFind")) &&
                       sValue == "1") {
                sLine = sName + " 1: not done by this client";
            } else {
                o->m_Vars.emplace_back(sName, sValue);
                sLine = "var " + sName + " = " + sValue;
            }
        }
        o->m_Lines.push_back("client: " + sLine);
        ++i;
    }
    return true;
}

}  // namespace testclient
