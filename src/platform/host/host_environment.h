#pragma once
// The process environment as DOS showed it: variables from the host's environment (names
// match exactly, as on Linux), the program file as a DOS path through the drive map.

#include <functional>
#include <string>

#include "platform/platform.h"

namespace kivo::platform::host {

class HostEnvironment : public Environment {
 public:
  // `dosPathOf` turns a host path into the DOS path the drive map gives it (the host file
  // system's dosPathOf).
  explicit HostEnvironment(std::function<PathName(const std::string&)> dosPathOf);

  std::optional<std::string> variable(const Text& name) override;
  PathName programPath() override;
  PathName givenPath(const std::string& path) override;

 private:
  std::function<PathName(const std::string&)> dosPathOf_;
};

}  // namespace kivo::platform::host
