#pragma once
// The project installed with `cmake --install` into a temporary prefix, once per run of the
// test binary and shared by every test in it, so that tests run what a sysop or a door author
// gets: the installed programs, sample node, headers and CMake package.

#include <string>

namespace kivo::testing {

struct InstalledKit {
  std::string prefix;
  std::string error;  // what went wrong when installing; empty on success

  std::string program(const std::string& name) const { return prefix + "/bin/" + name; }
  std::string sampleNode() const { return prefix + "/share/kivo/sample-node"; }
};

const InstalledKit& installedKit();

// Runs a command line through /bin/sh with its output in `log`; answers its exit status.
int runCommand(const std::string& command, const std::string& log);

// Copies the installed sample node into `directory` (writable, as a sysop's copy would be).
void copySampleNode(const InstalledKit& kit, const std::string& directory);

}  // namespace kivo::testing
