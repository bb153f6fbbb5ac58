#pragma once
// The client side of the join handshake for tests: it reads what the server
// sent to its client (plain SMSG_JOIN steps and large messages in
// SMSG_LARGE_CHUNK runs), records it, and answers each step as a game client
// does. Its answers go back through the engine's client path; long ones are
// sent in CMSG_LARGE_CHUNK runs.
#include "Shell/ClientMsgs.h"
#include "Shell/Connection.h"
#include "Shell/LargeMsg.h"

#include <engine/Engine.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace join_test {

class JoinClient {
public:
    JoinClient(engine::Engine& eng, ClientHandle hClient)
        : m_Engine(eng),
          m_hClient(hClient)
    {
    }
    ~JoinClient() { m_Chunks.Reset(); }

    // ---- What the client says -------------------------------------------
    std::string m_sVersion = kServerVersionText;
    uint32_t m_dwAddress = 0x0100007F;
    uint32_t m_dwLevelCheck = 0;
    uint16_t m_nDeckCount = 0;                     // the first names that go into the deck
    std::vector<std::string> m_Known;              // talents the client holds
    std::map<std::string, std::string> m_Uploads;  // name -> definition text to upload
    std::vector<std::string> m_Setup;              // names of JOINREQ_SETUP
    std::vector<std::string> m_DeckForReentry;     // names of JOINREQ_DECK
    uint8_t m_nCharacter = 3;
    uint8_t m_nSkin = 1;
    std::string m_sPlayerName = "Tester";
    bool m_bAnswer = true;  // answer the steps at all
    bool m_bAnswerKeepAlive = true;

    // ---- What the client got ----------------------------------------------
    std::vector<uint8_t> m_Steps;                          // every JOINSTEP code, in order
    std::vector<uint32_t> m_Failures;                      // reasons of JOINSTEP_FAILED
    std::vector<std::pair<uint16_t, std::string>> m_Defs;  // TALENT_DEF: string id, text
    std::vector<std::string> m_UploadRequests;
    std::vector<std::string> m_Refused;  // every name of every TALENT_NAMES
    std::vector<std::string> m_StringList;
    std::vector<std::string> m_DeckNames;
    uint16_t m_nRulesDeck = 0;
    uint32_t m_nRulesHealth = 0;
    uint32_t m_nRulesKesmir = 0;
    bool m_bReady = false;

    size_t CountSteps(uint8_t nStep) const
    {
        size_t n = 0;
        for (uint8_t s : m_Steps)
            n += s == nStep ? 1 : 0;
        return n;
    }

    // Reads and answers everything the server sent since the last call.
    void Pump()
    {
        for (; m_nSeen < m_Engine.ClientMessages().size(); ++m_nSeen) {
            const engine::CapturedMessage c = m_Engine.ClientMessages()[m_nSeen];
            if (c.m_Kind != engine::CapturedMessage::Kind::Client)
                continue;
            if (c.m_hClient != m_hClient && c.m_hClient != 0)
                continue;
            if (c.m_nId == SMSG_LARGE_CHUNK) {
                const MessageHandle h = MakeMessage(c.m_Data);
                uint8_t nId = 0;
                std::vector<uint8_t> plain;
                const LargeChunkResult r = ReadLargeChunk(&m_Engine, h, &m_Chunks, &nId, &plain);
                m_Engine.ReleaseMessage(h);
                if (r == LargeChunkResult::Complete && nId == SMSG_JOIN)
                    OnStep(plain);
            } else if (c.m_nId == SMSG_JOIN) {
                OnStep(c.m_Data);
            }
        }
    }

    // A request to the server: code, then the payload the caller writes.
    template <class F>
    void Send(uint8_t nRequest, F fill)
    {
        MessageHandle h = 0;
        m_Engine.Utility()->NewMessage(&h, 1u << 20);
        m_Engine.WriteByte(h, nRequest);
        fill(h);
        SendMessage(h);
        m_Engine.ReleaseMessage(h);
    }
    void Send(uint8_t nRequest)
    {
        Send(nRequest, [](MessageHandle) {});
    }

    // A client message of any length: plain below 1023 bytes, else in chunks.
    void SendMessage(MessageHandle h)
    {
        const uint32_t nLength = m_Engine.GetMessageLength(h);
        if (nLength + 1 < kEngineMessageSize) {
            m_Engine.SendFromClient(m_hClient, CMSG_JOIN, h);
            return;
        }
        std::vector<uint8_t> data(nLength);
        m_Engine.ResetReadPos(h);
        m_Engine.ReadData(h, data.data(), nLength);
        SendChunks(CMSG_JOIN, data);
    }

    // The bytes as a CMSG_LARGE_CHUNK run carrying nId.
    void SendChunks(uint8_t nId, const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> packed(CompressedBound(static_cast<uint32_t>(data.size())));
        const uint32_t nPacked =
            CompressBuffer(data.data(), static_cast<uint32_t>(data.size()), packed.data(),
                           static_cast<uint32_t>(packed.size()));
        for (uint32_t nAt = 0; nAt < nPacked; nAt += kLargeChunkBytes) {
            const uint32_t n = std::min(kLargeChunkBytes, nPacked - nAt);
            MessageHandle h = 0;
            m_Engine.Utility()->NewMessage(&h, kEngineMessageSize);
            if (nAt == 0) {
                m_Engine.WriteDWord(h, nPacked + kLargeHeaderBytes);
                m_Engine.WriteDWord(h, static_cast<uint32_t>(data.size()));
                m_Engine.WriteByte(h, nId);
            }
            m_Engine.WriteDWord(h, n);
            m_Engine.WriteData(h, packed.data() + nAt, n);
            m_Engine.SendFromClient(m_hClient, CMSG_LARGE_CHUNK, h);
            m_Engine.ReleaseMessage(h);
        }
    }

