#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace kivo::platform::host {

namespace {

// ---- Drive map -----------------------------------------------------------------------------

using DriveMap = std::array<std::string, 26>;  // by letter; empty when not mapped

std::string normalised(std::string directory) {
  if (char* real = ::realpath(directory.c_str(), nullptr)) {
    directory = real;
    std::free(real);
  }
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

// realpath costs a system call per component and every path goes through the map, so a
// drive's directory, once found, is kept for as long as its setting reads the same.
std::string normalisedDrive(const char* value) {
  thread_local std::unordered_map<std::string, std::string> resolved;
  if (const auto known = resolved.find(value); known != resolved.end()) return known->second;
  std::string directory = normalised(value);
  // One not there yet is resolved again next time: it may be created, or made a link, later.
  if (struct stat info{}; ::stat(directory.c_str(), &info) == 0) resolved.emplace(value, directory);
  return directory;
}

DriveMap driveMap() {
  DriveMap map;
  bool any = false;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const char name[] = {'K', 'I', 'V', 'O', '_', 'D', 'R', 'I', 'V', 'E', '_', letter, '\0'};
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      map[letter - 'A'] = normalisedDrive(value);
      any = true;
    }
  }
  if (!any) map['C' - 'A'] = std::string(1, '/');
  return map;
}

std::vector<std::string> splitHost(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

struct DosLocation {
  char drive = 'C';
  std::vector<std::string> components;  // below the drive's root, in host spelling
  bool found = false;
};

// The drive whose directory is the longest prefix of an absolute host path.
DosLocation locateHost(const std::string& absolute, const DriveMap& map) {
  DosLocation best;
  std::size_t bestLength = 0;
  for (int index = 0; index < 26; ++index) {
    const std::string& root = map[index];
    if (root.empty()) continue;
    const bool inside = root == "/" || absolute == root ||
                        (absolute.starts_with(root) && absolute[root.size()] == '/');
    if (!inside || (best.found && root.size() <= bestLength)) continue;
    best.found = true;
    best.drive = static_cast<char>('A' + index);
    bestLength = root.size();
    best.components = splitHost(root == "/" ? absolute : absolute.substr(root.size()));
  }
  if (!best.found) best.components = splitHost(absolute);
  return best;
}

std::string workingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

DosLocation currentLocation(const DriveMap& map) {
  DosLocation location = locateHost(workingDirectory(), map);
  if (!location.found) location = DosLocation{'C', {}, false};
  return location;
}

// The absolute DOS location a DOS path names: a relative path starts at the working
// directory when it is on the current drive, at the drive's root otherwise.
DosLocation resolveDos(std::string_view dosPath, const DriveMap& map) {
  const DosPath parsed = parseDosPath(dosPath);
  const DosLocation current = currentLocation(map);
  DosLocation result;
  result.drive = parsed.drive != 0 ? parsed.drive : current.drive;
  const std::vector<std::string> start =
      result.drive == current.drive ? current.components : std::vector<std::string>{};
  result.components = resolveComponents(parsed, start);
  result.found = !map[result.drive - 'A'].empty();
  return result;
}

std::string join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The names of a directory as read, kept per process for the case-insensitive lookups start-up
// makes by the dozen. An entry holds while the directory's identity and modification time are
// as they were, and is only kept when that time was already past when the listing was read
// (so a later change, by this node or another, always shows as a different time).
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  std::vector<std::string> names;
};

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a change made after `now` must carry a modification time other than `modified`. A
// time with no fraction may come from a file system that counts whole seconds (or two).
bool settledBefore(const timespec& modified, const timespec& now) {
  if (modified.tv_nsec == 0) return now.tv_sec > modified.tv_sec + 2;
  return now.tv_sec > modified.tv_sec ||
         (now.tv_sec == modified.tv_sec && now.tv_nsec > modified.tv_nsec);
}

constexpr std::size_t listingsKept = 64;

