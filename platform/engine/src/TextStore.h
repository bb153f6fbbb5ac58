#pragma once
// Text handles as a service of their own: engine-owned copies of strings
// under handles that are never 0.
#include "engine/EngineTypes.h"

#include <string>
#include <unordered_map>

namespace engine {

class TextStore {
public:
    TextHandle Make(const char* sText)  // null = ""
    {
        TextHandle h = m_nNext++;
        if (h == 0)
            h = m_nNext++;
        m_Texts[h] = sText != nullptr ? sText : "";
        return h;
    }
    void Free(TextHandle hText) { m_Texts.erase(hText); }
    // The text, or null for an unknown handle.
    const std::string* Find(TextHandle hText) const
    {
        auto it = m_Texts.find(hText);
        return it == m_Texts.end() ? nullptr : &it->second;
    }
    size_t Count() const { return m_Texts.size(); }

private:
    std::unordered_map<TextHandle, std::string> m_Texts;
    TextHandle m_nNext = 1;
};

}  // namespace engine
