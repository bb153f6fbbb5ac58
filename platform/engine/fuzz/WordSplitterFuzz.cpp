// Fuzz target: the word splitter (CEngineUtility::SplitWords) on any text.
// Every statement it gives has at most 64 words, each a terminated text
// inside the list's buffer; the splitter always comes to an end.
#include "engine/Engine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static engine::Engine s_Engine;
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);  // terminated
    CWordList list;
    WordListBegin(&list, sText.c_str());
    uint32_t nResult;
    size_t nRounds = 0;
    while ((nResult = s_Engine.Utility()->SplitWords(&list)) == SPLIT_OK ||
           nResult == SPLIT_TOOLONG) {
        if (++nRounds > nSize + 1)
            __builtin_trap();  // no progress
        if (list.m_nWords < 0 || list.m_nWords > CWordList::kMaxWords)
            __builtin_trap();
        for (int i = 0; i < list.m_nWords; ++i) {
            const char* w = list.m_Words[i];
            if (w < list.m_Text || w >= list.m_Text + CWordList::kTextSize)
                __builtin_trap();
            const size_t nRoom = static_cast<size_t>(list.m_Text + CWordList::kTextSize - w);
            if (::memchr(w, 0, nRoom) == nullptr)
                __builtin_trap();
        }
    }
    return 0;
}
