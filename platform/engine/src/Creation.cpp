// Object creation (CreationService.h): the module's object memory, the
// precreate with the level properties of the object being created, the
// engine object made from the creation record, first updates sent or owed.
#include "CreationService.h"

#include "Math3D.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace engine {

namespace {

void CopyName(std::string* pOut, const char* s, size_t nMax)
{
    const size_t n = strnlen(s, nMax);
    pOut->assign(s, n);
}

}  // namespace

void CreationService::MakeEngineObject(ObjectEntry& e, const CObjectCreateRecord& rec)
{
    e.m_nType = rec.m_nObjectType;
    e.m_nContainerCode = rec.m_nContainerCode;
    e.m_dwFlags = rec.m_dwFlags;
    e.m_vPos = rec.m_vPos;
    e.m_vScale = rec.m_vScale;
    e.m_rRot = rec.m_rRotation;
    CopyName(&e.m_sModel, rec.m_sFilename, sizeof(rec.m_sFilename) - 1);
    CopyName(&e.m_sSkin, rec.m_sSkinName, sizeof(rec.m_sSkinName) - 1);
    CopyName(&e.m_sName, rec.m_sName, sizeof(rec.m_sName) - 1);
    if (e.m_nType == OBJTYPE_SPRITE)
        e.m_sSprite = e.m_sModel;
    if (e.m_nType == OBJTYPE_MODEL) {
        e.m_pModel = m_Animations.LoadModel(e.m_sModel);
        if (!e.m_pModel->m_Anims.empty()) {
            e.m_nAnim = 0;
            e.m_bAnimLoop = e.m_pModel->m_Anims[0].m_bLoop;
            e.m_vDims = Mul(e.m_pModel->m_Anims[0].m_vDims, e.m_vScale);
        }
    }
    if (e.m_nType == OBJTYPE_WORLDMODEL || e.m_nType == OBJTYPE_CONTAINER) {
        if (const WorldBrush* b = m_World.FindBrush(e.m_sModel)) {
            e.m_vPos = Scale(Add(b->m_Box.m_vMin, b->m_Box.m_vMax), 0.5f);
            e.m_vDims = Scale(Sub(b->m_Box.m_vMax, b->m_Box.m_vMin), 0.5f);
        }
    }
    // World models are level machinery: they carry and push (MotionMode).
    e.m_nMotionMode = e.m_nType == OBJTYPE_WORLDMODEL ? MotionMode::Mover : MotionMode::Physics;
    e.m_vFrameStart = e.m_vPos;
    m_Physics.SetShape(e, e.m_vDims);
    m_Broad.Insert(e);
    const ObjHandle h = e.m_hObject;
    std::memcpy(static_cast<char*>(e.m_pMemory) + kObjectHandleOffset, &h, sizeof(h));
    e.m_bMade = true;
}

