#include "platform/host/file_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace kivo::platform::host {

namespace {

// Names tried before giving up: another process holding each of them is no accident.
constexpr int nameTries = 16;

// A hidden name beside `name` (in its directory) that nobody can guess ahead.
std::string nameBeside(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::uint32_t random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random) random = 0;
  static constexpr char hex[] = "0123456789abcdef";
  std::string beside = name.substr(0, base) + "." + name.substr(base) + ".new-";
  for (int shift = 28; shift >= 0; shift -= 4) beside += hex[(random >> shift) & 0xF];
  return beside;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (put > 0)
      at += static_cast<std::size_t>(put);
    else if (put == 0 || errno != EINTR)
      return false;
  }
  return true;
}

// The owner, group and mode of `like` on the new file (the mode last: a new owner clears the
// set-id bits).
bool takeOwnerAndMode(int fd, const struct stat& like) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if ((made.st_uid != like.st_uid || made.st_gid != like.st_gid) &&
      ::fchown(fd, like.st_uid, like.st_gid) != 0)
    return false;
  return ::fchmod(fd, like.st_mode & 07777) == 0;
}

}  // namespace

int makeFileBeside(int directory, const std::string& name, mode_t mode, const struct stat* like,
                   std::string& made) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < nameTries; ++tries) {
    made = nameBeside(name);
    // O_EXCL: a name somebody made first, a link among them, is never opened.
    fd = ::openat(directory, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                  like != nullptr ? 0600 : mode);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  if (like != nullptr && !takeOwnerAndMode(fd, *like)) {
    const int error = errno;
    ::unlinkat(directory, made.c_str(), 0);
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int replaceFile(int directory, const std::string& name, std::span<const std::uint8_t> bytes,
                mode_t mode, const struct stat* like) {
  std::string temporary;
  const int fd = makeFileBeside(directory, name, mode, like, temporary);
  if (fd < 0) return errno;
  int error = writeAll(fd, bytes) && ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0)
    return 0;
  if (error == 0) error = errno;
  ::unlinkat(directory, temporary.c_str(), 0);
  return error;
}

}  // namespace kivo::platform::host
