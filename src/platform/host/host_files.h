#pragma once
// DOS files on Linux: drive letters map to host directories (KIVO_DRIVE_C ... KIVO_DRIVE_Z;
// with none set, C: is "/"), every component matches case-insensitively, and the sharing
// modes hold between processes through advisory open-file-description locks.

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace kivo::platform::host {

std::unique_ptr<FileSystem> makeHostFileSystem();

// Lookups made one after another see each directory as the first of them saw it, until the
// door's next other file call or the next few ms. A child program ends such a run too: it may
// have changed the directories.
void endLookRun();

// The host path a DOS path names: each existing component in the spelling found on disk, a
// component that matches nothing as given. Empty when the drive is not mapped.
std::optional<std::string> hostPathOf(const PathName& dosPath);

// The DOS path of a host path, through the drive whose directory holds it most closely. A
// path outside every mapped directory is shown on C: with its host components.
PathName dosPathOf(const std::string& hostPath);

}  // namespace kivo::platform::host
