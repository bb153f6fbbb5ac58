// The object store (ObjectStore.h), and the engine's object calls: class
// records, object creation and its life cycle (the messages it sends),
// lookup and iteration in engine order, tracked references, watches, lists.
#include "EngineCore.h"
#include "Math3D.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

// ---- classes -----------------------------------------------------------------

uint32_t ObjectStore::RegisterClasses(ClassRecord** ppRecords, int nCount, std::string* pError)
{
    if (ppRecords == nullptr || nCount < 0)
        return 1;
    // Check the whole set before taking any of it.
    std::unordered_map<std::string, ClassRecord*> byName;
    for (const auto& c : m_Classes)
        byName[c.m_pRecord->m_sName] = c.m_pRecord;
    for (int i = 0; i < nCount; ++i) {
        ClassRecord* r = ppRecords[i];
        if (r == nullptr || r->m_sName == nullptr || r->m_sName[0] == 0) {
            *pError = "class record " + std::to_string(i) + " has no name";
            return 1;
        }
        if (!byName.emplace(r->m_sName, r).second) {
            *pError = std::string("class '") + r->m_sName + "' is registered twice";
            return 1;
        }
    }
    for (int i = 0; i < nCount; ++i) {
        ClassEntry c;
        c.m_pRecord = ppRecords[i];
        m_Classes.push_back(c);
        m_ClassByName[c.m_pRecord->m_sName] = static_cast<ClassHandle>(m_Classes.size());
    }
    // Resolve parents and inherited message entries (parent chains that loop
    // or leave the registered set simply end).
    for (ClassEntry& c : m_Classes) {
        c.m_hParent = 0;
        if (c.m_pRecord->m_pParent != nullptr && c.m_pRecord->m_pParent->m_sName != nullptr) {
            auto it = m_ClassByName.find(std::string_view(c.m_pRecord->m_pParent->m_sName));
            if (it != m_ClassByName.end())
                c.m_hParent = it->second;
        }
    }
    for (ClassEntry& c : m_Classes) {
        c.m_pfnEngineMsg = nullptr;
        c.m_pfnObjectMsg = nullptr;
        const ClassRecord* r = c.m_pRecord;
        for (int depth = 0; r != nullptr && depth < 256; r = r->m_pParent, ++depth) {
            if (c.m_pfnEngineMsg == nullptr)
                c.m_pfnEngineMsg = r->m_pfnEngineMsg;
            if (c.m_pfnObjectMsg == nullptr)
                c.m_pfnObjectMsg = r->m_pfnObjectMsg;
        }
    }
    return 0;
}

ClassHandle ObjectStore::FindClass(const char* sName) const
{
    if (sName == nullptr)
        return 0;
    auto it = m_ClassByName.find(std::string_view(sName));
    return it == m_ClassByName.end() ? 0 : it->second;
}

bool ObjectStore::ClassDerivesFrom(ClassHandle hClass, ClassHandle hBase) const
{
    if (hBase == 0)
        return false;
    for (int depth = 0; hClass != 0 && depth < 256; ++depth) {
        if (hClass == hBase)
            return true;
        const ClassEntry* c = ClassOf(hClass);
        hClass = c != nullptr ? c->m_hParent : 0;
    }
    return false;
}

// ---- objects ---------------------------------------------------------------------

ObjHandle ObjectStore::HandleOf(const BaseClass* pObject) const
{
    auto it = m_HandleOfObject.find(pObject);
    return it == m_HandleOfObject.end() ? 0 : it->second;
}

ObjectEntry* ObjectStore::Add(ClassHandle hClass, void* pMemory, size_t nSize, bool bLevelObject)
{
    if (m_nNextObject == 0)  // every handle has been given out once; none is reused
        return nullptr;
    auto entry = std::make_unique<ObjectEntry>();
    ObjectEntry& e = *entry;
    e.m_hObject = m_nNextObject++;
    e.m_hClass = hClass;
    e.m_pMemory = pMemory;
    e.m_nMemorySize = nSize;
    e.m_pObject = static_cast<BaseClass*>(pMemory);
    e.m_bLevelObject = bLevelObject;
    m_Objects.emplace(e.m_hObject, std::move(entry));
    if (pMemory != nullptr)
        m_HandleOfObject[static_cast<BaseClass*>(pMemory)] = e.m_hObject;
    return &e;
}

void ObjectStore::Remove(ObjHandle h)
{
    ObjectEntry* e = Find(h);
    if (e == nullptr)
        return;
    if (e->m_pMemory != nullptr) {
        DropRefsInside(e->m_pMemory, e->m_nMemorySize);
        m_HandleOfObject.erase(e->m_pObject);
        std::free(e->m_pMemory);
    }
    if (m_hLevelObject == h)
        m_hLevelObject = 0;
    m_Objects.erase(h);
}

// ---- tracked references and watches ---------------------------------------------

