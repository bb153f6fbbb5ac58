// Messages: stand-alone messages, object messages (delivered synchronously,
// re-entrantly, inside FinishMessage / DeliverToObject), client and effect
// messages (kept for the host side to read), and the typed writes and reads.
#include "EngineCore.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr uint32_t kClientMessageLimit = 1024;  // deliveries to clients
constexpr uint32_t kObjectMessageSize = 65536;  // capacity of BeginObjectMessage
constexpr uint32_t kEffectMessageSize = 1024;
constexpr uint32_t kMaxMessageSize = 16u << 20;  // largest stand-alone message
}  // namespace

uint32_t Engine::UtilityImpl::NewMessage(MessageHandle* pOut, uint32_t nSize)
{
    if (pOut == nullptr)
        return 1;
    *pOut = 0;
    if (nSize == 0 || nSize > kMaxMessageSize) {
        m_e.m->console.PrintF("NewMessage: size %u refused", nSize);
        return 1;
    }
    *pOut = m_e.m->messages.New(MessageEntry::Kind::Plain, nSize);
    return 0;
}

MessageHandle Engine::BeginClientMessage(ClientHandle hClient, uint32_t nId)
{
    const MessageHandle h = m->messages.New(MessageEntry::Kind::Client, kClientMessageLimit);
    MessageEntry* msg = m->messages.Find(h);
    msg->m_hClient = hClient;
    msg->m_nId = nId;
    return h;
}

MessageHandle Engine::BeginObjectMessage(ObjHandle hSender, ObjHandle hTarget, uint32_t nId)
{
    if (m->FindLive(hTarget) == nullptr)
        return 0;
    const MessageHandle h = m->messages.New(MessageEntry::Kind::Object, kObjectMessageSize);
    MessageEntry* msg = m->messages.Find(h);
    msg->m_hSender = hSender;
    msg->m_hTarget = hTarget;
    msg->m_nId = nId;
    return h;
}

MessageHandle Engine::BeginObjectEffectMessage(ObjHandle hObject)
{
    if (m->FindMade(hObject) == nullptr)
        return 0;
    const MessageHandle h = m->messages.New(MessageEntry::Kind::ObjectEffect, kEffectMessageSize);
    m->messages.Find(h)->m_hTarget = hObject;
    return h;
}

MessageHandle Engine::BeginPointEffectMessage(const Vector& vPos)
{
    const MessageHandle h = m->messages.New(MessageEntry::Kind::PointEffect, kEffectMessageSize);
    m->messages.Find(h)->m_vPos = vPos;
    return h;
}

uint32_t Engine::FinishMessage(MessageHandle hMessage)
{
    MessageEntry* msg = m->messages.Find(hMessage);
    if (msg == nullptr)
        return 1;
    uint32_t result = 0;
    switch (msg->m_Kind) {
    case MessageEntry::Kind::Object:
        result = DeliverToObject(hMessage, msg->m_nId, msg->m_hSender, msg->m_hTarget, 0);
        break;
    case MessageEntry::Kind::Client:
        result = DeliverToClient(hMessage, msg->m_nId, msg->m_hClient, 0);
        break;
    case MessageEntry::Kind::ObjectEffect: {
        CapturedMessage c;
        c.m_Kind = CapturedMessage::Kind::ObjectEffect;
        c.m_hObject = msg->m_hTarget;
        c.m_Data = msg->m_Buffer.Data();
        // The object keeps its effect (an empty message clears it).
        if (ObjectEntry* e = m->Find(msg->m_hTarget))
            e->m_Effect = c.m_Data;
        m->captures.Record(std::move(c));
        break;
    }
    case MessageEntry::Kind::PointEffect: {
        CapturedMessage c;
        c.m_Kind = CapturedMessage::Kind::PointEffect;
        c.m_vPos = msg->m_vPos;
        c.m_Data = msg->m_Buffer.Data();
        m->captures.Record(std::move(c));
        break;
    }
    case MessageEntry::Kind::Plain:
        m->console.PrintF("FinishMessage: a stand-alone message is delivered with "
                          "DeliverToClient/DeliverToObject");
        result = 1;
        break;
    }
    ReleaseMessage(hMessage);
    return result;
}

