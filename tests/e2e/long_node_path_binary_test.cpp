// The built door started by the BBS in a node directory whose DOS path is 200 characters, far
// past DOS's 80, or 300, past what a text holds: a whole session with a remote caller,
// EXITINFO.BBS written back there, CONFIG.RA found in a directory as long, and the stops
// before the session ending with 0 once the door is back in the directory it started in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nodefiles/node_builder.h"
#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/gauge_session.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

void writeNodeFiles(const nodefiles::NodeFiles& files, const std::string& directory) {
  for (const auto& [name, bytes] : files)
    std::ofstream(directory + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A directory under the drive whose DOS path (C:\ and the relative path) has `length`
// characters; answers the relative path.
std::string makeDeepDirectory(const std::string& drive, const std::string& top,
                              std::size_t length) {
  std::string relative = top;
  for (int level = 0; relative.size() < length - 3; ++level)
    relative += "/level_" + std::to_string(level) + "_of_a_deep_tree";
  relative.resize(length - 3);
  if (relative.back() == '/') relative.back() = 'x';
  std::filesystem::create_directories(drive + "/" + relative);
  return relative;
}

std::string dosPathOf(const std::string& relative) {
  std::string path = "C:\\" + relative;
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  return path;
}

class LongNodePathBinary : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    nodefiles::NodeOptions options = remoteCallerNode();
    options.logPath = "RA.LOG";  // in the node directory
    const nodefiles::NodeFiles files = nodefiles::buildNode(options);
    writeNodeFiles(files, node);
    writeNodeFiles(files, drive.path());
  }
  ChildProcess::Options door(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> environment = {{"KIVO_SCREEN", "none"},
                                                      {"KIVO_DRIVE_C", drive.path()}};
    environment.merge(extra);
    ChildProcess::Options options{VEXLUM_BINARY, {}, node, environment};
    options.standardErrorFile = errors.path() + "/stderr.txt";
    return options;
  }
  std::string standardError() const { return readHostFile(errors.path() + "/stderr.txt"); }

  TempDirectory drive;  // drive C:, also the system directory
  TempDirectory errors;
  const std::string relative = makeDeepDirectory(drive.path(), "bbs", GetParam());
  const std::string node = drive.path() + "/" + relative;
};

INSTANTIATE_TEST_SUITE_P(Lengths, LongNodePathBinary, ::testing::Values(200, 300));

TEST_P(LongNodePathBinary, TheCallerSeesTheGaugeAndExitInfoIsWrittenBackThere) {
  ASSERT_EQ(dosPathOf(relative).size(), GetParam());
  DoorLine line(Link::fd, false);
  playWholeSession(line, door(), node);
  EXPECT_EQ(standardError(), "");
}

TEST_P(LongNodePathBinary, ConfigRaIsFoundInTheLongDirectoryThatRaNames) {
  const std::string system = makeDeepDirectory(drive.path(), "ra", GetParam());
  std::filesystem::rename(node + "/CONFIG.RA", drive.path() + "/" + system + "/CONFIG.RA");
  std::filesystem::remove(drive.path() + "/CONFIG.RA");
  DoorLine line(Link::fd, false);
  playWholeSession(line, door({{"RA", dosPathOf(system)}}), node);
  EXPECT_EQ(standardError(), "");
}

struct StopBeforeTheSession {
  const char* name;
  const char* missing;  // the node file taken away
  const char* standardError;
};

void PrintTo(const StopBeforeTheSession& stop, std::ostream* out) {
  *out << stop.name;
}

class LongNodePathBinaryStop
    : public ::testing::TestWithParam<std::tuple<std::size_t, StopBeforeTheSession>> {};

const StopBeforeTheSession stops[] = {
    {"NoLevelList", "VEX_LUM.CFG", "Error! VEX_LUM.CFG not found!\n"},
    {"NoRemoteAccess", "CONFIG.RA", " \u25A0 No BBS system detected, halting !\n"},
};

// The door changes back to its start directory at the end; a failure would be exit code 3.
TEST_P(LongNodePathBinaryStop, EndsWithZero) {
  const auto& [length, stop] = GetParam();
  TempDirectory drive;
  TempDirectory errors;
  const std::string node = drive.path() + "/" + makeDeepDirectory(drive.path(), "bbs", length);
  nodefiles::NodeOptions options;
  options.systemPath = "C:\\";
  writeNodeFiles(nodefiles::buildNode(options), node);
  std::filesystem::remove(node + "/" + stop.missing);
  const std::string exitInfoBefore = readHostFile(node + "/EXITINFO.BBS");
  ChildProcess::Options run{
      VEXLUM_BINARY, {}, node, {{"KIVO_SCREEN", "none"}, {"KIVO_DRIVE_C", drive.path()}}};
  run.standardErrorFile = errors.path() + "/stderr.txt";
  ChildProcess process(run);
  process.closeStdin();

  EXPECT_EQ(process.waitForExit(20s), 0);
  EXPECT_EQ(readHostFile(errors.path() + "/stderr.txt"), stop.standardError);
  EXPECT_TRUE(readHostFile(node + "/EXITINFO.BBS") == exitInfoBefore);
}

INSTANTIATE_TEST_SUITE_P(Stops, LongNodePathBinaryStop,
                         ::testing::Combine(::testing::Values(200, 300),
                                            ::testing::ValuesIn(stops)),
                         [](const auto& instance) {
                           return std::string(std::get<1>(instance.param).name) + "_" +
                                  std::to_string(std::get<0>(instance.param));
                         });

}  // namespace
}  // namespace kivo::testing
