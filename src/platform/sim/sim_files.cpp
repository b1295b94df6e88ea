/*
 * Keeps a DOS disk in memory: a tree of nodes for each drive letter and a table of open handles
 * that point into it. Calls that take a path go through Impl::locate, which yields the parent
 * directory, the entry and an upper-case key; calls on a handle go straight from the table to the
 * node. Faults, races and read counts are filed under the same key, so they apply to a file
 * however its path was spelled. The test's own calls, such as putFile, reach the tree past faults,
 * sharing and attributes, while the FileSystem calls check them and answer DOS error numbers.
 */
#include "platform/sim/sim_files.h"

#include <algorithm>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace kivo::platform::sim {

namespace {

// Every entry gets the same stamp: the simulated disk has no clock of its own.
const std::uint32_t entryTime = packDosTime(1980, 1, 1, 0, 0, 0);

// Children are held by pointer so that a node's address stays put when the list grows: Handle and
// Located keep plain pointers to nodes. A node dies only when its entry is erased or the whole
// tree goes.
struct Node {
  std::string name;
  bool directory = false;
  std::uint8_t attributes = attr::archive;
  std::vector<std::uint8_t> bytes;
  std::vector<std::unique_ptr<Node>> children;  // in creation order, like a DOS directory

  Node* child(std::string_view wanted) const {
    for (const auto& entry : children)
      if (sameDosName(entry->name, wanted)) return entry.get();
    return nullptr;
  }
  // Does not look for an entry of the same name, so a caller must have found none first; child
  // would only ever find the earlier of two.
  Node* add(std::string_view entryName, bool isDirectory) {
    auto entry = std::make_unique<Node>();
    entry->name = std::string(entryName);
    entry->directory = isDirectory;
    entry->attributes = isDirectory ? attr::directory : attr::archive;
    children.push_back(std::move(entry));
    return children.back().get();
  }
};

// The node is borrowed, and remove refuses a file that has a handle, so it cannot dangle. The key
// is kept because read and write get no path, yet must find the file's faults and read count.
struct Handle {
  Node* node = nullptr;
  std::string key;
  Access access = Access::read;
  Sharing sharing = Sharing::compatibility;
  std::uint32_t position = 0;
};

// Where a path leads: the directory that holds the last component, and the entry if any.
struct Located {
  int error = dos::ok;
  char drive = 'C';
  Node* parent = nullptr;  // null for a drive's root itself
  Node* node = nullptr;
  std::string name;                    // the last component as given
  std::vector<std::string> canonical;  // the components as stored (the last as given if new)
  std::string key;                     // the absolute path in upper case: the file's identity
};

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace

struct SimFileSystem::Impl {
  std::map<char, std::unique_ptr<Node>> drives;
  char currentDrive = 'C';
  // The components below each drive's root; an empty list is the root itself, which is also what a
  // drive gets when first looked up.
  std::map<char, std::vector<std::string>> currentDirectories;
  std::map<FileHandle, Handle> handles;
  FileHandle nextHandle = 5;  // 0-4 are DOS's standard handles
  // A key that is absent has no fault. The open faults also govern create and openOrCreate.
  std::map<std::string, int> openFaults, readFaults, writeFaults;
  std::map<std::string, std::function<void()>> races;
  std::map<std::string, std::uint64_t> readCounts;
  std::uint32_t fileSizeLimit = 0;

  // Bytes a write of `count` at `position` may put down under the file size limit.
  std::size_t room(std::uint32_t position, std::size_t count) const {
    // A limit of 0 means none. With a limit of 100, 20 bytes at position 90 get room for 10, and
    // at position 100 for none.
    if (fileSizeLimit == 0) return count;
    if (position >= fileSizeLimit) return 0;
    return std::min<std::size_t>(count, fileSizeLimit - position);
  }

  // Runs the race waiting on a file when the call that named it returns.
  class RaceAfter {
   public:
    // Declared near the top of a call so that the destructor runs on every later return, failures
    // included, once the result is settled. The key is copied, so nothing here depends on the
    // entry still being there.
    RaceAfter(Impl& impl, std::string key) : impl_(impl), key_(std::move(key)) {}
    ~RaceAfter() {
      const auto found = impl_.races.find(key_);
      if (found == impl_.races.end()) return;
      // The action is taken out and erased before it runs, so it may call the file system on the
      // same path without setting itself off again. It must not throw, since an exception leaving
      // a destructor ends the program.
      const std::function<void()> action = std::move(found->second);
      impl_.races.erase(found);
      action();
    }
    RaceAfter(const RaceAfter&) = delete;
    RaceAfter& operator=(const RaceAfter&) = delete;

