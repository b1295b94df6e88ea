/*
 * Installs the build once into a temporary prefix and hands out writable copies of its sample
 * node. A failed install is reported through the kit's error text, with the log appended.
 */
#include "support/installed_kit.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/child_process.h"

namespace kivo::testing {

int runCommand(const std::string& command, const std::string& log) {
  const int status = std::system((command + " >'" + log + "' 2>&1").c_str());
  // A shell ended by a signal has no exit status, so it counts as 128, which is still nonzero.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

const InstalledKit& installedKit() {
  // Declared before the kit so that the directory exists when the install runs.
  static TempDirectory directory;
  static const InstalledKit kit = [] {
    InstalledKit installed{directory.path() + "/prefix", {}};
    const std::string log = directory.path() + "/install.log";
    if (runCommand(std::string("'") + KIVO_CMAKE + "' --install '" + KIVO_BUILD_DIR +
                       "' --prefix '" + installed.prefix + "'",
                   log) != 0)
      installed.error = "cmake --install failed:\n" + readHostFile(log);
    return installed;
  }();
  return kit;
}

void copySampleNode(const InstalledKit& kit, const std::string& directory) {
  namespace fs = std::filesystem;
  fs::create_directories(directory);
  for (const auto& entry : fs::directory_iterator(kit.sampleNode())) {
    const fs::path target = fs::path(directory) / entry.path().filename();
    fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    // copy_file carries the source's permissions over, so read-only installed files would stay
    // read-only.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace kivo::testing
