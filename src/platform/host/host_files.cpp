#include "platform/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/host/file_replace.h"
#include "platform/host/host_path.h"
#include "platform/host/sharing_locks.h"

namespace kivo::platform::host {

namespace {

// A search's cursor after an entry found in capitals without the directory's listing.
constexpr std::uint64_t afterCapitals = UINT64_MAX;

// A name pattern that each letter case spells once, and whose capitals sort before its other
// cases: no wildcard, no closing dot (that also names the file without one), ASCII only.
bool namesOneEntryInEachCase(std::string_view pattern) {
  if (pattern.empty() || pattern.back() == '.') return false;
  return std::none_of(pattern.begin(), pattern.end(), [](char c) {
    return c == '*' || c == '?' || static_cast<unsigned char>(c) >= 0x80;
  });
}

std::string_view nameOf(const std::string& path) {
  return std::string_view(path).substr(path.rfind('/') + 1);
}

bool hasSmallLetters(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return dosUpper(byte) != byte;
  });
}

// The path with its last name in capitals, as DOS folds names.
std::string withNameInCapitals(const std::string& path) {
  const std::string_view name = nameOf(path);
  return path.substr(0, path.size() - name.size()) + dosUpper(name);
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing file is 2 when its directory is there, 3 when the directory is missing too.
int missingError(const std::string& path) {
  return isDirectory(parentDirectory(path)) ? dos::fileNotFound : dos::pathNotFound;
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

// Never waits at the open (a pipe with nobody at its other end would hold it for good), and
// never makes a terminal the door's own.
constexpr int openFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

int accessFlags(Access access) {
  switch (access) {
    case Access::read:
      return O_RDONLY;
    case Access::write:
      return O_WRONLY;
    case Access::append:
      return O_WRONLY | O_APPEND;
    case Access::readWrite:
      break;
  }
  return O_RDWR;
}

// Plain files open for reading whatever the access: the sharing markers need a descriptor
// that may take them. A device to be written may refuse reading (a terminal of another
// user's group), and opens for writing only.
int openDescriptor(const std::string& host, Access access, int extraFlags) {
  const int flags = (access == Access::read ? O_RDONLY : O_RDWR) |
                    (access == Access::append ? O_APPEND : 0) | openFlags | extraFlags;
  int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0 && errno == EACCES && (access == Access::write || access == Access::append))
    fd = ::open(host.c_str(), accessFlags(access) | openFlags | extraFlags, 0666);
  return fd;
}

// A plain file; or a character device only written to, such as a terminal or /dev/null that
// the sysop sends a log to. A pipe, a socket or a device to read from could keep the door
// waiting or reading for ever.
bool admissible(const struct stat& info, Access access) {
  if (S_ISREG(info.st_mode)) return true;
  return S_ISCHR(info.st_mode) && !accessReads(access);
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// The bytes of `from` after its first `skip` into `to`, a block at a time.
bool copyTail(int from, off_t skip, off_t size, int to) {
  constexpr off_t blockSize = 65536;
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(blockSize);  // read into
  for (off_t at = skip; at < size;) {
    const ssize_t got = ::pread(from, block.get(), std::min(size - at, blockSize), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    if (!writeAll(to, block.get(), static_cast<std::size_t>(got))) return false;
    at += got;
  }
  return true;
}

std::uint32_t packedTimeOf(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return packDosTime(1980, 1, 1, 0, 0, 0);
  return packDosTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

struct NewFile {
  int fd = -1;
  std::string name;
  std::string replaces;
};

// An empty new file in the directory of the file `path` leads to (through any links), owned
// and moded as `old`, which is that file; none when that cannot be had.
std::optional<NewFile> newFileBeside(const std::string& path, const struct stat& old) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  NewFile made{-1, {}, real};
  std::free(real);
  struct stat found {};
  if (::stat(made.replaces.c_str(), &found) != 0 || found.st_dev != old.st_dev ||
      found.st_ino != old.st_ino)
    return std::nullopt;
  made.fd = makeFileBeside(AT_FDCWD, made.replaces, 0600, &old, made.name);
  if (made.fd < 0) return std::nullopt;
  return made;
}

}  // namespace

HostFileSystem::~HostFileSystem() {
  for (auto& [fd, file] : open_) {
    cutNow(fd, file);
    ::close(fd);
  }
}

// A created file is empty to every call but the first write; where none came, it is cut here.
bool HostFileSystem::cutNow(FileHandle handle, OpenFile& file) {
  if (!file.cutPending) return true;
  file.cutPending = false;
  return ::ftruncate(handle, 0) == 0;
}

int HostFileSystem::open(const PathName& path, Access access, Sharing sharing, FileHandle& handle) {
  return openFile(path, access, sharing, Opening::existing, handle);
}

// Not truncated at the open: a file another open denies, or nobody may write, keeps its
// bytes (a directory fails the open for writing).
int HostFileSystem::create(const PathName& path, Sharing sharing, FileHandle& handle) {
  return openFile(path, Access::readWrite, sharing, Opening::truncating, handle);
}

int HostFileSystem::openOrCreate(const PathName& path, Access access, Sharing sharing,
                                 FileHandle& handle) {
  return openFile(path, access, sharing, Opening::creating, handle);
}

// The new content goes to a new file in the same directory, which takes the old one's owner
// and mode and then its name. Where that cannot be done (a directory the door may not write,
// a file of another owner, one with other names), the bytes are written in place as before.
int HostFileSystem::replaceStart(FileHandle handle, std::span<const std::uint8_t> bytes) {
  return replace(handle, bytes, true);
}

int HostFileSystem::replaceWhole(FileHandle handle, std::span<const std::uint8_t> bytes) {
  return replace(handle, bytes, false);
}

int HostFileSystem::replace(FileHandle handle, std::span<const std::uint8_t> bytes, bool keepRest) {
  directories_.invalidate();
  const auto file = open_.find(handle);
  if (file == open_.end()) return dos::invalidHandle;
  if (!accessWrites(file->second.access)) return dos::accessDenied;
  if (!cutNow(handle, file->second)) return dos::diskWriteError;
  struct stat info {};
  if (::fstat(handle, &info) != 0) return dos::diskWriteError;
  const auto fresh = S_ISREG(info.st_mode) && info.st_nlink == 1
                         ? newFileBeside(file->second.path, info)
                         : std::nullopt;
  if (!fresh) return writeInPlace(handle, bytes, keepRest);
  const bool written =
      writeAll(fresh->fd, bytes.data(), bytes.size()) &&
      (!keepRest || copyTail(handle, static_cast<off_t>(bytes.size()), info.st_size, fresh->fd)) &&
      ::fsync(fresh->fd) == 0 && claimSharing(fresh->fd, file->second.access, file->second.sharing);
  if (!written || ::rename(fresh->name.c_str(), fresh->replaces.c_str()) != 0) {
    const int error = errno;
    ::unlink(fresh->name.c_str());
    ::close(fresh->fd);
    // A rename the directory refuses (a sticky one) leaves the old file to be written.
    if (written && (error == EPERM || error == EACCES))
      return writeInPlace(handle, bytes, keepRest);
    return dos::diskWriteError;
  }
  // The handle's number now stands for the new file, which holds the markers; the old
  // file's go with its last descriptor.
  ::dup3(fresh->fd, handle, O_CLOEXEC);
  ::close(fresh->fd);
  ::lseek(handle, static_cast<off_t>(bytes.size()), SEEK_SET);
  return dos::ok;
}

int HostFileSystem::read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) {
  directories_.invalidate();
  got = 0;
  const auto file = open_.find(handle);
  if (file == open_.end()) return dos::invalidHandle;
  if (!accessReads(file->second.access)) return dos::accessDenied;
  if (!cutNow(handle, file->second)) return dos::diskReadError;
  if (file->second.readsAhead()) return file->second.readAhead(handle, into, got);
  while (got < into.size()) {
    const ssize_t count = ::read(handle, into.data() + got, into.size() - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno == EBADF ? dos::invalidHandle : dos::diskReadError;
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  return dos::ok;
}

int HostFileSystem::write(FileHandle handle, std::span<const std::uint8_t> bytes,
                          std::size_t& written) {
  directories_.invalidate();
  written = 0;
  const auto file = open_.find(handle);
  if (file == open_.end()) return dos::invalidHandle;
  if (!accessWrites(file->second.access)) return dos::accessDenied;
  int error = dos::ok;
  while (written < bytes.size()) {
    const ssize_t count = ::write(handle, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = errno == EBADF ? dos::invalidHandle : dos::diskWriteError;
      break;
    }
    written += static_cast<std::size_t>(count);
  }
  // The first write of a created file starts at its start: what it wrote is all there is.
  if (std::exchange(file->second.cutPending, false) &&
      ::ftruncate(handle, static_cast<off_t>(written)) != 0 && error == dos::ok)
    error = dos::diskWriteError;
  return error;
}

int HostFileSystem::seek(FileHandle handle, std::uint32_t position) {
  directories_.invalidate();
  const auto file = open_.find(handle);
  if (file == open_.end()) return dos::invalidHandle;
  if (!cutNow(handle, file->second)) return dos::diskReadError;
  if (file->second.seekWithinBlock(position)) return dos::ok;
  if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) return dos::diskReadError;
  return dos::ok;
}

int HostFileSystem::size(FileHandle handle, std::uint32_t& size) {
  directories_.invalidate();
  const auto file = open_.find(handle);
  if (file == open_.end()) return dos::invalidHandle;
  if (!cutNow(handle, file->second)) return dos::diskReadError;
  struct stat info {};
  // A file read ahead keeps its size while open: nobody may write it.
  if (file->second.readsAhead())
    info.st_size = file->second.sizeAtOpen;
  else if (::fstat(handle, &info) != 0)
    return dos::diskReadError;
  size = static_cast<std::uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
  return dos::ok;
}

int HostFileSystem::close(FileHandle handle) {
  directories_.invalidate();
  const auto file = open_.find(handle);
  if (file == open_.end()) return dos::invalidHandle;
  const bool cut = cutNow(handle, file->second);
  open_.erase(file);
  ::close(handle);
  return cut ? dos::ok : dos::diskWriteError;
}

int HostFileSystem::remove(const PathName& path) {
  directories_.invalidate();
  const auto host = hostPathOf(path);
  if (!host) return dos::pathNotFound;
  struct stat info {};
  if (::lstat(host->c_str(), &info) != 0) return openError(errno, *host);
  if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && noWriteBits(info)))
    return dos::accessDenied;
  // As DOS with sharing loaded: a file that some program holds open stays.
  if (const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
    const bool held = openElsewhere(fd);
    ::close(fd);
    if (held) return dos::accessDenied;
  }
  if (::unlink(host->c_str()) != 0) return openError(errno, *host);
  directories_.forget(parentDirectory(*host));
  return dos::ok;
}

