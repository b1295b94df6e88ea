#pragma once
// Line input as door authors expect it: a field of a given length, cursor editing, a password
// mask, a default value and the characters accepted. Drawn through the console device with
// backspaces and reprinted characters only, so it looks the same on every caller's terminal
// and on the local screen.

#include <cstddef>
#include <cstdint>

#include "core/text.h"

namespace kivo {

struct LineField {
  std::size_t maxLength = 80;  // characters the caller may type; at most 255
  // The field drawn ahead of the typing: every free place shows this character (0: not drawn).
  // The field takes the colour in effect when the input starts.
  std::uint8_t fill = 0;
  std::uint8_t mask = 0;  // a password's characters are shown as this one (0: as typed)
  Text initial;           // the default value: shown, editable, taken by Enter alone
  Text accepted;          // the characters the field takes (empty: every printable one)
};

// Reads a line at the cursor until Enter, from either keyboard. Left, Right, Home, End, Del
// and Backspace edit it; typing inserts at the cursor, or types over while Ins has switched to
// it. Enter leaves the cursor on the next line.
// The cursor moves back by backspaces, which stop at the row's start: the field fits the row.
Text editLine(const LineField& field);

}  // namespace kivo
