#pragma once
// From a DOS location to the host path it names: each existing component in the spelling found
// on disk, with the fewest looks at the disk that the directory cache allows.

#include <optional>
#include <string>

#include "platform/host/directory_cache.h"
#include "platform/host/drive_map.h"

namespace kivo::platform::host {

// A host path, and what its lookup already found missing: 0 when nothing, else the DOS error
// an open of it would give (2 for the last name, 3 for a directory on the way).
struct HostPath {
  std::string path;
  int missing = 0;
};

class PathResolver {
 public:
  PathResolver(DriveMap& drives, DirectoryCache& directories)
      : drives_(drives), directories_(directories) {}

  // None when the location's drive is not mapped. `openAsSpelledMissed`: an open of the path
  // exactly as spelled has just failed for want of it.
  std::optional<HostPath> resolve(const DosLocation& location, const DriveDirectories& map,
                                  bool openAsSpelledMissed = false);

 private:
  std::optional<HostPath> resolveAsSpelled(const DosLocation& location, const DriveDirectories& map,
                                           bool openAsSpelledMissed);
  HostPath resolveEachComponent(const DosLocation& location, const DriveDirectories& map);

  DriveMap& drives_;
  DirectoryCache& directories_;
};

}  // namespace kivo::platform::host
