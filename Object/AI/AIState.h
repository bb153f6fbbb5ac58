#pragma once
// CAIState: the base of every piece of AI behaviour that runs as a state
// machine (the brain, the tasks, the movement states). It adds to CBaseState
// the character that owns and runs it, a fixed set of virtual operations, and
// pooled memory: states are made and deleted many times a second, so a
// state allocated with new takes its block from the size-class pools and
// returns it there, never to the general heap.
//
// A subclass with states declares its map (DECLARE_STATE_MAP) and fills it
// in its first constructor; an empty entry runs the parent's dispatch, so a
// character brain falls back on its brain base's handlers.
#include "Framework/BaseState.h"

#include <engine/EngineTypes.h>

#include <cstddef>
#include <cstdint>

class CAIBase;

class CAIState : public CBaseState {
public:
    CAIState()
        : m_pAI(nullptr)
    {
    }
    // Leaves the state detached.
    ~CAIState() override;

    // Binds the state to its character and starts it -> 1.
    virtual int Start(CAIBase* pAI, const void* pParams);
    // Unbinds the state.
    virtual void End();
    virtual int IsAttached();
    virtual int IsDone();
    virtual int Succeeded();

    // The state id, then the owner's object (0 when detached).
    bool Save(MessageHandle hWrite, uint32_t dwFlags);
    // Reads them back. A state id the class does not know fails the load
    // (with a console line) and leaves the state as it was; an owner that is
    // gone or is not an AI character loads as no owner.
    bool Load(MessageHandle hRead, uint32_t dwFlags);

    // Pooled memory, by the object's own size (sized delete through the
    // virtual destructor). New gives null when no memory is left.
    static void* operator new(std::size_t nBytes) noexcept;
    static void operator delete(void* pMemory, std::size_t nBytes) noexcept;
    // States embedded in their owner are built in place.
    static void* operator new(std::size_t, void* pPlace) noexcept { return pPlace; }
    static void operator delete(void*, void*) noexcept {}

    CAIBase* m_pAI;  // the character running this state; null while detached
};