int HostFileSystem::findFirst(const PathName& pattern, std::uint8_t attributes,
                              SearchRecord& record) {
  const DosLocation location = drives_.locate(pattern.view(), drives_.drives());
  record = SearchRecord{};
  record.pattern = PathName(joinDosPath(location.drive, location.components));
  record.wanted = attributes;
  return search(record);
}

int HostFileSystem::findNext(SearchRecord& record) {
  return search(record);
}

int HostFileSystem::currentDirectory(PathName& directory) {
  const DosLocation location = drives_.currentLocation(drives_.drives());
  directory = PathName(joinDosPath(location.drive, location.components));
  return dos::ok;
}

int HostFileSystem::changeDirectory(const PathName& directory) {
  directories_.invalidate();
  const auto host = hostPathOf(directory);
  if (!host) return dos::pathNotFound;
  if (::chdir(host->c_str()) != 0) return errno == EACCES ? dos::accessDenied : dos::pathNotFound;
  drives_.workingDirectoryMoved();
  return dos::ok;
}

// Where the file is there as spelled, opening it was its lookup too (that name wins over its
// other cases); only where it is not does the lookup look at the directories. Where the cached
// names already lack a name on the way, that open would fail, and the lookup answers instead.
// The BBS's files are on disk in capitals, as DOS wrote them, though the kit names them in
// mixed case ("UserOn.BBS"): where no current listing of the directory is at hand, the name in
// capitals is opened next (it is the one a listing would give), before the directory is read.
// On a system whose nodes add and remove files in it all the time, every read is a fresh one.
int HostFileSystem::openFile(const PathName& path, Access access, Sharing sharing, Opening opening,
                             FileHandle& handle) {
  const bool truncate = opening == Opening::truncating;
  const DriveDirectories& map = drives_.drives();
  const DosLocation location = drives_.locate(path.view(), map);
  const auto spelled = DriveMap::spelledPath(location, map);
  bool openAsSpelledMissed = false;
  const auto openAs = [&](const std::string& host, int& error) {
    const int fd = openDescriptor(host, access, 0);
    error = fd >= 0 || errno == ENOENT || errno == ENOTDIR ? 0 : openError(errno, host);
    return fd;
  };
  int error = 0;
  if (spelled && !directories_.cachedNamesLackOnTheWay(*spelled)) {
    if (const int fd = openAs(*spelled, error); fd >= 0)
      return admit(fd, *spelled, access, sharing, truncate, handle);
    if (error != 0) return error;
    openAsSpelledMissed = true;
  }
  if (spelled && hasSmallLetters(nameOf(*spelled)) &&
      !directories_.holds(parentDirectory(*spelled))) {
    if (!openAsSpelledMissed) {
      if (const int fd = openAs(*spelled, error); fd >= 0)
        return admit(fd, *spelled, access, sharing, truncate, handle);
      if (error != 0) return error;
      openAsSpelledMissed = true;
    }
    const std::string capitals = withNameInCapitals(*spelled);
    if (const int fd = openAs(capitals, error); fd >= 0)
      return admit(fd, capitals, access, sharing, truncate, handle);
    if (error != 0) return error;
  }
  const auto host = paths_.resolve(location, map, openAsSpelledMissed);
  if (!host) return dos::pathNotFound;
  // The door looks for many files that are not there: the lookup already knows.
  if (host->missing == dos::pathNotFound || (host->missing != 0 && opening == Opening::existing))
    return host->missing;
  const int fd = openDescriptor(host->path, access, opening == Opening::existing ? 0 : O_CREAT);
  if (fd < 0) return openError(errno, host->path);
  if (host->missing == dos::fileNotFound) directories_.forget(parentDirectory(host->path));
  return admit(fd, host->path, access, sharing, truncate, handle);
}

