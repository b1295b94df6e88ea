/*
 * Turns one caller's data into the node files of a door and, for reading by eye, prints a
 * line-based drop file with a meaning beside each value. nodeFilesFromDrop drives the first path:
 * it makes the exit record, the DORINFO1.DEF text and the patched USERON.BBS here, and takes
 * CONFIG.RA, MODEM.RA and the language files out of a node made by buildNode. buildNode in turn
 * relies on dorInfoOf, so both routes to DORINFO1.DEF share one layout. For printing, lineFileFor
 * picks the LineFile that dumpLines needs to choose its table of names. Results are handed back as
 * bytes or text.
 */
#include "nodefiles/drop_files.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "session/exit_info_record.h"
#include "session/ra_records.h"

namespace kivo::nodefiles {
namespace {

// Ends with CR LF even when the line is empty. An empty field must still take its line, because
// the values of DORINFO1.DEF are told apart by their line position alone.
void appendLine(std::vector<std::uint8_t>& out, std::string_view line) {
  out.insert(out.end(), line.begin(), line.end());
  out.push_back('\r');
  out.push_back('\n');
}

// Splits at the first blank only, so "Mary Ann Smith" gives "Mary" and "Ann Smith". A name of one
// word gets an empty last name, which dorInfoOf still writes as a line.
std::pair<std::string, std::string> firstAndLast(const std::string& name) {
  const std::size_t blank = name.find(' ');
  if (blank == std::string::npos) return {name, ""};
  return {name.substr(0, blank), trimmedField(std::string_view(name).substr(blank + 1))};
}

// Puts the caller on the record of its line in a copy of the existing USERON.BBS bytes; the vector
// comes by value, so the one in NodeFromDrop stays as it was. Record i belongs to line i + 1. A
// longer file keeps its length and the records after the caller's.
std::vector<std::uint8_t> userOnOf(const DropCaller& c, std::vector<std::uint8_t> records) {
  const std::size_t line = std::max<std::uint8_t>(c.nodeNumber, 1);
  const std::size_t needed = line * UserOnRecord::size;
  // Records up to the caller's line; a partial last record is completed with zeros.
  if (records.size() < needed) {
    const std::size_t whole = records.size() / UserOnRecord::size;
    records.resize(std::max(needed, whole * UserOnRecord::size), 0);
    for (std::size_t i = whole; i < line; ++i) {
      UserOnRecord idle;
      // Idle records carry their line number too, so a gap before the caller's line still reads as
      // numbered lines.
      idle.line() = static_cast<std::uint8_t>(i + 1);
      std::copy(idle.bytes.begin(), idle.bytes.end(),
                records.begin() + static_cast<std::ptrdiff_t>(i * UserOnRecord::size));
    }
  }
  // Starts from the bytes already on that line, so the fields not set below keep their earlier
  // values.
  UserOnRecord r;
  // Taken only after the resize above, which may move the vector's storage and leave an earlier
  // iterator dangling.
  const auto at = records.begin() + static_cast<std::ptrdiff_t>((line - 1) * UserOnRecord::size);
  std::copy_n(at, UserOnRecord::size, r.bytes.begin());
  r.name() = Text(c.userName);
  r.alias() = Text(c.handle);
  r.city() = Text(c.location);
  r.line() = static_cast<std::uint8_t>(line);
  std::copy(r.bytes.begin(), r.bytes.end(), at);
  return records;
}

using LineNames = std::vector<const char*>;

// Entry n - 1 of a table names line n of the file, so a name added or dropped in the middle shifts
// the meaning of every later line. The tables are static, which keeps the returned reference valid
// after the call.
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
  // These 13 names follow the order of the appendLine calls in dorInfoOf; a change to one list
  // needs the same change in the other.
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
  // Reached only by a value outside the enumerators; it gives the function a result on every path.
  return dorInfo;
}

}  // namespace

