#pragma once
// Save streams as a service of their own: writes a list of objects (their
// engine state, what each wrote in ENGMSG_SAVE, the attachments between
// them, the portal flags, the clients' players among them) to a stream, checks
// a stream whole, and restores one (objects created through the creation
// service, handles inside their data mapped to the restored objects,
// ENGMSG_LOAD then ENGMSG_FIRSTUPDATE with 3.0). The format is at the top of
// SaveStreams.cpp.
#include "engine/Engine.h"

#include "AttachmentService.h"
#include "ClientService.h"
#include "ConsoleService.h"
#include "CreationService.h"
#include "MessageStore.h"
#include "NetworkService.h"
#include "ObjectLife.h"
#include "ObjectStore.h"
#include "PhysicsService.h"
#include "Scheduler.h"

#include <string>

namespace engine {

class SaveStreamService {
public:
    SaveStreamService(ObjectStore& store, Scheduler& sched, ClientService& clients,
                      ObjectLife& life, MessageStore& messages, ConsoleService& console,
                      AttachmentService& attachments, NetworkService& network,
                      CreationService& creation, PhysicsService& physics)
        : m_Store(store),
          m_Sched(sched),
          m_Clients(clients),
          m_Life(life),
          m_Messages(messages),
          m_Console(console),
          m_Attachments(attachments),
          m_Network(network),
          m_Creation(creation),
          m_Physics(physics)
    {
    }

    // Writes the live objects of the list (each once) -> 0, 1 when the list
    // or stream is missing, an object's data did not fit or the stream took
    // only part of it.
    uint32_t Write(CEngineStream* pStream, ObjListHandle hList, uint32_t dwFlags);
    // Checks the stream from its position to its end without moving it -> 0
    // when it can be restored; *phClientClass (when given) the class of the
    // local client's player it restores, 0 for none.
    uint32_t Check(CEngineStream* pStream, ClassHandle* phClientClass, char* sWhy = nullptr,
                   size_t nWhySize = 0);
    // Restores the stream (nothing when it is damaged); bit 0 of dwFlags sets
    // the saved game time and the restored clients -> 0, 1 on a damaged stream
    // or an object that refused its record or read a number that is not
    // finite from it (*pWhy, when given, then says the first reason).
    uint32_t Read(CEngineStream* pStream, uint32_t dwFlags, std::string* pWhy = nullptr);
    // How many times, in this process, a damaged stream was tried again with
    // a record's length off its stated one (tests).
    static uint64_t RecordLengthTries();

private:
    ObjectStore& m_Store;
    Scheduler& m_Sched;
    ClientService& m_Clients;
    ObjectLife& m_Life;
    MessageStore& m_Messages;
    ConsoleService& m_Console;
    AttachmentService& m_Attachments;
    NetworkService& m_Network;
    CreationService& m_Creation;
    PhysicsService& m_Physics;
};

}  // namespace engine
