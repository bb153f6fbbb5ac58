#include "runtime/ProgramStart.h"

#include "runtime/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace crt {

namespace {

// The system reads at most this much of a program's first line for its
// interpreter.
constexpr size_t kMaxInterpreterLine = 256;

// The first line of the file, at most kMaxInterpreterLine bytes -> false
// when it cannot be read.
bool ReadFirstLine(const std::string& sPath, std::string* pLine)
{
    std::string sWhy;
    const int fd = OpenRegularFile(sPath, &sWhy);
    if (fd < 0)
        return false;
    char buffer[kMaxInterpreterLine];
    ssize_t n = 0;
    do {
        n = read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return false;
    pLine->assign(buffer, static_cast<size_t>(n));
    pLine->resize(std::min(pLine->find('\n'), pLine->size()));
    return true;
}

}  // namespace

std::string WhyProgramDoesNotStart(const std::string& sProgram, int nError)
{
    // The system says "No such file or directory" ("Permission denied",
    // "Exec format error") for a program that is there when what is missing
    // or wrong is what runs it.
    if ((nError != ENOENT && nError != EACCES && nError != ENOEXEC) || !IsRegularFile(sProgram) ||
        access(sProgram.c_str(), X_OK) != 0)
        return "";
    std::string sLine;
    if (!ReadFirstLine(sProgram, &sLine))
        return "";
    if (sLine.rfind("#!", 0) != 0) {
        if (nError == ENOEXEC)
            return "it is neither a program of this machine nor a script whose \"#!\" line "
                   "names its interpreter";
        if (nError != ENOENT)
            return "";
        return "it is there, but a program it needs to run is missing (for a binary: its "
               "loader, as for a program of another machine)";
    }
    const size_t nStart = sLine.find_first_not_of(" \t", 2);
    if (nStart == std::string::npos || sLine[nStart] == '\r')
        return "its \"#!\" line names no interpreter";
    const size_t nEnd = sLine.find_first_of(" \t\r", nStart);
    const std::string sInterpreter = sLine.substr(nStart, nEnd - nStart);
    if (nEnd != std::string::npos && sLine[nEnd] == '\r' && nError == ENOENT)
        return "its \"#!\" line ends with a carriage return (the file has CRLF line ends), so "
               "the interpreter it names is \"" +
               sInterpreter + "\\r\", which is missing";
    const std::string sNamed = "its interpreter " + sInterpreter + ", named on its \"#!\" line, ";
    std::string sWhy;
    if (!IsRegularFile(sInterpreter, &sWhy)) {
        if (access(sInterpreter.c_str(), F_OK) != 0)
            return sNamed + "is missing";
        return sNamed + "cannot be run (" + sWhy + ")";
    }
    if (access(sInterpreter.c_str(), X_OK) != 0)
        return sNamed + "may not be executed";
    return sNamed + "cannot be started (" + std::strerror(nError) + ")";
}

std::string ProgramStartFailure(const std::string& sProgram, int nError)
{
    struct stat st;
    if (::stat(sProgram.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return std::string("it is ") + FileKindName(st.st_mode) + ", not a program";
    if (std::string sWhy = WhyProgramDoesNotStart(sProgram, nError); !sWhy.empty())
        return sWhy;
    if (nError == EACCES && access(sProgram.c_str(), F_OK) == 0)
        return std::string(std::strerror(nError)) + ": it may not be executed";
    return nError != 0 ? std::strerror(nError) : "no reason given";
}

}  // namespace crt
