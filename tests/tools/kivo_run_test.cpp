// The built kivo-run as a BBS's door command runs it: the node made from the drop file, the
// door started in it with the caller's link, the door's results carried back into the drop
// file, and the door's exit code (or kivo-run's own failure) as its exit code.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/exit_info_record.h"
#include "support/ranode_run.h"

namespace kivo::testing {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;
  std::string err;
};

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

const std::string door32 =
    crlf({"2", "5", "38400", "BBS", "7", "Jane Caller", "Janey", "50", "45", "1", "3"});

class KivoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(drop, std::ios::binary) << door32;
    // What a door leaves in EXITINFO.BBS after time used and a new level.
    ExitInfoRecord after;
    after.minutesLeft() = 12;
    after.securityLevel() = 60;
    std::ofstream(work.path() + "/after.bin", std::ios::binary)
        << std::string(after.bytes.begin(), after.bytes.end());
  }

  // A door of a few shell lines, started by kivo-run as any door program.
  std::string door(const std::string& name, const std::string& body) {
    const std::string path = work.path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    return path;
  }

  // `before`: shell words that set up what the BBS starts kivo-run with.
  RunResult run(const std::vector<std::string>& arguments, const std::string& before = "") {
    std::string command = before +
                          "env -u KIVO_COM1 -u KIVO_COM2 AFTER=" + shellQuoted(work.path()) +
                          "/after.bin " + shellQuoted(KIVO_RUN_BINARY);
    for (const std::string& arg : arguments) command += " " + shellQuoted(arg);
    command += " </dev/null >" + shellQuoted(work.path() + "/out") + " 2>" +
               shellQuoted(work.path() + "/err");
    const int status = std::system(command.c_str());
    RunResult result;
    if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.err = readHostFile(work.path() + "/err");
    EXPECT_EQ(readHostFile(work.path() + "/out"), "") << "standard output is the caller's";
    return result;
  }

  TempDirectory work;
  std::string drop = work.path() + "/DOOR32.SYS";
  std::string node = work.path() + "/node3";
};

// The permission bits, in octal as chmod takes them.
std::string modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", status.st_mode & 07777);
  return octal;
}

std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> nodeFilesMade = {"CONFIG.RA",    "DORINFO1.DEF", "ENGLISH.RAL",
                                                "EXITINFO.BBS", "LANGUAGE.RA",  "MODEM.RA",
                                                "USERON.BBS"};

TEST_F(KivoRun, RunsTheDoorInTheNodeWithTheLinkAndCarriesItsResultsBack) {
  const std::string seen = work.path() + "/seen";
  const RunResult r = run({"--link", "stdio,telnet", drop, node,
                           door("door", "{ pwd; echo \"$KIVO_COM1\"; echo \"$1 $2\"; } >'" + seen +
                                            "'\ncp \"$AFTER\" EXITINFO.BBS\nexit 7"),
                           "one", "two words"});
  EXPECT_EQ(r.exitCode, 7) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readHostFile(seen), fs::canonical(node).string() + "\nstdio,telnet\none two words\n");
  for (const char* name :
       {"EXITINFO.BBS", "DORINFO1.DEF", "USERON.BBS", "CONFIG.RA", "LANGUAGE.RA", "ENGLISH.RAL"})
    EXPECT_TRUE(fs::exists(node + "/" + name)) << name;
  EXPECT_EQ(readHostFile(drop),
            crlf({"2", "5", "38400", "BBS", "7", "Jane Caller", "Janey", "60", "12", "1", "3"}));
}