uint32_t ObjectStore::SetTrackedRef(TrackedRef* pRef, ObjHandle hTarget)
{
    if (pRef == nullptr)
        return 1;
    auto it = m_RefTarget.find(pRef);
    if (it != m_RefTarget.end()) {
        m_RefsOf[it->second].erase(pRef);
        m_RefTarget.erase(it);
    }
    if (hTarget == 0) {
        pRef->m_hTarget = 0;
        return 0;
    }
    if (FindLive(hTarget) == nullptr) {
        pRef->m_hTarget = 0;
        return 1;
    }
    m_RefTarget[pRef] = hTarget;
    m_RefsOf[hTarget].insert(pRef);
    pRef->m_hTarget = hTarget;
    return 0;
}

void ObjectStore::Watch(ObjHandle hWatcher, ObjHandle hTarget)
{
    if (FindLive(hWatcher) != nullptr && FindLive(hTarget) != nullptr && hWatcher != hTarget)
        m_Watches.insert({hTarget, hWatcher});
}

void ObjectStore::Unwatch(ObjHandle hWatcher, ObjHandle hTarget)
{
    m_Watches.erase({hTarget, hWatcher});
}

void ObjectStore::DropLinksTo(ObjHandle h, std::vector<ObjHandle>* pOwners)
{
    auto refs = m_RefsOf.find(h);
    if (refs != m_RefsOf.end()) {
        for (TrackedRef* r : refs->second) {
            m_RefTarget.erase(r);
            r->m_hTarget = 0;
            pOwners->push_back(r->m_hOwner);
        }
        m_RefsOf.erase(refs);
    }
    for (auto it = m_Watches.lower_bound({h, 0}); it != m_Watches.end() && it->first == h;) {
        pOwners->push_back(it->second);
        it = m_Watches.erase(it);
    }
    for (auto it = m_Watches.begin(); it != m_Watches.end();) {
        it = it->second == h ? m_Watches.erase(it) : std::next(it);
    }
}

void ObjectStore::DropRefsInside(const void* pBegin, size_t nSize)
{
    const auto* b = static_cast<const uint8_t*>(pBegin);
    for (auto it = m_RefTarget.begin(); it != m_RefTarget.end();) {
        const auto* r = reinterpret_cast<const uint8_t*>(it->first);
        if (r >= b && r < b + nSize) {
            m_RefsOf[it->second].erase(it->first);
            it = m_RefTarget.erase(it);
        } else {
            ++it;
        }
    }
}

ObjListHandle ObjectStore::NewList()
{
    const ObjListHandle h = m_nNextList++;
    m_Lists[h];
    return h;
}

// ---- the engine's class calls ------------------------------------------------------

uint32_t Engine::RegisterClasses(ClassRecord** ppRecords, int nCount)
{
    std::string error;
    const uint32_t result = m->store.RegisterClasses(ppRecords, nCount, &error);
    if (!error.empty())
        m->console.PrintF("RegisterClasses: %s", error.c_str());
    return result;
}

ClassHandle Engine::FindClass(const char* sName)
{
    return m->store.FindClass(sName);
}

ClassHandle Engine::GetClassOf(ObjHandle hObject)
{
    const ObjectEntry* e = m->Find(hObject);
    return e != nullptr ? e->m_hClass : 0;
}

bool Engine::ClassDerivesFrom(ClassHandle hClass, ClassHandle hBase)
{
    return m->store.ClassDerivesFrom(hClass, hBase);
}

const char* Engine::GetClassName(ClassHandle hClass)
{
    const ClassEntry* c = m->ClassOf(hClass);
    return c != nullptr ? c->m_pRecord->m_sName : "";
}

const ClassRecord* Engine::GetClassRecord(ClassHandle hClass)
{
    const ClassEntry* c = m->ClassOf(hClass);
    return c != nullptr ? c->m_pRecord : nullptr;
}

// ---- creation (forwarded to the creation service) ---------------------------------

BaseClass* Engine::SpawnObject(ClassHandle hClass, CObjectCreateRecord* pRecord)
{
    return m->creation.Spawn(hClass, pRecord, 0.0f, nullptr, false);
}

BaseClass* Engine::SpawnObjectWithProps(ClassHandle hClass, CObjectCreateRecord* pRecord,
                                        const char* sProps)
{
    const ClassEntry* c = m->ClassOf(hClass);
    if (c == nullptr)
        return m->creation.Spawn(hClass, pRecord, 2.0f, nullptr, false);
    PropertySet props;
    ParsePropertyString(sProps, &props);
    std::vector<std::string> errors;
    TypeProperties(c->m_pRecord, &props, &errors);
    for (const std::string& err : errors)
        m->console.PrintF("SpawnObjectWithProps (%s): %s", c->m_pRecord->m_sName, err.c_str());
    return m->creation.Spawn(hClass, pRecord, 2.0f, &props, false);
}

// ---- deletion and lookup ----------------------------------------------------------

