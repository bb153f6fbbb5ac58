#pragma once
// Client effect objects: server objects that exist to carry a visual effect
// to the clients. Each sends one special-effect message on itself; the
// engine keeps it with the object and the clients draw the effect.
//
// - CClientFX: a placed effect of a named effect group; it loops or plays
//   once, may wait for "ON", and may hurt what stands in its box once a
//   second.
// - CMiniClientFX: a short-lived effect that follows an object (talent
//   suppression, pickups, markers); other code makes one with
//   CreateMiniClientFX, shows or hides it through its object flags and
//   removes it with EngineServer::DeleteObject; it removes itself when the
//   object it follows goes.
// - CClientTargetObject: a placed marker with a small serial number that
//   beams name as their end point.
// - CClientSFX: a run-time class with nothing of its own.
#include "Framework/ILink.h"
#include "Framework/PtrList.h"
#include "Framework/QelBase.h"
#include "World/DamageTimer.h"

#include <cstdint>

// Special-effect types of these objects.
constexpr uint8_t SFX_CLIENTFX = 1;       // dword id, table string name, dword flags
constexpr uint8_t SFX_CLIENTTARGET = 24;  // word serial
constexpr uint8_t SFX_MINICLIENTFX = 25;  // string name, dword 3 (flag set) or 2, object

// Flags sent with a placed effect.
constexpr uint32_t CLIENTFX_LOOP = 0x1;
constexpr uint32_t CLIENTFX_TRIGGERACTIVATE = 0x2;

constexpr size_t kClientFxNameSize = 64;  // 63 characters and the end

class CClientFX : public CQelBase {
public:
    CClientFX();
    ~CClientFX() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    virtual void ReadProps(CObjectCreateRecord* pRecord);
    virtual void Save(MessageHandle hWrite, uint32_t dwFlags);
    virtual void Load(MessageHandle hRead, uint32_t dwFlags);

    int32_t m_nEffectId;         // from the client-effect counter at the first update
    int32_t m_bTriggerActivate;  // waits for "ON"
    int32_t m_bOn;
    char m_szFxName[kClientFxNameSize];
    uint32_t m_dwFxFlags;  // CLIENTFX_*
    int32_t m_bLoop;
    float m_fDamage;  // sent with OBJMSG_ALTERHEALTH (negative hurts)
    Vector m_vDims;   // half-size of the box
    float m_fDuration;
    int32_t m_bDamageActive;
    DamageTimerList m_DamageTimers;

private:
    void FirstUpdate();
    void OnContact(const CContainerContact* pContact);
    void OnTriggerText(const char* sText);
    // The end update of a non-looping effect after its group's length; a
    // length of 0 or less (an unknown group) ends it at the next frame.
    void ScheduleEnd();
};

class CMiniClientFX : public CQelBase {
public:
    CMiniClientFX();
    ~CMiniClientFX() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // Sends the effect message once and follows the object; nothing when the
    // effect already follows one or has sent its message.
    void Start(ObjHandle hObject, const char* sFxName, int nFlag);

    CILink m_Follow;  // the followed object
    bool m_bStarted = false;
};

// Spawns a mini effect at the object's position and starts it -> its handle,
// or 0 when the class is unknown or the object cannot be made.
ObjHandle CreateMiniClientFX(ObjHandle hObject, const char* sFxName, int nFlag);

class CClientTargetObject : public CQelBase {
public:
    CClientTargetObject();
    ~CClientTargetObject() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // The marker's serial for the object, or 0 when it is not a marker.
    static int32_t SerialOf(ObjHandle hObject);

    int32_t m_nTargetId;  // serial taken at construction
};

class CClientSFX : public CQelBase {
public:
    CClientSFX()
        : CQelBase(OBJTYPE_PLAIN)
    {
    }
};

// The module-wide marker serial (starts at 0, not saved).
extern int32_t s_nNextClientTargetId;
// The live markers, kept by their constructor and destructor; the player
// hands them to the engine when it gathers its client's objects.
extern PtrList<CClientTargetObject*> s_ClientTargets;

DECLARE_CLASS_RECORD(CClientFX);
DECLARE_CLASS_RECORD(CMiniClientFX);
DECLARE_CLASS_RECORD(CClientTargetObject);
DECLARE_CLASS_RECORD(CClientSFX);