std::optional<std::string> firstSameName(const std::vector<std::string>& names,
                                         const std::string& name) {
  for (const std::string& entry : names)
    if (sameDosName(entry, name)) return entry;
  return std::nullopt;
}

// The entry of `directory` equal to `name` in any letter case, from a listing still valid or
// read afresh. `missing` tells that the directory itself is not there.
std::optional<std::string> caseMatch(const std::string& directory, const std::string& name,
                                     bool& missing) {
  thread_local std::unordered_map<std::string, Listing> listings;
  // Read before the directory's time, from the clock file times are taken from.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    listings.erase(directory);
    return std::nullopt;
  }
  const auto known = listings.find(directory);
  if (known != listings.end()) {
    const Listing& listing = known->second;
    if (listing.device == info.st_dev && listing.inode == info.st_ino &&
        sameTime(listing.modified, info.st_mtim))
      return firstSameName(listing.names, name);
    listings.erase(known);
  }
  DIR* handle = ::opendir(directory.c_str());
  if (handle == nullptr) return std::nullopt;
  Listing listing{info.st_dev, info.st_ino, info.st_mtim, {}};
  while (const dirent* entry = ::readdir(handle)) listing.names.emplace_back(entry->d_name);
  ::closedir(handle);
  std::optional<std::string> found = firstSameName(listing.names, name);
  if (settledBefore(info.st_mtim, now)) {
    if (listings.size() >= listingsKept) listings.clear();
    listings.emplace(directory, std::move(listing));
  }
  return found;
}

// The entry of `directory` that `name` stands for: itself when it exists, else the first
// entry equal to it in any letter case, else `name` as given.
std::string hostSpelling(const std::string& directory, const std::string& name, bool& missing) {
  struct stat info {};
  if (::lstat(join(directory, name).c_str(), &info) == 0) return name;
  return caseMatch(directory, name, missing).value_or(name);
}

std::optional<std::string> hostPathOfLocation(const DosLocation& location, const DriveMap& map) {
  if (!location.found) return std::nullopt;
  std::string path = map[location.drive - 'A'];
  bool missing = false;
  for (const std::string& component : location.components)
    path = join(path, missing ? component : hostSpelling(path, component, missing));
  return path;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing file is 2 when its directory is there, 3 when the directory is missing too.
int missingError(const std::string& path) {
  return isDirectory(parentOf(path)) ? dos::fileNotFound : dos::pathNotFound;
}

int openError(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return missingError(path);
    case ENOTDIR:
      return dos::pathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::tooManyOpenFiles;
    case EBADF:
      return dos::invalidHandle;
    default:
      return dos::accessDenied;  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY ...
  }
}

