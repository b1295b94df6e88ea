#include "nodefiles/drop_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "session/exit_info_record.h"
#include "session/ra_records.h"

namespace kivo::nodefiles {
namespace {

// A line of a text file: where its text starts, how long it is, and where the next one starts
// (after its CR LF, LF or CR).
struct LineSpan {
  std::size_t start = 0;
  std::size_t length = 0;
};

std::vector<LineSpan> lineSpans(std::span<const std::uint8_t> bytes) {
  std::vector<LineSpan> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A Ctrl-Z ends a DOS text file.
    if (bytes[i] == 0x1A) break;
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back({start, i - start});
      i += (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (i > start) lines.push_back({start, i - start});
  return lines;
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string_view lastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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
    return trimmed(
        std::string_view(reinterpret_cast<const char*>(bytes_.data()) + s.start, s.length));
  }
  std::string textOr(std::size_t n, const std::string& fallback) const {
    return has(n) ? text(n) : fallback;
  }
  // The leading number of the line ("3600.25" reads as 3600, "COM2:" with skipPrefix as 2).
  long long number(std::size_t n, std::string_view skipPrefix = {}) const {
    std::string value = text(n);
    if (!skipPrefix.empty() && upper(value).rfind(skipPrefix, 0) == 0)
      value.erase(0, skipPrefix.size());
    long long result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc() || end == value.data())
      throw std::runtime_error(std::string(fileName_) + " line " + std::to_string(n) +
                               " is not a number: \"" + text(n) + "\"");
    return result;
  }
  long long numberOr(std::size_t n, long long fallback) const {
    return has(n) ? number(n) : fallback;
  }
  const LineSpan& span(std::size_t n) const { return spans_[n - 1]; }

