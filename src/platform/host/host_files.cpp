#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/host/file_replace.h"
#include "platform/host/host_waiter.h"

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

// The working directory as the door last set it: every path is resolved from it, and only
// changeDirectory moves it (a child program's own changes stay in the child).
std::optional<std::string> cachedWorkingDirectory;

std::string workingDirectory() {
  if (cachedWorkingDirectory) return *cachedWorkingDirectory;
  std::vector<char> buffer(PATH_MAX);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  cachedWorkingDirectory = buffer.data();
  return *cachedWorkingDirectory;
}

// An absolute path of plain names: no "." or "..", no empty name.
bool plainAbsolute(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (std::size_t start = 1; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

// Whether `path` is the working directory or one above it: a directory there in that spelling.
bool holdsWorkingDirectory(const std::string& path) {
  const std::string working = workingDirectory();
  return working.starts_with(path) &&
         (working.size() == path.size() || working[path.size()] == '/' || path == "/");
}

// realpath costs a system call per component and every path goes through the map, so a
// drive's directory, once found, is kept for as long as its setting reads the same. A drive
// that holds the working directory, spelled as the system spells that, needs no resolving.
std::string normalisedDrive(const char* value) {
  thread_local std::unordered_map<std::string, std::string> resolved;
  if (const auto known = resolved.find(value); known != resolved.end()) return known->second;
  std::string_view given = value;
  while (given.size() > 1 && given.back() == '/') given.remove_suffix(1);
  if (plainAbsolute(given) && holdsWorkingDirectory(std::string(given)))
    return resolved.emplace(value, given).first->second;
  std::string directory = normalised(value);
  // One not there yet is resolved again next time: it may be created, or made a link, later.
  if (struct stat info{}; ::stat(directory.c_str(), &info) == 0) resolved.emplace(value, directory);
  return directory;
}

// Every file call maps its path: one pass over the environment finds the drives (the first
// setting of a name counts, as for getenv).
DriveMap driveMap() {
  constexpr std::string_view prefix = "KIVO_DRIVE_";
  DriveMap map;
  std::array<bool, 26> seen{};
  bool any = false;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    if (!setting.starts_with(prefix) || setting.size() < prefix.size() + 2 ||
        setting[prefix.size() + 1] != '=')
      continue;
    const char letter = setting[prefix.size()];
    if (letter < 'C' || letter > 'Z' || std::exchange(seen[letter - 'A'], true)) continue;
    const char* value = *entry + prefix.size() + 2;
    if (*value == '\0') continue;
    map[letter - 'A'] = normalisedDrive(value);
    any = true;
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

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The names of a directory as read, kept per process for the case-insensitive lookups start-up
// makes by the dozen. An entry answers while the directory's identity and modification time are
// as they were, when that time was already past as the listing was read (so a later change, by
// this node or another, always shows as a different time). Any listing tells which lookup is
// tried first.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  bool settled = false;  // whether an unchanged time proves the names current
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

// What a directory holds under a name, in any letter case.
struct Entry {
  enum class Kind {
    found,             // `spelling` is its name there
    absent,            // the directory is there and holds no such entry
    directoryMissing,  // the directory itself is not there
    unknown,           // the directory could not be read: `spelling` is the name as given
  };
  Kind kind = Kind::unknown;
  std::string spelling;
  // What the look that found it saw, when that was a directory itself (not a link to one): the
  // next lookup inside it need not look at it again.
  std::optional<struct stat> directory;
};

std::optional<std::string> exactOrSameName(const std::vector<std::string>& names,
                                           const std::string& name) {
  if (std::find(names.begin(), names.end(), name) != names.end()) return name;
  return firstSameName(names, name);
}

Entry fromNames(const std::vector<std::string>& names, const std::string& name) {
  if (auto spelling = exactOrSameName(names, name))
    return {Entry::Kind::found, *spelling, std::nullopt};
  return {Entry::Kind::absent, name, std::nullopt};
}

std::unordered_map<std::string, Listing>& keptListings() {
  thread_local std::unordered_map<std::string, Listing> listings;
  return listings;
}

// Every name a directory holds, "." and ".." included, read a buffer at a time.
bool readNames(const std::string& directory, std::vector<std::string>& names) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  alignas(dirent64) char buffer[32768];
  ssize_t count = 0;
  while ((count = ::getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < count;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      if (entry->d_reclen == 0) break;  // a file system's broken record ends the buffer
      names.emplace_back(entry->d_name);
      at += entry->d_reclen;
    }
  }
  ::close(fd);
  return count == 0;
}

// A run of lookups sees each directory as the run's first look at it saw it: the display
// search's dozen candidates in three places cost a look a place, as one read of each would.
// The run ends at the door's next file call other than a lookup (a file it reads may tell of
// a change), at a child program, and once it is `runLimit` old. Made at once, a run takes
// well under a millisecond; the limit is on its age, not on the clock's tick, so that a door
// slowed by a loaded machine or a tracer does not read its directories again mid-run.
struct LookRun {
  struct Look {
    const std::vector<std::string>* kept = nullptr;  // a kept listing's names
    Entry::Kind failure = Entry::Kind::unknown;      // why none, where `kept` is null
  };
  static constexpr std::int64_t runLimit = 10'000'000;  // ns, on the coarse monotonic clock
  std::int64_t startedAt = 0;
  std::unordered_map<std::string, Look> looks;

  static std::int64_t now() { return HostWaiter::coarseMonotonicNanoseconds(); }
  // Ends a run past its age; answers whether one is still on.
  bool on() {
    if (looks.empty()) return false;
    if (now() - startedAt <= runLimit) return true;
    looks.clear();
    return false;
  }
  // The look at `directory` the run is to hold, a run starting with the first.
  Look& lookToMake(const std::string& directory) {
    if (!on()) startedAt = now();
    return looks[directory];
  }
};

LookRun& lookRun() {
  thread_local LookRun run;
  return run;
}

// The run's look at `directory`, when the run is still on and has one.
const LookRun::Look* lookInRun(const std::string& directory) {
  LookRun& run = lookRun();
  if (!run.on()) return nullptr;
  const auto look = run.looks.find(directory);
  return look == run.looks.end() ? nullptr : &look->second;
}

const std::vector<std::string>* namesOfLook(const LookRun::Look& look, Entry::Kind& failure) {
  if (look.kept != nullptr) return look.kept;
  failure = look.failure;
  return nullptr;
}

// The names `directory` holds now: a kept listing while the directory is still the one it
// was read from, at the cost of one look at it (none when `seen` is that look, just made, or
// the run has looked at it); else read afresh. Null, with `failure` saying why, when the
// directory cannot be read.
const std::vector<std::string>* namesNow(const std::string& directory,
                                         const std::optional<struct stat>& seen,
                                         Entry::Kind& failure) {
  if (const LookRun::Look* look = lookInRun(directory)) return namesOfLook(*look, failure);
  LookRun& run = lookRun();
  auto& listings = keptListings();
  // Read before the directory's time, from the clock file times are taken from.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  LookRun::Look& look = run.lookToMake(directory);
  struct stat info {};
  const auto known = listings.find(directory);
  if (seen)
    info = *seen;
  else if (::stat(directory.c_str(), &info) != 0) {
    look.failure =
        errno == ENOENT || errno == ENOTDIR ? Entry::Kind::directoryMissing : Entry::Kind::unknown;
    if (known != listings.end()) listings.erase(known);
    return namesOfLook(look, failure);
  }
  if (known != listings.end()) {
    const Listing& listing = known->second;
    if (listing.settled && listing.device == info.st_dev && listing.inode == info.st_ino &&
        sameTime(listing.modified, info.st_mtim))
      return look.kept = &listing.names;
    listings.erase(known);
  }
  Listing listing{info.st_dev, info.st_ino, info.st_mtim, settledBefore(info.st_mtim, now), {}};
  if (!readNames(directory, listing.names)) {
    look.failure = Entry::Kind::unknown;
    return namesOfLook(look, failure);
  }
  // Dropping the kept listings drops the run's looks at them with them.
  if (listings.size() >= listingsKept) {
    listings.clear();
    run.looks.clear();
    LookRun::Look& again = run.lookToMake(directory);
    return again.kept = &listings.emplace(directory, std::move(listing)).first->second.names;
  }
  return look.kept = &listings.emplace(directory, std::move(listing)).first->second.names;
}

// Whether the names at hand say that `directory` lacks `name` as spelled: the run's look at it,
// or its kept listing not yet checked, which then only picks what is tried first.
bool namesAtHandLack(const std::string& directory, const std::string& name) {
  const std::vector<std::string>* names = nullptr;
  if (const LookRun::Look* look = lookInRun(directory)) {
    Entry::Kind failure = Entry::Kind::unknown;
    names = namesOfLook(*look, failure);
    if (names == nullptr) return failure == Entry::Kind::directoryMissing;
  } else if (const auto kept = keptListings().find(directory); kept != keptListings().end()) {
    names = &kept->second.names;
  }
  return names != nullptr && std::find(names->begin(), names->end(), name) == names->end();
}

// Whether a lookup in `directory` can be answered from names already at hand (seen by the run,
// or kept and settled), with at most the one look that tells they still hold.
bool listingAtHand(const std::string& directory) {
  if (lookInRun(directory) != nullptr) return true;
  const auto kept = keptListings().find(directory);
  return kept != keptListings().end() && kept->second.settled;
}

// The entry of `directory` that `name` stands for: itself when it exists, else the first entry
// equal to it in any letter case. A directory with a listing at hand answers from it, a miss
// included; without one the name is tried as given first, unless the names kept lack it.
Entry lookUp(const std::string& directory, const std::string& name,
             const std::optional<struct stat>& seen) {
  if (!listingAtHand(directory) && !namesAtHandLack(directory, name)) {
    struct stat entry {};
    if (::lstat(join(directory, name).c_str(), &entry) == 0)
      return {Entry::Kind::found, name,
              S_ISDIR(entry.st_mode) ? std::optional<struct stat>(entry) : std::nullopt};
  }
  Entry::Kind failure = Entry::Kind::unknown;
  const std::vector<std::string>* names = namesNow(directory, seen, failure);
  if (names == nullptr) return {failure, name, std::nullopt};
  return fromNames(*names, name);
}

// A host path, and what its lookup already found missing: 0 when nothing, else the DOS error
// an open of it would give (2 for the last name, 3 for a directory on the way).
struct HostPath {
  std::string path;
  int missing = 0;
};

// Whether `directory` holds `name` as spelled, in another case only, or not at all.
enum class Presence { asSpelled, otherCase, absent, unknown };

Presence presenceIn(const std::string& directory, const std::string& name) {
  Entry::Kind failure = Entry::Kind::unknown;
  const std::vector<std::string>* names = namesNow(directory, std::nullopt, failure);
  if (names == nullptr) return Presence::unknown;
  const Entry entry = fromNames(*names, name);
  if (entry.kind == Entry::Kind::absent) return Presence::absent;
  return entry.spelling == name ? Presence::asSpelled : Presence::otherCase;
}

// The host path of a location in its spelling as given; none for a drive's root.
std::optional<std::string> spelledPath(const DosLocation& location, const DriveMap& map) {
  if (!location.found || location.components.empty()) return std::nullopt;
  std::string path = map[location.drive - 'A'];
  for (const std::string& component : location.components) path = join(path, component);
  return path;
}

// The run takes a directory that the one above it does not hold as missing.
void noteMissingInRun(const std::string& directory) {
  LookRun::Look& look = lookRun().lookToMake(directory);
  look = LookRun::Look{};
  look.failure = Entry::Kind::directoryMissing;
}

// A name there as spelled wins over any that differs in case only, at every level. So where
// the path's directory is there as spelled, the lookup needs only that directory: the whole
// path when it is there (one look, none when an open as spelled just found it missing), else
// the directory's names. Where the directory is not there as spelled, its own directory says
// whether it is there at all.
std::optional<HostPath> hostPathAsSpelled(const DosLocation& location, const DriveMap& map,
                                          bool spelledMissing) {
  const auto spelled = spelledPath(location, map);
  if (!spelled) return std::nullopt;
  const std::string& path = *spelled;
  const std::size_t depth = location.components.size();
  const std::string directory = parentOf(path);
  const std::string& name = location.components.back();
  if (holdsWorkingDirectory(path)) return HostPath{path, 0};
  const bool directoryAtHand = listingAtHand(directory);
  const std::string above = depth >= 2 ? parentOf(directory) : std::string();
  const auto lookAsSpelled = [&path] {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  };
  // Where the names at hand lack the name, or the directory above it, as spelled, they are
  // checked first.
  const bool answeredWithoutIt =
      directoryAtHand || spelledMissing || namesAtHandLack(directory, name);
  const bool aboveLacks =
      !answeredWithoutIt && depth >= 2 && namesAtHandLack(above, location.components[depth - 2]);
  if (!answeredWithoutIt && !aboveLacks && lookAsSpelled()) return HostPath{path, 0};
  if (depth >= 2 && !directoryAtHand && (aboveLacks || listingAtHand(above))) {
    const Presence presence = presenceIn(above, location.components[depth - 2]);
    if (presence == Presence::absent) {
      noteMissingInRun(directory);
      return HostPath{path, dos::pathNotFound};
    }
    if (presence != Presence::asSpelled) return std::nullopt;
    if (aboveLacks && lookAsSpelled()) return HostPath{path, 0};
  }
  Entry::Kind failure = Entry::Kind::unknown;
  if (const auto* names = namesNow(directory, std::nullopt, failure)) {
    const Entry entry = fromNames(*names, name);
    return HostPath{join(directory, entry.spelling),
                    entry.kind == Entry::Kind::absent ? dos::fileNotFound : 0};
  }
  if (failure == Entry::Kind::directoryMissing && depth >= 2 &&
      presenceIn(above, location.components[depth - 2]) == Presence::absent)
    return HostPath{path, dos::pathNotFound};
  return std::nullopt;
}

std::optional<HostPath> hostPathOfLocation(const DosLocation& location, const DriveMap& map,
                                           bool spelledMissing = false) {
  if (!location.found) return std::nullopt;
  if (auto asSpelled = hostPathAsSpelled(location, map, spelledMissing)) return asSpelled;
  HostPath host{map[location.drive - 'A'], 0};
  std::optional<struct stat> seen;  // the directory host.path names, as just looked at
  for (std::size_t i = 0; i < location.components.size(); ++i) {
    const std::string& component = location.components[i];
    const std::string exact = join(host.path, component);
    if (host.missing != 0 || holdsWorkingDirectory(exact)) {
      host.path = exact;
      seen.reset();
      continue;
    }
    Entry entry = lookUp(host.path, component, seen);
    seen = std::move(entry.directory);
    host.path = join(host.path, entry.spelling);
    const bool last = i + 1 == location.components.size();
    if (entry.kind == Entry::Kind::directoryMissing)
      host.missing = dos::pathNotFound;
    else if (entry.kind == Entry::Kind::absent)
      host.missing = last ? dos::fileNotFound : dos::pathNotFound;
  }
  return host;
}

std::optional<HostPath> hostPathWithLookUp(const PathName& dosPath) {
  const DriveMap map = driveMap();
  return hostPathOfLocation(resolveDos(dosPath.view(), map), map);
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
// The doors running on other nodes, of this build or an earlier one, read the same bytes.
enum Marker : off_t {
  openForReading = 0,
  openForWriting = 1,
  deniesReading = 2,
  deniesWriting = 3
};

// The markers of `set` (a bit for each), a call for each run of neighbouring ones: a lock on
// two neighbouring bytes is the two one-byte locks, to this open and to every other.
template <class Call>
bool eachRunOfMarkers(unsigned set, Call call) {
  for (int first = 0; first < 4;) {
    if ((set & (1u << first)) == 0) {
      ++first;
      continue;
    }
    int end = first;
    while (end < 4 && (set & (1u << end)) != 0) ++end;
    if (!call(markerBase + first, end - first)) return false;
    first = end;
  }
  return true;
}

bool holdMarkers(int fd, unsigned set) {
  return eachRunOfMarkers(set, [fd](off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  });
}

// Whether another open file description holds any marker of `set`.
bool othersHoldAny(int fd, unsigned set) {
  return !eachRunOfMarkers(set, [fd](off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK;
  });
}

bool othersHold(int fd, Marker marker) {
  return othersHoldAny(fd, 1u << marker);
}

// Takes this open's markers, then looks for a standing open that refuses it. Both opens of a
// race may refuse each other, but never may both succeed.
bool claimSharing(int fd, Access access, Sharing sharing) {
  const bool reads = accessReads(access), writes = accessWrites(access);
  const bool denyRead = sharingDeniesRead(sharing), denyWrite = sharingDeniesWrite(sharing);
  const auto bit = [](bool on, Marker marker) { return on ? 1u << marker : 0u; };
  const unsigned held = bit(reads, openForReading) | bit(writes, openForWriting) |
                        bit(denyRead, deniesReading) | bit(denyWrite, deniesWriting);
  const unsigned refusing = bit(reads, deniesReading) | bit(writes, deniesWriting) |
                            bit(denyRead, openForReading) | bit(denyWrite, openForWriting);
  return holdMarkers(fd, held) && !othersHoldAny(fd, refusing);
}

// ---- The file system -----------------------------------------------------------------------

struct OpenFile {
  Access access = Access::read;
  Sharing sharing = Sharing::compatibility;
  std::string path;  // the host path it was opened by
  // A file only read, that nobody may write while it is open, is read ahead: the door's
  // small reads (a display file's 128 bytes) come from here, not a system call each.
  std::vector<std::uint8_t> ahead;
  std::size_t aheadTaken = 0;
  std::uint64_t aheadStart = 0;  // where in the file `ahead` starts
  // The first block is the file's size at the open and one byte more: a short read then tells
  // its end, and a small file takes no more memory than it needs.
  std::size_t nextBlock = 0;
  bool regular = false;
  off_t sizeAtOpen = 0;  // its size for as long as it reads ahead
  // A plain file's short read was its end a moment ago: the read it ends asks no more.
  bool endSeen = false;
  bool readsAhead() const { return access == Access::read && sharingDeniesWrite(sharing); }
};

constexpr std::size_t readAheadSize = 65536;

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

// A plain file; or a character device only written to, such as a terminal or /dev/null that
// the sysop sends a log to. A pipe, a socket or a device to read from could keep the door
// waiting or reading for ever.
bool admissible(const struct stat& info, Access access) {
  if (S_ISREG(info.st_mode)) return true;
  return S_ISCHR(info.st_mode) && !accessReads(access);
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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
  std::array<std::uint8_t, 65536> block{};
  for (off_t at = skip; at < size;) {
    const ssize_t got = ::pread(from, block.data(), std::min<off_t>(size - at, block.size()), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    if (!writeAll(to, block.data(), static_cast<std::size_t>(got))) return false;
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

// Whether an open as spelled is worth its call: where the names at hand lack a name on the way
// as spelled, the look that tells they still hold answers instead (a name in another case, or
// none).
bool worthOpeningAsSpelled(const std::string& path) {
  std::string below = path;
  for (std::string directory = parentOf(path); directory != "/" && directory != ".";
       directory = parentOf(directory)) {
    if (namesAtHandLack(directory, baseName(below))) return false;
    below = directory;
  }
  return true;
}

class HostFileSystem : public FileSystem {
 public:
  ~HostFileSystem() override {
    for (const auto& [fd, file] : open_) ::close(fd);
  }

  int open(const PathName& path, Access access, Sharing sharing, FileHandle& handle) override {
    return openFile(path, access, sharing, Opening::existing, handle);
  }

  // Not truncated at the open: a file another open denies, or nobody may write, keeps its
  // bytes (a directory fails the open for writing).
  int create(const PathName& path, Sharing sharing, FileHandle& handle) override {
    return openFile(path, Access::readWrite, sharing, Opening::truncating, handle);
  }

  int openOrCreate(const PathName& path, Access access, Sharing sharing,
                   FileHandle& handle) override {
    return openFile(path, access, sharing, Opening::creating, handle);
  }

  // The new content goes to a new file in the same directory, which takes the old one's owner
  // and mode and then its name. Where that cannot be done (a directory the door may not write,
  // a file of another owner, one with other names), the bytes are written in place as before.
  int replaceStart(FileHandle handle, std::span<const std::uint8_t> bytes) override {
    return replace(handle, bytes, true);
  }

  int replaceWhole(FileHandle handle, std::span<const std::uint8_t> bytes) override {
    return replace(handle, bytes, false);
  }

  int replace(FileHandle handle, std::span<const std::uint8_t> bytes, bool keepRest) {
    endLookRun();
    const auto file = open_.find(handle);
    if (file == open_.end()) return dos::invalidHandle;
    if (!accessWrites(file->second.access)) return dos::accessDenied;
    struct stat info {};
    if (::fstat(handle, &info) != 0) return dos::diskWriteError;
    const auto fresh = S_ISREG(info.st_mode) && info.st_nlink == 1
                           ? newFileBeside(file->second.path, info)
                           : std::nullopt;
    if (!fresh) return writeInPlace(handle, bytes, keepRest);
    const bool written = writeAll(fresh->fd, bytes.data(), bytes.size()) &&
                         (!keepRest || copyTail(handle, static_cast<off_t>(bytes.size()),
                                                info.st_size, fresh->fd)) &&
                         ::fsync(fresh->fd) == 0 &&
                         claimSharing(fresh->fd, file->second.access, file->second.sharing);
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

  int read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override {
    endLookRun();
    got = 0;
    const auto file = open_.find(handle);
    if (file == open_.end()) return dos::invalidHandle;
    if (!accessReads(file->second.access)) return dos::accessDenied;
    if (file->second.readsAhead()) return readAhead(handle, file->second, into, got);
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
    endLookRun();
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
    endLookRun();
    const auto found = open_.find(handle);
    if (found == open_.end()) return dos::invalidHandle;
    OpenFile& file = found->second;
    // Inside the block read ahead the position moves within it (the descriptor stays at the
    // block's end): nobody may write the file while it is open.
    if (file.readsAhead() && position >= file.aheadStart &&
        position - file.aheadStart <= file.ahead.size()) {
      file.aheadTaken = static_cast<std::size_t>(position - file.aheadStart);
      return dos::ok;
    }
    file.ahead.clear();
    file.aheadTaken = 0;
    file.aheadStart = position;
    file.endSeen = false;
    if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) return dos::diskReadError;
    return dos::ok;
  }

  int size(FileHandle handle, std::uint32_t& size) override {
    endLookRun();
    const auto file = open_.find(handle);
    if (file == open_.end()) return dos::invalidHandle;
    struct stat info {};
    // A file read ahead keeps its size while open: nobody may write it.
    if (file->second.readsAhead())
      info.st_size = file->second.sizeAtOpen;
    else if (::fstat(handle, &info) != 0)
      return dos::diskReadError;
    size = static_cast<std::uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
    return dos::ok;
  }

  int close(FileHandle handle) override {
    endLookRun();
    if (open_.erase(handle) == 0) return dos::invalidHandle;
    ::close(handle);
    return dos::ok;
  }

  int remove(const PathName& path) override {
    endLookRun();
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

  int findFirst(const PathName& pattern, std::uint8_t attributes, SearchRecord& record) override {
    const DosLocation location = resolveDos(pattern.view(), driveMap());
    record = SearchRecord{};
    record.pattern = PathName(joinDosPath(location.drive, location.components));
    record.wanted = attributes;
    return search(record);
  }

  int findNext(SearchRecord& record) override { return search(record); }

  int currentDirectory(PathName& directory) override {
    const DosLocation location = currentLocation(driveMap());
    directory = PathName(joinDosPath(location.drive, location.components));
    return dos::ok;
  }

  int changeDirectory(const PathName& directory) override {
    endLookRun();
    const auto host = hostPathOf(directory);
    if (!host) return dos::pathNotFound;
    if (::chdir(host->c_str()) != 0) return errno == EACCES ? dos::accessDenied : dos::pathNotFound;
    cachedWorkingDirectory.reset();
    return dos::ok;
  }

 private:
  enum class Opening { existing, creating, truncating };

  // Where the file is there as spelled, opening it was its lookup too (that name wins over its
  // other cases); only where it is not does the lookup look at the directories.
  int openFile(const PathName& path, Access access, Sharing sharing, Opening opening,
               FileHandle& handle) {
    const bool truncate = opening == Opening::truncating;
    const DriveMap map = driveMap();
    const DosLocation location = resolveDos(path.view(), map);
    const auto spelled = spelledPath(location, map);
    bool spelledMissing = false;
    if (spelled && worthOpeningAsSpelled(*spelled)) {
      const int fd = openDescriptor(*spelled, access, 0);
      if (fd >= 0) return admit(fd, *spelled, access, sharing, truncate, handle);
      if (errno != ENOENT && errno != ENOTDIR) return openError(errno, *spelled);
      spelledMissing = true;
    }
    const auto host = hostPathOfLocation(location, map, spelledMissing);
    if (!host) return dos::pathNotFound;
    // The door looks for many files that are not there: the lookup already knows.
    if (host->missing == dos::pathNotFound || (host->missing != 0 && opening == Opening::existing))
      return host->missing;
    const int fd = openDescriptor(host->path, access, opening == Opening::existing ? 0 : O_CREAT);
    if (fd < 0) return openError(errno, host->path);
    return admit(fd, host->path, access, sharing, truncate, handle);
  }

  // Plain files open for reading whatever the access: the sharing markers need a descriptor
  // that may take them. A device to be written may refuse reading (a terminal of another
  // user's group), and opens for writing only.
  static int openDescriptor(const std::string& host, Access access, int extraFlags) {
    const int flags = (access == Access::read ? O_RDONLY : O_RDWR) |
                      (access == Access::append ? O_APPEND : 0) | openFlags | extraFlags;
    int fd = ::open(host.c_str(), flags, 0666);
    if (fd < 0 && errno == EACCES && (access == Access::write || access == Access::append))
      fd = ::open(host.c_str(), accessFlags(access) | openFlags | extraFlags, 0666);
    return fd;
  }

  int admit(int fd, const std::string& path, Access access, Sharing sharing, bool truncate,
            FileHandle& handle) {
    endLookRun();
    struct stat info {};
    // A file nobody may write is read-only to DOS, even for the superuser.
    if (::fstat(fd, &info) != 0 || !admissible(info, access) ||
        (accessWrites(access) && noWriteBits(info)) ||
        (S_ISREG(info.st_mode) && !claimSharing(fd, access, sharing))) {
      ::close(fd);
      return dos::accessDenied;
    }
    // An empty file needs none (ext4 writes a truncated file out at its close).
    if (truncate && info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return dos::accessDenied;
    }
    // A device's writes from here on wait as they always did (a plain file never waits).
    if (const int flags = S_ISREG(info.st_mode) ? -1 : ::fcntl(fd, F_GETFL); flags >= 0)
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    OpenFile& file = open_[fd] = OpenFile{};
    file.access = access;
    file.sharing = sharing;
    file.path = path;
    file.regular = S_ISREG(info.st_mode);
    file.sizeAtOpen = info.st_size;
    file.nextBlock = file.regular ? static_cast<std::size_t>(std::min<off_t>(
                                        info.st_size + 1, static_cast<off_t>(readAheadSize)))
                                  : readAheadSize;
    handle = fd;
    return dos::ok;
  }

  static int readAhead(FileHandle handle, OpenFile& file, std::span<std::uint8_t> into,
                       std::size_t& got) {
    while (got < into.size()) {
      if (file.aheadTaken == file.ahead.size()) {
        if (std::exchange(file.endSeen, false)) break;
        file.aheadStart += file.ahead.size();
        const std::size_t block = std::exchange(file.nextBlock, readAheadSize);
        file.ahead.resize(block);
        file.aheadTaken = 0;
        ssize_t count = 0;
        do count = ::read(handle, file.ahead.data(), file.ahead.size());
        while (count < 0 && errno == EINTR);
        file.ahead.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count < 0) return errno == EBADF ? dos::invalidHandle : dos::diskReadError;
        if (count == 0) break;
        file.endSeen = file.regular && file.ahead.size() < block;
      }
      const std::size_t part = std::min(into.size() - got, file.ahead.size() - file.aheadTaken);
      std::copy_n(file.ahead.data() + file.aheadTaken, part, into.data() + got);
      file.aheadTaken += part;
      got += part;
    }
    return dos::ok;
  }

  int writeInPlace(FileHandle handle, std::span<const std::uint8_t> bytes, bool keepRest) {
    std::size_t written = 0;
    if (seek(handle, 0) != dos::ok) return dos::diskWriteError;
    const int error = write(handle, bytes, written);
    if (error != dos::ok || written != bytes.size()) return dos::diskWriteError;
    if (!keepRest && ::ftruncate(handle, static_cast<off_t>(bytes.size())) != 0)
      return dos::diskWriteError;
    return dos::ok;
  }

  struct NewFile {
    int fd = -1;
    std::string name;
    std::string replaces;
  };

  // An empty new file in the directory of the file `path` leads to (through any links), owned
  // and moded as `old`, which is that file; none when that cannot be had.
  static std::optional<NewFile> newFileBeside(const std::string& path, const struct stat& old) {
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

  // The directory's names as they are at each step, sorted; the cursor counts entries.
  static int search(SearchRecord& record) {
    const DriveMap map = driveMap();
    DosLocation location = resolveDos(record.pattern.view(), map);
    if (location.components.empty()) return dos::noMoreFiles;
    const std::string namePattern = location.components.back();
    location.components.pop_back();
    const auto directory = hostPathOfLocation(location, map);
    if (!directory) return dos::pathNotFound;
    Entry::Kind failure = Entry::Kind::unknown;
    const std::vector<std::string>* held = namesNow(directory->path, std::nullopt, failure);
    if (held == nullptr) return dos::pathNotFound;
    std::vector<std::string> names;
    for (const std::string& name : *held)
      if (name != "." && name != "..") names.push_back(name);
    std::sort(names.begin(), names.end());
    for (std::size_t i = record.cursor; i < names.size(); ++i) {
      if (!matchesWildcard(namePattern, names[i])) continue;
      const std::string full = join(directory->path, names[i]);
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

void endLookRun() {
  if (auto& looks = lookRun().looks; !looks.empty()) looks.clear();
}

std::unique_ptr<FileSystem> makeHostFileSystem() {
  cachedWorkingDirectory.reset();  // a new file system starts where the process is now
  return std::make_unique<HostFileSystem>();
}

std::optional<std::string> hostPathOf(const PathName& dosPath) {
  const auto host = hostPathWithLookUp(dosPath);
  if (!host) return std::nullopt;
  return host->path;
}

PathName dosPathOf(const std::string& hostPath) {
  std::string absolute;
  for (const std::string& part :
       splitHost(hostPath.starts_with('/') ? hostPath : join(workingDirectory(), hostPath)))
    absolute += "/" + part;
  if (absolute.empty()) absolute.assign(1, '/');
  const DosLocation location = locateHost(absolute, driveMap());
  return PathName(joinDosPath(location.found ? location.drive : 'C', location.components));
}

}  // namespace kivo::platform::host
