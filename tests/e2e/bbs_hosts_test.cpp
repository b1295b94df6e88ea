// Each Linux BBS the README gives a recipe for, stood in for as its own documentation says it
// runs a native door: it writes its drop file as its own code does, starts the recipe's command
// line its way (the caller's socket as standard I/O under /bin/sh, a cooked pseudo-terminal, a
// script given the node number), plays the caller as it would pass the caller's bytes on, keeps
// the door's standard error as its log, and reads back what it reads back. The door is the
// installed vexlum through the installed kivo-run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/gauge_session.h"
#include "support/installed_kit.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
constexpr auto patience = 20s;

// How the host starts the door's command line.
enum class Start {
  shellOnSocket,   // forks, the caller's socket as standard input and output, /bin/sh -c
  cookedTerminal,  // the words of the line, on a pseudo-terminal in cooked mode
  nodeScript,      // a script the sysop writes, given the node number as $1, on pipes
};

// What the host takes from the drop file after the door.
enum class ReadBack {
  nothing,
  // Synchronet (xtrn_sec.cpp): DOOR.SYS line 15, the level, only when below 90; 23 flags, 25
  // expiration, 29 and 30 downloads, and 42 time credits in the 52-line format. Never the
  // seconds or minutes left (18, 19).
  synchronetDoorSys,
};

struct HostCase {
  const char* name;
  const char* dropFile;  // where the host writes it, under the host's directory
  std::string dropBytes;
  Start start;
  // The recipe as the README gives it (the door installed in /opt/kivo), and the command the
  // host makes of it before its own placeholders are filled in.
  const char* readme;
  const char* command;
  // The bytes reach the door as the caller's raw telnet stream: the host does not speak telnet
  // for the door.
  bool rawTelnet;
  ReadBack readBack;
  // The README's words for what the host reads back.
  const char* readmeReadBack;
  // The handle the door gets: the drop file's alias, else the caller's name.
  const char* handle = "Janey";
};

