#pragma once
// Small classes of the engine tests' own, described to the engine through
// class records the way a module does: a root class whose record entries
// call its virtual handlers, a probe class that logs every message and runs
// per-test hooks, and a child of the probe that inherits its entries.
#include "engine/Engine.h"
#include "engine/ModuleLoader.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The tests' root class. Its layout matches what the engine expects: the
// table pointer, a chain pointer, then the handle the engine writes.
class BaseClass {
public:
    BaseClass() {}
    virtual ~BaseClass() {}
    virtual uint32_t OnEngineMessage(uint32_t, void*, float) { return 0; }
    virtual uint32_t OnObjectMessage(ObjHandle, uint32_t, MessageHandle) { return 0; }
    void* m_pFirstAggregate;
    ObjHandle m_hObject;
    uint32_t m_dwReserved;
};

namespace enginetest {

class Probe;

struct LoggedMessage {
    ObjHandle m_hObject;  // the object's own handle as the engine gave it (m_hObject)
    uint32_t m_nId;
    float m_fData;
    uintptr_t m_pData;
    bool m_bObjectMessage;
    ObjHandle m_hSender;
};

// What every probe does, set by each test.
struct Hooks {
    std::function<uint32_t(Probe*, uint32_t id, void* pData, float fData)> onEngine;
    std::function<uint32_t(Probe*, ObjHandle sender, uint32_t id, MessageHandle msg)> onObject;
    std::function<void(Probe*)> onDestroy;
};

extern Hooks g_Hooks;
extern EngineServer* g_pEngine;  // the engine of the running test (set by RegisterAll)
extern std::vector<LoggedMessage> g_Log;
extern int g_nDestroyed;

class Probe : public BaseClass {
public:
    Probe()
        : m_nValue(7)
    {
    }
    ~Probe() override;
    uint32_t OnEngineMessage(uint32_t id, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t id, MessageHandle hMsg) override;
    int m_nValue;
    int m_nUpdates = 0;
    TrackedRef m_Link{};
    std::vector<std::string> m_Keys;
};

// The records: "BaseClass", "Probe" (parent BaseClass) and "ProbeChild"
// (parent Probe, no entries of its own). Probe declares typed properties:
// "Name" string, "Pos" vector, "Health" real, "Count" long, "Active" bool,
// "Tint" colour, "Facing" rotation, "Label" string.
ClassRecord** Records(int* pCount);
void ResetLog();
// An onEngine hook: the probe saves its value (a dword) and the target of
// its link (WriteObject) in 64 bytes, and loads them back, linking anew.
uint32_t SaveValueAndLink(Probe* p, uint32_t id, void* pData, float fData);
// The first object of the name, 0 for none.
ObjHandle FirstNamed(engine::Engine& eng, const char* sName);
void RegisterAll(engine::Engine& eng);
void ClearRecord(CObjectCreateRecord* r);

// A shell object: a table pointer followed by the hooks, as modules build it.
struct FakeShell {
    void* m_pTable = nullptr;
    ServerShellHooks m_Hooks{};
    CServerShellZr* AsShell() { return reinterpret_cast<CServerShellZr*>(this); }
};

// A folder of the temporary folder named for the test and this process
// (test processes run side by side, also from other builds): made empty,
// and removed when the process ends.
std::filesystem::path TempFolder(const std::string& sName);

}  // namespace enginetest
