#include "Protocol/HostMessages.h"

#include "Protocol/WireBytes.h"

namespace {

constexpr uint32_t kNoWorldWord = 0xFFFFFFFFu;

}  // namespace

uint32_t EncodeStartedWorld(const StartedWorld& world)
{
    return world.m_bNone ? kNoWorldWord : world.m_nIndex;
}

StartedWorld DecodeStartedWorld(uint32_t nWord)
{
    return nWord == kNoWorldWord ? StartedWorld::None() : StartedWorld::Index(nWord);
}

std::vector<uint8_t> EncodeHostMessage(const HostMessage& msg)
{
    ByteWriter w;
    w.U8(msg.m_nType);
    switch (msg.m_nType) {
    case HOSTMSG_STATUS:
        w.F32(msg.m_fLevelTime);
        w.F32(msg.m_fProgress);
        w.U8(msg.m_bList ? 1 : 0);
        if (msg.m_bList) {
            for (const HostPlayerRecord& rec : msg.m_Players) {
                w.U8(1);
                w.U32(rec.m_nClient);
                w.String(rec.m_sName);
                w.F32(rec.m_fPing);
                w.U16(static_cast<uint16_t>(rec.m_nFrags));
                w.U16(static_cast<uint16_t>(rec.m_nScore));
            }
            w.U8(0);
        }
        break;
    case HOSTMSG_LEVEL_STARTED: w.U32(EncodeStartedWorld(msg.m_World)); break;
    case HOSTMSG_CONSOLE_TEXT:
        w.String(msg.m_sText.substr(0, kHostConsoleTextMax));
        if (msg.m_bAlsoOnEngineConsole)
            w.U8(kAlsoOnEngineConsole);
        break;
    default: break;
    }
    return w.Bytes();
}

namespace {

bool Fail(std::string* pError, const char* sWhy)
{
    if (pError != nullptr)
        *pError = sWhy;
    return false;
}

}  // namespace

bool DecodeHostMessage(const uint8_t* pData, size_t nLength, HostMessage* pOut, std::string* pError)
{
    HostMessage scratch;
    HostMessage& msg = pOut != nullptr ? *pOut : scratch;
    if (pData == nullptr || nLength == 0)
        return Fail(pError, "an empty host message");
    ByteReader r(pData, nLength);
    msg.m_nType = r.U8();
    switch (msg.m_nType) {
    case HOSTMSG_STATUS:
        msg.m_fLevelTime = r.F32();
        msg.m_fProgress = r.F32();
        msg.m_bList = r.U8() != 0;
        msg.m_Players.clear();
        if (r.Overran())
            return Fail(pError, "the status ends inside its header");
        if (!msg.m_bList)
            return true;
        for (;;) {
            const uint8_t more = r.U8();
            if (r.Overran())
                return Fail(pError, "the player list is not closed");
            if (more == 0)
                return true;
            HostPlayerRecord rec;
            rec.m_nClient = r.U32();
            rec.m_sName = r.String();
            rec.m_fPing = r.F32();
            rec.m_nFrags = static_cast<int16_t>(r.U16());
            rec.m_nScore = static_cast<int16_t>(r.U16());
            if (r.Overran())
                return Fail(pError, "the status ends inside a player record");
            msg.m_Players.push_back(std::move(rec));
        }
    case HOSTMSG_LEVEL_CHANGING: return true;
    case HOSTMSG_LEVEL_STARTED:
        msg.m_World = DecodeStartedWorld(r.U32());
        if (r.Overran())
            return Fail(pError, "the level-started message has no world index");
        return true;
    case HOSTMSG_CONSOLE_TEXT:
        msg.m_sText = r.String();
        if (r.Overran())
            return Fail(pError, "the console text ends early");
        if (msg.m_sText.size() > kHostConsoleTextMax)
            msg.m_sText.resize(kHostConsoleTextMax);
        msg.m_bAlsoOnEngineConsole = r.Left() > 0 && r.U8() == kAlsoOnEngineConsole;
        return true;
    default: return Fail(pError, "an unknown host message type");
    }
}