uint32_t Engine::DeliverToClient(MessageHandle hMessage, uint32_t nId, ClientHandle hClient,
                                 uint32_t dwFlags)
{
    MessageEntry* msg = m->messages.Find(hMessage);
    if (msg == nullptr)
        return 1;
    if (msg->m_Buffer.Length() > kClientMessageLimit) {
        m->console.PrintF("DeliverToClient: message %u of %u bytes exceeds %u bytes; not sent", nId,
                          msg->m_Buffer.Length(), kClientMessageLimit);
        return 1;
    }
    // Into the link of the client (or of every client); a full link loses
    // the message and says so once.
    const std::vector<uint8_t>& data = msg->m_Buffer.Data();
    for (ClientEntry& c : m->clients) {
        if (hClient != 0 && c.m_hClient != hClient)
            continue;
        const bool bWasFull = c.m_pLink->ToClient().Overflowed();
        if (!c.m_pLink->Post(static_cast<uint8_t>(nId), data, dwFlags) && !bWasFull &&
            c.m_pLink->ToClient().Overflowed()) {
            m->console.PrintF("DeliverToClient: client %u reads too little; its messages are lost",
                              c.m_nNumber);
        }
    }
    CapturedMessage c;
    c.m_Kind = CapturedMessage::Kind::Client;
    c.m_hClient = hClient;
    c.m_nId = nId;
    c.m_dwFlags = dwFlags;
    c.m_Data = data;
    m->captures.Record(std::move(c));
    return 0;
}

uint32_t Engine::DeliverToObject(MessageHandle hMessage, uint32_t nId, ObjHandle hSender,
                                 ObjHandle hTarget, uint32_t /*dwFlags*/)
{
    MessageEntry* msg = m->messages.Find(hMessage);
    ObjectEntry* target = m->FindLive(hTarget);
    if (msg == nullptr || target == nullptr)
        return 1;
    // The receiver reads from the start; the caller's position is restored
    // afterwards so that a handler may pass on the message it is reading.
    const uint32_t cursor = msg->m_Buffer.Cursor();
    msg->m_Buffer.Rewind();
    ++msg->m_nBusy;
    m->life.SendObjectMsg(*target, hSender, nId, hMessage);
    msg = m->messages.Find(hMessage);
    --msg->m_nBusy;
    msg->m_Buffer.SetCursor(cursor);
    if (msg->m_bReleaseWhenIdle && msg->m_nBusy == 0)
        ReleaseMessage(hMessage);
    return 0;
}

void Engine::ReleaseMessage(MessageHandle hMessage)
{
    m->messages.ReleaseWhenIdle(hMessage);
}

void Engine::ResetReadPos(MessageHandle hMessage)
{
    if (MessageEntry* msg = m->messages.Find(hMessage))
        msg->m_Buffer.Rewind();
}

void Engine::ResetMessage(MessageHandle hMessage)
{
    if (MessageEntry* msg = m->messages.Find(hMessage)) {
        msg->m_Buffer.Clear();
        msg->m_ObjectOffsets.clear();
        msg->m_nUnfitWrittenAt = -1;
    }
}

uint32_t Engine::GetMessageLength(MessageHandle hMessage)
{
    MessageEntry* msg = m->messages.Find(hMessage);
    return msg != nullptr ? msg->m_Buffer.Length() : 0;
}

uint32_t Engine::GetMessageBytesLeft(MessageHandle hMessage)
{
    MessageEntry* msg = m->messages.Find(hMessage);
    return msg != nullptr ? msg->m_Buffer.BytesLeft() : 0;
}

// ---- writes --------------------------------------------------------------------

