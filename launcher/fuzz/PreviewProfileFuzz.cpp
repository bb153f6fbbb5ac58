// The previews' profile files ("Movies.ini", "Demos.ini") of the game disc:
// any text parses, and the entries kept hold the limits of their fields.
#include "Previews.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool tooLong = false;
    bool leftOut = false;
    bool anySection = false;
    const auto entries =
        CPreviewList::EntriesOf(text, "/disc/Previews/Movies", &tooLong, &leftOut, &anySection);
    for (const PreviewEntry& entry : entries)
        if (entry.m_strName.size() > kPreviewValueMax || entry.m_strFile.size() > kPreviewValueMax)
            std::abort();
    if (!anySection && !entries.empty())
        std::abort();
    return 0;
}
