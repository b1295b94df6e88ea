/*
 * Treats paths purely as text cut at slashes, so symbolic links are never followed and a ".."
 * simply drops the name before it.
 */
#include "platform/host/host_path.h"

#include <algorithm>

namespace kivo::platform::host {

std::string joinHostPath(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string parentDirectory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> hostComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // start may equal size() after a trailing slash; the part is then empty and skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // At the top there is nothing left to drop: "/../a" gives just "a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

bool isPlainAbsolute(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (std::size_t start = 1; start < path.size();) {
    // npos exceeds any size, so min turns a missing slash into the end of the text. A lone "/"
    // never enters the loop and passes.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace kivo::platform::host
