#include "SoundLengthList.h"

#include "runtime/PlainText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace engine {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One line without its end -> an empty reason when good.
std::string ReadLine(const std::string& sLine, SoundLengthEntry* pEntry)
{
    if (sLine.size() > kSoundLengthLineMax)
        return "line too long";
    size_t nEnd = sLine.size();
    while (nEnd > 0 && IsBlank(sLine[nEnd - 1]))
        --nEnd;
    size_t nWord = nEnd;
    while (nWord > 0 && !IsBlank(sLine[nWord - 1]))
        --nWord;
    size_t nFileEnd = nWord;
    while (nFileEnd > 0 && IsBlank(sLine[nFileEnd - 1]))
        --nFileEnd;
    size_t nFileStart = 0;
    while (nFileStart < nFileEnd && IsBlank(sLine[nFileStart]))
        ++nFileStart;
    if (nFileStart >= nFileEnd)
        return "a sound file and its length in seconds expected";
    if (nFileEnd - nFileStart > kSoundLengthFileMax)
        return "sound file name too long";
    const std::string sNumber = sLine.substr(nWord, nEnd - nWord);
    errno = 0;
    char* pStop = nullptr;
    const double fValue = crt::ReadDouble(sNumber.c_str(), &pStop);
    if (pStop == sNumber.c_str() || *pStop != '\0' || errno == ERANGE || !std::isfinite(fValue) ||
        fValue < 0.0 || fValue > kSoundLengthMaxSeconds)
        return "length '" + sNumber + "' is not a number of seconds from 0 to 86400";
    pEntry->m_sFile = sLine.substr(nFileStart, nFileEnd - nFileStart);
    pEntry->m_fSeconds = static_cast<float>(fValue);
    return std::string();
}

}  // namespace

void ReadSoundLengthList(const char* sName, const uint8_t* pData, size_t nLength,
                         std::vector<SoundLengthEntry>* pEntries, std::vector<std::string>* pErrors)
{
    const std::string sList = sName != nullptr ? sName : kSoundLengthListFile;
    size_t nPos = 0;
    int nLine = 0;
    while (pData != nullptr && nPos < nLength) {
        size_t nStop = nPos;
        while (nStop < nLength && pData[nStop] != '\n')
            ++nStop;
        ++nLine;
        std::string sLine(reinterpret_cast<const char*>(pData) + nPos, nStop - nPos);
        nPos = nStop + 1;
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        size_t nFirst = 0;
        while (nFirst < sLine.size() && IsBlank(sLine[nFirst]))
            ++nFirst;
        if (nFirst == sLine.size() || sLine[nFirst] == '#')
            continue;
        SoundLengthEntry entry;
        const std::string sReason = sLine.find('\0') != std::string::npos ? "line holds a NUL byte"
                                                                          : ReadLine(sLine, &entry);
        if (sReason.empty())
            pEntries->push_back(std::move(entry));
        else if (pErrors != nullptr)
            pErrors->push_back(sList + ":" + std::to_string(nLine) + ": " + sReason);
    }
}

}  // namespace engine
