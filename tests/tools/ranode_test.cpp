// Runs the built ranode program as a sysop would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ranode_run.h"

namespace {

namespace fs = std::filesystem;

using kivo::testing::RanodeRun;

// Each test has a fresh directory that goes with it, so a file's absence proves that this run did
// not write it.
class RanodeProgram : public testing::Test {
 protected:
  RanodeRun run(const std::vector<std::string>& args) {
    return kivo::testing::runRanode(args, dir_.string());
  }

  // Declared before dir_, which takes its path from it.
  kivo::testing::TempDirectory scratch_;
  fs::path dir_{scratch_.path()};
};

// Compares whole lines, so "minutesLeft = 45" is not satisfied by "minutesLeft = 450" as a plain
// search would be.
bool hasLine(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (l == line) return true;
  return false;
}

TEST_F(RanodeProgram, MakesANodeAndDumpsItsExitInfo) {
  // Neither directory exists yet, so make has to create the parent too.
  const fs::path node = dir_ / "nodes" / "node2";
  // Values are given both as the next argument and after an equals sign; both forms must work.
  const RanodeRun made =
      run({"make", node.string(), "--alias", "Ace", "--level", "200", "--minutes=45", "--baud",
           "9600", "--no-avatar", "--no-levels", "--limit", "200:90:7:1,2,3,4,5,6"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(fs::file_size(node / "EXITINFO.BBS"), 2363u);
  EXPECT_EQ(fs::file_size(node / "CONFIG.RA"), 6331u);
  // 80 bytes are a single record: a --limit replaces the default levels instead of adding to them.
  // Its last list gives the speeds in rising order, and 9600 baud takes the sixth value, hence
  // limitForBaud = 6 below.
  EXPECT_EQ(fs::file_size(node / "LIMITS.RA"), 80u);
  EXPECT_TRUE(fs::exists(node / "DORINFO1.DEF"));
  EXPECT_FALSE(fs::exists(node / "VEX_LUM.CFG"));

  const RanodeRun dumped = run({"dump", (node / "EXITINFO.BBS").string()});
  EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
  for (const char* line :
       {"handle = \"Ace\"", "userName = \"John Doe\"", "securityLevel = 200", "minutesLeft = 45",
        "baudRate = 9600", "limitForBaud = 6", "attributes2 = 0 (bits 00000000)"})
    EXPECT_TRUE(hasLine(dumped.out, line)) << line << "\n" << dumped.out;

  const RanodeRun config = run({"dump", (node / "CONFIG.RA").string()});
  EXPECT_EQ(config.exitCode, 0);
  EXPECT_TRUE(hasLine(config.out, "configVersion = 0x0200")) << config.out;
  EXPECT_TRUE(hasLine(config.out, "systemPath = \"C:\\RA\\\"")) << config.out;
}

TEST_F(RanodeProgram, WritesPagingHoursAndTheSysopsCommands) {
  // One --paging may name several days, and the option may be repeated. Days 0 and 6 get 10:00 to
  // 14:00, "3=-" empties day 3, and a day not named, such as 1, keeps 08:00 to 22:00.
  const fs::path node = dir_ / "node";
  const RanodeRun made = run({"make", node.string(), "--paging", "0,6=10:00-14:00", "--paging",
                              "3=-", "--fkey", "2=mydoor *N *T", "--shell-hook"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const RanodeRun config = run({"dump", (node / "CONFIG.RA").string()});
  for (const char* line :
       {"pagingStart[0] = \"10:00\"", "pagingEnd[0] = \"14:00\"", "pagingStart[6] = \"10:00\"",
        "pagingStart[1] = \"08:00\"", "pagingEnd[1] = \"22:00\"", "pagingStart[3] = \"\"",
        "pagingEnd[3] = \"\"", "sysopFunctionKeys[2] = \"mydoor *N *T\"",
        "sysopFunctionKeys[1] = \"\"", "shellOption = 1"})
    EXPECT_TRUE(hasLine(config.out, line)) << line << "\n" << config.out;
}

TEST_F(RanodeProgram, RefusesWhatItCannotDo) {
  std::ofstream(dir_ / "PCBOARD.SYS") << "KIVO\r\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // Exit code 2 is for a command line that makes no sense, 1 for a file that cannot be read or is
  // of no known kind. The values lie just past the limits: day 7 after 0 to 6, key 11 after 1 to
  // 10, and 61 characters for a command field of 60.
  for (const Case& c : std::vector<Case>{
           {{}, 2},
           {{"make"}, 2},
           {{"make", (dir_ / "n").string(), "--level", "many"}, 2},
           {{"make", (dir_ / "n").string(), "--node", "0"}, 2},
           {{"make", (dir_ / "n").string(), "--bogus"}, 2},
           {{"make", (dir_ / "n").string(), "--name"}, 2},
           {{"make", (dir_ / "n").string(), "--paging", "7=10:00-11:00"}, 2},
           {{"make", (dir_ / "n").string(), "--paging", "all=1000-11:00"}, 2},
           {{"make", (dir_ / "n").string(), "--fkey", "11=x"}, 2},
           {{"make", (dir_ / "n").string(), "--fkey", "1=" + std::string(61, 'x')}, 2},
           {{"dump"}, 2},
           {{"frobnicate", "x"}, 2},
           {{"dump", (dir_ / "missing" / "EXITINFO.BBS").string()}, 1},
           {{"dump", (dir_ / "PCBOARD.SYS").string()}, 1},
       }) {
    const RanodeRun result = run(c.args);
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    EXPECT_EQ(result.exitCode, c.exitCode) << shown;
    EXPECT_FALSE(result.err.empty()) << shown;
    // Errors go to standard error alone, so redirected output never holds a message in place of a
    // dump.
    EXPECT_TRUE(result.out.empty()) << shown;
  }
  // Options are checked before anything is created, so a refused make leaves no directory behind.
  EXPECT_FALSE(fs::exists(dir_ / "n"));
}

}  // namespace
