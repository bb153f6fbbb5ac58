// Levels: loading "<world>.dat" (format in WorldFile.h), creating the level's
// objects between the shell's PreStartWorld and PostStartWorld, their first
// updates, and the end of a world.
//
// Order of a load: the file is parsed whole first (a bad file changes
// nothing); the running world ends; the game time restarts at 0; the shell's
// PreStartWorld; the level object (the first object of class "World" in the
// file, else one made of the "World" class when the module has it, else an
// object of the engine's own); every other object in file order, each with
// ENGMSG_PRECREATE 1.0 and its properties; the shell's PostStartWorld. The
// level objects' first updates follow at StartLevel, or at the start of the
// next frame when StartLevel is not called. The shell's SeedRandom runs just
// before its PreStartWorld.
#include "EngineCore.h"
#include "Math3D.h"
#include "TextUtil.h"
#include "engine/LoadLevelFlags.h"
#include "runtime/RegularFile.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {
const char* const kWorldClass = "World";

void ClearRecord(CObjectCreateRecord* r)
{
    *r = CObjectCreateRecord{};
    r->m_dwReserved = 1;
    r->m_vScale = {1.0f, 1.0f, 1.0f};
    r->m_rRotation = Rotation{};
}
}  // namespace

uint32_t Engine::LoadLevel(const char* sWorld, uint32_t dwFlags)
{
    if (sWorld == nullptr || sWorld[0] == 0)
        return 1;
    const std::string name = std::string(sWorld) + ".dat";
    std::string path;
    const crt::FileResult found = m->files.FindResource(name, &path);
    if (!found.Ok()) {
        const std::string disk = m->files.ResolveDisk(name, false);
        if (disk.empty() && found.m_eStatus == crt::FileStatus::Missing) {
            m->console.PrintF("LoadLevel: world file '%s' not found: %s", name.c_str(),
                              found.m_sWhy.c_str());
            return 1;
        }
        if (disk.empty()) {
            m->console.PrintF("LoadLevel: world file '%s' (%s) not read: %s", name.c_str(),
                              path.c_str(), found.m_sWhy.c_str());
            return 1;
        }
        path = disk;
    }
    std::string text;
    const crt::FileResult read = crt::ReadRegularFile(path, kMaxTextFileSize, &text);
    if (!read.Ok()) {
        m->console.PrintF("LoadLevel: world file '%s' (%s) not read: %s", name.c_str(),
                          path.c_str(), read.m_sWhy.c_str());
        return 1;
    }
    // The parser takes the text up to its first NUL byte: a file holding
    // one is damaged, not a shorter world.
    if (const int nLine = LineOfNulByte(text); nLine > 0) {
        m->console.PrintF("LoadLevel: world file '%s' (%s) is damaged: line %d holds a NUL byte",
                          name.c_str(), path.c_str(), nLine);
        return 1;
    }
    // A world file without a statement (empty, or cut to nothing) is no
    // world: starting it would leave the players nowhere to stand.
    if (!HasStatement(text)) {
        m->console.PrintF("LoadLevel: world file '%s' (%s) is damaged: it holds no statement "
                          "(%zu bytes)",
                          name.c_str(), path.c_str(), text.size());
        return 1;
    }
    const uint32_t nResult = LoadWorldText(sWorld, text.c_str(), dwFlags);
    // LOADLEVEL_START: the engine starts the level itself, also when the
    // shell loads it from inside its frame.
    if (nResult == 0 && (dwFlags & LOADLEVEL_START) != 0)
        StartLevel();
    return nResult;
}

