// Scripted clients: the client side of the join handshake (layouts and
// answers in engine/ScriptedClient.h). Each client reads the messages the
// module sent to it or to all clients, in order, and answers through the
// shell's OnClientMessage like a real client would.
#include "EngineCore.h"
#include "TextUtil.h"

#include <zlib.h>

#include <cstring>

namespace engine {

namespace {

constexpr uint32_t kChunkSize = 640;
constexpr uint32_t kLargeFrom = 1023;  // payloads this long or longer go in chunks
constexpr uint32_t kMaxPlain = 16u << 20;

enum : uint8_t {
    STEP_HELLO = 0,
    STEP_ACCEPTED,
    STEP_STRING_LIST,
    STEP_READY,
    STEP_FAILED,
    STEP_KEEPALIVE,
    STEP_SEND_TALENTS,
    STEP_UPLOAD_TALENT,
    STEP_TALENT_DEF,
    STEP_RULES,
    STEP_TALENT_NAMES,
    STEP_DECK_NAMES,
    STEP_RESYNC
};
enum : uint8_t {
    REQ_HELLO = 0,
    REQ_TALENTS,
    REQ_ACK,
    REQ_UPLOAD,
    REQ_SETUP,
    REQ_FINISH,
    REQ_LIST_ACK,
    REQ_KEEPALIVE,
    REQ_DECK
};

void PutNames(MessageBuffer& b, const std::vector<std::string>& names)
{
    b.WriteU16(static_cast<uint16_t>(names.size()));
    for (const std::string& n : names)
        b.WriteString(n.c_str());
}

std::vector<std::string> GetNames(MessageBuffer& b)
{
    std::vector<std::string> names(b.ReadU16());
    for (std::string& n : names)
        n = b.ReadStdString();
    return names;
}

}  // namespace

std::string JoinStepName(uint8_t nStep)
{
    static const char* const kNames[] = {"HELLO",      "ACCEPTED",  "STRING_LIST",  "READY",
                                         "FAILED",     "KEEPALIVE", "SEND_TALENTS", "UPLOAD_TALENT",
                                         "TALENT_DEF", "RULES",     "TALENT_NAMES", "DECK_NAMES",
                                         "RESYNC"};
    return nStep < std::size(kNames) ? kNames[nStep] : std::to_string(nStep);
}

ClientHandle Engine::AddScriptedClient(const ScriptedClientConfig& config, bool bLocal)
{
    State::Scripted s;
    s.m_Config = config;
    s.m_nRead = m->clientMessages.size();  // only what is sent from now on
    m->scripted.push_back(s);
    const size_t index = m->scripted.size() - 1;
    // The handle is known only after joining; the shell may already talk to it.
    const ClientHandle h = m->nextClient;
    m->scripted[index].m_hClient = h;
    const ClientHandle added = AddClient(bLocal);
    m->scripted[index].m_hClient = added;
    return added;
}

const ScriptedClientState* Engine::GetScriptedClient(ClientHandle hClient) const
{
    for (const State::Scripted& s : m->scripted) {
        if (s.m_hClient == hClient)
            return &s.m_State;
    }
    return nullptr;
}

namespace {

// Sends one request payload (request byte first), in chunks when large.
void SendRequest(Engine& eng, ClientHandle h, const MessageBuffer& payload)
{
    const std::vector<uint8_t>& plain = payload.Data();
    if (plain.size() < kLargeFrom) {
        eng.SendFromClient(h, kCmsgJoin, plain.data(), static_cast<uint32_t>(plain.size()));
        return;
    }
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        eng.ConsolePrintf("Scripted client %u: cannot compress a request", h);
        return;
    }
    packed.resize(size);
    for (size_t at = 0; at < packed.size() || at == 0; at += kChunkSize) {
        MessageBuffer chunk(2048);
        if (at == 0) {
            chunk.WriteU32(static_cast<uint32_t>(packed.size() + 5));
            chunk.WriteU32(static_cast<uint32_t>(plain.size()));
            chunk.WriteU8(kCmsgJoin);
        }
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunkSize, packed.size() - at));
        chunk.WriteU32(n);
        chunk.Write(packed.data() + at, n);
        eng.SendFromClient(h, kCmsgLargeChunk, chunk.Data().data(), chunk.Length());
        if (packed.empty())
            break;
    }
}

}  // namespace

