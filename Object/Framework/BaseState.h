#pragma once
// CBaseState: a state id with four update hooks, the base of every state
// machine of the module (game objects through CQelBase, the join handshake,
// AI brains and tasks, weapons, talent instances, player action states).
//
// A state class keeps one static map from state id to a FuncMap entry
// {update function, exit function} (member functions of that class, null =
// none). UpdateState and ExitState look the current id up in the class's own
// map; an empty entry falls back to the parent's map when the parent is a
// state class with a map of its own. A change of state exits the old state
// and stores the new id; there is no enter function.
//
// A state class declares its map inside its definition:
//
//     class CConnection : public CBaseState {
//         DECLARE_STATE_MAP(CConnection, CBaseState)
//         ...
//     };
//
// and fills it in its first constructor:
//
//     if (s_StateMap.BeginFill()) {
//         s_StateMap.Set(3, &CConnection::WaitForSlot, nullptr);
//         s_StateMap.DeclareStates(CONNSTATE_COUNT);
//     }
//
// Only ids inside the map (0 up to the highest id set or declared) are
// accepted from a saved game; a class that uses ids without entries declares
// them with DeclareStates. Looking up an id outside the map finds nothing and
// does not grow the map.
#include <engine/EngineTypes.h>

#include "zDArray.h"

#include <cstdint>

class CBaseState {
public:
    // Ids a class without a map of its own accepts from a saved game. Such a
    // class runs no lookups, so any id of this range is harmless.
    static constexpr int32_t kMaxUnmappedState = 255;

    CBaseState()
        : m_nState(0)
    {
    }
    virtual ~CBaseState() = default;

    // The four hooks; all do nothing here.
    virtual void Update() {}
    virtual void UpdateState() {}
    virtual void PostUpdate() {}
    virtual void ExitState() {}

    // Whether a state id read from a saved game can be restored: an id of
    // the class's map (or a parent's); without a map 0..kMaxUnmappedState.
    virtual bool IsKnownState(int32_t nState) const
    {
        return nState >= 0 && nState <= kMaxUnmappedState;
    }
    // The end of the parent chain of the maps: CBaseState's own map is empty.
    static bool IsKnownMappedState(int32_t) { return false; }

    // Exits the current state, then stores the new id.
    void SetState(int32_t nState)
    {
        ExitState();
        m_nState = nState;
    }

    // Writes m_nState as a dword.
    void SaveState(MessageHandle hWrite) const;
    // Reads the id back. An id the class does not know is refused: the state
    // stays as it was, the id goes to *pRefused and the result is false.
    // Without a reader nothing is read (true).
    bool LoadState(MessageHandle hRead, int32_t* pRefused = nullptr);

    int32_t m_nState;
};

// The state map of one class T.
template <class T>
class TStateMap {
public:
    using StateFn = void (T::*)();
    struct FuncMap {
        StateFn m_pfnUpdate;
        StateFn m_pfnExit;
    };

    TStateMap()
        : m_Map(0, 0)
    {
    }

    // True exactly once: the first constructor of the class fills the map.
    bool BeginFill()
    {
        if (m_bFilled)
            return false;
        m_bFilled = true;
        return true;
    }
    bool IsFilled() const { return m_bFilled; }

    // Sets the entry of a state id (0 or more); the map grows to hold it.
    void Set(int32_t nState, StateFn pfnUpdate, StateFn pfnExit)
    {
        if (nState < 0)
            return;
        FuncMap& entry = m_Map[nState];
        entry.m_pfnUpdate = pfnUpdate;
        entry.m_pfnExit = pfnExit;
    }
    // Makes the ids 0..nCount-1 known (entries not set stay empty).
    void DeclareStates(int32_t nCount)
    {
        if (nCount > 0 && nCount - 1 > m_Map.UpperBound())
            m_Map[nCount - 1];
    }

    // The entry of an id inside the map, or null.
    const FuncMap* Find(int32_t nState)
    {
        if (nState < 0 || nState > m_Map.UpperBound())
            return nullptr;
        return &m_Map[nState];
    }
    bool Knows(int32_t nState) const { return nState >= 0 && nState <= m_Map.UpperBound(); }
    int32_t Size() const { return m_Map.UpperBound() + 1; }

    // Runs the entry's update or exit function on the object; false when the
    // entry is empty or the id lies outside the map.
    bool RunUpdate(T* pObject, int32_t nState)
    {
        return Run(pObject, nState, &FuncMap::m_pfnUpdate);
    }
    bool RunExit(T* pObject, int32_t nState) { return Run(pObject, nState, &FuncMap::m_pfnExit); }

    // Empties the map (at module exit or in tests); the next constructor
    // fills it again.
    void Reset()
    {
        for (int32_t i = 0; i <= m_Map.UpperBound(); ++i)
            m_Map[i] = FuncMap{};
        m_bFilled = false;
    }

private:
    bool Run(T* pObject, int32_t nState, StateFn FuncMap::*pMember)
    {
        const FuncMap* pEntry = Find(nState);
        if (!pEntry || !(pEntry->*pMember))
            return false;
        (pObject->*(pEntry->*pMember))();
        return true;
    }

    zDArray<FuncMap> m_Map;
    bool m_bFilled = false;
};

// Inside a state class: its FuncMap type, its map, and the dispatch of
// UpdateState and ExitState with the parent's map as fall-back. Parent is
// the class's state base (CBaseState, CQelBase or a state class). The macro
// leaves the access at private.
#define DECLARE_STATE_MAP(Class, Parent)                                                           \
public:                                                                                            \
    using FuncMap = TStateMap<Class>::FuncMap;                                                     \
    static inline TStateMap<Class> s_StateMap;                                                     \
    void UpdateState() override                                                                    \
    {                                                                                              \
        if (!s_StateMap.RunUpdate(this, m_nState))                                                 \
            Parent::UpdateState();                                                                 \
    }                                                                                              \
    void ExitState() override                                                                      \
    {                                                                                              \
        if (!s_StateMap.RunExit(this, m_nState))                                                   \
            Parent::ExitState();                                                                   \
    }                                                                                              \
    bool IsKnownState(int32_t nState) const override                                               \
    {                                                                                              \
        return s_StateMap.Knows(nState) || Parent::IsKnownMappedState(nState);                     \
    }                                                                                              \
    static bool IsKnownMappedState(int32_t nState)                                                 \
    {                                                                                              \
        return s_StateMap.Knows(nState) || Parent::IsKnownMappedState(nState);                     \
    }                                                                                              \
                                                                                                   \
private:
