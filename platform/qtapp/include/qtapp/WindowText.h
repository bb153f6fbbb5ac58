#pragma once
// The texts of the programs' models are the system's, in the codeset of the
// process's locale (runtime/PlainText.h); Qt reads every 8-bit text as
// UTF-8 on Linux. A text becomes a window's here, and what a window gives
// back becomes the system's here: a reason of the C library under
// uk_UA.KOI8-U shows as Cyrillic, not as a row of U+FFFD, and a line typed
// there reaches the console and the wire in KOI8-U.
#include "runtime/PlainText.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace qtapp {

// The system's text as a window shows it (a byte its codeset does not read
// shows as U+FFFD).
inline QString WindowText(std::string_view s)
{
    const std::string sUtf8 = crt::SystemTextToUtf8(s);
    return QString::fromUtf8(sUtf8.data(), static_cast<qsizetype>(sUtf8.size()));
}

// A window's text as the system's (a character its codeset has no letter
// for becomes '?').
inline std::string SystemText(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return crt::Utf8ToSystemText(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace qtapp
