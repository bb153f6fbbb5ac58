// The console: variables (text with a float reading), commands and the
// printed lines, the recent ones kept (bounded, far fewer in a server
// hosting on the network) so that tests can read them. The console
// service (ConsoleService.h) keeps them; the engine forwards to it.
//
// Variable names are matched without regard to case. ExecConsoleCommand
// runs each ';'-statement of its text: a registered command gets its words;
// otherwise "name value..." sets a variable (a leading '+' is dropped, the
// words after the name are joined with single blanks), and a lone name
// prints the variable.
#include "EngineCore.h"
#include "TextUtil.h"
#include "runtime/PlainText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace engine {

// ---- the console service ---------------------------------------------------------

void ConsoleService::Print(const std::string& sText)
{
    // One kept line per printed line; a trailing newline ends the text.
    std::string text = sText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::istringstream in(text);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        any = true;
        if (m_bEcho)
            std::printf("%s\n", line.c_str());
        if (m_Listener)
            m_Listener(line);
        Keep(std::move(line));
    }
    if (!any) {
        if (m_bEcho)
            std::printf("\n");
        if (m_Listener)
            m_Listener(std::string());
        Keep(std::string());
    }
}

void ConsoleService::Keep(std::string sLine)
{
    m_nBytes += sLine.size();
    m_Lines.push_back(std::move(sLine));
    if (m_Lines.size() <= m_nLineLimit && m_nBytes <= m_nByteLimit)
        return;
    // Dropping the oldest quarter at once keeps the cost per line constant.
    size_t nDrop = 0;
    const size_t nKeepLines = m_nLineLimit - m_nLineLimit / 4;
    const size_t nKeepBytes = m_nByteLimit - m_nByteLimit / 4;
    while (nDrop + 1 < m_Lines.size() &&
           (m_Lines.size() - nDrop > nKeepLines || m_nBytes > nKeepBytes)) {
        m_nBytes -= m_Lines[nDrop].size();
        ++nDrop;
    }
    m_Lines.erase(m_Lines.begin(), m_Lines.begin() + static_cast<std::ptrdiff_t>(nDrop));
}

void ConsoleService::SetLineLimit(size_t nLines, size_t nBytes)
{
    if (nLines != 0)
        m_nLineLimit = nLines;
    if (nBytes != 0)
        m_nByteLimit = nBytes;
    if (m_Lines.empty())
        return;
    // Apply the new limits now: the newest line goes through the trim again.
    std::string sLast = std::move(m_Lines.back());
    m_nBytes -= sLast.size();
    m_Lines.pop_back();
    Keep(std::move(sLast));
}

void ConsoleService::KeepForHosting()
{
    SetLineLimit(std::min(m_nLineLimit, kHostingLineLimit),
                 std::min(m_nByteLimit, kHostingByteLimit));
}

bool ConsoleService::Has(const std::string& sText) const
{
    for (const std::string& l : m_Lines) {
        if (l.find(sText) != std::string::npos)
            return true;
    }
    return false;
}

void ConsoleService::SetVar(const std::string& sName, const std::string& sValue)
{
    const std::string key = ToLower(sName);
    auto it = m_VarByName.find(key);
    ConVarHandle h;
    if (it == m_VarByName.end()) {
        m_Vars.push_back(Var{sName, "", 0.0f});
        h = static_cast<ConVarHandle>(m_Vars.size());
        m_VarByName[key] = h;
    } else {
        h = it->second;
    }
    Var& v = m_Vars[h - 1];
    v.m_sText = sValue;
    v.m_fValue = crt::ReadFloat(v.m_sText.c_str(), nullptr);
}

ConVarHandle ConsoleService::FindVar(const std::string& sName) const
{
    auto it = m_VarByName.find(ToLower(sName));
    return it == m_VarByName.end() ? 0 : it->second;
}

const ConsoleService::Var* ConsoleService::FindVarEntry(ConVarHandle hVar) const
{
    return hVar >= 1 && hVar <= m_Vars.size() ? &m_Vars[hVar - 1] : nullptr;
}

float ConsoleService::VarFloat(ConVarHandle hVar) const
{
    const Var* v = FindVarEntry(hVar);
    return v != nullptr ? v->m_fValue : 0.0f;
}

