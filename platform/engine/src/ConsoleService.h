#pragma once
// The console as a service of its own: variables (a text with a float
// reading; names matched without regard to case, handle = index + 1),
// commands registered by the host side, and the recent printed lines, kept
// so that tests and scenarios can read them (echoed to stdout on request).
// What is kept is bounded (a long server run or a fuzz campaign prints
// without end): past the line or byte limit the oldest quarter goes. A
// server that hosts on the network keeps far fewer (KeepForHosting): it
// runs for as long as its operator lets it, printing lines at every join.
// The engine forwards its console calls here; running a command line
// (splitting it into statements and words) stays with the engine, which
// owns the word splitter.
#include "engine/EngineTypes.h"

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class ConsoleService {
public:
    using CommandFn = std::function<void(const std::vector<std::string>& words)>;

    // One kept line per line of the text (a trailing newline ends the text).
    void Print(const std::string& sText);
    void PrintF(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
    const std::vector<std::string>& Lines() const { return m_Lines; }
    bool Has(const std::string& sText) const;  // a line contains the text
    void ClearLines()
    {
        m_Lines.clear();
        m_nBytes = 0;
    }
    // At most nLines lines and about nBytes bytes of text are kept (the
    // newest line always); 0 keeps the current limit.
    void SetLineLimit(size_t nLines, size_t nBytes = 0);
    static constexpr size_t kDefaultLineLimit = 20000;
    static constexpr size_t kDefaultByteLimit = 16u << 20;
    // What a server hosting on the network keeps. Its lines reach the host
    // program as they are printed (the listener); read back in the process
    // are only the lines of the moment: those of its start (zserver repeats
    // up to 20 when the module makes no shell) and, in tests, those of the
    // step just taken. So its memory does not grow with the joins it serves.
    static constexpr size_t kHostingLineLimit = 256;
    static constexpr size_t kHostingByteLimit = 32u << 10;
    // Bounds the kept lines to what a hosting server keeps (a lower limit
    // set before stays).
    void KeepForHosting();
    void SetEcho(bool bEcho) { m_bEcho = bEcho; }
    // Called with every printed line as it is printed (null: none).
    void SetListener(std::function<void(const std::string&)> fn) { m_Listener = std::move(fn); }

    // Sets (or makes) the variable; its float reading is strtof of the text.
    void SetVar(const std::string& sName, const std::string& sValue);
    ConVarHandle FindVar(const std::string& sName) const;  // 0 when unknown
    float VarFloat(ConVarHandle hVar) const;               // 0 when unknown
    const char* VarText(ConVarHandle hVar) const;          // "" when unknown
    const char* VarName(ConVarHandle hVar) const;          // "" when unknown

    void AddCommand(const std::string& sName, CommandFn fn);
    const CommandFn* FindCommand(const std::string& sName) const;  // null when unknown

private:
    struct Var {
        std::string m_sName;
        std::string m_sText;
        float m_fValue = 0.0f;
    };
    const Var* FindVarEntry(ConVarHandle hVar) const;
    void Keep(std::string sLine);

    std::vector<Var> m_Vars;
    std::unordered_map<std::string, ConVarHandle> m_VarByName;  // lower-case names
    std::map<std::string, CommandFn> m_Commands;                // lower-case names
    std::vector<std::string> m_Lines;
    size_t m_nBytes = 0;  // text bytes of m_Lines
    size_t m_nLineLimit = kDefaultLineLimit;
    size_t m_nByteLimit = kDefaultByteLimit;
    bool m_bEcho = false;
    std::function<void(const std::string&)> m_Listener;
};

}  // namespace engine
