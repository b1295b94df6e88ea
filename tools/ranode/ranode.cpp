// ranode: writes a sample Remote Access node for the door and lists the BBS's record files.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nodefiles/drop_files.h"
#include "nodefiles/language_files.h"
#include "nodefiles/node_builder.h"
#include "nodefiles/node_directory.h"
#include "nodefiles/record_dump.h"

namespace {

using kivo::nodefiles::LimitLevel;
using kivo::nodefiles::loadFile;
using kivo::nodefiles::NodeOptions;

// Runs one subcommand per call: main picks it from the first argument and the argument count, and
// its result becomes the exit code. Arguments are parsed here into an options object or plain
// paths, while building nodes, converting drop files and decoding records are left to the
// kivo::nodefiles functions. Bad arguments travel as UsageError up to main, which answers with
// exit code 2. Failures in reading, writing or understanding a file are reported on the spot as
// one "ranode: ..." line on stderr with exit code 1. Listings go to stdout, so they can be
// redirected without mixing with the messages.
constexpr const char* kUsage = R"(usage:
  ranode make DIR [options]   write a sample node into DIR (created when missing)
  ranode dump FILE            list a file field by field or line by line: EXITINFO.BBS,
                              CONFIG.RA, MODEM.RA, LIMITS.RA, USERON.BBS, DORINFO1.DEF,
                              DOOR32.SYS, DOOR.SYS or CHAIN.TXT
  ranode from FILE DIR [--system PATH]
                              turn the BBS's DOOR32.SYS, DOOR.SYS or CHAIN.TXT (known by its
                              name) into the node files in DIR: EXITINFO.BBS, DORINFO1.DEF,
                              USERON.BBS (the caller on its node's record, other records
                              kept) and, when DIR has none, CONFIG.RA with MODEM.RA; DIR
                              (made 0700 when missing) must be yours or root's and writable
                              by nobody else, no file made is more open than FILE, and a
                              caller without an alias goes by the real name
  ranode back DIR FILE        carry minutes left and security level from DIR/EXITINFO.BBS
                              back into FILE (DOOR32.SYS, DOOR.SYS or CHAIN.TXT); every other
                              byte of FILE stays as it was
  ranode language FILE NAME RAL [TEXTDIR]
                              append a language record to LANGUAGE.RA FILE (created when
                              missing): its name, .RAL file and display-file directory
  ranode ral-build TEXT RAL   build the .RAL file RAL from the readable text TEXT
  ranode ral-dump RAL         write the prompts of a .RAL file as readable text
  ranode --help               this text
  ranode --version            the version
Exit codes: 0 done, 1 a file could not be read, written or understood, 2 bad arguments.

drop-file lines read by from (numbered from 1; the others are left alone):
  DOOR32.SYS  1 comm type (0 local), 3 baud rate, 4 BBS software, 6 real name, 7 alias,
              8 security level, 9 minutes left, 10 emulation (0 ASCII, 1 ANSI, 2 AVATAR),
              11 node (1 when missing)
  DOOR.SYS    1 COM port ("COM0:" local), 2 baud rate, 4 node, 10 user name, 11 calling
              from, 12 home phone, 13 data phone, 15 security level, 16 times on, 17 last
              call date, 19 minutes left, 20 graphics ("GR" ANSI), 21 screen length,
              35 sysop name, 36 alias (both when present)
  CHAIN.TXT   2 alias, 3 real name, 10 screen lines, 11 security level, 14 ANSI (1/0),
              15 remote (1/0), 16 seconds left, 20 baud rate, 21 COM port, 22 system name,
              23 sysop name, 32 node (1 when missing)
drop-file lines written by back: DOOR32.SYS 8 security level, 9 minutes left; DOOR.SYS
  15 security level, 18 seconds left, 19 minutes left; CHAIN.TXT 11 security level,
  16 seconds left

readable .RAL text: one prompt a line, "NUMBER: TEXT" or "NUMBER cCOLOUR: TEXT"; lines
starting with # are comments; \xHH is a byte, \\ a backslash; numbers left out are empty