TEST_F(KivoRun, TheLinkGoesOnTheDropFilesPortAndALocalSessionGetsNone) {
  struct Case {
    std::string comLine;
    std::string expected;
  };
  for (const Case& c :
       {Case{"COM2:", "KIVO_COM1= KIVO_COM2=stdio"}, Case{"COM0:", "KIVO_COM1= KIVO_COM2="}}) {
    std::vector<std::string> lines(52, "0");
    lines[0] = c.comLine;
    lines[9] = "Jane Caller";
    lines[19] = "GR";
    const std::string doorSys = work.path() + "/DOOR.SYS";
    std::ofstream(doorSys, std::ios::binary) << crlf(lines);
    const std::string seen = work.path() + "/seen";
    const RunResult r =
        run({doorSys, node,
             door("ports", "echo \"KIVO_COM1=$KIVO_COM1 KIVO_COM2=$KIVO_COM2\" >'" + seen + "'")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readHostFile(seen), c.expected + "\n") << c.comLine;
  }
}

// Synchronet's DOOR32.SYS for a Standard I/O door says local (comm type 0, handle -1) while
// the caller is on the door's standard I/O.
TEST_F(KivoRun, AGivenLinkMakesTheSessionRemoteWhereTheDropFileSaysLocal) {
  std::ofstream(drop, std::ios::binary)
      << crlf({"0", "-1", "38400", "Synchronet", "7", "Jane Caller", "", "50", "45", "1", "3"});
  const std::string seen = work.path() + "/seen";
  const RunResult r = run({"--link", "stdio", drop, node,
                           door("ports", "echo \"KIVO_COM1=$KIVO_COM1\" >'" + seen + "'")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readHostFile(seen), "KIVO_COM1=stdio\n");
  ExitInfoRecord exitInfo;
  const std::string bytes = readHostFile(node + "/EXITINFO.BBS");
  ASSERT_GE(bytes.size(), ExitInfoRecord::size);
  std::copy_n(bytes.begin(), ExitInfoRecord::size, exitInfo.bytes.begin());
  EXPECT_EQ(exitInfo.baudRate(), 38400);
  EXPECT_EQ(exitInfo.handle(), Text("Jane Caller"));
  EXPECT_NE(readHostFile(node + "/DORINFO1.DEF").find("\r\nCOM1\r\n"), std::string::npos);
}

TEST_F(KivoRun, FailuresOfItsOwnAndOfTheDoorsStartHaveTheirCodes) {
  const std::string ran = work.path() + "/ran";
  const std::string marker = door("marker", "touch '" + ran + "'");
  const std::string notExecutable = work.path() + "/plain";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  std::ofstream(work.path() + "/PCBOARD.SYS") << "x";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{work.path() + "/missing/DOOR32.SYS", node, marker},
       125,
       "kivo-run: cannot read " + work.path() + "/missing/DOOR32.SYS\n"},
      {{work.path() + "/PCBOARD.SYS", node, marker},
       125,
       "kivo-run: not DOOR32.SYS, DOOR.SYS or CHAIN.TXT: " + work.path() + "/PCBOARD.SYS\n"},
      {{drop}, 125, "kivo-run: DROPFILE and NODEDIR are needed (kivo-run --help)\n"},
      {{"--colour", drop, node, marker}, 125, "kivo-run: unknown option --colour\n"},
      {{drop, node, work.path() + "/no-such-door"},
       127,
       "kivo-run: cannot start " + work.path() + "/no-such-door: No such file or directory\n"},
      {{drop, node, "kivo-no-such-door-anywhere"},
       127,
       "kivo-run: cannot start kivo-no-such-door-anywhere: No such file or directory\n"},
      {{drop, node, notExecutable},
       126,
       "kivo-run: cannot start " + notExecutable + ": Permission denied\n"},
      // Killed by a signal: 128 and its number, as a shell says it; the results still go back.
      {{drop, node, door("killed", "cp \"$AFTER\" EXITINFO.BBS\nkill -TERM $$")}, 128 + 15, ""},
  };
  for (const Case& c : cases) {
    std::ofstream(drop, std::ios::binary) << door32;
    const RunResult r = run(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments[0] << "\n" << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(ran));
    // A door that never ran leaves the drop file as the BBS wrote it.
    if (c.exitCode != 128 + 15) {
      EXPECT_EQ(readHostFile(drop), door32);
    }
  }
  EXPECT_EQ(readHostFile(drop),
            crlf({"2", "5", "38400", "BBS", "7", "Jane Caller", "Janey", "60", "12", "1", "3"}));
}

