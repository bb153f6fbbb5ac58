// The word splitter (CEngineUtility::SplitWords). Grammar:
//   text       = statement { ';' statement }
//   statement  = { blank } [ word { blanks word } ] { blank }
//   word       = group | quoted | plain
//   group      = '(' { any character, with nested '(' ')' kept } ')'   -> the inside
//   quoted     = '"' { any character but '"' } '"'                     -> the inside
//   plain      = characters up to a blank or ';'
// ';' inside a group or a quoted text does not end the statement; a group
// or quoted text that is not closed runs to the end of the text. Blanks are
// space, tab, CR and LF. Empty statements are skipped. Of a statement with
// more than 64 words the first 64 are kept. A statement whose words do not
// fit the list's text buffer is skipped with SPLIT_TOOLONG.
#include "EngineCore.h"

namespace engine {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Copies words into the buffer. A character is taken only while one byte
// stays free behind it for the word's terminator, and a terminator only
// while the buffer has a byte left; otherwise the buffer is full.
struct Out {
    char* p;
    char* end;
    bool full = false;
    void Put(char c)
    {
        if (p < end - 1) {
            *p++ = c;
        } else {
            full = true;
        }
    }
    bool Terminate()
    {
        if (p < end) {
            *p++ = 0;
            return true;
        }
        full = true;
        return false;
    }
};

}  // namespace

uint32_t Engine::UtilityImpl::SplitWords(CWordList* pList)
{
    if (pList == nullptr)
        return SPLIT_END;
    pList->m_nWords = 0;
    for (;;) {
        const char* p = pList->m_pInput;
        if (p == nullptr || *p == 0)
            return SPLIT_END;
        Out out{pList->m_Text, pList->m_Text + CWordList::kTextSize};
        int32_t words = 0;
        while (*p != 0 && *p != ';') {
            while (IsBlank(*p))
                ++p;
            if (*p == 0 || *p == ';')
                break;
            char* start = out.p;
            if (*p == '(') {
                int depth = 1;
                for (++p; *p != 0; ++p) {
                    if (*p == '(')
                        ++depth;
                    if (*p == ')' && --depth == 0) {
                        ++p;
                        break;
                    }
                    out.Put(*p);
                }
            } else if (*p == '"') {
                for (++p; *p != 0 && *p != '"'; ++p)
                    out.Put(*p);
                if (*p == '"')
                    ++p;
            } else {
                for (; *p != 0 && !IsBlank(*p) && *p != ';'; ++p)
                    out.Put(*p);
            }
            // Once full, keep scanning only to find the statement's end.
            if (out.full || !out.Terminate())
                continue;
            if (words < CWordList::kMaxWords) {
                pList->m_Words[words++] = start;
            } else {
                out.p = start;  // dropped: give its room back
            }
        }
        if (*p == ';')
            ++p;
        pList->m_pInput = p;
        if (out.full) {
            pList->m_nWords = 0;
            return SPLIT_TOOLONG;
        }
        if (words > 0) {
            pList->m_nWords = words;
            return SPLIT_OK;
        }
    }
}

}  // namespace engine