   private:
    Impl& impl_;
    std::string key_;
  };

  // A missing last component is no error: the answer is ok with a null node, and parent and name
  // tell where to add it. Only a missing drive or directory on the way gives pathNotFound, and
  // makeParents creates those, but never the last component. For a drive's root, node is set and
  // parent is null, which callers must check before they use parent.
  Located locate(std::string_view path, bool makeParents = false) {
    const DosPath parsed = parseDosPath(path);
    Located result;
    result.drive = parsed.drive != 0 ? parsed.drive : currentDrive;
    const std::vector<std::string> components =
        resolveComponents(parsed, currentDirectories[result.drive]);
    // Set before any error return, so a fault or a race can be filed for a path that does not
    // exist yet.
    result.key = dosUpper(joinDosPath(result.drive, components));
    auto drive = drives.find(result.drive);
    if (drive == drives.end()) {
      if (!makeParents) {
        result.error = dos::pathNotFound;
        return result;
      }
      drive = drives.emplace(result.drive, std::make_unique<Node>()).first;
      drive->second->directory = true;
      drive->second->attributes = attr::directory;
    }
    Node* directory = drive->second.get();
    if (components.empty()) {
      result.node = directory;
      return result;
    }
    // Stops one short of the last component: for C:\A\B\F.TXT it walks A and B and leaves F.TXT to
    // the lookup below.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
      Node* next = directory->child(components[i]);
      if (next == nullptr && makeParents) next = directory->add(components[i], true);
      // A plain file in the middle of a path stops the walk even with makeParents, which adds
      // missing directories but replaces nothing.
      if (next == nullptr || !next->directory) {
        result.error = dos::pathNotFound;
        return result;
      }
      result.canonical.push_back(next->name);
      directory = next;
    }
    result.parent = directory;
    result.name = components.back();
    result.node = directory->child(result.name);
    result.canonical.push_back(result.node != nullptr ? result.node->name : result.name);
    return result;
  }

  // Compares with every open handle on the node, those of the same program included, so the new
  // handle must be added only after this check.
  bool sharingRefuses(const Node* node, Access access, Sharing sharing) const {
    for (const auto& [number, handle] : handles)
      if (handle.node == node && sharingConflicts(access, sharing, handle.access, handle.sharing))
        return true;
    return false;
  }

  FileHandle addHandle(Node* node, const std::string& key, Access access, Sharing sharing) {
    // Numbers only go up, so a stale handle answers invalidHandle instead of reaching a file
    // opened later.
    const FileHandle number = nextHandle++;
    handles[number] = Handle{node, key, access, sharing, 0};
    return number;
  }

  // The handle open for writing, in `open`; or the error a write to it answers.
  int writable(FileHandle handle, Handle*& open) {
    const auto found = handles.find(handle);
    if (found == handles.end()) return dos::invalidHandle;
    open = &found->second;
    if (!accessWrites(open->access)) return dos::accessDenied;
    // Looked up at each write, so a fault set after the file was opened still takes effect on it.
    return faultFor(writeFaults, open->key);
  }

  static int faultFor(const std::map<std::string, int>& faults, const std::string& key) {
    const auto found = faults.find(key);
    return found == faults.end() ? dos::ok : found->second;
  }
  static void setFault(std::map<std::string, int>& faults, const std::string& key, int error) {
    if (error == dos::ok)
      faults.erase(key);
    else
      faults[key] = error;
  }

  // Holds no state between calls: the pattern is located anew each time and the scan resumes at
  // the record's cursor, an index into the directory's children. An entry added during a search is
  // still found, since new ones go at the end.
  int search(SearchRecord& record) {
    const DosPath parsed = parseDosPath(record.pattern.view());
    if (parsed.components.empty()) return dos::noMoreFiles;
    // The wildcard passes through locate as an ordinary last component, so it comes back in
    // where.name while where.parent is the directory to scan.
    Located where = locate(record.pattern.view());
    if (where.error != dos::ok) return where.error;
    if (where.parent == nullptr) return dos::noMoreFiles;
    const std::vector<std::unique_ptr<Node>>& entries = where.parent->children;
    for (std::size_t i = record.cursor; i < entries.size(); ++i) {
      const Node& entry = *entries[i];
      if (!matchesWildcard(where.name, entry.name) || !searchWants(entry.attributes, record.wanted))
        continue;
      record.name = Text(entry.name);
      record.attributes = entry.attributes;
      record.size = static_cast<std::uint32_t>(entry.bytes.size());
      record.packedTime = entryTime;
      // One past the match, so a hit at index 2 makes the next call start at 3.
      record.cursor = i + 1;
      return dos::ok;
    }
    record.cursor = entries.size();
    return dos::noMoreFiles;
  }
};