option of from:
  --system PATH        DOS path of DIR for the new CONFIG.RA (its log, RA.LOG, goes there);
                       by default "C:" and DIR's absolute path, which is right while drive C:
                       is / (KIVO_DRIVE_C unset)

options of make:
  --name TEXT          caller's name ("John Doe")
  --alias TEXT         caller's alias ("Johnny")
  --location TEXT      caller's location ("Springfield")
  --level N            security level (100)
  --minutes N          minutes left (60)
  --used N             minutes used today (0)
  --baud N             connect speed, 0 for a local session (0)
  --ansi, --no-ansi    ANSI terminal (on)
  --avatar, --no-avatar  AVATAR terminal (off)
  --lines N            screen length (24)
  --language N         language number (1)
  --date-format N      date format 1 to 4 (2)
  --com N              COM port on line 4 of DORINFO1.DEF (0)
  --node N             line number in USERON.BBS, 1 to 255 (1)
  --system PATH        DOS system path in CONFIG.RA ("C:\RA\")
  --log PATH           log file in CONFIG.RA (system path + "RA.LOG")
  --per-node, --no-per-node  drop files per node (on)
  --compact-log        log lines without date and node
  --activity-dir PATH  directory of the node activity files ("")
  --config-version N   CONFIG.RA version, decimal or 0x... (0x0200)
  --limit LEVEL:DAILY[:LOCAL[:V1,...,V11]]
                       a LIMITS.RA record, repeatable; replaces the sample levels. The
                       per-speed values default to LOCAL; a short list repeats its last value
  --paging DAYS=START-END
                       paging hours in CONFIG.RA, repeatable; DAYS is "all" or days 0 (Sunday)
                       to 6 joined by commas, START and END "HH:MM" or empty (08:00-22:00)
  --fkey N=COMMAND     the sysop's Alt-FN command (N 1 to 10), at most 60 characters
  --shell-hook         Alt-J runs its shell through the exec hook
  --no-exitinfo, --no-dorinfo, --no-config, --no-modem, --no-useron, --no-limits,
  --no-levels          leave that file out
  --no-language        leave out LANGUAGE.RA and ENGLISH.RAL
)";

// Thrown for arguments that cannot be used. Main prints its message, then the whole usage text,
// and returns 2. As it derives from std::exception, it must be thrown outside the try blocks of
// the subcommands, whose handlers would turn it into exit code 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A drop file's name none of the formats has: its one line says what is accepted.
struct DropNameError : UsageError {
  using UsageError::UsageError;
};

// Reads a whole decimal or 0x number and checks it against low and high, which default to the
// range of T. The value is held as a long long until it has passed, so for a 16-bit T "70000" and
// "-1" are refused instead of wrapping in the cast.
template <class T>
T number(std::string_view text, const std::string& option,
         long long low = std::numeric_limits<T>::min(),
         long long high = std::numeric_limits<T>::max()) {
  // Keeps the text as typed for the error message, since the 0x prefix is cut off below.
  const std::string given(text);
  int base = 10;
  // More than two characters are required, so a bare "0x" stays decimal, where parsing stops at
  // the x and it is refused. "0x0200" becomes "0200" in base 16, which is 512. A leading zero
  // alone does not change the base: "010" is 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The comparison with the end of the text refuses trailing characters: "12x" parses as 12 but
  // stops one character early.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    throw UsageError("bad number for " + option + ": " + given);
  return static_cast<T>(value);
}

// An option's value as given on the command line.
struct Arg {
  // The option's name without any "=value" part, used for the table lookup and in error messages.
  std::string option;
  std::string text;
  template <class T>
  T num(long long low = std::numeric_limits<T>::min(),
        long long high = std::numeric_limits<T>::max()) const {
    // Unless limits are passed, the range follows from the type asked for, so the callers below
    // name the type that fits the field they fill.
    return number<T>(text, option, low, high);
  }
};

using O = NodeOptions;

