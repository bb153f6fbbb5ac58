// The WON stand-in: a directory client that talks to no directory. It
// records what the module asks of it and answers with the results tests
// set (success by default).
#include "won/WonStandIn.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace won_standin {
namespace {

struct State {
    std::mutex mutex;
    std::deque<Call> calls;  // the newest kKeptCalls
    uint64_t nCalls = 0;     // every call since the last Reset
    std::map<std::string, WONError> results;
    std::map<HWONDATAOBJECT, DataObject> objects;
    uint64_t nNextHandle = 1;
    bool bCreateFails = false;
    int nInitialize = 0;
    int nTerminate = 0;
};

State& S()
{
    static State s;
    return s;
}

// What the stand-in answers when a check fails.
constexpr WONError kStandInError = -1;

// The length a data object of a type must have, or false for an unknown type.
bool LengthFits(const DataObject& o, std::string* pError)
{
    const size_t n = o.m_Bytes.size();
    bool bFits = false;
    switch (o.m_nType) {
    case 1: bFits = n == 60; break;
    case 2: bFits = n >= 4 && n == 4 + 68 * static_cast<size_t>(Word(o.m_Bytes, 0)); break;
    case 3: bFits = n == 36; break;
    default: *pError = "data object of unknown type " + std::to_string(o.m_nType); return false;
    }
    if (!bFits)
        *pError = "data object of type " + std::to_string(o.m_nType) + " has " + std::to_string(n) +
                  " bytes";
    return bFits;
}

std::string Text(const char* s)
{
    return s != nullptr ? s : "";
}

// Records a directory call; checks its data objects -> its result.
WONError Record(Call call, HWONDATAOBJECT* pObjects, uint32_t nObjects)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (uint32_t i = 0; pObjects != nullptr && i < nObjects; ++i) {
        const auto it = s.objects.find(pObjects[i]);
        if (it == s.objects.end()) {
            call.m_sError = "data object " + std::to_string(i) + " is not a live handle";
            break;
        }
        call.m_Objects.push_back(it->second);
        if (!LengthFits(it->second, &call.m_sError))
            break;
    }
    const auto it = s.results.find(call.m_sFunction);
    call.m_nResult = !call.m_sError.empty()  ? kStandInError
                     : it != s.results.end() ? it->second
                                             : WON_ERROR_SUCCESS;
    const WONError nResult = call.m_nResult;
    s.calls.push_back(std::move(call));
    if (s.calls.size() > kKeptCalls)
        s.calls.pop_front();
    ++s.nCalls;
    return nResult;
}

Call Begin(const char* sFunction, HWONAUTH hAuth, const WONIPAddress* pServers, uint32_t nServers,
           const char* sPath, const char* sName, const WONIPAddress* pAddress)
{
    Call c;
    c.m_sFunction = sFunction;
    c.m_Words.push_back(hAuth != nullptr ? 1 : 0);
    for (uint32_t i = 0; pServers != nullptr && i < nServers; ++i)
        c.m_Servers.push_back(pServers[i]);
    c.m_Words.push_back(nServers);
    c.m_sPath = Text(sPath);
    c.m_sName = Text(sName);
    if (pAddress != nullptr)
        c.m_Address = *pAddress;
    return c;
}

}  // namespace

void Reset()
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
    s.nCalls = 0;
    s.results.clear();
    s.objects.clear();
    s.bCreateFails = false;
    s.nInitialize = 0;
    s.nTerminate = 0;
}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return {S().calls.begin(), S().calls.end()};
}

uint64_t CallCount()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().nCalls;
}

std::vector<Call> CallsOf(const std::string& sFunction)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    std::vector<Call> out;
    for (const Call& c : S().calls)
        if (c.m_sFunction == sFunction)
            out.push_back(c);
    return out;
}

void SetResult(const std::string& sFunction, WONError nResult)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().results[sFunction] = nResult;
}

void SetCreateFails(bool bFails)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().bCreateFails = bFails;
}

int InitializeCount()
{
    return S().nInitialize;
}

int TerminateCount()
{
    return S().nTerminate;
}

int OpenObjects()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(S().objects.size());
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t nOffset)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && nOffset + i < bytes.size(); ++i)
        v |= static_cast<uint32_t>(bytes[nOffset + i]) << (8 * i);
    return v;
}

}  // namespace won_standin

using won_standin::Call;
using won_standin::S;

extern "C" {

void WONInitialize(void)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().nInitialize;
}

void WONTerminate(void)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().nTerminate;
}

