#pragma once
// Child programs on Linux: started directly with fork and exec from an argument vector, never
// through a shell, in the door's current directory and environment. The sysop's terminal is
// handed over for the child's run and taken back afterwards. While the door waits, the
// terminal's interrupt and quit keys belong to the child; the door's own requests (hang-up,
// an orderly end) still reach it.

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kivo::platform::host {

class HostFileSystem;
class HostTerminal;

class HostProcessRunner : public ProcessRunner {
 public:
  // `terminal` may be null: then nothing is handed over. `files` finds the program through the
  // drive map, and hears that the child may have changed any directory.
  HostProcessRunner(HostTerminal* terminal, HostFileSystem& files)
      : terminal_(terminal), files_(files) {}

  int run(const Text& program, const std::vector<Text>& arguments) override;
  // $SHELL, else /bin/sh.
  Text commandInterpreter() override;

 private:
  HostTerminal* terminal_;
  HostFileSystem& files_;
};

// The host file a program text names: a host path as it is when it begins with "/", a DOS
// path (drive or backslash) through the drive map, a bare name in the current directory and
// then along $PATH. Nothing when no such file is there.
std::optional<std::string> hostProgramPath(const Text& program, HostFileSystem& files);

}  // namespace kivo::platform::host
