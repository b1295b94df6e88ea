/*
 * Wraps a platform file handle so that an operation ends in either a DOS error number or a fatal
 * runtime error. The handle counts only while open_ is set: the opening calls set it on success,
 * and reads, writes and seeks answer fileNotOpen without it. The OrFail forms pass their error to
 * runtimeError together with the caller's location. The free functions work on paths: one probes a
 * file through a temporary DosFile, the others complete or tidy a name.
 */
#include "util/dos_file.h"

#include "platform/dos_error.h"
#include "util/text_format.h"

namespace kivo {

namespace {
platform::FileSystem& files() {
  return platform::current().files();
}
}  // namespace

// The old file is closed before the new open is tried, so a failed open leaves the object with no
// file rather than with the previous one.
int DosFile::open(const PathName& path, platform::Access access, platform::Sharing sharing) {
  close();
  const int error = files().open(path, access, sharing, handle_);
  open_ = error == dos::ok;
  return error;
}

int DosFile::create(const PathName& path, platform::Sharing sharing) {
  close();
  const int error = files().create(path, sharing, handle_);
  open_ = error == dos::ok;
  return error;
}

int DosFile::openForAppend(const PathName& path, platform::Sharing sharing) {
  close();
  // One step, so that a node creating the log at the same moment keeps its line.
  const int error = files().openOrCreate(path, platform::Access::append, sharing, handle_);
  open_ = error == dos::ok;
  return error;
}

int DosFile::read(std::span<std::uint8_t> into, std::size_t& got) {
  // Cleared before the open check, so a caller that ignores the error sees no bytes instead of an
  // old count.
  got = 0;
  if (!open_) return dos::fileNotOpen;
  return files().read(handle_, into, got);
}

int DosFile::write(std::span<const std::uint8_t> bytes) {
  if (!open_) return dos::fileNotOpen;
  std::size_t written = 0;
  const int error = files().write(handle_, bytes, written);
  if (error != dos::ok) return error;
  // A write that the platform accepts but cuts short, say 100 of 128 bytes, becomes
  // diskWriteError, so ok means that the whole span went out.
  return written == bytes.size() ? dos::ok : dos::diskWriteError;
}

int DosFile::seek(std::uint32_t position) {
  if (!open_) return dos::fileNotOpen;
  return files().seek(handle_, position);
}

int DosFile::size(std::uint32_t& size) {
  size = 0;
  if (!open_) return dos::fileNotOpen;
  return files().size(handle_, size);
}

// A second call finds open_ cleared and does not hand the same handle to the platform again; the
// destructor relies on this after an explicit close.
void DosFile::close() {
  if (open_) files().close(handle_);
  open_ = false;
  handle_ = -1;
}

std::size_t DosFile::readOrFail(std::span<std::uint8_t> into, ErrorLocation location) {
  std::size_t got = 0;
  const int error = read(into, got);
  if (error != dos::ok)
    runtimeError(error == dos::fileNotOpen ? error : dos::diskReadError, location);
  return got;
}

void DosFile::writeOrFail(std::span<const std::uint8_t> bytes, ErrorLocation location) {
  const int error = write(bytes);
  if (error != dos::ok)
    runtimeError(error == dos::fileNotOpen ? error : dos::diskWriteError, location);
}

void DosFile::replaceStartOrFail(std::span<const std::uint8_t> bytes, ErrorLocation location) {
  const int error = open_ ? files().replaceStart(handle_, bytes) : dos::fileNotOpen;
  if (error != dos::ok)
    runtimeError(error == dos::fileNotOpen ? error : dos::diskWriteError, location);
}

void DosFile::replaceWholeOrFail(std::span<const std::uint8_t> bytes, ErrorLocation location) {
  const int error = open_ ? files().replaceWhole(handle_, bytes) : dos::fileNotOpen;
  if (error != dos::ok)
    runtimeError(error == dos::fileNotOpen ? error : dos::diskWriteError, location);
}

void DosFile::seekOrFail(std::uint32_t position, ErrorLocation location) {
  const int error = seek(position);
  // Unlike the read and write forms, which fold platform errors into one disk error, this passes
  // the seek error on with its own number.
  if (error != dos::ok) runtimeError(error, location);
}

bool fileExists(const PathName& name) {
  if (name.empty()) return false;
  DosFile file;
  // The destructor closes the probe on return. A file that exists but cannot be opened for reading
  // counts as missing.
  return file.open(name, platform::Access::read, platform::Sharing::denyNone) == dos::ok;
}

PathName fullPath(const PathName& path) {
  // A path with a drive is already full; one from the root (a host path too) gets the current
  // drive; any other is relative to the current directory.
  if (path.length() >= 2 && path[1] == ':') return path;
  // With C:\NODE1 current, \RA\X becomes C:\RA\X and LOG.TXT becomes C:\NODE1\LOG.TXT. If the
  // current directory cannot be had, the path goes back unchanged.
  PathName current;
  if (files().currentDirectory(current) != dos::ok) return path;
  if (!path.empty() && (path[0] == '\\' || path[0] == '/'))
    return PathName(current.view().substr(0, 2)) + path;
  if (!current.empty() && current[current.length() - 1] != '\\') current += '\\';
  return current + path;
}

PathName upperCase(const PathName& path) {
  std::string upper = path.str();
  for (char& ch : upper) ch = static_cast<char>(toUpperChar(static_cast<std::uint8_t>(ch)));
  return PathName(std::move(upper));
}

PathName addBackslash(const PathName& directory) {
  const std::string_view all = directory.view();
  const auto blank = [](char ch) { return isBlankChar(static_cast<std::uint8_t>(ch)); };
  std::size_t first = 0;
  std::size_t end = all.size();
  while (first < end && blank(all[first])) ++first;
  while (end > first && blank(all[end - 1])) --end;
  PathName result(all.substr(first, end - first));
  const std::uint8_t last = result[result.length() - 1];
  if (!result.empty() && last != ':' && last != '\\') result += '\\';
  return result;
}

}  // namespace kivo
