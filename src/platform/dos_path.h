#pragma once
// The OS-free rules of DOS names that both file systems share: how a path is split and
// resolved, how names compare regardless of case, how wildcards match, and when two opens of
// one file refuse each other under the sharing modes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kivo::platform {

// A DOS path split into its parts; "." and ".." are kept until it is resolved.
struct DosPath {
  char drive = 0;         // 'A'..'Z', or 0 when the path names none
  bool fromRoot = false;  // starts with a backslash (or slash) after the drive
  std::vector<std::string> components;
};

// Splits at backslashes and forward slashes; empty components (doubled separators) vanish.
DosPath parseDosPath(std::string_view path);

// The absolute components the path names when `currentDirectory` (components from the root of
// the path's drive) is where a relative path starts. ".." at the root stays at the root.
std::vector<std::string> resolveComponents(const DosPath& path,
                                           const std::vector<std::string>& currentDirectory);

// "C:\" plus the components joined by backslashes.
std::string joinDosPath(char drive, const std::vector<std::string>& components);

// Upper case as DOS folds names: ASCII letters and the accented letters of code page 437.
std::uint8_t dosUpper(std::uint8_t ch);
std::string dosUpper(std::string_view name);
bool sameDosName(std::string_view a, std::string_view b);

// DOS wildcard match, any letter case: * runs over any characters, ? stands for one; a
// pattern ending in ".*" (or ".") also matches a name with no dot at all.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// Whether a new open (access, sharing) must be refused because of an open already standing.
// `compatibility` behaves as deny-none.
bool accessReads(Access access);
bool accessWrites(Access access);
bool sharingDeniesRead(Sharing sharing);
bool sharingDeniesWrite(Sharing sharing);
bool sharingConflicts(Access newAccess, Sharing newSharing, Access openAccess, Sharing openSharing);

// Whether a directory entry with these attributes is listed by a search asking for `wanted`:
// normal files always, hidden, system, directory and volume-label entries only when asked.
bool searchWants(std::uint8_t entryAttributes, std::uint8_t wanted);

// A DOS packed date and time (date in the high word).
std::uint32_t packDosTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace kivo::platform
