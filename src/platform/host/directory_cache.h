#pragma once
// The directory cache: the names each directory holds, read once and kept while the directory
// is provably unchanged, for the case-insensitive lookups every DOS path needs (start-up makes
// them by the dozen). Each file system owns one: two never share what they have read.
//
// Two layers answer a lookup without reading the directory again:
// - a kept listing, while the directory's identity and modification time are as they were
//   when it was read, and that time was already past then (so a later change, by this node or
//   another, always shows as a different time): one stat of the directory proves it;
// - the burst: lookups made one after another see each directory as the burst's first look at
//   it saw it, with no stat at all. A display search's dozen candidates in three places cost
//   one look a place. The burst ends at invalidate() (the door's next file call other than a
//   lookup, since a file it reads may tell of a change; a child program) and once it is 10 ms
//   old, an age and not the clock's tick, so that a door slowed by a loaded machine or a tracer
//   does not read its directories again mid-burst.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo::platform::host {

// What a directory holds under a name, in any letter case.
struct DirectoryEntry {
  enum class Kind {
    found,             // `spelling` is its name there
    absent,            // the directory is there and holds no such entry
    directoryMissing,  // the directory itself is not there
    unreadable,        // the directory could not be read: `spelling` is the name as given
  };
  Kind kind = Kind::unreadable;
  std::string spelling;
  // The entry's own stat, when a probe found it and it is a directory itself (not a link to
  // one): the next lookup inside it need not stat it again.
  std::optional<struct stat> directory;
};

class DirectoryCache {
 public:
  // Hits: a directory's names answered from the cache (the burst, or a kept listing its one
  // stat proved current). Misses: the directory read afresh, or found missing or unreadable.
  struct Counts {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
  };

  // The entry of `directory` that `name` stands for: the name itself when it is there, else
  // the first entry equal to it in any letter case. Where the cache holds the directory's
  // names, they answer (a miss included); else the name is probed as given first, unless the
  // cached names lack it. `seen` is the directory's stat, when the caller has just made it.
  DirectoryEntry lookup(const std::string& directory, const std::string& name,
                        const std::optional<struct stat>& seen);

  // What `directory` holds under `name` (found or absent), or why it cannot say
  // (directoryMissing or unreadable).
  DirectoryEntry entryIn(const std::string& directory, const std::string& name);

  // Whether `directory` holds `name` exactly as spelled, in another letter case only, or not
  // at all; or could not be read.
  enum class Match { exact, otherCase, none, unreadable };
  Match match(const std::string& directory, const std::string& name);

  // The names `directory` holds now, "." and ".." among them; null when it cannot be read,
  // with `failure` saying why (directoryMissing or unreadable).
  const std::vector<std::string>* names(const std::string& directory,
                                        const std::optional<struct stat>& seen,
                                        DirectoryEntry::Kind& failure);

  // Whether a lookup in `directory` is answered from the cache: the burst has seen it, or a
  // kept listing is settled (then one stat proves it current).
  bool holds(const std::string& directory);

  // Whether the names at hand say that `directory` lacks `name` as spelled: the burst's names,
  // or a kept listing not yet proved current, which then only picks what is tried first.
  bool cachedNamesLack(std::string_view directory, std::string_view name);

  // Whether the cached names of any directory on the way to `path` lack the next name as
  // spelled: then probing or opening the path as spelled is a call that is known to fail.
  bool cachedNamesLackOnTheWay(std::string_view path);

  // One lstat of `path` exactly as spelled: its stat when it is there.
  static std::optional<struct stat> probeExact(const std::string& path);

  // The burst takes `directory`, which the directory above it does not hold, as missing.
  void rememberMissing(const std::string& directory);

  // The door itself has just added or removed a name in `directory`: what the cache holds of
  // it is out of date, and the next lookup there tries the name as spelled before it reads.
  void forget(std::string_view directory);

  // Ends the burst: from here on each kept listing answers again only once a stat proves it
  // current.
  void invalidate() {
    if (!burst_.seen.empty()) burst_.seen.clear();
  }

  Counts counts() const { return counts_; }

 private:
  // Looked up by a path's text as it stands, without making a string of it.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
      return std::hash<std::string_view>{}(path);
    }
  };
  template <class Value>
  using ByPath = std::unordered_map<std::string, Value, PathHash, std::equal_to<>>;

  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    bool settled = false;  // whether an unchanged time proves the names current
    std::vector<std::string> names;
  };

  // What the burst saw of one directory: a kept listing's names, or why there were none.
  struct Seen {
    const std::vector<std::string>* names = nullptr;
    DirectoryEntry::Kind failure = DirectoryEntry::Kind::unreadable;  // where `names` is null
  };

  struct Burst {
    static constexpr std::int64_t ageLimit = 10'000'000;  // ns, on the coarse monotonic clock
    std::int64_t startedAt = 0;
    ByPath<Seen> seen;

    // Ends a burst past its age; answers whether one is still on.
    bool on();
    // The entry the burst is to hold for `directory`; a new burst starts with the first.
    Seen& entryFor(const std::string& directory);
    // What the burst saw of `directory`, when it is on and has seen it.
    const Seen* find(std::string_view directory);
  };

  const std::vector<std::string>* namesSeen(const Seen& seen, DirectoryEntry::Kind& failure) const;

  static constexpr std::size_t listingsKept = 64;
  ByPath<Listing> listings_;
  Burst burst_;
  Counts counts_;
};

}  // namespace kivo::platform::host
