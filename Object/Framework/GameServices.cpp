#include "Framework/GameServices.h"

#include "Module/EngineInterface.h"

#include <limits>

int32_t g_bSubtitles = 0;

namespace {

// The answers of a module that runs without a shell (tests of single
// objects, and the moments before the shell exists and after it went).
class CNoShellServices final : public IGameServices {
public:
    float GetMoveSpeedFactor() const override { return 1.0f; }
    float GetHealthCap() override { return std::numeric_limits<float>::infinity(); }
    float GetKesmirCap() override { return std::numeric_limits<float>::infinity(); }
    bool IsSinglePlayer() const override { return true; }
    uint32_t TakeNextClientFxId() override { return 0; }
    void WriteTableString(MessageHandle hWrite, const char* sText) override
    {
        if (g_pEngine)
            g_pEngine->WriteString(hWrite, sText ? sText : "");
    }
    int FindUniqueString(const char*) const override { return -1; }
    int AddUniqueString(const char*) override { return -1; }
    ClientHandle FindClientOfPlayer(ObjHandle) const override { return 0; }
};

CNoShellServices s_NoShellServices;
IGameServices* s_pGameServices = nullptr;

}  // namespace

IGameServices& GameServices()
{
    return s_pGameServices ? *s_pGameServices : s_NoShellServices;
}

void SetGameServices(IGameServices* pServices)
{
    s_pGameServices = pServices;
}

void ClearGameServices(const IGameServices* pServices)
{
    if (s_pGameServices == pServices)
        s_pGameServices = nullptr;
}

bool HasGameServices()
{
    return s_pGameServices != nullptr;
}
