#pragma once
// A module class as the benchmark programs register it with the engine:
// the root class as a module lays it out (table pointer, aggregate chain,
// then the handle the engine writes) and the class record of a class T
// derived from it, whose engine messages go to T::OnEngineMessage.
#include "engine/Engine.h"

#include <new>

class BaseClass {
public:
    virtual ~BaseClass() {}
    virtual uint32_t OnEngineMessage(uint32_t, void*, float) { return 0; }
    void* m_pFirstAggregate = nullptr;
    ObjHandle m_hObject = 0;
    uint32_t m_dwReserved = 0;
};

namespace engine {

template <class T>
ClassRecord BenchClassRecord(const char* sName)
{
    const ClassCreateFn create = [](void* pMemory) {
        if (pMemory != nullptr)
            new (pMemory) T();
    };
    const ClassDestroyFn destroy = [](BaseClass* p) {
        if (p != nullptr)
            p->~BaseClass();
    };
    const ClassEngineMsgFn engineMsg = [](BaseClass* p, uint32_t id, void* pData, float fData) {
        return p != nullptr ? p->OnEngineMessage(id, pData, fData) : 0u;
    };
    const ClassObjectMsgFn objectMsg = [](BaseClass*, ObjHandle, uint32_t, MessageHandle) {
        return 0u;
    };
    return {sName, nullptr, 0, create, destroy, engineMsg, objectMsg, 0, nullptr, sizeof(T), {0, 0}};
}

}  // namespace engine
