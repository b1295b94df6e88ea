/*
 * Converts numbers, dates and times to text and back, pads, trims and folds text, and draws text
 * directly into screen memory. The converters build on each other: dates and times go through
 * intToStr and padLeft, and the parsers through trim, toUpperChar and the hexDigits table. Bad
 * input to the parsers gives no error, only a zero or a skipped character. Most functions depend
 * on their arguments alone, but writeVideoAt reads the segment and attribute from the session
 * state and draws nothing until a segment is set.
 */
#include "util/text_format.h"

#include <algorithm>
#include <string_view>

#include "core/program_end.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "state/session_state.h"

namespace kivo {

namespace {

constexpr int screenColumns = platform::TextScreen::columns;
constexpr int screenRows = platform::TextScreen::rows;
constexpr int screenBytesPerRow = platform::TextScreen::bytesPerRow;

// Error location of a write below the last screen row.
constexpr std::uint16_t writeVideoAtOperation = 0x0001;

// Pads 7 to "07"; a value above 99 keeps its extra digits, so callers reduce it first where it can
// be larger, as dateText does with the year.
Text twoDigits(int value) {
  return padLeft(intToStr(value), 2, '0');
}

// Position of ch in hexDigits, or -1 for any other byte.
int hexDigitValue(std::uint8_t ch) {
  // Matches capitals only, so callers fold the character first. Stopping at 16 keeps the table's
  // closing zero byte from counting as a digit.
  for (int v = 0; v < 16; ++v) {
    if (static_cast<std::uint8_t>(hexDigits[v]) == ch) return v;
  }
  return -1;
}

bool isDecimalDigit(std::uint8_t ch) {
  return ch >= '0' && ch <= '9';
}

}  // namespace

Text intToStr(std::int32_t value) {
  // Digits from the right into a buffer: a value below one is "0".
  if (value <= 0) return "0";
  // Ten places hold the largest value, 2147483647. For 305 the digits land in places 9, 8 and 7,
  // and the text starts at first = 7 with length 3.
  char digits[10];
  std::size_t first = sizeof digits;
  for (; value > 0; value /= 10) digits[--first] = static_cast<char>('0' + value % 10);
  return Text(std::string_view(digits + first, sizeof digits - first));
}

Text replicate(std::uint8_t ch, std::size_t count) {
  Text result;
  result.resize(count);
  // Runs to the length that resize left, not to count, so the fill stays within the text.
  for (std::size_t i = 0; i < result.length(); ++i) result.at(i) = ch;
  return result;
}

Text padLeft(const Text& text, std::size_t width, std::uint8_t pad) {
  // The cap keeps the padding plus the text within what a Text can hold. A text already at the
  // width or longer comes back uncut.
  width = std::min(width, Text::maxLength);
  if (text.length() >= width) return text;
  return replicate(pad, width - text.length()) + text;
}

Text padLeftSpaces(const Text& text, std::size_t width) {
  return padLeft(text, width, ' ');
}

Text padRight(const Text& text, std::size_t width, std::uint8_t pad) {
  width = std::min(width, Text::maxLength);
  if (text.length() >= width) return text;
  return text + replicate(pad, width - text.length());
}

Text padRightSpaces(const Text& text, std::size_t width) {
  return padRight(text, width, ' ');
}

void writeVideoAt(int column, int row, const Text& text) {
  // Rows below the screen (and negative ones) have no cells: the program ends as on a
  // range fault.
  if (row < 0 || row >= screenRows) {
    runtimeError(255, ErrorLocation{errorModule::textFormat, writeVideoAtOperation});
  }
  // A column off the screen or an unset segment just draws nothing, while a bad row has already
  // ended the program above.
  std::uint8_t* cells = state.videoSegment;
  if (cells == nullptr || column < 0 || column >= screenColumns) return;
  // The segment holds the rows in screen order once the screen has put them back so.
  platform::current().screen().memory();
  Text shown = text.left(screenColumns);
  // Cuts at the right edge so that the text does not run on into the next row: five characters
  // starting two columns before the edge show only two.
  if (column + static_cast<int>(shown.length()) > screenColumns) {
    shown = shown.left(static_cast<std::size_t>(screenColumns - column));
  }
  // A cell is two bytes, the character and then its attribute. With 160 bytes a row, row 2 and
  // column 5 start at byte 330.
  std::uint8_t* cell = cells + row * screenBytesPerRow + column * 2;
  for (std::size_t i = 0; i < shown.length(); ++i) {
    *cell++ = shown[i];
    *cell++ = state.currentAttr;
  }
}

Text dateText() {
  const platform::DosDate date = platform::current().clock().date();
  // The order is month, day, year, and the remainder drops the century: 5 March 2024 gives
  // "03-05-24".
  Text result =
      twoDigits(date.month) + "-" + twoDigits(date.day) + "-" + twoDigits(date.year % 100);
  return result.left(8);
}

// The two flags are independent: hundredths without seconds follow the minutes directly, as in
// "14:03.27".
Text timeText(bool withSeconds, bool withHundredths) {
  const platform::DosTime time = platform::current().clock().time();
  Text result = twoDigits(time.hour) + ":" + twoDigits(time.minute);
  if (withSeconds) result += ":" + twoDigits(time.second);
  if (withHundredths) result += "." + twoDigits(time.hundredths);
  return result.left(15);
}

std::uint8_t lastChar(const Text& text) {
  return text.empty() ? std::uint8_t{0} : text[text.length() - 1];
}

bool isBlankChar(std::uint8_t ch) {
  // Zero bytes and 255, the no-break space of the DOS code page, count as blanks too, so trimming
  // removes them at both ends.
  return ch == ascii::nul || ch == ascii::tab || ch == ascii::space || ch == 255;
}

Text trimLeft(const Text& text) {
  std::size_t first = 0;
  while (first < text.length() && isBlankChar(text[first])) ++first;
  return text.mid(first);
}

Text trimRight(const Text& text) {
  std::size_t length = text.length();
  while (length > 0 && isBlankChar(text[length - 1])) --length;
  return text.left(length);
}

Text trim(const Text& text) {
  return trimLeft(trimRight(text));
}

Text addBackslash(const Text& directory) {
  Text result = trim(directory);
  const std::uint8_t last = lastChar(result);
  // A bare drive such as "C:" stays as it is, because "C:\" would name the root instead of the
  // drive's current directory.
  if (!result.empty() && last != ':' && last != '\\') result += '\\';
  return result;
}

std::uint8_t toUpperChar(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 'a' + 'A');
  // The codes are those of DOS code page 437. Accented letters without a capital there, such as
  // 133 (a grave), come back unchanged.
  switch (ch) {
    case 129:
      return 154;  // u umlaut
    case 130:
      return 144;  // e acute
    case 132:
      return 142;  // a umlaut
    case 134:
      return 143;  // a ring
    case 135:
      return 128;  // c cedilla
    case 145:
      return 146;  // ae
    case 148:
      return 153;  // o umlaut
    case 164:
      return 165;  // n tilde
    default:
      return ch;
  }
}

