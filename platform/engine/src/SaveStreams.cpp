// Saving objects to a stream and restoring them.
//
// Stream format (little-endian, fixed widths; strings = uint16 length +
// characters):
//   "ZSAV", uint32 version (4; versions 1 to 3 are still read), uint32 flags, float game time,
//   uint32 restored-client count, uint32 object count
//   per client:  uint32 flags (bit 0 = the local client's player), uint32 object (saved handle)
//   per object:  uint32 saved handle, string class name,
//                int16 type, int16 container code, uint32 flags, render flags, third flags,
//                vector position, scale, half size, rotation (4 floats), colour (4 floats),
//                string name, model, skin, (version 3 on) string sprite file,
//                uint32 activity, float idle timeout, float seconds to the next update (-1 none),
//                vector velocity, acceleration, float friction, mass, motion value,
//                uint32 param, float real, uint8 byte,
//                int32 animation, float animation time, uint8 loop, uint8 finished,
//                uint32 effect length + bytes,
//                uint32 handle-offset count + uint32 offsets, uint32 data length + data
//                (the object's record, at most kMaxRecordSize bytes)
//   (version 2 on) uint32 attachment count, per attachment between two saved
//                objects: uint32 parent, uint32 child (saved handles), string node,
//                vector offset, rotation (4 floats);
//                uint32 portal count, per portal: string name, uint32 flags
//   (version 4 on) uint32 the state of the engine's random generator
// A version 1 stream ends after the objects. Attachments come back when
// both ends are restored; the portal flags are set again on restoring. A
// saved game (flag 1) sets the generator back, so the engine's random draws
// after a load are those the unsaved game made; an older stream leaves it.
// A stream a world can run on holds numbers: its game time is finite, at or
// above 0 and below kMaxGameTime, and every number of an object's engine
// state (its vectors, rotation, colour, seconds to its next update and the
// other floats) is finite. A writer refuses a world that breaks this, and a
// reader refuses such a stream before it makes anything from it. An
// object's own data is its class's to read: a save whose object wrote a
// float, vector or rotation that is not finite into it fails, and a load
// whose object read one from it (or from a message read out of it) is
// refused as one whose object refused its record, as is a load whose object
// read past the end of its record. A record whose stated length is a few
// bytes off its data leaves the objects after it misread: a reader names
// that record (its object's number and class), found as the only one of
// those tried whose length, a few bytes shorter or longer, makes the stream
// hold together.
// The first record of the level object's class (a saved game's level
// object) lands on the level object the running world has, as a world file's
// first object of that class does: a load makes no second level object.
// Further records of that class (saves of an older build made after a load
// hold a second) are dropped; handles that name them name the level object.
// Handles written with WriteObject inside the object's data are listed by
// offset and mapped to the restored objects (handles inside sub-messages
// are not mapped). A handle of an object the stream does not hold is
// written as 0 (none), so every saved handle is an object's own and every
// link (in the data, of a client or of an attachment) names an object of the
// stream or none; a reader refuses a stream that breaks this before it
// makes anything from it.
#include "SaveStreamService.h"

#include "EngineCore.h"
#include "Math3D.h"
#include "runtime/PlainText.h"

#include <cmath>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace engine {