 private:
  const char* fileName_;
  std::span<const std::uint8_t> bytes_;
  std::vector<LineSpan> spans_;
};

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

const char* fileNameOf(DropFormat format) {
  switch (format) {
    case DropFormat::door32:
      return "DOOR32.SYS";
    case DropFormat::doorSys:
      return "DOOR.SYS";
    case DropFormat::chainTxt:
      return "CHAIN.TXT";
  }
  return "";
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
  c.ansi = emulation != 0;
  c.avatar = emulation == 2;
  c.nodeNumber = clamped<std::uint8_t>(l.numberOr(11, 1));
  c.comPort = c.remote ? 1 : 0;
  return c;
}

DropCaller readDoorSys(const Lines& l) {
  DropCaller c;
  c.comPort = clamped<unsigned>(l.number(1, "COM"));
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
  c.ansi = upper(l.text(20)) == "GR";
  c.screenLength = clamped<std::uint16_t>(l.numberOr(21, 24));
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
  c.minutesLeft = clamped<std::uint16_t>(l.number(16) / 60);
  c.baudRate = clamped<std::uint32_t>(l.number(20));
  c.comPort = c.remote ? std::max<unsigned>(clamped<unsigned>(l.number(21)), 1) : 0;
  c.bbsName = l.text(22);
  c.sysopName = l.text(23);
  c.nodeNumber = clamped<std::uint8_t>(l.numberOr(32, 1));
  return c;
}

void appendLine(std::vector<std::uint8_t>& out, std::string_view line) {
  out.insert(out.end(), line.begin(), line.end());
  out.push_back('\r');
  out.push_back('\n');
}

std::pair<std::string, std::string> firstAndLast(const std::string& name) {
  const std::size_t blank = name.find(' ');
  if (blank == std::string::npos) return {name, ""};
  return {name.substr(0, blank), trimmed(std::string_view(name).substr(blank + 1))};
}

ExitInfoRecord exitInfoOf(const DropCaller& c) {
  ExitInfoRecord r;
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

std::vector<std::uint8_t> userOnOf(const DropCaller& c, std::vector<std::uint8_t> records) {
  const std::size_t line = std::max<std::uint8_t>(c.nodeNumber, 1);
  const std::size_t needed = line * UserOnRecord::size;
  // Records up to the caller's line; a partial last record is completed with zeros.
  if (records.size() < needed) {
    const std::size_t whole = records.size() / UserOnRecord::size;
    records.resize(std::max(needed, whole * UserOnRecord::size), 0);
    for (std::size_t i = whole; i < line; ++i) {
      UserOnRecord idle;
      idle.line() = static_cast<std::uint8_t>(i + 1);
      std::copy(idle.bytes.begin(), idle.bytes.end(),
                records.begin() + static_cast<std::ptrdiff_t>(i * UserOnRecord::size));
    }
  }
  UserOnRecord r;
  const auto at = records.begin() + static_cast<std::ptrdiff_t>((line - 1) * UserOnRecord::size);
  std::copy_n(at, UserOnRecord::size, r.bytes.begin());
  r.name() = Text(c.userName);
  r.alias() = Text(c.handle);
  r.city() = Text(c.location);
  r.line() = static_cast<std::uint8_t>(line);
  std::copy(r.bytes.begin(), r.bytes.end(), at);
  return records;
}

// Replaces the text of line n, keeping its line end and everything else.
void replaceLine(std::vector<std::uint8_t>& bytes, const Lines& lines, std::size_t n,
                 const std::string& text, std::ptrdiff_t& shift) {
  const LineSpan& s = lines.span(n);
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(s.start) + shift;
  const auto end = begin + static_cast<std::ptrdiff_t>(s.length);
  const auto at = bytes.erase(begin, end);
  bytes.insert(at, text.begin(), text.end());
  shift += static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(s.length);
}

// Seconds written as the line had them: a whole number, or with as many decimals as before.
std::string secondsLike(const std::string& before, long long seconds) {
  const std::size_t point = before.find('.');
  if (point == std::string::npos) return std::to_string(seconds);
  const int decimals = static_cast<int>(before.size() - point - 1);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(seconds));
  return text;
}

using LineNames = std::vector<const char*>;

const LineNames& namesOf(LineFile file) {
  static const LineNames door32 = {"comm type (0 local, 1 serial, 2 telnet)",
                                   "comm or socket handle",
                                   "baud rate",
                                   "BBS software",
                                   "user record number",
                                   "real name",
                                   "alias",
                                   "security level",
                                   "minutes left",
                                   "emulation (0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 max)",
                                   "node number"};
  static const LineNames doorSys = {"COM port (COM0: local)",
                                    "baud rate",
                                    "data bits",
                                    "node number",
                                    "locked DTE rate",
                                    "screen display",
                                    "printer",
                                    "page bell",
                                    "caller alarm",
                                    "user name",
                                    "calling from",
                                    "home phone",
                                    "data phone",
                                    "password",
                                    "security level",
                                    "times on",
                                    "last call date",
                                    "seconds left",
                                    "minutes left",
                                    "graphics (GR ANSI, NG none, 7E 7-bit)",
                                    "screen length",
                                    "expert mode",
                                    "conferences",
                                    "conference of the door",
                                    "expiration date",
                                    "user record number",
                                    "default protocol",
                                    "uploads",
                                    "downloads",
                                    "kilobytes downloaded today",
                                    "daily kilobyte limit",
                                    "birth date",
                                    "user file path",
                                    "gen path",
                                    "sysop name",
                                    "alias",
                                    "event time",
                                    "error-correcting connection",
                                    "ANSI caller in NG mode",
                                    "record locking",
                                    "default colour",
                                    "time credits",
                                    "last new-files scan",
                                    "time of this call",
                                    "time of last call",
                                    "daily file limit",
                                    "files downloaded today",
                                    "kilobytes uploaded",
                                    "kilobytes downloaded",
                                    "comment",
                                    "doors opened",
                                    "messages left"};
  static const LineNames chainTxt = {"user number",
                                     "alias",
                                     "real name",
                                     "callsign",
                                     "age",
                                     "sex",
                                     "gold",
                                     "last logon date",
                                     "screen columns",
                                     "screen lines",
                                     "security level",
                                     "co-sysop",
                                     "sysop",
                                     "ANSI (1/0)",
                                     "remote (1/0)",
                                     "seconds left",
                                     "gfiles directory",
                                     "data directory",
                                     "log file",
                                     "baud rate",
                                     "COM port",
                                     "system name",
                                     "sysop name",
                                     "logon time (seconds after midnight)",
                                     "seconds on",
                                     "kilobytes uploaded",
                                     "files uploaded",
                                     "kilobytes downloaded",
                                     "files downloaded",
                                     "parity",
                                     "port speed",
                                     "node number"};
  static const LineNames dorInfo = {"BBS name",          "sysop first name",
                                    "sysop last name",   "COM port (COM0 local)",
                                    "speed and parity",  "network",
                                    "caller first name", "caller last name",
                                    "location",          "graphics (0 none, 1 ANSI, 2 AVATAR)",
                                    "security level",    "minutes left",
                                    "FOSSIL (-1 yes)"};
  switch (file) {
    case LineFile::door32:
      return door32;
    case LineFile::doorSys:
      return doorSys;
    case LineFile::chainTxt:
      return chainTxt;
    case LineFile::dorInfo:
      return dorInfo;
  }
  return dorInfo;
}

}  // namespace

