#include "session/bbs_detection.h"

#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session_state.h"

namespace kivo {

// Until the installation is searched for, the start directory stands for the system directory.
void detectBbs() {
  readRaConfig();
  if (state.systemDir.empty()) state.systemDir = state.startDir;
  state.raDetected = true;
}

void readDoorInfo() {
  findUserOnRecord();
}

}  // namespace kivo
