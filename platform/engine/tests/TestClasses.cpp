#include "TestClasses.h"

#include "engine/TestFolders.h"

#include <cstring>
#include <new>

namespace enginetest {

Hooks g_Hooks;
EngineServer* g_pEngine = nullptr;
std::vector<LoggedMessage> g_Log;
int g_nDestroyed = 0;

Probe::~Probe()
{
    ++g_nDestroyed;
    if (g_Hooks.onDestroy)
        g_Hooks.onDestroy(this);
}

uint32_t Probe::OnEngineMessage(uint32_t id, void* pData, float fData)
{
    g_Log.push_back({m_hObject, id, fData, reinterpret_cast<uintptr_t>(pData), false, 0});
    if (id == ENGMSG_UPDATE)
        ++m_nUpdates;
    if (id == ENGMSG_ANIMKEY)
        m_Keys.push_back(static_cast<const char*>(pData));
    if (id == ENGMSG_PRECREATE && (fData == 1.0f || fData == 2.0f)) {
        // The name reader a module's root class would run.
        auto* rec = static_cast<CObjectCreateRecord*>(pData);
        char name[128];
        if (g_pEngine != nullptr && g_pEngine->ReadPropString("Name", name, sizeof(name)) == 0) {
            std::memcpy(rec->m_sName, name, sizeof(name));
        }
    }
    return g_Hooks.onEngine ? g_Hooks.onEngine(this, id, pData, fData) : 0;
}

uint32_t Probe::OnObjectMessage(ObjHandle hSender, uint32_t id, MessageHandle hMsg)
{
    g_Log.push_back({m_hObject, id, 0.0f, 0, true, hSender});
    return g_Hooks.onObject ? g_Hooks.onObject(this, hSender, id, hMsg) : 1;
}

namespace {

uint32_t BaseEngineMsg(BaseClass* p, uint32_t id, void* pData, float fData)
{
    return p != nullptr ? p->OnEngineMessage(id, pData, fData) : 0;
}
uint32_t BaseObjectMsg(BaseClass* p, ObjHandle hSender, uint32_t id, MessageHandle hMsg)
{
    return p != nullptr ? p->OnObjectMessage(hSender, id, hMsg) : 0;
}
void CreateBase(void* pMemory)
{
    if (pMemory != nullptr)
        new (pMemory) BaseClass();
}
void CreateProbe(void* pMemory)
{
    if (pMemory != nullptr)
        new (pMemory) Probe();
}
void Destroy(BaseClass* p)
{
    if (p != nullptr)
        p->~BaseClass();
}

PropertyEntry s_ProbeProps[] = {
    {"\"__NOPROP__!!\"", PROPTYPE_STRING, {}, 0.0f, "", 0, nullptr},
    {"Name", PROPTYPE_STRING, {}, 0.0f, "noname", 0, nullptr},
    {"Pos", PROPTYPE_VECTOR, {}, 0.0f, "", 0, nullptr},
    {"Health", PROPTYPE_REAL, {}, 100.0f, "", 0, nullptr},
    {"Count", PROPTYPE_LONGINT, {}, 0.0f, "", 0, nullptr},
    {"Active", PROPTYPE_BOOL, {}, 1.0f, "", 0, nullptr},
    {"Tint", PROPTYPE_COLOR, {255, 255, 255}, 0.0f, "", 0, nullptr},
    {"Facing", PROPTYPE_ROTATION, {}, 0.0f, "", 0, nullptr},
    {"Label", PROPTYPE_STRING, {}, 0.0f, "", 0, nullptr},
};

ClassRecord s_Base{"BaseClass",   nullptr, 0,       CreateBase,        Destroy, BaseEngineMsg,
                   BaseObjectMsg, 0,       nullptr, sizeof(BaseClass), {0, 0}};
ClassRecord s_Probe{
    "Probe",          &s_Base,       0,       CreateProbe,
    Destroy,          nullptr,       nullptr, static_cast<int32_t>(std::size(s_ProbeProps) - 1),
    s_ProbeProps + 1, sizeof(Probe), {0, 0}};
ClassRecord s_Child{"ProbeChild",     &s_Probe,      0,       CreateProbe,
                    Destroy,          nullptr,       nullptr, 0,
                    s_ProbeProps + 1, sizeof(Probe), {0, 0}};
ClassRecord* s_Records[] = {&s_Child, &s_Probe, &s_Base};

}  // namespace

ClassRecord** Records(int* pCount)
{
    *pCount = static_cast<int>(std::size(s_Records));
    return s_Records;
}

void ResetLog()
{
    g_Hooks = Hooks{};
    g_Log.clear();
    g_nDestroyed = 0;
}

void RegisterAll(engine::Engine& eng)
{
    g_pEngine = &eng;
    int n = 0;
    ClassRecord** r = Records(&n);
    eng.RegisterClasses(r, n);
}

void ClearRecord(CObjectCreateRecord* r)
{
    *r = CObjectCreateRecord{};
    r->m_dwReserved = 1;
    r->m_vScale = {1, 1, 1};
    r->m_rRotation = Rotation{};
}

std::filesystem::path TempFolder(const std::string& sName)
{
    return engine::ProcessTempFolder(sName);
}

uint32_t SaveValueAndLink(Probe* p, uint32_t id, void* pData, float)
{
    const MessageHandle msg = EngineDataToHandle(pData);
    if (id == ENGMSG_SAVESIZE)
        return 64;
    if (id == ENGMSG_SAVE) {
        g_pEngine->WriteDWord(msg, static_cast<uint32_t>(p->m_nValue));
        g_pEngine->WriteObject(msg, p->m_Link.m_hTarget);
    }
    if (id == ENGMSG_LOAD) {
        p->m_nValue = static_cast<int>(g_pEngine->ReadDWord(msg));
        p->m_Link.m_hOwner = p->m_hObject;
        g_pEngine->SetTrackedRef(&p->m_Link, g_pEngine->ReadObject(msg));
    }
    return 0;
}

ObjHandle FirstNamed(engine::Engine& eng, const char* sName)
{
    const ObjListHandle list = eng.ListObjectsNamed(sName);
    const ObjHandle h = eng.GetObjectListItem(list, 0);
    eng.FreeObjectList(list);
    return h;
}

}  // namespace enginetest
