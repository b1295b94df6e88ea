/*
 * Holds the global state; a reset assigns a default-built one.
 */
#include "session/session_state.h"

namespace kivo {

SessionState state;

void resetSessionState() {
  state = SessionState{};
}

}  // namespace kivo
