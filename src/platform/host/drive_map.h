#pragma once
// The drive map: the host directory each DOS drive letter stands for (KIVO_DRIVE_C ...
// KIVO_DRIVE_Z; with none set, C: is "/"), the door's working directory, and the DOS locations
// worked out from the two. Nothing here reads a directory's names: that is the directory
// cache's job.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo::platform::host {

// A host directory for each letter, A: first; empty where the letter is not mapped.
using DriveDirectories = std::array<std::string, 26>;

// A place on a DOS drive, absolute.
struct DosLocation {
  char drive = 'C';
  std::vector<std::string> components;  // below the drive's root
  bool mapped = false;                  // whether the drive stands for a host directory
};

class DriveMap {
 public:
  // The drives as the environment sets them now. Read at every file call, so a setting changed
  // while the door runs counts from its next call; the answer is kept while the settings read
  // the same. Valid until the next call.
  const DriveDirectories& drives();

  // The working directory as the door last set it: every path is resolved from it, and only the
  // door's own change of directory moves it (a child program's changes stay in the child).
  std::string workingDirectory();
  void workingDirectoryMoved() {
    workingDirectory_.reset();
    current_.reset();
  }

  // Whether `path` is the working directory or one above it: a directory there in that spelling.
  bool holdsWorkingDirectory(const std::string& path);

  // Where the working directory is on the drives (C:\ when outside them all). Valid until the
  // next call.
  const DosLocation& currentLocation(const DriveDirectories& drives);

  // The absolute location a DOS path names: a relative path starts at the working directory
  // when it is on the current drive, at the drive's root otherwise.
  DosLocation locate(std::string_view dosPath, const DriveDirectories& drives);

  // The drive whose directory holds an absolute host path most closely; `mapped` false, and
  // the path's components on C:, when none holds it.
  static DosLocation locateHostPath(const std::string& absolute, const DriveDirectories& drives);

  // The host path of a location in its spelling as given; none for a drive's root or a drive
  // that is not mapped.
  static std::optional<std::string> spelledPath(const DosLocation& location,
                                                const DriveDirectories& drives);

 private:
  // The directory a drive's setting names; `forGood` false when it is not there yet.
  std::string driveDirectory(const char* setting, bool& forGood);

  std::optional<std::string> workingDirectory_;
  // Each drive setting's directory with its links resolved, by the setting's text.
  std::unordered_map<std::string, std::string> settingDirectories_;
  // The map as last made, from these settings (by letter; empty where none was set), and
  // whether each of its directories was found.
  DriveDirectories drives_;
  std::array<std::string, 26> settings_;
  bool drivesFound_ = false;
  // The working directory's location, and the drives it was worked out on.
  std::optional<DosLocation> current_;
  DriveDirectories currentDrives_;
};

}  // namespace kivo::platform::host
