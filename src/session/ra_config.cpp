#include "session/ra_config.h"

#include "session/session_state.h"

namespace kivo {

// The configuration files are not read yet: the session runs on its start-up presets.
void readRaConfig() {}

void setSecurityLevel(std::uint16_t level) {
  state.exitInfo.securityLevel() = level;
}

}  // namespace kivo