// Writes 13 lines in fixed order. Names go out in upper case and split in two, while the BBS name
// and location are written as they come.
std::vector<std::uint8_t> dorInfoOf(const DropCaller& c) {
  const auto [first, last] = firstAndLast(c.userName);
  // With no sysop name the pair is "SYSOP" and an empty last name, so both sysop lines are still
  // there.
  const auto [sysopFirst, sysopLast] = firstAndLast(c.sysopName.empty() ? "SYSOP" : c.sysopName);
  std::vector<std::uint8_t> out;
  appendLine(out, c.bbsName.empty() ? "BBS" : c.bbsName);
  appendLine(out, upperField(sysopFirst));
  appendLine(out, upperField(sysopLast));
  appendLine(out, "COM" + std::to_string(c.comPort));
  appendLine(out, std::to_string(c.baudRate) + " BAUD,N,8,1");
  appendLine(out, "0");
  appendLine(out, upperField(first));
  appendLine(out, upperField(last));
  appendLine(out, c.location);
  // AVATAR is tested first: a caller with both flags gets "2", one with only ANSI gets "1".
  appendLine(out, c.avatar ? "2" : c.ansi ? "1" : "0");
  appendLine(out, std::to_string(c.securityLevel));
  appendLine(out, std::to_string(c.minutesLeft));
  appendLine(out, "-1");
  return out;
}

// The exit record, DORINFO1.DEF and USERON.BBS are made on every call; the rest depends on the
// flags in node. MODEM.RA is handled inside the writeConfig branch, so writeModem has no effect
// when writeConfig is false.
NodeFiles nodeFilesFromDrop(const DropCaller& caller, const NodeFromDrop& node) {
  NodeFiles files;
  const ExitInfoRecord exitInfo = exitInfoOf(caller);
  files["EXITINFO.BBS"].assign(exitInfo.bytes.begin(), exitInfo.bytes.end());
  files["DORINFO1.DEF"] = dorInfoOf(caller);
  files["USERON.BBS"] = userOnOf(caller, node.existingUserOn);
  if (node.writeConfig) {
    // Everything except CONFIG.RA and MODEM.RA is switched off, since the caller's own files are
    // already in place and buildNode would fill its versions with sample data. includeConfig is
    // left at its default and must be on there: the at() call for CONFIG.RA throws when the file
    // is absent.
    NodeOptions options;
    options.systemPath = node.systemPath;
    options.nodeNumber = caller.nodeNumber;
    options.includeExitInfo = options.includeDorInfo = options.includeLanguage = false;
    options.includeUserOn = options.includeLimits = options.includeLevelList = false;
    options.includeModem = node.writeModem;
    // Goes into MODEM.RA through buildModem; a local caller gets an empty suffix.
    options.connectSuffix = caller.remote ? "/ARQ" : "";
    NodeFiles system = buildNode(options);
    files["CONFIG.RA"] = system.at("CONFIG.RA");
    if (node.writeModem) files["MODEM.RA"] = system.at("MODEM.RA");
  }
  if (node.writeLanguage) {
    // Builds a complete default node just to take two files from it, so the language files are the
    // same as those of a sample node. This needs includeLanguage to be on by default, or at()
    // throws.
    NodeFiles language = buildNode(NodeOptions{});
    files["LANGUAGE.RA"] = language.at("LANGUAGE.RA");
    files["ENGLISH.RAL"] = language.at("ENGLISH.RAL");
  }
  return files;
}

// Gives no value both for a name that is no drop file and for a drop format without a table of
// line names, so a result can go straight to dumpLines.
std::optional<LineFile> lineFileFor(std::string_view fileName) {
  if (const auto drop = dropFormatForFile(fileName)) {
    switch (*drop) {
      case DropFormat::door32:
        return LineFile::door32;
      case DropFormat::doorSys:
        return LineFile::doorSys;
      case DropFormat::chainTxt:
        return LineFile::chainTxt;
      case DropFormat::dorInfo:
        return LineFile::dorInfo;
    }
  }
  return std::nullopt;
}

// Prints lines in file order, for example: line  1  BBS name = "KIVO SAMPLE BBS". Values are
// copied unescaped, so a quote or control byte inside one appears as it is.
std::string dumpLines(LineFile file, std::span<const std::uint8_t> bytes) {
  const std::vector<std::string> lines = dropFileLines(bytes);
  const LineNames& names = namesOf(file);
  std::string out;
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    out += std::string(n < 10 ? "line  " : "line ") + std::to_string(n) + "  ";
    // A file may have more lines than its table; the bounds test keeps names[n - 1] inside the
    // table and the surplus lines are still shown.
    out += n <= names.size() ? names[n - 1] : "(not used)";
    out += " = \"" + lines[n - 1] + "\"\n";
  }
  return out;
}

}  // namespace kivo::nodefiles
