#include "state/session_state.h"

namespace kivo {

SessionState state;

namespace {

// Destroyed before the state: at the program's end the .RAL file's platform may be gone.
struct LetGoOfSessionFiles {
  ~LetGoOfSessionFiles() { state.ralFile.forget(); }
} letGoOfSessionFiles;

}  // namespace

void resetSessionState() {
  // The platform the .RAL file was opened on may be gone: its handle is let go, not closed.
  state.ralFile.forget();
  state = SessionState{};
}

}  // namespace kivo
