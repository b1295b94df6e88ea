#include "console/terminal_detection.h"

#include <optional>
#include <utility>

#include "comm/fossil_port.h"
#include "console/cursor_reports.h"
#include "console/input_monitor.h"
#include "console/status_line.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "state/session_state.h"
#include "util/multitasker.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr std::uint32_t ticksOf(std::uint32_t milliseconds) {
  return (milliseconds * platform::ticksPerMinute + 59'999) / 60'000;
}
constexpr std::uint32_t answerTicks = ticksOf(cursorAnswerMilliseconds);
constexpr std::uint32_t lateAnswerTicks = ticksOf(lateCursorAnswerMilliseconds);

// A report comes in one piece from the terminal, but a line may cut it: each of its bytes is
// awaited this long (checks 10 ms apart). Only while a report is expected, and only for bytes
// that may still be one, so a caller's Esc then comes this much later.
constexpr int reportByteChecks = 30;
constexpr std::uint32_t reportByteCheckMs = 10;
// A row or a column of more digits is no report of a screen.
constexpr int reportDigits = 4;

// What a terminal that takes no ANSI showed of a request, ESC as a glyph or as "^[": blanked
// from the start of the line.
constexpr std::size_t shownRequestColumns = 5;

std::uint32_t ticksNow() {
  return platform::current().clock().biosTicks();
}

std::optional<std::uint8_t> awaitLineByte() {
  auto& clock = platform::current().clock();
  for (int check = 0; check < reportByteChecks; ++check) {
    if (lineByteWaiting()) return takeLineByte();
    clock.delay(reportByteCheckMs);
  }
  if (lineByteWaiting()) return takeLineByte();
  return std::nullopt;
}

// The digits of a row or a column, then the byte that ends them; nothing when the line cut
// them off or they are no number of the report.
std::optional<std::uint16_t> readReportNumber(Text& read, std::uint8_t end) {
  std::uint16_t number = 0;
  for (int digits = 0;; ++digits) {
    const std::optional<std::uint8_t> byte = awaitLineByte();
    if (!byte) return std::nullopt;
    read += *byte;
    if (*byte == end && digits > 0) return number;
    if (*byte < '0' || *byte > '9' || digits == reportDigits) return std::nullopt;
    number = static_cast<std::uint16_t>(number * 10 + (*byte - '0'));
  }
}

std::optional<CursorReport> askCursorReport(const Text& request) {
  state.cursorReport.reset();
  state.cursorReportWanted = true;
  sendString(request);
  const std::uint32_t sent = ticksNow();
  while (!state.cursorReport && platform::ticksBetween(sent, ticksNow()) < answerTicks) {
    pollInput();
    if (!state.cursorReport && !lineByteWaiting()) releaseTimeSlice();
  }
  state.cursorReportWanted = false;
  state.cursorWaitEnded = ticksNow();
  return std::exchange(state.cursorReport, std::nullopt);
}

Text cursorTo(const CursorReport& at) {
  return "\x1B[" + intToStr(at.row) + ";" + intToStr(at.column) + "H";
}

TerminalInfo localScreen() {
  const auto& screen = platform::current().screen();
  return {true, static_cast<std::uint16_t>(screen.windowRight() - screen.windowLeft() + 1),
          static_cast<std::uint16_t>(screen.windowBottom() - screen.windowTop() + 1)};
}

}  // namespace

bool lineByteWaiting() {
  return !state.heldLineBytes.empty() || remoteCharWaiting();
}

std::uint8_t takeLineByte() {
  if (state.heldLineBytes.empty()) return receiveChar();
  const std::uint8_t byte = state.heldLineBytes[0];
  state.heldLineBytes.erase(0, 1);
  return byte;
}

bool cursorReportExpected() {
  return state.cursorReportWanted ||
         (state.cursorWaitEnded &&
          platform::ticksBetween(*state.cursorWaitEnded, ticksNow()) < lateAnswerTicks);
}

bool takeCursorReport() {
  Text read;
  const std::optional<std::uint8_t> open = awaitLineByte();
  if (open) read += *open;
  std::optional<std::uint16_t> row, column;
  if (open == '[') row = readReportNumber(read, ';');
  if (row) column = readReportNumber(read, 'R');
  if (!column) {
    state.heldLineBytes.insert(0, read);
    return false;
  }
  // A late one answers a request given up on: it only leaves the line.
  if (state.cursorReportWanted) state.cursorReport = CursorReport{*row, *column};
  return true;
}

TerminalInfo detectTerminal() {
  if (!state.started || state.localMode || state.comPort == CommState::noPort) return localScreen();
  // The wait is for the terminal's answer, not for the output before the request.
  waitOutputDrained();
  TerminalInfo info;
  const std::optional<CursorReport> cursor = askCursorReport("\x1B[6n");
  info.ansi = cursor.has_value();
  if (std::exchange(state.ansi, info.ansi) != info.ansi) redrawStatusPage();  // its [ANSI]
  if (!info.ansi) sendString("\r" + replicate(' ', shownRequestColumns) + "\r");
  const platform::WindowSize reported = callerWindowSize().value_or(platform::WindowSize{});
  info.width = reported.width;
  info.height = reported.height;
  if (!info.ansi || (info.width != 0 && info.height != 0)) return info;
  // Past the far corner the terminal keeps the cursor on its last row and column.
  const std::optional<CursorReport> corner = askCursorReport("\x1B[999;999H\x1B[6n");
  sendString(cursorTo(*cursor));
  if (corner) {
    if (info.width == 0) info.width = corner->column;
    if (info.height == 0) info.height = corner->row;
  }
  return info;
}

}  // namespace kivo