std::vector<std::uint8_t> dorInfoOf(const DropCaller& c) {
  const auto [first, last] = firstAndLast(c.userName);
  const auto [sysopFirst, sysopLast] = firstAndLast(c.sysopName.empty() ? "SYSOP" : c.sysopName);
  std::vector<std::uint8_t> out;
  appendLine(out, c.bbsName.empty() ? "BBS" : c.bbsName);
  appendLine(out, upper(sysopFirst));
  appendLine(out, upper(sysopLast));
  appendLine(out, "COM" + std::to_string(c.comPort));
  appendLine(out, std::to_string(c.baudRate) + " BAUD,N,8,1");
  appendLine(out, "0");
  appendLine(out, upper(first));
  appendLine(out, upper(last));
  appendLine(out, c.location);
  appendLine(out, c.avatar ? "2" : c.ansi ? "1" : "0");
  appendLine(out, std::to_string(c.securityLevel));
  appendLine(out, std::to_string(c.minutesLeft));
  appendLine(out, "-1");
  return out;
}

std::optional<DropFormat> dropFormatForFile(std::string_view fileName) {
  const std::string name = upper(lastComponent(fileName));
  if (name == "DOOR32.SYS") return DropFormat::door32;
  if (name == "DOOR.SYS") return DropFormat::doorSys;
  if (name == "CHAIN.TXT") return DropFormat::chainTxt;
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
  }
  if (link == CallerLink::given && !caller.remote) {
    caller.remote = true;
    caller.comPort = std::max(caller.comPort, 1u);
  }
  caller.baudRate = remoteSpeed(caller.remote, caller.baudRate);
  // The gauge and the BBS's lists show the handle; a caller without an alias goes by name.
  if (caller.handle.empty()) caller.handle = caller.userName;
  return caller;
}

NodeFiles nodeFilesFromDrop(const DropCaller& caller, const NodeFromDrop& node) {
  NodeFiles files;
  const ExitInfoRecord exitInfo = exitInfoOf(caller);
  files["EXITINFO.BBS"].assign(exitInfo.bytes.begin(), exitInfo.bytes.end());
  files["DORINFO1.DEF"] = dorInfoOf(caller);
  files["USERON.BBS"] = userOnOf(caller, node.existingUserOn);
  if (node.writeConfig) {
    NodeOptions options;
    options.systemPath = node.systemPath;
    options.nodeNumber = caller.nodeNumber;
    options.includeExitInfo = options.includeDorInfo = options.includeLanguage = false;
    options.includeUserOn = options.includeLimits = options.includeLevelList = false;
    options.includeModem = node.writeModem;
    options.connectSuffix = caller.remote ? "/ARQ" : "";
    NodeFiles system = buildNode(options);
    files["CONFIG.RA"] = system.at("CONFIG.RA");
    if (node.writeModem) files["MODEM.RA"] = system.at("MODEM.RA");
  }
  if (node.writeLanguage) {
    NodeFiles language = buildNode(NodeOptions{});
    files["LANGUAGE.RA"] = language.at("LANGUAGE.RA");
    files["ENGLISH.RAL"] = language.at("ENGLISH.RAL");
  }
  return files;
}

std::vector<std::uint8_t> carryBack(DropFormat format, std::span<const std::uint8_t> bytes,
                                    std::uint16_t minutesLeft, std::uint16_t securityLevel) {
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
      replaceLine(out, lines, 18, secondsLike(lines.text(18), seconds), shift);
      replaceLine(out, lines, 19, minutes, shift);
      break;
    case DropFormat::chainTxt:
      replaceLine(out, lines, 11, level, shift);
      replaceLine(out, lines, 16, secondsLike(lines.text(16), seconds), shift);
      break;
  }
  return out;
}

std::optional<LineFile> lineFileFor(std::string_view fileName) {
  if (const auto drop = dropFormatForFile(fileName)) {
    switch (*drop) {
      case DropFormat::door32:
        return LineFile::door32;
      case DropFormat::doorSys:
        return LineFile::doorSys;
      case DropFormat::chainTxt:
        return LineFile::chainTxt;
    }
  }
  if (upper(lastComponent(fileName)) == "DORINFO1.DEF") return LineFile::dorInfo;
  return std::nullopt;
}

std::string dumpLines(LineFile file, std::span<const std::uint8_t> bytes) {
  const Lines lines("", bytes);
  const LineNames& names = namesOf(file);
  std::string out;
  for (std::size_t n = 1; n <= lines.count(); ++n) {
    out += std::string(n < 10 ? "line  " : "line ") + std::to_string(n) + "  ";
    out += n <= names.size() ? names[n - 1] : "(not used)";
    out += " = \"" + lines.text(n) + "\"\n";
  }
  return out;
}

}  // namespace kivo::nodefiles
