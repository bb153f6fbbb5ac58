#pragma once
// The client program's command line: the engine's words as the launcher
// writes them, and the test client's own.
//
//   +connect <host>:<port>   join that server over UDP
//   +NetJoinLocal 1          join 127.0.0.1:27888, the default game port on
//                            this machine (of it and +connect, the later counts)
//   +NetHost 1, +NetFind 1   taken and named; this client does neither
//   +<name> <value>          a console variable
//   ++<name> <value>         a console variable (kept between runs by the engine)
//   -rez <path>              a resource archive or folder (repeatable;
//                            backslashes mapped, relative to the working folder)
//   -windowtitle <title>     the window's title
//   -script <file>           the test client's script (ClientScript.h)
//   -name <name>             the player's name
//   -seconds <n>             how long the client stays (it otherwise leaves
//                            as soon as it is ready and its script ran)
//   -GOMULTI, -GOGAME, -NOPROCESSCHECK
//                            the launcher's own switches, which it hands on
//                            with the rest of its command line
//
// Every word taken gives one line ("client: rez ..\kesmir", "client: window
// title Kesmir", "client: var UpdateRate = 5", "client: ignored -GOMULTI" for
// a launcher's switch). Any other word, or a word without its value, is
// refused. Names of "+" words and the launcher's switches are matched without
// regard to case.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testclient {

struct ClientOptions {
    bool m_bConnect = false;
    std::string m_sHost;
    uint16_t m_nPort = 0;
    std::vector<std::string> m_Rez;  // as written
    std::string m_sWindowTitle;
    std::vector<std::pair<std::string, std::string>> m_Vars;
    std::string m_sScriptFile;
    std::string m_sName = "Player";
    double m_fSeconds = 0.0;           // 0: leave once done
    std::vector<std::string> m_Lines;  // "client: ..." for each word, in order
};

// -> false with *pError for a word that cannot be taken: an unknown word
// ("unknown word '-nosuch'"), a word without its value, or a value out of
// its bounds (an address without a port, a port or a number of seconds out
// of range). The lines of the words before it are kept.
bool ParseClientCommandLine(const std::vector<std::string>& args, ClientOptions* pOut,
                            std::string* pError);

// "<host>:<port>" with a port 1..65535 -> false otherwise.
bool ParseHostPort(const std::string& sText, std::string* pHost, uint16_t* pPort);

// A path as the engine writes it ("..\kesmir") in this system's form ("../kesmir").
std::string MapEnginePath(const std::string& sPath);

}  // namespace testclient
