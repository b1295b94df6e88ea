#pragma once
// The drop files of other BBSes (DOOR32.SYS, DOOR.SYS, CHAIN.TXT) turned into the node files
// the door reads, and the door's results carried back into them. Lines are numbered from 1.
//
// DOOR32.SYS, 11 lines:  1 comm type (0 local, 1 serial, 2 telnet), 2 comm or socket handle,
//   3 baud rate, 4 BBS software, 5 user record number, 6 real name, 7 alias, 8 security level,
//   9 minutes left, 10 emulation (0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 max graphics), 11 node.
// DOOR.SYS (the 52-line form; the first 20 lines are required):  1 "COMn:" (COM0: local),
//   2 baud rate, 4 node, 10 user name, 11 calling from, 12 home phone, 13 data phone,
//   15 security level, 16 times on, 17 last call date, 18 seconds left, 19 minutes left,
//   20 graphics ("GR" ANSI, "NG" none, "7E" 7-bit), 21 screen length, 35 sysop name,
//   36 alias.
// CHAIN.TXT (WWIV, 31 or 32 lines; the first 23 are required):  1 user number, 2 alias,
//   3 real name, 9 screen columns, 10 screen lines, 11 security level, 14 ANSI (1/0),
//   15 remote (1/0), 16 seconds left (may carry decimals), 20 baud rate, 21 COM port,
//   22 system name, 23 sysop name, 32 node number.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nodefiles/node_builder.h"

namespace kivo::nodefiles {

enum class DropFormat { door32, doorSys, chainTxt };

// The format a file name stands for (its last component, letter case ignored).
std::optional<DropFormat> dropFormatForFile(std::string_view fileName);

// What the drop file says about the caller and the node.
struct DropCaller {
  std::string userName;
  std::string handle;
  std::string location;
  std::uint16_t securityLevel = 0;
  std::uint16_t minutesLeft = 0;
  bool remote = false;
  // The line's speed as the drop file gives it, 0 for a local session; EXITINFO.BBS's 16-bit
  // field holds at most 65535, DORINFO1.DEF's text the true rate.
  std::uint32_t baudRate = 0;
  bool ansi = false;
  bool avatar = false;
  std::uint16_t screenLength = 24;
  std::uint8_t nodeNumber = 1;
  unsigned comPort = 0;  // 0 local; a remote caller on a socket is COM1
  std::string bbsName;
  std::string sysopName;
  std::string dataPhone;
  std::string voicePhone;
  std::int32_t timesCalled = 0;
  std::string lastCallDate;
};

// How the door reaches the caller, beyond what the drop file says.
enum class CallerLink {
  asTheDropFileSays,
  // The caller is on the link the door is given (kivo-run --link): the session is remote, on
  // COM1 when the drop file names no port, whatever its comm type says. Synchronet writes
  // DOOR32.SYS comm type 0 (local) for a Standard I/O door though the caller is on its stdio.
  given,
};

// A drop file without an alias gives the caller's name as the handle. Throws
// std::runtime_error naming the line when a required line is missing or not a number.
DropCaller readDropFile(DropFormat format, std::span<const std::uint8_t> bytes,
                        CallerLink link = CallerLink::asTheDropFileSays);

struct NodeFromDrop {
  // DOS path of the node directory (with a trailing backslash) written into a new CONFIG.RA.
  std::string systemPath;
  bool writeConfig = true;                   // false when the system has a CONFIG.RA of its own
  std::vector<std::uint8_t> existingUserOn;  // the directory's USERON.BBS, empty when none
  bool writeLanguage = true;                 // false when it has a LANGUAGE.RA of its own
  bool writeModem = true;                    // false when it has a MODEM.RA of its own
};

// DORINFO1.DEF for the caller: the BBS and its sysop, the line, the caller's name (first and
// last), place, graphics, level and minutes.
std::vector<std::uint8_t> dorInfoOf(const DropCaller& caller);

// EXITINFO.BBS, DORINFO1.DEF, USERON.BBS (the caller on its node's record, other records kept)
// and, when asked, CONFIG.RA with MODEM.RA (no break, the connect suffix of an error-free link
// for a remote caller: TCP and the BBS's own link correct their errors) and the language files
// (LANGUAGE.RA with English, language 1, and its ENGLISH.RAL that leaves every prompt to the door's
// built-in texts).
NodeFiles nodeFilesFromDrop(const DropCaller& caller, const NodeFromDrop& node);

// The drop file with its minutes left (and seconds left) and security level replaced; every
// other byte, line ends included, as it was. Throws std::runtime_error when a line is missing.
std::vector<std::uint8_t> carryBack(DropFormat format, std::span<const std::uint8_t> bytes,
                                    std::uint16_t minutesLeft, std::uint16_t securityLevel);

// Text files a sysop may want to read line by line: the three drop files and DORINFO1.DEF.
enum class LineFile { door32, doorSys, chainTxt, dorInfo };
std::optional<LineFile> lineFileFor(std::string_view fileName);
// "line  N  meaning: value", one per line of the file.
std::string dumpLines(LineFile file, std::span<const std::uint8_t> bytes);

}  // namespace kivo::nodefiles