int HostFileSystem::admit(int fd, const std::string& path, Access access, Sharing sharing,
                          bool truncate, FileHandle& handle) {
  directories_.invalidate();
  struct stat info {};
  // A file nobody may write is read-only to DOS, even for the superuser.
  if (::fstat(fd, &info) != 0 || !admissible(info, access) ||
      (accessWrites(access) && noWriteBits(info)) ||
      (S_ISREG(info.st_mode) && !claimSharing(fd, access, sharing))) {
    ::close(fd);
    return dos::accessDenied;
  }
  // A device's writes from here on wait as they always did (a plain file never waits).
  if (const int flags = S_ISREG(info.st_mode) ? -1 : ::fcntl(fd, F_GETFL); flags >= 0)
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  OpenFile& file = open_
                       .insert_or_assign(
                           fd, OpenFile(access, sharing, path, S_ISREG(info.st_mode), info.st_size))
                       .first->second;
  // An empty file needs no cut.
  file.cutPending = truncate && S_ISREG(info.st_mode) && info.st_size != 0;
  handle = fd;
  return dos::ok;
}

int HostFileSystem::writeInPlace(FileHandle handle, std::span<const std::uint8_t> bytes,
                                 bool keepRest) {
  std::size_t written = 0;
  if (seek(handle, 0) != dos::ok) return dos::diskWriteError;
  const int error = write(handle, bytes, written);
  if (error != dos::ok || written != bytes.size()) return dos::diskWriteError;
  if (!keepRest && ::ftruncate(handle, static_cast<off_t>(bytes.size())) != 0)
    return dos::diskWriteError;
  return dos::ok;
}

