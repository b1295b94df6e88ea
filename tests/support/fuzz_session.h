#pragma once
// A whole node on the simulated platform with one of its files replaced by outside bytes, and
// the door run on it to its end. The fuzz target and the tests replaying what it found share it.

#include <cstdint>
#include <string>
#include <vector>

#include "app/level_list.h"
#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "nodefiles/node_builder.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "support/control_keys.h"
#include "support/door_harness.h"
#include "term/colour_cursor.h"
#include "term/display_file.h"

namespace kivo::testing {

// The files a selector byte picks (selector modulo the count). The display file is the door's
// opening screen; the last two are read by the kit but not on the door's own way.
inline const std::vector<std::string>& sessionFileNames() {
  static const std::vector<std::string> names = {
      "EXITINFO.BBS", "CONFIG.RA",    "MODEM.RA",    "USERON.BBS", "LANGUAGE.RA",
      "ENGLISH.RAL",  "DORINFO1.DEF", "VEX_LUM.CFG", "GAUGE.ANS",  "FGROUPS.RA",
      "MGROUPS.RA",   "MSGINFO.BBS",  "NODE1.RA",    "LIMITS.RA",  "PAGESTAT.RA"};
  return names;
}

namespace fuzzsession {

// The opening screen of the node: it shows the message counts and the caller's group names.
inline const std::string openingScreen =
    ctrlK("C ") + ctrlK("D ") + ctrlK("E ") + ctrlF("# ") + ctrlF(") ") + ctrlK("H\r\n");

// What the door does not reach itself: the time limit of a level and the paging mode.
inline void kitReaders() {
  startProgram();
  startSession();
  setSecurityLevel(state.exitInfo.securityLevel());
  pagingAllowedNow();
  halt(0);
}

// Every file of the node through the kit's reader of it: the session's files, the level
// limits, the paging mode, the level list, the node's messages and the macros that read the
// message counts and the group names.
inline void everyReader() {
  startProgram();
  startSession();
  setSecurityLevel(state.exitInfo.securityLevel());
  pagingAllowedNow();
  vexlum::readLevelList();
  vexlum::closeLevelList();
  showNodeMessages();
  write(Text(openingScreen));
  halt(0);
}

}  // namespace fuzzsession

// The node with the file the selector picks replaced by `bytes`, on the simulated machine of
// `door`, with Enter about once a second for every wait of the session: the node messages,
// the pages, the door's prompt (the session's start empties the keyboard).
class FuzzedNode {
 public:
  FuzzedNode(std::uint8_t selector, const std::vector<std::uint8_t>& bytes)
      : name(sessionFileNames()[selector % sessionFileNames().size()]) {
    nodefiles::NodeOptions options;
    options.systemPath = "C:\\RA\\";
    nodefiles::NodeFiles files = nodefiles::buildNode(options);
    // The caller's groups, so that the group files are read.
    ExitInfoRecord exitInfo;
    std::copy_n(files["EXITINFO.BBS"].begin(), ExitInfoRecord::size, exitInfo.bytes.begin());
    exitInfo.fileGroup() = 2;
    exitInfo.messageGroup() = 1;
    files["EXITINFO.BBS"] = DoorHarness::bytesOf(exitInfo);
    std::vector<std::uint8_t> groups(3 * 153, ' ');
    files["FGROUPS.RA"] = groups;
    files["MGROUPS.RA"] = groups;
    files["MSGINFO.BBS"] = {1, 0, 200, 0, 150, 0};
    files["NODE1.RA"] = {'H', 'e', 'l', 'l', 'o', 1, '\r', '\n'};
    files["PAGESTAT.RA"] = {'1', '\r', '\n'};
    files["GAUGE.ANS"] = std::vector<std::uint8_t>(fuzzsession::openingScreen.begin(),
                                                   fuzzsession::openingScreen.end());
    files[name] = bytes;
    door.sim.fileSystem.makeDirectory("C:\\RA\\MSGBASE");
    for (const auto& [file, content] : files) {
      if (file == "GAUGE.ANS") {
        door.sim.fileSystem.putFile("C:\\DOORS\\" + file, content);
      } else if (file == "MSGINFO.BBS") {
        door.sim.fileSystem.putFile("C:\\RA\\MSGBASE\\" + file, content);
      } else {
        door.sim.fileSystem.putFile("C:\\NODE1\\" + file, content);
        door.sim.fileSystem.putFile("C:\\RA\\" + file, content);
      }
    }
    door.sim.simClock.onAdvance = [this](std::uint64_t ticks) {
      if (ticks < nextEnter) return;
      nextEnter = ticks + 18;
      if (!door.sim.simKeyboard.keyPressed()) door.sim.simKeyboard.type("\r");
    };
  }
  FuzzedNode(const FuzzedNode&) = delete;
  FuzzedNode& operator=(const FuzzedNode&) = delete;

  const std::string& name;
  DoorHarness door;

 private:
  std::uint64_t nextEnter = 18;
};

// The whole door on the node.
inline int runSessionWithFile(std::uint8_t selector, const std::vector<std::uint8_t>& bytes) {
  FuzzedNode node(selector, bytes);
  if (node.name == "LIMITS.RA" || node.name == "PAGESTAT.RA")
    return runProgram(fuzzsession::kitReaders);
  return node.door.run();
}

// Only the kit's readers of the node's files, without the door's screens between them: many
// more inputs a second than the whole door.
inline int readNodeWithFile(std::uint8_t selector, const std::vector<std::uint8_t>& bytes) {
  FuzzedNode node(selector, bytes);
  const int exitCode = runProgram(fuzzsession::everyReader);
  // A list file its read failed on stays open: closed here, as the door's own run does at its
  // end, while the machine it was opened on still stands.
  vexlum::closeLevelList();
  return exitCode;
}

}  // namespace kivo::testing
