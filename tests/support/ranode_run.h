#pragma once
// The built ranode run as a sysop runs it from a shell, its standard output and errors kept.

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace kivo::testing
