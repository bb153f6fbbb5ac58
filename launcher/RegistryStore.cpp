#include "RegistryStore.h"

#include "LauncherPaths.h"
#include "LauncherStrings.h"
#include "runtime/FileSizeSignal.h"
#include "runtime/RegularFile.h"
#include "runtime/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CRegistryStore* g_pRegistry = nullptr;
int32_t g_nUpdateRate = 5;
int32_t g_nNumRuns = 0;

namespace {

const char kValuesFile[] = "values";

void Escape(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '=': out += "\\="; break;
        default: out += c;
        }
    }
}

// Reads an escaped text from `pos` up to an unescaped `stop` (or the end when
// stop is 0); false on a broken escape or when `stop` never comes.
bool Unescape(std::string_view line, std::size_t& pos, char stop, std::string& out)
{
    while (pos < line.size()) {
        char c = line[pos++];
        if (stop != 0 && c == stop)
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        switch (line[pos++]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '=': out += '='; break;
        default: return false;
        }
    }
    return stop == 0;
}

bool ParseLine(std::string_view line, std::string& name, CRegistryStore::Value& value)
{
    std::size_t pos;
    if (line.substr(0, 6) == "dword ") {
        value.type = CRegistryStore::ValueType::Dword;
        pos = 6;
    } else if (line.substr(0, 7) == "string ") {
        value.type = CRegistryStore::ValueType::String;
        pos = 7;
    } else {
        return false;
    }
    std::string text;
    if (!Unescape(line, pos, '=', name) || name.empty() || !Unescape(line, pos, 0, text))
        return false;
    if (value.type == CRegistryStore::ValueType::String) {
        value.strText = std::move(text);
        return true;
    }
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    if (n > std::numeric_limits<uint32_t>::max())
        return false;
    value.nDword = static_cast<uint32_t>(n);
    return true;
}

// Makes the folder unless there is one -> empty, else "<path>: <why not>"
// (a file in its place is named with what it is).
std::string MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return std::string();
    if (errno != EEXIST)
        return path + ": " + std::strerror(errno);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return path + ": is " + crt::FileKindName(st.st_mode) + ", not a folder";
    return std::string();
}

// Writes the text as the whole file (crt::WriteWholeFile); false with
// "<path>: <the system's reason>" in `why` when that fails (the old file
// then stays as it was).
bool WriteWhole(const std::string& path, const std::string& text, std::string& why)
{
    return crt::WriteWholeFile(path, text.data(), text.size(), &why, crt::SystemWholeFileCalls(),
                               0600);
}

// An exclusive lock of a folder (flock), tried without blocking every few
// milliseconds for at most limitMs (0: one try); released when it goes.
// Error() says why it was not taken, GaveUp() whether that was the wait.
class CFolderLock {
public:
    CFolderLock(const std::string& folder, int limitMs)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0) {
            m_strError = folder + ": " + std::strerror(errno);
            return;
        }
        // A poll, not a blocking lock: no signal or timer is needed to end
        // the wait, and nothing else of the program is touched. The steps
        // grow from 1 ms to 10 ms: a save holds the lock for milliseconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        auto step = std::chrono::milliseconds(1);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_bLocked = true;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                m_strError = folder + ": " + std::strerror(errno);
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) {
                m_bGaveUp = true;
                m_strError = folder + ": another program ";
                if (limitMs > 0)
                    m_strError += "held the settings' lock for " + std::to_string(limitMs) + " ms";
                else
                    m_strError += "holds the settings' lock";
                return;
            }
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(step, end - now));
            step = std::min(step * 2, std::chrono::milliseconds(10));
        }
    }
    ~CFolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // also releases the lock
    }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;
    bool Locked() const { return m_bLocked; }
    bool GaveUp() const { return m_bGaveUp; }
    const std::string& Error() const { return m_strError; }

private:
    int m_fd;
    bool m_bLocked = false;
    bool m_bGaveUp = false;
    std::string m_strError;
};

}  // namespace