// What the BBS starts the door with stays the door's: a hangup the BBS ignores (as nohup does)
// is ignored by the door too, though kivo-run itself passes hangups on.
TEST_F(KivoRun, TheDoorKeepsTheSignalsIgnoredByTheBbs) {
  const std::string seen = work.path() + "/seen";
  for (const bool ignored : {false, true}) {
    const RunResult r =
        run({drop, node, door("ignored", "grep '^SigIgn' /proc/$$/status >'" + seen + "'")},
            ignored ? "trap '' HUP; " : "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string line = readHostFile(seen);
    ASSERT_GT(line.size(), 8u) << line;
    // The lowest hex digit holds SIGHUP, signal 1.
    const int lowest = std::stoi(line.substr(line.size() - 2, 1), nullptr, 16);
    EXPECT_EQ((lowest & 1) != 0, ignored) << line;
  }
}

// The BBS hangs up on kivo-run: the door gets the hangup, ends its own way, and its results
// still reach the drop file.
TEST_F(KivoRun, PassesAHangupOnToTheDoorAndStillCarriesItsResultsBack) {
  const std::string program = door("hangup",
                                   "trap 'cp \"$AFTER\" EXITINFO.BBS; exit 3' HUP\necho running\n"
                                   "for i in $(seq 200); do sleep 0.1; done\nexit 9");
  ChildProcess run({KIVO_RUN_BINARY,
                    {drop, node, program},
                    work.path(),
                    {{"AFTER", work.path() + "/after.bin"}}});
  ASSERT_TRUE(run.readUntil("running", std::chrono::seconds(20))) << run.output();
  run.sendSignal(SIGHUP);
  EXPECT_EQ(run.waitForExit(std::chrono::seconds(20)), 3);
  EXPECT_EQ(readHostFile(drop),
            crlf({"2", "5", "38400", "BBS", "7", "Jane Caller", "Janey", "60", "12", "1", "3"}));
}

// NODEDIR as someone else could have left it, with a link planted at a node file's name to a
// file only root may write. Root's kivo-run refuses a directory another user owns or others
// may write; in its own it replaces the link with a file and never writes through it.
struct PlantedNode {
  const char* what;
  uid_t owner;
  mode_t mode;
  std::string refusal;  // empty: the door runs
};

TEST_F(KivoRun, NeverWritesThroughALinkPlantedInTheNode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
  const std::string victim = work.path() + "/root-only";
  const std::vector<PlantedNode> cases = {
      {"another user's", nobody, 0755, "it belongs to user 65534, not to you or root"},
      {"another user's, shut to all others", nobody, 0700,
       "it belongs to user 65534, not to you or root"},
      {"root's, writable by its group", 0, 0775, "others may write to it"},
      {"root's, writable by all, sticky", 0, 01777, "others may write to it"},
      {"root's own", 0, 0755, ""},
  };
  const std::string ran = work.path() + "/ran";
  for (const PlantedNode& c : cases) {
    std::ofstream(victim) << "root's own bytes";
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    fs::remove_all(node);
    ASSERT_EQ(mkdir(node.c_str(), c.mode), 0);
    ASSERT_EQ(chmod(node.c_str(), c.mode), 0);
    ASSERT_EQ(chown(node.c_str(), c.owner, c.owner), 0);
    const std::string planted = node + "/DORINFO1.DEF";
    fs::create_symlink(victim, planted);
    ASSERT_EQ(lchown(planted.c_str(), c.owner, c.owner), 0);
    std::ofstream(drop, std::ios::binary) << door32;

    const RunResult r = run({drop, node, door("marker", "touch '" + ran + "'")});
    EXPECT_EQ(readHostFile(victim), "root's own bytes") << c.what;
    if (c.refusal.empty()) {
      EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
      EXPECT_EQ(r.err, "") << c.what;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(planted))) << c.what;
      EXPECT_NE(readHostFile(planted).find("JANE"), std::string::npos) << c.what;
      EXPECT_TRUE(fs::exists(ran)) << c.what;
    } else {
      EXPECT_EQ(r.exitCode, 125) << c.what;
      EXPECT_EQ(r.err, "kivo-run: " + node + ": refused as the node directory: " + c.refusal + "\n")
          << c.what;
      EXPECT_TRUE(fs::is_symlink(planted)) << c.what;
      EXPECT_EQ(namesIn(node), std::vector<std::string>{"DORINFO1.DEF"}) << c.what;
      EXPECT_FALSE(fs::exists(ran)) << c.what << ": the door never ran";
      EXPECT_EQ(readHostFile(drop), door32) << c.what;
    }
    fs::remove(ran);
  }
}

