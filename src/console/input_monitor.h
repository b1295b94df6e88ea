#pragma once
#include <cstdint>

namespace kivo {

// One monitoring and key-gathering pass; answers whether a key is queued.
bool pollInput();
// Waits for a key from either side; an extended key is 0, then its scan code.
std::uint8_t getKey();
void flushInput();
// Carrier, time and the orderly-end requests of the host.
void monitorSession();
// Waits while the session stays watched.
void delayMonitored(std::uint16_t milliseconds);

}  // namespace kivo
