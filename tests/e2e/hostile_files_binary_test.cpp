// The built door on a node whose files are not what they seem: a pipe, a device or a full disk
// where the BBS's files are. Each ends by the session's rules, in its own time, with
// EXITINFO.BBS either written back whole or left as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "session/exit_info_record.h"
#include "support/gauge_session.h"
#include "support/host_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

enum class ExitInfoAfter { writtenBack, untouched };

struct HostileFile {
  const char* name;
  // Puts the hostile file in place once the node's files are written.
  std::function<void(HostNode&)> plant;
  bool callerPressesEnter;  // the gauge runs to its prompt
  int exitCode;
  ExitInfoAfter exitInfo;
  const char* shownLocally;  // on the local screen at exit ("" for none checked)
  std::optional<std::uint64_t> fileSizeLimit = std::nullopt;
};

void PrintTo(const HostileFile& c, std::ostream* out) {
  *out << c.name;
}

void pipeInPlaceOf(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << path;
}

std::function<void(HostNode&)> pipeInNodeDir(const char* name) {
  return [name](HostNode& node) { pipeInPlaceOf(node.nodeDir() + "/" + name); };
}

// A record the BBS wrote shorter than the door writes it back, so that the write-back must
// grow the file past the limit.
void shortExitInfo(HostNode& node) {
  const std::string path = node.nodeDir() + "/EXITINFO.BBS";
  fs::resize_file(path, 800);
}

const HostileFile hostileFiles[] = {
    {"ExitInfoIsAPipe", pipeInNodeDir("EXITINFO.BBS"), false, 0, ExitInfoAfter::untouched,
     "Error opening EXITINFO.BBS! (READ)"},
    {"LevelListIsAPipe", pipeInNodeDir("VEX_LUM.CFG"), false, 0, ExitInfoAfter::untouched,
     "Error! VEX_LUM.CFG not found!"},
    // The level display goes on without its background.
    {"BackgroundArtIsAPipe", pipeInNodeDir("VEX_LUM.ANS"), true, 0, ExitInfoAfter::writtenBack, ""},
    // An endless device to read is no message: the session goes on as without one.
    {"NodeMessageIsEndless",
     [](HostNode& node) { fs::create_symlink("/dev/zero", node.systemDir() + "/NODE1.RA"); }, true,
     0, ExitInfoAfter::writtenBack, ""},
    // The disk takes 1024 bytes of a file: the write-back is the fatal write error it is, and
    // the BBS finds its own record as it wrote it.
    {"DiskFullAtTheWriteBack", shortExitInfo, true, 101, ExitInfoAfter::untouched, "", 1024},
};

class HostileNodeFile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileNodeFile, EndsByTheSessionsRules) {
  const HostileFile& hostile = GetParam();
  HostNode node;
  node.write();
  hostile.plant(node);
  const std::string exitInfoPath = node.nodeDir() + "/EXITINFO.BBS";
  const bool exitInfoIsFile = fs::is_regular_file(exitInfoPath);
  const std::string before = exitInfoIsFile ? readHostFile(exitInfoPath) : std::string{};
  std::set<std::string> entries;
  for (const auto& entry : fs::directory_iterator(node.nodeDir()))
    entries.insert(entry.path().filename().string());

  RemoteCaller caller;
  ChildProcess::Options options = node.doorOptions(caller.doorsEnd());
  if (hostile.fileSizeLimit) {
    options.fileSizeLimit = hostile.fileSizeLimit;
    options.environment.erase("KIVO_SCREEN_DUMP");  // larger than the disk takes
  }
  ChildProcess door(options);
  caller.releaseDoorsEnd();
  if (hostile.callerPressesEnter) {
    ASSERT_TRUE(caller.readUntil("PReSS eNTeR", 20s)) << caller.received();
    caller.send("\r");
  }

  EXPECT_EQ(door.waitForExit(20s), hostile.exitCode);

  if (exitInfoIsFile) {
    const std::string after = readHostFile(exitInfoPath);
    if (hostile.exitInfo == ExitInfoAfter::untouched) {
      EXPECT_EQ(after, before);
    } else {
      ASSERT_EQ(after.size(), ExitInfoRecord::size);
      expectExitTimeSet(exitInfoFrom(after));
    }
  }
  // Nothing half-made is left beside the BBS's files.
  for (const auto& entry : fs::directory_iterator(node.nodeDir())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(entries.contains(name) || name == "screen.txt") << name;
  }
  if (*hostile.shownLocally != 0) {
    EXPECT_NE(node.screen().find(hostile.shownLocally), std::string::npos) << node.screen();
  }
}

INSTANTIATE_TEST_SUITE_P(Binary, HostileNodeFile, ::testing::ValuesIn(hostileFiles),
                         [](const auto& hostile) { return std::string(hostile.param.name); });

}  // namespace
}  // namespace kivo::testing
