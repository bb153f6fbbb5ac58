// Text handles: engine-owned copies of strings.
#include "EngineCore.h"

namespace engine {

TextHandle Engine::MakeText(const char* sText)
{
    TextHandle h = m->nextText++;
    if (h == 0)
        h = m->nextText++;
    m->texts[h] = sText != nullptr ? sText : "";
    return h;
}

void Engine::FreeText(TextHandle hText)
{
    m->texts.erase(hText);
}

const char* Engine::GetText(TextHandle hText)
{
    auto it = m->texts.find(hText);
    return it == m->texts.end() ? "" : it->second.c_str();
}

TextHandle Engine::DuplicateText(TextHandle hText)
{
    auto it = m->texts.find(hText);
    return it == m->texts.end() ? 0 : MakeText(it->second.c_str());
}

bool Engine::TextsEqual(TextHandle hA, TextHandle hB)
{
    return std::string(GetText(hA)) == GetText(hB);
}

}  // namespace engine
