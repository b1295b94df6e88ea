#pragma once
// The built ranode run as a sysop runs it from a shell, its standard output and errors kept.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace kivo::testing {

struct RanodeRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string shellQuoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs ranode with `arguments`; its output goes through files in `scratch`.
inline RanodeRun runRanode(const std::vector<std::string>& arguments, const std::string& scratch) {
  std::string command = shellQuoted(RANODE_BINARY);
  for (const std::string& arg : arguments) command += " " + shellQuoted(arg);
  command += " >" + shellQuoted(scratch + "/out") + " 2>" + shellQuoted(scratch + "/err");
  const int status = std::system(command.c_str());
  RanodeRun result;
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = readHostFile(scratch + "/out");
  result.err = readHostFile(scratch + "/err");
  return result;
}

// A remote caller's node made by ranode in `directory` (COM1 at 38400 baud, the log RA.LOG),
// with the sample node's level list and `background` as the gauge's background art.
inline void makeGaugeNode(const std::string& directory, const std::string& background) {
  const RanodeRun made =
      runRanode({"make", directory, "--com", "1", "--baud", "38400", "--log", "RA.LOG"},
                std::filesystem::path(directory).parent_path().string());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::ofstream(directory + "/VEX_LUM.CFG", std::ios::binary)
      << readHostFile(std::string(KIVO_BUILD_DIR) + "/sample-node/VEX_LUM.CFG");
  std::ofstream(directory + "/VEX_LUM.ANS", std::ios::binary) << background;
}

}  // namespace kivo::testing
