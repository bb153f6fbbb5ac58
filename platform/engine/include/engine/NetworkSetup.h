#pragma once
// The network library (ENet) of the engine's host and the client end.

namespace engine {

// Sets it up once per process -> false when it cannot be.
bool InitialiseNetwork();

}  // namespace engine
