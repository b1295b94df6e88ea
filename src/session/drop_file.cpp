/*
 * Reads four kinds of BBS drop file into one DropCaller, and writes the remaining time and
 * security level back into the same text. Lines splits the bytes and serves trimmed text or
 * numbers by 1-based line number; a required line that is absent or not numeric throws
 * std::runtime_error. readDropFile() picks the reader for the format and then evens out link,
 * speed and handle, after which exitInfoOf() can turn the result into an exit record. carryBack()
 * splits the original bytes again and replaces only the lines that hold time and level.
 */
#include "session/drop_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "platform/ascii.h"

namespace kivo {
namespace {

// A line of a text file: where its text starts, how long it is, and where the next one starts
// (after its CR LF, LF or CR).
struct LineSpan {
  std::size_t start = 0;
  std::size_t length = 0;
};

// Empty lines are kept, because the readers go by line number: "A", CR LF, CR LF, "B" gives (0,1),
// (3,0) and (5,1) as start and length. Reading stops at the end-of-file mark, and text left
// without a line end before it still counts as the last line.
std::vector<LineSpan> lineSpans(std::span<const std::uint8_t> bytes) {
  std::vector<LineSpan> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == ascii::endOfFileMark) break;
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back({start, i - start});
      // CR LF is taken as a pair; as two ends it would add an empty line and move every later
      // number.
      i += (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (i > start) lines.push_back({start, i - start});
  return lines;
}

// Both kinds of slash count, so DOS and Unix paths work alike; a path without one is returned
// whole.
std::string_view lastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Borrows the file name and the bytes without copying them, so both must outlive the object and
// the bytes must not change meanwhile.
class Lines {
 public:
  Lines(const char* fileName, std::span<const std::uint8_t> bytes)
      : fileName_(fileName), bytes_(bytes), spans_(lineSpans(bytes)) {}

  std::size_t count() const { return spans_.size(); }
  bool has(std::size_t n) const { return n >= 1 && n <= spans_.size(); }
  std::string text(std::size_t n) const {
    if (!has(n))
      throw std::runtime_error(std::string(fileName_) + " has no line " + std::to_string(n));
    const LineSpan& s = spans_[n - 1];
    return trimmedField(
        std::string_view(reinterpret_cast<const char*>(bytes_.data()) + s.start, s.length));
  }
  // The fallback is for an absent line only; a line that is present but blank gives an empty text.
  std::string textOr(std::size_t n, const std::string& fallback) const {
    return has(n) ? text(n) : fallback;
  }
  // The leading number of the line ("3600.25" reads as 3600, "COM2:" with skipPrefix as 2).
  long long number(std::size_t n, std::string_view skipPrefix = {}) const {
    std::string value = text(n);
    // Compared in upper case, so skipPrefix must be given in upper case. "com2:" loses three
    // characters and leaves "2:", from which 2 is read.
    if (!skipPrefix.empty() && upperField(value).rfind(skipPrefix, 0) == 0)
      value.erase(0, skipPrefix.size());
    long long result = 0;
    // Stops at the first character that is no digit, which drops decimals and a trailing colon. A
    // value too large for long long is an error too and throws like plain text.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc() || end == value.data())
      throw std::runtime_error(std::string(fileName_) + " line " + std::to_string(n) +
                               " is not a number: \"" + text(n) + "\"");
    return result;
  }
  // A line that is present must still be numeric: the fallback does not cover bad text.
  long long numberOr(std::size_t n, long long fallback) const {
    return has(n) ? number(n) : fallback;
  }
  // Does no range check, so n must satisfy has(n). The span is untrimmed, unlike text(n).
  const LineSpan& span(std::size_t n) const { return spans_[n - 1]; }

