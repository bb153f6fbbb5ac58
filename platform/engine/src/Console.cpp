// The console: variables (text with a float reading), commands and the
// printed lines, which are all kept so that tests can read them.
//
// Variable names are matched without regard to case. ExecConsoleCommand
// runs each ';'-statement of its text: a registered command gets its words;
// otherwise "name value..." sets a variable (a leading '+' is dropped, the
// words after the name are joined with single blanks), and a lone name
// prints the variable.
#include "EngineCore.h"
#include "TextUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace engine {

void Engine::State::Print(const std::string& sLine)
{
    // One kept line per printed line; a trailing newline ends the text.
    std::string text = sLine;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::istringstream in(text);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        any = true;
        consoleLines.push_back(line);
        if (consoleEcho)
            std::printf("%s\n", line.c_str());
    }
    if (!any) {
        consoleLines.emplace_back();
        if (consoleEcho)
            std::printf("\n");
    }
}

namespace {
// printf formatting into a string of any length.
std::string FormatV(const char* sFormat, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, sFormat, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, sFormat, args);
    return text;
}
}  // namespace

void Engine::State::PrintF(const char* sFormat, ...)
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
    m->Print(text);
}

void Engine::SetConsoleVar(const char* sName, const char* sValue)
{
    if (sName == nullptr || sName[0] == 0)
        return;
    const std::string key = ToLower(sName);
    auto it = m->varByName.find(key);
    ConVarHandle h;
    if (it == m->varByName.end()) {
        m->vars.push_back(ConsoleVar{sName, "", 0.0f});
        h = static_cast<ConVarHandle>(m->vars.size());
        m->varByName[key] = h;
    } else {
        h = it->second;
    }
    ConsoleVar& v = m->vars[h - 1];
    v.m_sText = sValue != nullptr ? sValue : "";
    v.m_fValue = std::strtof(v.m_sText.c_str(), nullptr);
}

ConVarHandle Engine::FindConsoleVar(const char* sName)
{
    if (sName == nullptr)
        return 0;
    auto it = m->varByName.find(ToLower(sName));
    return it == m->varByName.end() ? 0 : it->second;
}

float Engine::ConsoleVarFloat(ConVarHandle hVar)
{
    return hVar >= 1 && hVar <= m->vars.size() ? m->vars[hVar - 1].m_fValue : 0.0f;
}

const char* Engine::ConsoleVarText(ConVarHandle hVar)
{
    return hVar >= 1 && hVar <= m->vars.size() ? m->vars[hVar - 1].m_sText.c_str() : "";
}

void Engine::AddConsoleCommand(const std::string& sName, ConsoleCommandFn fn)
{
    m->commands[ToLower(sName)] = std::move(fn);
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
        auto cmd = m->commands.find(ToLower(name));
        if (cmd != m->commands.end()) {
            cmd->second(words);
        } else if (words.size() >= 2 && !name.empty()) {
            std::string value = words[1];
            for (size_t i = 2; i < words.size(); ++i)
                value += " " + words[i];
            SetConsoleVar(name.c_str(), value.c_str());
        } else if (ConVarHandle h = FindConsoleVar(name.c_str())) {
            m->PrintF("%s = \"%s\"", m->vars[h - 1].m_sName.c_str(), ConsoleVarText(h));
        } else {
            m->PrintF("Unknown console command '%s'", name.c_str());
        }
    }
    if (r == SPLIT_TOOLONG)
        m->PrintF("Console command too long; the rest is ignored");
}

const std::vector<std::string>& Engine::ConsoleLines() const
{
    return m->consoleLines;
}

bool Engine::ConsoleHas(const std::string& sText) const
{
    for (const std::string& l : m->consoleLines) {
        if (l.find(sText) != std::string::npos)
            return true;
    }
    return false;
}

void Engine::ClearConsoleLines()
{
    m->consoleLines.clear();
}
void Engine::SetConsoleEcho(bool bEcho)
{
    m->consoleEcho = bEcho;
}

}  // namespace engine