// Declared ahead of its definition because parsePaging needs it first.
std::vector<std::string_view> split(std::string_view text, char separator);

// Accepts an empty time or the five-character form "HH:MM". The length is tested before the
// characters are indexed, so a short text is never read past its end. The casts matter because
// isdigit is undefined for negative values, which a plain char can hold.
bool isPagingTime(std::string_view time) {
  if (time.empty()) return true;
  return time.size() == 5 && time[2] == ':' && std::isdigit(static_cast<unsigned char>(time[0])) &&
         std::isdigit(static_cast<unsigned char>(time[1])) &&
         std::isdigit(static_cast<unsigned char>(time[3])) &&
         std::isdigit(static_cast<unsigned char>(time[4]));
}

// Splits DAYS=START-END and stores the two times for each day named. With "1,5=08:00-22:00" the
// '=' is at 3 and the dash at 9, so the start is the five characters from 4, the end is the rest
// from 10, and days 1 and 5 are set. Days not named keep their hours, so repeated options add up
// and a later one wins for a day both name.
void parsePaging(O& o, const Arg& a) {
  const std::size_t eq = a.text.find('=');
  // The search for the dash begins at the '=', so a dash among the days is not taken for the one
  // between the times.
  const std::size_t dash = a.text.find('-', eq == std::string::npos ? 0 : eq);
  if (eq == std::string::npos || dash == std::string::npos)
    throw UsageError("bad --paging: " + a.text);
  // Views into a.text, which outlives this call; the times are copied into strings when stored.
  const std::string_view all(a.text);
  const std::string_view start = all.substr(eq + 1, dash - eq - 1);
  const std::string_view end = all.substr(dash + 1);
  if (!isPagingTime(start) || !isPagingTime(end)) throw UsageError("bad --paging: " + a.text);
  std::vector<std::size_t> days;
  if (all.substr(0, eq) == "all") {
    for (std::size_t day = 0; day < 7; ++day) days.push_back(day);
  } else {
    // An empty day, as in "1,,2" or a missing list, reaches number() as empty text and is refused
    // there.
    for (const std::string_view day : split(all.substr(0, eq), ','))
      days.push_back(number<std::size_t>(day, a.option, 0, 6));
  }
  // Runs once the whole day list has parsed, so a bad day leaves no part of the option applied.
  for (const std::size_t day : days) {
    o.pagingStart[day] = std::string(start);
    o.pagingEnd[day] = std::string(end);
  }
}

// Only the first '=' separates, so the command may contain more of them. "3=DIR" stores DIR at
// index 2, as keys are numbered from 1 and the array from 0. An empty command is accepted.
void parseFunctionKey(O& o, const Arg& a) {
  const std::size_t eq = a.text.find('=');
  if (eq == std::string::npos) throw UsageError("bad --fkey: " + a.text);
  const auto n = number<std::size_t>(std::string_view(a.text).substr(0, eq), a.option, 1, 10);
  const std::string command = a.text.substr(eq + 1);
  if (command.size() > 60) throw UsageError("--fkey command longer than 60 characters");
  o.sysopFunctionKeys[n - 1] = command;
}
using ValueOption = void (*)(O&, const Arg&);
using FlagOption = void (*)(O&);

