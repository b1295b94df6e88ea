/*
 * Looks for a Remote Access installation, then takes the port and the caller's online record from
 * its files. detectBbs() sets systemDir and ends the program when no installation is accepted.
 * readDoorInfo() builds its path from systemDir, or from startDir with per-node files, so the one
 * in use must be set first.
 */
#include "session/bbs_detection.h"

#include <array>

#include "comm/text_stream.h"
#include "core/program_end.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/text_file.h"
#include "state/session_state.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr ErrorLocation doorInfoReadSite{errorModule::bbsDetection, 0x0001};
constexpr std::size_t doorInfoLineRoom = 80;
constexpr std::size_t portLine = 4;

PathName environmentValue(const Text& variable) {
  // An unset variable and an empty one look the same to callers: both give an empty path.
  return PathName(platform::current().environment().variable(variable).value_or(std::string{}));
}

}  // namespace

bool entryExists(const PathName& path) {
  platform::SearchRecord record;
  return platform::current().files().findFirst(path, platform::attr::anyFile, record) == dos::ok;
}

bool fileFoundHereOrInEnvDir(const Text& name, const Text& variable) {
  if (entryExists(name)) return true;
  return entryExists(addBackslash(environmentValue(variable)) + name);
}

void detectBbs() {
  state.raDetected = false;
  if (fileFoundHereOrInEnvDir("Config.RA", "RA")) {
    state.raDetected = true;
    const PathName raDir = environmentValue("RA");
    state.systemDir = raDir.empty() ? raDir : addBackslash(raDir);
    readRaConfig();
  }
  // Tested after readRaConfig(), so the value that call leaves in raDetected decides.
  if (state.raDetected) return;
  if (state.configLoaded)
    writeLine(" \xFE Incompatible Remote Access version");
  else
    writeLine(" \xFE No BBS system detected, halting !");
  halt(0);
}

void readDoorInfo() {
  const PathName path =
      (state.config.perNodeFiles() != 0 ? state.startDir : state.systemDir) + "DorInfo1.Def";
  DosFile file;
  if (file.open(path, platform::Access::read, platform::Sharing::denyWrite) == dos::ok) {
    TextFileReader reader(file, doorInfoReadSite);
    // One line buffer for all four lines: a short line leaves the bytes of a longer one behind.
    std::array<std::uint8_t, doorInfoLineRoom> lineBuffer{};
    for (std::size_t n = 1; n <= portLine; ++n) {
      const Text line = reader.readLine(doorInfoLineRoom);
      for (std::size_t i = 0; i < line.length(); ++i) lineBuffer[i] = line[i];
    }
    // The fourth character is the port digit: "COM2" gives '2' - 48 = 50 - 48 = 2.
    state.nodePort = static_cast<std::uint8_t>(lineBuffer[3] - 48);
    file.close();
  }
  // Runs even when the file could not be opened; nodePort then keeps its earlier value.
  findUserOnRecord();
}

}  // namespace kivo
