/*
 * Works out which host directory each DOS drive letter stands for and translates locations between
 * the two. The map comes from the environment; the functions that place a path take it as an
 * argument, so one operation can work on a single reading. A DOS path is parsed, joined to the
 * working directory's components when it is on the current drive, then spelled as a host path
 * below the drive's directory. The working directory and its location are cached, so
 * workingDirectoryMoved() must follow a change of directory.
 */
#include "platform/host/drive_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/dos_path.h"
#include "platform/host/host_path.h"

namespace kivo::platform::host {

namespace {

std::string withLinksResolved(std::string directory) {
  // When realpath fails, as for a directory that does not exist, the path stays as given and only
  // loses its trailing slashes.
  if (char* real = ::realpath(directory.c_str(), nullptr)) {
    directory = real;
    std::free(real);
  }
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

}  // namespace

std::string DriveMap::workingDirectory() {
  if (workingDirectory_) return *workingDirectory_;
  std::vector<char> buffer(PATH_MAX);
  // The fallback is not stored, so the next call asks the system again.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  workingDirectory_ = buffer.data();
  return *workingDirectory_;
}

// The character after the prefix must be a slash: "/home/a" does not hold "/home/ab". The root is
// a case of its own, since its slash is already part of the prefix. Other paths must come without
// a trailing slash.
bool DriveMap::holdsWorkingDirectory(const std::string& path) {
  const std::string working = workingDirectory();
  return working.starts_with(path) &&
         (working.size() == path.size() || working[path.size()] == '/' || path == "/");
}

// realpath costs a system call per component and every path goes through the map, so a
// drive's directory, once found, is kept for as long as its setting reads the same. A drive
// that holds the working directory, spelled as the system spells that, needs no resolving.
std::string DriveMap::driveDirectory(const char* setting, bool& forGood) {
  forGood = true;
  if (const auto known = settingDirectories_.find(setting); known != settingDirectories_.end())
    return known->second;
  std::string_view given = setting;
  while (given.size() > 1 && given.back() == '/') given.remove_suffix(1);
  if (isPlainAbsolute(given) && holdsWorkingDirectory(std::string(given)))
    return settingDirectories_.emplace(setting, given).first->second;
  std::string directory = withLinksResolved(setting);
  // One not there yet is resolved again next time: it may be created, or made a link, later.
  if (struct stat info{}; ::stat(directory.c_str(), &info) == 0)
    settingDirectories_.emplace(setting, directory);
  else
    forGood = false;
  return directory;
}

// One pass over the environment finds the drives (the first setting of a name counts, as for
// getenv).
const DriveDirectories& DriveMap::drives() {
  constexpr std::string_view prefix = "KIVO_DRIVE_";
  // These point into the environment itself, so they serve for this call only; settings_ keeps
  // copies to compare with next time.
  std::array<const char*, 26> values{};
  std::array<bool, 26> seen{};
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // Compared in place: measuring each variable first would cost every file call.
    const char* setting = *entry;
    // The order of the tests keeps the reads inside the string: the prefix must match before the
    // letter is read, and the letter must be there before the character after it is.
    if (setting[0] != 'K' || std::strncmp(setting, prefix.data(), prefix.size()) != 0 ||
        setting[prefix.size()] == '\0' || setting[prefix.size() + 1] != '=')
      continue;
    const char letter = setting[prefix.size()];
    // The range test comes first because it keeps the index into `seen` valid. The letter is
    // marked before its value is looked at, so an empty first setting still hides a later one.
    if (letter < 'C' || letter > 'Z' || std::exchange(seen[letter - 'A'], true)) continue;
    if (const char* value = *entry + prefix.size() + 2; *value != '\0')
      values[letter - 'A'] = value;
  }
  // Starting from drivesFound_ makes a map with a missing directory be rebuilt at each call, until
  // that directory turns up.
  bool same = drivesFound_;
  for (std::size_t index = 0; same && index < values.size(); ++index) {
    const std::string& before = settings_[index];
    same = values[index] == nullptr
               ? before.empty()
               : !before.empty() && std::strcmp(before.c_str(), values[index]) == 0;
  }
  if (same) return drives_;
  bool any = false;
  drivesFound_ = true;
  for (std::size_t index = 0; index < values.size(); ++index) {
    settings_[index] = values[index] != nullptr ? values[index] : "";
    drives_[index].clear();
    if (values[index] == nullptr) continue;
    bool found = true;
    drives_[index] = driveDirectory(values[index], found);
    drivesFound_ = drivesFound_ && found;
    any = true;
  }
  if (!any) drives_['C' - 'A'] = std::string(1, '/');
  return drives_;
}

// The longest matching root wins: with C: at "/home" and D: at "/home/dos", "/home/dos/x" is "x"
// on D:. Between equal roots the earlier letter stays, because a later one must be strictly
// longer.
DosLocation DriveMap::locateHostPath(const std::string& absolute, const DriveDirectories& drives) {
  DosLocation best;
  std::size_t bestLength = 0;
  for (int index = 0; index < 26; ++index) {
    const std::string& root = drives[index];
    if (root.empty()) continue;
    const bool inside = root == "/" || absolute == root ||
                        (absolute.starts_with(root) && absolute[root.size()] == '/');
    if (!inside || (best.mapped && root.size() <= bestLength)) continue;
    best.mapped = true;
    best.drive = static_cast<char>('A' + index);
    bestLength = root.size();
    best.components = hostComponents(root == "/" ? absolute : absolute.substr(root.size()));
  }
  if (!best.mapped) best.components = hostComponents(absolute);
  return best;
}

const DosLocation& DriveMap::currentLocation(const DriveDirectories& drives) {
  // The drives are compared by value, as the caller's map may be the same object rewritten with
  // new directories.
  if (current_ && currentDrives_ == drives) return *current_;
  DosLocation location = locateHostPath(workingDirectory(), drives);
  if (!location.mapped) location = DosLocation{'C', {}, false};
  currentDrives_ = drives;
  return current_.emplace(std::move(location));
}

DosLocation DriveMap::locate(std::string_view dosPath, const DriveDirectories& drives) {
  const DosPath parsed = parseDosPath(dosPath);
  const DosLocation& current = currentLocation(drives);
  DosLocation result;
  result.drive = parsed.drive != 0 ? parsed.drive : current.drive;
  // No directory is remembered for the other drives: with the current directory on C:, "D:X"
  // starts at the root of D:.
  const std::vector<std::string> start =
      result.drive == current.drive ? current.components : std::vector<std::string>{};
  result.components = resolveComponents(parsed, start);
  result.mapped = !drives[result.drive - 'A'].empty();
  return result;
}

std::optional<std::string> DriveMap::spelledPath(const DosLocation& location,
                                                 const DriveDirectories& drives) {
  // The caller has to handle a drive's root itself, as it gets no path for one here.
  if (!location.mapped || location.components.empty()) return std::nullopt;
  std::string path = drives[location.drive - 'A'];
  std::size_t length = path.size();
  for (const std::string& component : location.components) length += component.size() + 1;
  path.reserve(length);
  for (const std::string& component : location.components) {
    // A drive at "/" already ends in its slash: A and B below it give "/A/B", while below
    // "/srv/dos" they give "/srv/dos/A/B".
    if (path != "/") path += '/';
    path += component;
  }
  return path;
}

}  // namespace kivo::platform::host