SimFileSystem::SimFileSystem() : impl_(std::make_unique<Impl>()) {
  // Creates the drive as a side effect of locate with makeParents; the root has no parent, so
  // makeDirectory then returns without adding an entry.
  makeDirectory("C:\\");
}

SimFileSystem::~SimFileSystem() = default;

// Creates missing directories on the way. An existing file keeps its node and attributes, so
// handles already open on it see the new bytes; a directory of that name is left alone.
void SimFileSystem::putFile(const std::string& path, std::vector<std::uint8_t> bytes) {
  Located where = impl_->locate(path, true);
  if (where.error != dos::ok || where.parent == nullptr) return;
  Node* node = where.node != nullptr ? where.node : where.parent->add(where.name, false);
  if (node->directory) return;
  node->bytes = std::move(bytes);
}

void SimFileSystem::putFile(const std::string& path, const std::string& bytes) {
  putFile(path, bytesOf(bytes));
}

// Hands out a copy, and the look does not add to bytesRead.
std::optional<std::vector<std::uint8_t>> SimFileSystem::fileBytes(const std::string& path) const {
  Located where = impl_->locate(path);
  if (where.error != dos::ok || where.node == nullptr || where.node->directory) return std::nullopt;
  return where.node->bytes;
}

std::optional<std::string> SimFileSystem::fileText(const std::string& path) const {
  const auto bytes = fileBytes(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// True for directories and for a drive's root as well as for files.
bool SimFileSystem::exists(const std::string& path) const {
  Located where = impl_->locate(path);
  return where.error == dos::ok && where.node != nullptr;
}

void SimFileSystem::makeDirectory(const std::string& path) {
  Located where = impl_->locate(path, true);
  if (where.error != dos::ok || where.parent == nullptr || where.node != nullptr) return;
  where.parent->add(where.name, true);
}

// A directory keeps its directory bit whatever is passed, so that its attributes agree with the
// node's own flag.
void SimFileSystem::setAttributes(const std::string& path, std::uint8_t attributes) {
  Located where = impl_->locate(path);
  if (where.error != dos::ok || where.node == nullptr) return;
  where.node->attributes =
      where.node->directory ? static_cast<std::uint8_t>(attributes | attr::directory) : attributes;
}

// Passing dos::ok clears the fault. A plain open checks that the file exists first, so a missing
// one still answers fileNotFound.
void SimFileSystem::failOpens(const std::string& path, int dosError) {
  Impl::setFault(impl_->openFaults, impl_->locate(path).key, dosError);
}

void SimFileSystem::failReads(const std::string& path, int dosError) {
  Impl::setFault(impl_->readFaults, impl_->locate(path).key, dosError);
}

void SimFileSystem::failWrites(const std::string& path, int dosError) {
  Impl::setFault(impl_->writeFaults, impl_->locate(path).key, dosError);
}

// Bounds later writes and replacements; 0 lifts the limit, and files already longer are not cut.
void SimFileSystem::setFileSizeLimit(std::uint32_t bytes) {
  impl_->fileSizeLimit = bytes;
}

// Runs after the next open, create, openOrCreate or remove that names the path, whether it
// succeeds or not. Setting another before then replaces the first.
void SimFileSystem::raceOnce(const std::string& path, std::function<void()> action) {
  impl_->races[impl_->locate(path).key] = std::move(action);
}

// The total over all handles the file has had; closing or removing the file does not reset it.
std::uint64_t SimFileSystem::bytesRead(const std::string& path) const {
  const auto found = impl_->readCounts.find(impl_->locate(path).key);
  return found == impl_->readCounts.end() ? 0 : found->second;
}

std::size_t SimFileSystem::openHandleCount() const {
  return impl_->handles.size();
}

void SimFileSystem::setCurrentDirectoryForTest(const std::string& path) {
  makeDirectory(path);
  changeDirectory(PathName(path));
}

int SimFileSystem::open(const PathName& path, Access access, Sharing sharing, FileHandle& handle) {
  Located where = impl_->locate(path.view());
  const Impl::RaceAfter race(*impl_, where.key);
  if (where.error != dos::ok) return where.error;
  if (where.node == nullptr) return dos::fileNotFound;
  if (where.node->directory || where.node->attributes & attr::volumeLabel) return dos::accessDenied;
  if (const int fault = Impl::faultFor(impl_->openFaults, where.key); fault != dos::ok)
    return fault;
  if (accessWrites(access) && (where.node->attributes & attr::readOnly) != 0)
    return dos::accessDenied;
  // Comes last, so a missing file, a fault or a read-only attribute is reported ahead of a sharing
  // conflict that also answers accessDenied.
  if (impl_->sharingRefuses(where.node, access, sharing)) return dos::accessDenied;
  handle = impl_->addHandle(where.node, where.key, access, sharing);
  return dos::ok;
}

int SimFileSystem::create(const PathName& path, Sharing sharing, FileHandle& handle) {
  Located where = impl_->locate(path.view());
  const Impl::RaceAfter race(*impl_, where.key);
  if (where.error != dos::ok) return where.error;
  if (where.parent == nullptr) return dos::accessDenied;
  if (where.node != nullptr &&
      (where.node->directory || (where.node->attributes & (attr::readOnly | attr::volumeLabel))))
    return dos::accessDenied;
  if (const int fault = Impl::faultFor(impl_->openFaults, where.key); fault != dos::ok)
    return fault;
  // Checked as readWrite because that is the access the new handle gets. It must precede the
  // clearing below, or a refused call would already have emptied the file.
  if (where.node != nullptr && impl_->sharingRefuses(where.node, Access::readWrite, sharing))
    return dos::accessDenied;
  Node* node = where.node != nullptr ? where.node : where.parent->add(where.name, false);
  node->bytes.clear();
  handle = impl_->addHandle(node, where.key, Access::readWrite, sharing);
  return dos::ok;
}

int SimFileSystem::openOrCreate(const PathName& path, Access access, Sharing sharing,
                                FileHandle& handle) {
  Located where = impl_->locate(path.view());
  const Impl::RaceAfter race(*impl_, where.key);
  if (where.error != dos::ok) return where.error;
  if (where.node == nullptr) {
    if (where.parent == nullptr) return dos::accessDenied;
    // Checked here as well as in open, so that a call made to fail does not leave an empty file
    // behind.
    if (const int fault = Impl::faultFor(impl_->openFaults, where.key); fault != dos::ok)
      return fault;
    where.parent->add(where.name, false);
  }
  // This call and open both hold a RaceAfter for the same key. The inner one runs first and takes
  // the action out, so it runs once, with the new handle already in the table.
  return open(path, access, sharing, handle);
}

int SimFileSystem::replaceStart(FileHandle handle, std::span<const std::uint8_t> bytes) {
  return replace(handle, bytes, true);
}

int SimFileSystem::replaceWhole(FileHandle handle, std::span<const std::uint8_t> bytes) {
  return replace(handle, bytes, false);
}

// With 10 bytes in the file and 4 new ones, keepRest gives 10 bytes, the last 6 of them old;
// without it the file ends up 4 bytes long.
int SimFileSystem::replace(FileHandle handle, std::span<const std::uint8_t> bytes, bool keepRest) {
  Handle* writing = nullptr;
  if (const int error = impl_->writable(handle, writing); error != dos::ok) return error;
  Handle& open = *writing;
  std::vector<std::uint8_t>& contents = open.node->bytes;
  // The new content is made whole beside the old before it takes the old one's place.
  std::vector<std::uint8_t> replacement(bytes.begin(), bytes.end());
  if (keepRest && contents.size() > bytes.size())
    replacement.insert(replacement.end(),
                       contents.begin() + static_cast<std::ptrdiff_t>(bytes.size()),
                       contents.end());
  // All or nothing, unlike write, which puts down what fits. The size tested includes the kept
  // rest, and the test comes before the move so that a refusal leaves the file as it was.
  if (impl_->room(0, replacement.size()) < replacement.size()) return dos::diskWriteError;
  contents = std::move(replacement);
  // Just after the new bytes, which is not the file's end when a rest was kept.
  open.position = static_cast<std::uint32_t>(bytes.size());
  return dos::ok;
}

int SimFileSystem::read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  const auto found = impl_->handles.find(handle);
  if (found == impl_->handles.end()) return dos::invalidHandle;
  Handle& open = found->second;
  if (!accessReads(open.access)) return dos::accessDenied;
  if (const int fault = Impl::faultFor(impl_->readFaults, open.key); fault != dos::ok) return fault;
  const std::vector<std::uint8_t>& bytes = open.node->bytes;
  // At or past the end is not an error: the answer is ok with got 0, which is how DOS tells end of
  // file.
  if (open.position >= bytes.size()) return dos::ok;
  // A 10-byte file at position 8 gives 2 bytes to a 4-byte buffer.
  got = std::min(into.size(), bytes.size() - open.position);
  std::copy_n(bytes.begin() + open.position, got, into.begin());
  open.position += static_cast<std::uint32_t>(got);
  impl_->readCounts[open.key] += got;
  return dos::ok;
}

int SimFileSystem::write(FileHandle handle, std::span<const std::uint8_t> bytes,
                         std::size_t& written) {
  written = 0;
  Handle* writing = nullptr;
  if (const int error = impl_->writable(handle, writing); error != dos::ok) return error;
  Handle& open = *writing;
  std::vector<std::uint8_t>& contents = open.node->bytes;
  // Taken anew at each write, so lines from several handles follow one another even when another
  // handle made the file longer in between.
  if (open.access == Access::append) open.position = static_cast<std::uint32_t>(contents.size());
  // A full disk shows as a short count with dos::ok, as in DOS, so the caller must compare written
  // with what it asked for.
  const std::size_t count = impl_->room(open.position, bytes.size());
  const std::size_t end = static_cast<std::size_t>(open.position) + count;
  // The resize fills any gap left by a seek past the end with zeros: a 3-byte file written with 2
  // bytes at position 5 becomes 7 long, with bytes 3 and 4 zero.
  if (contents.size() < end) contents.resize(end);
  std::copy_n(bytes.begin(), count, contents.begin() + open.position);
  open.position = static_cast<std::uint32_t>(end);
  written = count;
  return dos::ok;
}

// Any position is accepted, even past the end: a read there gets nothing, and the file grows only
// on a write.
int SimFileSystem::seek(FileHandle handle, std::uint32_t position) {
  const auto found = impl_->handles.find(handle);
  if (found == impl_->handles.end()) return dos::invalidHandle;
  found->second.position = position;
  return dos::ok;
}

int SimFileSystem::size(FileHandle handle, std::uint32_t& size) {
  const auto found = impl_->handles.find(handle);
  if (found == impl_->handles.end()) return dos::invalidHandle;
  size = static_cast<std::uint32_t>(found->second.node->bytes.size());
  return dos::ok;
}

int SimFileSystem::close(FileHandle handle) {
  // Erase answers how many entries went, so closing a handle twice gives invalidHandle the second
  // time.
  return impl_->handles.erase(handle) == 1 ? dos::ok : dos::invalidHandle;
}

int SimFileSystem::remove(const PathName& path) {
  Located where = impl_->locate(path.view());
  const Impl::RaceAfter race(*impl_, where.key);
  if (where.error != dos::ok) return where.error;
  if (where.node == nullptr) return dos::fileNotFound;
  if (where.parent == nullptr || where.node->directory ||
      (where.node->attributes & (attr::readOnly | attr::volumeLabel)) != 0)
    return dos::accessDenied;
  // With sharing loaded DOS will not delete a file someone holds open.
  for (const auto& [number, open] : impl_->handles)
    if (open.node == where.node) return dos::accessDenied;
  auto& entries = where.parent->children;
  // Destroys the node, so where.node must not be used after this; the handle check above ensures
  // that no open handle still points to it.
  std::erase_if(entries,
                [&](const std::unique_ptr<Node>& entry) { return entry.get() == where.node; });
  return dos::ok;
}

int SimFileSystem::findFirst(const PathName& pattern, std::uint8_t attributes,
                             SearchRecord& record) {
  const DosPath parsed = parseDosPath(pattern.view());
  const char drive = parsed.drive != 0 ? parsed.drive : impl_->currentDrive;
  record = SearchRecord{};
  // Stored as an absolute path so that a change of directory between calls does not move the
  // search: from C:\NODE1, *.DAT is kept as C:\NODE1\*.DAT.
  record.pattern =
      PathName(joinDosPath(drive, resolveComponents(parsed, impl_->currentDirectories[drive])));
  record.wanted = attributes;
  return impl_->search(record);
}

int SimFileSystem::findNext(SearchRecord& record) {
  return impl_->search(record);
}

int SimFileSystem::currentDirectory(PathName& directory) {
  directory =
      PathName(joinDosPath(impl_->currentDrive, impl_->currentDirectories[impl_->currentDrive]));
  return dos::ok;
}

int SimFileSystem::changeDirectory(const PathName& directory) {
  Located where = impl_->locate(directory.view());
  // Tested before anything is set, so a failed change leaves both the drive and its directory as
  // they were.
  if (where.error != dos::ok || where.node == nullptr || !where.node->directory)
    return dos::pathNotFound;
  // A drive letter in the path makes that drive the current one too.
  impl_->currentDrive = where.drive;
  // Takes the names as stored in the tree, not as typed, so currentDirectory reports the
  // directory's own letter case.
  impl_->currentDirectories[where.drive] =
      where.parent == nullptr ? std::vector<std::string>{} : where.canonical;
  return dos::ok;
}

}  // namespace kivo::platform::sim