 private:
  const char* fileName_;
  std::span<const std::uint8_t> bytes_;
  std::vector<LineSpan> spans_;
};

// Out-of-range values are pinned, not wrapped: for an 8-bit T, 300 becomes 255 and -5 becomes 0.
template <class T>
T clamped(long long value) {
  return static_cast<T>(std::clamp<long long>(value, 0, std::numeric_limits<T>::max()));
}

// A remote caller whose speed the BBS does not know (telnet often says 0) still needs a
// non-zero speed: 0 means a local session to the door.
std::uint32_t remoteSpeed(bool remote, std::uint32_t baud) {
  if (!remote) return 0;
  return baud == 0 ? 38400 : baud;
}

DropCaller readDoor32(const Lines& l) {
  DropCaller c;
  c.remote = l.number(1) != 0;
  c.baudRate = clamped<std::uint32_t>(l.number(3));
  c.bbsName = l.text(4);
  c.userName = l.text(6);
  c.handle = l.text(7);
  c.securityLevel = clamped<std::uint16_t>(l.number(8));
  c.minutesLeft = clamped<std::uint16_t>(l.number(9));
  const long long emulation = l.number(10);
  // 0 means neither, 2 means both ANSI and AVATAR, and other values mean ANSI alone.
  c.ansi = emulation != 0;
  c.avatar = emulation == 2;
  // Tells a node number read from the file apart from the fallback of 1.
  c.nodeSaid = l.has(11);
  c.nodeNumber = clamped<std::uint8_t>(l.numberOr(11, 1));
  // The port is not taken from the file: a remote caller gets 1 and a local one 0.
  c.comPort = c.remote ? 1 : 0;
  return c;
}

DropCaller readDoorSys(const Lines& l) {
  DropCaller c;
  c.comPort = clamped<unsigned>(l.number(1, "COM"));
  // Port 0 marks a local session: "COM0:" reads as 0, "COM1:" as 1.
  c.remote = c.comPort != 0;
  c.baudRate = clamped<std::uint32_t>(l.number(2));
  c.nodeNumber = clamped<std::uint8_t>(l.number(4));
  c.userName = l.text(10);
  c.location = l.text(11);
  c.voicePhone = l.text(12);
  c.dataPhone = l.text(13);
  c.securityLevel = clamped<std::uint16_t>(l.number(15));
  c.timesCalled = static_cast<std::int32_t>(l.number(16));
  c.lastCallDate = l.text(17);
  c.minutesLeft = clamped<std::uint16_t>(l.number(19));
  c.ansi = upperField(l.text(20)) == "GR";
  c.screenLength = clamped<std::uint16_t>(l.numberOr(21, 24));
  // These last two lines may be absent. An empty handle is replaced by the user name in
  // readDropFile().
  c.sysopName = l.textOr(35, "");
  c.handle = l.textOr(36, "");
  c.bbsName = "";
  return c;
}

DropCaller readChainTxt(const Lines& l) {
  DropCaller c;
  c.handle = l.text(2);
  c.userName = l.text(3);
  c.screenLength = clamped<std::uint16_t>(l.number(10));
  c.securityLevel = clamped<std::uint16_t>(l.number(11));
  c.ansi = l.number(14) != 0;
  c.remote = l.number(15) != 0;
  // The line holds seconds: "3600.25" reads as 3600 and gives 60 minutes, while 119 seconds give
  // 1.
  c.minutesLeft = clamped<std::uint16_t>(l.number(16) / 60);
  c.baudRate = clamped<std::uint32_t>(l.number(20));
  // A remote caller gets at least port 1, even where the line says 0; for a local one the line is
  // not read at all.
  c.comPort = c.remote ? std::max<unsigned>(clamped<unsigned>(l.number(21)), 1) : 0;
  c.bbsName = l.text(22);
  c.sysopName = l.text(23);
  c.nodeSaid = l.has(32);
  c.nodeNumber = clamped<std::uint8_t>(l.numberOr(32, 1));
  return c;
}

std::string joined(const std::string& first, const std::string& last) {
  // A caller with a single name gets no trailing space, which would otherwise become part of the
  // user name.
  return last.empty() ? first : first + " " + last;
}

DropCaller readDorInfo(const Lines& l) {
  DropCaller c;
  c.bbsName = l.text(1);
  c.sysopName = joined(l.text(2), l.text(3));
  c.comPort = clamped<unsigned>(l.number(4, "COM"));
  c.remote = c.comPort != 0;
  c.baudRate = clamped<std::uint32_t>(l.number(5));
  c.userName = joined(l.text(7), l.text(8));
  c.location = l.text(9);
  const long long graphics = l.number(10);
  c.ansi = graphics != 0;
  c.avatar = graphics == 2;
  c.securityLevel = clamped<std::uint16_t>(l.number(11));
  c.minutesLeft = clamped<std::uint16_t>(l.number(12));
  // This format's reader finds no node number, so nodeNumber keeps its default and is marked as
  // not given.
  c.nodeSaid = false;
  return c;
}

// Replaces the text of line n, keeping its line end and everything else.
void replaceLine(std::vector<std::uint8_t>& bytes, const Lines& lines, std::size_t n,
                 const std::string& text, std::ptrdiff_t& shift) {
  const LineSpan& s = lines.span(n);
  // Spans are offsets into the original bytes, and shift is how far earlier replacements have
  // moved the rest. If level "50" became "100", shift is 1 and a line that began at 40 is now at
  // 41.
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(s.start) + shift;
  const auto end = begin + static_cast<std::ptrdiff_t>(s.length);
  // Erasing makes begin and end invalid, so the insertion uses the iterator that erase returns.
  // Blanks around the old value go with it.
  const auto at = bytes.erase(begin, end);
  bytes.insert(at, text.begin(), text.end());
  shift += static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(s.length);
}

// Seconds written as the line had them: a whole number, or with as many decimals as before.
std::string secondsLike(const std::string& before, long long seconds) {
  const std::size_t point = before.find('.');
  if (point == std::string::npos) return std::to_string(seconds);
  // "3600.25" has 7 characters and its point at 3600's end, index 4, so 7 - 4 - 1 = 2 decimals,
  // and 1800 seconds become "1800.00".
  const int decimals = static_cast<int>(before.size() - point - 1);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(seconds));
  return text;
}

}  // namespace