BaseClass* CreationService::Spawn(ClassHandle hClass, CObjectCreateRecord* pRecord, float fData,
                                  const PropertySet* pProps, bool bLevelObject)
{
    const ClassEntry* c = m_Store.ClassOf(hClass);
    if (c == nullptr) {
        m_Console.PrintF("SpawnObject: unknown class");
        return nullptr;
    }
    const ClassRecord* r = c->m_pRecord;
    if (pRecord == nullptr) {
        m_Console.PrintF("SpawnObject: no creation record for class '%s'", r->m_sName);
        return nullptr;
    }
    const size_t minSize = kObjectHandleOffset + sizeof(ObjHandle);
    if (r->m_pfnCreate == nullptr || r->m_nObjectSize < static_cast<int32_t>(minSize)) {
        m_Console.PrintF("SpawnObject: class '%s' cannot be created", r->m_sName);
        return nullptr;
    }
    void* memory = std::calloc(1, static_cast<size_t>(r->m_nObjectSize));
    if (memory == nullptr) {
        m_Console.PrintF("SpawnObject: out of memory for class '%s'", r->m_sName);
        return nullptr;
    }
    // The whole creation is one dispatch: objects deleted meanwhile (also
    // this one) go when it is over.
    DispatchScope scope(m_Life);
    ObjectEntry* added =
        m_Store.Add(hClass, memory, static_cast<size_t>(r->m_nObjectSize), bLevelObject);
    if (added == nullptr) {
        std::free(memory);
        m_Console.PrintF("SpawnObject: no object handles left for class '%s'", r->m_sName);
        return nullptr;
    }
    ObjectEntry& e = *added;
    const ObjHandle h = e.m_hObject;

    r->m_pfnCreate(memory);

    // Objects spawned by code inside this precreate get their first updates
    // once it has returned (their spawner hands them its properties first).
    const size_t nNestedMark = m_NestedFirstUpdates.size();
    m_PropStack.push_back(pProps);
    ++m_nPrecreateDepth;
    const uint32_t result = m_Life.SendEngineMsg(e, ENGMSG_PRECREATE, pRecord, fData);
    --m_nPrecreateDepth;
    m_PropStack.pop_back();
    SendNestedFirstUpdates(nNestedMark);
    ObjectEntry* pe = m_Store.Find(h);
    if (pe == nullptr)
        return nullptr;
    pe->m_nPrecreateResult = result;  // recorded; the object is created anyway
    MakeEngineObject(*pe, *pRecord);

    if (bLevelObject) {
        pe->m_pPendingFirstUpdate = std::make_unique<CObjectCreateRecord>(*pRecord);
        m_bPendingFirstUpdates = true;
    } else if (!pe->m_bDoomed) {
        // Made inside another object's precreate: its first update waits
        // until that precreate has returned.
        if (m_nPrecreateDepth > 0) {
            m_NestedFirstUpdates.push_back({h, std::make_unique<CObjectCreateRecord>(*pRecord)});
            pe = m_Store.Find(h);
            return pe != nullptr && !pe->m_bDoomed ? pe->m_pObject : nullptr;
        }
        m_PropStack.push_back(nullptr);
        m_Life.SendEngineMsg(*pe, ENGMSG_FIRSTUPDATE, pRecord, 0.0f);
        m_PropStack.pop_back();
    }
    pe = m_Store.Find(h);
    return pe != nullptr && !pe->m_bDoomed ? pe->m_pObject : nullptr;
}

void CreationService::SendNestedFirstUpdates(size_t nMark)
{
    while (m_NestedFirstUpdates.size() > nMark) {
        NestedFirstUpdate next = std::move(m_NestedFirstUpdates[nMark]);
        m_NestedFirstUpdates.erase(m_NestedFirstUpdates.begin() + static_cast<ptrdiff_t>(nMark));
        ObjectEntry* e = m_Store.Find(next.m_hObject);
        if (e == nullptr || !e->Live())
            continue;
        // No object's precreate is running for it: no properties readable.
        m_PropStack.push_back(nullptr);
        m_Life.SendEngineMsg(*e, ENGMSG_FIRSTUPDATE, next.m_pRecord.get(), 0.0f);
        m_PropStack.pop_back();
    }
}

void CreationService::SendPendingFirstUpdates()
{
    if (!m_bPendingFirstUpdates)
        return;
    m_bPendingFirstUpdates = false;
    DispatchScope scope(m_Life);
    std::vector<ObjHandle> due;
    for (const auto& [h, e] : m_Store.Entries()) {
        if (e->m_pPendingFirstUpdate)
            due.push_back(h);
    }
    for (ObjHandle h : due) {
        ObjectEntry* e = m_Store.Find(h);
        if (e == nullptr || !e->m_pPendingFirstUpdate)
            continue;
        std::unique_ptr<CObjectCreateRecord> rec = std::move(e->m_pPendingFirstUpdate);
        if (e->Live())
            m_Life.SendEngineMsg(*e, ENGMSG_FIRSTUPDATE, rec.get(), 0.0f);
    }
}

const Property* CreationService::CurrentProperty(const char* sName) const
{
    if (m_PropStack.empty() || m_PropStack.back() == nullptr || sName == nullptr)
        return nullptr;
    return m_PropStack.back()->Find(sName);
}

}  // namespace engine