    void SendHello()
    {
        Send(JOINREQ_HELLO, [&](MessageHandle h) {
            m_Engine.WriteString(h, m_sVersion.c_str());
            m_Engine.WriteDWord(h, m_dwAddress);
            m_Engine.WriteDWord(h, m_dwLevelCheck);
        });
    }
    void SendTalents()
    {
        Send(JOINREQ_TALENTS, [&](MessageHandle h) {
            m_Engine.WriteWord(h, m_nDeckCount);
            for (const std::string& s : m_Known)
                m_Engine.WriteString(h, s.c_str());
            m_Engine.WriteString(h, "");
        });
    }
    void SendUpload(const std::string& sText)
    {
        Send(JOINREQ_UPLOAD, [&](MessageHandle h) {
            m_Engine.WriteDWord(h, static_cast<uint32_t>(sText.size()));
            m_Engine.WriteData(h, sText.data(), static_cast<uint32_t>(sText.size()));
        });
    }
    void SendNames(uint8_t nRequest, const std::vector<std::string>& names, bool bSetupTail)
    {
        Send(nRequest, [&](MessageHandle h) {
            m_Engine.WriteWord(h, static_cast<uint16_t>(names.size()));
            for (const std::string& s : names)
                m_Engine.WriteString(h, s.c_str());
            if (bSetupTail) {
                m_Engine.WriteByte(h, m_nCharacter);
                m_Engine.WriteByte(h, m_nSkin);
                m_Engine.WriteString(h, m_sPlayerName.c_str());
            }
        });
    }

private:
    MessageHandle MakeMessage(const std::vector<uint8_t>& data)
    {
        MessageHandle h = 0;
        m_Engine.Utility()->NewMessage(&h, static_cast<uint32_t>(data.size()) + 1);
        if (!data.empty())
            m_Engine.WriteData(h, data.data(), static_cast<uint32_t>(data.size()));
        m_Engine.ResetReadPos(h);
        return h;
    }

    std::string ReadString(MessageHandle h)
    {
        char s[1024];
        m_Engine.ReadString(h, s, sizeof(s));
        return s;
    }

    void OnStep(const std::vector<uint8_t>& data)
    {
        if (data.empty())
            return;
        const uint8_t nStep = data[0];
        m_Steps.push_back(nStep);
        const MessageHandle h = MakeMessage(data);
        m_Engine.ReadByte(h);
        switch (nStep) {
        case JOINSTEP_ACCEPTED:
            if (m_bAnswer)
                SendHello();
            break;
        case JOINSTEP_SEND_TALENTS:
            if (m_bAnswer)
                SendTalents();
            break;
        case JOINSTEP_TALENT_DEF: {
            const uint16_t nId = m_Engine.ReadWord(h);
            const uint32_t nLength = m_Engine.ReadDWord(h);
            std::string sText(nLength, '\0');
            m_Engine.ReadData(h, sText.data(), nLength);
            m_Defs.emplace_back(nId, sText);
            if (m_bAnswer)
                Send(JOINREQ_ACK);
            break;
        }
        case JOINSTEP_UPLOAD_TALENT: {
            const std::string sName = ReadString(h);
            m_UploadRequests.push_back(sName);
            const auto it = m_Uploads.find(sName);
            if (m_bAnswer)
                SendUpload(it != m_Uploads.end() ? it->second : std::string());
            break;
        }
        case JOINSTEP_TALENT_NAMES: {
            const uint16_t n = m_Engine.ReadWord(h);
            for (uint16_t i = 0; i < n; ++i)
                m_Refused.push_back(ReadString(h));
            if (m_bAnswer)
                Send(JOINREQ_LIST_ACK);
            break;
        }
        case JOINSTEP_RULES:
            m_nRulesDeck = m_Engine.ReadWord(h);
            m_nRulesHealth = m_Engine.ReadDWord(h);
            m_nRulesKesmir = m_Engine.ReadDWord(h);
            if (m_bAnswer)
                SendNames(JOINREQ_SETUP, m_Setup, true);
            break;
        case JOINSTEP_STRING_LIST: {
            // word count, then NUL-terminated strings.
            const uint16_t n = static_cast<uint16_t>(data.size() >= 3 ? data[1] | data[2] << 8 : 0);
            size_t nAt = 3;
            m_StringList.clear();
            for (uint16_t i = 0; i < n && nAt < data.size(); ++i) {
                const char* s = reinterpret_cast<const char*>(data.data() + nAt);
                const size_t nLen = strnlen(s, data.size() - nAt);
                m_StringList.emplace_back(s, nLen);
                nAt += nLen + 1;
            }
            if (m_bAnswer)
                Send(JOINREQ_FINISH);
            break;
        }
        case JOINSTEP_READY: m_bReady = true; break;
        case JOINSTEP_FAILED:
            m_Failures.push_back(m_Engine.ReadDWord(h));
            m_bReady = false;
            break;
        case JOINSTEP_KEEPALIVE:
            if (m_bAnswer && m_bAnswerKeepAlive)
                Send(JOINREQ_KEEPALIVE);
            break;
        case JOINSTEP_DECK_NAMES: {
            const uint16_t n = m_Engine.ReadWord(h);
            m_DeckNames.clear();
            for (uint16_t i = 0; i < n; ++i)
                m_DeckNames.push_back(ReadString(h));
            if (m_bAnswer)
                SendNames(JOINREQ_DECK, m_DeckForReentry, false);
            break;
        }
        default: break;
        }
        m_Engine.ReleaseMessage(h);
    }

    engine::Engine& m_Engine;
    ClientHandle m_hClient;
    size_t m_nSeen = 0;
    LargeChunkState m_Chunks;
};

}  // namespace join_test
