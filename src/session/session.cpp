/*
 * Carries a door session from program start to its end. The kit is initialised first, because the
 * session's start builds its paths from the directories stored there. The session then takes its
 * caller either from a Remote Access node or from a drop file or the command line, and both ways
 * meet again before the port is opened. The exit handler undoes these steps and returns the
 * results to the same source, using the started flag to tell whether there is a session to close.
 */
#include "session/session.h"

#include "comm/console_device.h"
#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/hot_keys.h"
#include "console/input_monitor.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/language.h"
#include "lang/prompt_texts.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "session/bbs_detection.h"
#include "session/drop_session.h"
#include "session/exit_info.h"
#include "session/node_files.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "term/colour_cursor.h"
#include "util/dos_file.h"
#include "util/multitasker.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr ErrorLocation restoreDirectorySite{errorModule::session, 0x0001};

// Keeps the trailing backslash, so a file name can be appended directly; a path without a
// backslash gives an empty directory.
PathName directoryOf(const PathName& path) {
  std::size_t cut = path.length();
  while (cut > 0 && path[cut - 1] != '\\') --cut;
  return PathName(path.view().substr(0, cut));
}

}  // namespace

void startProgram() {
  bindLocalConsoleStreams();
  detectMultitasker();
  initialiseKit();
}

void initialiseKit() {
  // Registered before the other steps, so that an end during them already passes through the
  // handler.
  setExitProcedure(exitHandler);
  state.doorDir = directoryOf(platform::current().environment().programPath());
  // Whole: a Linux node directory is often longer than DOS's 80 characters, or a text's 255.
  platform::current().files().currentDirectory(state.launchDir);
  state.startDir = addBackslash(state.launchDir);
  fillHotKeyTable();
  state.hotKeysEnabled = true;
  state.countIdle = true;
  state.timeFrozen = false;
  state.nodePort = 0;
  state.nodeNumber = 1;
}

void startSession() {
  auto& screen = platform::current().screen();
  screen.checkBreak = false;
  state.configLoaded = false;
  state.exitInfoLoaded = false;
  state.statusLocked = false;
  // Only the first guess: reading CONFIG.RA moves it to the system directory when the BBS keeps no
  // per-node files.
  state.exitInfoPath = fullPath(state.startDir + "EXITINFO.BBS");
  state.exitInfo.clear();
  state.config.clear();
  state.modemConfig.clear();
  // These defaults must follow the clearing of the configuration, which would wipe them. The path
  // is cut to the 60 characters the field holds.
  state.config.logPath() = Text((state.doorDir + "KIVO.LOG").view()).left(60);
  state.config.statusBackground() = 7;
  state.config.chatMarkForeground() = 7;
  state.ansi = true;
  // The source is chosen once; a later call keeps it, sets the records and defaults above afresh
  // and returns before the screen and port are started.
  if (!state.started) chooseSessionSource();
  if (state.source == SessionSource::raNode) detectBbs();
  screen.directVideo = state.config.directVideo() != 0 && !state.multitaskerPresent;
  screen.checkSnow = state.config.snowCheck() != 0;
  if (state.started) return;
  state.started = true;

  state.currentAttr = 7;
  state.remoteAttr = 7;
  screen.textAttr = 7;
  screen.clrScr();
  if (state.source == SessionSource::raNode) {
    readExitInfo();
    readDoorInfo();
    loadLanguage();
  } else {
    // The prompts are the kit's own: no LANGUAGE.RA goes with a drop file.
    startWithoutNode();
  }
  state.shellLeaveNotice = "\r\n" + promptText(72) + "\r\n";
  state.shellBackNotice = "\r\n" + promptText(73) + "\r\n";
  // A baud rate of 0 marks a local session. This has to be settled before openPort, which opens
  // nothing in local mode.
  state.localMode = state.exitInfo.baudRate() == 0;
  openPort();
  installConsoleDevice();
  monitorSession();
  redrawStatusPage();
  state.onMinuteTick = warnTimeLeft;
  state.onIdleMinute = warnIdle;
  setActivity("Using a door created with KIVO v3.00");
  // Taken from the record here because startWithoutNode does not set these two flags. Until now
  // ANSI was assumed.
  state.ansi = (state.exitInfo.attributes1() & 0x08) != 0;
  state.avatar = (state.exitInfo.attributes2() & 0x02) != 0;
  clearScreen();
}

void openPort() {
  if (state.localMode || state.exitInfo.userName().value().empty()) return;
  // The node's port counts from 1 and the port layer from 0, so COM1 is passed as 0.
  setComPort(static_cast<std::uint16_t>(state.nodePort - 1));
  fossilInit();
}

void exitHandler() {
  state.ending = true;
  if (state.started) {
    // The status line is hidden for the exit, but the record going back to the BBS must name the
    // page that was showing, so it is saved first and put back.
    const std::uint8_t shownPage = state.exitInfo.statusPage();
    showStatusPage(ExitInfoRecord::hiddenStatusPage);
    state.exitInfo.statusPage() = shownPage;
    if (const auto fatal = endingOnFatalError(); fatal && fatal->code > 0) {
      logLine("Runtime error " + intToStr(fatal->code) + " at " +
              hexByte(static_cast<std::uint8_t>(fatal->location.module >> 8)) +
              hexByte(static_cast<std::uint8_t>(fatal->location.module)) + ":" +
              hexByte(static_cast<std::uint8_t>(fatal->location.operation >> 8)) +
              hexByte(static_cast<std::uint8_t>(fatal->location.operation)) +
              " within door, back to the BBS.");
    }
    // Pending output is sent while the port is still open; without a carrier there is nobody to
    // wait for.
    if (carrierPresent()) {
      if (standardOutput().flush != nullptr) standardOutput().flush(standardOutput());
      waitOutputDrained();
    }
    if (!state.localMode) fossilDeinit();
    closeLanguage();
    // The results go back where the caller came from. A local session also takes the second way,
    // where writeDropFileBack returns without writing.
    if (state.source == SessionSource::raNode)
      writeExitInfo();
    else
      writeDropFileBack();
    removeConsoleDevice();
    clearActivity();
  }
  // From here on the steps also run when no session was started. The directory is restored last,
  // so that the program ends where it was launched.
  platform::current().speaker().off();
  if (platform::current().files().changeDirectory(state.launchDir) != dos::ok)
    runtimeError(dos::pathNotFound, restoreDirectorySite);
}

}  // namespace kivo
