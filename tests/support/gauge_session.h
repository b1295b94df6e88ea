#pragma once
// The gauge door's whole session with a remote caller, as the built and the installed door both
// play it on each kind of line: the caller sees the gauge, presses Enter, and the door ends
// with 0 and writes EXITINFO.BBS back.

#include <string>

#include "nodefiles/node_builder.h"
#include "session/exit_info_record.h"
#include "support/caller_line.h"
#include "support/child_process.h"

namespace kivo::testing {

// A node whose caller is remote, on COM1 at `baudRate`, the node directory its system directory.
inline nodefiles::NodeOptions remoteCallerNode(std::uint16_t baudRate = 38400) {
  nodefiles::NodeOptions options;
  options.baudRate = baudRate;
  options.comPort = 1;
  options.systemPath = "C:\\";
  return options;
}

// Starts `door` (its program, node directory `node` as working directory, its environment) on
// `line` and plays the session through to the door's end: the gauge on the caller's screen, its
// Enter, exit code 0, EXITINFO.BBS rewritten and the run in the log.
void playWholeSession(DoorLine& line, const ChildProcess::Options& door, const std::string& node);

// The time of the write-back, HH:MM.
void expectExitTimeSet(const ExitInfoRecord& record);

// EXITINFO.BBS in `node` rewritten over `before`, with the time of the write-back and the
// gauge's status page; answers the record.
ExitInfoRecord expectExitInfoRewritten(const std::string& node, const std::string& before);

// The same, and otherwise the record as the BBS wrote it (a node whose language the door
// finds, so that the language number stays).
void expectExitInfoWrittenBack(const std::string& node, const std::string& before);

ExitInfoRecord exitInfoFrom(const std::string& bytes);

}  // namespace kivo::testing
