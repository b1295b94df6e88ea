// Every way the built door ends, with a real caller on its line: the exit code, EXITINFO.BBS
// (written back with only its returned fields changed, or left byte for byte), the node's
// activity file gone, and the line the log ends with.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "session/exit_info_record.h"
#include "session/ra_records.h"
#include "support/host_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

const char startLine[] = "-=\xF0\xFE VEX LUM GAUGER \xFE\xF0=- eXeCuTeD! Code by ZeNiTh";

enum class ExitInfoAfter { writtenBack, untouched };

struct WayOut {
  const char* name;
  std::function<void(HostNode&)> prepare;
  bool withLink;
  // What the caller (and the test) does while the door runs.
  std::function<void(ChildProcess&, RemoteCaller&)> act;
  int exitCode;
  ExitInfoAfter exitInfo;
  const char* logEnd;        // the log's last line ends with this ("" for no log at all)
  const char* shownLocally;  // a text on the local screen at exit ("" for none checked)
  bool activityLeft = false;
};

void pressEnterOnPrompt(ChildProcess&, RemoteCaller& caller) {
  ASSERT_TRUE(caller.readUntil("PReSS eNTeR", 20s)) << caller.received();
  caller.send("\r");
}
void nothing(ChildProcess&, RemoteCaller&) {}
void keep(HostNode&) {}
std::function<void(ChildProcess&, RemoteCaller&)> signalOnPrompt(int signal) {
  return [signal](ChildProcess& door, RemoteCaller& caller) {
    ASSERT_TRUE(caller.readUntil("PReSS eNTeR", 20s));
    ASSERT_TRUE(door.waitUntilHandling(signal, 20s));
    door.sendSignal(signal);
  };
}
void setConfig(HostNode& node, const std::function<void(RaConfigImage&)>& change) {
  RaConfigImage config;
  auto& bytes = node.files["CONFIG.RA"];
  std::copy_n(bytes.begin(), RaConfigImage::size, config.bytes.begin());
  change(config);
  bytes.assign(config.bytes.begin(), config.bytes.end());
}

const WayOut waysOut[] = {
    {"NormalEnd", keep, true, pressEnterOnPrompt, 0, ExitInfoAfter::writtenBack, startLine, ""},
    {"NoBbs", [](HostNode& n) { n.files.erase("CONFIG.RA"); }, true, nothing, 0,
     ExitInfoAfter::untouched, "", "No BBS system detected, halting !"},
    {"OldConfig",
     [](HostNode& n) { setConfig(n, [](RaConfigImage& c) { c.configVersion() = 0x0150; }); }, true,
     nothing, 0, ExitInfoAfter::untouched, "", "Incompatible Remote Access version"},
    {"UnreadableExitInfo", keep, true, nothing, 0, ExitInfoAfter::untouched, "",
     "Error opening EXITINFO.BBS! (READ)"},
    // Its write-back failing, the exit ends there: the activity file stays, as the BBS left it.
    {"ExitInfoReadOnlyAtTheEnd", keep, true, pressEnterOnPrompt, 0, ExitInfoAfter::untouched,
     startLine, "Please check this out and run again.", true},
    {"FossilLinkMissing", keep, false, nothing, 0, ExitInfoAfter::writtenBack, "",
     "Unable to initialize fossil driver!!"},
    {"CarrierLostMidOutput", keep, true,
     [](ChildProcess&, RemoteCaller& caller) {
       ASSERT_TRUE(caller.readUntil("PReSS eNTeR", 20s));
       caller.hangUp();
     },
     0, ExitInfoAfter::writtenBack, "Carrier lost.", ""},
    {"HangUp", keep, true, signalOnPrompt(SIGHUP), 0, ExitInfoAfter::writtenBack, "Carrier lost.",
     ""},
    {"Sigterm", keep, true, signalOnPrompt(SIGTERM), 0, ExitInfoAfter::writtenBack, startLine, ""},
    {"FatalError",
     [](HostNode& n) {
       const std::string broken = "12\r\nsix\r\n";
       n.files["VEX_LUM.CFG"].assign(broken.begin(), broken.end());
     },
     true, nothing, 106, ExitInfoAfter::writtenBack,
     "Runtime error 106 at 1200:0003 within door, back to the BBS.", ""},
};

std::string lastLogLine(const std::string& log) {
  if (log.size() < 2) return {};
  const std::size_t start = log.rfind("\r\n", log.size() - 3);
  return log.substr(start == std::string::npos ? 0 : start + 2,
                    log.size() - 2 - (start == std::string::npos ? 0 : start + 2));
}

class DoorWayOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(DoorWayOut, EndsByTheSessionsRules) {
  const WayOut& way = GetParam();
  HostNode node;
  way.prepare(node);
  node.write();
  const std::string name = way.name;
  const std::string exitInfoPath = node.nodeDir() + "/EXITINFO.BBS";
  if (name == "UnreadableExitInfo") {
    std::filesystem::remove(exitInfoPath);
    std::filesystem::create_directory(exitInfoPath);
  }
  if (name == "ExitInfoReadOnlyAtTheEnd") ::chmod(exitInfoPath.c_str(), 0444);
  const std::string before =
      name == "UnreadableExitInfo" ? std::string{} : readHostFile(exitInfoPath);

  RemoteCaller caller;
  ChildProcess door(node.doorOptions(way.withLink ? caller.doorsEnd() : -1));
  caller.releaseDoorsEnd();
  way.act(door, caller);
  EXPECT_EQ(door.waitForExit(30s), way.exitCode);

  if (name != "UnreadableExitInfo") {
    const std::string after = readHostFile(exitInfoPath);
    ASSERT_EQ(after.size(), ExitInfoRecord::size);
    ExitInfoRecord record;
    std::copy(after.begin(), after.end(), record.bytes.begin());
    for (std::size_t i = 0; i < after.size(); ++i) {
      const bool returned = (i >= 1293 && i < 1295) || (i >= 1307 && i < 1313) || i == 2263;
      if (way.exitInfo == ExitInfoAfter::untouched || !returned) {
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
      }
    }
    if (way.exitInfo == ExitInfoAfter::writtenBack) {
      const ExitInfoRecord& written = record;
      EXPECT_EQ(written.exitTime().length(), 5u);  // HH:MM, the time of the write-back
      EXPECT_EQ(written.exitTime()[2], ':');
    }
  } else {
    EXPECT_TRUE(std::filesystem::is_directory(exitInfoPath));
  }
  EXPECT_EQ(node.systemHas("USERDOES.1"), way.activityLeft);
  const std::string log = node.systemHas("RA.LOG") ? node.systemFile("RA.LOG") : std::string{};
  if (*way.logEnd == 0) {
    EXPECT_EQ(log, "");
  } else {
    const std::string last = lastLogLine(log);
    ASSERT_GE(last.size(), std::strlen(way.logEnd)) << log;
    EXPECT_EQ(last.substr(last.size() - std::strlen(way.logEnd)), way.logEnd) << log;
  }
  if (*way.shownLocally != 0) {
    EXPECT_NE(node.screen().find(way.shownLocally), std::string::npos) << node.screen();
  }
}

INSTANTIATE_TEST_SUITE_P(Binary, DoorWayOut, ::testing::ValuesIn(waysOut),
                         [](const auto& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace kivo::testing
