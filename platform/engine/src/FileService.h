#pragma once
// Files as a service of their own: the one place where paths are mapped. A
// path may use '\\' or '/'; each component is looked up exactly first and
// then without regard to case (the first match in name order). Resources are
// searched in the resource folders in the order they were added; disk files
// are relative to the disk folder (absolute paths stay absolute).
#include "engine/EngineServer.h"
#include "runtime/RegularFile.h"

#include <string>
#include <vector>

namespace engine {

class FileService {
public:
    void AddResourceFolder(const std::string& sFolder) { m_ResourceFolders.push_back(sFolder); }
    void SetDiskFolder(const std::string& sFolder)
    {
        m_sDiskFolder = sFolder.empty() ? "." : sFolder;
    }

    // What became of a file the service was asked for: the path of the
    // entry it found (as on disk; "" when no folder has one) and the
    // reader's result (crt::FileStatus: Missing, NotRegular with what it
    // is, TooLarge, Error with the system's reason).
    struct FileOutcome {
        std::string m_sPath;
        crt::FileResult m_Result;
    };

    // Finds a resource file -> Ok with its path in *pPath. Only regular
    // files are resources: a folder, a named pipe, a device or a loop of
    // links of that name is passed over for a later folder. When none has
    // the file: the status of the first entry of that name that is no
    // regular file, with its path in *pPath (NotRegular, Error), else
    // Missing with "" in *pPath and the text "not in the resource folders
    // <folder>, <folder>" (or "no resource folder is given").
    crt::FileResult FindResource(const std::string& sName, std::string* pPath) const;
    // The path of a resource file -> "" when FindResource finds none.
    std::string ResolveResource(const std::string& sName) const;
    // Why ResolveResource found nothing, for a message: "<path>: is a named
    // pipe, not a regular file", or the text of a missing file.
    std::string WhyNoResource(const std::string& sName) const;
    // The path of a disk file; bForWriting: the file itself need not exist.
    std::string ResolveDisk(const std::string& sName, bool bForWriting) const;

    // Streams (released by their reader) -> 0, or 1 when refused or missing,
    // with what became of the file in *pOutcome (when given). A file is
    // opened to read only when it is a regular file, and to write only when
    // it is one or is new, looked at through its descriptor before it is
    // cut (crt::OpenRegularFileForWriting).
    uint32_t OpenResource(const char* sName, CEngineStream** ppOut,
                          FileOutcome* pOutcome = nullptr) const;
    // *pRefusedMode is set when the mode is not one of the known ones.
    uint32_t OpenDisk(const char* sName, const char* sMode, CEngineStream** ppOut,
                      bool* pRefusedMode, FileOutcome* pOutcome = nullptr) const;
    // Writes the bytes as the whole disk file (making its missing folders)
    // through crt::WriteWholeFile -> false with *pWhy ("<path>: <reason>")
    // when the file could not be written whole; the old file is then kept.
    bool WriteDiskWhole(const char* sName, const void* pData, uint32_t nBytes,
                        std::string* pWhy) const;
    uint32_t RemoveDisk(const char* sName) const;
    uint32_t RenameDisk(const char* sFrom, const char* sTo) const;

    // The entries of a resource folder across every resource folder -> null
    // when no resource folder has it (freed with FreeFolderListing).
    CFolderEntry* ListFolder(const char* sFolder) const;
    static void FreeFolderListing(CFolderEntry* pList);

private:
    // The path a disk file is written at, its missing folders made -> "" with
    // *pWhy (may be null) when the name leaves the disk folder, a folder
    // cannot be made, or the file there is no regular file.
    std::string PathForWriting(const char* sName, std::string* pWhy) const;

    std::vector<std::string> m_ResourceFolders;
    std::string m_sDiskFolder = ".";
};

}  // namespace engine
