#pragma once
// The drop files of other BBSes (DOOR32.SYS, DOOR.SYS, CHAIN.TXT, DORINFO1.DEF) read into the
// caller and the node they describe, and the door's results carried back into them. Lines are
// numbered from 1.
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
// DORINFO1.DEF, 13 lines (the first 12 required):  1 BBS name, 2 and 3 the sysop's first and
//   last name, 4 "COMn" (COM0 local), 5 "BAUD BAUD,N,8,1", 7 and 8 the caller's first and last
//   name, 9 location, 10 graphics (0 none, 1 ANSI, 2 AVATAR), 11 security level, 12 minutes
//   left. It names no node.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/exit_info_record.h"

namespace kivo {

enum class DropFormat { door32, doorSys, chainTxt, dorInfo };

// The format a file name stands for (its last component, letter case ignored).
std::optional<DropFormat> dropFormatForFile(std::string_view fileName);
// The file name the BBSes give a drop file of `format`.
const char* fileNameOf(DropFormat format);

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
  bool nodeSaid = true;  // false: the file names no node, and nodeNumber is 1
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

// The EXITINFO.BBS a Remote Access node would hand this caller.
ExitInfoRecord exitInfoOf(const DropCaller& caller);

// The drop file with its minutes left (and seconds left) and security level replaced; every
// other byte, line ends included, as it was. Throws std::runtime_error when a line is missing.
std::vector<std::uint8_t> carryBack(DropFormat format, std::span<const std::uint8_t> bytes,
                                    std::uint16_t minutesLeft, std::uint16_t securityLevel);

// The text of each line, blanks around it cut, up to a Ctrl-Z.
std::vector<std::string> dropFileLines(std::span<const std::uint8_t> bytes);

// A drop file's field without its surrounding blanks, and in capitals, as its readers and the
// node files made from it take it.
std::string trimmedField(std::string_view text);
std::string upperField(std::string_view text);

}  // namespace kivo