void PrintTo(const HostCase& c, std::ostream* out) {
  *out << c.name;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string door32(const char* commType, const char* handle, const char* software, const char* node,
                   const char* level = "100", const char* minutes = "45") {
  return crlfLines({commType, handle, "38400", software, "7", "Jane Caller", "Janey", level,
                    minutes, "1", node});
}

// The 52 lines of the extended format; the seconds left (line 18) are not minutes left times
// 60, as a host that counts seconds writes them.
std::vector<std::string> doorSysLines(const char* level) {
  return {"COM1:",   "38400",    "8",        "2",     "38400",
          "Y",       "N",        "Y",        "Y",     "Jane Caller",
          "Nowhere", "555-0101", "555-0102", "PW",    level,
          "14",      "12-24-26", "2710",     "45",    "GR",
          "24",      "N",        "ABC",      "",      "12-31-27",
          "1",       "0",        "0",        "3",     "120",
          "0",       "",         "",         "",      "Sysop",
          "Janey",   "00:00",    "Y",        "N",     "Y",
          "7",       "15",       "12-24-26", "00:00", "00:00",
          "9999",    "0",        "0",        "0",     "",
          "0",       "0"};
}

std::string doorSys(const char* level = "100") {
  return crlfLines(doorSysLines(level));
}

// Synchronet's "GAP (original)" DOOR.SYS: the first 31 lines, then 21 blank ones; no alias.
std::string gapOriginalDoorSys(const char* level) {
  std::vector<std::string> lines = doorSysLines(level);
  for (std::size_t i = 31; i < lines.size(); ++i) lines[i] = "";
  return crlfLines(lines);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to), at += to.size();
  return text;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

class BbsHost : public ::testing::TestWithParam<HostCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(kit.error, "");
    // The door's files, put in the door's node directory once by the sysop.
    std::filesystem::remove_all(node);
    std::filesystem::create_directories(node);
    for (const char* name : {"VEX_LUM.CFG", "VEX_LUM.ANS"}) {
      std::filesystem::copy_file(kit.sampleNode() + "/" + name, node + "/" + name);
      std::filesystem::permissions(node + "/" + name, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
  }

  // The command line with the host's placeholders and the install prefix filled in.
  std::string filledIn(const HostCase& c, const std::string& drop) const {
    std::string line = replaced(c.command, "/opt/kivo", kit.prefix);
    line = replaced(line, "%P", std::filesystem::path(drop).parent_path().string() + "/");
    line = replaced(line, "%f", drop);
    line = replaced(line, "{dropFilePath}", drop);
    for (const char* code : {"%N", "%#", "{node}"}) line = replaced(line, code, "3");
    return replaced(line, "/talisman", host.path());
  }

  const InstalledKit& kit = installedKit();
  TempDirectory host;
  std::string node = kit.prefix + "/node3";
};

TEST_P(BbsHost, RunsTheDoorItsWayAndGetsBackWhatItReadsBack) {
  const HostCase& c = GetParam();
  const std::string readme = readHostFile(std::string(KIVO_SOURCE_DIR) + "/README.md");
  EXPECT_NE(readme.find(c.readme), std::string::npos) << "the README's recipe differs";
  EXPECT_NE(readme.find(c.readmeReadBack), std::string::npos) << "the README's read-back differs";

  const std::string drop = host.path() + "/" + c.dropFile;
  std::filesystem::create_directories(std::filesystem::path(drop).parent_path());
  std::ofstream(drop, std::ios::binary) << c.dropBytes;
  const std::string line = filledIn(c, drop);

  std::unique_ptr<ChildProcess> door;
  CallerEnd caller;
  SocketPair socket;
  // The host's log of the door's standard error.
  const std::string errors = host.path() + "/door-errors.log";
  switch (c.start) {
    case Start::shellOnSocket: {
      ChildProcess::Options options{
          "/bin/sh", {"-c", "exec 0<&3 1>&3 3<&-; " + line}, host.path(), {}, socket.door};
      options.standardErrorFile = errors;
      door = std::make_unique<ChildProcess>(options);
      socket.closeDoorEnd();
      caller = std::move(socket.caller);
      break;
    }
    case Start::cookedTerminal: {
      const std::vector<std::string> argv = words(line);
      ChildProcess::Options options{argv[0], {argv.begin() + 1, argv.end()}, host.path(), {}};
      options.terminal = true;
      options.standardErrorFile = errors;
      door = std::make_unique<ChildProcess>(options);
      caller = CallerEnd(dup(door->stdoutFd()));
      break;
    }
    case Start::nodeScript: {
      const std::string script = host.path() + "/vexlum.sh";
      std::ofstream(script) << "#!/bin/sh\n" << line << "\n";
      std::filesystem::permissions(script, std::filesystem::perms::owner_exec,
                                   std::filesystem::perm_options::add);
      ChildProcess::Options options{script, {"3"}, host.path(), {}};
      options.standardErrorFile = errors;
      door = std::make_unique<ChildProcess>(options);
      caller = CallerEnd(dup(door->stdoutFd()), dup(door->stdinFd()));
      break;
    }
  }

  ASSERT_TRUE(caller.readUntil("PReSS eNTeR", patience)) << caller.received();
  EXPECT_NE(caller.received().find("\x1b[8;18HRegular caller"), std::string::npos);
  // The art's CP437 bytes as they are: converting them is the host's business or nobody's.
  EXPECT_NE(caller.received().find('\xB3'), std::string::npos);
  EXPECT_EQ(caller.received().find("\xE2\x94\x82"), std::string::npos);
  // The sysop's local screen never reaches the caller: no status line, no curses screen.
  EXPECT_EQ(caller.received().find(" bps"), std::string::npos) << caller.received();
  EXPECT_EQ(caller.received().find("[Line:"), std::string::npos) << caller.received();
  // Telnet negotiation only where the caller's own telnet stream is the door's link.
  EXPECT_EQ(caller.received().find("\xFF\xFB\x01") != std::string::npos, c.rawTelnet);
  caller.send(c.rawTelnet ? std::string("\r\0", 2) : "\r");
  EXPECT_TRUE(caller.readUntil("[VEX] LuM GaUGeR! CoDeD By ZeNiTh", patience, 0, 4))
      << caller.received();
  EXPECT_EQ(door->waitForExit(patience), 0);
  // A session that ran leaves nothing in the host's log.
  EXPECT_EQ(readHostFile(errors), "");

  const ExitInfoRecord exitInfo = exitInfoFrom(readHostFile(node + "/EXITINFO.BBS"));
  expectExitTimeSet(exitInfo);
  // The gauge shows the handle: the alias, else the caller's name.
  EXPECT_EQ(exitInfo.handle(), Text(c.handle));
  const std::string log = readHostFile(node + "/RA.LOG");
  EXPECT_NE(log.find("eXeCuTeD"), std::string::npos) << log;
  EXPECT_EQ(log.find(".RAL"), std::string::npos) << log;

  if (c.readBack == ReadBack::synchronetDoorSys) {
    const std::vector<std::string> before = dropFileLinesOf(c.dropBytes);
    const std::vector<std::string> after = dropFileLinesOf(readHostFile(drop));
    ASSERT_EQ(after.size(), before.size());
    // The level it takes (the caller's is below 90) is the door's.
    ASSERT_LT(std::stoi(after[14]), 90);
    EXPECT_EQ(after[14], std::to_string(exitInfo.securityLevel()));
    // The flags, expiration, downloads and time credits it takes are as it wrote them.
    for (const std::size_t n : {23, 25, 29, 30, 42}) {
      EXPECT_EQ(after[n - 1], before[n - 1]) << "line " << n;
    }
  }
}

constexpr const char* synchronetRecipe = "/opt/kivo/bin/kivo-run --link stdio %f /opt/kivo/node%#";
constexpr const char* synchronetReadBack =
    "DOOR.SYS: the security level (line 15) when below 90, and its own lines 23, 25, 29, 30 and "
    "42; never the minutes left";

INSTANTIATE_TEST_SUITE_P(
    Recipes, BbsHost,
    ::testing::Values(
        HostCase{
            .name = "Mystic",
            .dropFile = "temp3/DOOR32.SYS",
            .dropBytes = door32("2", "1", "Mystic", "3"),
            .start = Start::shellOnSocket,
            .readme = "/opt/kivo/bin/kivo-run --link stdio,telnet %PDOOR32.SYS /opt/kivo/node%N",
            .command = "/opt/kivo/bin/kivo-run --link stdio,telnet %PDOOR32.SYS /opt/kivo/node%N",
            .rawTelnet = true,
            .readBack = ReadBack::nothing,
            .readmeReadBack = "| Mystic (Linux) | `/opt/kivo/bin/kivo-run --link stdio,telnet "
                              "%PDOOR32.SYS /opt/kivo/node%N` | DOOR32.SYS in the node's "
                              "temporary directory | nothing documented |"},
        // The drop file Synchronet calls "GAP (extended)": 52 lines, the alias on line 36.
        HostCase{.name = "Synchronet",
                 .dropFile = "node3/DOOR.SYS",
                 .dropBytes = doorSys("50"),
                 .start = Start::cookedTerminal,
                 .readme = synchronetRecipe,
                 .command = synchronetRecipe,
                 .rawTelnet = false,
                 .readBack = ReadBack::synchronetDoorSys,
                 .readmeReadBack = synchronetReadBack},
        HostCase{.name = "SynchronetGapOriginal",
                 .dropFile = "node3/DOOR.SYS",
                 .dropBytes = gapOriginalDoorSys("50"),
                 .start = Start::cookedTerminal,
                 .readme = synchronetRecipe,
                 .command = synchronetRecipe,
                 .rawTelnet = false,
                 .readBack = ReadBack::synchronetDoorSys,
                 .readmeReadBack = synchronetReadBack,
                 .handle = "Jane Caller"},
        // For a Standard I/O door it writes comm type 0 (local) and handle -1, the caller on
        // the door's pseudo-terminal all the same.
        HostCase{.name = "SynchronetDoor32",
                 .dropFile = "node3/DOOR32.SYS",
                 .dropBytes = door32("0", "-1", "Synchronet", "3", "50"),
                 .start = Start::cookedTerminal,
                 .readme = synchronetRecipe,
                 .command = synchronetRecipe,
                 .rawTelnet = false,
                 .readBack = ReadBack::nothing,
                 .readmeReadBack = "from DOOR32.SYS it reads nothing back"},
        // Its node-pty gives the door a pseudo-terminal; its DOOR32.SYS always says 546 minutes.
        HostCase{.name = "Enigma",
                 .dropFile = "drop/node3/DOOR32.SYS",
                 .dropBytes = door32("2", "0", "ENiGMA", "3", "100", "546"),
                 .start = Start::cookedTerminal,
                 .readme = "args: [\"{dropFilePath}\", \"/opt/kivo/node{node}\"]",
                 .command = "/opt/kivo/bin/kivo-run {dropFilePath} /opt/kivo/node{node}",
                 .rawTelnet = false,
                 .readBack = ReadBack::nothing,
                 .readmeReadBack = "| DOOR32.SYS | nothing documented | ENiGMA½"},
        HostCase{
            .name = "Talisman",
            .dropFile = "temp/3/door32.sys",
            .dropBytes = door32("2", "5", "Talisman", "3"),
            .start = Start::nodeScript,
            .readme = "exec /opt/kivo/bin/kivo-run /talisman/temp/$1/door32.sys /opt/kivo/node$1",
            .command = "exec /opt/kivo/bin/kivo-run /talisman/temp/$1/door32.sys /opt/kivo/node$1",
            .rawTelnet = false,
            .readBack = ReadBack::nothing,
            .readmeReadBack = "| Talisman (unconfirmed) |"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kivo::testing
