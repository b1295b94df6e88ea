#pragma once
#include <cstdint>

namespace kivo {

// CONFIG.RA and MODEM.RA into `state.config` and `state.modemConfig`.
void readRaConfig();
// Sets the caller's level and takes the time limits that go with it from LIMITS.RA.
void setSecurityLevel(std::uint16_t level);

}  // namespace kivo