void CRegistryStore::Parse(std::string_view text, ValueMap& values,
                           std::vector<std::pair<int, std::string>>& refused)
{
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // A file edited elsewhere may end its lines with CR LF; a carriage
        // return of a value is always written escaped ("\\r"). Every
        // carriage return at a line's end goes: a refused line kept with one
        // would be written back as a CR LF ending and lost at the next read.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        std::string name;
        Value value;
        if (ParseLine(line, name, value))
            values[name] = std::move(value);
        else
            refused.emplace_back(lineNumber, std::string(line));
    }
}

std::string CRegistryStore::Format(const ValueMap& values,
                                   const std::vector<std::pair<int, std::string>>& refused)
{
    std::string out;
    for (const auto& [name, value] : values) {
        out += value.type == ValueType::Dword ? "dword " : "string ";
        Escape(out, name);
        out += '=';
        if (value.type == ValueType::Dword)
            out += std::to_string(value.nDword);
        else
            Escape(out, value.strText);
        out += '\n';
    }
    for (const auto& line : refused) {
        out += line.second;
        out += '\n';
    }
    return out;
}

std::string CRegistryStore::UserConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/')
        return xdg;
    // Without a home folder there is no place for the settings: "/.config"
    // would put them at the root of the file system.
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return std::string();
    return std::string(home) + "/.config";
}

bool CRegistryStore::Open(const std::string& company, const std::string& product,
                          const std::string& version, const char* subKey, const std::string& root,
                          const char* software)
{
    Close();
    // A write past the file-size limit then fails with EFBIG, said like a
    // full disk, instead of ending the program without a word.
    crt::FailWritesPastFileSizeLimit();
    m_szProduct = product;
    m_szSubKey = subKey != nullptr ? subKey : "";
    std::vector<std::string> keys;
    if (software != nullptr)
        keys.push_back(software);
    keys.insert(keys.end(), {company, product, version});
    if (!m_szSubKey.empty())
        keys.push_back(m_szSubKey);

    m_strError.clear();
    std::string folder = root.empty() ? UserConfigFolder() : root;
    if (folder.empty()) {
        m_strError = "There is no folder for them: they go to $XDG_CONFIG_HOME (an absolute path), "
                     "else $HOME/.config, and neither is set.";
        return false;
    }
    std::string parent;
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        // The configuration folder itself may be missing too.
        if (i == folder.size() || (folder[i] == '/' && i > 0)) {
            parent = folder.substr(0, i);
            if (const std::string why = MakeFolder(parent); !why.empty())
                return Fail(why);
        }
    }
    for (const std::string& key : keys) {
        // A key name is one folder: no separators, no "." or "..".
        if (key.empty() || key == "." || key == ".." || key.find('/') != std::string::npos) {
            m_strError = "\"" + key + "\" is not a key name.";
            return false;
        }
        folder += "/" + key;
        if (const std::string why = MakeFolder(folder); !why.empty())
            return Fail(why);
    }

    ValueMap values;
    std::vector<std::pair<int, std::string>> refused;
    const std::string file = folder + "/" + kValuesFile;
    std::string why;
    switch (ReadFile(file, values, refused, &why)) {
    case FileRead::Read:
        for (const auto& line : refused)
            std::fprintf(stderr, "Kesmir: %s:%d: a line that does not read was kept as it is\n",
                         file.c_str(), line.first);
        break;
    case FileRead::Missing: {
        // Made under the folder's lock, and only when it is still missing
        // there: another launcher may have made and saved it meanwhile, and
        // an empty file renamed over that one would lose its save.
        const CFolderLock lock(folder, m_nLockWaitMs);
        if (!lock.Locked())
            return Fail(lock.Error());
        refused.clear();
        switch (ReadFile(file, values, refused, &why)) {
        case FileRead::Read: break;
        case FileRead::Missing:
            if (!WriteWhole(file, std::string(), why))
                return Fail(why);
            break;
        case FileRead::Failed: return Fail(why);
        }
        break;
    }
    case FileRead::Failed: m_strError = why + "."; return false;
    }
    m_strFolder = folder;
    m_strFile = file;
    m_Values = std::move(values);
    m_Refused = std::move(refused);
    m_bOpen = true;
    return true;
}

void CRegistryStore::Close()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    m_Values.clear();
    m_Refused.clear();
}

