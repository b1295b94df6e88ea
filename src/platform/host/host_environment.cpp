/*
 * Answers environment variables as the host holds them, and turns host paths into DOS paths
 * through the function given at construction; without one, the host path is passed on as it is.
 */
#include "platform/host/host_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kivo::platform::host {

HostEnvironment::HostEnvironment(std::function<PathName(const std::string&)> dosPathOf)
    : dosPathOf_(std::move(dosPathOf)) {}

std::optional<std::string> HostEnvironment::variable(const Text& name) {
  const char* value = std::getenv(name.str().c_str());
  // An unset variable gives no value, while one set to nothing gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

PathName HostEnvironment::programPath() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink writes no terminating zero, so the length bounds the string; a failure gives an empty
  // path.
  const std::string hostPath =
      length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
  return dosPathOf_ ? dosPathOf_(hostPath) : PathName(hostPath);
}

PathName HostEnvironment::givenPath(const std::string& path) {
  std::error_code error;
  const auto whole = std::filesystem::absolute(path, error);
  // The path is tidied as text only, without resolving links: "/a/b/../c" becomes "/a/c".
  const std::string hostPath = error ? path : whole.lexically_normal().string();
  return dosPathOf_ ? dosPathOf_(hostPath) : PathName(hostPath);
}

}  // namespace kivo::platform::host
