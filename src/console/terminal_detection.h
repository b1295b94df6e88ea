#pragma once
// What the caller's terminal is, asked of the terminal itself: whether it speaks ANSI (it
// answers a cursor position request) and the size of its screen (telnet's window report, or
// the cursor's place after a move to the far corner).

#include <cstdint>

namespace kivo {

struct TerminalInfo {
  bool ansi = false;
  // Columns and rows; 0 where the terminal did not say.
  std::uint16_t width = 0, height = 0;
  friend bool operator==(const TerminalInfo&, const TerminalInfo&) = default;
};

// How long the terminal has to answer a request, and how long after that a late answer is
// still taken off the line rather than handed on as keys.
inline constexpr std::uint32_t cursorAnswerMilliseconds = 3000;
inline constexpr std::uint32_t lateCursorAnswerMilliseconds = 10000;

// Asks the caller's terminal, waiting for each answer at most cursorAnswerMilliseconds, and
// makes the session's ANSI output follow the answer; the caller's record (EXITINFO.BBS)
// keeps the setting the BBS gave. The caller's keys typed meanwhile stay queued; the answers
// never reach the door as keys. Call it at the start of a line: a terminal that does not
// answer had the request printed, and its line's first columns are blanked again. A local
// session answers with the local screen.
TerminalInfo detectTerminal();

}  // namespace kivo
