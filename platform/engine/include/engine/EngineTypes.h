#pragma once
// Values shared by the engine and the game object module: handles, geometry
// values and the id families of engine messages, object types and flags.
//
// Every handle is an opaque 32-bit value; 0 always means "none". Handles of
// objects are never reused by the engine, so a stale handle simply stops
// naming anything.
#include <cstdint>

using ObjHandle = uint32_t;      // an object of the world
using ClassHandle = uint32_t;    // a class record known to the engine
using ClientHandle = uint32_t;   // a connected client
using MessageHandle = uint32_t;  // a message being written or read
using TextHandle = uint32_t;     // an engine-owned text
using SoundHandle = uint32_t;    // a playing sound
using AttachHandle = uint32_t;   // an attachment of one object to another
using ObjListHandle = uint32_t;  // a list of objects
using ConVarHandle = uint32_t;   // a console variable

// What the engine sees of a network client's link (EngineServer's
// GetClientLinkState).
struct ClientLinkState {
    uint32_t m_nRoundTripMs = 0;  // ENet's round trip of the link
};

// Three floats: positions, directions, half-sizes, colours (0..255 or 0..1).
struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A quaternion x, y, z, w; the default value is the identity (0, 0, 0, 1).
// For the identity, forward is +z, right is +x and up is +y.
struct Rotation {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// A 4x4 matrix, rows first; points are multiplied as column vectors
// (m[row][col] * p[col]) with p = (x, y, z, 1).
struct CMatrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

static_assert(sizeof(Vector) == 12, "Vector is three floats");
static_assert(sizeof(Rotation) == 16, "Rotation is four floats");

// ---------------------------------------------------------------------------
// Engine messages (the id of OnEngineMessage).
// ---------------------------------------------------------------------------
constexpr uint32_t ENGMSG_PRECREATE =
    0;  // pData: CObjectCreateRecord*; fData 1.0 world file, 2.0 property string, else code
constexpr uint32_t ENGMSG_FIRSTUPDATE =
    1;  // pData: CObjectCreateRecord*; fData 3.0 = restored from a save
constexpr uint32_t ENGMSG_UPDATE = 2;  // the scheduled update time was reached
constexpr uint32_t ENGMSG_TOUCHNOTIFY =
    3;  // pData: ObjHandle of the toucher (cast), fData: force (meeting speed)
constexpr uint32_t ENGMSG_WATCHEDGONE =
    4;  // pData: ObjHandle (cast) of the linked/watched object going away
constexpr uint32_t ENGMSG_ANIMKEY = 5;  // pData: const char* key text (first word = key name)
constexpr uint32_t ENGMSG_LOAD = 7;  // pData: reader MessageHandle (cast, may be 0); fData: flags
constexpr uint32_t ENGMSG_SAVE = 8;  // pData: writer MessageHandle (cast, may be 0); fData: flags
constexpr uint32_t ENGMSG_CONTAINEREFFECT = 9;  // pData: CContainerContact*
constexpr uint32_t ENGMSG_GATHEROBJECTS = 11;   // pData: CGatherObjects*
constexpr uint32_t ENGMSG_SAVESIZE = 12;        // result: bytes the object needs in a save

// Handles travel in pData as integers: EngineHandleToData / EngineDataToHandle.
inline void* EngineHandleToData(uint32_t h)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(h));
}
inline uint32_t EngineDataToHandle(const void* p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// ---------------------------------------------------------------------------
// Object types (CObjectCreateRecord::m_nObjectType, CEngineUtility::GetObjectType).
// ---------------------------------------------------------------------------
constexpr int16_t OBJTYPE_PLAIN = 0;
constexpr int16_t OBJTYPE_MODEL = 1;
constexpr int16_t OBJTYPE_WORLDMODEL = 2;
constexpr int16_t OBJTYPE_SPRITE = 3;
constexpr int16_t OBJTYPE_LIGHT = 4;
constexpr int16_t OBJTYPE_CONTAINER = 9;

// ---------------------------------------------------------------------------
// Object flags (the record's m_dwFlags, GetObjFlags / SetObjFlags). The
// stand-in gives meaning to SOLID, TOUCHNOTIFY, GRAVITY, RAYHIT and CONTAINER;
// the rest are stored and reported.
// ---------------------------------------------------------------------------
constexpr uint32_t OBJFLAG_VISIBLE = 0x1;
constexpr uint32_t OBJFLAG_SHADOW = 0x2;
constexpr uint32_t OBJFLAG_ROTATEABLESPRITE = 0x8;
constexpr uint32_t OBJFLAG_CHROMAKEY = 0x10;
constexpr uint32_t OBJFLAG_BIT5 = 0x20;
constexpr uint32_t OBJFLAG_BIT6 = 0x40;
constexpr uint32_t OBJFLAG_BIT7 = 0x80;
constexpr uint32_t OBJFLAG_BIT8 = 0x100;
constexpr uint32_t OBJFLAG_BIT9 = 0x200;
constexpr uint32_t OBJFLAG_BIT11 = 0x800;
constexpr uint32_t OBJFLAG_BIT12 = 0x1000;
constexpr uint32_t OBJFLAG_OBJECTSOLID = 0x2000;
constexpr uint32_t OBJFLAG_WORLDSOLID = 0x4000;
constexpr uint32_t OBJFLAG_SOLID = OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID;
constexpr uint32_t OBJFLAG_BOXPHYSICS = 0x8000;
constexpr uint32_t OBJFLAG_TOUCHNOTIFY = 0x10000;
constexpr uint32_t OBJFLAG_GRAVITY = 0x20000;
constexpr uint32_t OBJFLAG_STAIRSTEP = 0x40000;
constexpr uint32_t OBJFLAG_BIT19 = 0x80000;
constexpr uint32_t OBJFLAG_BIT20 = 0x100000;
constexpr uint32_t OBJFLAG_RAYHIT = 0x400000;
constexpr uint32_t OBJFLAG_BIT23 = 0x800000;
constexpr uint32_t OBJFLAG_BIT24 = 0x1000000;
constexpr uint32_t OBJFLAG_BIT26 = 0x4000000;
constexpr uint32_t OBJFLAG_BIT27 = 0x8000000;
constexpr uint32_t OBJFLAG_BIT28 = 0x10000000;
constexpr uint32_t OBJFLAG_CONTAINER = 0x20000000;

// Render flags (the second flag word). Bits 8-15 carry an alignment code and
// the top byte an activation distance / 10; the engine only stores them.
constexpr uint32_t RENDERFLAG_BIT0 = 0x1;
constexpr uint32_t RENDERFLAG_BIT1 = 0x2;
constexpr uint32_t RENDERFLAG_BIT2 = 0x4;
constexpr uint32_t RENDERFLAG_CLICKABLE = 0x4;
constexpr uint32_t RENDERFLAG_BIT3 = 0x8;
constexpr uint32_t RENDERFLAG_HIDDEN = 0x10;
constexpr uint32_t RENDERFLAG_CAMERAACTIVE = 0x20;
constexpr uint32_t RENDERFLAG_BIT10 = 0x400;
constexpr uint32_t RENDERFLAG_BIT11 = 0x800;
constexpr uint32_t RENDERFLAG_ALIGNMENT_MASK = 0xFF00;
constexpr uint32_t RENDERFLAG_DISTANCE_MASK = 0xFF000000;

// Activity (GetActivity / SetActivity): 0 = awake. The stand-in stores it and
// never puts objects to sleep by itself; scheduled updates arrive whatever
// the activity. An ACTIVITY_ASLEEP object counts as inactive
// (NextInactiveObject).
constexpr uint32_t ACTIVITY_AWAKE = 0;
constexpr uint32_t ACTIVITY_ASLEEP = 1;
constexpr uint32_t ACTIVITY_IDLETIMEOUT = 3;

// Server mode flags (GetServerModeFlags / SetServerModeFlags).
constexpr uint32_t SERVERMODE_BIT0 = 0x1;
constexpr uint32_t SERVERMODE_BIT1 = 0x2;
constexpr uint32_t SERVERMODE_PRELOAD = 0x8;

// File kinds of PreloadFile.
constexpr uint32_t PRELOAD_MODEL = 0;
constexpr uint32_t PRELOAD_SPRITE = 1;
constexpr uint32_t PRELOAD_TEXTURE = 2;
constexpr uint32_t PRELOAD_SOUND = 3;

// Contents codes of CEngineUtility::PointQuery.
constexpr uint32_t CONTENTS_SOLID = 1;  // inside static world geometry
constexpr uint32_t CONTENTS_OPEN = 64;  // open space inside the world

// Delivery flags of messages (recorded with each delivery).
constexpr uint32_t MESSAGE_GUARANTEED = 0x80;
constexpr uint32_t MESSAGE_ORDERED = 0x01;