void Engine::PumpScriptedClients()
{
    for (size_t index = 0; index < m->scripted.size(); ++index) {
        const ClientHandle h = m->scripted[index].m_hClient;
        if (m->FindClient(h) == nullptr)
            continue;
        auto self = [&]() -> State::Scripted& { return m->scripted[index]; };
        auto problem = [&](const std::string& what) { self().m_State.m_Problems.push_back(what); };

        if (!self().m_Config.m_sStartWorld.empty() && !self().m_State.m_bStartSent) {
            self().m_State.m_bStartSent = true;
            MessageBuffer b(1024);
            b.WriteString(self().m_Config.m_sStartWorld.c_str());
            b.WriteString("");
            b.WriteU8(0);
            b.WriteU32(1);
            b.WriteU32(0);
            b.WriteU8(0);
            SendFromClient(h, kCmsgStartWorld, b.Data().data(), b.Length());
        }

        // Handles one whole server message; answers may add further messages.
        auto handle = [&](uint8_t id, const std::vector<uint8_t>& data) {
            MessageBuffer in(static_cast<uint32_t>(data.size()));
            in.Write(data.data(), static_cast<uint32_t>(data.size()));
            in.Rewind();
            ScriptedClientState& st = self().m_State;
            const ScriptedClientConfig& cfg = self().m_Config;
            MessageBuffer out(1u << 24);
            switch (id) {
            case kSmsgServerVersion: st.m_sServerVersion = in.ReadStdString(); return;
            case kSmsgConsoleText: st.m_ConsoleTexts.push_back(in.ReadStdString()); return;
            case kSmsgChat: st.m_ChatTexts.push_back(in.ReadStdString()); return;
            case kSmsgWorldError: st.m_WorldErrors.push_back(in.ReadU8()); return;
            case kSmsgJoin: break;
            default: return;
            }
            const uint8_t step = in.ReadU8();
            st.m_Steps.push_back(step);
            switch (step) {
            case STEP_ACCEPTED:
                out.WriteU8(REQ_HELLO);
                out.WriteString(cfg.m_sVersion.c_str());
                out.WriteU32(cfg.m_dwAddress);
                out.WriteU32(cfg.m_dwLevelCheck);
                break;
            case STEP_SEND_TALENTS:
                out.WriteU8(REQ_TALENTS);
                out.WriteU16(cfg.m_nDeckCount);
                for (const std::string& n : cfg.m_Known)
                    out.WriteString(n.c_str());
                out.WriteString("");
                break;
            case STEP_TALENT_DEF: {
                const uint16_t defId = in.ReadU16();
                const uint32_t len = in.ReadU32();
                std::string text(std::min(len, in.BytesLeft()), '\0');
                in.Read(text.data(), static_cast<uint32_t>(text.size()));
                st.m_TalentDefs.emplace_back(defId, text);
                out.WriteU8(REQ_ACK);
                break;
            }
            case STEP_UPLOAD_TALENT: {
                const std::string name = in.ReadStdString();
                auto it = cfg.m_Uploads.find(name);
                const std::string text = it != cfg.m_Uploads.end() ? it->second : std::string();
                out.WriteU8(REQ_UPLOAD);
                out.WriteU32(static_cast<uint32_t>(text.size()));
                out.Write(text.data(), static_cast<uint32_t>(text.size()));
                break;
            }
            case STEP_TALENT_NAMES: {
                const std::vector<std::string> names = GetNames(in);
                st.m_Refused.insert(st.m_Refused.end(), names.begin(), names.end());
                out.WriteU8(REQ_LIST_ACK);
                break;
            }
            case STEP_RULES:
                st.m_nRulesDeck = in.ReadU16();
                st.m_dwRulesHealth = in.ReadU32();
                st.m_dwRulesKesmir = in.ReadU32();
                out.WriteU8(REQ_SETUP);
                PutNames(out, cfg.m_Setup.empty() ? cfg.m_Known : cfg.m_Setup);
                out.WriteU8(cfg.m_nCharacter);
                out.WriteU8(cfg.m_nSkin);
                out.WriteString(cfg.m_sPlayerName.c_str());
                break;
            case STEP_STRING_LIST: {
                // The one step whose strings are C strings: word count, then
                // NUL-terminated texts (zero bytes follow).
                const uint16_t count = in.ReadU16();
                st.m_StringList.clear();
                for (uint16_t i = 0; i < count && in.BytesLeft() > 0; ++i) {
                    std::string text;
                    for (uint8_t c; in.BytesLeft() > 0 && (c = in.ReadU8()) != 0;)
                        text += static_cast<char>(c);
                    st.m_StringList.push_back(text);
                }
                out.WriteU8(REQ_FINISH);
                break;
            }
            case STEP_READY: st.m_bReady = true; break;
            case STEP_FAILED: st.m_FailReasons.push_back(in.ReadU32()); break;
            case STEP_KEEPALIVE:
                if (cfg.m_bAnswerKeepAlive)
                    out.WriteU8(REQ_KEEPALIVE);
                break;
            case STEP_DECK_NAMES:
                GetNames(in);
                out.WriteU8(REQ_DECK);
                PutNames(out, cfg.m_Known);
                break;
            default: break;  // HELLO, RESYNC and unknown steps need no answer
            }
            if (in.Overran())
                problem("short join message, step " + JoinStepName(step));
            if (out.Length() > 0)
                SendRequest(*this, h, out);
        };

        while (self().m_nRead < m->clientMessages.size()) {
            const CapturedMessage msg = m->clientMessages[self().m_nRead++];
            if (msg.m_hClient != 0 && msg.m_hClient != h)
                continue;
            const uint8_t id = static_cast<uint8_t>(msg.m_nId);
            if (id != kSmsgLargeChunk) {
                handle(id, msg.m_Data);
                continue;
            }
            MessageBuffer in(static_cast<uint32_t>(msg.m_Data.size()));
            in.Write(msg.m_Data.data(), static_cast<uint32_t>(msg.m_Data.size()));
            in.Rewind();
            State::Scripted& s = self();
            if (!s.m_bInLarge) {
                s.m_nLargeTotal = in.ReadU32();
                s.m_nLargePlain = in.ReadU32();
                s.m_nLargeId = in.ReadU8();
                s.m_LargeData.clear();
                s.m_bInLarge = true;
                if (s.m_nLargeTotal < 5 || s.m_nLargePlain > kMaxPlain) {
                    s.m_bInLarge = false;
                    problem("bad large-message header");
                    continue;
                }
            }
            const uint32_t n = in.ReadU32();
            if (n > kChunkSize || n > in.BytesLeft() ||
                s.m_LargeData.size() + n > s.m_nLargeTotal - 5) {
                s.m_bInLarge = false;
                problem("bad large-message chunk");
                continue;
            }
            const size_t at = s.m_LargeData.size();
            s.m_LargeData.resize(at + n);
            in.Read(s.m_LargeData.data() + at, n);
            if (s.m_LargeData.size() < s.m_nLargeTotal - 5)
                continue;
            s.m_bInLarge = false;
            std::vector<uint8_t> plain(s.m_nLargePlain);
            uLongf plainSize = s.m_nLargePlain;
            if (uncompress(plain.data(), &plainSize, s.m_LargeData.data(),
                           static_cast<uLong>(s.m_LargeData.size())) != Z_OK ||
                plainSize != s.m_nLargePlain) {
                problem("large message does not inflate");
                continue;
            }
            handle(s.m_nLargeId, plain);
        }

        // Enter the world once the asked-for level runs.
        State::Scripted& s = self();
        if (s.m_State.m_bStartSent && !s.m_State.m_bEntered && m->levelRunning && !m->loadPending &&
            EqualsNoCase(m->worldName, s.m_Config.m_sStartWorld)) {
            s.m_State.m_bEntered = true;
            ClientEnterWorld(h);
        }
    }
}

}  // namespace engine
