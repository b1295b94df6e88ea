/*
 * Turns backtick codes such as `A7: into colour, cursor and clear operations on both screens, and
 * hands other characters on as text. Characters arrive one at a time, so an unfinished code waits
 * in the session's pendingCode between calls. A finished code is carried out and yields no text,
 * while one that breaks the pattern comes back as literal text. Outside a code, characters pass to
 * the control-character macros when those are enabled, or return unchanged.
 */
#include "term/markup_expander.h"

#include <cstdlib>

#include "state/session_state.h"
#include "term/colour_cursor.h"
#include "term/text_macros.h"
#include "util/text_format.h"

namespace kivo {

namespace {

using ascii::backtick;
// Backtick, letter, numbers and colon together.
constexpr std::size_t maxCodeLength = 10;

bool isCodeChar(std::uint8_t u) {
  return isMarkupNumberChar(u) || u == ':' || isMarkupCodeLetter(u) || u == backtick;
}

bool isRelative(const Text& number) {
  return number[0] == '+' || number[0] == '-';
}

// Gives up the open code and returns it to be shown, rejected character included, since collect
// has already appended it. A doubled backtick comes out as one.
Text abandonCode() {
  Text literal = state.pendingCode == "``" ? Text("`") : state.pendingCode;
  state.pendingCode = {};
  return literal;
}

void carryOut(const Text& code) {
  const std::uint8_t letter = toUpperChar(code[0]);
  const Text params = code.mid(1);
  const std::int32_t number = strToInt(params);
  // Keeps the low eight bits, so 300 becomes 44.
  const auto asByte = [](std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); };
  const std::size_t comma = params.find(std::uint8_t{','});
  const Text first = comma == Text::npos ? Text{} : params.left(comma);
  const Text second = comma == Text::npos ? Text{} : params.mid(comma + 1);
  switch (letter) {
    case 'A':
      if (state.ansi || state.avatar) state.currentAttr = asByte(number);
      sendAttribute();
      break;
    case 'B':
      setBackground(asByte(number));
      break;
    case 'D':
      // Without a comma there is no count: the code is ignored.
      if (comma != Text::npos)
        sendRepeated(asByte(std::abs(strToInt(first))), asByte(std::abs(strToInt(second))));
      break;
    case 'E':
      clearToEol();
      break;
    case 'F':
      setForeground(asByte(number));
      break;
    case 'G': {
      if (comma == Text::npos) break;  // a move needs both numbers
      std::int32_t column = strToInt(first);
      std::int32_t row = strToInt(second);
      // A signed number is an offset from the cursor. At column 3, -5 gives -2, which must be
      // raised to 1 before asByte would turn it into 254.
      if (isRelative(first)) column += whereX();
      if (isRelative(second)) row += whereY();
      if (column < 1) column = 1;
      if (row < 1) row = 1;
      moveCursor(asByte(column), asByte(row));
      break;
    }
    case 'H':
      highIntensity();
      break;
    case 'L':
      lowIntensity();
      break;
    case 'S':
      clearScreen();
      break;
    case 'X':
      if (isRelative(params)) {
        const std::int32_t column = whereX() + number;
        moveCursor(asByte(column < 1 ? 1 : column), whereY());
      } else {
        moveCursor(asByte(number), whereY());
      }
      break;
    case 'Y':
      if (isRelative(params)) {
        const std::int32_t row = whereY() + number;
        moveCursor(whereX(), asByte(row < 1 ? 1 : row));
      } else {
        moveCursor(whereX(), asByte(number));
      }
      break;
    default:  // C centres in the console device; nothing is left to do here
      break;
  }
}

Text collect(std::uint8_t ch) {
  Text& pending = state.pendingCode;
  const std::uint8_t u = toUpperChar(ch);
  // A character no code can hold ends the code: `A7 followed by ! returns `A7! as text.
  if (!isCodeChar(u)) {
    Text literal = pending;
    literal += ch;
    pending = {};
    return literal;
  }
  if (pending.length() < maxCodeLength) pending += ch;
  if (pending.length() == 2 && !isMarkupCodeLetter(toUpperChar(pending[1]))) return abandonCode();
  // Letters and backticks fit only right after the opening backtick, so `A7B is returned whole.
  if (pending.length() > 2 && !isMarkupNumberChar(pending[pending.length() - 1]) &&
      pending[pending.length() - 1] != ':')
    return abandonCode();
  if (ch != ':') return {};
  Text code = pending.mid(1);
  // From here the code no longer counts as open: output it makes is expanded as ordinary.
  pending = {};
  code.resize(code.length() - 1);
  if (!code.empty()) carryOut(code);
  return {};
}

}  // namespace

Text expandChar(std::uint8_t ch) {
  // An open code comes first, so a control character inside it ends the code and is returned
  // literally, without running its macro.
  if (state.markupEnabled && (ch == backtick || state.pendingCode[0] == backtick))
    return collect(ch);
  if (!state.controlCodesEnabled) return Text::ofChar(ch);
  return expandControlChar(ch);
}

}  // namespace kivo
