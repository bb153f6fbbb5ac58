#pragma once
// The module's class registry: one static class record per class, each with
// its property table, linked into one list by static initialisers before the
// engine calls any export. ObjectDLLSetup hands the list to the engine as an
// array (most recently registered class first).
//
// A class is registered beside its definition in its .cpp file:
//
//     BEGIN_PROPERTIES(Sprite)
//         PropString("Filename"),
//         PropLongInt("Flags", 1),
//         PropVector("Scale", 1.0f, 1.0f, 1.0f),
//     END_PROPERTIES
//     REGISTER_CLASS(Sprite, BaseClass, CLASSFLAG_BIT3, SpriteEngineMessage, CommonObjectMessage)
//
// A class without properties of its own writes NO_PROPERTIES(Class). Game
// classes pass nullptr for both message entries: the engine then uses the
// parent's entries, which end in the object's virtual handlers. A class that
// other files name as a parent declares its record with
// DECLARE_CLASS_RECORD(Class) in its header.
#include <engine/ClassRecord.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

class BaseClass;

// One node per class in the module-wide list of class records.
struct ClassListNode {
    ClassRecord* m_pRecord;
    ClassListNode* m_pNext;
};

// Head of the list of every registered class (most recent first).
ClassListNode* GetClassListHead();

// The register function's work: points the node at the record and links it
// in front of the list head.
void LinkClassNode(ClassListNode* pNode, ClassRecord* pRecord);

// Builds a new[] array of the records of the list starting at pHead, in list
// order, and writes the count. Never returns null (an empty list gives an
// array of one null pointer and a count of 0).
ClassRecord** BuildClassRecordArray(const ClassListNode* pHead, int* pCount);

// The empty text that every property without a default string points to.
extern const char g_szNoPropString[];

// Fills one property entry; the reserved pointer is cleared.
void SetPropertyEntry(PropertyEntry* pEntry, const char* sName, int16_t nType, float x, float y,
                      float z, float fDefault, const char* sDefault, uint16_t nFlags);

// The name of the placeholder entry that precedes every property table.
extern const char g_szNoPropName[];

// A property as a class declares it; the class's filler turns its list of
// these into the engine's PropertyEntry table at static initialisation.
struct PropertyDef {
    const char* m_sName;
    int16_t m_nType;
    float m_fX, m_fY, m_fZ;
    float m_fDefault;
    const char* m_sDefault;
    uint16_t m_nFlags;
};

constexpr PropertyDef PropPlaceholder()
{
    return {"\"__NOPROP__!!\"", PROPTYPE_STRING, 0, 0, 0, 0, nullptr, 0};
}
constexpr PropertyDef PropString(const char* sName, const char* sDefault = nullptr,
                                 uint16_t nFlags = 0)
{
    return {sName, PROPTYPE_STRING, 0, 0, 0, 0, sDefault, nFlags};
}
constexpr PropertyDef PropVector(const char* sName, float x = 0, float y = 0, float z = 0,
                                 uint16_t nFlags = 0)
{
    return {sName, PROPTYPE_VECTOR, x, y, z, 0, nullptr, nFlags};
}
// Colour components are 0..255.
constexpr PropertyDef PropColor(const char* sName, float r = 0, float g = 0, float b = 0,
                                uint16_t nFlags = 0)
{
    return {sName, PROPTYPE_COLOR, r, g, b, 0, nullptr, nFlags};
}
constexpr PropertyDef PropReal(const char* sName, float fDefault = 0, uint16_t nFlags = 0)
{
    return {sName, PROPTYPE_REAL, 0, 0, 0, fDefault, nullptr, nFlags};
}
constexpr PropertyDef PropBool(const char* sName, bool bDefault = false, uint16_t nFlags = 0)
{
    return {sName, PROPTYPE_BOOL, 0, 0, 0, bDefault ? 1.0f : 0.0f, nullptr, nFlags};
}
constexpr PropertyDef PropLongInt(const char* sName, int32_t nDefault = 0, uint16_t nFlags = 0)
{
    return {sName, PROPTYPE_LONGINT, 0, 0, 0, static_cast<float>(nDefault), nullptr, nFlags};
}
constexpr PropertyDef PropRotation(const char* sName, uint16_t nFlags = 0)
{
    return {sName, PROPTYPE_ROTATION, 0, 0, 0, 0, nullptr, nFlags};
}
// A group header ("Properties", "Arsenal", ...): a long-int entry with the
// group flag and the group's number flag.
constexpr PropertyDef PropGroup(const char* sName, uint16_t nFlags)
{
    return {sName,   PROPTYPE_LONGINT,
            0,       0,
            0,       0,
            nullptr, static_cast<uint16_t>(PROPFLAG_GROUP | nFlags)};
}

