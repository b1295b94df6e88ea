#pragma once
// What the file system keeps of each file the door has open, and the read-ahead of a file only
// read that nobody may write while it is open: the door's small reads (a display file's 128
// bytes) come from a block read at once, not a system call each.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/dos_path.h"
#include "platform/platform.h"

namespace kivo::platform::host {

struct OpenFile {
  static constexpr std::size_t readAheadSize = 65536;

  Access access = Access::read;
  Sharing sharing = Sharing::compatibility;
  std::string path;  // the host path it was opened by
  bool regular = false;
  off_t sizeAtOpen = 0;  // its size for as long as it reads ahead
  // Created over a file that held bytes: those are cut when the first write has replaced the
  // start of them, or by any other call first (ext4 writes out a file cut to nothing, and its
  // blocks then cost the file's deletion ten times more).
  bool cutPending = false;

  OpenFile(Access opened, Sharing shared, std::string openedBy, bool plainFile, off_t size);

  bool readsAhead() const { return access == Access::read && sharingDeniesWrite(sharing); }

  // Reads from the block read ahead, reading the next from `fd` as each runs out. A DOS error.
  int readAhead(int fd, std::span<std::uint8_t> into, std::size_t& got);

  // Moves within the block read ahead when `position` lies in it (the descriptor stays at the
  // block's end: nobody may write the file while it is open); else drops the block and answers
  // false, and the descriptor is to be moved.
  bool seekWithinBlock(std::uint64_t position);

 private:
  // The block read ahead, never zeroed (a read fills it): `aheadHeld_` bytes of `aheadRoom_`.
  std::unique_ptr<std::uint8_t[]> ahead_;
  std::size_t aheadRoom_ = 0;
  std::size_t aheadHeld_ = 0;
  std::size_t aheadTaken_ = 0;
  std::uint64_t aheadStart_ = 0;  // where in the file `ahead_` starts
  // The first block is the file's size at the open and one byte more: a short read then tells
  // its end, and a small file takes no more memory than it needs.
  std::size_t nextBlock_ = 0;
  // A plain file's short read was its end a moment ago: the read it ends asks no more.
  bool endSeen_ = false;
};

}  // namespace kivo::platform::host