// The directory's names as they are at each step, sorted; the cursor counts entries. A name
// without wildcards is most often there in capitals, as DOS wrote it, which sorts before its
// other cases: where no current listing is at hand, that entry answers without a read of the
// directory (one of the BBS's, which its nodes change all the time, is read afresh each time).
int HostFileSystem::search(SearchRecord& record) {
  const DriveDirectories& map = drives_.drives();
  DosLocation location = drives_.locate(record.pattern.view(), map);
  if (location.components.empty()) return dos::noMoreFiles;
  const std::string namePattern = location.components.back();
  location.components.pop_back();
  const auto directory = paths_.resolve(location, map);
  if (!directory) return dos::pathNotFound;
  const auto answer = [&](const std::string& name, std::uint64_t cursor) {
    const std::string full = joinHostPath(directory->path, name);
    struct stat info {};
    if (::stat(full.c_str(), &info) != 0 && ::lstat(full.c_str(), &info) != 0) return false;
    std::uint8_t attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= attr::directory;
    if (S_ISREG(info.st_mode)) attributes |= attr::archive;
    if (noWriteBits(info) || ::access(full.c_str(), W_OK) != 0) attributes |= attr::readOnly;
    if (name.front() == '.') attributes |= attr::hidden;
    if (!searchWants(attributes, record.wanted)) return false;
    record.name = Text(name);
    record.attributes = attributes;
    record.size = S_ISDIR(info.st_mode)
                      ? 0
                      : static_cast<std::uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
    record.packedTime = packedTimeOf(info.st_mtime);
    record.cursor = cursor;
    return true;
  };
  if (record.cursor == 0 && namesOneEntryInEachCase(namePattern) &&
      !directories_.holds(directory->path) && answer(dosUpper(namePattern), afterCapitals))
    return dos::ok;
  DirectoryEntry::Kind failure = DirectoryEntry::Kind::unreadable;
  const std::vector<std::string>* held = directories_.names(directory->path, std::nullopt, failure);
  if (held == nullptr) return dos::pathNotFound;
  std::vector<std::string> names;
  for (const std::string& name : *held)
    if (name != "." && name != "..") names.push_back(name);
  std::sort(names.begin(), names.end());
  std::size_t from = record.cursor;
  if (record.cursor == afterCapitals)
    from = static_cast<std::size_t>(
        std::upper_bound(names.begin(), names.end(), record.name.view()) - names.begin());
  for (std::size_t i = from; i < names.size(); ++i)
    if (matchesWildcard(namePattern, names[i]) && answer(names[i], i + 1)) return dos::ok;
  record.cursor = names.size();
  return dos::noMoreFiles;
}

std::optional<std::string> HostFileSystem::hostPathOf(const PathName& dosPath) {
  const DriveDirectories& map = drives_.drives();
  const auto host = paths_.resolve(drives_.locate(dosPath.view(), map), map);
  if (!host) return std::nullopt;
  return host->path;
}

PathName HostFileSystem::dosPathOf(const std::string& hostPath) {
  std::string absolute;
  for (const std::string& part : hostComponents(
           hostPath.starts_with('/') ? hostPath
                                     : joinHostPath(drives_.workingDirectory(), hostPath)))
    absolute += "/" + part;
  if (absolute.empty()) absolute.assign(1, '/');
  const DosLocation location = DriveMap::locateHostPath(absolute, drives_.drives());
  return PathName(joinDosPath(location.mapped ? location.drive : 'C', location.components));
}

std::unique_ptr<HostFileSystem> makeHostFileSystem() {
  return std::make_unique<HostFileSystem>();
}

}  // namespace kivo::platform::host