// Options that take a value. The lambdas capture nothing, which lets them convert to plain
// function pointers. "--limit" is left out on purpose: its first use has to clear the sample
// levels, and parseMakeOptions keeps track of that. A new option needs an entry here and a line in
// the usage text.
const std::map<std::string_view, ValueOption> kValueOptions = {
    {"--name", [](O& o, const Arg& a) { o.userName = a.text; }},
    {"--alias", [](O& o, const Arg& a) { o.handle = a.text; }},
    {"--location", [](O& o, const Arg& a) { o.location = a.text; }},
    {"--level", [](O& o, const Arg& a) { o.securityLevel = a.num<std::uint16_t>(); }},
    {"--minutes", [](O& o, const Arg& a) { o.minutesLeft = a.num<std::uint16_t>(); }},
    {"--used", [](O& o, const Arg& a) { o.minutesUsedToday = a.num<std::int16_t>(); }},
    {"--baud", [](O& o, const Arg& a) { o.baudRate = a.num<std::uint16_t>(); }},
    {"--lines", [](O& o, const Arg& a) { o.screenLength = a.num<std::uint16_t>(); }},
    {"--language", [](O& o, const Arg& a) { o.languageNumber = a.num<std::uint8_t>(); }},
    {"--date-format", [](O& o, const Arg& a) { o.dateFormat = a.num<std::uint8_t>(); }},
    {"--com", [](O& o, const Arg& a) { o.comPort = a.num<unsigned>(0, 255); }},
    {"--node", [](O& o, const Arg& a) { o.nodeNumber = a.num<std::uint8_t>(1, 255); }},
    {"--system", [](O& o, const Arg& a) { o.systemPath = a.text; }},
    {"--log", [](O& o, const Arg& a) { o.logPath = a.text; }},
    {"--activity-dir", [](O& o, const Arg& a) { o.activityDir = a.text; }},
    {"--config-version", [](O& o, const Arg& a) { o.configVersion = a.num<std::uint16_t>(); }},
    {"--paging", [](O& o, const Arg& a) { parsePaging(o, a); }},
    {"--fkey", [](O& o, const Arg& a) { parseFunctionKey(o, a); }},
};

// Options without a value. They are applied in the order given, so of a pair such as "--ansi" and
// "--no-ansi" the last one counts. This table is searched before kValueOptions, so a name present
// in both would be treated as a flag.
const std::map<std::string_view, FlagOption> kFlagOptions = {
    {"--ansi", [](O& o) { o.ansi = true; }},
    {"--no-ansi", [](O& o) { o.ansi = false; }},
    {"--avatar", [](O& o) { o.avatar = true; }},
    {"--no-avatar", [](O& o) { o.avatar = false; }},
    {"--per-node", [](O& o) { o.perNodeFiles = true; }},
    {"--no-per-node", [](O& o) { o.perNodeFiles = false; }},
    {"--compact-log", [](O& o) { o.compactLog = true; }},
    {"--shell-hook", [](O& o) { o.shellThroughHook = true; }},
    {"--no-exitinfo", [](O& o) { o.includeExitInfo = false; }},
    {"--no-dorinfo", [](O& o) { o.includeDorInfo = false; }},
    {"--no-config", [](O& o) { o.includeConfig = false; }},
    {"--no-modem", [](O& o) { o.includeModem = false; }},
    {"--no-useron", [](O& o) { o.includeUserOn = false; }},
    {"--no-limits", [](O& o) { o.includeLimits = false; }},
    {"--no-levels", [](O& o) { o.includeLevelList = false; }},
    {"--no-language", [](O& o) { o.includeLanguage = false; }},
};

// Cuts the text at every separator and keeps empty parts: "1,,2" gives "1", "" and "2", and an
// empty text gives one empty part. The result therefore has at least one element, which parseLimit
// relies on. The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    // Without a further separator, at is npos and substr returns all that remains, so the last
    // part is stored before the loop ends.
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Reads LEVEL:DAILY[:LOCAL[:V1,...]]. For "50:60:30:10,20" the level is 50, the daily minutes 60,
// the local value 30, and the speed values are 10 followed by 20 in every remaining place.
LimitLevel parseLimit(const Arg& arg) {
  const auto parts = split(arg.text, ':');
  if (parts.size() < 2 || parts.size() > 4) throw UsageError("bad --limit: " + arg.text);
  LimitLevel limit;
  limit.level = number<std::uint16_t>(parts[0], arg.option);
  limit.dailyMinutes = number<std::uint16_t>(parts[1], arg.option);
  if (parts.size() > 2) limit.localValue = number<std::uint16_t>(parts[2], arg.option);
  // Must follow the reading of LOCAL, as its value is what the speeds get when no list is given.
  // With only two parts the default of localValue is used.
  limit.speedValues.fill(limit.localValue);
  if (parts.size() > 3) {
    const auto values = split(parts[3], ',');
    if (values.size() > limit.speedValues.size())
      throw UsageError("too many speed values in --limit: " + arg.text);
    // Walks over all places of the record, not only the values given, and the min holds the index
    // at the last value. With two values, places 0, 1, 2 and 3 read values 0, 1, 1 and 1.
    for (std::size_t i = 0; i < limit.speedValues.size(); ++i)
      limit.speedValues[i] =
          number<std::uint16_t>(values[std::min(i, values.size() - 1)], arg.option);
  }
  return limit;
}

