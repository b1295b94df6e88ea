/*
 * Turns a drop file into a node directory and later carries the door's results back into that drop
 * file. nodeFromDropFile reads the caller, looks at what the directory already holds and saves
 * what nodeFilesFromDrop answers; backIntoDropFile then works from the EXITINFO.BBS in such a
 * directory. Both go through the case-blind name lookup and the whole-file load and save, whose
 * failures surface as exceptions.
 */
#include "nodefiles/node_directory.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "session/exit_info_record.h"

namespace kivo::nodefiles {

std::optional<std::filesystem::path> findInDirectory(const std::string& directory,
                                                     std::string_view name) {
  std::error_code error;
  // The error code keeps a directory that cannot be opened from throwing: the loop then has no
  // entries and the answer is nullopt.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string found = entry.path().filename().string();
    if (found.size() == name.size() &&
        std::equal(found.begin(), found.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return entry.path();
  }
  return std::nullopt;
}

std::string dosPathOf(const std::string& directory) {
  // For example /srv/node becomes C:\srv\node\; a path that already ends in a slash gets no second
  // one.
  std::string path = "C:" + std::filesystem::absolute(directory).lexically_normal().string();
  for (char& c : path)
    if (c == '/') c = '\\';
  if (path.back() != '\\') path += '\\';
  return path;
}

std::vector<std::uint8_t> loadFile(const std::string& file) {
  std::error_code error;
  // A failed open sets failbit, which bad() does not see, so without this test a missing file
  // would come back as empty bytes.
  if (!std::filesystem::is_regular_file(file, error))
    throw std::runtime_error("cannot read " + file);
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + file);
  return bytes;
}

void saveFile(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches a write that fails late, as on a
  // full disk.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file);
}

DropCaller nodeFromDropFile(DropFormat format, const std::string& dropFile,
                            const std::string& directory, std::string systemPath) {
  const DropCaller caller = readDropFile(format, loadFile(dropFile));
  std::filesystem::create_directories(directory);
  NodeFromDrop node;
  node.systemPath = systemPath.empty() ? dosPathOf(directory) : std::move(systemPath);
  // These lookups come before the loop writes anything, so a file found here was in the directory
  // before this call.
  node.writeConfig = !findInDirectory(directory, "CONFIG.RA");
  node.writeLanguage = !findInDirectory(directory, "LANGUAGE.RA");
  if (const auto userOn = findInDirectory(directory, "USERON.BBS"))
    node.existingUserOn = loadFile(userOn->string());
  for (const auto& [name, bytes] : nodeFilesFromDrop(caller, node)) {
    const auto existing = findInDirectory(directory, name);
    saveFile(existing ? existing->string() : directory + "/" + name, bytes);
  }
  return caller;
}

void backIntoDropFile(DropFormat format, const std::string& directory,
                      const std::string& dropFile) {
  const auto exitInfoPath = findInDirectory(directory, "EXITINFO.BBS");
  if (!exitInfoPath) throw std::runtime_error("no EXITINFO.BBS in " + directory);
  const std::vector<std::uint8_t> bytes = loadFile(exitInfoPath->string());
  ExitInfoRecord exitInfo;
  // Bytes past the record are ignored, but with fewer copy_n would read beyond the end.
  if (bytes.size() < exitInfo.bytes.size())
    throw std::runtime_error(exitInfoPath->string() + " is shorter than a record");
  std::copy_n(bytes.begin(), exitInfo.bytes.size(), exitInfo.bytes.begin());
  saveFile(dropFile,
           carryBack(format, loadFile(dropFile), exitInfo.minutesLeft(), exitInfo.securityLevel()));
}

}  // namespace kivo::nodefiles
