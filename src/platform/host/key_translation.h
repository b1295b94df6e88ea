#pragma once
// The sysop's keys as the BIOS reported them: a character byte, or 0 and then the PC scan
// code of an extended key. What the terminal sends arrives as typed characters and as
// ncurses' names of the function keys it recognised; what it did not recognise (a
// modified function key missing from the terminal's description) arrives as the raw
// escape sequence, and is decoded here as xterm and tmux send it. The caller's bytes are
// translated in console/caller_keys.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kivo::platform::host {

struct KeyInput {
  std::string keyName;     // ncurses' name of a key it decoded ("KEY_F(1)", "kUP5"), or empty
  char32_t character = 0;  // otherwise the character typed, as Unicode

  static KeyInput typed(char32_t ch) { return {{}, ch}; }
  static KeyInput key(std::string name) { return {std::move(name), 0}; }
};

// Everything read in one go, in order. An ESC followed by more input in the same batch is
// the Alt prefix or the start of a sequence; an ESC at the batch's end is the Esc key.
std::vector<std::uint8_t> translateKeys(std::span<const KeyInput> batch);

// Raw terminal bytes (UTF-8) as a batch of typed characters.
std::vector<KeyInput> typedInputOf(std::string_view utf8);

}  // namespace kivo::platform::host
