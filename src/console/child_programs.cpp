/*
 * Runs another program from a command line holding '*' codes and brings the door's state back
 * afterwards. The codes are expanded first, which also sets the switches that steer the rest of
 * the run. Session data is written out before the child starts and read again once it has ended,
 * with the port, the directory and the idle counters restored in between. The time stays frozen
 * throughout.
 */
#include "console/child_programs.h"

#include "comm/fossil_port.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "session/exit_info.h"
#include "session/node_files.h"
#include "session/session.h"
#include "state/session_state.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr ErrorLocation leaveDirectorySite{errorModule::childPrograms, 0x0001};
constexpr ErrorLocation backDirectorySite{errorModule::childPrograms, 0x0002};
constexpr std::size_t replacementLimit = 40;

// Set by the codes *H, *M and *# during expansion; these put no text into the command.
struct Switches {
  bool keepPort = false;
  bool throughHook = false;
  bool clearChat = false;
};

// Expects an upper-case code. One listed here but without a case in replacementFor is removed from
// the command with nothing in its place.
bool isCode(std::uint8_t code) {
  return Text("BCFLGNPRTHM#AD!01").find(code) != Text::npos;
}

Text commandInterpreter() {
  auto& machine = platform::current();
  // It goes into a command line, a text: a longer one is cut there.
  if (const auto comspec = machine.environment().variable("COMSPEC")) return Text(*comspec);
  return machine.processes().commandInterpreter();
}

Text firstName(const Text& name) {
  const std::size_t space = name.find(' ');
  return space == Text::npos ? name : name.left(space);
}

// A name without a space is returned whole, by firstName as well. With several spaces the split is
// at the first: "Ann van Dam" gives "van Dam".
Text lastName(const Text& name) {
  const std::size_t space = name.find(' ');
  return space == Text::npos ? name : name.mid(space + 1);
}

Text replacementFor(std::uint8_t code, Switches& switches) {
  const Text name = state.exitInfo.userName();
  switch (code) {
    case 'B':
      return intToStr(state.exitInfo.baudRate());
    case 'C':
      return commandInterpreter();
    case 'F':
      return firstName(name);
    case 'L':
      return lastName(name);
    case 'G':
      return state.ansi ? "1" : "0";
    case 'N':
      return intToStr(state.nodeNumber);
    case 'P':
      return intToStr(state.nodePort);
    case 'R':
      // Printed as a signed 16-bit number: 65535 comes out as -1.
      return intToStr(static_cast<std::int16_t>(state.exitInfo.commandNumberR()));
    case 'T':
      return intToStr(state.exitInfo.minutesLeft());
    case 'H':
      switches.keepPort = true;
      return {};
    case 'M':
      switches.throughHook = true;
      return {};
    case '#':
      switches.clearChat = true;
      return {};
    default:
      return {};
  }
}

// Every replacement is cut to 40 characters and never scanned again.
Text expandCodes(const Text& command, Switches& switches) {
  Text text = command;
  std::size_t r = 0;
  // Needs a character after the '*', so a lone one at the end stays as text.
  while (r + 1 < text.length()) {
    const std::uint8_t code = toUpperChar(text[r + 1]);
    if (text[r] != '*' || !isCode(code)) {
      ++r;
      continue;
    }
    text.erase(r, 2);
    const Text replacement = replacementFor(code, switches).left(replacementLimit);
    text.insert(r, replacement);
    // Steps over the inserted text: with node 12, "*N" at 0 becomes "12" and the scan goes on at
    // 2.
    r += replacement.length();
  }
  return text;
}

void changeDirectoryOrFail(const PathName& directory, ErrorLocation site) {
  const int error = platform::current().files().changeDirectory(directory);
  if (error != dos::ok) runtimeError(error, site);
}

}  // namespace

// Runs of blanks and tabs yield no empty words. Quotes have no special meaning, so a quoted phrase
// is split at its blanks too.
std::vector<Text> argumentWords(const Text& arguments) {
  std::vector<Text> words;
  Text word;
  for (std::size_t i = 0; i < arguments.length(); ++i) {
    const std::uint8_t ch = arguments[i];
    if (ch == ' ' || ch == '\t') {
      if (!word.empty()) words.push_back(word);
      word = {};
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

void runCommand(const Text& command) {
  auto& machine = platform::current();
  Switches switches;
  const Text expanded = expandCodes(command, switches);

  // Kept so that a time already frozen by the caller of this function stays frozen afterwards.
  const bool keptFrozen = state.timeFrozen;
  state.timeFrozen = true;
  // Written before the directory changes, as it is read back only after the return to it.
  writeExitInfo();
  showStatusPage(ExitInfoRecord::hiddenStatusPage);
  PathName noted;
  machine.files().currentDirectory(noted);  // whole, as the node directory is
  changeDirectoryOrFail(state.launchDir, leaveDirectorySite);

  std::size_t start = 0;
  while (start < expanded.length() && expanded[start] == ' ') ++start;
  const std::size_t space = expanded.find(' ', start);
  const Text program = expanded.mid(start, space == Text::npos ? Text::maxLength : space - start);
  // Blanks after the first one stay in the text the hook gets; argumentWords drops them for a
  // program run directly.
  const Text arguments = space == Text::npos ? Text() : expanded.mid(space + 1);

  writeUserOnRecord();
  // The child has an address space of its own: no memory has to be given back for it.
  if (!switches.keepPort) fossilDeinit();
  // With no hook installed, *M has no effect and the program is run directly.
  if (switches.throughHook && state.execHook != nullptr) {
    state.execHook(program, arguments);
  } else {
    // Whether the child started, and how it ended, changes nothing for the door.
    machine.processes().run(program, argumentWords(arguments));
  }

  openPort();
  // Starts the idle count afresh and takes a new tick reading, so that the time spent in the child
  // is not measured from the old one.
  state.idleTicks = 0;
  state.idleTicksAtHook = 0;
  state.lastTickCount = static_cast<std::int32_t>(machine.clock().biosTicks());
  changeDirectoryOrFail(noted, backDirectorySite);
  readExitInfo();
  // Must follow readExitInfo, which would otherwise bring back the stored value.
  if (switches.clearChat) state.exitInfo.wantsChat() = 0;
  redrawStatusPage();
  state.timeFrozen = keptFrozen;
  writeUserOnRecord();
}

}  // namespace kivo
