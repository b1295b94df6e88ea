// Each Linux BBS the README gives a recipe for, stood in for as its own documentation says it
// runs a native door: it writes its drop file, starts the recipe's command line its way (the
// caller's socket as standard I/O under /bin/sh, a cooked pseudo-terminal, pipes, a script
// given the node number), plays the caller as it would pass the caller's bytes on, and reads
// back what it reads back. The door is the installed vexlum through the installed kivo-run.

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
  pipes,           // a program and its arguments, standard I/O on pipes
  nodeScript,      // a script the sysop writes, given the node number as $1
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
  // The host reads the drop file back after the door: its level and minutes lines.
  bool readsBack;
};

void PrintTo(const HostCase& c, std::ostream* out) {
  *out << c.name;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string door32(const char* commType, const char* handle, const char* software,
                   const char* node) {
  return crlfLines(
      {commType, handle, "38400", software, "7", "Jane Caller", "Janey", "100", "45", "1", node});
}

// The 52 lines; the seconds left (line 18) are not minutes left times 60, as a host that
// counts seconds writes them.
std::string doorSys() {
  std::vector<std::string> lines = {"COM1:",   "38400",    "8",        "2",     "38400",
                                    "Y",       "N",        "Y",        "Y",     "Jane Caller",
                                    "Nowhere", "555-0101", "555-0102", "PW",    "100",
                                    "14",      "12-24-26", "2710",     "45",    "GR",
                                    "24",      "N",        "",         "",      "",
                                    "1",       "0",        "0",        "0",     "0",
                                    "0",       "",         "",         "",      "Sysop",
                                    "Janey",   "00:00",    "Y",        "N",     "Y",
                                    "7",       "0",        "12-24-26", "00:00", "00:00",
                                    "9999",    "0",        "0",        "0",     "",
                                    "0",       "0"};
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

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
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
    for (const char* code : {"%3", "%#", "{node}"}) line = replaced(line, code, "3");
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

  const std::string drop = host.path() + "/" + c.dropFile;
  std::filesystem::create_directories(std::filesystem::path(drop).parent_path());
  std::ofstream(drop, std::ios::binary) << c.dropBytes;
  const std::string line = filledIn(c, drop);

  std::unique_ptr<ChildProcess> door;
  CallerEnd caller;
  SocketPair socket;
  switch (c.start) {
    case Start::shellOnSocket:
      door = std::make_unique<ChildProcess>(ChildProcess::Options{
          "/bin/sh", {"-c", "exec 0<&3 1>&3 3<&-; " + line}, host.path(), {}, socket.door});
      socket.closeDoorEnd();
      caller = std::move(socket.caller);
      break;
    case Start::cookedTerminal: {
      const std::vector<std::string> argv = words(line);
      ChildProcess::Options options{argv[0], {argv.begin() + 1, argv.end()}, host.path(), {}};
      options.terminal = true;
      door = std::make_unique<ChildProcess>(options);
      caller = CallerEnd(dup(door->stdoutFd()));
      break;
    }
    case Start::pipes: {
      const std::vector<std::string> argv = words(line);
      door = std::make_unique<ChildProcess>(
          ChildProcess::Options{argv[0], {argv.begin() + 1, argv.end()}, host.path(), {}});
      caller = CallerEnd(dup(door->stdoutFd()), dup(door->stdinFd()));
      break;
    }
    case Start::nodeScript: {
      const std::string script = host.path() + "/vexlum.sh";
      std::ofstream(script) << "#!/bin/sh\n" << line << "\n";
      std::filesystem::permissions(script, std::filesystem::perms::owner_exec,
                                   std::filesystem::perm_options::add);
      door = std::make_unique<ChildProcess>(ChildProcess::Options{script, {"3"}, host.path(), {}});
      caller = CallerEnd(dup(door->stdoutFd()), dup(door->stdinFd()));
      break;
    }
  }

  ASSERT_TRUE(caller.readUntil("PReSS eNTeR", patience)) << caller.received();
  EXPECT_NE(caller.received().find("\x1b[8;18HRegular caller"), std::string::npos);
  // The art's CP437 bytes as they are: converting them is the host's business or nobody's.
  EXPECT_NE(caller.received().find('\xB3'), std::string::npos);
  EXPECT_EQ(caller.received().find("\xE2\x94\x82"), std::string::npos);
  // Telnet negotiation only where the caller's own telnet stream is the door's link.
  EXPECT_EQ(caller.received().find("\xFF\xFB\x01") != std::string::npos, c.rawTelnet);
  caller.send(c.rawTelnet ? std::string("\r\0", 2) : "\r");
  EXPECT_TRUE(caller.readUntil("[VEX] LuM GaUGeR! CoDeD By ZeNiTh", patience, 0, 4))
      << caller.received();
  EXPECT_EQ(door->waitForExit(patience), 0);

  const ExitInfoRecord exitInfo = exitInfoFrom(readHostFile(node + "/EXITINFO.BBS"));
  expectExitTimeSet(exitInfo);
  const std::string log = readHostFile(node + "/RA.LOG");
  EXPECT_NE(log.find("eXeCuTeD"), std::string::npos) << log;
  EXPECT_EQ(log.find(".RAL"), std::string::npos) << log;

  if (c.readsBack) {
    const std::vector<std::string> before = linesOf(c.dropBytes);
    const std::vector<std::string> after = linesOf(readHostFile(drop));
    ASSERT_EQ(after.size(), before.size());
    const std::string minutes = std::to_string(exitInfo.minutesLeft());
    EXPECT_EQ(after[14], std::to_string(exitInfo.securityLevel()));
    EXPECT_EQ(after[17], std::to_string(60 * exitInfo.minutesLeft()));
    EXPECT_EQ(after[18], minutes);
    for (std::size_t i = 0; i < before.size(); ++i)
      if (i != 14 && i != 17 && i != 18) {
        EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recipes, BbsHost,
    ::testing::Values(
        HostCase{
            .name = "Mystic",
            .dropFile = "temp3/DOOR32.SYS",
            .dropBytes = door32("2", "1", "Mystic", "3"),
            .start = Start::shellOnSocket,
            .readme = "/opt/kivo/bin/kivo-run --link stdio,telnet %PDOOR32.SYS /opt/kivo/node%3",
            .command = "/opt/kivo/bin/kivo-run --link stdio,telnet %PDOOR32.SYS /opt/kivo/node%3",
            .rawTelnet = true,
            .readsBack = false},
        HostCase{.name = "Synchronet",
                 .dropFile = "node3/DOOR.SYS",
                 .dropBytes = doorSys(),
                 .start = Start::cookedTerminal,
                 .readme = "/opt/kivo/bin/kivo-run %f /opt/kivo/node%#",
                 .command = "/opt/kivo/bin/kivo-run %f /opt/kivo/node%#",
                 .rawTelnet = false,
                 .readsBack = true},
        HostCase{.name = "Enigma",
                 .dropFile = "drop/node3/DOOR32.SYS",
                 .dropBytes = door32("2", "0", "ENiGMA", "3"),
                 .start = Start::pipes,
                 .readme = "args: [\"{dropFilePath}\", \"/opt/kivo/node{node}\"]",
                 .command = "/opt/kivo/bin/kivo-run {dropFilePath} /opt/kivo/node{node}",
                 .rawTelnet = false,
                 .readsBack = false},
        HostCase{
            .name = "Talisman",
            .dropFile = "temp/3/door32.sys",
            .dropBytes = door32("2", "5", "Talisman", "3"),
            .start = Start::nodeScript,
            .readme = "exec /opt/kivo/bin/kivo-run /talisman/temp/$1/door32.sys /opt/kivo/node$1",
            .command = "exec /opt/kivo/bin/kivo-run /talisman/temp/$1/door32.sys /opt/kivo/node$1",
            .rawTelnet = false,
            .readsBack = false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kivo::testing