const char* fileNameOf(DropFormat format) {
  switch (format) {
    case DropFormat::door32:
      return "DOOR32.SYS";
    case DropFormat::doorSys:
      return "DOOR.SYS";
    case DropFormat::chainTxt:
      return "CHAIN.TXT";
    case DropFormat::dorInfo:
      return "DORINFO1.DEF";
  }
  return "";
}

// The whole last component must match, in either case: "door.sys" is found behind any directory,
// while "DORINFO2.DEF" gives nullopt.
std::optional<DropFormat> dropFormatForFile(std::string_view fileName) {
  const std::string name = upperField(lastComponent(fileName));
  if (name == "DOOR32.SYS") return DropFormat::door32;
  if (name == "DOOR.SYS") return DropFormat::doorSys;
  if (name == "CHAIN.TXT") return DropFormat::chainTxt;
  if (name == "DORINFO1.DEF") return DropFormat::dorInfo;
  return std::nullopt;
}

DropCaller readDropFile(DropFormat format, std::span<const std::uint8_t> bytes, CallerLink link) {
  const Lines lines(fileNameOf(format), bytes);
  DropCaller caller;
  switch (format) {
    case DropFormat::door32:
      caller = readDoor32(lines);
      break;
    case DropFormat::doorSys:
      caller = readDoorSys(lines);
      break;
    case DropFormat::chainTxt:
      caller = readChainTxt(lines);
      break;
    case DropFormat::dorInfo:
      caller = readDorInfo(lines);
      break;
  }
  // The caller's link outranks a file that says local. Each reader gives a local caller port 0, so
  // the port becomes 1 here. This has to come before remoteSpeed(), which would otherwise set the
  // speed to 0.
  if (link == CallerLink::given && !caller.remote) {
    caller.remote = true;
    caller.comPort = std::max(caller.comPort, 1u);
  }
  caller.baudRate = remoteSpeed(caller.remote, caller.baudRate);
  // The gauge and the BBS's lists show the handle; a caller without an alias goes by name.
  if (caller.handle.empty()) caller.handle = caller.userName;
  return caller;
}

