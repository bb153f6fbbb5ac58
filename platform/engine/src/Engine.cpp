// The engine's core: construction, the shell, start data and server values, and what the host
// side reads back.
#include "EngineCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

Engine::Engine()
    : m(std::make_unique<State>(*this)),
      m_Utility(std::make_unique<UtilityImpl>(*this)),
      m_Physics(std::make_unique<PhysicsImpl>(*this))
{
    m_pUtility = m_Utility.get();
    m_pPhysics = m_Physics.get();
    // Clients the module let go, and a level load asked for inside a call
    // into the module, are dealt with when that call has returned.
    m->life.SetWhenOutermostReturns([this] {
        m->RemoveDisconnectedClients();
        if (!m->loadPending)
            return;
        m->loadPending = false;
        const std::string world = std::move(m->pendingWorld), text = std::move(m->pendingText);
        const bool start = m->pendingStart;
        m->pendingStart = false;
        if (LoadWorldText(world.c_str(), text.c_str(), m->pendingFlags) == 0 && start)
            StartLevel();
    });
}

Engine::~Engine()
{
    EndWorld();
    m->shell = nullptr;
}

// ---- shell, start data, server values -------------------------------------

void Engine::SetShell(CServerShellZr* pShell)
{
    m->shell = pShell;
}
CServerShellZr* Engine::GetShell() const
{
    return m->shell;
}

uint32_t Engine::SendToServerShell(const uint8_t* pData, uint32_t nLength)
{
    if (m->shell == nullptr)
        return 0;
    ServerShellHooks* hooks = ShellHooksOf(m->shell);
    if (hooks->m_pfnOnAppMessage == nullptr)
        return 0;
    DispatchScope scope(m->life);
    return hooks->m_pfnOnAppMessage(m->shell, pData, nLength);
}

uint32_t Engine::DeliverRawPacket(const uint8_t* pData, uint32_t nLength, const uint8_t* pAddress4,
                                  uint16_t nPort)
{
    if (m->shell == nullptr || pData == nullptr)
        return 0;
    ServerShellHooks* hooks = ShellHooksOf(m->shell);
    if (hooks->m_pfnOnRawPacket == nullptr)
        return 0;
    static const uint8_t kNoAddress[4] = {0, 0, 0, 0};
    DispatchScope scope(m->life);
    return hooks->m_pfnOnRawPacket(m->shell, pData, nLength,
                                   pAddress4 != nullptr ? pAddress4 : kNoAddress, nPort);
}

void Engine::SetStartParams(const void* pData, uint32_t nSize)
{
    const auto* p = static_cast<const uint8_t*>(pData);
    m->startParams.assign(p, p + (p != nullptr ? nSize : 0));
}

uint32_t Engine::GetStartParams(void* pBuffer, uint32_t nSize)
{
    if (pBuffer == nullptr || m->startParams.empty())
        return 0;
    const uint32_t n = std::min<uint32_t>(nSize, static_cast<uint32_t>(m->startParams.size()));
    std::memcpy(pBuffer, m->startParams.data(), n);
    return n;
}

void Engine::SetWorldGravity(const Vector& vGravity)
{
    m->physics.SetGravity(vGravity);
}
void Engine::GetWorldGravity(Vector* pOut)
{
    if (pOut != nullptr)
        *pOut = m->physics.Gravity();
}
uint32_t Engine::GetServerModeFlags()
{
    return m->serverMode;
}
void Engine::SetServerModeFlags(uint32_t dwFlags)
{
    m->serverMode = dwFlags;
}

void Engine::SetHostHandler(std::function<void(MessageHandle)> fn)
{
    m->hostHandler = std::move(fn);
}

uint32_t Engine::SendToHostApp(MessageHandle hMessage)
{
    // Without a message: whether a host takes messages (61: none does).
    if (hMessage == 0)
        return m->hostHandler ? 0 : 61;
    MessageEntry* msg = m->messages.Find(hMessage);
    if (msg == nullptr)
        return 61;
    CapturedMessage c;
    c.m_Kind = CapturedMessage::Kind::Host;
    c.m_Data = msg->m_Buffer.Data();
    m->captures.Record(std::move(c));
    if (m->hostHandler) {
        const uint32_t cursor = msg->m_Buffer.Cursor();
        msg->m_Buffer.Rewind();
        ++msg->m_nBusy;
        m->hostHandler(hMessage);
        --msg->m_nBusy;
        msg->m_Buffer.SetCursor(cursor);
        if (msg->m_bReleaseWhenIdle && msg->m_nBusy == 0)
            ReleaseMessage(hMessage);
    }
    return 0;
}

