/*
 * Turns another BBS's drop file into a node directory and carries the door's results back into it.
 * nodeFromDropFile reads the drop file, opens the directory through NodeDirectory::forWriting,
 * looks up what is already there and saves the generated files; backIntoDropFile goes the other
 * way, from EXITINFO.BBS through carryBack into saveFile. Steps inside a node use the one
 * descriptor its NodeDirectory owns, while the drop file is reached by path through loadFile and
 * saveFile. Failed opens, reads and writes end as std::runtime_error.
 */
#include "nodefiles/node_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/host/file_replace.h"
#include "session/exit_info_record.h"

namespace kivo::nodefiles {

namespace {

// The errno value comes in as an argument because a caller may have to close a descriptor first,
// which can change errno.
std::runtime_error failure(const std::string& what, const std::string& path, int error) {
  return std::runtime_error(what + path + ": " + std::strerror(error));
}

// The bytes of the file open as `fd`, which must be a plain file; false when they cannot be read.
bool readAll(int fd, std::vector<std::uint8_t>& bytes, struct stat& info) {
  // Checking the open descriptor rather than the path means the file examined is the file read.
  // `info` also serves the caller: nodeFromDropFile takes the mode of its new files from it.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::uint8_t block[65536];
  for (;;) {
    // A read may return fewer bytes than asked for, so only 0 counts as the end of the file.
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.insert(bytes.end(), block, block + got);
  }
}

std::vector<std::uint8_t> loadFile(const std::string& file, struct stat& info) {
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; readAll then
  // refuses it as not a plain file.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  std::vector<std::uint8_t> bytes;
  const bool read = fd >= 0 && readAll(fd, bytes, info);
  if (fd >= 0) ::close(fd);
  if (!read) throw std::runtime_error("cannot read " + file);
  return bytes;
}

void writeInPlace(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  // Without O_CREAT this opens only an existing file, which keeps its owner, mode and other names.
  // Its old contents are gone once the open succeeds, so saveFile comes here only when a
  // replacement is impossible.
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) throw failure("cannot write ", file, errno);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Saved before close can overwrite errno. A write that returns 0 sets no errno, so EIO
      // stands in.
      const int error = put < 0 ? errno : EIO;
      ::close(fd);
      throw failure("cannot write ", file, error);
    }
    at += static_cast<std::size_t>(put);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) throw failure("cannot write ", file, errno);
}

}  // namespace

NodeDirectory NodeDirectory::forWriting(const std::string& path) {
  // Only a missing parent (ENOENT) leads to the second attempt; parents get the default mode, the
  // last directory 0700. An existing directory falls through, and a failed mkdir shows up when
  // forReading cannot open the path.
  if (::mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    ::mkdir(path.c_str(), 0700);
  }
  NodeDirectory node = forReading(path);
  struct stat info {};
  if (::fstat(node.fd_, &info) != 0) throw failure("cannot open ", path, errno);
  // Someone else who may change the directory may plant at a node file's name what the door's
  // user would then write or read.
  const std::string refused = path + ": refused as the node directory: ";
  if (info.st_uid != ::geteuid() && info.st_uid != 0)
    throw std::runtime_error(refused + "it belongs to user " + std::to_string(info.st_uid) +
                             ", not to you or root");
  // Mode 0755 passes and 0775 is refused. The sticky bit makes no exception, so 1777 is refused
  // too.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw std::runtime_error(refused + "others may write to it");
  return node;
}

NodeDirectory NodeDirectory::forReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw failure("cannot open ", path, errno);
  return NodeDirectory(fd, path);
}

// The moved-from object is left with -1, so the descriptor is closed by one destructor only.
NodeDirectory::NodeDirectory(NodeDirectory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

NodeDirectory::~NodeDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

// Answers the spelling on disk, which load needs because openat respects letter case. Of several
// names differing only in case, the first one readdir gives wins. A directory that cannot be
// listed answers nullopt, just like a missing entry.
std::optional<std::string> NodeDirectory::find(std::string_view name) const {
  // A description of its own, so that every look starts at the directory's first entry.
  const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    // fdopendir takes over the descriptor when it succeeds, and closedir then closes it; it is
    // closed here only when that failed.
    if (listing >= 0) ::close(listing);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view candidate = entry->d_name;
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
          // toupper is undefined for negative values, which a plain char above 127 can be.
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        })) {
      found = std::string(candidate);
      break;
    }
  }
  ::closedir(entries);
  return found;
}

