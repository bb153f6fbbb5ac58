#pragma once
// What the test client talks through and what it can see.
//
// LinkEnd: the client's end of its connection to the server, one message
// at a time in either direction (engine/Transport.h's rules): an engine's
// in-process link (InProcessLink) or a network link (NetLink.h).
//
// ClientView: the client's clock and what it knows of the world's objects.
// In process the engine is the view (EngineView): its clock, and the
// objects by name, their effects and the view point, as a real client sees
// what it draws. Out of process (OwnClockView) the client has its own clock
// and sees no objects: the script actions that need the engine's view are
// refused before the client starts (NeedsEngineView, ClientScript.h).
#include <engine/Engine.h>
#include <engine/Transport.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace testclient {

// The enter data a multiplayer client gives when it connects: its name in
// kEnterDataBytes, cut to leave a terminating zero and zero-filled.
std::vector<uint8_t> EnterData(const std::string& sName);

class LinkEnd {
public:
    virtual ~LinkEnd() = default;
    // -> false when the message was not queued (too long, full, or closed).
    virtual bool Send(uint8_t nId, const std::vector<uint8_t>& data,
                      uint32_t dwFlags = engine::MSGFLAG_GUARANTEED) = 0;
    // The next message from the server, consumed -> false when none.
    virtual bool Receive(engine::WireMessage* pOut) = 0;
    // The server let the client go, or the connection is lost.
    virtual bool Closed() const = 0;
};

// The client's end of an engine's in-process link.
class InProcessLink final : public LinkEnd {
public:
    explicit InProcessLink(std::shared_ptr<engine::ClientLink> pLink)
        : m_pLink(std::move(pLink))
    {
    }
    bool Send(uint8_t nId, const std::vector<uint8_t>& data, uint32_t dwFlags) override
    {
        return m_pLink != nullptr && m_pLink->Send(nId, data, dwFlags);
    }
    bool Receive(engine::WireMessage* pOut) override
    {
        return m_pLink != nullptr && m_pLink->Receive(pOut);
    }
    bool Closed() const override { return m_pLink == nullptr || m_pLink->Closed(); }

private:
    std::shared_ptr<engine::ClientLink> m_pLink;
};

// A link of queued messages with no server behind it: what is queued is
// received in order, and what the client sends is kept (the tests and the
// fuzz target of the client's reading of messages).
class QueuedLink final : public LinkEnd {
public:
    bool Send(uint8_t nId, const std::vector<uint8_t>& data, uint32_t dwFlags) override
    {
        m_Sent.push_back({nId, static_cast<uint8_t>(dwFlags), data});
        return true;
    }
    bool Receive(engine::WireMessage* pOut) override
    {
        if (m_Queue.empty())
            return false;
        *pOut = m_Queue.front();
        m_Queue.pop_front();
        return true;
    }
    bool Closed() const override { return false; }

    std::deque<engine::WireMessage> m_Queue;
    std::vector<engine::WireMessage> m_Sent;
};

class ClientView {
public:
    virtual ~ClientView() = default;
    virtual double Clock() const = 0;        // seconds
    virtual float FrameSeconds() const = 0;  // of one input record
    // The first object of the name, 0 when none is seen.
    virtual ObjHandle FirstNamed(const std::string& sName) = 0;
    // The object's name, "" when unknown.
    virtual std::string NameOf(ObjHandle hObject) = 0;
    // The engine whose objects, effects and view points the client looks
    // at; null out of process.
    virtual engine::Engine* Engine() = 0;
    // The file of the running world, found in the client's resource
    // folders; "" when no world runs or it is not there.
    virtual std::string RunningWorldFile() const = 0;
};

class EngineView final : public ClientView {
public:
    explicit EngineView(engine::Engine& eng)
        : m_Engine(eng)
    {
    }
    double Clock() const override { return m_Engine.GetClockSeconds(); }
    float FrameSeconds() const override { return m_Engine.GetFrameTime(); }
    ObjHandle FirstNamed(const std::string& sName) override
    {
        ObjHandle h = 0;
        const ObjListHandle hList = m_Engine.ListObjectsNamed(sName.c_str());
        if (m_Engine.GetObjectListCount(hList) > 0)
            h = m_Engine.GetObjectListItem(hList, 0);
        m_Engine.FreeObjectList(hList);
        return h;
    }
    std::string NameOf(ObjHandle hObject) override
    {
        const char* sName = m_Engine.GetNameOf(hObject);
        return sName != nullptr ? sName : "";
    }
    engine::Engine* Engine() override { return &m_Engine; }
    std::string RunningWorldFile() const override
    {
        const std::string& sWorld = m_Engine.GetRunningWorld();
        return sWorld.empty() ? std::string() : m_Engine.FindResourceFile(sWorld + ".dat");
    }

private:
    engine::Engine& m_Engine;
};

// A client out of process: seconds since it was made on the host's steady clock.
class OwnClockView final : public ClientView {
public:
    explicit OwnClockView(float fFrameSeconds = 0.05f)
        : m_fFrame(fFrameSeconds),
          m_Start(std::chrono::steady_clock::now())
    {
    }
    double Clock() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    }
    float FrameSeconds() const override { return m_fFrame; }
    ObjHandle FirstNamed(const std::string&) override { return 0; }
    std::string NameOf(ObjHandle) override { return ""; }
    engine::Engine* Engine() override { return nullptr; }
    std::string RunningWorldFile() const override { return m_sWorldFile; }
    // The client end names the world's file when the server tells it the world.
    void SetRunningWorldFile(std::string sFile) { m_sWorldFile = std::move(sFile); }

private:
    float m_fFrame;
    std::chrono::steady_clock::time_point m_Start;
    std::string m_sWorldFile;
};

}  // namespace testclient
