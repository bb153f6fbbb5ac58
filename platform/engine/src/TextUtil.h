#pragma once
// Small text helpers of the engine's parsers.
#include <engine/FileLimits.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace engine {

std::string Trim(const std::string& s);
std::string ToLower(std::string s);
bool EqualsNoCase(const std::string& a, const std::string& b);
// Splits at blanks and tabs; empty pieces are dropped.
std::vector<std::string> SplitBlanks(const std::string& s);
// Parses up to nMax numbers separated by blanks or commas -> count, or -1
// when a piece is not a number or there are more than nMax.
int ParseNumbers(const std::string& s, float* pOut, int nMax);
// A short printable excerpt of outside text for a message: at most nMax of
// its bytes, each byte that is not printable ASCII written as \xNN, "..."
// after a cut, so raw bytes never reach a console or a terminal.
std::string PrintableExcerpt(const std::string& s, size_t nMax = 24);
// Removes one pair of surrounding double quotes.
std::string Unquote(const std::string& s);
// Splits a trimmed "Name value" line of level properties: the name is the
// first word, or a double-quoted text for a name with blanks
// ("\"Remove Fire\" 1"); the value is the rest, trimmed and unquoted.
void SplitPropertyLine(const std::string& sLine, std::string* pName, std::string* pValue);
// Copies the text into a caller's buffer of nSize bytes, cut to nSize - 1
// characters and terminated (nothing for no buffer).
void CopyOut(const std::string& s, char* pOut, uint32_t nSize);

// Walks a text of the engine's own formats line by line: each line trimmed,
// blank lines and '#' comments skipped, the line number kept for errors.
class LineReader {
public:
    explicit LineReader(const std::string& sText)
        : m_In(sText)
    {
    }
    // The next line with content -> true; false at the end of the text.
    bool Next(std::string* pLine);
    // Number of the line last read (all lines counted, 1-based).
    int Line() const { return m_nLine; }
    // Puts "line N: what" in *pError (when given) -> false, for returning.
    bool Fail(std::string* pError, const std::string& what) const;

private:
    std::istringstream m_In;
    int m_nLine = 0;
};

}  // namespace engine
