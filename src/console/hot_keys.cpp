#include "console/hot_keys.h"

#include <array>
#include <random>

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/child_programs.h"
#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/scan_codes.h"
#include "platform/text_screen.h"
#include "session/ra_config.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "term/colour_cursor.h"
#include "util/multitasker.h"
#include "util/text_format.h"

namespace kivo {

namespace {

// Rows count from 0 here, so these are the last two of the 25 screen rows.
constexpr int promptRow = 23;
constexpr int clearedRow = 24;
constexpr std::size_t lineWidth = 80;

// The sysop's answers are read straight from the local keyboard: nothing is monitored
// meanwhile, and the second byte of an extended key counts as an ordinary character.
std::uint8_t readLocalKeyUntil(const Text& wanted, bool upperCased) {
  auto& keyboard = platform::current().keyboard();
  for (;;) {
    while (!keyboard.keyPressed()) platform::current().clock().releaseTimeSlice();
    std::uint8_t key = keyboard.readKey();
    if (upperCased) key = toUpperChar(key);
    if (wanted.find(key) != Text::npos) return key;
  }
}

// The whole local screen as it was before the sysop's shell.
struct SavedScreen {
  std::array<std::uint8_t, platform::TextScreen::memorySize> cells;
  int column, row;
  std::uint8_t remoteAttr, statusPage;
};

SavedScreen saveWholeScreen() {
  auto& screen = platform::current().screen();
  return {screen.memory(), screen.cursorColumn(), screen.cursorRow(), state.remoteAttr,
          state.exitInfo.statusPage()};
}

void restoreWholeScreen(const SavedScreen& saved) {
  auto& screen = platform::current().screen();
  screen.memory() = saved.cells;
  state.remoteAttr = saved.remoteAttr;
  screen.window(1, 1, 80, 25);
  screen.gotoXY(saved.column + 1, saved.row + 1);
  // A whole screen brings its status line back with it.
  redrawStatusPage(saved.statusPage);
}

bool isFilteredNoise(std::uint8_t ch) {
  using namespace ascii;
  // Ctrl-S and Ctrl-Q are the XOFF and XON of software flow control, and a backtick opens the
  // colour codes embedded in written text, as in the lockout handler.
  static constexpr std::uint8_t filtered[] = {ctrlA, ctrlF, ctrlK, ff,    ctrlQ,   ctrlS,
                                              ctrlV, ctrlW, ctrlY, ctrlZ, backtick};
  for (const std::uint8_t f : filtered)
    if (f == ch) return true;
  return false;
}

}  // namespace

void quitHotKey() {
  halt(0);
}

void hangUpHotKey() {
  // A local session has no line to drop, so it ends at once.
  if (state.localMode) halt(0);
  // The modem drops carrier; the next monitoring pass ends the session.
  setDtr(false);
}

void lockOutHotKey() {
  state.exitInfo.securityLevel() = 0;
  // Output still queued for the caller is discarded first, so the lockout message does not wait
  // behind it.
  if (!state.localMode) purgeOutput();
  setStopKeys({});
  write("`a255:`a7:");
  clearScreen();
  // A nonzero result from the display file brings up the built-in text instead.
  if (showDisplayFile("LockOut", {}, 0) != 0) writeLine(promptText(37));
  logLine("User disconnected after lockout message.");
  // The message has to go out before DTR drops, or the caller could miss its end.
  waitOutputDrained();
  // A negative amount moves minutes from left to used: with 25 left, adjustTime(-25) leaves 0 and
  // adds 25 to today's use.
  adjustTime(static_cast<std::int16_t>(-static_cast<std::int32_t>(state.exitInfo.minutesLeft())));
  setDtr(false);
  halt(0);
}

void shellHotKey() {
  write(state.shellLeaveNotice);
  const SavedScreen saved = saveWholeScreen();
  showStatusPage(ExitInfoRecord::hiddenStatusPage);
  auto& screen = platform::current().screen();
  screen.textAttr = 7;
  screen.clrScr();
  runCommand(state.config.shellOption() != 0 ? "*C*M" : "*C");
  restoreWholeScreen(saved);
  write(state.shellBackNotice);
}

void lineNoiseHotKey() {
  std::uniform_int_distribution<int> draw(0, 254);
  auto& source = state.lineNoiseSource;
  int count = 0;
  for (;;) {
    int ch = draw(source);
    // Drawing again above 32 favours control characters.
    if (ch > 32) ch = draw(source);
    // With up to three draws, about 34% of the values before filtering are 32 or below, against
    // 13% for a single draw.
    if (ch > 32) ch = draw(source);
    if (isFilteredNoise(static_cast<std::uint8_t>(ch))) continue;
    writeChar(static_cast<std::uint8_t>(ch));
    // The test comes after the write and before the increment, so 51 characters go out; filtered
    // draws do not count.
    if (count == 50) break;
    ++count;
  }
  // writeChar only buffers, so this empty write flushes the remaining noise.
  write({});
}

void nextOnHotKey() {
  state.exitInfo.sysopNext() = state.exitInfo.sysopNext() != 0 ? 0 : 1;
  if (!state.statusLocked) redrawStatusPage(1);
}

void pagingHotKey() {
  if (state.statusLocked) return;
  platform::current().speaker().off();
  const std::uint8_t keptAttr = state.currentAttr;
  state.currentAttr = statusColour();
  writeVideoAt(0, promptRow,
               padRightSpaces("Paging options: Paging Hours/Off/oN. (H/O/N)", lineWidth));
  writeVideoAt(0, clearedRow, replicate(' ', lineWidth));
  state.currentAttr = keptAttr;
  static const Text modes = "HON";
  const std::uint8_t key = readLocalKeyUntil(Text::ofChar(ascii::esc) + modes, true);
  if (key != ascii::esc) writePagingMode(static_cast<std::uint8_t>(modes.find(key) + 1));
  redrawStatusPage();
}

void securityHotKey() {
  if (state.statusLocked) return;
  const std::uint8_t keptAttr = state.currentAttr;
  state.currentAttr = statusColour();
  std::uint32_t value = state.exitInfo.securityLevel();
  bool first = true;
  writeVideoAt(0, clearedRow, replicate(' ', lineWidth));
  static const Text answers = Text("\b\r\x1B") + "0123456789";
  std::uint8_t key = 0;
  do {
    writeVideoAt(
        0, promptRow,
        padRightSpaces("Enter new security: " + intToStr(static_cast<std::int32_t>(value)) + "_",
                       lineWidth));
    key = readLocalKeyUntil(answers, false);
    if (first && key != ascii::bs && key != ascii::cr) value = 0;
    if (key == ascii::bs) {
      value /= 10;
    } else if (key >= '0' && key <= '9') {
      const std::uint32_t extended = value * 10 + (key - '0');
      if (extended <= 65535) value = extended;
    }
    first = false;
  } while (key != ascii::cr && key != ascii::esc);
  if (key == ascii::cr) setSecurityLevel(static_cast<std::uint16_t>(value));
  redrawStatusPage();
  state.currentAttr = keptAttr;
}

void addMinuteHotKey() {
  adjustTime(1);
  if (!state.statusLocked) showStatusPage(1);
}

// Goes through the monitor rather than adjustTime, so the minute callback runs and taking the last
// minute ends the session.
void takeMinuteHotKey() {
  // A whole minute is due at once; ticks gathered towards the next one are dropped.
  state.minuteTicks = platform::ticksPerMinute;
  if (!state.statusLocked) showStatusPage(1);
  monitorSession();
}

// The configured text chooses the action: empty or starting with ? does nothing, "#NEWS" displays
// the file NEWS, and anything else runs as a command with its star codes expanded.
void functionKeyCommand(int n) {
  const Text command = trim(state.config.sysopFunctionKeys(static_cast<std::size_t>(n)));
  if (command.empty() || command[0] == '?') return;
  if (command[0] == '#') {
    showDisplayFile(command.mid(1), "sS", 1);
    return;
  }
  clearScreen();
  writeLine(promptText(473));
  runCommand(command);
}

namespace {
// Table entries are plain function pointers without arguments, so each key number gets a function
// of its own.
template <int N>
void functionKey() {
  functionKeyCommand(N);
}
}  // namespace

void fillHotKeyTable() {
  auto& slots = state.hotKeyTable.handlers;
  // A slot left null is no hot key: the monitor queues such a key as input, apart from the
  // function keys it handles itself.
  slots.fill(nullptr);
  // clang-format off
  slots[scan::altQ]   = quitHotKey;
  slots[scan::altO]   = pagingHotKey;
  slots[scan::altS]   = securityHotKey;
  slots[scan::altG]   = lineNoiseHotKey;
  slots[scan::altH]   = hangUpHotKey;
  slots[scan::altJ]   = shellHotKey;
  slots[scan::altL]   = lockOutHotKey;
  slots[scan::altN]   = nextOnHotKey;
  slots[scan::up]     = addMinuteHotKey;
  slots[scan::down]   = takeMinuteHotKey;
  slots[scan::altF1]  = functionKey<1>;
  slots[scan::altF2]  = functionKey<2>;
  slots[scan::altF3]  = functionKey<3>;
  slots[scan::altF4]  = functionKey<4>;
  slots[scan::altF5]  = functionKey<5>;
  slots[scan::altF6]  = functionKey<6>;
  slots[scan::altF7]  = functionKey<7>;
  slots[scan::altF8]  = functionKey<8>;
  slots[scan::altF9]  = functionKey<9>;
  slots[scan::altF10] = functionKey<10>;
  // clang-format on
}

}  // namespace kivo
