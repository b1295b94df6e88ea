// The built door started by the BBS in a node directory whose DOS path is 200 characters, far
// past DOS's 80: a whole session with a remote caller, EXITINFO.BBS written back there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nodefiles/node_builder.h"
#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/gauge_session.h"

namespace kivo::testing {
namespace {

void writeNodeFiles(const nodefiles::NodeFiles& files, const std::string& directory) {
  for (const auto& [name, bytes] : files)
    std::ofstream(directory + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(LongNodePathBinary, TheCallerSeesTheGaugeAndExitInfoIsWrittenBackThere) {
  TempDirectory drive;  // drive C:, also the system directory
  // C:\ + the relative path: 200 characters.
  std::string relative = "bbs";
  for (int level = 0; relative.size() < 197; ++level)
    relative += "/level_" + std::to_string(level) + "_of_a_deep_tree";
  relative.resize(197);
  ASSERT_NE(relative.back(), '/');
  const std::string node = drive.path() + "/" + relative;
  std::filesystem::create_directories(node);

  nodefiles::NodeOptions options;
  options.baudRate = 38400;
  options.comPort = 1;
  options.systemPath = "C:\\";
  options.logPath = "RA.LOG";  // in the node directory
  const nodefiles::NodeFiles files = nodefiles::buildNode(options);
  writeNodeFiles(files, node);
  writeNodeFiles(files, drive.path());

  DoorLine line(Link::fd, false);
  playWholeSession(
      line, {VEXLUM_BINARY, {}, node, {{"KIVO_SCREEN", "none"}, {"KIVO_DRIVE_C", drive.path()}}},
      node);
}

}  // namespace
}  // namespace kivo::testing
