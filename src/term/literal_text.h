#pragma once
// Texts that come from callers (names, aliases, anything typed at sign-up) must be shown, not
// run: the output path interprets backtick codes, control-character macros, AVATAR commands
// and ANSI sequences in everything written.

#include "core/text.h"

namespace kivo {

// `text` made safe to write: every backtick doubled (the mark-up shows a doubled backtick as
// one), every control character (0 to 31) left out. A doubled backtick is never cut in half.
Text literalText(const Text& text);
// One byte as the mark-up shows it as typed: a backtick doubled, every other byte as it is
// (control characters too: a line editor's echo sends its backspaces so).
Text literalChar(std::uint8_t ch);

}  // namespace kivo
