#pragma once
// An in-memory DOS file system for tests: drives, directories, attributes, sharing modes and
// DOS error numbers as the host gives them, with no disk underneath.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kivo::platform::sim {

class SimFileSystem : public FileSystem {
 public:
  SimFileSystem();
  ~SimFileSystem() override;

  // ---- What tests arrange and inspect (DOS paths, any letter case) ----
  // Creates the file and every missing directory above it.
  void putFile(const std::string& path, std::vector<std::uint8_t> bytes);
  void putFile(const std::string& path, const std::string& bytes);
  std::optional<std::vector<std::uint8_t>> fileBytes(const std::string& path) const;
  std::optional<std::string> fileText(const std::string& path) const;
  bool exists(const std::string& path) const;
  void makeDirectory(const std::string& path);
  void setAttributes(const std::string& path, std::uint8_t attributes);
  // Every later open of the file fails with this DOS error (0 removes the fault).
  void failOpens(const std::string& path, int dosError);
  // Reads (or writes) of the file fail with this DOS error after the open succeeded.
  void failReads(const std::string& path, int dosError);
  void failWrites(const std::string& path, int dosError);
  // As a full disk or the process's file size limit: a write that would go past this many
  // bytes of its file writes up to there and reports the bytes it wrote (0 lifts the limit).
  void setFileSizeLimit(std::uint32_t bytes);
  // Runs `action` once, right after the next open, create or removal of the file returns:
  // another node acting between two calls of this one.
  void raceOnce(const std::string& path, std::function<void()> action);
  // How many bytes reads of the file have delivered so far, over every handle.
  std::uint64_t bytesRead(const std::string& path) const;
  // Handles still open: a test checks that nothing leaks.
  std::size_t openHandleCount() const;
  void setCurrentDirectoryForTest(const std::string& path);

  // ---- FileSystem ----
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

 private:
  int replace(FileHandle handle, std::span<const std::uint8_t> bytes, bool keepRest);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kivo::platform::sim
