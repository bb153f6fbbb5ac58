#pragma once
// The module's own source text for the tests that check it line by line:
// every line of the headers and sources of a folder of Object/.
#include <filesystem>
#include <fstream>
#include <string>

namespace source_lines {

// Calls fn(path from Object/, line number from 1, line) for every line of
// every .h and .cpp file in the folder of Object/ ("" for Object/ itself),
// with its subfolders when bRecursive -> the number of files read, -1 when
// the folder does not exist or a file cannot be opened.
template <class TFn>
int ForEachLine(const std::string& sFolder, bool bRecursive, TFn fn)
{
    namespace fs = std::filesystem;
    const fs::path root(OBJECT_SOURCE_DIR);
    const fs::path dir = sFolder.empty() ? root : root / sFolder;
    if (!fs::is_directory(dir))
        return -1;
    int nFiles = 0;
    auto read = [&](const fs::directory_entry& entry) {
        const std::string sExt = entry.path().extension().string();
        if (!entry.is_regular_file() || (sExt != ".h" && sExt != ".cpp"))
            return true;
        std::ifstream file(entry.path());
        if (!file)
            return false;
        ++nFiles;
        const std::string sPath = fs::relative(entry.path(), root).generic_string();
        std::string sLine;
        for (int nLine = 1; std::getline(file, sLine); ++nLine)
            fn(sPath, nLine, sLine);
        return true;
    };
    if (bRecursive) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
            if (!read(entry))
                return -1;
    } else {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            if (!read(entry))
                return -1;
    }
    return nFiles;
}

// The code of one line with its comments taken out and, unless
// bKeepLiterals, the contents of its string and character literals too (the
// quotes stay); bInBlock carries an open /* */ comment over to the next line.
inline std::string CodeOf(const std::string& sLine, bool* bInBlock, bool bKeepLiterals = false)
{
    std::string sCode;
    for (size_t i = 0; i < sLine.size(); ++i) {
        const char c = sLine[i];
        const char cNext = i + 1 < sLine.size() ? sLine[i + 1] : '\0';
        if (*bInBlock) {
            if (c == '*' && cNext == '/') {
                *bInBlock = false;
                ++i;
            }
            continue;
        }
        if (c == '/' && cNext == '/')
            break;
        if (c == '/' && cNext == '*') {
            *bInBlock = true;
            ++i;
            continue;
        }
        sCode += c;
        if (c == '"' || c == '\'') {
            // Skip to the closing quote (escapes included).
            for (++i; i < sLine.size() && sLine[i] != c; ++i) {
                const bool bEscape = sLine[i] == '\\' && i + 1 < sLine.size();
                if (bKeepLiterals) {
                    sCode += sLine[i];
                    if (bEscape)
                        sCode += sLine[i + 1];
                }
                i += bEscape ? 1 : 0;
            }
            sCode += c;
        }
    }
    return sCode;
}

}  // namespace source_lines
