/*
 * Decides whether the sysop may be paged at this moment, and keeps the mode behind that decision
 * in a small text file. writePagingMode stores a number, readPagingMode turns the first line back
 * into one, and pagingAllowedNow reads it afresh at each call, so nothing is cached. Only the
 * hours mode goes on to compare the clock with the day's configured times.
 */
#include "console/paging_status.h"

#include <array>
#include <optional>

#include "core/program_end.h"
#include "platform/ascii.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "state/session_state.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr ErrorLocation readSite{errorModule::pagingStatus, 0x0001};
constexpr ErrorLocation createSite{errorModule::pagingStatus, 0x0002};
constexpr ErrorLocation writeSite{errorModule::pagingStatus, 0x0003};

PathName pageStatPath() {
  return state.systemDir + "PageStat.RA";
}

// The first line of a text file: up to a line end or the end-of-file mark.
Text firstLine(std::span<const std::uint8_t> bytes) {
  Text line;
  for (const std::uint8_t ch : bytes) {
    if (ch == ascii::cr || ch == ascii::lf || ch == ascii::endOfFileMark) break;
    line += ch;
  }
  return line;
}

int hexValue(std::uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  const std::uint8_t upper = toUpperChar(ch);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

// A number as the runtime's conversion takes it: leading blanks, a sign, decimal digits or "$"
// and hexadecimal digits, and nothing after them; it must fit 32 bits.
std::optional<std::int64_t> wholeNumber(const Text& line) {
  std::size_t pos = 0;
  while (pos < line.length() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  bool negative = false;
  if (line[pos] == '+' || line[pos] == '-') negative = line[pos++] == '-';
  const bool hex = line[pos] == '$';
  if (hex) ++pos;
  if (pos >= line.length()) return std::nullopt;
  std::int64_t value = 0;
  for (; pos < line.length(); ++pos) {
    const int digit = hexValue(line[pos]);
    if (digit < 0 || (!hex && digit > 9)) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    // Testing after each digit keeps value far from the 64-bit limit. The decimal bound is one
    // above the largest positive number so that -2147483648 can pass; the test after the loop then
    // turns away +2147483648.
    if (value > (hex ? 0xFFFFFFFFLL : 0x80000000LL)) return std::nullopt;
  }
  // Hexadecimal digits give the bits of a signed number: $FFFFFFFF becomes -1.
  if (hex) value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  if (negative) value = -value;
  if (!hex && (value > 0x7FFFFFFFLL || value < -0x80000000LL)) return std::nullopt;
  return value;
}

}  // namespace

std::uint8_t readPagingMode() {
  DosFile file;
  // Every open error leads to the default, a sharing conflict as much as a missing file.
  if (file.open(pageStatPath(), platform::Access::read, platform::Sharing::denyWrite) != dos::ok)
    return pagingMode::hours;
  std::array<std::uint8_t, Text::maxLength + 1> bytes{};
  const std::size_t got = file.readOrFail(bytes, readSite);
  file.close();
  // Only the bytes read are passed on: a zero from the rest of the buffer is no line end and would
  // spoil the number.
  const auto number = wholeNumber(firstLine(std::span(bytes).first(got)));
  return number ? static_cast<std::uint8_t>(*number) : pagingMode::hours;
}

void writePagingMode(std::uint8_t mode) {
  DosFile file;
  if (const int error = file.create(pageStatPath(), platform::Sharing::denyAll); error != dos::ok)
    runtimeError(error, createSite);
  const Text line = intToStr(mode) + "\r\n";
  file.writeOrFail(line.bytes(), writeSite);
  file.close();
}

std::uint8_t pagingAllowedNow() {
  auto& clock = platform::current().clock();
  // After midnight the new day's hours count, even within a span that began the evening before.
  const std::uint8_t day = clock.date().dayOfWeek;
  switch (readPagingMode()) {
    case pagingMode::hours:
      break;
    case pagingMode::on:
      return 1;
    default:
      // Off, and so every mode the sysop never chose: nobody is called for by mistake.
      return 0;
  }
  const Text start = state.config.pagingStart(day);
  const Text end = state.config.pagingEnd(day);
  const Text now = timeText(false, false);
  // Both ends are exclusive: with 08:00 to 22:00, paging is still refused at 08:00 itself.
  if (start < end) return now > start && now < end ? 1 : 0;
  // The span runs over midnight: with 22:00 to 06:00, 23:30 passes the first test, 05:00 the
  // second and 12:00 neither. Equal times also come here and allow all but that one time.
  return now > start || now < end ? 1 : 0;
}

}  // namespace kivo