// The node files hold the caller's name, town and phone numbers: nobody reads them who could
// not read the drop file, and a node kivo-run makes is its user's alone. The drop file keeps
// its owner and mode through the write-back.
TEST_F(KivoRun, NodeFilesAreNoMoreOpenThanTheDropFile) {
  for (const std::string mode : {"0600", "0640", "0644"}) {
    fs::remove_all(node);
    std::ofstream(drop, std::ios::binary) << door32;
    ASSERT_EQ(chmod(drop.c_str(), std::stoul(mode, nullptr, 8)), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(drop.c_str(), nobody, nobody), 0);
    }
    const RunResult r =
        run({drop, node, door("results", "cp \"$AFTER\" EXITINFO.BBS")}, "umask 022; ");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(modeOf(node), "0700") << "drop file " << mode;
    EXPECT_EQ(namesIn(node), nodeFilesMade);
    for (const std::string& name : nodeFilesMade) {
      if (name == "EXITINFO.BBS") continue;  // the door's own, written back by it
      EXPECT_EQ(modeOf(node + "/" + name), mode) << name;
    }
    EXPECT_EQ(readHostFile(drop),
              crlf({"2", "5", "38400", "BBS", "7", "Jane Caller", "Janey", "60", "12", "1", "3"}));
    EXPECT_EQ(modeOf(drop), mode);
    struct stat status {};
    ASSERT_EQ(stat(drop.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, root ? nobody : geteuid());
  }
}

// A small file system the door fills: the drop file's new bytes find no room, and the BBS
// still finds its drop file whole, as it wrote it, and an exit code that says so.
TEST_F(KivoRun, AFullDiskLeavesTheDropFileWholeAndTheExitCodeSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string disk = work.path() + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  // One page of drop file, whose results (minutes left in four digits) need a second.
  std::string bytes = door32 + "x";
  bytes += std::string(4095 - bytes.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(bytes.size(), 4095u);
  const std::string full = disk + "/DOOR32.SYS";
  std::ofstream(full, std::ios::binary) << bytes;
  ExitInfoRecord after;
  after.minutesLeft() = 1234;
  after.securityLevel() = 60;
  std::ofstream(work.path() + "/after.bin", std::ios::binary)
      << std::string(after.bytes.begin(), after.bytes.end());

  const RunResult r = run({full, node,
                           door("filler", "cp \"$AFTER\" EXITINFO.BBS\ncat /dev/zero >'" + disk +
                                              "/fill' 2>/dev/null\n"
                                              "exit 0")});
  EXPECT_EQ(r.exitCode, 125);
  EXPECT_EQ(r.err, "kivo-run: cannot write " + full + ": No space left on device\n");
  const std::string left = readHostFile(full);
  EXPECT_TRUE(left == bytes) << "torn: " << left.size() << " bytes, ending "
                             << ::testing::PrintToString(left.substr(left.size() - 16));
  EXPECT_EQ(namesIn(disk), (std::vector<std::string>{"DOOR32.SYS", "fill"}))
      << "nothing half-written left beside it";
}

}  // namespace
}  // namespace kivo::testing
