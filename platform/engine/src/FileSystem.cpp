// Files: the file service (FileService.h) and the engine's file calls,
// forwarded to it.
#include "EngineCore.h"
#include "FileService.h"
#include "TextUtil.h"

#include "runtime/RegularFile.h"
#include "runtime/WholeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {

namespace {

std::vector<std::string> SplitPath(const std::string& sPath)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : sPath) {
        if (c == '\\' || c == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// The entry of a folder matching a name: exact, else without regard to case.
std::string MatchEntry(const fs::path& dir, const std::string& sName)
{
    std::error_code ec;
    if (fs::exists(dir / sName, ec))
        return sName;
    std::vector<std::string> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (EqualsNoCase(n, sName))
            matches.push_back(n);
    }
    if (matches.empty())
        return {};
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

// Maps sName below sBase. bLastMayBeNew: the last component need not exist
// (files opened for writing). -> "" when not found.
std::string Resolve(const std::string& sBase, const std::string& sName, bool bLastMayBeNew)
{
    if (sName.empty())
        return {};
    const bool absolute = sName[0] == '/' || sName[0] == '\\';
    fs::path cur = absolute ? fs::path("/") : fs::path(sBase.empty() ? "." : sBase);
    const std::vector<std::string> parts = SplitPath(sName);
    if (parts.empty())
        return {};
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "." || part == "..") {
            cur /= part;
            continue;
        }
        std::string match = MatchEntry(cur, part);
        if (match.empty()) {
            if (bLastMayBeNew && i + 1 == parts.size()) {
                match = part;
            } else {
                return {};
            }
        }
        cur /= match;
    }
    return cur.lexically_normal().string();
}

class FileStream final : public CEngineStream {
public:
    explicit FileStream(std::FILE* f)
        : m_f(f)
    {
    }
    uint32_t Length() override
    {
        const long pos = std::ftell(m_f);
        std::fseek(m_f, 0, SEEK_END);
        const long len = std::ftell(m_f);
        std::fseek(m_f, pos, SEEK_SET);
        return len > 0 ? static_cast<uint32_t>(len) : 0;
    }
    uint32_t Tell() override
    {
        const long pos = std::ftell(m_f);
        return pos > 0 ? static_cast<uint32_t>(pos) : 0;
    }
    uint32_t Seek(uint32_t nPos) override
    {
        return std::fseek(m_f, static_cast<long>(nPos), SEEK_SET) == 0 ? 0 : 1;
    }
    uint32_t Read(void* pBuffer, uint32_t nBytes) override
    {
        if (pBuffer == nullptr)
            return 0;
        return static_cast<uint32_t>(std::fread(pBuffer, 1, nBytes, m_f));
    }
    uint32_t Write(const void* pData, uint32_t nBytes) override
    {
        if (pData == nullptr)
            return 0;
        return static_cast<uint32_t>(std::fwrite(pData, 1, nBytes, m_f));
    }
    void Release() override { delete this; }

private:
    ~FileStream() override { std::fclose(m_f); }
    std::FILE* m_f;
};

}  // namespace

crt::FileResult FileService::FindResource(const std::string& sName, std::string* pPath) const
{
    pPath->clear();
    crt::FileResult first;
    first.m_eStatus = crt::FileStatus::Missing;
    std::string sFolders;
    for (const std::string& folder : m_ResourceFolders) {
        sFolders += (sFolders.empty() ? "" : ", ") + folder;
        const std::string p = Resolve(folder, sName, false);
        if (p.empty())
            continue;
        crt::FileResult r = crt::CheckRegularFile(p);
        if (r.Ok()) {
            *pPath = p;
            return r;
        }
        // The first entry of that name that is no regular file is what the
        // caller is told of, when no later folder has the file.
        if (first.m_sWhy.empty()) {
            first = std::move(r);
            *pPath = p;
        }
    }
    if (first.m_sWhy.empty())
        first.m_sWhy = sFolders.empty() ? "no resource folder is given"
                                        : "not in the resource folders " + sFolders;
    return first;
}

std::string FileService::ResolveResource(const std::string& sName) const
{
    std::string p;
    return FindResource(sName, &p).Ok() ? p : std::string();
}

std::string FileService::WhyNoResource(const std::string& sName) const
{
    std::string p;
    const crt::FileResult r = FindResource(sName, &p);
    return p.empty() ? r.m_sWhy : p + ": " + r.m_sWhy;
}

std::string FileService::ResolveDisk(const std::string& sName, bool bForWriting) const
{
    return Resolve(m_sDiskFolder, sName, bForWriting);
}

