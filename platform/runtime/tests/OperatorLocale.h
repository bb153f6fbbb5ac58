#pragma once
// For the tests of what a program reads and writes under the locale of an
// operator's desktop: "de_DE.UTF-8" (a decimal comma) or "tr_TR.UTF-8" (a
// decimal comma, and 'i' and 'I' are no case pair). The machine may have
// neither, so localedef makes each once into KESMIR_TEST_LOCALE_DIR (the
// build folder's, kept for the next test), found through LOCPATH. It needs the
// locales' sources (the Debian package locales); a test whose locale cannot be
// made is skipped with the reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef KESMIR_TEST_LOCALE_DIR
#error "KESMIR_TEST_LOCALE_DIR names the folder the test locales are made in"
#endif

namespace crt_testing {

// The folder of the made locales, for LOCPATH.
inline std::string TestLocaleFolder()
{
    return KESMIR_TEST_LOCALE_DIR;
}

// Makes the locale `sName` ("tr_TR.UTF-8") in the folder unless it is there
// -> "" when it is there, else why it could not be made.
inline std::string MakeTestLocale(const std::string& sName)
{
    namespace fs = std::filesystem;
    const fs::path folder = TestLocaleFolder();
    const fs::path made = folder / sName;
    std::error_code ec;
    if (fs::exists(made / "LC_CTYPE", ec))
        return "";
    const std::size_t nDot = sName.find('.');
    if (nDot == std::string::npos)
        return "the locale " + sName + " names no character set";
    if (!fs::exists("/usr/share/i18n/locales/" + sName.substr(0, nDot), ec))
        return "the locales' sources are missing (Debian package locales)";
    fs::create_directories(folder, ec);
    // Made under a name of this process's own, then renamed whole, so that
    // tests running at once never see half a locale.
    const fs::path part = folder / (sName + ".part" + std::to_string(::getpid()));
    fs::remove_all(part, ec);
    const std::string make = "localedef -i '" + sName.substr(0, nDot) + "' -f '" +
                             sName.substr(nDot + 1) + "' '" + part.string() + "' > /dev/null 2>&1";
    const int nStatus = std::system(make.c_str());
    if (!fs::exists(part / "LC_CTYPE", ec)) {
        fs::remove_all(part, ec);
        return "localedef could not make " + sName + " (status " + std::to_string(nStatus) + ")";
    }
    fs::rename(part, made, ec);
    fs::remove_all(part, ec);  // another test made it first
    return fs::exists(made / "LC_CTYPE", ec) ? "" : "the made locale " + sName + " is missing";
}

// The locale `sName` for the whole process (LC_ALL, as a Qt program sets it
// from its environment) while it lives; the C locale after.
class OperatorLocale {
public:
    explicit OperatorLocale(const std::string& sName)
    {
        m_sWhy = MakeTestLocale(sName);
        if (!m_sWhy.empty())
            return;
        ::setenv("LOCPATH", TestLocaleFolder().c_str(), 1);
        if (std::setlocale(LC_ALL, sName.c_str()) == nullptr)
            m_sWhy = "setlocale refused the made locale " + sName;
    }
    ~OperatorLocale()
    {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    OperatorLocale(const OperatorLocale&) = delete;
    OperatorLocale& operator=(const OperatorLocale&) = delete;

    bool IsSet() const { return m_sWhy.empty(); }
    // Why the locale is not set ("" when it is).
    const std::string& Why() const { return m_sWhy; }

private:
    std::string m_sWhy;
};

// The locales of the operators' desktops the tests run under.
inline const char* const kOperatorLocales[] = {"de_DE.UTF-8", "tr_TR.UTF-8"};

// Desktops whose codeset is one of 8 bits: the system's texts (the C
// library's reasons, names typed there) are in it, not in UTF-8.
inline const char* const kEightBitLocales[] = {"uk_UA.KOI8-U", "tr_TR.ISO-8859-9",
                                               "de_DE.ISO-8859-1"};

// Runs `check` under each of those locales in turn -> why one could not be
// set ("" when `check` ran under every one).
template <class Check>
std::string UnderEveryOperatorLocale(Check check)
{
    for (const char* sLocale : kOperatorLocales) {
        SCOPED_TRACE(sLocale);
        const OperatorLocale locale(sLocale);
        if (!locale.IsSet())
            return locale.Why();
        check();
    }
    return "";
}

// Runs `check(item)` for each of `items` under the locale its `sLocale`
// names -> why one could not be set ("" when every one was); the items of
// the locales that could be set run all the same.
template <class Items, class Check>
std::string UnderEachItemsLocale(const Items& items, Check check)
{
    std::string sWhy;
    for (const auto& item : items) {
        SCOPED_TRACE(item.sLocale);
        const OperatorLocale locale(item.sLocale);
        if (!locale.IsSet()) {
            sWhy = locale.Why();
            continue;
        }
        check(item);
    }
    return sWhy;
}

}  // namespace crt_testing