namespace {
template <typename F>
uint32_t WriteWith(Engine::State& s, MessageHandle h, F f)
{
    MessageEntry* msg = s.messages.Find(h);
    if (msg == nullptr)
        return 1;
    if (f(msg->m_Buffer))
        return 0;
    msg->m_bWriteRefused = true;
    return 1;
}

// The first of the numbers not finite, as its index; -1 when all are.
template <size_t N>
int FirstUnfit(const float (&values)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (!std::isfinite(values[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// Writes the floats at the message's end (all or none) and notes where the
// first that is not finite went.
template <size_t N>
uint32_t WriteFloats(Engine::State& s, MessageHandle h, const float (&values)[N])
{
    MessageEntry* msg = s.messages.Find(h);
    const uint32_t at = msg != nullptr ? msg->m_Buffer.Cursor() : 0;
    const uint32_t r = WriteWith(s, h, [&](MessageBuffer& b) {
        if (b.Capacity() - b.Cursor() < 4 * N)
            return false;
        for (float f : values)
            b.WriteF32(f);
        return true;
    });
    const int nUnfit = FirstUnfit(values);
    if (r == 0 && nUnfit >= 0 && msg->m_nUnfitWrittenAt < 0)
        msg->m_nUnfitWrittenAt = at + 4 * static_cast<uint32_t>(nUnfit);
    return r;
}
}  // namespace

uint32_t Engine::WriteByte(MessageHandle h, uint8_t v)
{
    return WriteWith(*m, h, [&](auto& b) { return b.WriteU8(v); });
}
uint32_t Engine::WriteWord(MessageHandle h, uint16_t v)
{
    return WriteWith(*m, h, [&](auto& b) { return b.WriteU16(v); });
}
uint32_t Engine::WriteDWord(MessageHandle h, uint32_t v)
{
    return WriteWith(*m, h, [&](auto& b) { return b.WriteU32(v); });
}
uint32_t Engine::WriteFloat(MessageHandle h, float v)
{
    return WriteFloats(*m, h, {v});
}
uint32_t Engine::WriteString(MessageHandle h, const char* s)
{
    return WriteWith(*m, h, [&](auto& b) { return b.WriteString(s); });
}
uint32_t Engine::WriteVector(MessageHandle h, const Vector& v)
{
    return WriteFloats(*m, h, {v.x, v.y, v.z});
}
uint32_t Engine::WriteRotation(MessageHandle h, const Rotation& r)
{
    return WriteFloats(*m, h, {r.x, r.y, r.z, r.w});
}
uint32_t Engine::WriteObject(MessageHandle h, ObjHandle o)
{
    MessageEntry* msg = m->messages.Find(h);
    if (msg == nullptr)
        return 1;
    const uint32_t at = msg->m_Buffer.Cursor();
    if (!msg->m_Buffer.WriteU32(o))
        return 1;
    msg->m_ObjectOffsets.push_back(at);  // a restore maps the handle written here
    return 0;
}
uint32_t Engine::WriteText(MessageHandle h, TextHandle t)
{
    return WriteString(h, GetText(t));
}
uint32_t Engine::WriteData(MessageHandle h, const void* p, uint32_t n)
{
    return WriteWith(*m, h, [&](auto& b) { return b.Write(p, n); });
}
uint32_t Engine::WriteMessage(MessageHandle h, MessageHandle hSub)
{
    MessageEntry* sub = m->messages.Find(hSub);
    if (sub == nullptr)
        return 1;
    const std::vector<uint8_t> data = sub->m_Buffer.Data();  // a copy: hSub may equal h
    const int64_t nSubUnfit = sub->m_nUnfitWrittenAt;
    MessageEntry* msg = m->messages.Find(h);
    const uint32_t at = msg != nullptr ? msg->m_Buffer.Cursor() : 0;
    const uint32_t r = WriteWith(*m, h, [&](auto& b) {
        if (static_cast<uint64_t>(b.Capacity()) - b.Cursor() <
            4 + static_cast<uint64_t>(data.size()))
            return false;
        return b.WriteU32(static_cast<uint32_t>(data.size())) &&
               b.Write(data.data(), static_cast<uint32_t>(data.size()));
    });
    // A number not finite in the part is one of the whole.
    if (r == 0 && nSubUnfit >= 0 && msg->m_nUnfitWrittenAt < 0)
        msg->m_nUnfitWrittenAt = at + 4 + nSubUnfit;
    return r;
}

// ---- reads ---------------------------------------------------------------------

namespace {
MessageBuffer& BufferOr(Engine::State& s, MessageHandle h)
{
    static thread_local MessageBuffer s_empty;  // reads of unknown messages give zeros
    s_empty.Clear();
    MessageEntry* msg = s.messages.Find(h);
    return msg != nullptr ? msg->m_Buffer : s_empty;
}

// Reads N floats (zeros past the end) and notes where the first that is not
// finite lay: in the message and in each message it was read out of.
template <size_t N>
void ReadFloats(Engine::State& s, MessageHandle h, float (&out)[N])
{
    MessageBuffer& b = BufferOr(s, h);
    const uint32_t at = b.Cursor();
    for (float& f : out)
        f = b.ReadF32();
    const int nUnfit = FirstUnfit(out);
    if (nUnfit < 0)
        return;
    int64_t nAt = static_cast<int64_t>(at) + 4 * nUnfit;
    for (MessageEntry* msg = s.messages.Find(h); msg != nullptr;) {
        if (msg->m_nUnfitReadAt < 0)
            msg->m_nUnfitReadAt = nAt;
        if (msg->m_hReadOutOf == 0)
            break;
        nAt += msg->m_nReadOutOfAt;
        msg = s.messages.Find(msg->m_hReadOutOf);
    }
}
}  // namespace

uint8_t Engine::ReadByte(MessageHandle h)
{
    return BufferOr(*m, h).ReadU8();
}
uint16_t Engine::ReadWord(MessageHandle h)
{
    return BufferOr(*m, h).ReadU16();
}
uint32_t Engine::ReadDWord(MessageHandle h)
{
    return BufferOr(*m, h).ReadU32();
}
float Engine::ReadFloat(MessageHandle h)
{
    float f[1];
    ReadFloats(*m, h, f);
    return f[0];
}
uint32_t Engine::ReadString(MessageHandle h, char* s, uint32_t n)
{
    return BufferOr(*m, h).ReadString(s, n);
}
void Engine::ReadVector(MessageHandle h, Vector* pOut)
{
    float f[3];
    ReadFloats(*m, h, f);
    if (pOut != nullptr)
        *pOut = Vector{f[0], f[1], f[2]};
}
void Engine::ReadRotation(MessageHandle h, Rotation* pOut)
{
    float f[4];
    ReadFloats(*m, h, f);
    if (pOut != nullptr)
        *pOut = Rotation{f[0], f[1], f[2], f[3]};
}
ObjHandle Engine::ReadObject(MessageHandle h)
{
    return ReadDWord(h);
}
TextHandle Engine::ReadText(MessageHandle h)
{
    return MakeText(BufferOr(*m, h).ReadStdString().c_str());
}
uint32_t Engine::ReadData(MessageHandle h, void* p, uint32_t n)
{
    if (p == nullptr)
        return 0;
    return BufferOr(*m, h).Read(p, n);
}
MessageHandle Engine::ReadMessage(MessageHandle h)
{
    MessageEntry* msg = m->messages.Find(h);
    if (msg == nullptr)
        return 0;
    MessageBuffer& b = msg->m_Buffer;
    if (b.BytesLeft() < 4) {
        b.Read(nullptr, 4);  // past the end: the over-read is marked
        return 0;
    }
    // A length that runs past the message gives the bytes left, and is an
    // over-read as any read past the end is (a load of a record refuses it).
    const uint32_t nStated = b.ReadU32();
    const uint32_t len = std::min(nStated, b.BytesLeft());
    const uint32_t at = b.Cursor();
    std::vector<uint8_t> data(len);
    b.Read(data.data(), len);
    if (nStated > len)
        b.Read(nullptr, nStated - len);
    const MessageHandle sub =
        m->messages.New(MessageEntry::Kind::Plain, std::max<uint32_t>(len, 1));
    MessageEntry* out = m->messages.Find(sub);
    out->m_Buffer.Write(data.data(), len);
    out->m_Buffer.Rewind();
    out->m_hReadOutOf = h;
    out->m_nReadOutOfAt = at;
    return sub;
}

}  // namespace engine
