#pragma once
// CGameButeMgr: the base of the module's attribute-file managers: a file
// name and the attributes read from that file in the engine's resources.
#include <ButeMgr.h>
#include <mfc/CString.h>

class CGameButeMgr {
public:
    CGameButeMgr();
    virtual ~CGameButeMgr() = default;
    CGameButeMgr(const CGameButeMgr&) = delete;
    CGameButeMgr& operator=(const CGameButeMgr&) = delete;

    virtual bool Init(const char* sFileName) = 0;

    // Reads the named resource file into m_Butes -> false without an engine
    // or a name, when the file is missing or larger than kMaxButeFileBytes,
    // or when it does not parse.
    bool Parse(const char* sFileName);

    static constexpr uint32_t kMaxButeFileBytes = 4u << 20;

    CString m_sFileName;
    ButeMgr m_Butes;
};

// The error report of attribute-file managers: the parser's text on the
// engine console when the console variable "DebugLevel" is above 0.
void PrintButeError(const char* sText);