std::vector<std::uint8_t> NodeDirectory::load(const std::string& name) const {
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  const bool read = fd >= 0 && readAll(fd, bytes, info);
  if (fd >= 0) ::close(fd);
  if (!read) throw std::runtime_error("cannot read " + path_ + "/" + name);
  return bytes;
}

void NodeDirectory::save(const std::string& name, const std::vector<std::uint8_t>& bytes,
                         mode_t mode) const {
  if (const int error = platform::host::replaceFile(fd_, name, bytes, mode))
    throw failure("cannot write ", path_ + "/" + name, error);
}

std::string dosPathOf(const std::string& directory) {
  // "/srv/bbs/../node" becomes "/srv/node" and then "C:\srv\node\". The ".." is resolved as text,
  // without following links.
  std::string path = "C:" + std::filesystem::absolute(directory).lexically_normal().string();
  for (char& c : path)
    if (c == '/') c = '\\';
  if (path.back() != '\\') path += '\\';
  return path;
}

std::vector<std::uint8_t> loadFile(const std::string& file) {
  struct stat info {};
  return loadFile(file, info);
}

void saveFile(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  // The file a link names is the one replaced: the link stays the BBS's.
  char* real = ::realpath(file.c_str(), nullptr);
  // realpath fails for a missing file, so saveFile replaces existing files and creates none.
  if (real == nullptr) throw failure("cannot write ", file, errno);
  const std::filesystem::path replaced = real;
  std::free(real);
  const int directory = ::open(replaced.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) throw failure("cannot write ", file, errno);
  struct stat info {};
  // The order matters: replaceFile is handed the `info` that fstatat has just filled. A file with
  // several names gets EPERM here, the code a refused replacement may also give, so both reach the
  // in-place write below.
  int error = ::fstatat(directory, replaced.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
                  ? errno
              : !S_ISREG(info.st_mode) || info.st_nlink != 1
                  ? EPERM
                  : platform::host::replaceFile(directory, replaced.filename(), bytes, 0, &info);
  ::close(directory);
  if (error == 0) return;
  // A new file cannot stand in for it here: a directory the user may not write, a file of
  // another owner or with other names (a rename would part them).
  if (error == EACCES || error == EPERM) return writeInPlace(file, bytes);
  throw failure("cannot write ", file, error);
}

NodeFromDropFile nodeFromDropFile(DropFormat format, const std::string& dropFile,
                                  const std::string& directory, std::string systemPath,
                                  CallerLink link) {
  struct stat dropInfo {};
  // Reading comes before forWriting, so a drop file that cannot be read leaves no new directory
  // behind.
  DropCaller caller = readDropFile(format, loadFile(dropFile, dropInfo), link);
  NodeDirectory node = NodeDirectory::forWriting(directory);
  // The caller's name, town and phone numbers are read by nobody who could not read them there.
  const mode_t mode = dropInfo.st_mode & 0666;
  NodeFromDrop made;
  made.systemPath = systemPath.empty() ? dosPathOf(node.path()) : std::move(systemPath);
  made.writeConfig = !node.find("CONFIG.RA");
  made.writeLanguage = !node.find("LANGUAGE.RA");
  made.writeModem = !node.find("MODEM.RA");
  if (const auto userOn = node.find("USERON.BBS")) made.existingUserOn = node.load(*userOn);
  // Reusing the spelling found makes the save replace "exitinfo.bbs" instead of putting a second
  // EXITINFO.BBS beside it, which would leave find with two candidates.
  for (const auto& [name, bytes] : nodeFilesFromDrop(caller, made))
    node.save(node.find(name).value_or(name), bytes, mode);
  return {std::move(caller), std::move(node)};
}

void backIntoDropFile(DropFormat format, const NodeDirectory& node, const std::string& dropFile) {
  const auto exitInfoName = node.find("EXITINFO.BBS");
  if (!exitInfoName) throw std::runtime_error("no EXITINFO.BBS in " + node.path());
  const std::vector<std::uint8_t> bytes = node.load(*exitInfoName);
  ExitInfoRecord exitInfo;
  // A longer file is accepted; only its first record's worth of bytes is used.
  if (bytes.size() < exitInfo.bytes.size())
    throw std::runtime_error(node.path() + "/" + *exitInfoName + " is shorter than a record");
  std::copy_n(bytes.begin(), exitInfo.bytes.size(), exitInfo.bytes.begin());
  // The drop file is read again here, so carryBack works on its present contents. A failure up to
  // this point leaves it untouched.
  saveFile(dropFile,
           carryBack(format, loadFile(dropFile), exitInfo.minutesLeft(), exitInfo.securityLevel()));
}

}  // namespace kivo::nodefiles
