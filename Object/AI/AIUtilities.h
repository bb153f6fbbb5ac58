#pragma once
// Small operations the AI character classes share: finding an object by
// name, spawning an object on a free spot near a point (summoning), splitting
// a word list, showing and hiding an object, a reference to one of a
// character's tasks that knows when the task is over, a bounded list of
// summoned objects that die with their summoner, the client-effect messages
// that start and stop a visual effect on every client, and strings in saved
// records. Nothing here keeps state of its own except the server shell's
// client-effect counter.
#include "Framework/ILink.h"
#include "Framework/PtrList.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>
#include <vector>

class BaseClass;
class CAIBase;
class CAITask;

using CStringVector = std::vector<CString>;

// An object's position; zero without an engine or an object.
Vector AIPositionOf(ObjHandle hObject);
// The unit vector of v; the zero vector (never NaN) for a zero or
// non-finite v.
Vector AIUnitOrZero(const Vector& v);
// min + r x (max - min) / 32767 with r the module's 15-bit random draw.
float AIRandomBetween(float fMin, float fMax);

// The first object the engine lists under the name; 0 when none.
ObjHandle FindObjectByName(const char* sName);

// Creates an object from a spawn text ("Class Name value;...") at vPos, moves
// it to a free spot near vPos (a free path node within 500 units that is
// neither dangerous nor an AIKey node, else a spot found by stepping away
// from vPos) and, when hFace is given and the object is an AI character,
// turns it toward hFace at once. Null when the object cannot be created.
BaseClass* SpawnObjectNear(const char* sSpec, const Vector& vPos, ObjHandle hFace);

// Whether no solid object other than hIgnore holds the point inside its box
// (bounds included), among the objects within |vExtents| of it.
bool IsSpotFreeOfSolids(ObjHandle hIgnore, const Vector& vPoint, const Vector& vExtents);

// Appends the first word of every statement of the text, in order.
void ParseStringList(CStringVector* pOut, const CString& sText);

// Sets or clears render flag 0x1 (visible), leaving the other bits.
void SetObjectVisible(ObjHandle hObject, bool bVisible);

// A reference to a task a character runs, which knows when it is over. The
// owner calls Validate every frame before asking, so that a task that was
// replaced (and deleted) is never read.
class CAITaskRef {
public:
    // Clears the task unless it is still the character's current or next one.
    // The first call after a load takes the character's task again as the
    // saved bytes name it: a brain loads before its character's tasks.
    void Validate();
    // 1 without a task, for a detached task, or when the task reports done.
    int IsDone() const;
    // 1 when the task is attached and reports success.
    int Succeeded() const;

    // Two bytes: the task is the character's next task; it is its current one.
    void Save(MessageHandle hWrite) const;
    // Reads the two bytes back for the character (nothing without one).
    void Load(MessageHandle hRead, CAIBase* pAI);

    CAITask* m_pTask = nullptr;
    CAIBase* m_pAI = nullptr;
    // The two loaded bytes (bit 0 next, bit 1 current) until the next Validate.
    uint8_t m_nLoaded = 0;
};

// The objects a character summoned, at most m_nMax of them, told to die when
// their summoner dies. Links to deleted objects are dead and are purged
// before every count.
class CAISummonList {
public:
    // Most links a loaded list takes: its count is a byte.
    static constexpr int kMaxLinks = 255;

    CAISummonList() = default;
    ~CAISummonList();
    CAISummonList(const CAISummonList&) = delete;
    CAISummonList& operator=(const CAISummonList&) = delete;

    // Drops every link and takes the owner.
    void Reset(ObjHandle hOwner);
    // Links a summoned object at the front -> false for no object, no owner,
    // a full list, the owner itself or a link the engine refuses.
    bool Add(ObjHandle hObject);
    // Purges the dead links -> the live ones.
    int Count();
    // OBJMSG_KILLED from the owner to every live link (one message for all),
    // a character still appearing included (CAIBase::EndAppearance).
    void KillAll();

    // Owner, maximum, link count (dead ones included), each link's target
    // from the front (0 for a dead one).
    void Save(MessageHandle hWrite) const;
    // The mirror of Save -> false (with a console line) when the count cannot
    // be in the bytes left; the list is then empty.
    bool Load(MessageHandle hRead);

    ObjHandle m_hOwner = 0;
    uint8_t m_nMax = 0;

private:
    void FreeAll();
    // A new link at the front, owned by m_hOwner -> null without memory.
    CILink* PushFront();

    PtrList<CILink*> m_Links;
};

// SMSG_CLIENT_FX to every client: the next client-effect id, the effect name
// (the shell's table string), the object's position, the flags, the object.
// -> the effect id.
uint32_t StartClientFX(ObjHandle hObject, const char* sFxName, uint8_t nFlags);
// SMSG_CLIENT_FX_REMOVE with the id to every client.
void StopClientFX(uint32_t nId);

// A string in a saved record: dword length, then that many characters.
void WriteCString(MessageHandle hWrite, const CString& s);
// -> false (s empty, nothing read) when the length exceeds the bytes left.
bool ReadCString(MessageHandle hRead, CString& s);
