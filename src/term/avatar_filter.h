#pragma once
#include <cstdint>

#include "core/text.h"
#include "state/session_state.h"
#include "term/avatar_commands.h"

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
  return ch == avatarClearScreen || ch == avatarLeadIn || ch == avatarRepeat;
}
// The bytes that open a command for the caller's terminal. One without AVATAR shows ^V and ^Y
// as the glyphs they are, on both screens; the form feed clears every terminal.
inline bool opensCommandForCaller(std::uint8_t ch) {
  return ch == avatarClearScreen || (state.avatar && opensAvatarCommand(ch));
}
// True when avatarFilter(ch) would answer the byte itself and change nothing. Inline: the
// output path asks it every byte.
inline bool avatarPassesUnchanged(std::uint8_t ch) {
  return avatarIdle() && !opensCommandForCaller(ch);
}

// Follows the commands of a text as avatarFilter takes them for the caller's terminal, and
// carries none out: tells the bytes a command holds (an attribute, a count, a column) from text.
class AvatarCommandScan {
 public:
  // Whether `ch` is a byte of a command: its first or one of its own. After a ^V that opens no
  // known command the byte is text, as the filter passes it on.
  bool takes(std::uint8_t ch);
  bool idle() const { return command_.empty(); }

 private:
  Text command_;
};

// The local screen operations of the AVATAR commands; `command` is the whole pending command.
void scrollArea(const Text& command, bool upwards);
void fillArea(std::uint8_t attr, std::uint8_t ch, std::uint8_t rows, std::uint8_t cols);
void clearArea(std::uint8_t attr, std::uint8_t rows, std::uint8_t cols);
void deleteCell();
void insertCell();
void repeatPattern(const Text& command);

}  // namespace kivo
