#pragma once
// Host paths as text: joined, split and taken apart without asking the disk.

#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform::host {

// `name` inside `directory` ("/" joins without a second slash).
std::string joinHostPath(const std::string& directory, const std::string& name);

// The directory a path names its last entry in: "/" for one at the root, "." for a bare name.
std::string parentDirectory(const std::string& path);

// The last name of a path.
std::string lastName(const std::string& path);

// The names of a path, "." dropped and each ".." taking the name before it away.
std::vector<std::string> hostComponents(std::string_view path);

// An absolute path of plain names: no "." or "..", no empty name.
bool isPlainAbsolute(std::string_view path);

}  // namespace kivo::platform::host
