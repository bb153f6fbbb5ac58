// The front end's reader of the game module's host messages: any bytes, as
// the handler receives them; the stored names and texts keep their bounds.
#include "GameServDlg.h"
#include "tests/BytesMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CGameServDlg dialog(FrontEndServices(), "", "");
    BytesMessage message(std::vector<uint8_t>(pData, pData + nSize));
    dialog.HandleHostMessage(&message);
    const CGameServDlg::SharedState& shared = dialog.Shared();
    for (const PlayerRecord& r : shared.m_Players) {
        if (r.m_sName[sizeof(r.m_sName) - 1] != 0 || std::strlen(r.m_sName) > kMaxPlayerName)
            __builtin_trap();
    }
    for (const std::string& line : shared.m_ConsoleQueue) {
        if (line.size() > 1024)
            __builtin_trap();
    }
    return 0;
}