void WONIPAddressSetFromStringAndPort(WONIPAddress* pAddress, const char* sText, uint16_t nPort)
{
    if (pAddress == nullptr)
        return;
    pAddress->ipAddress = 0;
    pAddress->portNum = nPort;
    if (sText == nullptr)
        return;
    in_addr a{};
    if (inet_pton(AF_INET, sText, &a) == 1) {
        pAddress->ipAddress = a.s_addr;
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* pFound = nullptr;
    if (getaddrinfo(sText, nullptr, &hints, &pFound) == 0 && pFound != nullptr) {
        pAddress->ipAddress = reinterpret_cast<sockaddr_in*>(pFound->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(pFound);
    }
}

HWONDATAOBJECT WONDataObjectCreate(const void* pType, uint8_t nTypeLength, const void* pData,
                                   uint16_t nDataLength)
{
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.bCreateFails || pType == nullptr || nTypeLength != 4 ||
        (pData == nullptr && nDataLength != 0))
        return nullptr;
    won_standin::DataObject o;
    const auto* pTypeBytes = static_cast<const uint8_t*>(pType);
    o.m_nType = won_standin::Word({pTypeBytes, pTypeBytes + 4}, 0);
    const auto* pBytes = static_cast<const uint8_t*>(pData);
    o.m_Bytes.assign(pBytes, pBytes + nDataLength);
    auto* h = reinterpret_cast<HWONDATAOBJECT>(static_cast<uintptr_t>(s.nNextHandle++));
    s.objects[h] = std::move(o);
    return h;
}

void WONDataObjectCloseHandle(HWONDATAOBJECT hObject)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().objects.erase(hObject);
}

WONError WONDirAddServiceA(HWONAUTH hAuth, const WONIPAddress* pServers, uint32_t nServers,
                           const char* sPath, const char* sName, const char* sDisplayName,
                           const WONIPAddress* pServiceAddress, uint32_t nLifespan,
                           int32_t bUniqueDisplayName, int32_t bAllowDuplicates,
                           HWONDATAOBJECT* pObjects, uint32_t nObjects, uint32_t nTimeoutMs)
{
    Call c = won_standin::Begin("WONDirAddServiceA", hAuth, pServers, nServers, sPath, sName,
                                pServiceAddress);
    c.m_sDisplayName = won_standin::Text(sDisplayName);
    c.m_nLifespan = nLifespan;
    c.m_nTimeoutMs = nTimeoutMs;
    c.m_Words.insert(c.m_Words.end(), {bUniqueDisplayName, bAllowDuplicates, nObjects});
    return won_standin::Record(c, pObjects, nObjects);
}

WONError WONDirRenewServiceAsyncA(HWONAUTH hAuth, const WONIPAddress* pServers, uint32_t nServers,
                                  const char* sPath, const char* sName,
                                  const WONIPAddress* pServiceAddress, uint32_t nLifespan,
                                  uint32_t nTimeoutMs, HWONCOMPLETION hCompletion)
{
    Call c = won_standin::Begin("WONDirRenewServiceAsyncA", hAuth, pServers, nServers, sPath, sName,
                                pServiceAddress);
    c.m_nLifespan = nLifespan;
    c.m_nTimeoutMs = nTimeoutMs;
    c.m_Words.push_back(hCompletion != nullptr ? 1 : 0);
    return won_standin::Record(c, nullptr, 0);
}

WONError WONDirSetServiceDataObjectsAsyncA(HWONAUTH hAuth, const WONIPAddress* pServers,
                                           uint32_t nServers, const char* sPath, const char* sName,
                                           const WONIPAddress* pServiceAddress,
                                           HWONDATAOBJECT* pObjects, uint32_t nObjects,
                                           uint32_t nFlags, uint32_t nTimeoutMs,
                                           HWONCOMPLETION hCompletion)
{
    Call c = won_standin::Begin("WONDirSetServiceDataObjectsAsyncA", hAuth, pServers, nServers,
                                sPath, sName, pServiceAddress);
    c.m_nTimeoutMs = nTimeoutMs;
    c.m_Words.insert(c.m_Words.end(), {nObjects, nFlags, hCompletion != nullptr ? 1 : 0});
    return won_standin::Record(c, pObjects, nObjects);
}

WONError WONDirRemoveServiceA(HWONAUTH hAuth, const WONIPAddress* pServers, uint32_t nServers,
                              const char* sPath, const char* sName,
                              const WONIPAddress* pServiceAddress, uint32_t nTimeoutMs)
{
    Call c = won_standin::Begin("WONDirRemoveServiceA", hAuth, pServers, nServers, sPath, sName,
                                pServiceAddress);
    c.m_nTimeoutMs = nTimeoutMs;
    return won_standin::Record(c, nullptr, 0);
}

void WONDirEntityCloseHandle(HWONDIRENTITY /*hEntity*/) {}

}  // extern "C"