bool noWriteBits(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// ---- Sharing modes -------------------------------------------------------------------------
// Every open holds shared locks on marker bytes far past any real data: what it does and what
// it denies. A new open tests, with a write lock that is never taken, whether another open
// file description holds the marker that refuses it.

constexpr off_t markerBase = 0x7FFFFF00;
enum Marker : off_t {
  openForReading = 0,
  openForWriting = 1,
  deniesReading = 2,
  deniesWriting = 3
};

bool holdMarker(int fd, Marker marker) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = markerBase + marker;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool othersHold(int fd, Marker marker) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = markerBase + marker;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

// Takes this open's markers, then looks for a standing open that refuses it. Both opens of a
// race may refuse each other, but never may both succeed.
bool claimSharing(int fd, Access access, Sharing sharing) {
  const bool reads = accessReads(access), writes = accessWrites(access);
  const bool denyRead = sharingDeniesRead(sharing), denyWrite = sharingDeniesWrite(sharing);
  if ((reads && !holdMarker(fd, openForReading)) || (writes && !holdMarker(fd, openForWriting)) ||
      (denyRead && !holdMarker(fd, deniesReading)) || (denyWrite && !holdMarker(fd, deniesWriting)))
    return false;
  return !((reads && othersHold(fd, deniesReading)) || (writes && othersHold(fd, deniesWriting)) ||
           (denyRead && othersHold(fd, openForReading)) ||
           (denyWrite && othersHold(fd, openForWriting)));
}

// ---- The file system -----------------------------------------------------------------------

struct OpenFile {
  Access access = Access::read;
};

std::uint32_t packedTimeOf(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return packDosTime(1980, 1, 1, 0, 0, 0);
  return packDosTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

class HostFileSystem : public FileSystem {
 public:
  ~HostFileSystem() override {
    for (const auto& [fd, file] : open_) ::close(fd);
  }

  int open(const Text& path, Access access, Sharing sharing, FileHandle& handle) override {
    const auto host = hostPathOf(path);
    if (!host) return dos::pathNotFound;
    // A directory, or a file nobody may write opened for writing, is refused at admission.
    const int flags = (access == Access::read ? O_RDONLY : O_RDWR) |
                      (access == Access::append ? O_APPEND : 0) | O_CLOEXEC;
    const int fd = ::open(host->c_str(), flags);
    if (fd < 0) return openError(errno, *host);
    return admit(fd, access, sharing, false, handle);
  }

  int create(const Text& path, Sharing sharing, FileHandle& handle) override {
    const auto host = hostPathOf(path);
    if (!host) return dos::pathNotFound;
    // Not truncated at the open: a file another open denies, or nobody may write, keeps its
    // bytes (a directory fails the open for writing).
    const int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return openError(errno, *host);
    return admit(fd, Access::readWrite, sharing, true, handle);
  }

  int read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override {
    got = 0;
    const auto file = open_.find(handle);
    if (file == open_.end()) return dos::invalidHandle;
    if (!accessReads(file->second.access)) return dos::accessDenied;
    while (got < into.size()) {
      const ssize_t count = ::read(handle, into.data() + got, into.size() - got);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return errno == EBADF ? dos::invalidHandle : dos::diskReadError;
      if (count == 0) break;
      got += static_cast<std::size_t>(count);
    }
    return dos::ok;
  }

  int write(FileHandle handle, std::span<const std::uint8_t> bytes, std::size_t& written) override {
    written = 0;
    const auto file = open_.find(handle);
    if (file == open_.end()) return dos::invalidHandle;
    if (!accessWrites(file->second.access)) return dos::accessDenied;
    while (written < bytes.size()) {
      const ssize_t count = ::write(handle, bytes.data() + written, bytes.size() - written);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return errno == EBADF ? dos::invalidHandle : dos::diskWriteError;
      written += static_cast<std::size_t>(count);
    }
    return dos::ok;
  }

  int seek(FileHandle handle, std::uint32_t position) override {
    if (!open_.contains(handle)) return dos::invalidHandle;
    if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) return dos::diskReadError;
    return dos::ok;
  }

  int size(FileHandle handle, std::uint32_t& size) override {
    if (!open_.contains(handle)) return dos::invalidHandle;
    struct stat info {};
    if (::fstat(handle, &info) != 0) return dos::diskReadError;
    size = static_cast<std::uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
    return dos::ok;
  }

  int close(FileHandle handle) override {
    if (open_.erase(handle) == 0) return dos::invalidHandle;
    ::close(handle);
    return dos::ok;
  }

  int remove(const Text& path) override {
    const auto host = hostPathOf(path);
    if (!host) return dos::pathNotFound;
    struct stat info {};
    if (::lstat(host->c_str(), &info) != 0) return openError(errno, *host);
    if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && noWriteBits(info)))
      return dos::accessDenied;
    // As DOS with sharing loaded: a file that some program holds open stays.
    if (const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
      const bool held = othersHold(fd, openForReading) || othersHold(fd, openForWriting);
      ::close(fd);
      if (held) return dos::accessDenied;
    }
    if (::unlink(host->c_str()) != 0) return openError(errno, *host);
    return dos::ok;
  }

  int findFirst(const Text& pattern, std::uint8_t attributes, SearchRecord& record) override {
    const DosLocation location = resolveDos(pattern.view(), driveMap());
    record = SearchRecord{};
    record.pattern = Text(joinDosPath(location.drive, location.components));
    record.wanted = attributes;
    return search(record);
  }

  int findNext(SearchRecord& record) override { return search(record); }

  int currentDirectory(Text& directory) override {
    const DosLocation location = currentLocation(driveMap());
    directory = Text(joinDosPath(location.drive, location.components));
    return dos::ok;
  }

  int changeDirectory(const Text& directory) override {
    const auto host = hostPathOf(directory);
    if (!host) return dos::pathNotFound;
    if (::chdir(host->c_str()) != 0) return errno == EACCES ? dos::accessDenied : dos::pathNotFound;
    return dos::ok;
  }

 private:
  int admit(int fd, Access access, Sharing sharing, bool truncate, FileHandle& handle) {
    struct stat info {};
    // A file nobody may write is read-only to DOS, even for the superuser.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
        (accessWrites(access) && noWriteBits(info)) || !claimSharing(fd, access, sharing)) {
      ::close(fd);
      return dos::accessDenied;
    }
    // An empty file needs none (ext4 writes a truncated file out at its close).
    if (truncate && info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return dos::accessDenied;
    }
    open_[fd] = OpenFile{access};
    handle = fd;
    return dos::ok;
  }

  // The directory is listed afresh each step, sorted, and the cursor counts entries.
  static int search(SearchRecord& record) {
    const DriveMap map = driveMap();
    DosLocation location = resolveDos(record.pattern.view(), map);
    if (location.components.empty()) return dos::noMoreFiles;
    const std::string namePattern = location.components.back();
    location.components.pop_back();
    const auto directory = hostPathOfLocation(location, map);
    if (!directory) return dos::pathNotFound;
    DIR* listing = ::opendir(directory->c_str());
    if (listing == nullptr) return dos::pathNotFound;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    for (std::size_t i = record.cursor; i < names.size(); ++i) {
      if (!matchesWildcard(namePattern, names[i])) continue;
      const std::string full = join(*directory, names[i]);
      struct stat info {};
      if (::stat(full.c_str(), &info) != 0 && ::lstat(full.c_str(), &info) != 0) continue;
      std::uint8_t attributes = 0;
      if (S_ISDIR(info.st_mode)) attributes |= attr::directory;
      if (S_ISREG(info.st_mode)) attributes |= attr::archive;
      if (noWriteBits(info) || ::access(full.c_str(), W_OK) != 0) attributes |= attr::readOnly;
      if (names[i].front() == '.') attributes |= attr::hidden;
      if (!searchWants(attributes, record.wanted)) continue;
      record.name = Text(names[i]);
      record.attributes = attributes;
      record.size = S_ISDIR(info.st_mode)
                        ? 0
                        : static_cast<std::uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
      record.packedTime = packedTimeOf(info.st_mtime);
      record.cursor = i + 1;
      return dos::ok;
    }
    record.cursor = names.size();
    return dos::noMoreFiles;
  }

  std::map<int, OpenFile> open_;
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<HostFileSystem>();
}

std::optional<std::string> hostPathOf(const Text& dosPath) {
  const DriveMap map = driveMap();
  return hostPathOfLocation(resolveDos(dosPath.view(), map), map);
}

Text dosPathOf(const std::string& hostPath) {
  std::string absolute;
  for (const std::string& part :
       splitHost(hostPath.starts_with('/') ? hostPath : join(workingDirectory(), hostPath)))
    absolute += "/" + part;
  if (absolute.empty()) absolute.assign(1, '/');
  const DosLocation location = locateHost(absolute, driveMap());
  return Text(joinDosPath(location.found ? location.drive : 'C', location.components));
}

}  // namespace kivo::platform::host
