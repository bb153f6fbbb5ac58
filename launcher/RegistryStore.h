#pragma once
// The launcher's settings store and the reader of the engine's "autoexec.cfg".
//
// The store keeps named values of two types, 32-bit numbers and strings,
// under a key path (company, product, version and an optional sub-key). Each
// key path is one file under the user's configuration folder
// ($XDG_CONFIG_HOME, else $HOME/.config; with neither set the store does not
// open): the folders of the key path with the file "values" in the last one. The file holds one value a line,
//
//     dword <name>=<decimal value>
//     string <name>=<text>
//
// where "\" in a name or text is written "\\", a line break "\n", a
// carriage return "\r" and "=" "\=". Lines may end with CR LF (a file
// edited on another system); the carriage return is not part of the line. A
// line that does not read is refused
// (named on standard error) and written back unchanged, so nothing is lost.
// Every write changes only its own value: under an exclusive lock of the key's
// folder (flock, tried every few milliseconds for at most kStoreLockWaitMs;
// after one wait of a run ran out, tried once) it reads the file again,
// sets the value and writes the file through a temporary file beside it that
// is renamed over the old one (crt::WriteWholeFile; a "values" that is a
// symbolic link, as dotfile managers make it, stays a link and the file it
// names gets the values). So two launchers sharing a store keep each
// other's values, and a save cut short leaves the old file whole. A value
// that counts or remembers across launchers is changed from what the file
// holds at that moment, under the same lock (ChangeDword, ChangeDwords). A
// save that fails is said once per store, in a box and on standard error,
// with the file and the system's reason (string 94), after the lock is
// released. A write past the file-size limit fails like one on a full disk
// (SIGXFSZ is ignored); the temporary file goes on every failure.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The largest values file the store reads: its values are a few short
// numbers and texts (the longest, the custom archive list, 2,047
// characters).
constexpr std::size_t kStoreMaxFileBytes = 1 << 20;
// The largest "autoexec.cfg" read (the engine's console variables, a few
// kilobytes).
constexpr std::size_t kAutoexecMaxFileBytes = 1 << 20;

// How long a save waits for another process's save of the same key. A save
// holds the lock for one read and one write (with fsync) of a file of a few
// hundred bytes: milliseconds, some tens on a slow disk. A handful of
// launchers saving at once each wait for the others' saves, well under a
// second; the limit is there for a lock that is never released (a process
// stopped while it held it).
constexpr int kStoreLockWaitMs = 10000;

class CRegistryStore {
public:
    enum class ValueType { Dword, String };
    struct Value {
        ValueType type = ValueType::Dword;
        uint32_t nDword = 0;
        std::string strText;
    };
    using ValueMap = std::map<std::string, Value>;

    CRegistryStore() = default;
    ~CRegistryStore() { Close(); }
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    // Opens (creating what is missing) the key path company/product/version
    // and the sub-key when one is given, under `root` (empty: the user's
    // configuration folder) and, when given, the software folder `software`
    // below it. Fails when a folder or the file cannot be created or read.
    bool Open(const std::string& company, const std::string& product, const std::string& version,
              const char* subKey = nullptr, const std::string& root = std::string(),
              const char* software = nullptr);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // The stored 32-bit value, else the default (closed store, no name,
    // missing value, a value of the other type).
    uint32_t GetDword(const char* name, uint32_t def) const;
    bool SetDword(const char* name, uint32_t value);
    // Stores change(the value the file holds now: def when it is missing or
    // a string) under the store's lock, so that launchers running together
    // keep each other's changes; *result, when given, receives the value
    // written.
    bool ChangeDword(const char* name, uint32_t def,
                     const std::function<uint32_t(uint32_t)>& change, uint32_t* result = nullptr);
    // Several such changes in one save (one lock, one read, one write): all
    // are stored or none; each nResult receives the value written.
    struct DwordChange {
        const char* szName = nullptr;
        uint32_t nDefault = 0;
        std::function<uint32_t(uint32_t)> change;
        uint32_t nResult = 0;
    };
    bool ChangeDwords(std::vector<DwordChange>& changes);
    // When the store is open, name and buffer are given, the size is above 0
    // and a string value of at most `*size` characters is stored: the buffer
    // holds it, `*size` its length, and the result is the buffer. Otherwise
    // the buffer holds the default and `*size` its length (the result is the
    // buffer), or, without a default, `*size` is 0 and the result is null.
    const std::string* GetString(const char* name, std::string* buffer, std::size_t* size,
                                 const char* def) const;
    bool SetString(const char* name, const char* text);