uint32_t FileService::OpenResource(const char* sName, CEngineStream** ppOut,
                                   FileOutcome* pOutcome) const
{
    FileOutcome o;
    o.m_Result.m_eStatus = crt::FileStatus::Missing;
    if (ppOut != nullptr)
        *ppOut = nullptr;
    if (ppOut != nullptr && sName != nullptr) {
        o.m_Result = FindResource(sName, &o.m_sPath);
        // Looked at again as it is opened: it may have changed since.
        std::FILE* f =
            o.m_Result.Ok() ? crt::OpenRegularFileStream(o.m_sPath, &o.m_Result) : nullptr;
        if (f != nullptr)
            *ppOut = new FileStream(f);
    }
    if (pOutcome != nullptr)
        *pOutcome = std::move(o);
    return ppOut != nullptr && *ppOut != nullptr ? 0 : 1;
}

uint32_t FileService::OpenDisk(const char* sName, const char* sMode, CEngineStream** ppOut,
                               bool* pRefusedMode, FileOutcome* pOutcome) const
{
    *pRefusedMode = false;
    if (ppOut == nullptr)
        return 1;
    *ppOut = nullptr;
    if (sName == nullptr || sMode == nullptr)
        return 1;
    static const char* const kModes[] = {"rb", "wb", "ab", "r+b", "w+b", "a+b", "r", "w", "a"};
    if (std::none_of(std::begin(kModes), std::end(kModes),
                     [&](const char* m) { return std::strcmp(m, sMode) == 0; })) {
        *pRefusedMode = true;
        return 1;
    }
    const bool writing = sMode[0] != 'r' || std::strchr(sMode, '+') != nullptr;
    const std::string path = writing ? PathForWriting(sName, nullptr) : ResolveDisk(sName, false);
    if (path.empty())
        return 1;
    // Only a regular file is read, and only a regular file (or a new one) is
    // written, each looked at through its descriptor: a named pipe or a
    // device would hold the caller.
    FileOutcome o;
    o.m_sPath = path;
    std::FILE* f = writing ? crt::OpenRegularFileForWriting(path, sMode, &o.m_Result)
                           : crt::OpenRegularFileStream(path, &o.m_Result);
    if (pOutcome != nullptr)
        *pOutcome = std::move(o);
    if (f == nullptr)
        return 1;
    *ppOut = new FileStream(f);
    return 0;
}

std::string FileService::PathForWriting(const char* sName, std::string* pWhy) const
{
    auto refuse = [&](const std::string& sWhy) {
        if (pWhy != nullptr)
            *pWhy = sWhy;
        return std::string();
    };
    std::string path = ResolveDisk(sName, true);
    if (path.empty()) {
        // Writing makes the missing folders (matched without regard to case
        // where they exist).
        fs::path made(m_sDiskFolder.empty() ? "." : m_sDiskFolder);
        const std::vector<std::string> parts = SplitPath(sName);
        if (parts.empty() || sName[0] == '/' || sName[0] == '\\')
            return refuse(std::string(sName) + ": not a name inside the disk folder");
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i] == "." || parts[i] == "..")
                return refuse(std::string(sName) + ": not a name inside the disk folder");
            const std::string match = MatchEntry(made, parts[i]);
            made /= match.empty() ? parts[i] : match;
        }
        std::error_code ec;
        fs::create_directories(made, ec);
        if (ec)
            return refuse(made.string() + ": " + ec.message());
        path = ResolveDisk(sName, true);
        if (path.empty())
            return refuse(std::string(sName) + ": not a name inside the disk folder");
    }
    // Only a regular file (or a new one) is written: a named pipe or a
    // device would hold the caller.
    std::error_code ec;
    std::string sWhat;
    if (fs::exists(path, ec) && !crt::IsRegularFile(path, &sWhat))
        return refuse(path + " " + sWhat);
    return path;
}

bool FileService::WriteDiskWhole(const char* sName, const void* pData, uint32_t nBytes,
                                 std::string* pWhy) const
{
    if (sName == nullptr || (pData == nullptr && nBytes != 0)) {
        *pWhy = "no file name or no bytes given";
        return false;
    }
    const std::string path = PathForWriting(sName, pWhy);
    return !path.empty() && crt::WriteWholeFile(path, pData, nBytes, pWhy);
}

uint32_t FileService::RemoveDisk(const char* sName) const
{
    if (sName == nullptr)
        return 1;
    const std::string path = ResolveDisk(sName, false);
    std::error_code ec;
    if (!crt::IsRegularFile(path) || !fs::remove(path, ec) || ec)
        return 1;
    return 0;
}

uint32_t FileService::RenameDisk(const char* sFrom, const char* sTo) const
{
    if (sFrom == nullptr || sTo == nullptr)
        return 1;
    const std::string from = ResolveDisk(sFrom, false);
    const std::string to = ResolveDisk(sTo, true);
    if (!crt::IsRegularFile(from) || to.empty())
        return 1;
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? 1 : 0;
}

