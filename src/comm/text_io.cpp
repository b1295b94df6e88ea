/*
 * Cuts text of any length into pieces a Text can hold, and builds formatted strings from arguments
 * already turned into text. The format templates in the header check the format string at compile
 * time, call an argument overload for each value and pass the array to formatWith. That function
 * walks the format once, taking arguments in order, and relies on the earlier check instead of
 * reporting errors.
 */
#include "comm/text_io.h"

#include <array>
#include <charconv>

namespace kivo {

namespace textPieces {

// The output path reads a write byte by byte and holds a code or macro it has begun across
// writes: pieces of a Text's length read as the whole.
void write(std::string_view text) {
  // Strictly greater, so the last piece, even a full or an empty one, is left for the final call.
  // In writeLine that call alone adds the line end.
  for (; text.size() > Text::maxLength; text.remove_prefix(Text::maxLength))
    kivo::write(Text(text.substr(0, Text::maxLength)));
  kivo::write(Text(text));
}
void writeLine(std::string_view text) {
  for (; text.size() > Text::maxLength; text.remove_prefix(Text::maxLength))
    kivo::write(Text(text.substr(0, Text::maxLength)));
  kivo::writeLine(Text(text));
}

}  // namespace textPieces

namespace formatting {

Argument argument(const Text& value) {
  return {std::string(value.view())};
}
Argument argument(std::string_view value) {
  return {std::string(value)};
}
Argument argument(const char* value) {
  return {std::string(value)};
}
Argument argument(char value) {
  return {std::string(1, value)};
}
Argument argument(bool value) {
  return {value ? "true" : "false"};
}

namespace {

template <typename T>
Argument numberArgument(T value) {
  // Room for the longest results: 20 characters for a 64-bit integer, 24 for a double in shortest
  // form. to_chars adds no terminator, hence the length from result.ptr.
  std::array<char, 32> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return {std::string(digits.data(), result.ptr), true};
}

}  // namespace

Argument argument(long long value) {
  return numberArgument(value);
}
Argument argument(unsigned long long value) {
  return numberArgument(value);
}
Argument argument(double value) {
  return numberArgument(value);
}

std::string formatWith(std::string_view format, const Argument* arguments, std::size_t count) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char ch = format[i];
    if ((ch == '{' || ch == '}') && i + 1 < format.size() && format[i + 1] == ch) {
      out += ch;
      ++i;
      continue;
    }
    if (ch != '{') {
      out += ch;
      continue;
    }
    const std::size_t end = format.find('}', i);
    std::string_view spec = format.substr(i + 1, end - i - 1);
    i = end;
    if (next == count) continue;  // checked when compiled: never short of arguments
    const Argument& argument = arguments[next++];
    char fill = ' ';
    char align = argument.number ? '>' : '<';
    std::size_t width = 0;
    if (!spec.empty()) {
      spec.remove_prefix(1);  // the ':'
      const auto isAlign = [](char c) { return c == '<' || c == '>' || c == '^'; };
      // The fill is tested first, so an alignment character can itself be a fill: "*^8" gives fill
      // '*', centred, width 8.
      if (spec.size() >= 2 && isAlign(spec[1])) {
        fill = spec[0];
        align = spec[1];
        spec.remove_prefix(2);
      } else if (!spec.empty() && isAlign(spec[0])) {
        align = spec[0];
        spec.remove_prefix(1);
      }
      // Without digits the width stays 0 and nothing is padded.
      std::from_chars(spec.data(), spec.data() + spec.size(), width);
    }
    // Text wider than its field is kept whole; the test also stops the unsigned subtraction from
    // wrapping.
    const std::size_t padding = width > argument.text.size() ? width - argument.text.size() : 0;
    // Centring puts the odd character after the text: "abc" in "^8" has padding 5, 2 before and 3
    // after.
    const std::size_t before = align == '>' ? padding : align == '^' ? padding / 2 : 0;
    out.append(before, fill);
    out += argument.text;
    out.append(padding - before, fill);
  }
  return out;
}

}  // namespace formatting

}  // namespace kivo