namespace {

constexpr uint32_t kSaveVersion = 4;
constexpr uint32_t kFirstSaveVersion = 1;
// An object's own data (its record): its class's ENGMSG_SAVESIZE answer is
// the room reserved for it (kDefaultSaveSize for no answer or one past
// kMaxRecordSize), and the record grows past that room as its object writes,
// up to kMaxRecordSize. Each write is checked against that bound before the
// record grows; a save whose object writes more fails, and a reader refuses a
// record longer than the bound (the writer never makes one).
constexpr uint32_t kDefaultSaveSize = 8192;
constexpr uint32_t kMaxRecordSize = 16u << 20;
// The fewest bytes an object's record takes (empty strings, effect and
// data): a count of objects is checked against the bytes left with it
// before the records are made.
constexpr uint32_t kLeastObjectRecord = 175;
// The game time a stream may hold (2^20 s, about 12 days in one world): the
// objects keep times in single precision, whose step from there on (0.125 s)
// is more than twice the 0.05-s frame, so the time they see no longer moves
// frame by frame, and at greater times stands still.
constexpr float kMaxGameTime = 1048576.0f;

struct SavedAttachment {
    ObjHandle m_hParent = 0;
    ObjHandle m_hChild = 0;
    std::string m_sNode;
    Vector m_vOffset;
    Rotation m_rRot;
};

struct SavedObject {
    ObjHandle m_hSaved = 0;
    std::string m_sClass;
    ObjectEntry m_State;  // engine state only
    float m_fToUpdate = -1.0f;
    bool m_bHasSprite = false;     // the stream carries the sprite file
    uint32_t m_nStatedLength = 0;  // the record's length as the stream states it
    // Where the record's bytes begin in the stream (UINT32_MAX: its length
    // was not read).
    uint32_t m_nDataAt = UINT32_MAX;
    std::vector<uint32_t> m_Offsets;
    std::vector<uint8_t> m_Data;
};

void PutVector(MessageBuffer& b, const Vector& v)
{
    b.WriteF32(v.x);
    b.WriteF32(v.y);
    b.WriteF32(v.z);
}

Vector GetVector(MessageBuffer& b)
{
    Vector v;
    v.x = b.ReadF32();
    v.y = b.ReadF32();
    v.z = b.ReadF32();
    return v;
}

bool PutBytes(MessageBuffer& b, const std::vector<uint8_t>& v)
{
    return b.WriteU32(static_cast<uint32_t>(v.size())) &&
           b.Write(v.data(), static_cast<uint32_t>(v.size()));
}

bool GetBytes(MessageBuffer& b, std::vector<uint8_t>* pOut)
{
    const uint32_t n = b.ReadU32();
    if (n > b.BytesLeft())
        return false;
    pOut->resize(n);
    b.Read(pOut->data(), n);
    return true;
}

bool IsFinite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A game time a world can run on (not a number, below 0 or from
// kMaxGameTime on: refused).
bool IsGameTime(float fTime)
{
    return fTime >= 0.0f && fTime < kMaxGameTime;
}

std::string GameTimeRefusal(double fTime)
{
    char s[96];
    crt::FormatText(s, sizeof s,
                    "the game time %g s is not a number of seconds at or above 0 and below %.0f",
                    fTime, static_cast<double>(kMaxGameTime));
    return s;
}

// The field of a record that is not a finite number, or null: the vectors,
// the rotation, the colour, the seconds to the next update (-1 for none)
// and the other floats of the engine's state.
const char* UnfitNumber(const ObjectEntry& s, float fToUpdate)
{
    const struct {
        const char* sName;
        bool bFinite;
    } fields[] = {
        {"position", IsFinite(s.m_vPos)},
        {"scale", IsFinite(s.m_vScale)},
        {"half size", IsFinite(s.m_vDims)},
        {"rotation", std::isfinite(s.m_rRot.x) && std::isfinite(s.m_rRot.y) &&
                         std::isfinite(s.m_rRot.z) && std::isfinite(s.m_rRot.w)},
        {"colour", std::all_of(std::begin(s.m_Color), std::end(s.m_Color),
                               [](float f) { return std::isfinite(f); })},
        {"idle timeout", std::isfinite(s.m_fIdleTimeout)},
        {"time to the next update", std::isfinite(fToUpdate)},
        {"velocity", IsFinite(s.m_vVelocity)},
        {"acceleration", IsFinite(s.m_vAccel)},
        {"friction", std::isfinite(s.m_fFriction)},
        {"mass", std::isfinite(s.m_fMass)},
        {"motion value", std::isfinite(s.m_fMotionValue)},
        {"real value", std::isfinite(s.m_fReal)},
        {"animation time", std::isfinite(static_cast<float>(s.m_fAnimTime))},
    };
    for (const auto& f : fields) {
        if (!f.bFinite)
            return f.sName;
    }
    return nullptr;
}

const char* ClassNameOf(const ObjectStore& store, ClassHandle hClass)
{
    const ClassEntry* c = store.ClassOf(hClass);
    return c != nullptr ? c->m_pRecord->m_sName : "";
}

// A name read from a stream, as a reason shows it: at most its first 32
// bytes ("..." after them when it is longer), each byte that is not
// printable text (a stray byte of a misread stream, a NUL that would end the
// line where the reason is printed) and the backslash as "\xHH".
std::string Shown(const std::string& sName)
{
    constexpr size_t kShownBytes = 32;
    std::string sOut;
    for (size_t i = 0; i < sName.size() && i < kShownBytes; ++i) {
        const auto c = static_cast<unsigned char>(sName[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            sOut += static_cast<char>(c);
            continue;
        }
        constexpr char kHex[] = "0123456789abcdef";
        sOut += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
    if (sName.size() > kShownBytes)
        sOut += "...";
    return sOut;
}

// Whether every byte of the name is printable text.
bool IsText(const std::string& sName)
{
    return std::all_of(sName.begin(), sName.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x7F;
    });
}

// "object '<name>' of class '<class>'", or "an object of class '<class>'"
// for one without a name.
std::string ObjectCalled(const std::string& sName, const std::string& sClass)
{
    return (sName.empty() ? std::string("an object") : "object '" + Shown(sName) + "'") +
           " of class '" + Shown(sClass) + "'";
}

// What a record holds that a world cannot run on: a number not finite at
// the byte, written or read by its object.
std::string UnfitRecordNumber(const std::string& sObject, const char* sDone, int64_t nAt)
{
    return sObject + " " + sDone + " a number that is not finite at byte " + std::to_string(nAt) +
           " of its record";
}

}  // namespace

uint32_t SaveStreamService::Write(CEngineStream* pStream, ObjListHandle hList, uint32_t dwFlags)
{
    const std::vector<ObjHandle>* list = m_Store.List(hList);
    if (pStream == nullptr || list == nullptr)
        return 1;
    std::vector<ObjHandle> handles;
    for (ObjHandle h : *list) {
        if (m_Store.FindLive(h) != nullptr &&
            std::find(handles.begin(), handles.end(), h) == handles.end())
            handles.push_back(h);
    }

    if (!IsGameTime(static_cast<float>(m_Sched.GameTime()))) {
        m_Console.PrintF("WriteObjectsToStream: %s", GameTimeRefusal(m_Sched.GameTime()).c_str());
        return 1;
    }
    MessageBuffer out(0xFFFFFFFFu);
    out.Write("ZSAV", 4);
    out.WriteU32(kSaveVersion);
    out.WriteU32(dwFlags);
    out.WriteF32(static_cast<float>(m_Sched.GameTime()));
    std::vector<std::pair<uint32_t, ObjHandle>> clients;
    for (const ClientEntry& c : m_Clients) {
        if (c.m_pPlayer == nullptr)
            continue;
        const ObjHandle h = m_Store.HandleOf(c.m_pPlayer);
        if (std::find(handles.begin(), handles.end(), h) != handles.end())
            clients.emplace_back(c.m_bLocal ? 1u : 0u, h);
    }
    out.WriteU32(static_cast<uint32_t>(clients.size()));
    // The count is written again once the objects are: an object's save may
    // remove other objects of the list before their turn.
    const uint32_t nCountAt = out.Cursor();
    uint32_t nWritten = 0;
    out.WriteU32(static_cast<uint32_t>(handles.size()));
    for (const auto& [flags, h] : clients) {
        out.WriteU32(flags);
        out.WriteU32(h);
    }

    uint32_t nResult = 0;
    std::unordered_set<ObjHandle> written;
    std::vector<uint32_t> linksAt;  // where handles inside the objects' data lie in `out`
    DispatchScope scope(m_Life);
    for (ObjHandle h : handles) {
        ObjectEntry* e = m_Store.FindLive(h);
        if (e == nullptr)
            continue;  // removed by an earlier object's save
        uint32_t size = m_Life.SendEngineMsg(*e, ENGMSG_SAVESIZE, nullptr, 0.0f);
        if (size == 0 || size > kMaxRecordSize)
            size = kDefaultSaveSize;
        const MessageHandle writer = m_Messages.New(MessageEntry::Kind::Plain, kMaxRecordSize);
        if (MessageEntry* pWriter = m_Messages.Find(writer))
            pWriter->m_Buffer.Reserve(size);
        e = m_Store.FindLive(h);
        if (e != nullptr)
            m_Life.SendEngineMsg(*e, ENGMSG_SAVE, EngineHandleToData(writer),
                                 static_cast<float>(dwFlags));
        e = m_Store.Find(h);
        MessageEntry* msg = m_Messages.Find(writer);
        if (e == nullptr || msg == nullptr)
            continue;
        if (msg->m_bWriteRefused) {
            m_Console.PrintF(
                "WriteObjectsToStream: %s wrote more than the %u bytes a record may take",
                ObjectCalled(e->m_sName, ClassNameOf(m_Store, e->m_hClass)).c_str(),
                kMaxRecordSize);
            nResult = 1;
        }
        // A number it could not read back as one.
        if (msg->m_nUnfitWrittenAt >= 0) {
            m_Console.PrintF(
                "WriteObjectsToStream: %s",
                UnfitRecordNumber(ObjectCalled(e->m_sName, ClassNameOf(m_Store, e->m_hClass)),
                                  "wrote", msg->m_nUnfitWrittenAt)
                    .c_str());
            nResult = 1;
        }

        const float fToUpdate =
            e->m_fNextUpdate < 0.0
                ? -1.0f
                : static_cast<float>(std::max(0.0, e->m_fNextUpdate - m_Sched.GameTime()));
        if (const char* sField = UnfitNumber(*e, fToUpdate)) {
            m_Console.PrintF("WriteObjectsToStream: the %s of an object of class '%s' is not a "
                             "finite number",
                             sField, ClassNameOf(m_Store, e->m_hClass));
            nResult = 1;
        }
        out.WriteU32(h);
        out.WriteString(ClassNameOf(m_Store, e->m_hClass));
        out.WriteU16(static_cast<uint16_t>(e->m_nType));
        out.WriteU16(static_cast<uint16_t>(e->m_nContainerCode));
        out.WriteU32(e->m_dwFlags);
        out.WriteU32(e->m_dwRenderFlags);
        out.WriteU32(e->m_dwThirdFlags);
        PutVector(out, e->m_vPos);
        PutVector(out, e->m_vScale);
        PutVector(out, e->m_vDims);
        for (float f : {e->m_rRot.x, e->m_rRot.y, e->m_rRot.z, e->m_rRot.w})
            out.WriteF32(f);
        for (float f : e->m_Color)
            out.WriteF32(f);
        out.WriteString(e->m_sName.c_str());
        out.WriteString(e->m_sModel.c_str());
        out.WriteString(e->m_sSkin.c_str());
        out.WriteString(e->m_sSprite.c_str());
        out.WriteU32(e->m_nActivity);
        out.WriteF32(e->m_fIdleTimeout);
        out.WriteF32(fToUpdate);
        PutVector(out, e->m_vVelocity);
        PutVector(out, e->m_vAccel);
        out.WriteF32(e->m_fFriction);
        out.WriteF32(e->m_fMass);
        out.WriteF32(e->m_fMotionValue);
        out.WriteU32(e->m_nParam);
        out.WriteF32(e->m_fReal);
        out.WriteU8(e->m_nByte);
        out.WriteU32(static_cast<uint32_t>(e->m_nAnim));
        out.WriteF32(static_cast<float>(e->m_fAnimTime));
        out.WriteU8(e->m_bAnimLoop ? 1 : 0);
        out.WriteU8(e->m_bAnimDone ? 1 : 0);
        PutBytes(out, e->m_Effect);
        out.WriteU32(static_cast<uint32_t>(msg->m_ObjectOffsets.size()));
        for (uint32_t off : msg->m_ObjectOffsets)
            out.WriteU32(off);
        const uint32_t nDataAt = out.Cursor() + 4;
        PutBytes(out, msg->m_Buffer.Data());
        for (uint32_t off : msg->m_ObjectOffsets) {
            if (static_cast<uint64_t>(off) + 4 <= msg->m_Buffer.Data().size())
                linksAt.push_back(nDataAt + off);
        }
        m_Messages.ReleaseWhenIdle(writer);
        written.insert(h);
        ++nWritten;
    }
    const uint32_t nEnd = out.Cursor();
    out.SetCursor(nCountAt);
    out.WriteU32(nWritten);
    // A link to an object that is not in the stream (not listed, or removed
    // by an earlier object's save) becomes none: it could name nothing at
    // the restore. So does a client's player removed that way.
    for (size_t i = 0; i < clients.size(); ++i)
        linksAt.push_back(nCountAt + 4 + static_cast<uint32_t>(8 * i + 4));
    for (uint32_t at : linksAt) {
        out.SetCursor(at);
        const ObjHandle hLinked = out.ReadU32();
        if (hLinked != 0 && written.count(hLinked) == 0) {
            out.SetCursor(at);
            out.WriteU32(0);
        }
    }
    out.SetCursor(nEnd);
    std::vector<const Attachment*> attached;
    for (const auto& [hAttach, a] : m_Attachments.All()) {
        if (written.count(a.m_hParent) != 0 && written.count(a.m_hChild) != 0)
            attached.push_back(&a);
    }
    out.WriteU32(static_cast<uint32_t>(attached.size()));
    for (const Attachment* a : attached) {
        out.WriteU32(a->m_hParent);
        out.WriteU32(a->m_hChild);
        out.WriteString(a->m_sNode.c_str());
        PutVector(out, a->m_vOffset);
        for (float f : {a->m_rRot.x, a->m_rRot.y, a->m_rRot.z, a->m_rRot.w})
            out.WriteF32(f);
    }
    out.WriteU32(static_cast<uint32_t>(m_Network.Portals().size()));
    for (const auto& [sName, dwFlags] : m_Network.Portals()) {
        out.WriteString(sName.c_str());
        out.WriteU32(dwFlags);
    }
    out.WriteU32(m_Sched.RandomState());
    const std::vector<uint8_t>& bytes = out.Data();
    if (pStream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size()) {
        m_Console.PrintF("WriteObjectsToStream: the stream took only part of the data");
        return 1;
    }
    return nResult;
}

namespace {

struct ParsedStream {
    uint32_t m_nVersion = 0;
    float m_fTime = 0.0f;
    std::vector<std::pair<uint32_t, ObjHandle>> m_Clients;
    std::vector<SavedObject> m_Objects;
    std::vector<SavedAttachment> m_Attachments;
    std::vector<std::pair<std::string, uint32_t>> m_Portals;
    bool m_bHasRandom = false;
    uint32_t m_nRandom = 0;
};

// Every saved handle is one object's own and not 0, and every link of the
// stream names one of them (0 in an object's data is none) -> empty, else
// what is wrong. Two objects under one handle would leave links to the one
// naming the other, which may be gone by the time they are used.
std::string CheckSavedHandles(const ParsedStream& parsed)
{
    std::unordered_map<ObjHandle, const SavedObject*> byHandle;
    for (const SavedObject& o : parsed.m_Objects) {
        if (o.m_hSaved == 0)
            return "an object of class '" + o.m_sClass + "' has no saved handle";
        const auto [it, bNew] = byHandle.emplace(o.m_hSaved, &o);
        if (!bNew)
            return "saved handle " + std::to_string(o.m_hSaved) + " repeats (objects of class '" +
                   it->second->m_sClass + "' and '" + o.m_sClass + "')";
    }
    const auto held = [&](ObjHandle h) { return byHandle.count(h) != 0; };
    const auto dangling = [](const std::string& sWho, ObjHandle h) {
        return sWho + " links to saved handle " + std::to_string(h) +
               ", which is not in the stream";
    };
    for (const SavedObject& o : parsed.m_Objects) {
        for (uint32_t off : o.m_Offsets) {
            ObjHandle h = 0;
            for (int b = 3; b >= 0; --b)
                h = (h << 8) | o.m_Data[off + static_cast<uint32_t>(b)];
            if (h != 0 && !held(h))
                return dangling("the object of class '" + o.m_sClass + "' (saved handle " +
                                    std::to_string(o.m_hSaved) + ")",
                                h);
        }
    }
    for (const auto& [flags, h] : parsed.m_Clients) {
        if (h != 0 && !held(h))  // 0: a client whose player is not in the stream
            return dangling("a client", h);
    }
    for (const SavedAttachment& a : parsed.m_Attachments) {
        for (ObjHandle h : {a.m_hParent, a.m_hChild}) {
            if (!held(h))
                return dangling("an attachment", h);
        }
    }
    return {};
}

// How a parse takes the records' lengths: as stated, or one object's record
// as nFewer bytes shorter (longer when negative) than its stated length.
struct RecordLengthTrial {
    size_t m_nObject = SIZE_MAX;
    int32_t m_nFewer = 0;
};

// Reads object i (engine state and record) at the cursor into *pObject,
// its record taken nFewer bytes shorter (longer when negative) than stated
// -> empty on success, else what is wrong.
std::string ParseObject(const ObjectStore& store, MessageBuffer& in, uint32_t nVersion, size_t i,
                        int32_t nFewer, SavedObject* pObject)
{
    SavedObject& o = *pObject;
    o.m_nDataAt = UINT32_MAX;
    o.m_hSaved = in.ReadU32();
    o.m_sClass = in.ReadStdString();
    // A class name that names no class of the module: a class the
    // module lacks, or stray bytes read where a record before ran long
    // or short (not text, a NUL inside included, or running past the
    // stream). Checked before the rest of the object is read, so that
    // an object read from stray bytes is not named as one whose record
    // ends early.
    const bool bText = !in.Overran() && IsText(o.m_sClass);
    if (!bText || store.FindClass(o.m_sClass.c_str()) == 0) {
        if (bText)
            return "unknown class '" + Shown(o.m_sClass) + "'";
        return "the objects stop holding together at object " + std::to_string(i + 1) +
               ": its class name reads as '" + Shown(o.m_sClass) + "'" +
               (in.Overran() ? ", cut by the end of the stream" : ", which is not text");
    }
    ObjectEntry& s = o.m_State;
    s.m_nType = static_cast<int16_t>(in.ReadU16());
    s.m_nContainerCode = static_cast<int16_t>(in.ReadU16());
    s.m_dwFlags = in.ReadU32();
    s.m_dwRenderFlags = in.ReadU32();
    s.m_dwThirdFlags = in.ReadU32();
    s.m_vPos = GetVector(in);
    s.m_vScale = GetVector(in);
    s.m_vDims = GetVector(in);
    s.m_rRot.x = in.ReadF32();
    s.m_rRot.y = in.ReadF32();
    s.m_rRot.z = in.ReadF32();
    s.m_rRot.w = in.ReadF32();
    for (float& f : s.m_Color)
        f = in.ReadF32();
    s.m_sName = in.ReadStdString();
    s.m_sModel = in.ReadStdString();
    s.m_sSkin = in.ReadStdString();
    o.m_bHasSprite = nVersion >= 3;
    if (o.m_bHasSprite)
        s.m_sSprite = in.ReadStdString();
    s.m_nActivity = in.ReadU32();
    s.m_fIdleTimeout = in.ReadF32();
    o.m_fToUpdate = in.ReadF32();
    s.m_vVelocity = GetVector(in);
    s.m_vAccel = GetVector(in);
    s.m_fFriction = in.ReadF32();
    s.m_fMass = in.ReadF32();
    s.m_fMotionValue = in.ReadF32();
    s.m_nParam = in.ReadU32();
    s.m_fReal = in.ReadF32();
    s.m_nByte = in.ReadU8();
    s.m_nAnim = static_cast<int32_t>(in.ReadU32());
    s.m_fAnimTime = in.ReadF32();
    s.m_bAnimLoop = in.ReadU8() != 0;
    s.m_bAnimDone = in.ReadU8() != 0;
    bool bWhole = GetBytes(in, &s.m_Effect);
    const uint32_t nOffsets = bWhole ? in.ReadU32() : 0;
    bWhole = bWhole && nOffsets <= in.BytesLeft() / 4;
    if (bWhole) {
        o.m_Offsets.resize(nOffsets);
        for (uint32_t& off : o.m_Offsets)
            off = in.ReadU32();
    }
    const std::string sObject =
        "object " + std::to_string(i + 1) + " (class '" + o.m_sClass + "')";
    // The record's length is checked against the bytes the stream holds
    // and against the bound before anything is allocated for it.
    uint32_t nData = bWhole ? in.ReadU32() : 0;
    o.m_nStatedLength = nData;
    if (bWhole && !in.Overran())
        o.m_nDataAt = in.Cursor();
    if (nFewer != 0) {
        const int64_t nTried = static_cast<int64_t>(nData) - nFewer;
        bWhole = bWhole && nTried >= 0 && nTried <= UINT32_MAX;
        nData = static_cast<uint32_t>(std::clamp<int64_t>(nTried, 0, UINT32_MAX));
    }
    bWhole = bWhole && !in.Overran() && nData <= in.BytesLeft();
    if (bWhole && nData > kMaxRecordSize)
        return "the record of " + sObject + " holds " + std::to_string(nData) +
               " bytes, more than the " + std::to_string(kMaxRecordSize) +
               " a record may take";
    if (bWhole) {
        o.m_Data.resize(nData);
        in.Read(o.m_Data.data(), nData);
    }
    if (!bWhole || in.Overran())
        return "the record of " + sObject + " ends early";
    for (uint32_t off : o.m_Offsets) {
        if (static_cast<uint64_t>(off) + 4 > o.m_Data.size())
            return "a link of object " + std::to_string(i + 1) + " (class '" + o.m_sClass +
                   "') lies outside its data";
    }
    if (const char* sField = UnfitNumber(s, o.m_fToUpdate))
        return std::string("the ") + sField + " of object " + std::to_string(i + 1) +
               " (class '" + o.m_sClass + "') is not a finite number";
    return {};
}

// Reads what follows the objects (attachments, portals, the random state)
// to the stream's end -> empty on success, else what is wrong.
std::string ParseStreamEnd(MessageBuffer& in, uint32_t nVersion, ParsedStream* pOut)
{
    if (nVersion >= 2) {
        const uint32_t nAttachments = in.ReadU32();
        if (in.Overran() || nAttachments > in.BytesLeft() / 38)
            return "damaged stream";
        pOut->m_Attachments.resize(nAttachments);
        for (SavedAttachment& a : pOut->m_Attachments) {
            a.m_hParent = in.ReadU32();
            a.m_hChild = in.ReadU32();
            a.m_sNode = in.ReadStdString();
            a.m_vOffset = GetVector(in);
            a.m_rRot.x = in.ReadF32();
            a.m_rRot.y = in.ReadF32();
            a.m_rRot.z = in.ReadF32();
            a.m_rRot.w = in.ReadF32();
        }
        const uint32_t nPortals = in.ReadU32();
        if (in.Overran() || nPortals > in.BytesLeft() / 6)
            return "damaged stream";
        pOut->m_Portals.resize(nPortals);
        for (auto& [sName, dwFlags] : pOut->m_Portals) {
            sName = in.ReadStdString();
            dwFlags = in.ReadU32();
        }
    }
    if (nVersion >= 4) {
        pOut->m_nRandom = in.ReadU32();
        pOut->m_bHasRandom = true;
    }
    if (in.Overran() || in.BytesLeft() != 0)
        return "damaged stream";
    if (in.Overran() || in.BytesLeft() != 0)
        return "damaged stream";
    return {};
}

// Parses and checks the buffer whole -> empty on success, else what is
// wrong; *pReached (when given) the index of the object being read when the
// parse stopped (the object count when it stopped after them), SIZE_MAX
// when it stopped before the objects.
std::string ParseObjectBytes(const ObjectStore& store, MessageBuffer& in,
                             const RecordLengthTrial& trial, ParsedStream* pOut, size_t* pReached)
{
    size_t nReached = SIZE_MAX;
    if (pReached == nullptr)
        pReached = &nReached;
    *pReached = SIZE_MAX;
    in.ReadAgainFrom(0);

    char magic[4];
    in.Read(magic, 4);
    if (std::memcmp(magic, "ZSAV", 4) != 0)
        return "not an object stream";
    const uint32_t nVersion = in.ReadU32();
    if (nVersion < kFirstSaveVersion || nVersion > kSaveVersion)
        return "unknown stream version";
    pOut->m_nVersion = nVersion;
    in.ReadU32();  // the flags it was written with
    pOut->m_fTime = in.ReadF32();
    const uint32_t nClients = in.ReadU32(), nObjects = in.ReadU32();
    if (in.Overran() || nClients > in.BytesLeft() / 8)
        return "damaged stream";
    if (!IsGameTime(pOut->m_fTime))
        return GameTimeRefusal(pOut->m_fTime);
    if (nObjects > in.BytesLeft() / kLeastObjectRecord)
        return "the stream ends before its " + std::to_string(nObjects) + " objects";
    std::vector<std::pair<uint32_t, ObjHandle>>& clients = pOut->m_Clients;
    clients.resize(nClients);
    for (auto& c : clients) {
        c.first = in.ReadU32();
        c.second = in.ReadU32();
    }
    std::vector<SavedObject>& saved = pOut->m_Objects;
    saved.resize(nObjects);
    for (size_t i = 0; i < saved.size(); ++i) {
        *pReached = i;
        std::string error = ParseObject(store, in, nVersion, i,
                                        i == trial.m_nObject ? trial.m_nFewer : 0, &saved[i]);
        if (!error.empty())
            return error;
    }
    *pReached = saved.size();
    std::string error = ParseStreamEnd(in, nVersion, pOut);
    if (!error.empty())
        return error;
    return CheckSavedHandles(*pOut);
}

// The most bytes by which a record's stated length is looked for off its
// data when the objects after it do not hold together: a length 1 to 64
// bytes off (one of its low 7 bits flipped, a field more or less in its
// writer) is named; in a stream over 1 MiB, 1 to 8 bytes off (a try may
// read the rest of the stream, and a large one takes an eighth as many).
constexpr int32_t kRecordLengthSlack = 64;
constexpr int32_t kRecordLengthSlackInLargeStreams = 8;
constexpr size_t kLargeStreamBytes = size_t{1} << 20;
// The records tried: that of the object where the parse stopped and those
// of the objects before it, back to this many. Stray bytes after a record
// whose length is off may read as whole objects (texts or a record shaped
// like an object's header) before the parse stops.
constexpr size_t kRecordsLookedBack = 4;
// What the tries may read together: this many times the stream's bytes (at
// least kLeastTrialBytes), so that a refusal costs a few parses of the
// stream whatever its size and its bytes.
constexpr size_t kTrialBytesPerStreamByte = 4;
constexpr size_t kLeastTrialBytes = size_t{1} << 16;

std::atomic<uint64_t> g_nRecordLengthTries{0};

// Whether the stream holds together with record nObject of the parse that
// found it damaged taken nFewer bytes shorter (longer when negative) than
// stated. The objects after that record and the stream's end are read from
// where the record would then end, without reading the objects before it
// again; *pBytesRead grows by what that read took. When they hold
// together, the stream is parsed whole with that length (its saved handles
// and links checked too).
bool HoldsTogetherWith(const ObjectStore& store, MessageBuffer& in, const ParsedStream& parsed,
                       size_t nObject, int32_t nFewer, size_t* pBytesRead)
{
    g_nRecordLengthTries.fetch_add(1, std::memory_order_relaxed);
    const SavedObject& o = parsed.m_Objects[nObject];
    const int64_t nTried = static_cast<int64_t>(o.m_nStatedLength) - nFewer;
    if (o.m_nDataAt == UINT32_MAX || nTried < 0 || nTried > kMaxRecordSize ||
        o.m_nDataAt + nTried > in.Length())
        return false;
    for (uint32_t off : o.m_Offsets) {
        if (static_cast<int64_t>(off) + 4 > nTried)
            return false;
    }
    const uint32_t nEnd = o.m_nDataAt + static_cast<uint32_t>(nTried);
    in.ReadAgainFrom(nEnd);
    SavedObject next;
    ParsedStream end;
    bool bHolds = true;
    for (size_t i = nObject + 1; bHolds && i < parsed.m_Objects.size(); ++i)
        bHolds = ParseObject(store, in, parsed.m_nVersion, i, 0, &next).empty();
    bHolds = bHolds && ParseStreamEnd(in, parsed.m_nVersion, &end).empty();
    *pBytesRead += in.Cursor() - nEnd;
    if (!bHolds)
        return false;
    ParsedStream whole;
    return ParseObjectBytes(store, in, {nObject, nFewer}, &whole, nullptr).empty();
}

// Reads the stream from its position to its end (the position is restored
// when bKeepPosition) and checks it whole -> empty on success, else what is
// wrong. A stream that stops holding together after a record is tried again
// with a record's length a few bytes off: when exactly one record and
// length of those tried makes it hold together, that record is named, not
// the object after it, which a misaligned read would make of stray bytes.
// When none does, or more than one (the bytes read either way), no record
// is named.
std::string ParseObjectStream(const ObjectStore& store, CEngineStream* pStream, bool bKeepPosition,
                              ParsedStream* pOut)
{
    if (pStream == nullptr)
        return "no stream";
    const uint32_t pos = pStream->Tell(), len = pStream->Length();
    if (pos > len)
        return "damaged stream";
    std::vector<uint8_t> bytes(len - pos);
    const uint32_t nRead = pStream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (bKeepPosition)
        pStream->Seek(pos);
    if (nRead != bytes.size())
        return "short read";
    MessageBuffer in(static_cast<uint32_t>(bytes.size()));
    in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    bytes = {};
    size_t nReached = SIZE_MAX;
    const std::string error = ParseObjectBytes(store, in, {}, pOut, &nReached);
    if (error.empty() || nReached == SIZE_MAX || pOut->m_Objects.empty())
        return error;
    const int32_t nSlack = in.Length() <= kLargeStreamBytes ? kRecordLengthSlack
                                                            : kRecordLengthSlackInLargeStreams;
    const size_t nBudget = std::max(kLeastTrialBytes, kTrialBytesPerStreamByte * in.Length());
    size_t nTrialBytes = 0;
    std::vector<RecordLengthTrial> held;
    const size_t nLast = std::min(nReached, pOut->m_Objects.size() - 1);
    const size_t nFirst = nReached > kRecordsLookedBack ? nReached - kRecordsLookedBack : 0;
    for (size_t nObject = nFirst; nObject <= nLast; ++nObject) {
        for (int32_t nOff = 1; nOff <= nSlack; ++nOff) {
            for (const int32_t nFewer : {nOff, -nOff}) {
                if (held.size() > 1 || nTrialBytes > nBudget)
                    return error;
                if (HoldsTogetherWith(store, in, *pOut, nObject, nFewer, &nTrialBytes))
                    held.push_back({nObject, nFewer});
            }
        }
    }
    if (held.size() != 1 || nTrialBytes > nBudget)
        return error;
    const SavedObject& o = pOut->m_Objects[held[0].m_nObject];
    const int32_t nFewer = held[0].m_nFewer;
    return "the record of object " + std::to_string(held[0].m_nObject + 1) + " (class '" +
           o.m_sClass + "') states " + std::to_string(o.m_nStatedLength) + " bytes, " +
           std::to_string(std::abs(nFewer)) + (nFewer > 0 ? " more" : " fewer") +
           " than it holds";
}

}  // namespace

uint64_t SaveStreamService::RecordLengthTries()
{
    return g_nRecordLengthTries.load(std::memory_order_relaxed);
}

uint32_t SaveStreamService::Check(CEngineStream* pStream, ClassHandle* phClientClass, char* sWhy,
                                  size_t nWhySize)
{
    if (phClientClass != nullptr)
        *phClientClass = 0;
    if (sWhy != nullptr && nWhySize != 0)
        sWhy[0] = '\0';
    ParsedStream parsed;
    const std::string error = ParseObjectStream(m_Store, pStream, true, &parsed);
    if (!error.empty()) {
        m_Console.PrintF("CheckObjectStream: %s", error.c_str());
        if (sWhy != nullptr && nWhySize != 0)
            crt::FormatText(sWhy, nWhySize, "%s", error.c_str());
        return 1;
    }
    if (phClientClass != nullptr) {
        // The first entry marked as the local client's: the one a restore
        // hands the local client (its handle, once checked, is an object's
        // of the stream or none).
        const auto local = std::find_if(parsed.m_Clients.begin(), parsed.m_Clients.end(),
                                        [](const auto& c) { return (c.first & 1u) != 0; });
        if (local != parsed.m_Clients.end() && local->second != 0) {
            for (const SavedObject& o : parsed.m_Objects) {
                if (o.m_hSaved == local->second) {
                    *phClientClass = m_Store.FindClass(o.m_sClass.c_str());
                    break;
                }
            }
        }
    }
    return 0;
}

uint32_t SaveStreamService::Read(CEngineStream* pStream, uint32_t dwFlags, std::string* pWhy)
{
    // Each refusal is said on the console; the first is the caller's why.
    const auto refuse = [&](const std::string& sWhy) {
        m_Console.PrintF("ReadObjectsFromStream: %s", sWhy.c_str());
        if (pWhy != nullptr && pWhy->empty())
            *pWhy = sWhy;
    };
    if (pWhy != nullptr)
        pWhy->clear();
    // Parse everything first: a damaged stream creates nothing.
    ParsedStream parsed;
    const std::string error = ParseObjectStream(m_Store, pStream, false, &parsed);
    if (!error.empty()) {
        refuse(error);
        return 1;
    }
    const float savedTime = parsed.m_fTime;
    const auto& clients = parsed.m_Clients;
    const std::vector<SavedObject>& saved = parsed.m_Objects;
    uint32_t nResult = 0;

    DispatchScope scope(m_Life);
    if (dwFlags & 1u) {
        m_Sched.SetGameTime(savedTime);
        if (parsed.m_bHasRandom)
            m_Sched.Seed(parsed.m_nRandom);
    }
    // The first record of the level object's class is the saved level
    // object's: it lands on the level object the running world has; a
    // further one is dropped.
    const ObjHandle hLevel = m_Store.LevelObject();
    const ObjectEntry* pLevel = m_Store.FindLive(hLevel);
    const std::string sLevelClass = pLevel != nullptr ? ClassNameOf(m_Store, pLevel->m_hClass) : "";
    bool bLevelTaken = sLevelClass.empty();
    // Create every object first so that handles can be mapped.
    std::unordered_map<ObjHandle, ObjHandle> newOf;
    std::vector<std::pair<ObjHandle, const SavedObject*>> made;
    std::vector<CObjectCreateRecord> records(saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        const SavedObject& o = saved[i];
        CObjectCreateRecord& rec = records[i];
        rec.m_dwReserved = 1;
        rec.m_nObjectType = o.m_State.m_nType;
        rec.m_nContainerCode = o.m_State.m_nContainerCode;
        rec.m_dwFlags = o.m_State.m_dwFlags;
        rec.m_vPos = o.m_State.m_vPos;
        rec.m_vScale = o.m_State.m_vScale;
        rec.m_rRotation = o.m_State.m_rRot;
        std::strncpy(rec.m_sFilename, o.m_State.m_sModel.c_str(), sizeof(rec.m_sFilename) - 1);
        std::strncpy(rec.m_sSkinName, o.m_State.m_sSkin.c_str(), sizeof(rec.m_sSkinName) - 1);
        std::strncpy(rec.m_sName, o.m_State.m_sName.c_str(), sizeof(rec.m_sName) - 1);
        ObjHandle h = 0;
        const bool bLevelRecord = !sLevelClass.empty() && o.m_sClass == sLevelClass;
        if (bLevelRecord && bLevelTaken) {
            newOf[o.m_hSaved] = hLevel;
            continue;
        }
        if (bLevelRecord) {
            bLevelTaken = true;
            h = hLevel;
        } else {
            // Made like a level object: its load and then its restored first
            // update come below.
            BaseClass* obj =
                m_Creation.Spawn(m_Store.FindClass(o.m_sClass.c_str()), &rec, 0.0f, nullptr, true);
            h = obj != nullptr ? m_Store.HandleOf(obj) : 0;
            if (h == 0)
                continue;
            m_Store.Find(h)->m_bLevelObject = false;
        }
        ObjectEntry* e = m_Store.Find(h);
        e->m_pPendingFirstUpdate.reset();
        const ObjectEntry& s = o.m_State;
        // The saved flags and scale win over what the class's precreate put
        // into the record: its load and restored first update see the object
        // as it was saved.
        e->m_dwFlags = s.m_dwFlags;
        e->m_vScale = s.m_vScale;
        if (o.m_bHasSprite)
            e->m_sSprite = s.m_sSprite;
        e->m_dwRenderFlags = s.m_dwRenderFlags;
        e->m_dwThirdFlags = s.m_dwThirdFlags;
        // A world model keeps its brush as its own shape; its box is the saved one.
        if (e->m_nType != OBJTYPE_WORLDMODEL)
            e->m_vShapeDims = s.m_vDims;
        e->m_vDims = s.m_vDims;
        // A world model stands where it was saved, not at its brush's centre.
        e->m_vPos = s.m_vPos;
        e->m_vFrameStart = s.m_vPos;
        m_Physics.Moved(*e);
        std::copy(std::begin(s.m_Color), std::end(s.m_Color), std::begin(e->m_Color));
        e->m_nActivity = s.m_nActivity;
        e->m_fIdleTimeout = s.m_fIdleTimeout;
        m_Sched.SetNextUpdate(*e, o.m_fToUpdate < 0.0f ? -1.0 : m_Sched.GameTime() + o.m_fToUpdate);
        e->m_vVelocity = s.m_vVelocity;
        e->m_vAccel = s.m_vAccel;
        e->m_fFriction = s.m_fFriction;
        e->m_fMass = s.m_fMass;
        e->m_fMotionValue = s.m_fMotionValue;
        e->m_nParam = s.m_nParam;
        e->m_fReal = s.m_fReal;
        e->m_nByte = s.m_nByte;
        if (e->m_pModel && s.m_nAnim >= 0 &&
            static_cast<size_t>(s.m_nAnim) < e->m_pModel->m_Anims.size()) {
            e->m_nAnim = s.m_nAnim;
            e->m_fAnimTime = s.m_fAnimTime;
            e->m_bAnimLoop = s.m_bAnimLoop;
            e->m_bAnimDone = s.m_bAnimDone;
        }
        e->m_Effect = s.m_Effect;
        newOf[o.m_hSaved] = h;
        made.emplace_back(h, &o);
    }
    // Every restored object gets its load first, then (all loaded, so links
    // between them resolve) its first update with fData 3.0.
    for (const auto& [h, o] : made) {
        ObjectEntry* e = m_Store.FindLive(h);
        if (e == nullptr)
            continue;
        const MessageHandle reader =
            m_Messages.New(MessageEntry::Kind::Plain,
                           std::max<uint32_t>(1, static_cast<uint32_t>(o->m_Data.size())));
        MessageBuffer& b = m_Messages.Find(reader)->m_Buffer;
        b.Write(o->m_Data.data(), static_cast<uint32_t>(o->m_Data.size()));
        for (uint32_t off : o->m_Offsets) {
            b.SetCursor(off);
            const ObjHandle old = b.ReadU32();
            auto it = newOf.find(old);
            b.SetCursor(off);
            b.WriteU32(it != newOf.end() ? it->second : 0);
        }
        b.Rewind();
        const uint32_t r = m_Life.SendEngineMsg(*e, ENGMSG_LOAD, EngineHandleToData(reader),
                                                static_cast<float>(dwFlags));
        // A number that is not one, taken into the object, would leave it
        // acting on it (standing for ever, moving to nowhere), and a load
        // that asked for more than its record holds got zeros for the rest
        // (a length or count inside the record that does not hold, where its
        // reader does not check it): each is refused as a record the object
        // refused. A record of an older build ends where its reader stops.
        const MessageEntry* pRead = m_Messages.Find(reader);
        const std::string sObject = ObjectCalled(o->m_State.m_sName, o->m_sClass);
        if (pRead && pRead->m_nUnfitReadAt >= 0) {
            refuse(UnfitRecordNumber(sObject, "read", pRead->m_nUnfitReadAt));
            nResult = 1;
        } else if (pRead && pRead->m_Buffer.Overran()) {
            refuse(sObject + " read past the end of its record");
            nResult = 1;
        } else if (r != 0) {
            refuse(sObject + " refused its record");
            nResult = 1;
        }
        m_Messages.ReleaseWhenIdle(reader);
    }
    if (nResult != 0) {
        // An object refused its record: nothing made from the stream stays
        // (no first update, no attachment, no restored client), so no
        // object is left linked to one that refused or to one it named. The
        // level object, which the stream did not make, stays for the world.
        for (const auto& [h, o] : made) {
            if (h != hLevel)
                m_Life.Delete(h);
        }
        return nResult;
    }
    for (const auto& [h, o] : made) {
        if (ObjectEntry* e = m_Store.FindLive(h))
            m_Life.SendEngineMsg(*e, ENGMSG_FIRSTUPDATE,
                                 &records[static_cast<size_t>(o - saved.data())], 3.0f);
    }
    // Attachments between restored objects; a rotation that is not a
    // rotation becomes none.
    for (const SavedAttachment& a : parsed.m_Attachments) {
        auto parent = newOf.find(a.m_hParent), child = newOf.find(a.m_hChild);
        if (parent == newOf.end() || child == newOf.end())
            continue;
        Rotation r = a.m_rRot;
        const float len = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
        r = std::isfinite(len) && len > 1e-6f ? QNormalized(r) : Rotation{0, 0, 0, 1};
        const Vector off = std::isfinite(a.m_vOffset.x + a.m_vOffset.y + a.m_vOffset.z)
                               ? a.m_vOffset
                               : Vector{0, 0, 0};
        AttachHandle hAttach = 0;
        m_Attachments.Attach(parent->second, child->second, a.m_sNode.c_str(), off, r, &hAttach);
    }
    for (const auto& [sName, dwPortal] : parsed.m_Portals)
        m_Network.SetPortalState(sName.c_str(), dwPortal);
    if (dwFlags & 1u) {
        std::vector<RestoredClient> restored;
        for (const auto& [flags, old] : clients) {
            auto it = newOf.find(old);
            restored.push_back({flags, it != newOf.end() ? it->second : 0});
        }
        m_Clients.SetRestored(std::move(restored));
    }
    return nResult;
}

// ---- the engine's save calls (forwarded to the save stream service) --------------

uint32_t Engine::WriteObjectsToStream(CEngineStream* pStream, ObjListHandle hList,
                                      void* /*pHeader*/, uint32_t dwFlags)
{
    return m->saves.Write(pStream, hList, dwFlags);
}

uint32_t Engine::UtilityImpl::CheckObjectStream(CEngineStream* pStream, ClassHandle* phClientClass,
                                                char* sWhy, size_t nWhySize)
{
    return m_e.m->saves.Check(pStream, phClientClass, sWhy, nWhySize);
}

uint32_t Engine::ReadObjectsFromStream(CEngineStream* pStream, void* /*pHeader*/, uint32_t dwFlags,
                                       char* sWhy, size_t nWhySize)
{
    std::string sRefusal;
    const uint32_t r = m->saves.Read(pStream, dwFlags, &sRefusal);
    if (sWhy != nullptr && nWhySize != 0)
        crt::FormatText(sWhy, nWhySize, "%s", sRefusal.c_str());
    return r;
}

}  // namespace engine