Text upperCase(const Text& text) {
  Text result = text;
  for (std::size_t i = 0; i < result.length(); ++i) result.at(i) = toUpperChar(result[i]);
  return result;
}

std::int32_t strToInt(const Text& text) {
  const Text number = trim(text);
  std::size_t pos = 0;
  bool negative = false;
  if (number[pos] == '+' || number[pos] == '-') {
    negative = number[pos] == '-';
    ++pos;
  }
  if (pos >= number.length()) return 0;

  if (number[pos] == '$') {
    ++pos;
    const std::size_t digits = number.length() - pos;
    // Eight hexadecimal digits fill the 32 bits. Leading zeros count as digits, so "$000000001"
    // gives 0, not 1.
    if (digits == 0 || digits > 8) return 0;
    std::uint32_t pattern = 0;
    for (; pos < number.length(); ++pos) {
      const int digit = hexDigitValue(toUpperChar(number[pos]));
      if (digit < 0) return 0;
      pattern = pattern * 16 + static_cast<std::uint32_t>(digit);
    }
    // The digits are a 32-bit pattern; the sign negates it in the same 32 bits.
    if (negative) pattern = 0u - pattern;
    // The top bit becomes the sign, so "$FFFFFFFF" gives -1, and so does "-$1".
    return static_cast<std::int32_t>(pattern);
  }

  constexpr std::int64_t limit = std::int64_t{1} << 31;  // magnitude of the smallest value
  std::int64_t magnitude = 0;
  for (; pos < number.length(); ++pos) {
    // One wrong character rejects the whole number: "12a" gives 0, not 12. A caller cannot tell
    // this from a real "0".
    if (!isDecimalDigit(number[pos])) return 0;
    magnitude = magnitude * 10 + (number[pos] - '0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
    if (magnitude > limit) return 0;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Only +2147483648 is stopped here; the same magnitude with a minus sign is the smallest 32-bit
  // value and passes.
  if (value >= limit) return 0;
  return static_cast<std::int32_t>(value);
}

Text hexByte(std::uint8_t value) {
  Text result;
  result += static_cast<std::uint8_t>(hexDigits[value / 16]);
  result += static_cast<std::uint8_t>(hexDigits[value % 16]);
  return result;
}

std::uint8_t hexToByte(const Text& text) {
  const Text digits = upperCase(text);
  std::uint8_t value = 0;
  for (std::size_t i = 0; i < digits.length(); ++i) {
    const int digit = hexDigitValue(digits[i]);
    // Other characters are skipped rather than ending the parse, and only the low eight bits stay:
    // "$5A" gives 90, and "1FF" gives 255.
    if (digit >= 0) value = static_cast<std::uint8_t>(value * 16 + digit);
  }
  return value;
}

}  // namespace kivo
