#pragma once
// The messages being written or read, as a service of their own: each
// under a handle that is never 0, until it is released. (What a message
// holds and how it is delivered: MessageBuffer.h, Messages.cpp.)
#include "engine/EngineTypes.h"

#include "MessageBuffer.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

// A message being written or read.
struct MessageEntry {
    enum class Kind { Plain, Object, Client, ObjectEffect, PointEffect };
    Kind m_Kind = Kind::Plain;
    MessageBuffer m_Buffer;
    uint32_t m_nId = 0;
    ObjHandle m_hSender = 0;
    ObjHandle m_hTarget = 0;  // object messages and object effects
    ClientHandle m_hClient = 0;
    Vector m_vPos;
    std::vector<uint32_t> m_ObjectOffsets;  // where WriteObject wrote handles (for saves)
    int m_nBusy = 0;                        // deliveries running with it
    bool m_bReleaseWhenIdle = false;
    bool m_bWriteRefused = false;  // a write did not fit (a save's writer fails)
    // Where the first number that is not finite (a float, or a part of a
    // vector or rotation) was written into it, and where the first was read
    // from it; -1 for none. A save's writer that holds one fails, and so
    // does a load whose record gave one to its object. A message read out of
    // another (ReadMessage) passes what is read from it on to that one, at
    // the place its bytes lie there, so a record's nested parts count as
    // the record.
    int64_t m_nUnfitWrittenAt = -1;
    int64_t m_nUnfitReadAt = -1;
    MessageHandle m_hReadOutOf = 0;  // the message it was read out of, 0 for none
    uint32_t m_nReadOutOfAt = 0;     // where its bytes lie in that message
};

class MessageStore {
public:
    // A new, empty message of the kind with room for nCapacity bytes.
    MessageHandle New(MessageEntry::Kind kind, uint32_t nCapacity)
    {
        auto msg = std::make_unique<MessageEntry>();
        msg->m_Kind = kind;
        msg->m_Buffer = MessageBuffer(nCapacity);
        MessageHandle h = m_nNext++;
        if (h == 0)
            h = m_nNext++;
        m_Messages.emplace(h, std::move(msg));
        return h;
    }
    MessageEntry* Find(MessageHandle h)  // null when unknown or released
    {
        auto it = m_Messages.find(h);
        return it == m_Messages.end() ? nullptr : it->second.get();
    }
    void Release(MessageHandle h) { m_Messages.erase(h); }
    // Releases the message, or marks it to be released once it is no longer
    // being delivered.
    void ReleaseWhenIdle(MessageHandle h)
    {
        MessageEntry* msg = Find(h);
        if (msg == nullptr)
            return;
        if (msg->m_nBusy > 0) {
            msg->m_bReleaseWhenIdle = true;  // still being delivered
            return;
        }
        Release(h);
    }
    size_t Count() const { return m_Messages.size(); }

private:
    std::unordered_map<MessageHandle, std::unique_ptr<MessageEntry>> m_Messages;
    MessageHandle m_nNext = 1;
};

}  // namespace engine
