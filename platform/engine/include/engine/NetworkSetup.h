#pragma once
// The network library (ENet) of the engine's host and the client end.
#include <cstdint>
#include <string>

namespace engine {

// The most players a network host takes: ENet's host holds at most 4,095
// connections (its protocol's largest peer id), and the host keeps 32
// joining places beyond the players and one place through which a connect
// that finds none is refused (NetHost.h).
constexpr uint32_t kMostNetPlayers = 4062;

// Sets it up once per process -> false when it cannot be.
bool InitialiseNetwork();
// Why an address ENet cannot resolve is not served: "the address '<a>'
// is an IPv6 address: only IPv4 is served", or that it cannot be resolved
// to an IPv4 address.
std::string UnresolvedAddressText(const std::string& sAddress);

}  // namespace engine
