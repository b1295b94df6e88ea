#pragma once
#include <cstdint>
#include <initializer_list>

#include "core/text.h"
#include "platform/ascii.h"

namespace kivo {

// AVATAR: ^V (the lead-in) and the command byte, then the command's own bytes. Two commands
// go without the lead-in: a form feed, and ^Y ch count.
inline constexpr std::uint8_t avatarLeadIn = ascii::ctrlV;
inline constexpr std::uint8_t avatarClearScreen = ascii::ff;
inline constexpr std::uint8_t avatarRepeat = ascii::ctrlY;

enum class AvatarCommand : std::uint8_t {
  setAttribute = 0x01,   // ^V^A a
  blinkOn = 0x02,        // ^V^B
  cursorUp = 0x03,       // ^V^C
  cursorDown = 0x04,     // ^V^D
  cursorLeft = 0x05,     // ^V^E
  cursorRight = 0x06,    // ^V^F
  clearToEol = 0x07,     // ^V^G
  position = 0x08,       // ^V^H row column
  insertOn = 0x09,       // ^V^I
  scrollUp = 0x0A,       // ^V^J n top left bottom right
  scrollDown = 0x0B,     // ^V^K n top left bottom right
  clearArea = 0x0C,      // ^V^L a rows columns
  fillArea = 0x0D,       // ^V^M a ch rows columns
  deleteChar = 0x0E,     // ^V^N
  repeatPattern = 0x19,  // ^V^Y n pattern count
};

constexpr std::uint8_t byteOf(AvatarCommand command) {
  return static_cast<std::uint8_t>(command);
}

// A command as the caller receives it: the lead-in, the command byte, then `bytes`.
inline Text avatarCommand(AvatarCommand command, std::initializer_list<std::uint8_t> bytes = {}) {
  Text text = Text::ofChar(avatarLeadIn);
  text += byteOf(command);
  for (const std::uint8_t b : bytes) text += b;
  return text;
}

}  // namespace kivo