CFolderEntry* FileService::ListFolder(const char* sFolder) const
{
    if (sFolder == nullptr)
        return nullptr;
    // Entries of the folder in every resource folder; a name seen in an
    // earlier resource folder hides later ones. Name order within a folder.
    std::vector<std::pair<std::string, bool>> entries;
    bool found = false;
    for (const std::string& root : m_ResourceFolders) {
        const std::string dir = Resolve(root, sFolder, false);
        std::error_code ec;
        if (dir.empty() || !fs::is_directory(dir, ec))
            continue;
        found = true;
        std::vector<std::pair<std::string, bool>> here;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            here.emplace_back(it->path().filename().string(), it->is_directory(ec));
        }
        std::sort(here.begin(), here.end());
        for (auto& e : here) {
            const bool seen = std::any_of(entries.begin(), entries.end(), [&](const auto& x) {
                return EqualsNoCase(x.first, e.first);
            });
            if (!seen)
                entries.push_back(e);
        }
    }
    if (!found)
        return nullptr;
    std::string prefix;
    for (const std::string& p : SplitPath(sFolder))
        prefix += p + "/";
    CFolderEntry* head = nullptr;
    CFolderEntry** tail = &head;
    for (const auto& [name, isDir] : entries) {
        auto* e = new CFolderEntry{};
        std::snprintf(e->m_sPath, sizeof(e->m_sPath), "%s%s", prefix.c_str(), name.c_str());
        std::snprintf(e->m_sName, sizeof(e->m_sName), "%s", name.c_str());
        e->m_bDirectory = isDir;
        *tail = e;
        tail = &e->m_pNext;
    }
    return head;
}

void FileService::FreeFolderListing(CFolderEntry* pList)
{
    while (pList != nullptr) {
        CFolderEntry* next = pList->m_pNext;
        delete pList;
        pList = next;
    }
}

// ---- the engine's file calls ----

void Engine::AddResourceFolder(const std::string& sFolder)
{
    m->files.AddResourceFolder(sFolder);
}

void Engine::SetDiskFolder(const std::string& sFolder)
{
    m->files.SetDiskFolder(sFolder);
}

std::string Engine::FindResourceFile(const std::string& sName) const
{
    return m->files.ResolveResource(sName);
}

std::string Engine::WhyNoResourceFile(const std::string& sName) const
{
    return m->files.WhyNoResource(sName);
}

namespace {

// A file that is there but was refused (no regular file, unreadable) is
// named with the reason on the console, where its caller's user looks; a
// missing one is the caller's to mention.
void SayRefused(ConsoleService& console, const char* sCall, const FileService::FileOutcome& o)
{
    if (o.m_Result.m_eStatus != crt::FileStatus::Ok &&
        o.m_Result.m_eStatus != crt::FileStatus::Missing)
        console.PrintF("%s: %s: %s", sCall, o.m_sPath.c_str(), o.m_Result.m_sWhy.c_str());
}

}  // namespace

uint32_t Engine::OpenResource(const char* sName, CEngineStream** ppOut)
{
    FileService::FileOutcome o;
    const uint32_t result = m->files.OpenResource(sName, ppOut, &o);
    SayRefused(m->console, "OpenResource", o);
    return result;
}

uint32_t Engine::UtilityImpl::OpenDiskFile(const char* sName, const char* sMode,
                                           CEngineStream** ppOut)
{
    bool refused = false;
    FileService::FileOutcome o;
    const uint32_t result = m_e.m->files.OpenDisk(sName, sMode, ppOut, &refused, &o);
    if (refused)
        m_e.m->console.PrintF("OpenDiskFile: mode '%s' refused", sMode);
    SayRefused(m_e.m->console, "OpenDiskFile", o);
    return result;
}

uint32_t Engine::UtilityImpl::WriteDiskFile(const char* sName, const void* pData, uint32_t nBytes)
{
    std::string sWhy;
    if (m_e.m->files.WriteDiskWhole(sName, pData, nBytes, &sWhy))
        return 0;
    m_e.m->console.PrintF("WriteDiskFile: %s; the old file is kept", sWhy.c_str());
    return 1;
}

uint32_t Engine::UtilityImpl::RemoveDiskFile(const char* sName)
{
    return m_e.m->files.RemoveDisk(sName);
}

uint32_t Engine::UtilityImpl::RenameDiskFile(const char* sFrom, const char* sTo)
{
    return m_e.m->files.RenameDisk(sFrom, sTo);
}

CFolderEntry* Engine::ListFolder(const char* sFolder)
{
    return m->files.ListFolder(sFolder);
}

void Engine::FreeFolderListing(CFolderEntry* pList)
{
    FileService::FreeFolderListing(pList);
}

}  // namespace engine