void Engine::DeleteObject(ObjHandle hObject)
{
    m->life.Delete(hObject);
}

BaseClass* Engine::ObjectOf(ObjHandle hObject)
{
    ObjectEntry* e = m->FindLive(hObject);
    return e != nullptr ? e->m_pObject : nullptr;
}

ObjHandle Engine::HandleOf(const BaseClass* pObject)
{
    return m->store.HandleOf(pObject);
}

const char* Engine::GetNameOf(ObjHandle hObject)
{
    const ObjectEntry* e = m->Find(hObject);
    return e != nullptr ? e->m_sName.c_str() : "";
}

namespace {
ObjHandle NextWhere(Engine::State& s, ObjHandle hPrev, bool bActive)
{
    const auto& entries = s.store.Entries();
    for (auto it = entries.upper_bound(hPrev); it != entries.end(); ++it) {
        const ObjectEntry& e = *it->second;
        if (!e.Live())
            continue;
        if ((e.m_nActivity != ACTIVITY_ASLEEP) == bActive)
            return it->first;
    }
    return 0;
}
}  // namespace

ObjHandle Engine::NextActiveObject(ObjHandle hPrev)
{
    return NextWhere(*m, hPrev, true);
}
ObjHandle Engine::NextInactiveObject(ObjHandle hPrev)
{
    return NextWhere(*m, hPrev, false);
}

ObjHandle Engine::GetLevelObject()
{
    return m->levelRunning ? m->store.LevelObject() : 0;
}

uint32_t Engine::GetLevelBounds(Vector* pMin, Vector* pMax)
{
    const WorldBox b = m->world.Bounds();
    if (pMin != nullptr)
        *pMin = m->levelRunning ? b.m_vMin : Vector{};
    if (pMax != nullptr)
        *pMax = m->levelRunning ? b.m_vMax : Vector{};
    return m->levelRunning ? 0 : 1;
}

// ---- tracked references and watches ---------------------------------------------

uint32_t Engine::SetTrackedRef(TrackedRef* pRef, ObjHandle hTarget)
{
    return m->store.SetTrackedRef(pRef, hTarget);
}

void Engine::WatchObject(ObjHandle hWatcher, ObjHandle hTarget)
{
    m->store.Watch(hWatcher, hTarget);
}

void Engine::UnwatchObject(ObjHandle hWatcher, ObjHandle hTarget)
{
    m->store.Unwatch(hWatcher, hTarget);
}

// ---- object lists -------------------------------------------------------------------

ObjListHandle Engine::NewObjectList()
{
    return m->store.NewList();
}

ObjListHandle Engine::ListObjectsNamed(const char* sName)
{
    const ObjListHandle h = NewObjectList();
    if (sName == nullptr)
        return h;
    auto& list = *m->store.List(h);
    for (const auto& [oh, e] : m->store.Entries()) {
        if (e->Live() && e->m_sName == sName)
            list.push_back(oh);
    }
    return h;
}

ObjListHandle Engine::ListObjectsInSphere(const Vector& vCentre, float fRadius)
{
    const ObjListHandle h = NewObjectList();
    auto& list = *m->store.List(h);
    // The broad phase's candidates in engine order, and the level object
    // (not a box of the broad phase) where it falls in that order.
    const Vector r{fRadius, fRadius, fRadius};
    std::vector<ObjectEntry*> candidates;
    m->broad.Query(Sub(vCentre, r), Add(vCentre, r), &candidates);
    if (ObjectEntry* level = m->FindLive(m->store.LevelObject())) {
        auto at = std::lower_bound(
            candidates.begin(), candidates.end(), level,
            [](const ObjectEntry* a, const ObjectEntry* b) { return a->m_hObject < b->m_hObject; });
        candidates.insert(at, level);
    }
    for (const ObjectEntry* e : candidates) {
        if (!e->Live())
            continue;
        if (SphereTouchesBox(vCentre, fRadius, Sub(e->m_vPos, e->m_vDims),
                             Add(e->m_vPos, e->m_vDims))) {
            list.push_back(e->m_hObject);
        }
    }
    return h;
}

void Engine::AppendToObjectList(ObjListHandle hList, ObjHandle hObject)
{
    if (std::vector<ObjHandle>* list = m->store.List(hList))
        list->insert(list->begin(), hObject);
}

uint32_t Engine::GetObjectListCount(ObjListHandle hList)
{
    const std::vector<ObjHandle>* list = m->store.List(hList);
    return list == nullptr ? 0 : static_cast<uint32_t>(list->size());
}

ObjHandle Engine::GetObjectListItem(ObjListHandle hList, uint32_t nIndex)
{
    const std::vector<ObjHandle>* list = m->store.List(hList);
    if (list == nullptr || nIndex >= list->size())
        return 0;
    return (*list)[nIndex];
}

void Engine::FreeObjectList(ObjListHandle hList)
{
    m->store.FreeList(hList);
}

}  // namespace engine
