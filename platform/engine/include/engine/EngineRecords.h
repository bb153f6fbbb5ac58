#pragma once
// Records exchanged between the engine and the module by address. Records
// the module keeps inside its own objects (the creation record, the tracked
// reference, the sound request) have fixed layouts without pointers; the
// others are plain C++ records used on this platform only.
#include "engine/EngineTypes.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// The object-creation record (448 bytes, no pointers). Class properties fill
// it at ENGMSG_PRECREATE; spawning code passes it to SpawnObject.
// ---------------------------------------------------------------------------
struct CObjectCreateRecord {
    int16_t m_nObjectType;     // OBJTYPE_*
    int16_t m_nContainerCode;  // container code of a volume
    uint32_t m_dwReserved;     // 1 after clearing; the engine ignores it
    uint32_t m_dwFlags;        // initial OBJFLAG_* word
    Vector m_vPos;
    Vector m_vScale;        // 1,1,1 after clearing
    Rotation m_rRotation;   // identity after clearing
    uint32_t m_dwUserData;  // passed back to the new object at ENGMSG_FIRSTUPDATE
    char m_sFilename[128];  // model or sprite file; brush name of world models and volumes
    char m_sSkinName[128];
    char m_sName[128];  // object name, at most 127 characters
    uint32_t m_dwReserved2[2];
};
static_assert(sizeof(CObjectCreateRecord) == 448);
static_assert(offsetof(CObjectCreateRecord, m_nObjectType) == 0);
static_assert(offsetof(CObjectCreateRecord, m_nContainerCode) == 2);
static_assert(offsetof(CObjectCreateRecord, m_dwReserved) == 4);
static_assert(offsetof(CObjectCreateRecord, m_dwFlags) == 8);
static_assert(offsetof(CObjectCreateRecord, m_vPos) == 12);
static_assert(offsetof(CObjectCreateRecord, m_vScale) == 24);
static_assert(offsetof(CObjectCreateRecord, m_rRotation) == 36);
static_assert(offsetof(CObjectCreateRecord, m_dwUserData) == 52);
static_assert(offsetof(CObjectCreateRecord, m_sFilename) == 56);
static_assert(offsetof(CObjectCreateRecord, m_sSkinName) == 184);
static_assert(offsetof(CObjectCreateRecord, m_sName) == 312);
static_assert(offsetof(CObjectCreateRecord, m_dwReserved2) == 440);

// ---------------------------------------------------------------------------
// A tracked reference (36 bytes, no pointers), handed to SetTrackedRef by
// address. The module's object link has exactly this layout. While a link is
// established and its target is removed, the engine sends ENGMSG_WATCHEDGONE
// (pData = the target) to m_hOwner and sets m_hTarget to 0. The engine keeps
// its own registry keyed by the record's address and does not use the six
// engine words; a record must be broken (SetTrackedRef with 0) before its
// memory goes, and records inside an object being destroyed are dropped.
// ---------------------------------------------------------------------------
struct TrackedRef {
    uint32_t m_dwLink;       // free-list link while pooled; 0 in use
    ObjHandle m_hOwner;      // object holding the link
    ObjHandle m_hTarget;     // object linked to, 0 = none
    uint32_t m_dwEngine[6];  // the engine's words
};
static_assert(sizeof(TrackedRef) == 36);
static_assert(offsetof(TrackedRef, m_hOwner) == 4);
static_assert(offsetof(TrackedRef, m_hTarget) == 8);

// ---------------------------------------------------------------------------
// A sound request (308 bytes, no pointers), zero-filled before use.
// ---------------------------------------------------------------------------
constexpr uint32_t SOUNDREQ_AMBIENT = 0x1;
constexpr uint32_t SOUNDREQ_NOTAMBIENT = 0x2;  // from an object or a position
constexpr uint32_t SOUNDREQ_LOOP = 0x4;
constexpr uint32_t SOUNDREQ_ATSOURCE = 0x8;    // plays at its source object
constexpr uint32_t SOUNDREQ_GETHANDLE = 0x10;  // write a handle into m_hSound
constexpr uint32_t SOUNDREQ_TIME = 0x20;
constexpr uint32_t SOUNDREQ_VOLUME = 0x40;  // m_nVolume is used
constexpr uint32_t SOUNDREQ_PITCH = 0x80;
constexpr uint32_t SOUNDREQ_BIT8 = 0x100;
constexpr uint32_t SOUNDREQ_ATTACHED = 0x800;
constexpr uint32_t SOUNDREQ_DIALOGUE = 0x1000;