uint32_t Engine::LoadWorldText(const char* sWorld, const char* sText, uint32_t dwFlags)
{
    WorldDesc desc;
    std::string error;
    const std::string worldName = sWorld != nullptr ? sWorld : "";
    if (sText == nullptr || !ParseWorldFile(sText, &desc, &error)) {
        m->console.PrintF("World file %s.dat: %s", worldName.c_str(),
                          sText == nullptr ? "no text" : error.c_str());
        return 1;
    }

    // Also inside a call into the module the load happens now, so that what
    // the call does next acts on the new world.
    EndWorld();
    DispatchScope scope(m->life);
    m->world = std::move(desc);
    m->broad.SetWorld(m->world.m_Boxes);
    // A level starts with its own portals only.
    m->network.ClearPortals();
    for (const WorldPortal& p : m->world.m_Portals)
        m->network.SetPortalState(p.m_sName.c_str(), p.m_dwFlags);
    m->worldName = worldName;
    ++m->worldSerial;
    m->sched.StartWorld();
    m->levelRunning = true;

    if (m->shell != nullptr) {
        // Every level starts from the same random sequence (the shell seeds it).
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        if (hooks->m_pfnSeedRandom != nullptr)
            hooks->m_pfnSeedRandom(m->shell);
        if (hooks->m_pfnPreStartWorld != nullptr)
            hooks->m_pfnPreStartWorld(m->shell, worldName.c_str());
    }

    const bool withObjects = (dwFlags & LOADLEVEL_NOOBJECTS) == 0;
    const std::vector<WorldObject>& objs = m->world.m_Objects;
    size_t worldIndex = objs.size();
    if (withObjects) {
        for (size_t i = 0; i < objs.size(); ++i) {
            if (objs[i].m_sClass == kWorldClass) {
                worldIndex = i;
                break;
            }
        }
    }
    auto create = [&](const WorldObject* pDesc) -> ObjHandle {
        const std::string cls = pDesc != nullptr ? pDesc->m_sClass : kWorldClass;
        const ClassHandle hClass = FindClass(cls.c_str());
        if (hClass == 0) {
            if (pDesc != nullptr)
                m->console.PrintF("World file %s.dat(%d): unknown class '%s'", worldName.c_str(),
                                  pDesc->m_nLine, PrintableExcerpt(cls).c_str());
            return 0;
        }
        PropertySet props;
        if (pDesc != nullptr)
            props = pDesc->m_Props;
        std::vector<std::string> errors;
        TypeProperties(GetClassRecord(hClass), &props, &errors);
        for (const std::string& e : errors) {
            m->console.PrintF("World file %s.dat(%d): %s: %s", worldName.c_str(), pDesc->m_nLine,
                              cls.c_str(), e.c_str());
        }
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        BaseClass* obj = m->creation.Spawn(hClass, &rec, 1.0f, &props, true);
        return obj != nullptr ? HandleOf(obj) : 0;
    };

    // The level object.
    m->store.SetLevelObject(create(worldIndex < objs.size() ? &objs[worldIndex] : nullptr));
    if (m->store.LevelObject() == 0) {
        if (ObjectEntry* entry = m->store.Add(0, nullptr, 0, false)) {
            entry->m_bMade = true;
            entry->m_nType = OBJTYPE_WORLDMODEL;
            const WorldBox b = m->world.Bounds();
            entry->m_vPos = Scale(Add(b.m_vMin, b.m_vMax), 0.5f);
            entry->m_vDims = Scale(Sub(b.m_vMax, b.m_vMin), 0.5f);
            m->store.SetLevelObject(entry->m_hObject);
        }
    }
    // The level object stands for the static world: not a box of the broad phase.
    if (ObjectEntry* level = m->Find(m->store.LevelObject()))
        m->broad.Remove(*level);
    if (withObjects) {
        for (size_t i = 0; i < objs.size(); ++i) {
            if (i != worldIndex)
                create(&objs[i]);
        }
    }

    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        if (hooks->m_pfnPostStartWorld != nullptr)
            hooks->m_pfnPostStartWorld(m->shell);
    }
    return 0;
}

uint32_t Engine::StartLevel()
{
    if (m->loadPending) {
        m->pendingStart = true;  // starts right after the pending load
        return 0;
    }
    if (!m->levelRunning)
        return 1;
    m->creation.SendPendingFirstUpdates();
    return 0;
}

const std::string& Engine::GetRunningWorld() const
{
    return m->worldName;
}

uint32_t Engine::GetWorldSerial() const
{
    return m->worldSerial;
}

void Engine::EndWorld()
{
    // The clients in the world leave it first (the shell drops their players).
    std::vector<ClientHandle> inWorld;
    for (const ClientEntry& c : m->clients)
        if (c.m_bInWorld)
            inWorld.push_back(c.m_hClient);
    for (ClientHandle h : inWorld)
        ClientExitWorld(h);
    m->life.DeleteAll();
    m->levelRunning = false;
    m->store.SetLevelObject(0);
    m->creation.DropPendingFirstUpdates();
    m->world = WorldDesc{};
    m->broad.SetWorld(m->world.m_Boxes);
    m->worldName.clear();
}

uint32_t Engine::UtilityImpl::PointQuery(const Vector& vPos)
{
    State& s = *m_e.m;
    if (!s.levelRunning)
        return 0;
    if (s.physics.WorldBoxOverlaps(vPos, vPos))
        return CONTENTS_SOLID;
    for (const WorldRamp& r : s.world.m_Ramps) {
        if (r.Covers(vPos.x, vPos.z) && vPos.y < r.HeightAt(vPos.x, vPos.z))
            return CONTENTS_SOLID;
    }
    const WorldBox w = s.world.Bounds();
    if (vPos.x < w.m_vMin.x || vPos.x > w.m_vMax.x || vPos.y < w.m_vMin.y || vPos.y > w.m_vMax.y ||
        vPos.z < w.m_vMin.z || vPos.z > w.m_vMax.z)
        return 0;
    return CONTENTS_OPEN;
}

}  // namespace engine
