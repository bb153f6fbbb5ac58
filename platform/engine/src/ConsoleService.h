#pragma once
// The console as a service of its own: variables (a text with a float
// reading; names matched without regard to case, handle = index + 1),
// commands registered by the host side, and every printed line, kept so
// that tests and scenarios can read them (echoed to stdout on request).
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
    void ClearLines() { m_Lines.clear(); }
    void SetEcho(bool bEcho) { m_bEcho = bEcho; }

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

    std::vector<Var> m_Vars;
    std::unordered_map<std::string, ConVarHandle> m_VarByName;  // lower-case names
    std::map<std::string, CommandFn> m_Commands;                // lower-case names
    std::vector<std::string> m_Lines;
    bool m_bEcho = false;
};

}  // namespace engine
