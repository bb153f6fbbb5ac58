#pragma once
// The WON directory client library (WONDLL) as the game module calls it:
// the address, data-object and directory-service functions, C linkage.
// Directory servers and the service's own address are WONIPAddresses;
// data objects and directory entities are opaque handles (0 is none).
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t WONError;  // 0 on success
typedef void* HWONAUTH;
typedef void* HWONDATAOBJECT;
typedef void* HWONDIRENTITY;
typedef void* HWONCOMPLETION;

// An IPv4 address in network byte order and a port in host byte order.
typedef struct WONIPAddress {
    uint32_t ipAddress;
    uint16_t portNum;
} WONIPAddress;

#define WON_ERROR_SUCCESS 0

void WONInitialize(void);
void WONTerminate(void);

// Fills *pAddress from a dotted address or a host name and a port.
void WONIPAddressSetFromStringAndPort(WONIPAddress* pAddress, const char* sText, uint16_t nPort);

// A data object of a type (nTypeLength bytes) and its data -> 0 on failure.
HWONDATAOBJECT WONDataObjectCreate(const void* pType, uint8_t nTypeLength, const void* pData,
                                   uint16_t nDataLength);
void WONDataObjectCloseHandle(HWONDATAOBJECT hObject);

// Enters a service in the directory -> 0 on success.
WONError WONDirAddServiceA(HWONAUTH hAuth, const WONIPAddress* pServers, uint32_t nServers,
                           const char* sPath, const char* sName, const char* sDisplayName,
                           const WONIPAddress* pServiceAddress, uint32_t nLifespan,
                           int32_t bUniqueDisplayName, int32_t bAllowDuplicates,
                           HWONDATAOBJECT* pObjects, uint32_t nObjects, uint32_t nTimeoutMs);

// Extends a service's lifespan (the result comes to the completion, if any).
WONError WONDirRenewServiceAsyncA(HWONAUTH hAuth, const WONIPAddress* pServers, uint32_t nServers,
                                  const char* sPath, const char* sName,
                                  const WONIPAddress* pServiceAddress, uint32_t nLifespan,
                                  uint32_t nTimeoutMs, HWONCOMPLETION hCompletion);

// Replaces a service's data objects.
WONError WONDirSetServiceDataObjectsAsyncA(HWONAUTH hAuth, const WONIPAddress* pServers,
                                           uint32_t nServers, const char* sPath, const char* sName,
                                           const WONIPAddress* pServiceAddress,
                                           HWONDATAOBJECT* pObjects, uint32_t nObjects,
                                           uint32_t nFlags, uint32_t nTimeoutMs,
                                           HWONCOMPLETION hCompletion);

// Removes a service from the directory -> 0 on success.
WONError WONDirRemoveServiceA(HWONAUTH hAuth, const WONIPAddress* pServers, uint32_t nServers,
                              const char* sPath, const char* sName,
                              const WONIPAddress* pServiceAddress, uint32_t nTimeoutMs);

void WONDirEntityCloseHandle(HWONDIRENTITY hEntity);

#ifdef __cplusplus
}
#endif
