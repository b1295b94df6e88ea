#pragma once
#include <cstdint>

#include "core/text.h"
#include "state/session_state.h"

namespace kivo {

// AVATAR sequences in the output: sent to the caller and executed on the local screen here.
// Answers what goes on down the output path: the byte, nothing, or an unknown ^V command.
Text avatarFilter(std::uint8_t ch);
// True while no AVATAR command is open.
inline bool avatarIdle() {
  return state.avatarPending.empty();
}
// The bytes that open an AVATAR command: form feed, ^V, ^Y.
constexpr bool opensAvatarCommand(std::uint8_t ch) {
  return ch == 0x0C || ch == 0x16 || ch == 0x19;
}
// True when avatarFilter(ch) would answer the byte itself and change nothing. Inline: the
// output path asks it every byte.
inline bool avatarPassesUnchanged(std::uint8_t ch) {
  return avatarIdle() && !opensAvatarCommand(ch);
}

// How many bytes, from the first of `opening` (a form feed, ^V or ^Y) on, avatarFilter takes
// as one command (or drops as the header of a pattern too long to hold); 0 while the bytes
// so far do not tell.
std::size_t avatarCommandLength(const Text& opening);

// The local screen operations of the AVATAR commands; `command` is the whole pending command.
void scrollArea(const Text& command, bool upwards);
void fillArea(std::uint8_t attr, std::uint8_t ch, std::uint8_t rows, std::uint8_t cols);
void clearArea(std::uint8_t attr, std::uint8_t rows, std::uint8_t cols);
void deleteCell();
void insertCell();
void repeatPattern(const Text& command);

}  // namespace kivo
