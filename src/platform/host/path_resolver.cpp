#include "platform/host/path_resolver.h"

#include <utility>

#include "platform/dos_error.h"
#include "platform/host/host_path.h"

namespace kivo::platform::host {

namespace {

// How a path is resolved when its directory may be there as spelled. A name there as spelled
// wins over any that differs in case only, at every level, so where the path's directory is
// there as spelled, only that directory needs looking at.
//
//   asGiven            the path is the working directory or above: it is there as given.
//   fromListing        the cache holds the directory's names: answer from them.
//   probeFirst         nothing cached says the name is missing: one lstat of the whole path,
//                      and where that misses, as skipProbe.
//   skipProbe          an open as spelled just missed, or the cached names lack the name as
//                      spelled: ask the directory above when the cache holds it, then read
//                      the directory's names.
//   directoryUnproved  the cached names of the directory above lack the directory as spelled:
//                      ask there whether it is there, probe, then read the directory's names.
//
// Where the directory above holds the directory in another case only, the path is resolved a
// component at a time instead.
enum class Strategy { asGiven, fromListing, probeFirst, skipProbe, directoryUnproved };

}  // namespace

std::optional<HostPath> PathResolver::resolveAsSpelled(const DosLocation& location,
                                                       const DriveDirectories& map,
                                                       bool openAsSpelledMissed) {
  const auto spelled = DriveMap::spelledPath(location, map);
  if (!spelled) return std::nullopt;
  const std::string& path = *spelled;
  const std::size_t depth = location.components.size();
  const std::string directory = parentDirectory(path);
  const std::string& name = location.components.back();
  const std::string above = depth >= 2 ? parentDirectory(directory) : std::string();
  const std::string directoryName = depth >= 2 ? location.components[depth - 2] : std::string();

  Strategy strategy = Strategy::probeFirst;
  if (drives_.holdsWorkingDirectory(path))
    strategy = Strategy::asGiven;
  else if (directories_.holds(directory))
    strategy = Strategy::fromListing;
  else if (openAsSpelledMissed || directories_.cachedNamesLack(directory, name))
    strategy = Strategy::skipProbe;
  else if (depth >= 2 && directories_.cachedNamesLack(above, directoryName))
    strategy = Strategy::directoryUnproved;

  const auto thereAsSpelled = [&path] { return DirectoryCache::probeExact(path).has_value(); };
  if (strategy == Strategy::asGiven) return HostPath{path, 0};
  if (strategy == Strategy::probeFirst && thereAsSpelled()) return HostPath{path, 0};
  const bool asksAbove =
      strategy == Strategy::directoryUnproved ||
      (strategy != Strategy::fromListing && depth >= 2 && directories_.holds(above));
  if (asksAbove) {
    const DirectoryCache::Match match = directories_.match(above, directoryName);
    if (match == DirectoryCache::Match::none) {
      directories_.rememberMissing(directory);
      return HostPath{path, dos::pathNotFound};
    }
    if (match != DirectoryCache::Match::exact) return std::nullopt;
    if (strategy == Strategy::directoryUnproved && thereAsSpelled()) return HostPath{path, 0};
  }
  const DirectoryEntry entry = directories_.entryIn(directory, name);
  if (entry.kind == DirectoryEntry::Kind::found || entry.kind == DirectoryEntry::Kind::absent)
    return HostPath{joinHostPath(directory, entry.spelling),
                    entry.kind == DirectoryEntry::Kind::absent ? dos::fileNotFound : 0};
  if (entry.kind == DirectoryEntry::Kind::directoryMissing && depth >= 2 &&
      directories_.match(above, directoryName) == DirectoryCache::Match::none)
    return HostPath{path, dos::pathNotFound};
  return std::nullopt;
}

HostPath PathResolver::resolveEachComponent(const DosLocation& location,
                                            const DriveDirectories& map) {
  HostPath host{map[location.drive - 'A'], 0};
  std::optional<struct stat> seen;  // the directory host.path names, as just looked at
  for (std::size_t i = 0; i < location.components.size(); ++i) {
    const std::string& component = location.components[i];
    const std::string exact = joinHostPath(host.path, component);
    if (host.missing != 0 || drives_.holdsWorkingDirectory(exact)) {
      host.path = exact;
      seen.reset();
      continue;
    }
    DirectoryEntry entry = directories_.lookup(host.path, component, seen);
    seen = std::move(entry.directory);
    host.path = joinHostPath(host.path, entry.spelling);
    const bool last = i + 1 == location.components.size();
    if (entry.kind == DirectoryEntry::Kind::directoryMissing)
      host.missing = dos::pathNotFound;
    else if (entry.kind == DirectoryEntry::Kind::absent)
      host.missing = last ? dos::fileNotFound : dos::pathNotFound;
  }
  return host;
}

std::optional<HostPath> PathResolver::resolve(const DosLocation& location,
                                              const DriveDirectories& map,
                                              bool openAsSpelledMissed) {
  if (!location.mapped) return std::nullopt;
  if (auto asSpelled = resolveAsSpelled(location, map, openAsSpelledMissed)) return asSpelled;
  return resolveEachComponent(location, map);
}

}  // namespace kivo::platform::host
