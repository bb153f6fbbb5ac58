#pragma once
// The root of every object the engine creates for the module, and the
// aggregates (add-ons) that see every message their owner sees.
#include "Module/ClassRegistry.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include <cstdint>

class Aggregate;

class BaseClass {
public:
    BaseClass();
    virtual ~BaseClass();

    // Engine messages (ENGMSG_*). Passes a precreate's record the object type
    // when the record has none yet, then runs CommonEngineMessage.
    virtual uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData);
    // Messages of other objects. Runs CommonObjectMessage (returns 1).
    virtual uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
    // Whether a client may address this object with an object message of
    // the id (CMSG_OBJECT_MESSAGE; the server asks before it forwards one).
    // None here: a class that takes messages from clients names its ids
    // beside its handler and asks its base for the rest.
    virtual bool TakesClientMessage(uint8_t nId) const;
    // Whether the object, as a client's player, takes a client message of
    // the id that the server shell does not handle itself. None here: a
    // player class names the ids its handler reads.
    virtual bool TakesOwnClientMessage(uint8_t nId) const;

    // Puts the aggregate at the head of the chain: the most recently added
    // aggregate sees each message first.
    void AddAggregate(Aggregate* pAggregate);

    Aggregate* m_pFirstAggregate;
    ObjHandle m_hObject;          // set by the engine; the module never writes it
    uint32_t m_dwEngineReserved;  // the engine's word; the module leaves it alone
    int16_t m_nObjectType;        // OBJTYPE_* this class creates
};

class Aggregate {
public:
    using EngineMsgFn = uint32_t (*)(BaseClass* pOwner, Aggregate* pAggregate, uint32_t msgId,
                                     void* pData, float fData);
    using ObjectMsgFn = uint32_t (*)(BaseClass* pOwner, Aggregate* pAggregate, ObjHandle hSender,
                                     uint32_t msgId, MessageHandle hRead);

    Aggregate();
    virtual ~Aggregate();

    virtual uint32_t OnEngineMessage(BaseClass* pOwner, uint32_t msgId, void* pData, float fData);
    virtual uint32_t OnObjectMessage(BaseClass* pOwner, ObjHandle hSender, uint32_t msgId,
                                     MessageHandle hRead);

    Aggregate* m_pNext;
    EngineMsgFn m_pfnEngineMsg;  // forwards to OnEngineMessage
    ObjectMsgFn m_pfnObjectMsg;  // forwards to OnObjectMessage
};

// The common handlers of every object: the level-property reader at a
// precreate from a world file (1.0) or a property string (2.0), then the walk
// over the object's aggregates. The first returns 0, the second 1.
uint32_t CommonEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);
uint32_t CommonObjectMessage(BaseClass* pObject, ObjHandle hSender, uint32_t msgId,
                             MessageHandle hRead);

// The BaseClass record's entries: they call the object's virtual handlers
// (0 for a null object). Every class whose record leaves its entries empty
// inherits these.
uint32_t BaseClassEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);
uint32_t BaseClassObjectMessage(BaseClass* pObject, ObjHandle hSender, uint32_t msgId,
                                MessageHandle hRead);

// Resets a creation record: type and container code 0, the reserved word 1,
// flags and position 0, scale 1,1,1, rotation 0,0,0,1, user data 0, empty
// file, skin and name, the final words 0.
void ClearCreateRecord(CObjectCreateRecord* pRecord);

// Copies a text into one of the record's 128-byte text fields: at most 127
// characters, always terminated (null copies as "").
void CopyRecordText(char (&sDest)[128], const char* sSource);

// Level-property reads of the object being created (only answered during
// its precreate from a world file or a property string). Each returns true
// and fills the destination when the property is present; when it is absent
// the destination is left as it was.
bool ReadLevelProp(const char* sName, CPropValue* pValue);
bool ReadLevelPropText(const char* sName, char* sDest, size_t nSize);

DECLARE_CLASS_RECORD(BaseClass);