uint32_t Engine::SendEngineMessage(ObjHandle hObject, uint32_t nMsgId, void* pData, float fData)
{
    ObjectEntry* e = m->FindLive(hObject);
    return e != nullptr ? m->life.SendEngineMsg(*e, nMsgId, pData, fData) : 0;
}

// ---- what the host side reads back -----------------------------------------

const std::deque<CapturedMessage>& Engine::ClientMessages() const
{
    return m->captures.Client();
}
const std::deque<CapturedMessage>& Engine::EffectMessages() const
{
    return m->captures.Effects();
}
uint64_t Engine::EffectMessagesRecorded() const
{
    return m->captures.EffectsRecorded();
}
const std::deque<CapturedMessage>& Engine::HostMessages() const
{
    return m->captures.Host();
}
void Engine::ClearCaptures()
{
    m->captures.Clear();
}
void Engine::SetCaptureLimit(size_t nMessages)
{
    m->captures.SetLimit(nMessages);
}
const std::vector<CSkyBox>& Engine::SkyBoxes() const
{
    return m->skyBoxes;
}
const std::vector<SkyObjectRecord>& Engine::SkyObjects() const
{
    return m->skyObjects;
}
const std::vector<PreloadRecord>& Engine::Preloads() const
{
    return m->preloads;
}

namespace {
template <typename T, typename F>
T ReadField(Engine::State& s, ObjHandle h, F f)
{
    const ObjectEntry* e = s.Find(h);
    return e != nullptr ? f(*e) : T{};
}
}  // namespace

float Engine::GetLightRange(ObjHandle h) const
{
    return ReadField<float>(*m, h, [](auto& e) { return e.m_fLightRange; });
}
uint32_t Engine::GetObjectParam(ObjHandle h) const
{
    return ReadField<uint32_t>(*m, h, [](auto& e) { return e.m_nParam; });
}
float Engine::GetObjectReal(ObjHandle h) const
{
    return ReadField<float>(*m, h, [](auto& e) { return e.m_fReal; });
}
uint8_t Engine::GetObjectByte(ObjHandle h) const
{
    return ReadField<uint8_t>(*m, h, [](auto& e) { return e.m_nByte; });
}
float Engine::GetMass(ObjHandle h) const
{
    return ReadField<float>(*m, h, [](auto& e) { return e.m_fMass; });
}
float Engine::GetFrictionCoefficient(ObjHandle h) const
{
    return ReadField<float>(*m, h, [](auto& e) { return e.m_fFriction; });
}
uint32_t Engine::GetPrecreateResult(ObjHandle h) const
{
    return ReadField<uint32_t>(*m, h, [](auto& e) { return e.m_nPrecreateResult; });
}
std::string Engine::GetSpriteFile(ObjHandle h) const
{
    return ReadField<std::string>(*m, h, [](auto& e) { return e.m_sSprite; });
}
std::vector<uint8_t> Engine::GetObjectEffect(ObjHandle h) const
{
    return ReadField<std::vector<uint8_t>>(*m, h, [](auto& e) { return e.m_Effect; });
}
uint32_t Engine::GetKeepAwakeCount(ObjHandle h) const
{
    return ReadField<uint32_t>(*m, h, [](auto& e) { return e.m_nKeepAwake; });
}

size_t Engine::LiveObjectCount() const
{
    size_t n = 0;
    for (const auto& [h, e] : m->store.Entries())
        n += e->m_bDoomed ? 0 : 1;
    return n;
}
bool Engine::ObjectExists(ObjHandle hObject) const
{
    return m->store.Exists(hObject);
}
size_t Engine::TrackedRefCount() const
{
    return m->store.TrackedRefCount();
}
size_t Engine::OpenMessageCount() const
{
    return m->messages.Count();
}
size_t Engine::TextCount() const
{
    return m->texts.Count();
}
size_t Engine::ObjectListCount() const
{
    return m->store.ListCount();
}

}  // namespace engine
