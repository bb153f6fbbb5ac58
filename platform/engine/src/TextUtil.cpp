#include "TextUtil.h"

#include "runtime/RegularFile.h"
#include "runtime/PlainText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace engine {

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

void CopyOut(const std::string& s, char* pOut, uint32_t nSize)
{
    if (pOut == nullptr || nSize == 0)
        return;
    const size_t n = std::min<size_t>(s.size(), nSize - 1);
    std::memcpy(pOut, s.data(), n);
    pOut[n] = 0;
}

std::string ToLower(std::string s)
{
    for (char& c : s)
        c = crt::AsciiLower(c);
    return s;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return crt::EqualNoCase(a, b);
}

std::vector<std::string> SplitBlanks(const std::string& s)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

int ParseNumbers(const std::string& s, float* pOut, int nMax)
{
    std::string t = s;
    for (char& c : t) {
        if (c == ',')
            c = ' ';
    }
    int n = 0;
    for (const std::string& piece : SplitBlanks(t)) {
        if (n >= nMax)
            return -1;
        errno = 0;
        char* end = nullptr;
        const float v = crt::ReadFloat(piece.c_str(), &end);
        if (end == piece.c_str() || *end != 0 || errno == ERANGE || !std::isfinite(v))
            return -1;
        pOut[n++] = v;
    }
    return n;
}

std::string Unquote(const std::string& s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

void SplitPropertyLine(const std::string& sLine, std::string* pName, std::string* pValue)
{
    size_t i = 0;
    if (!sLine.empty() && sLine.front() == '"') {
        const size_t nClose = sLine.find('"', 1);
        i = nClose == std::string::npos ? sLine.size() : nClose + 1;
    } else {
        while (i < sLine.size() && sLine[i] != ' ' && sLine[i] != '\t')
            ++i;
    }
    *pName = Unquote(sLine.substr(0, i));
    *pValue = Unquote(Trim(sLine.substr(i)));
}

std::string PrintableExcerpt(const std::string& s, size_t nMax)
{
    std::string out;
    for (size_t i = 0; i < s.size() && i < nMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (s.size() > nMax)
        out += "...";
    return out;
}

bool LineReader::Next(std::string* pLine)
{
    std::string raw;
    while (std::getline(m_In, raw)) {
        ++m_nLine;
        std::string text = Trim(raw);
        if (text.empty() || text[0] == '#')
            continue;
        *pLine = std::move(text);
        return true;
    }
    return false;
}

bool LineReader::Fail(std::string* pError, const std::string& what) const
{
    if (pError != nullptr)
        *pError = "line " + std::to_string(m_nLine) + ": " + what;
    return false;
}

}  // namespace engine
