#pragma once
// One open file of the BBS, opened and closed within one operation. Plain calls answer a DOS
// error number (tolerated failures); the `...OrFail` calls end the program with a fatal I/O
// error at the given location.

#include <cstdint>
#include <span>

#include "core/path_name.h"
#include "core/program_end.h"
#include "core/text.h"
#include "platform/platform.h"

namespace kivo {

class DosFile {
 public:
  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  // Moving hands the handle over; the file moved into is closed first.
  DosFile(DosFile&& other) noexcept : handle_(other.handle_), open_(other.open_) { other.forget(); }
  DosFile& operator=(DosFile&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      open_ = other.open_;
      other.forget();
    }
    return *this;
  }
  ~DosFile() { close(); }

  int open(const PathName& path, platform::Access access, platform::Sharing sharing);
  int create(const PathName& path, platform::Sharing sharing = platform::Sharing::denyNone);
  // Opens for appending at the end, creating the file when it is missing; never empties it.
  int openForAppend(const PathName& path, platform::Sharing sharing = platform::Sharing::denyNone);
  bool isOpen() const { return open_; }

  int read(std::span<std::uint8_t> into, std::size_t& got);
  int write(std::span<const std::uint8_t> bytes);
  int write(const Text& text) { return write(text.bytes()); }
  int seek(std::uint32_t position);
  int size(std::uint32_t& size);
  void close();
  // Lets go of the handle without closing it: for a file whose platform may be gone.
  void forget() {
    open_ = false;
    handle_ = -1;
  }

  // Reads up to into.size() bytes; answers how many came. A failed read is fatal.
  std::size_t readOrFail(std::span<std::uint8_t> into, ErrorLocation location);
  void writeOrFail(std::span<const std::uint8_t> bytes, ErrorLocation location);
  void seekOrFail(std::uint32_t position, ErrorLocation location);
  // Writes the bytes over the start of the file in one step (the file keeps its old content
  // whole when that fails); a failure is fatal.
  void replaceStartOrFail(std::span<const std::uint8_t> bytes, ErrorLocation location);
  // The bytes as the whole file, in one step as replaceStartOrFail.
  void replaceWholeOrFail(std::span<const std::uint8_t> bytes, ErrorLocation location);

 private:
  platform::FileHandle handle_ = -1;
  bool open_ = false;
};

// Opens the file for reading and closes it again: whether it is there and readable.
bool fileExists(const PathName& name);

// The file system's full form of a path (drive and directory of the current directory added).
PathName fullPath(const PathName& path);

// The directory with a backslash to append file names to, blanks around it cut, as the text
// operation of the same name does; an empty one stays empty.
PathName addBackslash(const PathName& directory);
// Upper case as the text operation of the same name folds it.
PathName upperCase(const PathName& path);

}  // namespace kivo
