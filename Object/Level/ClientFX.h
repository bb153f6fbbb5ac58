#pragma once
// Client effect objects: server objects that exist to carry a visual effect
// to the clients. CMiniClientFX shows a named effect that follows an object
// (talent suppression, pickups, markers); other code makes one with
// CreateMiniClientFX, shows or hides it through its object flags and
// removes it with EngineServer::DeleteObject.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <cstdint>

// Special effect of a mini effect object: string name, dword 3 (flag set)
// or 2, object followed.
constexpr uint8_t SFX_MINICLIENTFX = 25;

class CMiniClientFX : public CQelBase {
public:
    CMiniClientFX();
    ~CMiniClientFX() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // Sends the effect message once and follows the object; nothing when the
    // effect already follows one.
    void Start(ObjHandle hObject, const char* sFxName, int nFlag);

    CILink m_Follow;  // the followed object
};

DECLARE_CLASS_RECORD(CMiniClientFX);

// Spawns a mini effect at the object's position and starts it -> its handle,
// or 0 when the class is unknown or the object cannot be made.
ObjHandle CreateMiniClientFX(ObjHandle hObject, const char* sFxName, int nFlag);
