// The built door's system calls from its start to the first byte its caller receives, counted
// by strace on a node as a BBS starts it: the system's and the node's files, the language files,
// the caller on a socket. The door's directory cache counts, which it writes at exit under
// KIVO_FILE_COUNTS, show how often it read a directory to match a name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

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

TEST(DoorStart, MakesFewSystemCallsBeforeTheCallersFirstByte) {
#ifdef KIVO_SANITIZED
  GTEST_SKIP() << "the sanitizers' own start makes hundreds of calls: counted in the optimised "
                  "build";
#endif
  HostNode node;
  node.write();
  // The BBS has logged the caller in before it starts the door: its log is there.
  std::ofstream(node.systemDir() + "/RA.LOG", std::ios::binary)
      << "+ 25-Dec 08:29:12 RA01 Jane Smith logged in\r\n";
  // The door in a directory of its own on drive C:, as a BBS installs it: it looks for its
  // files there too, at a cost for each component of the path that the build's would change.
  const std::string doorDir = node.drive() + "/DOORS/VEXLUM";
  std::filesystem::create_directories(doorDir);
  const std::string door = doorDir + "/vexlum";
  std::filesystem::copy_file(VEXLUM_BINARY, door);
  // The trace and standard error outside the node's tree, which only the door changes.
  const TempDirectory records;
  const std::string trace = records.path() + "/start.trace";

  RemoteCaller caller;
  ChildProcess::Options options = node.doorOptions(caller.doorsEnd());
  options.program = STRACE_PROGRAM;
  options.arguments = {"-f", "-qq", "-y", "-o", trace, door};
  options.environment["KIVO_FILE_COUNTS"] = "1";
  options.standardErrorFile = records.path() + "/stderr.txt";
  ChildProcess traced(options);
  caller.releaseDoorsEnd();
  ASSERT_TRUE(caller.readUntil("PReSS eNTeR", 30s)) << caller.received();
  caller.send("\r");
  ASSERT_TRUE(caller.readToEnd(30s));
  EXPECT_EQ(traced.waitForExit(30s), 0);

  bool wroteToSocket = false;
  const int calls = callsBeforeFirstSocketWrite(trace, wroteToSocket);
  ASSERT_TRUE(wroteToSocket) << "no write to the caller's socket in the trace (can strace trace?)";
  // 146-154 today (fourteen of them the C library's start); it was 470.
  EXPECT_LE(calls, 160) << "system calls before the caller's first byte";
  RecordProperty("calls_before_first_byte", calls);

  const std::string errors = readHostFile(options.standardErrorFile);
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

}  // namespace
}  // namespace kivo::testing