// Builds the options for make from the defaults of NodeOptions, changing them argument by argument
// from index first on. Any unknown option, missing value or bad value throws UsageError, so a
// partly filled result is not returned.
NodeOptions parseMakeOptions(int argc, char** argv, int first) {
  NodeOptions o;
  bool limitsGiven = false;
  for (int i = first; i < argc; ++i) {
    Arg arg{argv[i], ""};
    // Optional rather than an empty string, so that "--alias=" is a given empty value and does not
    // consume the next argument.
    std::optional<std::string> inlineValue;
    if (const std::size_t eq = arg.option.find('=');
        arg.option.rfind("--", 0) == 0 && eq != std::string::npos) {
      // Splits at the first '=' only: "--fkey=3=DIR" becomes the option "--fkey" with the value
      // "3=DIR". The value has to be taken before the name is shortened.
      inlineValue = arg.option.substr(eq + 1);
      arg.option.resize(eq);
    }
    if (const auto flag = kFlagOptions.find(arg.option); flag != kFlagOptions.end()) {
      // Refuses "--ansi=no" instead of ignoring the value and switching ANSI on.
      if (inlineValue) throw UsageError(arg.option + " takes no value");
      flag->second(o);
      continue;
    }
    const auto valued = kValueOptions.find(arg.option);
    if (valued == kValueOptions.end() && arg.option != "--limit")
      throw UsageError("unknown option " + arg.option);
    if (inlineValue) {
      arg.text = *inlineValue;
    } else {
      if (i + 1 >= argc) throw UsageError(arg.option + " needs a value");
      // Takes the next argument whatever it looks like, even if it starts with "--", and moves i
      // past it so that it is not read as an option.
      arg.text = argv[++i];
    }
    if (valued != kValueOptions.end()) {
      valued->second(o, arg);
    } else {
      // The first --limit replaces the sample levels; later ones add records.
      if (!limitsGiven) o.limits.clear();
      // Set on the first --limit so that the following ones add to the list instead of clearing it
      // again.
      limitsGiven = true;
      o.limits.push_back(parseLimit(arg));
    }
  }
  return o;
}