// Writes a property table: entry 0 is the placeholder, entries 1..nDefs-1
// the class's properties.
void FillPropertyTable(PropertyEntry* pTable, const PropertyDef* pDefs, size_t nDefs);

// Fills a class record; the property pointer and count leave out the
// placeholder entry at pTable[0].
void FillClassRecord(ClassRecord* pRecord, const char* sName, const ClassRecord* pParent,
                     uint32_t dwFlags, ClassCreateFn pfnCreate, ClassDestroyFn pfnDestroy,
                     ClassEngineMsgFn pfnEngineMsg, ClassObjectMsgFn pfnObjectMsg,
                     PropertyEntry* pTable, size_t nTableEntries, size_t nObjectSize);

#define CLASS_RECORD(Class) g_ClassRecord_##Class
#define DECLARE_CLASS_RECORD(Class) extern ClassRecord CLASS_RECORD(Class)

#define BEGIN_PROPERTIES(Class) static const PropertyDef s_PropDefs_##Class[] = {PropPlaceholder(),
#define END_PROPERTIES                                                                             \
    }                                                                                              \
    ;
#define NO_PROPERTIES(Class) BEGIN_PROPERTIES(Class) END_PROPERTIES

// Writes the class's record and its four functions (property filler,
// create, destroy, register) and runs the filler and then the register
// function from a static initialiser. Parent names a class whose record is
// declared (DECLARE_CLASS_RECORD). The engine message entries are plain
// functions or nullptr (inherited from the parent's record).
#define REGISTER_CLASS(Class, Parent, Flags, EngineMsg, ObjectMsg)                                 \
    REGISTER_CLASS_RECORD(Class, &CLASS_RECORD(Parent), Flags, EngineMsg, ObjectMsg)

// The same with the parent given as a record pointer (nullptr only for the
// root class BaseClass).
#define REGISTER_CLASS_RECORD(Class, pParentRecord, Flags, EngineMsg, ObjectMsg)                   \
    ClassRecord CLASS_RECORD(Class);                                                               \
    namespace {                                                                                    \
    PropertyEntry s_Properties_##Class[std::size(s_PropDefs_##Class)];                             \
    ClassListNode s_ClassNode_##Class;                                                             \
    void FillProperties_##Class()                                                                  \
    {                                                                                              \
        FillPropertyTable(s_Properties_##Class, s_PropDefs_##Class,                                \
                          std::size(s_PropDefs_##Class));                                          \
    }                                                                                              \
    void Create_##Class(void* pMemory)                                                             \
    {                                                                                              \
        if (pMemory)                                                                               \
            ::new (pMemory) Class();                                                               \
    }                                                                                              \
    void Destroy_##Class(BaseClass* pObject)                                                       \
    {                                                                                              \
        DestroyObjectInPlace(pObject);                                                             \
    }                                                                                              \
    void Register_##Class()                                                                        \
    {                                                                                              \
        FillClassRecord(&CLASS_RECORD(Class), #Class, pParentRecord, Flags, Create_##Class,        \
                        Destroy_##Class, EngineMsg, ObjectMsg, s_Properties_##Class,               \
                        std::size(s_Properties_##Class), sizeof(Class));                           \
        LinkClassNode(&s_ClassNode_##Class, &CLASS_RECORD(Class));                                 \
    }                                                                                              \
    [[maybe_unused]] const bool s_bRegistered_##Class =                                            \
        (FillProperties_##Class(), Register_##Class(), true);                                      \
    }

// Runs the object's virtual destructor; the engine frees the memory.
void DestroyObjectInPlace(BaseClass* pObject);
