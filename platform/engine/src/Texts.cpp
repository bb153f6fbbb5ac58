// Text handles: engine-owned copies of strings, kept by the text store
// (TextStore.h); the engine's calls forward to it.
#include "EngineCore.h"

namespace engine {

TextHandle Engine::MakeText(const char* sText)
{
    return m->texts.Make(sText);
}

void Engine::FreeText(TextHandle hText)
{
    m->texts.Free(hText);
}

const char* Engine::GetText(TextHandle hText)
{
    const std::string* s = m->texts.Find(hText);
    return s == nullptr ? "" : s->c_str();
}

TextHandle Engine::DuplicateText(TextHandle hText)
{
    const std::string* s = m->texts.Find(hText);
    return s == nullptr ? 0 : m->texts.Make(s->c_str());
}

bool Engine::TextsEqual(TextHandle hA, TextHandle hB)
{
    return std::string(GetText(hA)) == GetText(hB);
}

}  // namespace engine
