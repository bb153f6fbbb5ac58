#pragma once
// Test helper: installs a handler on an error descriptor that records the
// reports and returns, so the failure results of an operation can be seen.
#include <string>
#include <vector>

#include "zErrHandling.h"

struct RecordedError {
    std::string text;
    int code;
};

class ErrorRecorder {
public:
    explicit ErrorRecorder(zErrClass& errClass)
        : m_Class(errClass)
    {
        Reports().clear();
        m_pOld = m_Class.SetHandler(&Record);
    }
    ~ErrorRecorder() { m_Class.SetHandler(m_pOld); }

    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    static std::vector<RecordedError>& Reports()
    {
        static std::vector<RecordedError> s_Reports;
        return s_Reports;
    }

private:
    static int Record(const char* text, int code)
    {
        Reports().push_back({text, code});
        return 0;
    }

    zErrClass& m_Class;
    zErrHandler m_pOld;
};
