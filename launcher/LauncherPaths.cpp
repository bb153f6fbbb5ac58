#include "LauncherPaths.h"

#include "runtime/RegularFile.h"
#include "runtime/PlainText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return crt::EqualNoCase(a, b);
}

std::string ToUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = crt::AsciiUpper(c);
    return out;
}

namespace {

// The names of a folder's entries in name order.
std::vector<std::string> SortedNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string MapPath(const std::string& base, std::string_view path)
{
    std::string out = (!path.empty() && path.front() == '/') ? std::string() : base;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find_first_of("\\/", pos);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string name(path.substr(pos, end - pos));
        pos = end + 1;
        if (name.empty() || name == ".")
            continue;
        const std::string folder = out.empty() ? std::string("/") : out;
        std::string chosen = name;
        std::error_code ec;
        if (name != ".." && !fs::exists(fs::path(folder) / name, ec)) {
            for (const std::string& entry : SortedNames(folder)) {
                if (EqualNoCase(entry, name)) {
                    chosen = entry;
                    break;
                }
            }
        }
        if (out.empty() || out.back() != '/')
            out += '/';
        out += chosen;
    }
    return out.empty() ? std::string(".") : out;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFile(const std::string& path)
{
    return !path.empty() && crt::IsRegularFile(path);
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::vector<std::string> ListFiles(const std::string& folder, std::string_view extension,
                                   std::vector<std::string>* leftOut)
{
    std::vector<std::string> files;
    for (const std::string& name : SortedNames(folder)) {
        if (name.size() <= extension.size() ||
            !EqualNoCase(std::string_view(name).substr(name.size() - extension.size()), extension))
            continue;
        const std::string path = folder + "/" + name;
        std::string why;
        if (crt::IsRegularFile(path, &why))
            files.push_back(name);
        else if (leftOut != nullptr)
            leftOut->push_back(path + ": " + why);
    }
    return files;
}

std::vector<std::string> ListFilesNamingOthers(const std::string& folder,
                                               std::string_view extension, const char* note)
{
    std::vector<std::string> leftOut;
    std::vector<std::string> files = ListFiles(folder, extension, &leftOut);
    for (const std::string& entry : leftOut)
        std::fprintf(stderr, "Kesmir: %s; %s\n", entry.c_str(), note);
    return files;
}

}  // namespace launcher

std::string g_strEngineFolder = ".";

std::string EnginePath(std::string_view path)
{
    return launcher::MapPath(g_strEngineFolder, path);
}

bool FileExists(const std::string& path)
{
    return !path.empty() && launcher::IsFile(EnginePath(path));
}

bool FileExistsInFolder(const std::string& folder, const std::string& file)
{
    if (file.empty())
        return false;
    if (folder.empty())
        return FileExists(file);
    std::string joined = folder;
    if (joined.back() == '\\' || joined.back() == '/')
        joined.pop_back();
    return FileExists(joined + "/" + file);
}
