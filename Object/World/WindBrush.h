#pragma once
// CWindBrush: a container brush that adds a constant acceleration to the
// objects inside it, optionally only to objects of listed names or to all but
// listed names. The clients learn of it through its object effect (wind).
#include "Framework/HashTable.h"
#include "Framework/QelBase.h"

class CWindBrush : public CQelBase {
public:
    CWindBrush();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Whether an object of that name ("" or null: unnamed) is pushed.
    bool Affects(const char* sName) const;

    Vector m_vMagnitude;      // acceleration added to every affected object
    CHashTable m_OnlyAffect;  // when not empty, only these names are pushed
    CHashTable m_NoAffect;    // these names are never pushed

private:
    void ReadProperties();
    void OnContact(CContainerContact* pContact);
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CWindBrush);
