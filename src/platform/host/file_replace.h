#pragma once
// New bytes under a file's name only once they are all on the disk: written to a new file beside
// it, synced and renamed over it. Whatever held the name (a link to another file, a file others
// may read) is replaced, never written through, and a write that fails (a full disk) leaves it
// as it was.

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

namespace kivo::platform::host {

// `name` in the directory open as `directory` (AT_FDCWD: a path from the working directory).
// The new file gets `mode` less the umask; with `like`, that file's owner, group and mode.
// Answers 0, or the errno of the step that failed, and then leaves nothing new behind.
int replaceFile(int directory, const std::string& name, std::span<const std::uint8_t> bytes,
                mode_t mode, const struct stat* like = nullptr);

}  // namespace kivo::platform::host