    // The file that holds the values of the open key.
    const std::string& FilePath() const { return m_strFile; }
    // Why the last Open failed (a path and the system's reason).
    const std::string& LastError() const { return m_strError; }
    // Why the last save failed ("<path>: <reason>"), empty when none did.
    const std::string& LastSaveError() const { return m_strSaveError; }
    // How long a save waits for the lock (kStoreLockWaitMs unless changed).
    void SetLockWaitMs(int ms) { m_nLockWaitMs = ms; }

    // The store's file form: parsing keeps every value of the text (a later
    // line of one name wins) and the lines that do not read, which `refused`
    // receives with their line numbers; Format writes them back after the
    // values.
    static void Parse(std::string_view text, ValueMap& values,
                      std::vector<std::pair<int, std::string>>& refused);
    static std::string Format(const ValueMap& values,
                              const std::vector<std::pair<int, std::string>>& refused);

    // The user's configuration folder: $XDG_CONFIG_HOME (an absolute path),
    // else $HOME/.config; empty when neither is set (then Open fails and
    // says so, writing nothing).
    static std::string UserConfigFolder();

private:
    // Applies change to the values the file holds now and writes them, under
    // the lock, taking the file's other values; the old values stay when
    // that fails, which is said (SaveFailed) after the lock is released.
    bool Update(const std::function<void(ValueMap&)>& change);
    bool UpdateLocked(const std::function<void(ValueMap&)>& change, std::string& why);
    bool Put(const char* name, Value value);
    // Notes why Open failed ("<path>: <reason>") -> false.
    bool Fail(const std::string& why);
    // Notes why a save failed and says so the first time -> false.
    bool SaveFailed(const std::string& why);
    // Reads the values file (at most kStoreMaxFileBytes) into values and
    // refused: Missing when there is none (nothing read), Failed
    // ("<path>: <reason>" in why; a file that is no regular file is named
    // with what it is).
    enum class FileRead { Read, Missing, Failed };
    static FileRead ReadFile(const std::string& file, ValueMap& values,
                             std::vector<std::pair<int, std::string>>& refused, std::string* why);

    bool m_bOpen = false;
    std::string m_szProduct;
    std::string m_szSubKey;
    std::string m_strFolder;
    std::string m_strFile;
    ValueMap m_Values;
    std::vector<std::pair<int, std::string>> m_Refused;
    std::string m_strError;
    std::string m_strSaveError;
    bool m_bSaveFailureShown = false;
    // A wait for the lock ran out in this run: later saves try it once.
    bool m_bLockGaveUp = false;
    int m_nLockWaitMs = kStoreLockWaitMs;
};

// The launcher's store (made and opened at start-up).
extern CRegistryStore* g_pRegistry;

// "autoexec.cfg", the engine's console configuration file, read with the
// engine's line rules: a line that begins with a double quote is looked at
// from its second character; a key matches the line's beginning over the
// key's own length without regard to case; double quotes and spaces after it
// are skipped; trailing double quotes and line ends are cut off the value,
// never its first character. Gives the value, or false when the key does not
// match.
bool MatchAutoexecKey(std::string_view line, std::string_view key, std::string& value);

// The longest value an "autoexec.cfg" number holds; a longer one is refused.
constexpr std::size_t kAutoexecValueMax = 63;

// The values of "UpdateRate" and "NumRuns" read from the text of
// "autoexec.cfg" ("10" and "0" when a key is missing), stopping after the line
// on which both were seen. A value longer than kAutoexecValueMax is not
// taken; `tooLong` receives the names of such keys.
void ReadAutoexecValues(std::string_view text, std::string& updateRate, std::string& numRuns,
                        std::vector<std::string>* tooLong = nullptr);

// The integer value of a text as the C runtime's atoi reads it (leading
// spaces, a sign, digits), held to the range of a signed 32-bit number.
int32_t AutoexecInt(std::string_view text);

// The network update rate and the engine's run count from "autoexec.cfg".
extern int32_t g_nUpdateRate;
extern int32_t g_nNumRuns;

// Reads "UpdateRate" and "NumRuns" of the file into g_nUpdateRate (5 when 0
// or below) and g_nNumRuns; false, with the globals unchanged, when the file
// is missing or cannot be read. A value that is too long is named through the
// launcher's message service and not taken.
bool ReadAutoexecSettings(const std::string& fileName);
