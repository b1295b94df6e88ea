#include "session/node_files.h"

namespace kivo {

// Node files are not kept yet: the door runs as node 1 and announces nothing.
void findUserOnRecord() {}
void writeUserOnRecord() {}
void setActivity(const Text&) {}
void clearActivity() {}

}  // namespace kivo
