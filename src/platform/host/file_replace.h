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

// An empty new file beside `name` (in the directory open as `directory`, AT_FDCWD: a path from
// the working directory) under a hidden name of its own, `made`, open to read and write. It gets
// `mode` less the umask; with `like`, that file's owner, group and mode. Its descriptor, or -1
// with errno set, and then nothing is left behind.
int makeFileBeside(int directory, const std::string& name, mode_t mode, const struct stat* like,
                   std::string& made);

// `name` replaced with a new file of `bytes`, made as makeFileBeside makes it. Answers 0, or
// the errno of the step that failed, and then leaves nothing new behind.
int replaceFile(int directory, const std::string& name, std::span<const std::uint8_t> bytes,
                mode_t mode, const struct stat* like = nullptr);

}  // namespace kivo::platform::host
