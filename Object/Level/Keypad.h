#pragma once
// CKeypad: a world-model brush on which the player enters a code. A use
// (or a telekinesis a player cast) opens the keypad screen on the player's
// client; the client sends back the entry (KEYPADMSG_ENTRY) and, once the
// player closed the screen after a right entry, KEYPADMSG_DONE, at which the
// keypad sends its trigger message. Only the player whose screen it opened
// last may enter or finish. A keypad of the type "Piano" also takes
// the songs "Song1", "Song2", ... of the server attributes, each firing its
// own target and message. Whether it can be used is carried to the clients
// in render-flag bit 0x4 only.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <string>

// Longest entry a keypad reads from a client (terminator included).
constexpr uint32_t kKeypadEntrySize = 256;

class CKeypad : public CQelBase {
public:
    CKeypad();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    bool TakesClientMessage(uint8_t nId) const override;
    void HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender) override;

    // SMSG_KEYPAD_OPEN (the keypad, its type) to the client.
    void Open(ClientHandle hClient);
    // The entry check of a player's entry: the code, then a piano's songs.
    void CheckEntry(const char* sEntry, ObjHandle hSender);
    void Accept(ObjHandle hSender);
    void Reject(ObjHandle hSender);
    // KEYPADMSG_DONE: the trigger message of a solved keypad.
    void Fire();

    bool IsPiano() const { return m_sType == "Piano"; }

    std::string m_sCode;
    std::string m_sTriggerTarget;
    std::string m_sTriggerMessage;
    std::string m_sType;
    uint8_t m_bSolved;
    std::string m_sSongSection;  // "Song<n>" of the song last played; empty after the code
    CILink m_User;               // the player whose screen the keypad opened last

private:
    void SaveFields(MessageHandle hWrite);
    void LoadFields(MessageHandle hRead);
    void SetUsable(bool bUsable);
    // Whether the sender is the player whose screen the keypad opened.
    bool IsUser(ObjHandle hSender) const;
};

DECLARE_CLASS_RECORD(CKeypad);
