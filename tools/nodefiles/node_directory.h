#pragma once
// A node directory made from another BBS's drop file, and the door's results carried back into
// that drop file: what `ranode from`, `ranode back` and `kivo-run` do on disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodefiles/drop_files.h"

namespace kivo::nodefiles {

// The directory entry of `name` in `directory`, its letter case ignored, as the door finds it.
std::optional<std::filesystem::path> findInDirectory(const std::string& directory,
                                                     std::string_view name);

// "C:" and the directory's absolute path with backslashes and a trailing backslash: its DOS
// path while drive C: is /.
std::string dosPathOf(const std::string& directory);

// Reads `dropFile` (of `format`) and writes the node files into `directory` (created when
// missing): an existing file keeps its letter case, the directory's own CONFIG.RA and
// LANGUAGE.RA are kept. `systemPath` empty: dosPathOf(directory). Answers the caller read.
// Throws std::runtime_error naming the file or line at fault.
DropCaller nodeFromDropFile(DropFormat format, const std::string& dropFile,
                            const std::string& directory, std::string systemPath = "");

// Carries minutes left and security level from `directory`'s EXITINFO.BBS into `dropFile`;
// every other byte of it stays. Throws std::runtime_error.
void backIntoDropFile(DropFormat format, const std::string& directory, const std::string& dropFile);

// Whole-file reads and writes; throw std::runtime_error naming the file.
std::vector<std::uint8_t> loadFile(const std::string& file);
void saveFile(const std::string& file, const std::vector<std::uint8_t>& bytes);

}  // namespace kivo::nodefiles
