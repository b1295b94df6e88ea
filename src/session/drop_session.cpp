#include "session/drop_session.h"

#include <exception>
#include <string>
#include <vector>

#include "comm/text_stream.h"
#include "core/command_line.h"
#include "core/program_end.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "session/bbs_detection.h"
#include "session/drop_file.h"
#include "state/session_state.h"
#include "util/dos_file.h"

namespace kivo {

namespace {

constexpr ErrorLocation dropReadSite{errorModule::dropFile, 0x0001};
constexpr ErrorLocation dropWriteSite{errorModule::dropFile, 0x0002};

constexpr DropFormat dropFilesHere[] = {DropFormat::door32, DropFormat::doorSys,
                                        DropFormat::chainTxt, DropFormat::dorInfo};

[[noreturn]] void stopWith(const std::string& message) {
  writeLine(Text(" \xFE " + message).left(Text::maxLength));
  halt(0);
}

std::vector<std::uint8_t> readWhole(const PathName& path) {
  DosFile file;
  if (file.open(path, platform::Access::read, platform::Sharing::denyWrite) != dos::ok)
    stopWith(std::string("Error opening ") + fileNameOf(state.dropFormat) + "! (READ)");
  std::uint32_t size = 0;
  if (file.size(size) != dos::ok) size = 0;
  std::vector<std::uint8_t> bytes(size);
  bytes.resize(file.readOrFail(bytes, dropReadSite));
  return bytes;
}

ExitInfoRecord localCaller(const DoorOptions& options) {
  DropCaller caller;
  caller.userName = caller.handle = options.name;
  caller.securityLevel = options.level;
  caller.minutesLeft = options.minutes;
  caller.ansi = true;
  return exitInfoOf(caller);
}

}  // namespace

void chooseSessionSource() {
  const DoorOptions& options = doorOptions();
  if (options.local) {
    state.source = SessionSource::local;
    return;
  }
  state.source = SessionSource::dropFile;
  if (!options.dropFile.empty()) {
    const auto format = dropFormatForFile(options.dropFile);
    if (!format)
      stopWith("Not DOOR32.SYS, DOOR.SYS, CHAIN.TXT or DORINFO1.DEF: " + options.dropFile);
    state.dropFormat = *format;
    state.dropFilePath = fullPath(platform::current().environment().givenPath(options.dropFile));
    return;
  }
  // Remote Access found, or an EXITINFO.BBS of any kind, is a node of its own: its DORINFO1.DEF
  // is the BBS's, and a fault in its files is reported as ever.
  const bool raNode =
      entryExists(state.startDir + "EXITINFO.BBS") || fileFoundHereOrInEnvDir("Config.RA", "RA");
  if (!raNode) {
    for (const DropFormat format : dropFilesHere) {
      const PathName path = state.startDir + fileNameOf(format);
      if (!fileExists(path)) continue;
      state.dropFormat = format;
      state.dropFilePath = fullPath(path);
      return;
    }
  }
  state.source = SessionSource::raNode;
}

void startWithoutNode() {
  const DoorOptions& options = doorOptions();
  state.systemDir = state.startDir;
  // The log is the node's, where the door was started, as a Remote Access node's would be; the
  // door's own directory is seldom writable by the BBS. A path the field cannot hold stays
  // relative to it.
  const PathName log = state.startDir + "KIVO.LOG";
  state.config.logPath() = log.length() <= 60 ? Text(log.view()) : Text("KIVO.LOG");
  if (state.source == SessionSource::local) {
    state.exitInfo = localCaller(options);
    state.nodePort = 0;
    state.nodeNumber = options.node.value_or(1);
  } else {
    state.dropFileBytes = readWhole(state.dropFilePath);
    DropCaller caller;
    try {
      caller = readDropFile(state.dropFormat, state.dropFileBytes,
                            options.link ? CallerLink::given : CallerLink::asTheDropFileSays);
    } catch (const std::exception& error) {
      stopWith(error.what());
    }
    // A link given on the command line is the platform's COM1.
    if (options.link) caller.comPort = 1;
    state.exitInfo = exitInfoOf(caller);
    state.nodePort = static_cast<std::uint8_t>(caller.remote ? caller.comPort : 0);
    state.nodeNumber = caller.nodeSaid ? caller.nodeNumber : options.node.value_or(1);
  }
  if (state.exitInfo.minutesLeft() == 0) state.exitInfo.minutesLeft() = 1;
  state.exitInfoLoaded = true;
}

void writeDropFileBack() {
  if (state.source != SessionSource::dropFile || !state.exitInfoLoaded) return;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = carryBack(state.dropFormat, state.dropFileBytes, state.exitInfo.minutesLeft(),
                      state.exitInfo.securityLevel());
  } catch (const std::exception&) {
    return;  // read whole at the start, so it has every line
  }
  DosFile file;
  if (file.open(state.dropFilePath, platform::Access::readWrite, platform::Sharing::denyAll) !=
      dos::ok) {
    writeLine(
        Text(std::string("Error while opening ") + fileNameOf(state.dropFormat) + " (Write)"));
    halt(0);
  }
  file.replaceWholeOrFail(bytes, dropWriteSite);
  file.close();
}

}  // namespace kivo