const char* ConsoleService::VarText(ConVarHandle hVar) const
{
    const Var* v = FindVarEntry(hVar);
    return v != nullptr ? v->m_sText.c_str() : "";
}

const char* ConsoleService::VarName(ConVarHandle hVar) const
{
    const Var* v = FindVarEntry(hVar);
    return v != nullptr ? v->m_sName.c_str() : "";
}

void ConsoleService::AddCommand(const std::string& sName, CommandFn fn)
{
    m_Commands[ToLower(sName)] = std::move(fn);
}

const ConsoleService::CommandFn* ConsoleService::FindCommand(const std::string& sName) const
{
    auto it = m_Commands.find(ToLower(sName));
    return it == m_Commands.end() ? nullptr : &it->second;
}

// ---- the engine's console calls ---------------------------------------------------

namespace {
// printf formatting into a string of any length.
std::string FormatV(const char* sFormat, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = crt::FormatTextV(nullptr, 0, sFormat, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::string text(static_cast<size_t>(n), '\0');
    crt::FormatTextV(text.data(), text.size() + 1, sFormat, args);
    return text;
}
}  // namespace

void ConsoleService::PrintF(const char* sFormat, ...)
{
    va_list args;
    va_start(args, sFormat);
    const std::string text = FormatV(sFormat, args);
    va_end(args);
    Print(text);
}

void Engine::ConsolePrintf(const char* sFormat, ...)
{
    if (sFormat == nullptr)
        return;
    va_list args;
    va_start(args, sFormat);
    const std::string text = FormatV(sFormat, args);
    va_end(args);
    m->console.Print(text);
}

void Engine::SetConsoleVar(const char* sName, const char* sValue)
{
    if (sName == nullptr || sName[0] == 0)
        return;
    m->console.SetVar(sName, sValue != nullptr ? sValue : "");
}

ConVarHandle Engine::FindConsoleVar(const char* sName)
{
    return sName == nullptr ? 0 : m->console.FindVar(sName);
}

float Engine::ConsoleVarFloat(ConVarHandle hVar)
{
    return m->console.VarFloat(hVar);
}

const char* Engine::ConsoleVarText(ConVarHandle hVar)
{
    return m->console.VarText(hVar);
}

void Engine::AddConsoleCommand(const std::string& sName, ConsoleCommandFn fn)
{
    m->console.AddCommand(sName, std::move(fn));
}

void Engine::ExecConsoleCommand(const char* sCommand)
{
    if (sCommand == nullptr)
        return;
    CWordList list;
    WordListBegin(&list, sCommand);
    uint32_t r;
    while ((r = m_pUtility->SplitWords(&list)) == SPLIT_OK) {
        std::vector<std::string> words(list.m_Words, list.m_Words + list.m_nWords);
        std::string name = words[0];
        if (!name.empty() && name[0] == '+')
            name.erase(0, 1);
        if (const ConsoleService::CommandFn* cmd = m->console.FindCommand(name)) {
            (*cmd)(words);
        } else if (words.size() >= 2 && !name.empty()) {
            std::string value = words[1];
            for (size_t i = 2; i < words.size(); ++i)
                value += " " + words[i];
            SetConsoleVar(name.c_str(), value.c_str());
        } else if (ConVarHandle h = FindConsoleVar(name.c_str())) {
            m->console.PrintF("%s = \"%s\"", m->console.VarName(h), ConsoleVarText(h));
        } else {
            m->console.PrintF("Unknown console command '%s'", name.c_str());
        }
    }
    if (r == SPLIT_TOOLONG)
        m->console.PrintF("Console command too long; the rest is ignored");
}

const std::vector<std::string>& Engine::ConsoleLines() const
{
    return m->console.Lines();
}

bool Engine::ConsoleHas(const std::string& sText) const
{
    return m->console.Has(sText);
}

void Engine::ClearConsoleLines()
{
    m->console.ClearLines();
}
void Engine::SetConsoleLineLimit(size_t nLines, size_t nBytes)
{
    m->console.SetLineLimit(nLines, nBytes);
}
void Engine::SetConsoleEcho(bool bEcho)
{
    m->console.SetEcho(bEcho);
}
void Engine::SetConsoleListener(std::function<void(const std::string&)> fn)
{
    m->console.SetListener(std::move(fn));
}

}  // namespace engine
