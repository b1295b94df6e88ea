#pragma once
// A node directory made from another BBS's drop file, and the door's results carried back into
// that drop file: what `ranode from`, `ranode back` and `kivo-run` do on disk.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nodefiles/drop_files.h"

namespace kivo::nodefiles {

// A node directory, opened once: every later step (the lookups, the files read and written, the
// door's start in it) is relative to the directory that was opened, whatever its path names by
// then. Throws std::runtime_error naming the directory.
class NodeDirectory {
 public:
  // One the node files are written to: made when missing, its user's alone (mode 0700); refused
  // when it belongs to another user than the running one or root, or others may write to it.
  static NodeDirectory forWriting(const std::string& path);
  // One only read from, as it is.
  static NodeDirectory forReading(const std::string& path);

  NodeDirectory(NodeDirectory&& other) noexcept;
  NodeDirectory& operator=(NodeDirectory&&) = delete;
  ~NodeDirectory();

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The name of its entry `name`, letter case ignored, as the door finds it.
  std::optional<std::string> find(std::string_view name) const;
  std::vector<std::uint8_t> load(const std::string& name) const;
  // `name` replaced with a new file of `bytes` and `mode` (less the umask).
  void save(const std::string& name, const std::vector<std::uint8_t>& bytes, mode_t mode) const;

 private:
  NodeDirectory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// "C:" and the directory's absolute path with backslashes and a trailing backslash: its DOS
// path while drive C: is /.
std::string dosPathOf(const std::string& directory);

// Reads `dropFile` (of `format`) and writes the node files into `directory`, opened for writing
// once the drop file is read: an existing file keeps its letter case, the directory's own
// CONFIG.RA, MODEM.RA and LANGUAGE.RA are kept, and no file made is more open than the drop
// file. `systemPath` empty: dosPathOf(directory). Answers the caller read and the directory.
// Throws std::runtime_error naming the file or line at fault.
struct NodeFromDropFile {
  DropCaller caller;
  NodeDirectory directory;
};
NodeFromDropFile nodeFromDropFile(DropFormat format, const std::string& dropFile,
                                  const std::string& directory, std::string systemPath = "",
                                  CallerLink link = CallerLink::asTheDropFileSays);

// Carries minutes left and security level from `node`'s EXITINFO.BBS into `dropFile`; every
// other byte of it stays, and so do its owner and mode. Throws std::runtime_error.
void backIntoDropFile(DropFormat format, const NodeDirectory& node, const std::string& dropFile);

// Whole-file reads and writes; throw std::runtime_error naming the file. A save never leaves the
// file half-written: its new bytes go to a new file beside it (with its owner and mode) that
// then takes its name. Only where that cannot be (a directory the user may not write, a file
// of another owner, one with other names) are they written in place.
std::vector<std::uint8_t> loadFile(const std::string& file);
void saveFile(const std::string& file, const std::vector<std::uint8_t>& bytes);

}  // namespace kivo::nodefiles
