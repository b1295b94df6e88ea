#pragma once
// A door's write and read statements, and its formatted text. A write goes through the whole
// output path: the mark-up, the caller's line and the local screen.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/text.h"

namespace kivo {

namespace textPieces {

// Text of any length, written whole, mark-up and macros read as in one write.
void write(std::string_view text);
void writeLine(std::string_view text);

// Strings, string views and C strings; a Text, and `{}`, take the Text overloads.
template <typename S>
concept String = std::convertible_to<const S&, std::string_view> && !std::same_as<S, Text>;

}  // namespace textPieces

void write(const Text& text);
template <textPieces::String S>
void write(const S& text) {
  textPieces::write(std::string_view(text));
}
void writeChar(std::uint8_t ch);
void writeLine(const Text& text = {});
template <textPieces::String S>
void writeLine(const S& text) {
  textPieces::writeLine(std::string_view(text));
}
Text readLine();

// Formatted text in the manner of std::format, which this compiler's library lacks: "{}" takes
// the next argument, "{:<8}" ">8" "^8" align it in a field (a fill character may come before
// the alignment), "{{" and "}}" are braces. Arguments: Text, strings, characters, bool, numbers.
// A format string that does not fit its arguments fails to compile.
namespace formatting {

struct Argument {
  std::string text;
  bool number = false;  // right-aligned unless the field says otherwise
};

Argument argument(const Text& value);
Argument argument(std::string_view value);
Argument argument(const char* value);
Argument argument(char value);
Argument argument(bool value);
Argument argument(long long value);
Argument argument(unsigned long long value);
Argument argument(double value);
template <typename T>
requires std::integral<T> &&(!std::same_as<T, bool>)&&(!std::same_as<T, char>)Argument
    argument(T value) {
  if constexpr (std::is_signed_v<T>)
    return argument(static_cast<long long>(value));
  else
    return argument(static_cast<unsigned long long>(value));
}
inline Argument argument(float value) {
  return argument(static_cast<double>(value));
}

// Not constexpr: reached only by a format string that is wrong, it stops the compile.
void formatStringDoesNotFitItsArguments();

// The replacement fields of `format`, each checked: how many, or -1 when it is malformed.
consteval int fieldCount(std::string_view format) {
  int fields = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '}') {
      if (i + 1 == format.size() || format[i + 1] != '}') return -1;
      ++i;
      continue;
    }
    if (format[i] != '{') continue;
    if (i + 1 < format.size() && format[i + 1] == '{') {
      ++i;
      continue;
    }
    const std::size_t end = format.find('}', i);
    if (end == std::string_view::npos) return -1;
    std::string_view spec = format.substr(i + 1, end - i - 1);
    if (!spec.empty()) {
      if (spec[0] != ':') return -1;
      spec.remove_prefix(1);
      const auto isAlign = [](char c) { return c == '<' || c == '>' || c == '^'; };
      if (spec.size() >= 2 && isAlign(spec[1]))
        spec.remove_prefix(2);
      else if (!spec.empty() && isAlign(spec[0]))
        spec.remove_prefix(1);
      for (const char c : spec)
        if (c < '0' || c > '9') return -1;
    }
    ++fields;
    i = end;
  }
  return fields;
}

template <typename... Args>
struct FormatString {
  template <typename S>
  requires std::convertible_to<const S&, std::string_view>
  consteval FormatString(const S& format) : text(format) {  // NOLINT: taken as a literal
    if (fieldCount(text) != static_cast<int>(sizeof...(Args))) formatStringDoesNotFitItsArguments();
  }
  std::string_view text;
};

std::string formatWith(std::string_view format, const Argument* arguments, std::size_t count);

}  // namespace formatting

template <typename... Args>
std::string format(formatting::FormatString<std::type_identity_t<Args>...> format,
                   const Args&... args) {
  const std::array<formatting::Argument, sizeof...(Args)> arguments{formatting::argument(args)...};
  return formatting::formatWith(format.text, arguments.data(), arguments.size());
}
template <typename... Args>
void print(formatting::FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
  write(kivo::format<Args...>(format, args...));
}
template <typename... Args>
void printLine(formatting::FormatString<std::type_identity_t<Args>...> format,
               const Args&... args) {
  writeLine(kivo::format<Args...>(format, args...));
}

}  // namespace kivo
