#pragma once
#include <cstdint>

#include "session/ra_records.h"

namespace kivo {

// CONFIG.RA and MODEM.RA into `state.config` and `state.modemConfig`.
void readRaConfig();
// Sets the caller's level and takes the time limits that go with it from LIMITS.RA.
void setSecurityLevel(std::uint16_t level);
// The LIMITS.RA value that goes with a connect speed (0: a local session).
std::uint16_t limitForSpeed(const LimitsRecord& record, std::uint16_t baudRate);

}  // namespace kivo
