#include "platform/host/open_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/dos_error.h"

namespace kivo::platform::host {

OpenFile::OpenFile(Access opened, Sharing shared, std::string openedBy, bool plainFile, off_t size)
    : access(opened),
      sharing(shared),
      path(std::move(openedBy)),
      regular(plainFile),
      sizeAtOpen(size),
      nextBlock_(plainFile ? static_cast<std::size_t>(
                                 std::min<off_t>(size + 1, static_cast<off_t>(readAheadSize)))
                           : readAheadSize) {}

int OpenFile::readAhead(int fd, std::span<std::uint8_t> into, std::size_t& got) {
  while (got < into.size()) {
    if (aheadTaken_ == aheadHeld_) {
      if (std::exchange(endSeen_, false)) break;
      aheadStart_ += aheadHeld_;
      const std::size_t block = std::exchange(nextBlock_, readAheadSize);
      // A read of a block or more goes straight where it is wanted: nothing of it would be
      // left to hold, and a copy of each byte would be the whole cost.
      if (const std::size_t wanted = into.size() - got; wanted >= block) {
        aheadHeld_ = 0;
        aheadTaken_ = 0;
        ssize_t count = 0;
        do count = ::read(fd, into.data() + got, wanted);
        while (count < 0 && errno == EINTR);
        if (count < 0) return errno == EBADF ? dos::invalidHandle : dos::diskReadError;
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
        aheadStart_ += static_cast<std::uint64_t>(count);
        endSeen_ = regular && static_cast<std::size_t>(count) < wanted;
        continue;
      }
      if (aheadRoom_ < block) {
        ahead_ = std::make_unique_for_overwrite<std::uint8_t[]>(block);
        aheadRoom_ = block;
      }
      aheadHeld_ = 0;
      aheadTaken_ = 0;
      ssize_t count = 0;
      do count = ::read(fd, ahead_.get(), block);
      while (count < 0 && errno == EINTR);
      if (count < 0) return errno == EBADF ? dos::invalidHandle : dos::diskReadError;
      if (count == 0) break;
      aheadHeld_ = static_cast<std::size_t>(count);
      endSeen_ = regular && aheadHeld_ < block;
    }
    const std::size_t part = std::min(into.size() - got, aheadHeld_ - aheadTaken_);
    std::copy_n(ahead_.get() + aheadTaken_, part, into.data() + got);
    aheadTaken_ += part;
    got += part;
  }
  return dos::ok;
}

bool OpenFile::seekWithinBlock(std::uint64_t position) {
  if (readsAhead() && position >= aheadStart_ && position - aheadStart_ <= aheadHeld_) {
    aheadTaken_ = static_cast<std::size_t>(position - aheadStart_);
    return true;
  }
  aheadHeld_ = 0;
  aheadTaken_ = 0;
  aheadStart_ = position;
  endSeen_ = false;
  return false;
}

}  // namespace kivo::platform::host
