#pragma once
// The class records through which the module describes each of its classes
// to the engine: name, parent, flags, the create/destroy functions, the two
// plain message entries and the level-property table. The engine reads them
// as the module laid them out; field order and meaning are fixed, pointers
// are native.
#include "engine/EngineTypes.h"

#include <cstdint>

class BaseClass;  // the module's root class; the engine only holds pointers to it

// Class flags; the stand-in keeps them and reports them, it attaches no
// behaviour to them.
constexpr uint32_t CLASSFLAG_RUNTIMEONLY = 0x1;  // made only by code, or a base
constexpr uint32_t CLASSFLAG_NOOBJECT = 0x2;     // carries properties only
constexpr uint32_t CLASSFLAG_BIT3 = 0x8;         // engine kinds and level markers

// Property types (PropertyEntry::m_nType). 4 is never used.
constexpr int16_t PROPTYPE_STRING = 0;
constexpr int16_t PROPTYPE_VECTOR = 1;
constexpr int16_t PROPTYPE_COLOR = 2;
constexpr int16_t PROPTYPE_REAL = 3;
constexpr int16_t PROPTYPE_BOOL = 5;
constexpr int16_t PROPTYPE_LONGINT = 6;
constexpr int16_t PROPTYPE_ROTATION = 7;

// Property editor flags (PropertyEntry::m_nFlags); editor-only, kept as given.
constexpr uint16_t PROPFLAG_HIDDEN = 0x1;
constexpr uint16_t PROPFLAG_RADIUS = 0x2;
constexpr uint16_t PROPFLAG_DIMS = 0x4;
constexpr uint16_t PROPFLAG_FOV = 0x8;
constexpr uint16_t PROPFLAG_LOCALDIMS = 0x10;
constexpr uint16_t PROPFLAG_GROUP = 0x20;
constexpr uint16_t PROPFLAG_GROUP1 = 0x40;
constexpr uint16_t PROPFLAG_GROUP2 = 0x80;
constexpr uint16_t PROPFLAG_GROUP3 = 0x100;
constexpr uint16_t PROPFLAG_GROUP4 = 0x200;
constexpr uint16_t PROPFLAG_EDITORHANDLE = 0x1000;
constexpr uint16_t PROPFLAG_OBJECTLINK = 0x2000;
constexpr uint16_t PROPFLAG_FILENAME = 0x4000;

// One level property of a class. Every table is preceded in memory by a
// placeholder entry that the record's count and pointer leave out.
struct PropertyEntry {
    const char* m_sName;     // property name as levels and readers use it
    int16_t m_nType;         // PROPTYPE_*
    Vector m_vDefault;       // default vector or colour (0..255)
    float m_fDefault;        // default real, bool (0/1) or long
    const char* m_sDefault;  // default string
    uint16_t m_nFlags;       // PROPFLAG_*
    void* m_pReserved;       // always null
};

// Create: constructs the object in engine memory of m_nObjectSize zeroed
// bytes (nothing for null memory). Destroy: destructs without freeing.
using ClassCreateFn = void (*)(void* pMemory);
using ClassDestroyFn = void (*)(BaseClass* pObject);
// The plain message entries; null = inherited from the parent record.
using ClassEngineMsgFn = uint32_t (*)(BaseClass* pObject, uint32_t msgId, void* pData, float fData);
using ClassObjectMsgFn = uint32_t (*)(BaseClass* pObject, ObjHandle hSender, uint32_t msgId,
                                      MessageHandle hRead);

struct ClassRecord {
    const char* m_sName;     // class name, e.g. "CActor", "Model"
    ClassRecord* m_pParent;  // null only for BaseClass
    uint32_t m_dwFlags;      // CLASSFLAG_*
    ClassCreateFn m_pfnCreate;
    ClassDestroyFn m_pfnDestroy;
    ClassEngineMsgFn m_pfnEngineMsg;  // null = inherited
    ClassObjectMsgFn m_pfnObjectMsg;  // null = inherited
    int32_t m_nProperties;            // entries after the placeholder
    PropertyEntry* m_pProperties;     // first entry after the placeholder
    int32_t m_nObjectSize;            // bytes the engine allocates per object
    uint32_t m_dwReserved[2];         // always 0
};

// Where the engine writes an object's handle inside its memory: the
// module's BaseClass keeps m_hObject right after its table pointer and its
// aggregate-chain pointer. The module checks its layout against this.
constexpr unsigned kObjectHandleOffset = 2 * sizeof(void*);
