#pragma once
// DOS files on Linux: drive letters map to host directories (drive_map.h), every component
// matches case-insensitively (directory_cache.h, path_resolver.h), and the sharing modes hold
// between processes (sharing_locks.h).

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/directory_cache.h"
#include "platform/host/drive_map.h"
#include "platform/host/open_file.h"
#include "platform/host/path_resolver.h"
#include "platform/platform.h"

namespace kivo::platform::host {

class HostFileSystem : public FileSystem {
 public:
  HostFileSystem() = default;
  ~HostFileSystem() override;
  HostFileSystem(const HostFileSystem&) = delete;
  HostFileSystem& operator=(const HostFileSystem&) = delete;

  int open(const PathName& path, Access access, Sharing sharing, FileHandle& handle) override;
  int create(const PathName& path, Sharing sharing, FileHandle& handle) override;
  int openOrCreate(const PathName& path, Access access, Sharing sharing,
                   FileHandle& handle) override;
  int replaceStart(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  int replaceWhole(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  int read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override;
  int write(FileHandle handle, std::span<const std::uint8_t> bytes, std::size_t& written) override;
  int seek(FileHandle handle, std::uint32_t position) override;
  int size(FileHandle handle, std::uint32_t& size) override;
  int close(FileHandle handle) override;
  int remove(const PathName& path) override;
  int findFirst(const PathName& pattern, std::uint8_t attributes, SearchRecord& record) override;
  int findNext(SearchRecord& record) override;
  int currentDirectory(PathName& directory) override;
  int changeDirectory(const PathName& directory) override;

  // The host path a DOS path names: each existing component in the spelling found on disk, a
  // component that matches nothing as given. Empty when the drive is not mapped.
  std::optional<std::string> hostPathOf(const PathName& dosPath);

  // The DOS path of a host path, through the drive whose directory holds it most closely. A
  // path outside every mapped directory is shown on C: with its host components.
  PathName dosPathOf(const std::string& hostPath);

  // Something other than the door may have changed any directory (a child program has run):
  // the next lookups prove what the cache holds before they use it.
  void directoriesMayHaveChanged() { directories_.invalidate(); }

  DirectoryCache::Counts directoryCacheCounts() const { return directories_.counts(); }

 private:
  enum class Opening { existing, creating, truncating };
  int openFile(const PathName& path, Access access, Sharing sharing, Opening opening,
               FileHandle& handle);
  int admit(int fd, const std::string& path, Access access, Sharing sharing, bool truncate,
            FileHandle& handle);
  int replace(FileHandle handle, std::span<const std::uint8_t> bytes, bool keepRest);
  int writeInPlace(FileHandle handle, std::span<const std::uint8_t> bytes, bool keepRest);
  int search(SearchRecord& record);
  static bool cutNow(FileHandle handle, OpenFile& file);

  DriveMap drives_;
  DirectoryCache directories_;
  PathResolver paths_{drives_, directories_};
  std::map<int, OpenFile> open_;
};

std::unique_ptr<HostFileSystem> makeHostFileSystem();

}  // namespace kivo::platform::host
