#pragma once
// Builds the files a Remote Access node hands a door, consistent with each other, for trying
// the door and for tests: one caller, one system, and the BBS's own file names.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivo::nodefiles {

// One LIMITS.RA record: the time limit and the per-speed values of one security level.
struct LimitLevel {
  std::uint16_t level = 0;
  std::uint16_t dailyMinutes = 0;
  // 300, 1200, 2400, 4800, 7200, 9600, 12000, 14400, 16800, 19200, any other speed.
  std::array<std::uint16_t, 11> speedValues{};
  std::uint16_t localValue = 0;
};

// Levels 10, 50, 100 and 200 with growing limits; every per-speed value differs, so the
// column the door picks is visible.
std::vector<LimitLevel> defaultLimits();

struct NodeOptions {
  // The caller.
  std::string userName = "John Doe";
  std::string handle = "Johnny";
  std::string location = "Springfield";
  std::uint16_t securityLevel = 100;
  std::uint16_t minutesLeft = 60;
  std::int16_t minutesUsedToday = 0;
  std::uint16_t baudRate = 0;  // 0: a local session
  bool ansi = true;
  bool avatar = false;
  std::uint16_t screenLength = 24;
  std::uint8_t languageNumber = 1;
  std::uint8_t dateFormat = 2;

  // The node and the system.
  unsigned comPort = 0;  // line 4 of DORINFO1.DEF: "COM" + this number
  std::uint8_t nodeNumber = 1;
  std::string systemPath = "C:\\RA\\";
  std::optional<std::string> logPath;  // unset: systemPath + "RA.LOG"
  bool perNodeFiles = true;
  bool compactLog = false;
  std::string activityDir;
  std::uint16_t configVersion = 0x0200;
  std::vector<LimitLevel> limits = defaultLimits();
  // MODEM.RA's text after the speed of an error-free connect on status page 1.
  std::string connectSuffix = "/ARQ";
  // Paging hours per day of the week, Sunday first, as "HH:MM" (empty: none).
  std::array<std::string, 7> pagingStart{"08:00", "08:00", "08:00", "08:00",
                                         "08:00", "08:00", "08:00"};
  std::array<std::string, 7> pagingEnd{"22:00", "22:00", "22:00", "22:00",
                                       "22:00", "22:00", "22:00"};
  // The sysop's Alt-F1 to Alt-F10 commands, and whether Alt-J shells through the exec hook.
  std::array<std::string, 10> sysopFunctionKeys{};
  bool shellThroughHook = false;

  // Which files the node gets.
  bool includeExitInfo = true;
  bool includeDorInfo = true;
  bool includeConfig = true;
  bool includeModem = true;
  bool includeUserOn = true;
  bool includeLimits = true;
  bool includeLevelList = true;
  // LANGUAGE.RA with language 1, English, whose ENGLISH.RAL (beside it, in the node) leaves
  // every prompt to the door's built-in texts.
  bool includeLanguage = true;
};

// File name (as the BBS writes it) -> contents.
using NodeFiles = std::map<std::string, std::vector<std::uint8_t>>;

NodeFiles buildNode(const NodeOptions& options);

// A VEX_LUM.CFG of 40 lines: positions, colours and the levels of defaultLimits() plus the sysop.
std::vector<std::uint8_t> sampleLevelList();

// The LIMITS.RA value the BBS hands a caller of `level` at `baudRate` (0 when no record fits).
std::uint16_t limitForCaller(const std::vector<LimitLevel>& limits, std::uint16_t level,
                             std::uint16_t baudRate);

// Writes every file into hostDirectory, creating it when missing; throws std::runtime_error.
void writeNode(const NodeFiles& files, const std::string& hostDirectory);

}  // namespace kivo::nodefiles