// Needs at least three arguments, which main has checked. The options are parsed outside the try
// block, so a UsageError reaches main and gives exit code 2, while errors from building or writing
// give 1.
int make(int argc, char** argv) {
  const std::string directory = argv[2];
  const NodeOptions options = parseMakeOptions(argc, argv, 3);
  try {
    // The node is built completely before writeNode is called, so an error in building it leaves
    // the directory untouched.
    kivo::nodefiles::writeNode(kivo::nodefiles::buildNode(options), directory);
  } catch (const std::exception& error) {
    std::cerr << "ranode: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

// Lists a file in the format its name implies. Names known as line-based files are tried first;
// the others need a record layout. A name that fits neither is reported with exit code 1, without
// opening the file.
int dump(const std::string& file) {
  if (const auto lineFile = kivo::nodefiles::lineFileFor(file)) {
    try {
      std::cout << kivo::nodefiles::dumpLines(*lineFile, loadFile(file));
    } catch (const std::exception& error) {
      std::cerr << "ranode: " << error.what() << "\n";
      return 1;
    }
    return 0;
  }
  const kivo::nodefiles::RecordLayout* layout = kivo::nodefiles::layoutForFile(file);
  if (layout == nullptr) {
    std::cerr << "ranode: no record layout for " << file << "\n";
    return 1;
  }
  std::error_code error;
  // Turns away missing files and directories before opening. The overload with an error_code
  // returns false on failure instead of throwing, which matters here because no try block
  // surrounds it.
  if (!std::filesystem::is_regular_file(file, error)) {
    std::cerr << "ranode: cannot read " << file << "\n";
    return 1;
  }
  std::ifstream in(file, std::ios::binary);
  // istreambuf_iterator takes the bytes raw, without skipping whitespace as formatted input would.
  // The extra parentheses keep the line from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << "ranode: cannot read " << file << "\n";
    return 1;
  }
  std::cout << kivo::nodefiles::dumpRecords(*layout, bytes);
  return 0;
}

// Reads a whole file for the .RAL commands. Nothing is returned when the path is not a regular
// file, and an empty file gives an empty vector, so callers must test the optional and not the
// size.
std::optional<std::vector<std::uint8_t>> readBytes(const std::string& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Appends to the file or replaces its contents; either way a missing file is created. Binary mode
// keeps record bytes from being changed by newline translation.
bool writeBytes(const std::string& file, const std::vector<std::uint8_t>& bytes, bool append) {
  std::ofstream out(file, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // An open that failed has already put the stream in a failed state, so this one test covers the
  // open as well as the write.
  return static_cast<bool>(out);
}

// Adds one record to the end of the file named by argv[2]. Records already there are not looked
// at, so running the command twice with the same arguments adds the record twice. The .RAL file is
// only named in the record, and its existence is not checked.
int language(int argc, char** argv) {
  const kivo::nodefiles::LanguageEntry entry{argv[3], argv[4], argc > 5 ? argv[5] : ""};
  // Checked before the file is opened, so a value that is too long neither creates nor changes it.
  if (entry.name.size() > 20 || entry.ralFile.size() > 60 || entry.textFilesDir.size() > 255)
    throw UsageError("a name holds 20 characters, a .RAL path 60, a directory 255");
  if (!writeBytes(argv[2], kivo::nodefiles::languageRecord(entry), true)) {
    std::cerr << "ranode: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}

// A drop file's format from its name; a name that is none of them is a bad argument.
kivo::nodefiles::DropFormat dropFormat(const std::string& file) {
  // Two cases are refused below: a name that is no drop file at all, and DORINFO1.DEF, which is a
  // known format but not one these commands accept.
  const auto format = kivo::nodefiles::dropFormatForFile(file);
  // A DORINFO1.DEF is what the node gets, never what it is made from.
  if (!format || *format == kivo::nodefiles::DropFormat::dorInfo)
    throw DropNameError("not DOOR32.SYS, DOOR.SYS or CHAIN.TXT: " + file);
  return *format;
}

// Turns a drop file into node files. Both the options and the file's name are judged before the
// try block, so their errors end with exit code 2, and only failures of the conversion itself give
// 1.
int fromDrop(int argc, char** argv) {
  const std::string file = argv[2];
  const std::string directory = argv[3];
  // Stays empty when --system is not given, and "--system=" has the same effect.
  std::string systemPath;
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--system" && i + 1 < argc)
      systemPath = argv[++i];
    else if (option.rfind("--system=", 0) == 0)
      systemPath = option.substr(9);
    else
      throw UsageError("unknown option " + option);
  }
  const auto format = dropFormat(file);
  try {
    kivo::nodefiles::nodeFromDropFile(format, file, directory, systemPath);
  } catch (const std::exception& error) {
    std::cerr << "ranode: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

// Works in the opposite direction to fromDrop, and its arguments are in the opposite order too:
// directory first, drop file second.
int backToDrop(const std::string& directory, const std::string& file) {
  const auto format = dropFormat(file);
  try {
    // The directory is opened inside the try block, so a problem with it is reported as a file
    // error with exit code 1.
    kivo::nodefiles::backIntoDropFile(format, kivo::nodefiles::NodeDirectory::forReading(directory),
                                      file);
  } catch (const std::exception& error) {
    std::cerr << "ranode: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

// Reads, parses and checks the text completely before writing, so a text that is refused leaves an
// existing .RAL file as it was.
int ralBuild(const std::string& textFile, const std::string& ralFile) {
  const auto bytes = readBytes(textFile);
  if (!bytes) {
    std::cerr << "ranode: cannot read " << textFile << "\n";
    return 1;
  }
  std::string why;
  const auto entries = kivo::nodefiles::ralFromText(std::string(bytes->begin(), bytes->end()), why);
  if (!entries) {
    std::cerr << "ranode: " << textFile << ": " << why << "\n";
    return 1;
  }
  std::size_t start = 0;
  // A result of 0 means every prompt can be reached. Otherwise it is the number of a prompt that
  // cannot, and start has been filled with its position for the message. This has to be tested
  // before buildRal, because the index could not point to such a prompt.
  if (const std::size_t n = kivo::nodefiles::firstRalEntryOutOfReach(*entries, start); n != 0) {
    std::cerr << "ranode: " << textFile << ": prompt " << n << " would start at byte " << start
              << " of the .RAL file; its index reaches no prompt past byte "
              << kivo::nodefiles::maxRalEntryStart << " (shorten or leave out earlier prompts)\n";
    return 1;
  }
  // Replaces the old file as a whole, unlike the language command, which appends.
  if (!writeBytes(ralFile, kivo::nodefiles::buildRal(*entries), false)) {
    std::cerr << "ranode: cannot write " << ralFile << "\n";
    return 1;
  }
  return 0;
}

int ralDump(const std::string& ralFile) {
  const auto bytes = readBytes(ralFile);
  // An unreadable file and one that is not understood both end up as an empty optional, so they
  // share one message.
  const auto entries = bytes ? kivo::nodefiles::readRal(*bytes) : std::nullopt;
  if (!entries) {
    std::cerr << "ranode: cannot read " << ralFile << " as a .RAL file\n";
    return 1;
  }
  std::cout << kivo::nodefiles::ralToText(*entries);
  return 0;
}

}  // namespace

// Chooses the subcommand by name and argument count together, so a known command with the wrong
// number of arguments matches no line and ends at the usage text with exit code 2. The commands
// index argv without checking, and rely on the counts tested here.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    // Asked after a command too (`ranode make --help`): the usage, and nothing made.
    if (command == "--help" || command == "help" ||
        std::find(argv + 1, argv + argc, std::string_view("--help")) != argv + argc) {
      std::cout << kUsage;
      return 0;
    }
    // Accepted only as the sole argument; with anything after it, it counts as bad arguments.
    if (command == "--version" && argc == 2) {
      std::cout << "ranode (kivo) " KIVO_VERSION "\n";
      return 0;
    }
    // A lower bound instead of an exact count, since options may follow; make and from check the
    // remaining arguments themselves.
    if (command == "make" && argc >= 3) return make(argc, argv);
    if (command == "dump" && argc == 3) return dump(argv[2]);
    if (command == "from" && argc >= 4) return fromDrop(argc, argv);
    if (command == "back" && argc == 4) return backToDrop(argv[2], argv[3]);
    if (command == "language" && (argc == 5 || argc == 6)) return language(argc, argv);
    if (command == "ral-build" && argc == 4) return ralBuild(argv[2], argv[3]);
    if (command == "ral-dump" && argc == 3) return ralDump(argv[2]);
    // Left out when no command was given, so a bare "ranode" prints just the usage, still on
    // stderr and with exit code 2.
    if (!command.empty()) std::cerr << "ranode: bad arguments\n";
  } catch (const DropNameError& error) {
    // This handler must stand before the one for UsageError, its base class, which would otherwise
    // catch it too. It returns at once, so the one-line message is not followed by the usage.
    std::cerr << "ranode: " << error.what() << "\n";
    return 2;
  } catch (const UsageError& error) {
    // Does not return, so control goes on to the usage text below.
    std::cerr << "ranode: " << error.what() << "\n";
  }
  std::cerr << kUsage;
  return 2;
}
