#pragma once
// The moved pass: once per frame, while a level runs, the shell asks every
// awake object that joined the pass whether it moved (CQelBase::HasMoved
// without force), so that an object's stored position and frame follow it
// even when nothing else looks at it. Objects join by holding a
// CMovedPassEntry; the pass walks the groups in order (every actor before
// every talent instance) and each group in joining order.
#include "Framework/PtrList.h"

class CQelBase;
class EngineServer;

enum MovedPassGroup : int {
    MOVEDPASS_ACTORS = 0,
    MOVEDPASS_TALENTS = 1,  // talent instances
    MOVEDPASS_GROUP_COUNT
};

class CMovedPassRegistry {
public:
    using List = PtrList<CQelBase*>;

    constexpr CMovedPassRegistry() = default;
    CMovedPassRegistry(const CMovedPassRegistry&) = delete;
    CMovedPassRegistry& operator=(const CMovedPassRegistry&) = delete;

    // Appends the object to its group -> its node, or null when the object
    // is null, the group unknown, or no node could be allocated (the object
    // then stays out of the pass).
    List::Node* Join(CQelBase* pObject, MovedPassGroup eGroup);
    // Takes a node returned by Join out of its group; null is ignored.
    void Leave(List::Node* pNode, MovedPassGroup eGroup);
    // Asks every joined object the engine reports awake (activity 0)
    // whether it moved.
    void Run(EngineServer* pServer);

    const List& GetGroup(MovedPassGroup eGroup) const { return m_Groups[eGroup]; }

private:
    List m_Groups[MOVEDPASS_GROUP_COUNT];
};

// The one registry the shell's frame runs.
extern CMovedPassRegistry g_MovedPass;

// An object's place in the moved pass, held as a member of the object: it
// joins at construction and leaves at destruction, so a listed object is
// always a live one.
//     class CSpellInst : public CQelBase { ...
//         CMovedPassEntry m_MovedPass{this, MOVEDPASS_TALENTS};
class CMovedPassEntry {
public:
    CMovedPassEntry(CQelBase* pObject, MovedPassGroup eGroup)
        : m_eGroup(eGroup),
          m_pNode(g_MovedPass.Join(pObject, eGroup))
    {
    }
    ~CMovedPassEntry() { g_MovedPass.Leave(m_pNode, m_eGroup); }
    CMovedPassEntry(const CMovedPassEntry&) = delete;
    CMovedPassEntry& operator=(const CMovedPassEntry&) = delete;

    bool IsJoined() const { return m_pNode != nullptr; }

private:
    MovedPassGroup m_eGroup;
    CMovedPassRegistry::List::Node* m_pNode;
};