bool CRegistryStore::Fail(const std::string& why)
{
    m_strError = why + ".";
    return false;
}

CRegistryStore::FileRead CRegistryStore::ReadFile(const std::string& file, ValueMap& values,
                                                  std::vector<std::pair<int, std::string>>& refused,
                                                  std::string* why)
{
    // Looked at before it is read: a named pipe, a device or a folder in
    // the file's place is refused with what it is.
    std::string text;
    const crt::FileResult read = crt::ReadRegularFile(file, kStoreMaxFileBytes, &text);
    if (read.m_eStatus == crt::FileStatus::Missing)
        return FileRead::Missing;
    if (!read.Ok()) {
        if (why != nullptr)
            *why = file + ": " + read.m_sWhy;
        return FileRead::Failed;
    }
    Parse(text, values, refused);
    return FileRead::Read;
}

uint32_t CRegistryStore::GetDword(const char* name, uint32_t def) const
{
    if (!m_bOpen || name == nullptr)
        return def;
    const auto it = m_Values.find(name);
    if (it == m_Values.end() || it->second.type != ValueType::Dword)
        return def;
    return it->second.nDword;
}

bool CRegistryStore::Update(const std::function<void(ValueMap&)>& change)
{
    if (!m_bOpen)
        return false;
    std::string why;
    // The failure is said once the lock is released: a box waits for the
    // player, and other launchers' saves must not wait for it.
    if (!UpdateLocked(change, why))
        return SaveFailed(why);
    return true;
}

bool CRegistryStore::UpdateLocked(const std::function<void(ValueMap&)>& change, std::string& why)
{
    // Once a wait of this run ran out, later saves try the lock once: a
    // lock held that long is not let go in the next moments, and the exit
    // must not wait again for each of its saves.
    const CFolderLock lock(m_strFolder, m_bLockGaveUp ? 0 : m_nLockWaitMs);
    if (!lock.Locked()) {
        m_bLockGaveUp = m_bLockGaveUp || lock.GaveUp();
        why = lock.Error();
        return false;
    }
    // The file as it is now: another launcher may have saved since we read it.
    ValueMap values;
    std::vector<std::pair<int, std::string>> refused;
    const FileRead read = ReadFile(m_strFile, values, refused, &why);
    if (read == FileRead::Missing) {
        // The file went: what this store holds is written again.
        values = m_Values;
        refused = m_Refused;
    } else if (read != FileRead::Read) {
        return false;
    }
    change(values);
    if (!WriteWhole(m_strFile, Format(values, refused), why))
        return false;  // the file keeps the old values; so does the store
    m_Values = std::move(values);
    m_Refused = std::move(refused);
    return true;
}

bool CRegistryStore::Put(const char* name, Value value)
{
    if (name == nullptr || *name == '\0')
        return false;
    return Update([&](ValueMap& values) { values[name] = std::move(value); });
}

bool CRegistryStore::ChangeDword(const char* name, uint32_t def,
                                 const std::function<uint32_t(uint32_t)>& change, uint32_t* result)
{
    std::vector<DwordChange> changes = {{name, def, change}};
    const bool saved = ChangeDwords(changes);
    if (saved && result != nullptr)
        *result = changes.front().nResult;
    return saved;
}

bool CRegistryStore::ChangeDwords(std::vector<DwordChange>& changes)
{
    for (const DwordChange& c : changes)
        if (c.szName == nullptr || *c.szName == '\0' || !c.change)
            return false;
    return Update([&changes](ValueMap& values) {
        for (DwordChange& c : changes) {
            const auto stored = values.find(c.szName);
            const uint32_t now = stored != values.end() && stored->second.type == ValueType::Dword
                                     ? stored->second.nDword
                                     : c.nDefault;
            Value v;
            v.type = ValueType::Dword;
            v.nDword = c.change(now);
            c.nResult = v.nDword;
            values[c.szName] = std::move(v);
        }
    });
}

bool CRegistryStore::SaveFailed(const std::string& why)
{
    m_strSaveError = why;
    if (!m_bSaveFailureShown) {
        // Once per store (the launcher opens one a run): the first failed
        // save names the file and the system's reason.
        m_bSaveFailureShown = true;
        ShowNoticeMessage(LoadLauncherString(IDS_SETTING_NOT_SAVED) + "  " + why + ".",
                          kMbOk | kMbIconError);
    }
    return false;
}

bool CRegistryStore::SetDword(const char* name, uint32_t value)
{
    Value v;
    v.type = ValueType::Dword;
    v.nDword = value;
    return Put(name, std::move(v));
}

const std::string* CRegistryStore::GetString(const char* name, std::string* buffer,
                                             std::size_t* size, const char* def) const
{
    if (buffer == nullptr || size == nullptr)
        return nullptr;
    if (m_bOpen && name != nullptr && *size > 0) {
        const auto it = m_Values.find(name);
        if (it != m_Values.end() && it->second.type == ValueType::String &&
            it->second.strText.size() <= *size) {
            *buffer = it->second.strText;
            *size = buffer->size();
            return buffer;
        }
    }
    if (def == nullptr) {
        buffer->clear();
        *size = 0;
        return nullptr;
    }
    *buffer = def;
    *size = buffer->size();
    return buffer;
}

bool CRegistryStore::SetString(const char* name, const char* text)
{
    if (text == nullptr)
        return false;
    Value v;
    v.type = ValueType::String;
    v.strText = text;
    return Put(name, std::move(v));
}

bool MatchAutoexecKey(std::string_view line, std::string_view key, std::string& value)
{
    if (!line.empty() && line.front() == '"')
        line.remove_prefix(1);
    if (key.empty() || line.size() < key.size() ||
        !launcher::EqualNoCase(line.substr(0, key.size()), key))
        return false;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == '"' || line.front() == ' '))
        line.remove_prefix(1);
    while (line.size() > 1 && (line.back() == '"' || line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    value.assign(line);
    return true;
}

void ReadAutoexecValues(std::string_view text, std::string& updateRate, std::string& numRuns,
                        std::vector<std::string>* tooLong)
{
    updateRate = "10";
    numRuns = "0";
    bool sawRate = false;
    bool sawRuns = false;
    std::size_t pos = 0;
    while (pos < text.size() && !(sawRate && sawRuns)) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        std::string value;
        const char* key = nullptr;
        std::string* target = nullptr;
        if (MatchAutoexecKey(line, "UpdateRate", value)) {
            key = "UpdateRate";
            target = &updateRate;
            sawRate = true;
        } else if (MatchAutoexecKey(line, "NumRuns", value)) {
            key = "NumRuns";
            target = &numRuns;
            sawRuns = true;
        } else {
            continue;
        }
        if (value.size() > kAutoexecValueMax) {
            if (tooLong != nullptr)
                tooLong->push_back(key);
            continue;
        }
        *target = std::move(value);
    }
}

int32_t AutoexecInt(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    int64_t n = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        n = n * 10 + (text[pos] - '0');
        if (n > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            n = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int32_t>::max())
        n = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

bool ReadAutoexecSettings(const std::string& fileName)
{
    std::string text;
    const crt::FileResult read = crt::ReadRegularFile(fileName, kAutoexecMaxFileBytes, &text);
    if (!read.Ok()) {
        // A missing file is no error; one that is there but cannot be taken
        // is named with its reason.
        if (read.m_eStatus != crt::FileStatus::Missing)
            ShowNoticeMessage("\"autoexec.cfg\" was not read: " + fileName + ": " + read.m_sWhy +
                                  ".",
                              kMbOk | kMbIconWarning);
        return false;
    }
    std::string rate;
    std::string runs;
    std::vector<std::string> tooLong;
    ReadAutoexecValues(text, rate, runs, &tooLong);
    for (const std::string& key : tooLong)
        ShowMessageText(nullptr,
                        "The value of \"" + key + "\" in \"autoexec.cfg\" is longer than " +
                            std::to_string(kAutoexecValueMax) + " bytes and was not taken.",
                        g_strCaption, kMbOk | kMbIconWarning);
    g_nNumRuns = AutoexecInt(runs);
    g_nUpdateRate = AutoexecInt(rate);
    if (g_nUpdateRate <= 0)
        g_nUpdateRate = 5;
    return true;
}
