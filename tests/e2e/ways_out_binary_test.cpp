// Every way the built door ends, started from a terminal with a real caller on its line: the
// exit code, EXITINFO.BBS (written back with only its returned fields changed, or left byte
// for byte), the node's activity file gone, the line the log ends with, and the terminal
// given back as it was.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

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
  // Offsets of EXITINFO.BBS written back changed beyond the time left and the exit time.
  std::vector<std::size_t> alsoChanged = {};
  // Minutes of real time to its end: run only when KIVO_LONG_WAYS_OUT is set.
  bool takesMinutes = false;
  std::function<void(const ExitInfoRecord&)> checkRecord = [](const ExitInfoRecord&) {};
};

void PrintTo(const WayOut& c, std::ostream* out) {
  *out << c.name;
}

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
std::function<void(ChildProcess&, RemoteCaller&)> readUntil(const char* text,
                                                            std::chrono::seconds limit) {
  return [text, limit](ChildProcess&, RemoteCaller& caller) {
    ASSERT_TRUE(caller.readUntil(text, limit)) << caller.received();
  };
}
// Changes a record file of the node as its image type reads it.
template <typename Image>
void changeRecord(HostNode& node, const char* file, const std::function<void(Image&)>& change) {
  Image image;
  auto& bytes = node.files[file];
  std::copy_n(bytes.begin(), Image::size, image.bytes.begin());
  change(image);
  bytes.assign(image.bytes.begin(), image.bytes.end());
}
void setConfig(HostNode& node, const std::function<void(RaConfigImage&)>& change) {
  changeRecord<RaConfigImage>(node, "CONFIG.RA", change);
}
void setMinutesLeft(HostNode& node, std::uint16_t minutes) {
  changeRecord<ExitInfoRecord>(node, "EXITINFO.BBS",
                               [minutes](ExitInfoRecord& r) { r.minutesLeft() = minutes; });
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
    // A read the kernel fails (EIO): the level list is the door's own memory at address 0.
    {"FatalReadError", keep, true, nothing, 100, ExitInfoAfter::writtenBack,
     "Runtime error 100 at 1200:0002 within door, back to the BBS.", ""},
    // The caller's last minute runs out in the prompt loop: a minute of real time.
    {"TimeUsedUp",
     [](HostNode& n) { setMinutesLeft(n, 1); },
     true,
     readUntil("Sorry, daily time limit exceeded -- call back tomorrow.", 90s),
     0,
     ExitInfoAfter::writtenBack,
     startLine,
     "",
     false,
     {721, 722},
     false,
     [](const ExitInfoRecord& r) {
       EXPECT_EQ(r.minutesLeft(), 0);
       EXPECT_EQ(r.minutesUsedToday(), 1);
     }},
    // Four idle minutes, the warning after the third.
    {"Inactivity",
     keep,
     true,
     [](ChildProcess& door, RemoteCaller& caller) {
       readUntil("You are about to be disconnected for inactivity!", 240s)(door, caller);
       readUntil("* User Inactivity Timeout, Disconnecting *", 90s)(door, caller);
     },
     0,
     ExitInfoAfter::writtenBack,
     "Keyboard inactivity timeout. User disconnected.",
     "",
     false,
     {721, 722},
     true,
     [](const ExitInfoRecord& r) { EXPECT_EQ(r.minutesLeft(), 56); }},
};

// xterm's alternate screen, which the local screen is drawn on (TERM=xterm).
const char enterDoorScreen[] = "\x1b[?1049h";
const char leaveDoorScreen[] = "\x1b[?1049l";

struct TerminalModes {
  tcflag_t input, output, control, local;
  std::array<cc_t, NCCS> characters;
  bool operator==(const TerminalModes&) const = default;
};

TerminalModes terminalModes(int fd) {
  termios modes{};
  EXPECT_EQ(tcgetattr(fd, &modes), 0);
  TerminalModes kept{modes.c_iflag, modes.c_oflag, modes.c_cflag, modes.c_lflag, {}};
  std::copy(std::begin(modes.c_cc), std::end(modes.c_cc), kept.characters.begin());
  return kept;
}

// What a terminal starts with, as the door found its own.
TerminalModes freshTerminalModes() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master, 0);
  const TerminalModes modes = terminalModes(master);
  close(master);
  return modes;
}

std::string lastLogLine(const std::string& log) {
  if (log.size() < 2) return {};
  const std::size_t start = log.rfind("\r\n", log.size() - 3);
  return log.substr(start == std::string::npos ? 0 : start + 2,
                    log.size() - 2 - (start == std::string::npos ? 0 : start + 2));
}

class DoorWayOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(DoorWayOut, EndsByTheSessionsRules) {
  const WayOut& way = GetParam();
  if (way.takesMinutes && std::getenv("KIVO_LONG_WAYS_OUT") == nullptr)
    GTEST_SKIP() << "takes minutes of real time; set KIVO_LONG_WAYS_OUT to run it";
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
  if (name == "FatalReadError") {
    const std::string levelList = node.nodeDir() + "/VEX_LUM.CFG";
    std::filesystem::remove(levelList);
    std::filesystem::create_symlink("/proc/self/mem", levelList);
  }
  const std::string before =
      name == "UnreadableExitInfo" ? std::string{} : readHostFile(exitInfoPath);

  RemoteCaller caller;
  // Started from the sysop's terminal, which the door takes over for the local screen.
  ChildProcess::Options options = node.doorOptions(way.withLink ? caller.doorsEnd() : -1);
  options.terminal = true;
  options.environment.erase("KIVO_SCREEN");
  ChildProcess door(options);
  caller.releaseDoorsEnd();
  // The sysop's terminal shows everything the door draws, however long the way out takes.
  const auto longest = way.takesMinutes ? 360s : 120s;
  std::thread sysop([&door, longest] { door.readUntilClosed(longest); });
  way.act(door, caller);
  sysop.join();
  EXPECT_EQ(door.waitForExit(30s), way.exitCode);
  // The terminal as the sysop had it: its modes, and out of the screen the door drew on.
  const TerminalModes modes = terminalModes(door.stdinFd());
  EXPECT_EQ(modes, freshTerminalModes());
  const std::string& drawn = door.output();
  const std::size_t entered = drawn.rfind(enterDoorScreen);
  ASSERT_NE(entered, std::string::npos) << "the door never drew on its terminal";
  EXPECT_NE(drawn.find(leaveDoorScreen, entered), std::string::npos);

  if (name != "UnreadableExitInfo") {
    const std::string after = readHostFile(exitInfoPath);
    ASSERT_EQ(after.size(), ExitInfoRecord::size);
    ExitInfoRecord record;
    std::copy(after.begin(), after.end(), record.bytes.begin());
    for (std::size_t i = 0; i < after.size(); ++i) {
      const bool returned =
          (i >= 1293 && i < 1295) || (i >= 1307 && i < 1313) || i == 2263 ||
          std::find(way.alsoChanged.begin(), way.alsoChanged.end(), i) != way.alsoChanged.end();
      if (way.exitInfo == ExitInfoAfter::untouched || !returned) {
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
      }
    }
    if (way.exitInfo == ExitInfoAfter::writtenBack) {
      const ExitInfoRecord& written = record;
      EXPECT_EQ(written.exitTime().length(), 5u);  // HH:MM, the time of the write-back
      EXPECT_EQ(written.exitTime()[2], ':');
      way.checkRecord(written);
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
