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

}  // namespace source_lines
