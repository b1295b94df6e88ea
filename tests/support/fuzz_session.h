#pragma once
// A whole node on the simulated platform with one of its files replaced by outside bytes, and
// the door run on it to its end. The fuzz target and the tests replaying what it found share it.

#include <cstdint>
#include <string>
#include <vector>

#include "app/level_list.h"
#include "comm/text_stream.h"
#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/node_messages.h"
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

// The node as the BBS writes it, built once for the whole fuzzing run: every input only puts
// its files on a fresh simulated machine.
inline const nodefiles::NodeFiles& baseNodeFiles() {
  static const nodefiles::NodeFiles files = [] {
    nodefiles::NodeOptions options;
    options.systemPath = "C:\\RA\\";
    nodefiles::NodeFiles node = nodefiles::buildNode(options);
    // The caller's groups, so that the group files are read.
    ExitInfoRecord exitInfo;
    std::copy_n(node["EXITINFO.BBS"].begin(), ExitInfoRecord::size, exitInfo.bytes.begin());
    exitInfo.fileGroup() = 2;
    exitInfo.messageGroup() = 1;
    node["EXITINFO.BBS"] = DoorHarness::bytesOf(exitInfo);
    std::vector<std::uint8_t> groups(3 * 153, ' ');
    node["FGROUPS.RA"] = groups;
    node["MGROUPS.RA"] = groups;
    node["MSGINFO.BBS"] = {1, 0, 200, 0, 150, 0};
    node["NODE1.RA"] = {'H', 'e', 'l', 'l', 'o', 1, '\r', '\n'};
    node["PAGESTAT.RA"] = {'1', '\r', '\n'};
    node["GAUGE.ANS"] = std::vector<std::uint8_t>(fuzzsession::openingScreen.begin(),
                                                  fuzzsession::openingScreen.end());
    return node;
  }();
  return files;
}

// The simulated machine of one input, installed for the kit while it lives.
struct FuzzMachine {
  FuzzMachine() {
    resetSessionState();
    platform::install(&sim);
    sim.simClock.set(2024, 3, 5, 14, 3, 10);
    // Only the answers count here; a record of every call would grow with the session.
    sim.fossilDriver.recording = false;
  }
  ~FuzzMachine() { platform::install(nullptr); }
  FuzzMachine(const FuzzMachine&) = delete;
  FuzzMachine& operator=(const FuzzMachine&) = delete;

  platform::sim::SimPlatform sim;
};

// The node with some of its files replaced, on a simulated machine of its own, with Enter waiting
// at every move of its clock for every wait of the session: the node messages, the pages, the
// macros that wait for a key, the door's prompt (the session's start empties the keyboard).
class FuzzedNode {
 public:
  explicit FuzzedNode(const nodefiles::NodeFiles& replaced) {
    door.sim.fileSystem.makeDirectory("C:\\DOORS");
    door.sim.fileSystem.makeDirectory("C:\\NODE1");
    door.sim.fileSystem.makeDirectory("C:\\RA");
    door.sim.fileSystem.makeDirectory("C:\\RA\\MSGBASE");
    const nodefiles::NodeFiles& base = baseNodeFiles();
    for (const auto& [file, content] : base) {
      const auto replacement = replaced.find(file);
      put(file, replacement == replaced.end() ? content : replacement->second);
    }
    for (const auto& [file, content] : replaced)
      if (!base.contains(file)) put(file, content);
    door.sim.simClock.onAdvance = [this](std::uint64_t) {
      // The door's waits find nothing new tick by tick: each move of the clock takes it on by
      // a few ticks more, so that a wait passes in a quarter of the door's polls.
      if (jumping) return;
      jumping = true;
      door.sim.simClock.advanceTicks(extraTicksPerMove);
      jumping = false;
      if (!door.sim.simKeyboard.keyPressed()) door.sim.simKeyboard.type("\r");
    };
  }
  // The file the selector picks replaced by `bytes`.
  FuzzedNode(std::uint8_t selector, const std::vector<std::uint8_t>& bytes)
      : FuzzedNode(nodefiles::NodeFiles{{nameOf(selector), bytes}}) {}
  FuzzedNode(const FuzzedNode&) = delete;
  FuzzedNode& operator=(const FuzzedNode&) = delete;

  static const std::string& nameOf(std::uint8_t selector) {
    return sessionFileNames()[selector % sessionFileNames().size()];
  }

  int run() { return vexlum::runDoor(); }

  FuzzMachine door;

 private:
  void put(const std::string& file, const std::vector<std::uint8_t>& content) {
    if (file == "GAUGE.ANS") {
      door.sim.fileSystem.putFile("C:\\DOORS\\" + file, content);
    } else if (file == "MSGINFO.BBS") {
      door.sim.fileSystem.putFile("C:\\RA\\MSGBASE\\" + file, content);
    } else {
      door.sim.fileSystem.putFile("C:\\NODE1\\" + file, content);
      door.sim.fileSystem.putFile("C:\\RA\\" + file, content);
    }
  }

  static constexpr std::uint64_t extraTicksPerMove = 3;
  bool jumping = false;
};

// The whole door on the node.
inline int runSessionWithFile(std::uint8_t selector, const std::vector<std::uint8_t>& bytes) {
  FuzzedNode node(selector, bytes);
  const std::string& name = FuzzedNode::nameOf(selector);
  if (name == "LIMITS.RA" || name == "PAGESTAT.RA") return runProgram(fuzzsession::kitReaders);
  return node.run();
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
