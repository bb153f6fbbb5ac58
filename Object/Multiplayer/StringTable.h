#pragma once
// The multiplayer string table: every name the server sends again and again
// (effect names, talent keys) gets a 16-bit id the first time it is used;
// every client hears the new pair at once (SMSG_STRING_ENTRY), a client that
// joins later gets the whole table (SMSG_STRING_TABLE), and from then on a
// message carries only the id. Names of two characters or fewer and names
// past the 512th are never entered: writers then send the name itself.
#include <engine/EngineTypes.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EngineServer;

class CStringTable {
public:
    virtual ~CStringTable() = default;
    // The name's id, or STRTAB_NONE when the name is to be written in full.
    virtual uint16_t GetStringId(const char* sName) = 0;
};

class CStringTableServer : public CStringTable {
public:
    // Ids from 0 in order of first use; names compared exactly. A new name's
    // pair goes to all clients; when that message cannot be made the name is
    // not entered (the clients would not know its id) and STRTAB_NONE is
    // returned.
    uint16_t GetStringId(const char* sName) override;

    // The SMSG_STRING_TABLE payload: word count, then (word id, name) pairs
    // in id order.
    std::vector<uint8_t> TablePayload() const;
    // Sends the table to one client (through the shell's large messages,
    // flags 0x80) -> false when it could not be sent.
    bool SendTable(ClientHandle hClient) const;

    size_t Count() const { return m_Names.size(); }
    const std::string& NameOf(uint16_t nId) const { return m_Names[nId]; }
    void Clear();

private:
    std::map<std::string, uint16_t> m_Ids;  // name -> id
    std::vector<std::string> m_Names;       // id -> name
};
