#pragma once
// What the output stages ask of the console above them: the caller's line for the bytes they
// emit, the output path for text they write again, and what the macros do to the session.
// Declared here so that term/ needs nothing of comm/ or console/; console/console_actions.cpp
// carries each out. Direct calls, a run of bytes at a time: no indirection on the output path.

#include <cstdint>
#include <span>

#include "core/text.h"

namespace kivo::console {

// Bytes a stage emits for the caller's terminal alone: the local screen is the stage's own.
void sendToCaller(std::span<const std::uint8_t> bytes);
void sendToCaller(std::uint8_t ch);
inline void sendToCaller(const Text& text) {
  sendToCaller(text.bytes());
}
// Text that takes the whole output path again, every stage and both screens.
void write(const Text& text);
// What waits in the output stream's buffer goes out before anything a stage sends now.
void flushOutput();

// Waits until a key of `allowed` is typed on either keyboard, the session watched.
std::uint8_t waitForKeyIn(const Text& allowed);
// Waits the time with the session watched.
void delayMonitored(std::uint16_t milliseconds);
// Drops the caller's line.
void hangUp();
// Runs a command line as a child program.
void runCommand(const Text& command);
// Shows a display file as a door does; answers as the door call does.
std::uint8_t showDisplayFile(const Text& name, const Text& stopKeys, std::uint8_t paging);
// The node's messages for the caller, as a clear of the screen brings them.
void showNodeMessages();
// Draws the sysop's status line page 1 to 10 again, as a whole screen put back needs.
void redrawStatusPage(std::uint8_t page);

}  // namespace kivo::console