struct CSoundRequest {
    uint32_t m_dwFlags;  // SOUNDREQ_*
    char m_sFile[260];   // NUL-padded, at most 259 characters used
    uint32_t m_dwReserved264;
    ObjHandle m_hObject;   // source object
    SoundHandle m_hSound;  // written by the engine (with SOUNDREQ_GETHANDLE)
    uint8_t m_nPriority;
    uint8_t m_Pad277[3];
    float m_fOuterRadius;
    float m_fInnerRadius;
    uint8_t m_nVolume;  // 0-100
    uint8_t m_Pad289[3];
    float m_fPitch;  // with SOUNDREQ_PITCH: the pitch shift (1.0 = as recorded)
    Vector m_vPosition;
};
static_assert(sizeof(CSoundRequest) == 308);
static_assert(offsetof(CSoundRequest, m_sFile) == 4);
static_assert(offsetof(CSoundRequest, m_hObject) == 268);
static_assert(offsetof(CSoundRequest, m_hSound) == 272);
static_assert(offsetof(CSoundRequest, m_nPriority) == 276);
static_assert(offsetof(CSoundRequest, m_fOuterRadius) == 280);
static_assert(offsetof(CSoundRequest, m_fInnerRadius) == 284);
static_assert(offsetof(CSoundRequest, m_fPitch) == 292);
static_assert(offsetof(CSoundRequest, m_nVolume) == 288);
static_assert(offsetof(CSoundRequest, m_vPosition) == 296);

// ---------------------------------------------------------------------------
// Message payload records of engine messages.
// ---------------------------------------------------------------------------

// ENGMSG_CONTAINEREFFECT: one object inside the container, with its velocity
// and the acceleration it moves with this frame. The handler may change both;
// the engine applies the changes afterwards: the velocity's to the object's
// velocity, the acceleration's to this frame's motion only (the object keeps
// its own acceleration, so an addition made every frame does not pile up).
struct CContainerContact {
    Vector m_vAcceleration;
    Vector m_vVelocity;
    ObjHandle m_hObject;
};

// ENGMSG_GATHEROBJECTS: the object appends related objects while
// m_nObjects < m_nMaxObjects.
struct CGatherObjects {
    ObjHandle* m_pObjects;
    int32_t m_nObjects;
    int32_t m_nMaxObjects;
};

// DefineSkyBox.
struct CSkyBox {
    Vector m_vOuterMin;
    Vector m_vOuterMax;
    Vector m_vInnerMin;
    Vector m_vInnerMax;
};

// ---------------------------------------------------------------------------
// The word splitter's record (CEngineUtility::SplitWords). Set m_pInput to
// the text (WordListBegin) and call SplitWords again and again: each call
// that returns 0 leaves the next ';'-separated statement in m_Words /
// m_nWords and advances m_pInput. The words point into m_Text and stay valid
// until the next call.
// ---------------------------------------------------------------------------
struct CWordList {
    static constexpr int kMaxWords = 64;
    static constexpr int kTextSize = 4096;
    const char* m_Words[kMaxWords];
    int32_t m_nWords;
    const char* m_pInput;  // the rest of the text; null or "" = nothing left
    char m_Text[kTextSize];
};
inline void WordListBegin(CWordList* pList, const char* sText)
{
    pList->m_nWords = 0;
    pList->m_pInput = sText;
    pList->m_Text[0] = 0;
}
// SplitWords results.
constexpr uint32_t SPLIT_OK = 0;       // a statement was produced
constexpr uint32_t SPLIT_END = 1;      // no statement left
constexpr uint32_t SPLIT_TOOLONG = 2;  // the statement does not fit m_Text (it is skipped)

// ---------------------------------------------------------------------------
// A level property value (ReadPropAny). Every form is filled from the
// property's text: the string (cut to the buffer and terminated), the
// vector or colour, the rotation, the real, the long and the bool.
// ---------------------------------------------------------------------------
struct CPropValue {
    static constexpr int kStringSize = 1024;
    int32_t m_nType;  // PROPTYPE_* as the class declares it
    char m_sString[kStringSize];
    Vector m_vVector;  // vector and colour (colour components 0..255)
    Rotation m_rRotation;
    float m_fReal;
    int32_t m_nLong;
    bool m_bBool;
};

// ---------------------------------------------------------------------------
// Folder listings (ListFolder): a linked list freed with FreeFolderListing.
// ---------------------------------------------------------------------------
struct CFolderEntry {
    CFolderEntry* m_pNext;
    char m_sPath[260];  // folder-relative path as given plus the name ("Talents/X.ENC")
    char m_sName[260];  // file name
    bool m_bDirectory;
};

// ---------------------------------------------------------------------------
// Ray and segment tests, ground contact (physics and ray pieces).
// ---------------------------------------------------------------------------
constexpr uint32_t INTERSECT_OBJECTS = 0x1;    // objects can be hit (the world always)
constexpr uint32_t INTERSECT_SOLIDONLY = 0x2;  // only solid or ray-hit objects
constexpr uint32_t INTERSECT_DETAIL = 0x4;     // recorded; the normal is always given
using SegmentFilterFn = bool (*)(ObjHandle hObject, void* pUser);  // true = may hit
struct CSegmentTest {
    Vector m_vFrom;
    Vector m_vTo;
    uint32_t m_dwFlags;           // INTERSECT_*
    SegmentFilterFn m_pfnFilter;  // null = every candidate
    void* m_pFilterUser;
};
struct CHitResult {
    Vector m_vPoint;      // hit point
    Vector m_vNormal;     // surface normal at the hit
    ObjHandle m_hObject;  // object hit; the level object for world geometry; 0 = none
};
struct CGroundContact {
    bool m_bStanding;
    Vector m_vNormal;
    ObjHandle m_hStandingOn;  // the level object for world geometry
};
