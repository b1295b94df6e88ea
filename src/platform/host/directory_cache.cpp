#include "platform/host/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/dos_path.h"
#include "platform/host/host_path.h"
#include "platform/host/host_waiter.h"

namespace kivo::platform::host {

namespace {

using Kind = DirectoryEntry::Kind;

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

// The name itself when it is among `names`, else the name in capitals (as DOS wrote it, and
// as a lookup that opens it without reading the directory finds it), else the first that
// equals it in any letter case; in one pass, for a shared system's directory holds names for
// every node.
std::optional<std::string> spellingAmong(const std::vector<std::string>& names,
                                         const std::string& name) {
  const std::string* first = nullptr;
  const std::string* capitals = nullptr;
  std::string upper;
  for (const std::string& entry : names) {
    if (entry.size() != name.size() || !sameDosName(entry, name)) continue;
    if (entry == name) return name;
    if (first == nullptr) first = &entry;
    if (upper.empty()) upper = dosUpper(name);
    if (capitals == nullptr && entry == upper) capitals = &entry;
  }
  if (capitals != nullptr) return *capitals;
  if (first != nullptr) return *first;
  return std::nullopt;
}

DirectoryEntry entryAmong(const std::vector<std::string>& names, const std::string& name) {
  if (auto spelling = spellingAmong(names, name)) return {Kind::found, *spelling, std::nullopt};
  return {Kind::absent, name, std::nullopt};
}

bool lacksExactly(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) == names.end();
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

std::int64_t monotonicNow() {
  return HostWaiter::coarseMonotonicNanoseconds();
}

}  // namespace

bool DirectoryCache::Burst::on() {
  if (seen.empty()) return false;
  if (monotonicNow() - startedAt <= ageLimit) return true;
  seen.clear();
  return false;
}

DirectoryCache::Seen& DirectoryCache::Burst::entryFor(const std::string& directory) {
  if (!on()) startedAt = monotonicNow();
  return seen[directory];
}

const DirectoryCache::Seen* DirectoryCache::Burst::find(std::string_view directory) {
  if (!on()) return nullptr;
  const auto found = seen.find(directory);
  return found == seen.end() ? nullptr : &found->second;
}

const std::vector<std::string>* DirectoryCache::namesSeen(const Seen& seen,
                                                          DirectoryEntry::Kind& failure) const {
  if (seen.names != nullptr) return seen.names;
  failure = seen.failure;
  return nullptr;
}

// A kept listing answers while its directory is the one it was read from, at the cost of one
// stat (none when `seen` is that stat, just made, or the burst has seen the directory).
const std::vector<std::string>* DirectoryCache::names(const std::string& directory,
                                                      const std::optional<struct stat>& seen,
                                                      DirectoryEntry::Kind& failure) {
  if (const Seen* earlier = burst_.find(directory)) {
    ++counts_.hits;
    return namesSeen(*earlier, failure);
  }
  // Read before the directory's time, from the clock file times are taken from.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  Seen& entry = burst_.entryFor(directory);
  struct stat info {};
  const auto known = listings_.find(directory);
  if (seen) {
    info = *seen;
  } else if (::stat(directory.c_str(), &info) != 0) {
    ++counts_.misses;
    entry.failure = errno == ENOENT || errno == ENOTDIR ? Kind::directoryMissing : Kind::unreadable;
    if (known != listings_.end()) listings_.erase(known);
    return namesSeen(entry, failure);
  }
  if (known != listings_.end()) {
    const Listing& listing = known->second;
    if (listing.settled && listing.device == info.st_dev && listing.inode == info.st_ino &&
        sameTime(listing.modified, info.st_mtim)) {
      ++counts_.hits;
      return entry.names = &listing.names;
    }
    listings_.erase(known);
  }
  ++counts_.misses;
  Listing listing{info.st_dev, info.st_ino, info.st_mtim, settledBefore(info.st_mtim, now), {}};
  if (!readNames(directory, listing.names)) {
    entry.failure = Kind::unreadable;
    return namesSeen(entry, failure);
  }
  // Dropping the kept listings drops the burst's names with them.
  if (listings_.size() >= listingsKept) {
    listings_.clear();
    burst_.seen.clear();
    Seen& again = burst_.entryFor(directory);
    return again.names = &listings_.emplace(directory, std::move(listing)).first->second.names;
  }
  return entry.names = &listings_.emplace(directory, std::move(listing)).first->second.names;
}

bool DirectoryCache::cachedNamesLack(std::string_view directory, std::string_view name) {
  if (const Seen* earlier = burst_.find(directory)) {
    if (earlier->names == nullptr) return earlier->failure == Kind::directoryMissing;
    return lacksExactly(*earlier->names, name);
  }
  const auto kept = listings_.find(directory);
  return kept != listings_.end() && lacksExactly(kept->second.names, name);
}

// Each directory on the way, the drive's root excepted, with the name below it.
bool DirectoryCache::cachedNamesLackOnTheWay(std::string_view path) {
  if (burst_.seen.empty() && listings_.empty()) return false;
  for (std::string_view below = path;;) {
    const std::size_t slash = below.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    const std::string_view directory = below.substr(0, slash);
    if (cachedNamesLack(directory, below.substr(slash + 1))) return true;
    below = directory;
  }
}

bool DirectoryCache::holds(const std::string& directory) {
  if (burst_.find(directory) != nullptr) return true;
  const auto kept = listings_.find(directory);
  return kept != listings_.end() && kept->second.settled;
}

std::optional<struct stat> DirectoryCache::probeExact(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

DirectoryEntry DirectoryCache::lookup(const std::string& directory, const std::string& name,
                                      const std::optional<struct stat>& seen) {
  if (!holds(directory) && !cachedNamesLack(directory, name)) {
    if (const auto entry = probeExact(joinHostPath(directory, name)))
      return {Kind::found, name, S_ISDIR(entry->st_mode) ? entry : std::nullopt};
  }
  Kind failure = Kind::unreadable;
  const std::vector<std::string>* held = names(directory, seen, failure);
  if (held == nullptr) return {failure, name, std::nullopt};
  return entryAmong(*held, name);
}

DirectoryEntry DirectoryCache::entryIn(const std::string& directory, const std::string& name) {
  Kind failure = Kind::unreadable;
  const std::vector<std::string>* held = names(directory, std::nullopt, failure);
  if (held == nullptr) return {failure, name, std::nullopt};
  return entryAmong(*held, name);
}

DirectoryCache::Match DirectoryCache::match(const std::string& directory, const std::string& name) {
  const DirectoryEntry entry = entryIn(directory, name);
  if (entry.kind != Kind::found && entry.kind != Kind::absent) return Match::unreadable;
  if (entry.kind == Kind::absent) return Match::none;
  return entry.spelling == name ? Match::exact : Match::otherCase;
}

void DirectoryCache::forget(std::string_view directory) {
  // The burst's entry points into the listing: both go.
  if (const auto seen = burst_.seen.find(directory); seen != burst_.seen.end())
    burst_.seen.erase(seen);
  if (const auto kept = listings_.find(directory); kept != listings_.end()) listings_.erase(kept);
}

void DirectoryCache::rememberMissing(const std::string& directory) {
  Seen& entry = burst_.entryFor(directory);
  entry = Seen{};
  entry.failure = Kind::directoryMissing;
}

}  // namespace kivo::platform::host
