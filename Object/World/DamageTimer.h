#pragma once
// DamageTimer: the per-object record of objects that hurt what is inside
// them (damage volumes, damaging client effects, death world models) at most
// once a second. Each record holds a link from the owner to the object and a
// game-clock timer of 1.0 s started at the object's last damage. The owner
// keeps the records in a DamageTimerList and frees them only with itself.
#include <engine/EngineTypes.h>

#include "Framework/AITimer.h"
#include "Framework/ILink.h"

#include <cstdint>
#include <memory>
#include <vector>

// Seconds between two hits of one object.
constexpr float kDamageTimerPeriod = 1.0f;

struct DamageTimer {
    CILink m_Link;     // owner -> object; the engine clears it when the object goes
    CAITimer m_Timer;  // since the object's last damage
};

class DamageTimerList {
public:
    DamageTimerList() = default;
    DamageTimerList(const DamageTimerList&) = delete;
    DamageTimerList& operator=(const DamageTimerList&) = delete;

    // Whether the object is to be hurt now: true at its first contact (a
    // record is made, linked and started) and when its record's second has
    // run out while the link still holds the object (the timer starts
    // again). Records whose object has gone are dropped first, so the list
    // holds only live objects. False for object 0, the owner itself and a
    // character in its damage grace (which would drop the blow: no record is
    // made or restarted for it).
    bool TakeDue(ObjHandle hOwner, ObjHandle hObject);

    // The record of the object, null when there is none.
    DamageTimer* Find(ObjHandle hObject) const;

    // Drops the records whose link has lost its object.
    void DropGone();

    // Breaks every link and frees every record.
    void Clear() { m_Records.clear(); }

    size_t Count() const { return m_Records.size(); }

    // Stored form, appended to its owner's record: uint32 count, then per
    // record the object and its timer (CAITimer's stored form). A load
    // gives the owner back what it was timing, so that an object still in
    // contact after a load is not hurt again before its second is over.
    void Save(MessageHandle hWrite) const;
    // Reads the stored form when the record holds one (an older record
    // ends before it: the list stays empty) -> false when its count passes
    // what is left of the record. Records whose object did not come back
    // are dropped.
    bool LoadAppended(ObjHandle hOwner, MessageHandle hRead);

private:
    // Records live on the heap so that the engine's tracked references stay
    // where they were registered.
    std::vector<std::unique_ptr<DamageTimer>> m_Records;
};
