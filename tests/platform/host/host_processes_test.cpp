// Child programs on Linux: a real child that records its arguments, changes EXITINFO.BBS and
// uses an inherited descriptor, started by the host runner and by the kit.

#include "platform/host/host_processes.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/child_programs.h"
#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "nodefiles/language_files.h"
#include "platform/dos_error.h"
#include "platform/file_system_cases.h"
#include "platform/host/host_files.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_signals.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "support/child_process.h"
#include "support/door_harness.h"

namespace kivo::platform::host {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class ScopedVariables {
 public:
  // Each call saves the value found just before it, even when the name was set earlier, so one
  // name can have several entries. A nullopt value removes the variable instead of setting it to
  // an empty string.
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied into a string here, because the pointer from getenv may go stale
    // once setenv or unsetenv has run.
    saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedVariables() {
    // Newest first: a name set twice gets its first saved value back last, and that is the one
    // from before the test. Going forwards would leave the test's own earlier value behind.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  // Name and former value in order of the calls; nullopt means the variable was not set, so it is
  // removed again.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Splits at '\n' without keeping it. A final newline adds no empty entry, so "a\nb\n" gives "a"
// and "b"; an empty line in the middle stays, and an empty text gives no entries.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a further newline end is npos; the count is then larger than what is left, and
    // substr stops at the end of the text.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The environment carries the record's path to the child, since a child started here inherits it.
// Member order matters: runner_ is built from files_, and variables_ is destroyed before dir_, so
// the variable no longer names the directory when that goes.
class HostChild : public ::testing::Test {
 protected:
  HostChild() {
    record_ = dir_.path() + "/record.txt";
    variables_.set("KIVO_CHILD_RECORD", record_);
  }
  std::vector<std::string> recorded() const { return lines(kivo::testing::readHostFile(record_)); }

  kivo::testing::TempDirectory dir_;
  std::string record_;
  ScopedVariables variables_;
  HostFileSystem files_;
  HostProcessRunner runner_{nullptr, files_};
};

TEST_F(HostChild, ShellSyntaxInArgumentsIsDataAndRunsNothingElse) {
  // Two of the words hold a touch command for this path, so the file appears if a shell ever reads
  // them.
  const std::string marker = dir_.path() + "/ran";
  const std::vector<Text> words = {"Bob;",        Text("$(touch " + marker + ")"),
                                   "`id`",        Text("\"q'&&touch " + marker + "|"),
                                   "*N",          "~",
                                   "$HOME\\*.BBS"};
  EXPECT_EQ(runner_.run(Text(TEST_CHILD_BINARY), words), 0);

  std::vector<std::string> expected;
  for (const Text& word : words) expected.push_back(word.str());
  // One recorded line for each argument, so a word that was split, joined, expanded or dropped
  // changes the list.
  EXPECT_EQ(recorded(), expected);
  EXPECT_FALSE(fs::exists(marker));
}

// An empty name, a full path with no file and a bare unknown name all answer 2, the DOS code for a
// file not found. The empty record shows that no child ran.
TEST_F(HostChild, AProgramThatCannotStartAnswersNotFound) {
  EXPECT_EQ(runner_.run("", {}), 2);
  EXPECT_EQ(runner_.run(Text(dir_.path() + "/missing"), {}), 2);
  EXPECT_EQ(runner_.run("kivo-no-such-program-anywhere", {}), 2);
  EXPECT_EQ(kivo::testing::readHostFile(record_), "");
}

// The answer of run tells whether the program started, not how it ended: a child told to exit with
// 7 still gives 0. The HostSignals object lives through both runs, so a hang-up or quit arriving
// in this process would show in its flags.
TEST_F(HostChild, TheChildsExitCodeAndSignalsDoNotReachTheDoor) {
  HostSignals signals;
  EXPECT_EQ(runner_.run(Text(TEST_CHILD_BINARY), {"exit", "7"}), 0);
  EXPECT_EQ(runner_.run(Text(TEST_CHILD_BINARY), {"signal"}), 0);
  // The second child adds to the record of the first, so the lines of both runs stand here in
  // order.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"exit", "7", "signal"}));
  EXPECT_FALSE(signals.quitRequested());
  EXPECT_FALSE(signals.hangUpRequested());
}

// A child that makes a file where the door has just looked for it: the door's next look finds
// it. A quick child can start and end within the few ms that one run of lookups may last, so
// the round is played a number of times.
TEST_F(HostChild, TheDoorFindsAFileTheChildMadeWhereItHadJustLooked) {
  variables_.set("KIVO_DRIVE_C", dir_.path());
  const auto files = makeHostFileSystem();
  HostProcessRunner runner(nullptr, *files);
  for (int round = 0; round < 20; ++round) {
    // A new name each round keeps the first look a miss; a name used before would already have its
    // file.
    const std::string name = "Made" + std::to_string(round) + ".Txt";
    const Text dosName = Text("C:\\" + name);
    variables_.set("KIVO_CHILD_RECORD", dir_.path() + "/" + name);  // the child makes it
    FileHandle handle = -1;
    // This miss is the point of the round: an answer remembered from here would hide the file the
    // child is about to make.
    ASSERT_EQ(files->open(dosName, Access::read, Sharing::denyNone, handle), dos::fileNotFound);
    EXPECT_EQ(runner.run(Text(TEST_CHILD_BINARY), {"made"}), 0);
    ASSERT_EQ(files->open(dosName, Access::read, Sharing::denyNone, handle), dos::ok) << name;
    EXPECT_EQ(testing::readThenClose(*files, handle), "made\n");
  }
}

// The pair is made without SOCK_CLOEXEC, so the descriptor survives the exec and the child can use
// it by the number it gets as an argument.
TEST_F(HostChild, AnInheritedConnectionStaysOpenAcrossTheChild) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string fd = std::to_string(pair[0]);
  EXPECT_EQ(runner_.run(Text(TEST_CHILD_BINARY), {"write", Text(fd), "from-child"}), 0);
  char buffer[32] = {};
  // "from-child" has 10 bytes.
  ASSERT_EQ(::read(pair[1], buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), "from-child");
  ASSERT_EQ(::write(pair[0], "door", 4), 4);  // the door's end is still the door's
  ASSERT_EQ(::read(pair[1], buffer, sizeof buffer), 4);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(HostCommandInterpreter, IsTheShellElseBinSh) {
  ScopedVariables variables;
  HostFileSystem files;
  HostProcessRunner runner(nullptr, files);
  variables.set("SHELL", "/bin/dash");
  EXPECT_EQ(runner.commandInterpreter(), Text("/bin/dash"));
  variables.set("SHELL", std::nullopt);
  EXPECT_EQ(runner.commandInterpreter(), Text("/bin/sh"));
}

// The whole kit on the Linux platform: a session in a node directory on drive C, a child door
// started by its DOS path that changes minutesLeft in EXITINFO.BBS.
std::function<void()>* hostScenario = nullptr;
// runProgram is given a plain function, which cannot capture anything, so the test's lambda is
// reached through hostScenario. That pointer must be set before this runs.
void hostBody() {
  initialiseKit();
  startSession();
  (*hostScenario)();
}

TEST_F(HostChild, TheDoorGoesOnWithTheMinutesTheChildLeft) {
  const fs::path root = dir_.path() + "/c";
  fs::create_directories(root / "node1");
  fs::create_directories(root / "doors");
  // The file is "doors/child" while the command says C:\DOORS\CHILD, so the start also depends on
  // finding names whatever their case.
  fs::copy_file(TEST_CHILD_BINARY, root / "doors" / "child");
  {
    // The inner block closes this stream, so the record is wholly on disk before the session
    // starts.
    const ExitInfoRecord record = kivo::testing::sampleExitInfo();
    std::ofstream out(root / "node1" / "EXITINFO.BBS", std::ios::binary);
    out.write(reinterpret_cast<const char*>(record.bytes.data()),
              static_cast<std::streamsize>(record.bytes.size()));
    const RaConfigImage config = kivo::testing::sampleConfig();
    std::ofstream(root / "node1" / "CONFIG.RA", std::ios::binary)
        .write(reinterpret_cast<const char*>(config.bytes.data()),
               static_cast<std::streamsize>(config.bytes.size()));
    // Language 1 with its .RAL file, as a node has them.
    const auto language =
        kivo::nodefiles::languageRecord({"English", "C:\\NODE1\\ENGLISH.RAL", ""});
    std::ofstream(root / "node1" / "LANGUAGE.RA", std::ios::binary)
        .write(reinterpret_cast<const char*>(language.data()),
               static_cast<std::streamsize>(language.size()));
    const auto ral = kivo::nodefiles::buildRal({});
    std::ofstream(root / "node1" / "ENGLISH.RAL", std::ios::binary)
        .write(reinterpret_cast<const char*>(ral.data()), static_cast<std::streamsize>(ral.size()));
  }
  variables_.set("KIVO_DRIVE_C", root.string());
  variables_.set("KIVO_SCREEN", "none");
  variables_.set("COMSPEC", std::nullopt);
  // The working directory belongs to the whole process, so it is put back before the fixture
  // removes the directory below it.
  const fs::path before = fs::current_path();
  fs::current_path(root / "node1");

  resetSessionState();
  auto host = HostPlatform::create();
  // The platform is installed before runProgram and taken out before host.reset(), so the kit does
  // not keep a pointer to a destroyed object.
  install(host.get());
  std::uint16_t minutesAfter = 0;
  std::function<void()> scenario = [&] {
    // 50 is set in memory only. The child's line "old minutes 50" thus proves that runCommand
    // wrote the record out before the start, and 33 afterwards that it read the record in again.
    state.exitInfo.minutesLeft() = 50;
    // The child finds EXITINFO.BBS where a door does: in the directory it starts in.
    runCommand("C:\\DOORS\\CHILD minutes EXITINFO.BBS 33 *F *N");
    minutesAfter = state.exitInfo.minutesLeft();
  };
  hostScenario = &scenario;
  const int code = runProgram(hostBody);
  hostScenario = nullptr;
  host->shutdown();
  install(nullptr);
  host.reset();
  fs::current_path(before);

  EXPECT_EQ(code, 0);
  // *F and *N reach the child as "John" and "1", already replaced.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"minutes", "EXITINFO.BBS", "33", "John", "1",
                                                  "old minutes 50"}));
  EXPECT_EQ(minutesAfter, 33);
  const std::string back = kivo::testing::readHostFile((root / "node1" / "EXITINFO.BBS").string());
  ASSERT_GE(back.size(), 1295u);
  // The minutes lie low byte first at offsets 1293 and 1294, so 33 is stored as 33, 0; the size
  // check above makes both offsets valid.
  EXPECT_EQ(static_cast<unsigned char>(back[1293]) | static_cast<unsigned char>(back[1294]) << 8,
            33);
}

}  // namespace
}  // namespace kivo::platform::host