// Fills the record from the parsed caller; fields not set here keep the record's initial values.
// Port, node number, BBS name and sysop name are not passed on, so whoever needs them must take
// them from the DropCaller.
ExitInfoRecord exitInfoOf(const DropCaller& c) {
  ExitInfoRecord r;
  // The field has 16 bits: 115200 is stored as 65535, where a plain cast would give 49664. A
  // non-zero speed thus stays non-zero.
  r.baudRate() = clamped<std::uint16_t>(c.baudRate);
  r.userName() = Text(c.userName);
  r.handle() = Text(c.handle);
  r.location() = Text(c.location);
  r.dataPhone() = Text(c.dataPhone);
  r.voicePhone() = Text(c.voicePhone);
  r.lastCallDate() = Text(c.lastCallDate);
  r.timesCalled() = c.timesCalled;
  // Bit 1: accepts screen clearing; bit 3: ANSI. Attributes 2 bit 1: AVATAR.
  r.attributes1() = static_cast<std::uint8_t>(0x02 | (c.ansi ? 0x08 : 0));
  r.attributes2() = static_cast<std::uint8_t>(c.avatar ? 0x02 : 0);
  r.securityLevel() = c.securityLevel;
  r.screenLength() = c.screenLength;
  r.languageNumber() = 1;
  r.dateFormat() = 1;
  r.minutesLeft() = c.minutesLeft;
  r.errorFreeConnect() = static_cast<std::uint8_t>(c.remote ? 1 : 0);
  r.statusPage() = 1;
  return r;
}

std::vector<std::uint8_t> carryBack(DropFormat format, std::span<const std::uint8_t> bytes,
                                    std::uint16_t minutesLeft, std::uint16_t securityLevel) {
  // Built on the input bytes and not on out, so its spans stay valid while out grows or shrinks.
  const Lines lines(fileNameOf(format), bytes);
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  std::ptrdiff_t shift = 0;
  const std::string minutes = std::to_string(minutesLeft);
  const std::string level = std::to_string(securityLevel);
  const long long seconds = 60LL * minutesLeft;
  // Lines in ascending order, so that `shift` stays right.
  switch (format) {
    case DropFormat::door32:
      replaceLine(out, lines, 8, level, shift);
      replaceLine(out, lines, 9, minutes, shift);
      break;
    case DropFormat::doorSys:
      replaceLine(out, lines, 15, level, shift);
      // The time is held twice, in seconds here and in minutes on the next line; both are written
      // so that they agree.
      replaceLine(out, lines, 18, secondsLike(lines.text(18), seconds), shift);
      replaceLine(out, lines, 19, minutes, shift);
      break;
    case DropFormat::chainTxt:
      replaceLine(out, lines, 11, level, shift);
      // Only seconds are kept in this format, so 45 minutes go back as 2700, with the decimals the
      // line had.
      replaceLine(out, lines, 16, secondsLike(lines.text(16), seconds), shift);
      break;
    case DropFormat::dorInfo:
      replaceLine(out, lines, 11, level, shift);
      replaceLine(out, lines, 12, minutes, shift);
      break;
  }
  // Bytes outside the replaced lines come back as they were, including what follows an end-of-file
  // mark.
  return out;
}

std::vector<std::string> dropFileLines(std::span<const std::uint8_t> bytes) {
  // The name serves only error messages, and the loop stays within count(), so text() does not
  // throw here.
  const Lines lines("", bytes);
  std::vector<std::string> texts;
  for (std::size_t n = 1; n <= lines.count(); ++n) texts.push_back(lines.text(n));
  return texts;
}

std::string trimmedField(std::string_view text) {
  // The cast matters for bytes above 127: std::isspace is undefined for a negative char.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string upperField(std::string_view text) {
  std::string result(text);
  // Each character maps to one character, so the length is kept; number() relies on that when it
  // erases a prefix from the text it did not convert.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace kivo
