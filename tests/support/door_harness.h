#pragma once
// Runs the whole door on the simulated platform: a node directory C:\NODE1 in memory,
// virtual time, scripted keys.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/door.h"
#include "nodefiles/language_files.h"
#include "platform/sim/sim_platform.h"
#include "session/exit_info_record.h"
#include "session/ra_records.h"
#include "state/session_state.h"

namespace kivo::testing {

class DoorHarness {
 public:
  static constexpr char nodeDir[] = "C:\\NODE1";
  static constexpr char systemDir[] = "C:\\RA";

  DoorHarness() {
    resetSessionState();
    platform::install(&sim);
    sim.simClock.set(2024, 3, 5, 14, 3, 10);
    sim.fileSystem.makeDirectory("C:\\DOORS");
    sim.fileSystem.makeDirectory(nodeDir);
    sim.fileSystem.makeDirectory(systemDir);
    putLanguageFiles();
  }
  ~DoorHarness() { platform::install(nullptr); }
  DoorHarness(const DoorHarness&) = delete;
  DoorHarness& operator=(const DoorHarness&) = delete;

  // Language 1, English, whose .RAL file has no entries: every prompt is its built-in text.
  void putLanguageFiles() {
    putNodeFile("LANGUAGE.RA",
                nodefiles::languageRecord({"English", "C:\\NODE1\\ENGLISH.RAL", ""}));
    putNodeFile("ENGLISH.RAL", nodefiles::buildRal({}));
  }
  void removeLanguageFiles() {
    sim.fileSystem.remove("C:\\NODE1\\LANGUAGE.RA");
    sim.fileSystem.remove("C:\\NODE1\\ENGLISH.RAL");
  }

  void putNodeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    sim.fileSystem.putFile(std::string(nodeDir) + "\\" + name, bytes);
  }
  void putNodeFile(const std::string& name, const std::string& bytes) {
    sim.fileSystem.putFile(std::string(nodeDir) + "\\" + name, bytes);
  }
  void putSystemFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    sim.fileSystem.putFile(std::string(systemDir) + "\\" + name, bytes);
  }
  template <std::size_t N>
  static std::vector<std::uint8_t> bytesOf(const ByteImage<N>& image) {
    return std::vector<std::uint8_t>(image.bytes.begin(), image.bytes.end());
  }
  // A node of a Remote Access installation: CONFIG.RA and MODEM.RA in the node directory.
  void putRaNode(const RaConfigImage& config, const ModemConfigImage& modem = {}) {
    putNodeFile("CONFIG.RA", bytesOf(config));
    putNodeFile("MODEM.RA", bytesOf(modem));
  }
  void putExitInfo(const ExitInfoRecord& record) {
    putNodeFile("EXITINFO.BBS",
                std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end()));
  }
  std::vector<std::uint8_t> nodeFile(const std::string& name) const {
    return sim.fileSystem.fileBytes(std::string(nodeDir) + "\\" + name)
        .value_or(std::vector<std::uint8_t>{});
  }
  ExitInfoRecord exitInfoAfter() const {
    ExitInfoRecord record;
    const auto bytes = nodeFile("EXITINFO.BBS");
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
    return record;
  }

  int run() { return vexlum::runDoor(); }

  // Rows first to last (1-based) as one text, so that wrapped lines read whole.
  std::string rows(int first, int last) const {
    std::string text;
    for (int r = first; r <= last; ++r) {
      std::string line;
      for (int column = 0; column < platform::TextScreen::columns; ++column)
        line += static_cast<char>(sim.textScreen.charAt(column, r - 1));
      text += line;
    }
    return text;
  }
  std::string log() const { return sim.fileSystem.fileText("C:\\DOORS\\KIVO.LOG").value_or(""); }

  // Row text (1-based), trailing blanks cut; attribute of a cell (1-based).
  std::string row(int r) const { return sim.screenRow(r); }
  std::uint8_t attrAt(int column, int r) const { return sim.textScreen.attrAt(column - 1, r - 1); }

  platform::sim::SimPlatform sim;
};

// Remote Access 2.00 with its system directory C:\RA, drop files in the node directory and
// the log C:\DOORS\KIVO.LOG.
inline RaConfigImage sampleConfig() {
  RaConfigImage config;
  config.configVersion() = 0x0200;
  config.systemPath() = "C:\\RA";
  config.logPath() = "C:\\DOORS\\KIVO.LOG";
  config.perNodeFiles() = 1;
  return config;
}

// A local caller with everything the door needs.
inline ExitInfoRecord sampleExitInfo() {
  ExitInfoRecord record;
  record.userName() = "John Doe";
  record.handle() = "Johnny";
  record.location() = "Springfield";
  record.securityLevel() = 100;
  record.minutesLeft() = 60;
  record.attributes1() = 0x08;
  record.screenLength() = 24;
  record.languageNumber() = 1;
  return record;
}

// The node a whole session runs on: a level list of one entry, the sample CONFIG.RA and the
// sample caller's EXITINFO.BBS.
inline void putSampleNode(DoorHarness& door) {
  door.putNodeFile("VEX_LUM.CFG", "1\r\n");
  door.putRaNode(sampleConfig());
  door.putExitInfo(sampleExitInfo());
}

}  // namespace kivo::testing
