#include "platform/host/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kivo::platform::host {

int openPrivateDirectory(const std::string& directory, const char* use, std::string& error) {
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    error = directory + ": " + std::strerror(errno);
    return -1;
  }
  const int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    error = directory + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  if ((status.st_uid != geteuid() && status.st_uid != 0) ||
      (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = directory + ": not used for " + use +
            ": it must belong to the door's user (or root) and be writable by nobody else";
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace kivo::platform::host
