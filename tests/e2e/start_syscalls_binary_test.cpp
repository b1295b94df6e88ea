// The built door's start to the first byte its caller receives, on a node as a BBS starts it:
// the system's and the node's files, the language files, the caller on a socket. Its system
// calls are counted by strace and its instructions by callgrind, both repeatable where time
// is not. The door's directory cache counts, which it writes at exit under KIVO_FILE_COUNTS,
// show how often it read a directory to match a name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/host_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

// The calls the trace holds before the first write to a socket. A call another thread's call
// interrupts is one line and its "resumed" end another: only the first is counted.
int callsBeforeFirstSocketWrite(const std::string& tracePath, bool& wroteToSocket) {
  static const std::regex socketWrite(R"(^\d+ +(write|writev|sendto|sendmsg)\(\d+<socket:)");
  std::ifstream trace(tracePath);
  int calls = 0;
  wroteToSocket = false;
  for (std::string line; std::getline(trace, line);) {
    if (std::regex_search(line, socketWrite)) {
      wroteToSocket = true;
      break;
    }
    const bool signalOrExit =
        line.find(" --- ") != std::string::npos || line.find(" +++ ") != std::string::npos;
    if (!signalOrExit && line.find(" resumed>") == std::string::npos) ++calls;
  }
  return calls;
}

// A node as the BBS leaves it for the door, which is installed in a directory of its own on
// drive C: (it looks for its files there too, at a cost for each component of the path). The
// records of the run (a trace, standard error) go outside the node's tree, which only the door
// changes.
class StartingDoor {
 public:
  StartingDoor() {
    node_.write();
    // The BBS has logged the caller in before it starts the door: its log is there.
    std::ofstream(node_.systemDir() + "/RA.LOG", std::ios::binary)
        << "+ 25-Dec 08:29:12 RA01 Jane Smith logged in\r\n";
    const std::string doorDir = node_.drive() + "/DOORS/VEXLUM";
    std::filesystem::create_directories(doorDir);
    door_ = doorDir + "/vexlum";
    std::filesystem::copy_file(VEXLUM_BINARY, door_);
  }

  std::string record(const std::string& name) const { return records_.path() + "/" + name; }

  // Runs the door under `tool` (its arguments before the door's path) through a whole
  // session: the caller presses Enter at the prompt. Answers what the door wrote on standard
  // error.
  std::string runUnder(const std::string& tool, std::vector<std::string> arguments) {
    RemoteCaller caller;
    ChildProcess::Options options = node_.doorOptions(caller.doorsEnd());
    options.program = tool;
    arguments.push_back(door_);
    options.arguments = std::move(arguments);
    options.environment["KIVO_FILE_COUNTS"] = "1";
    options.standardErrorFile = record("stderr.txt");
    ChildProcess traced(options);
    caller.releaseDoorsEnd();
    EXPECT_TRUE(caller.readUntil("PReSS eNTeR", 60s)) << caller.received();
    caller.send("\r");
    EXPECT_TRUE(caller.readToEnd(60s));
    EXPECT_EQ(traced.waitForExit(60s), 0);
    return readHostFile(options.standardErrorFile);
  }

 private:
  HostNode node_;
  std::string door_;
  const TempDirectory records_;
};

TEST(DoorStart, MakesFewSystemCallsBeforeTheCallersFirstByte) {
#ifdef KIVO_SANITIZED
  GTEST_SKIP() << "the sanitizers' own start makes hundreds of calls: counted in the optimised "
                  "build";
#endif
  StartingDoor door;
  const std::string trace = door.record("start.trace");
  const std::string errors = door.runUnder(STRACE_PROGRAM, {"-f", "-qq", "-y", "-o", trace});

  bool wroteToSocket = false;
  const int calls = callsBeforeFirstSocketWrite(trace, wroteToSocket);
  ASSERT_TRUE(wroteToSocket) << "no write to the caller's socket in the trace (can strace trace?)";
  // 153 to 161 today: 153 (fourteen of them the C library's start, about 30 the sharing locks
  // of the files it reads, one a failed open of a name in mixed case before its capitals) plus
  // four for each directory listed again because the BBS changed it within its time stamp's
  // grain just before the start (157 in most runs); it was 470.
  EXPECT_LE(calls, 170) << "system calls before the caller's first byte";
  RecordProperty("calls_before_first_byte", calls);

  static const std::regex countsLine(R"(kivo: directory cache: (\d+) hits, (\d+) misses\n)");
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(errors, counts, countsLine)) << errors;
  const int hits = std::stoi(counts[1]), misses = std::stoi(counts[2]);
  // Every name matches in any case, yet most lookups are answered by what the door has read
  // (the counts cover the whole session; a directory the door has just changed itself is read
  // again until its time proves a listing current).
  EXPECT_GT(hits, 2 * misses) << errors;
  RecordProperty("directory_cache_hits", hits);
  RecordProperty("directory_cache_misses", misses);
}

// Callgrind writes the profile so far each time the door enters the call that puts bytes on
// the caller's line: the first part holds every instruction, of all its threads, before the
// first byte.
TEST(DoorStart, RunsFewInstructionsBeforeTheCallersFirstByte) {
#ifdef KIVO_SANITIZED
  GTEST_SKIP() << "the sanitizers instrument every access: counted in the optimised build";
#endif
  if (std::string(VALGRIND_PROGRAM).empty())
    GTEST_SKIP() << "valgrind is not installed (scripts/install-deps.sh installs it)";
  StartingDoor door;
  const std::string profile = door.record("start.callgrind");
  door.runUnder(VALGRIND_PROGRAM, {"--tool=callgrind", "--callgrind-out-file=" + profile,
                                   "--dump-before=kivo::platform::host::LinkEnds::put*"});

  static const std::regex summaryLine(R"(\nsummary: (\d+)\n)");
  const std::string beforeFirstByte = readHostFile(profile + ".1");
  std::smatch summary;
  ASSERT_TRUE(std::regex_search(beforeFirstByte, summary, summaryLine))
      << "no profile up to the first byte: is LinkEnds::put still the call that sends?";
  const long long instructions = std::stoll(summary[1]);
  // 473-477 thousand today (a few runs about 340 thousand); it was 717 thousand before the
  // buffers filled anyway were no longer zeroed, the drive map and the current directory were
  // no longer worked out again at each file call and the start's relocations were packed, 506
  // thousand before names were tried in capitals ahead of a listing and ASCII names folded at
  // once, and 481 thousand before a door without a sysop terminal stopped making its frames.
  EXPECT_LE(instructions, 515'000) << "instructions before the caller's first byte";
  RecordProperty("instructions_before_first_byte", std::to_string(instructions));
}

}  // namespace
}  // namespace kivo::testing
