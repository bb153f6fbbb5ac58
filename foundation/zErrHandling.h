#pragma once
// Error model of the z containers.
//
// Every container is bound to the static error descriptor of its kind
// (zErrClass) and reports each error through it: the descriptor puts its
// prefix in front of the message and hands text and code to its handler.
// The only handler the system installs is DefaultErrorHandler, which ends
// the process with exit status 1, so a failed container operation never
// returns to its caller in practice; the failure results the operations
// specify (null, 0, the default element) are what they return should a
// handler ever return.
//
// Error codes are errno values: ZERR_NOMEM 12, ZERR_INVAL 22, ZERR_RANGE 34.
//
// Single-threaded: the caller address, the quiet flag and the descriptors
// are process-wide and unguarded.
#include <cstdint>

constexpr int ZERR_NOMEM = 12;
constexpr int ZERR_INVAL = 22;
constexpr int ZERR_RANGE = 34;

// Indices of the standard message table.
enum zErrMsg {
    ZMSG_INVALID = 0,  // "Data structure is invalid"
    ZMSG_OVERFLOW,     // "Overflow"
    ZMSG_RANGE,        // "Out of range"
    ZMSG_NULLPTR,      // "Null pointer argument"
    ZMSG_EXISTS,       // "Target already exisits"
    ZMSG_BADARG,       // "Bad argument value"
    ZMSG_NOTFOUND,     // "No such file, handle or object"
    ZMSG_NOMEM,        // "Out of memory"
    ZMSG_COUNT
};

// Handler of reported errors: (full message text, error code) -> result.
using zErrHandler = int (*)(const char* text, int code);

// Writes the report line and ends the process with exit status 1. The line
// is composed but neither shown nor logged.
int DefaultErrorHandler(const char* text, int code);

// Composes the line DefaultErrorHandler would end with: text, " - error #",
// the code, " Caller IP = ", the low 16 bits of the recorded caller address
// in four upper-case hex digits, and a line feed. Returns the length of
// the full line (as snprintf).
int zFormatErrorLine(char* buf, int size, const char* text, int code);

class zErrHandling;

// Static error descriptor of one container kind. Constant-initialised, so
// it exists before any container, even one built by a static initialiser.
class zErrClass {
public:
    constexpr explicit zErrClass(const char* prefix)
        : m_pHandler(&DefaultErrorHandler),
          m_pPrefix(prefix)
    {
    }

    // Builds prefix + message (at most 79 characters of the message) and
    // calls the handler; returns what the handler returns.
    int Report(const zErrHandling* pObject, const char* message, int code) const;

    const char* Prefix() const { return m_pPrefix; }
    zErrHandler Handler() const { return m_pHandler; }
    // Installs a handler (null restores the default); returns the old one.
    zErrHandler SetHandler(zErrHandler handler);

private:
    zErrHandler m_pHandler;
    const char* m_pPrefix;
};

// The seven descriptors.
extern zErrClass g_zGlobalErrors;     // "Global Error: "
extern zErrClass g_zDArrayErrors;     // "Dynamic Array: "
extern zErrClass g_zPQueueErrors;     // "zPriorityQueue: "
extern zErrClass g_zDListErrors;      // "zDList: "
extern zErrClass g_zSymTabErrors;     // "zSymTab: "
extern zErrClass g_zBitSetErrors;     // "zBitSet: "
extern zErrClass g_zHashTableErrors;  // "zHashTable: "

// The library's process-wide error record.
struct zErrRecord {
    zErrHandler pHandler = nullptr;  // for zSList, which has no descriptor
    bool bQuiet = false;             // zSList: out of memory sets errno only
    uintptr_t nCallerIP = 0;         // address of the last reporting call
};
zErrRecord& zGetErrRecord();

// Code address of the library call that reported the last error.
uintptr_t GetCallerIP();

// Text of the standard message table.
const char* zStdMessage(zErrMsg index);

// Base of every container.
class zErrHandling {
public:
    explicit zErrHandling(zErrClass* pClass = nullptr)
        : m_pErrClass(pClass ? pClass : &g_zGlobalErrors)
    {
    }
    virtual ~zErrHandling() { m_pErrClass = nullptr; }

    zErrHandling(const zErrHandling&) = default;
    zErrHandling& operator=(const zErrHandling&) = default;

    zErrClass* ErrorClass() const { return m_pErrClass; }

protected:
    // Records the caller and reports through the bound descriptor.
    int Raise(const char* message, int code) const;
    int Raise(zErrMsg message, int code) const;

private:
    zErrClass* m_pErrClass;
};

// Flags of the pointer collections.
constexpr uint16_t ZCOLL_KEEPCONTENTS = 1;  // destructor leaves the nodes alone
constexpr uint16_t ZCOLL_OWNS = 2;          // elements removed by clearing or
                                            // destruction are destroyed and freed
constexpr uint16_t ZCOLL_INVALID = 4;       // construction failed (zDList: no
                                            // current element)

// Destroy function: runs an element's destructor before the collection
// frees its memory (elements of an owning collection come from `new`).
using zDestroyFn = void (*)(void* element);

// Base of the pointer collections.
class zPtrColl {
public:
    zPtrColl(uint16_t flags, zDestroyFn destroy)
        : m_pDestroy(destroy),
          m_nFlags(flags),
          m_nCount(0)
    {
    }
    virtual ~zPtrColl() {}

    int GetCount() const { return m_nCount; }
    uint16_t GetFlags() const { return m_nFlags; }

    // Runs the destroy function (when there is one) and frees the element.
    static void DestroyElement(zDestroyFn destroy, void* element);

protected:
    void DestroyElement(void* element) const { DestroyElement(m_pDestroy, element); }

    zDestroyFn m_pDestroy;
    uint16_t m_nFlags;
    int m_nCount;
};

// Destroy function of typed collections: runs T's destructor.
template <class T>
void zDestroyAs(void* element)
{
    static_cast<T*>(element)->~T();
}
