/*
 * Makes the bytes of a sample door node from a NodeOptions and writes such a set to disk.
 * buildNode calls one builder for each file switched on and collects the results under their DOS
 * names; writeNode then stores whatever set it is given, including one from nodeFilesFromDrop. The
 * builders share no state except the options, so the caller's name, line and level agree across
 * the files. defaultLimits supplies limit levels, and limitForCaller derives from such a list the
 * value that goes into the exit record.
 */
#include "nodefiles/node_builder.h"

#include "nodefiles/language_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "nodefiles/drop_files.h"
#include "session/exit_info_record.h"
#include "session/ra_records.h"

namespace kivo::nodefiles {
namespace {

// Position i here belongs to speedValues[i] of a limit level, so the order must not change on its
// own and speedValues needs at least ten places.
constexpr std::array<std::uint16_t, 10> kListedSpeeds = {300,  1200,  2400,  4800,  7200,
                                                         9600, 12000, 14400, 16800, 19200};

// Copies the record into a vector, so a temporary such as the result of buildExitInfo may be
// passed directly.
template <std::size_t N>
std::vector<std::uint8_t> bytesOf(const ByteImage<N>& image) {
  return {image.bytes.begin(), image.bytes.end()};
}

// The CR LF goes out for an empty line too; the unused entries of sampleLevelList depend on that
// to keep their line count.
void appendLine(std::vector<std::uint8_t>& out, std::string_view line) {
  out.insert(out.end(), line.begin(), line.end());
  out.push_back('\r');
  out.push_back('\n');
}

// Joins a DOS directory and a file name with exactly one backslash between them.
std::string dosJoin(const std::string& directory, std::string_view name) {
  // An empty directory gives the bare name: a leading backslash would turn a relative path into
  // one from the root of the drive.
  if (directory.empty()) return std::string(name);
  std::string result = directory;
  if (result.back() != '\\') result += '\\';
  result += name;
  return result;
}

// Fields that matter to a test of the door come from the options; the rest are fixed sample
// values, so equal options give equal bytes.
ExitInfoRecord buildExitInfo(const NodeOptions& o) {
  ExitInfoRecord r;
  r.baudRate() = o.baudRate;
  r.totalCalls() = 1234;
  r.lastCaller() = Text("Jane Smith");
  r.userName() = Text(o.userName);
  r.location() = Text(o.location);
  r.infoLine1() = Text("Likes doors");
  r.handle() = Text(o.handle);
  r.comment() = Text("Sample caller");
  r.dataPhone() = Text("555-0100");
  r.voicePhone() = Text("555-0199");
  r.lastCallTime() = Text("21:30");
  r.lastCallDate() = Text("03-14-94");
  // Bit 1: accepts screen clearing; bit 3: ANSI. Attributes 2 bit 1: AVATAR.
  r.attributes1() = static_cast<std::uint8_t>(0x02 | (o.ansi ? 0x08 : 0));
  // The two flags are independent: with ANSI and AVATAR both on, the first attribute byte is 0x0A
  // and this one 0x02.
  r.attributes2() = static_cast<std::uint8_t>(o.avatar ? 0x02 : 0);
  r.flagsA() = 0x81;
  r.netmailCredit() = 100;
  r.messagesPosted() = 12;
  r.securityLevel() = o.securityLevel;
  r.highRead() = 40;
  r.timesCalled() = 27;
  r.uploads() = 3;
  r.downloads() = 9;
  r.uploadK() = 312;
  r.downloadK() = 1480;
  r.minutesUsedToday() = o.minutesUsedToday;
  r.screenLength() = o.screenLength;
  r.groupNumber() = 1;
  r.firstCallDate() = Text("01-02-93");
  r.birthDate() = Text("07-04-70");
  r.languageNumber() = o.languageNumber;
  r.dateFormat() = o.dateFormat;
  r.fileGroup() = 1;
  r.gender() = 1;
  r.messageGroup() = 1;
  r.minutesLeft() = o.minutesLeft;
  // Uses the same limits, level and speed as the rest of the node, so this field agrees with the
  // LIMITS.RA that buildLimits writes from the same options.
  r.limitForBaud() = limitForCaller(o.limits, o.securityLevel, o.baudRate);
  r.exitTime() = Text("21:45");
  // Speed 0 stands for a local caller, as in limitForCaller, and has no connection to mark as
  // error-free.
  r.errorFreeConnect() = static_cast<std::uint8_t>(o.baudRate != 0 ? 1 : 0);
  r.statusPage() = 1;
  return r;
}

// Fills exactly the DropCaller fields that dorInfoOf reads. A field newly used there has to be set
// here as well, or the sample file shows its default.
std::vector<std::uint8_t> buildDorInfo(const NodeOptions& o) {
  DropCaller caller;
  caller.bbsName = "KIVO SAMPLE BBS";
  caller.sysopName = "SAM SYSOP";
  caller.comPort = o.comPort;
  caller.baudRate = o.baudRate;
  caller.userName = o.userName;
  caller.location = o.location;
  caller.ansi = o.ansi;
  caller.avatar = o.avatar;
  caller.securityLevel = o.securityLevel;
  caller.minutesLeft = o.minutesLeft;
  return dorInfoOf(caller);
}

RaConfigImage buildConfig(const NodeOptions& o) {
  RaConfigImage c;
  c.configVersion() = o.configVersion;
  // Days count from 0 but the function keys below count from 1, hence the n - 1 on the options
  // side only.
  for (std::size_t day = 0; day < RaConfigImage::weekdays; ++day) {
    c.pagingStart(day) = Text(o.pagingStart[day]);
    c.pagingEnd(day) = Text(o.pagingEnd[day]);
  }
  for (std::size_t n = 1; n <= o.sysopFunctionKeys.size(); ++n)
    c.sysopFunctionKeys(n) = Text(o.sysopFunctionKeys[n - 1]);
  c.shellOption() = static_cast<std::uint8_t>(o.shellThroughHook ? 1 : 0);
  c.textFilesDir() = Text(dosJoin(o.systemPath, "TXT\\"));
  c.messageBaseDir() = Text(dosJoin(o.systemPath, "MSGBASE\\"));
  c.systemPath() = Text(o.systemPath);
  // Only an absent logPath falls back to RA.LOG in the system directory; one that is set but empty
  // is stored as empty.
  c.logPath() = Text(o.logPath ? *o.logPath : dosJoin(o.systemPath, "RA.LOG"));
  c.statusForeground() = 0;
  c.statusBackground() = 7;
  c.chatMarkForeground() = 15;
  c.chatMarkBackground() = 4;
  c.perNodeFiles() = static_cast<std::uint8_t>(o.perNodeFiles ? 1 : 0);
  c.compactLog() = static_cast<std::uint8_t>(o.compactLog ? 1 : 0);
  c.activityDir() = Text(o.activityDir);
  return c;
}

ModemConfigImage buildModem(const NodeOptions& o) {
  ModemConfigImage m;
  m.connectSuffix() = Text(o.connectSuffix);
  return m;
}

// Writes records in the order of the list. That order matters only for equal levels, where
// limitForCaller takes the first.
std::vector<std::uint8_t> buildLimits(const NodeOptions& o) {
  std::vector<std::uint8_t> out;
  for (const LimitLevel& limit : o.limits) {
    LimitsRecord r;
    r.securityLimit() = limit.level;
    r.dailyMinutes() = limit.dailyMinutes;
    // Runs over the record's places, so speedValues of a LimitLevel must have at least speedCount
    // entries.
    for (std::size_t i = 0; i < LimitsRecord::speedCount; ++i)
      r.speedValues(i) = limit.speedValues[i];
    r.localValue() = limit.localValue;
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  return out;
}

UserOnRecord userOn(std::string_view name, std::string_view alias, std::string_view city,
                    std::uint8_t line) {
  UserOnRecord r;
  r.name() = Text(name);
  r.alias() = Text(alias);
  r.line() = line;
  r.city() = Text(city);
  return r;
}

// One record per line, record i for line i + 1: the caller on its node, another caller on
// line 1 or 2, idle lines in between.
std::vector<std::uint8_t> buildUserOn(const NodeOptions& o) {
  const std::uint8_t callerLine = std::max<std::uint8_t>(o.nodeNumber, 1);
  const std::uint8_t otherLine = callerLine == 1 ? 2 : 1;
  const std::size_t lines = std::max(callerLine, otherLine);
  std::vector<std::uint8_t> out;
  for (std::size_t line = 1; line <= lines; ++line) {
    UserOnRecord r;
    if (line == callerLine) {
      r = userOn(o.userName, o.handle, o.location, callerLine);
    } else if (line == otherLine) {
      r = userOn("Jane Smith", "Janie", "Shelbyville", otherLine);
    } else {
      r.line() = static_cast<std::uint8_t>(line);
    }
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  return out;
}

}  // namespace

// Four levels in rising order whose values grow with factor, so a wrong level or speed shows up as
// a different number. Level 50 has factor 2: its speed values are 20, 40, 60 and so on, and its
// local value is 1000.
std::vector<LimitLevel> defaultLimits() {
  std::vector<LimitLevel> limits;
  const std::array<std::pair<std::uint16_t, std::uint16_t>, 4> levels = {
      {{10, 30}, {50, 60}, {100, 90}, {200, 120}}};
  std::uint16_t factor = 1;
  for (const auto& [level, daily] : levels) {
    LimitLevel limit;
    limit.level = level;
    limit.dailyMinutes = daily;
    for (std::size_t i = 0; i < limit.speedValues.size(); ++i)
      limit.speedValues[i] = static_cast<std::uint16_t>(factor * 10 * (i + 1));
    limit.localValue = static_cast<std::uint16_t>(factor * 500);
    limits.push_back(limit);
    ++factor;
  }
  return limits;
}

// With the default limits, level 75 uses the record for level 50. At 9600, the sixth listed speed,
// the result is 2 * 10 * 6 = 120; with baudRate 0 it is the local value 1000. The list need not be
// sorted.
std::uint16_t limitForCaller(const std::vector<LimitLevel>& limits, std::uint16_t level,
                             std::uint16_t baudRate) {
  // The highest record level not above the caller's; the first of equal levels; never level 0.
  const LimitLevel* best = nullptr;
  for (const LimitLevel& limit : limits) {
    const std::uint16_t bestLevel = best ? best->level : 0;
    if (limit.level > bestLevel && limit.level <= level) best = &limit;
  }
  // No record is low enough for this caller, for example level 5 with the default limits, whose
  // lowest is 10.
  if (best == nullptr) return 0;
  if (baudRate == 0) return best->localValue;
  for (std::size_t i = 0; i < kListedSpeeds.size(); ++i)
    if (kListedSpeeds[i] == baudRate) return best->speedValues[i];
  // Any speed not in the list, slower ones included, gets the value of the last place.
  return best->speedValues.back();
}

// The file has no keys, only line positions: 6 lines of places, 4 of colours and 10 entries of 3
// lines, 40 in all. A line added or left out moves everything after it.
std::vector<std::uint8_t> sampleLevelList() {
  std::vector<std::uint8_t> out;
  // listColumn, listRow, messageColumn, messageRow, nameColumn, nameRow; the marker runs four
  // columns left of the level numbers, so the list starts well inside the screen.
  for (const char* value : {"12", "6", "12", "19", "12", "3"}) appendLine(out, value);
  // listColour, markerColour, messageColour, nameColour.
  for (const char* value : {"11", "14", "15", "10"}) appendLine(out, value);
  struct Entry {
    const char* description;
    const char* level;
    const char* message;
  };
  const std::array<Entry, 5> entries = {{
      {"New caller - welcome aboard", "10", "You are a new caller: validation is on its way."},
      {"Member", "50", "You are a member: the file areas are open to you."},
      {"Regular caller", "100", "You are a regular: thanks for calling so often!"},
      {"Co-sysop", "200", "You are a co-sysop: keep an eye on the message areas."},
      {"Sysop", "255", "Welcome back, sysop."},
  }};
  // Always ten rounds, of which the first five take the sample entries.
  for (std::size_t k = 0; k < 10; ++k) {
    if (k < entries.size()) {
      appendLine(out, entries[k].description);
      appendLine(out, entries[k].level);
      appendLine(out, entries[k].message);
    } else {
      // Entries not in use still take their three lines, with level 0.
      appendLine(out, "");
      appendLine(out, "0");
      appendLine(out, "");
    }
  }
  return out;
}

// Each switch works alone, and a file that is switched off is absent from the result, not empty,
// so at() on its name throws.
NodeFiles buildNode(const NodeOptions& options) {
  NodeFiles files;
  if (options.includeExitInfo) files["EXITINFO.BBS"] = bytesOf(buildExitInfo(options));
  if (options.includeDorInfo) files["DORINFO1.DEF"] = buildDorInfo(options);
  if (options.includeConfig) files["CONFIG.RA"] = bytesOf(buildConfig(options));
  if (options.includeModem) files["MODEM.RA"] = bytesOf(buildModem(options));
  if (options.includeUserOn) files["USERON.BBS"] = buildUserOn(options);
  if (options.includeLimits) files["LIMITS.RA"] = buildLimits(options);
  if (options.includeLevelList) files["VEX_LUM.CFG"] = sampleLevelList();
  if (options.includeLanguage) {
    files["LANGUAGE.RA"] = languageRecord({"English", "ENGLISH.RAL", ""});
    // Has to carry the name given in the LANGUAGE.RA record above. An empty list gives two zero
    // bytes, a count of 0, which readRal accepts as a file without entries.
    files["ENGLISH.RAL"] = buildRal({});
  }
  return files;
}

// Overwrites files of the same name and leaves others in the directory alone. It throws at the
// first failure, and the files written before that stay.
void writeNode(const NodeFiles& files, const std::string& hostDirectory) {
  namespace fs = std::filesystem;
  std::error_code error;
  // An existing directory is no error here, so a node can be written again in the same place.
  fs::create_directories(hostDirectory, error);
  if (error) throw std::runtime_error("cannot create " + hostDirectory + ": " + error.message());
  for (const auto& [name, bytes] : files) {
    const fs::path path = fs::path(hostDirectory) / name;
    // Binary mode stops Windows from turning each byte 10 into CR LF, which would shift the fixed
    // offsets of the records.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer before the state is tested, so a full disk is noticed. A failed
    // open also leaves the stream in a failed state, and the one test below covers both.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace kivo::nodefiles
