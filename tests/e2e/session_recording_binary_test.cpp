// The built door recording a telnet caller's gauge session under KIVO_RECORD, and kivo-replay
// reading the recording back: its last screen is the door's own, cell for cell.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "nodefiles/node_builder.h"
#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/gauge_session.h"
#include "support/ranode_run.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

// Runs the built door through caller sessions with recording on, then judges the file it leaves by
// handing it to other programs: a Python script checks its form and kivo-replay turns it back into
// a screen. The fixture gives each test a node directory of its own, which also takes the door's
// screen dump, the recordings and the replayed dump. A test lets the door finish or kills it,
// looks in the recordings directory, and only then reads the file there. The helper programs go
// through run(), which returns their exit code and both outputs as a Ran.
struct Ran {
  // Stays -1 when the shell could not be started or did not exit normally, so a check for 0 fails
  // then too.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A program run to its end with standard I/O in files.
Ran run(const std::vector<std::string>& command) {
  TempDirectory work;
  std::string line;
  // Each word is quoted by itself, so the checker script, with its newlines and quotes, reaches
  // Python as one argument. The redirections added below keep their operators unquoted for the
  // shell to act on.
  for (const std::string& word : command) line += shellQuoted(word) + " ";
  line += "</dev/null >" + shellQuoted(work.path() + "/out") + " 2>" +
          shellQuoted(work.path() + "/err");
  const int status = std::system(line.c_str());
  Ran ran;
  // system() answers a wait status, not an exit code: an exit with 1 commonly comes back as 256,
  // so it has to be unpacked.
  if (status != -1 && WIFEXITED(status)) ran.exitCode = WEXITSTATUS(status);
  ran.out = readHostFile(work.path() + "/out");
  ran.err = readHostFile(work.path() + "/err");
  return ran;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // An empty line in the middle is kept: "a\n\nb" gives "a", "" and "b".
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  // A closing newline adds no empty line, and a last line without one still counts. Empty text
  // gives no lines at all.
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// Every line of the file parsed by Python's own JSON reader; the header's fields and each
// event's kind printed one a line.
const char* const checker =
    "import json, sys\n"
    "lines = open(sys.argv[1], encoding='utf-8').read().split('\\n')\n"
    "assert lines[-1] == '', 'the file ends with a newline'\n"
    "header = json.loads(lines[0])\n"
    "print(header['version'], header['width'], header['height'], header['env']['KIVO_DOOR'],\n"
    "      header['env']['KIVO_NODE'], header['env']['KIVO_ROWS'], "
    "type(header['timestamp']).__name__, header['title'])\n"
    "last = 0\n"
    "for line in lines[1:-1]:\n"
    "    seconds, kind, text = json.loads(line)\n"
    "    assert seconds >= last and isinstance(text, str)\n"
    "    last = seconds\n"
    "    print(kind)\n";

class SessionRecordingBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    nodefiles::writeNode(nodefiles::buildNode(remoteCallerNode()), node.path());
    // Only the path is set here. The directory is not created, so a test that needs it with
    // certain permissions can make it first.
    recordings = node.path() + "/recordings";
  }
  ChildProcess::Options door(std::map<std::string, std::string> more = {}) const {
    std::map<std::string, std::string> environment = {
        {"KIVO_SCREEN", "none"},
        {"KIVO_DRIVE_C", node.path()},
        {"KIVO_SCREEN_DUMP", node.path() + "/screen.txt"},
        {"KIVO_RECORD", recordings}};
    // merge() keeps the entries already present: a caller can add a variable such as
    // KIVO_RECORD_MAX, but a second value for one of the four above would be ignored.
    environment.merge(more);
    return {VEXLUM_BINARY, {}, node.path(), environment};
  }
  // The session played over telnet; answers the one recording it left.
  std::string recordSession(std::map<std::string, std::string> more = {}) {
    DoorLine line(Link::fd, true);
    playWholeSession(line, door(std::move(more)), node.path());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(recordings))
      files.push_back(entry.path().string());
    // A wrong count does not stop the test here, as a fatal assertion cannot be used in a function
    // that returns a value. No file gives an empty string, which the tests check before they go
    // on.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files[0];
  }
  Ran checked(const std::string& file) { return run({"python3", "-c", checker, file}); }

  TempDirectory node;
  std::string recordings;
};

TEST_F(SessionRecordingBinary, ReplayedToItsEndItIsTheDoorsOwnLastScreen) {
  const std::string file = recordSession();
  ASSERT_FALSE(file.empty());
  const Ran replay = run({KIVO_REPLAY_BINARY, "--dump", node.path() + "/replayed.txt", file});
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  EXPECT_EQ(replay.out, "");
  const auto door = linesOf(readHostFile(node.path() + "/screen.txt"));
  const auto replayed = linesOf(readHostFile(node.path() + "/replayed.txt"));
  // A dump is 25 rows of glyphs followed by 25 rows of attributes. Both sizes are asserted first
  // because the loop below indexes up to 49.
  ASSERT_EQ(door.size(), 50u);
  ASSERT_EQ(replayed.size(), 50u);
  // The real art is on it: the gauge's frame and its credits.
  EXPECT_NE(readHostFile(node.path() + "/replayed.txt").find("[VEX] LuM GaUGeR!"),
            std::string::npos);
  // Index 30, for example, is reported as row 6 (attributes), since 30 % 25 + 1 is 6.
  for (std::size_t row = 0; row < 50; ++row)
    EXPECT_EQ(replayed[row], door[row])
        << "row " << row % 25 + 1 << (row < 25 ? " (glyphs)" : " (attributes)");
}

TEST_F(SessionRecordingBinary, TheFileIsTheDoorUsersAloneWithTheDoorAndNodeInItsHeader) {
  const std::string file = recordSession();
  ASSERT_FALSE(file.empty());
  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  // The mask keeps the set-id and sticky bits as well, so none of those may be set either.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  // rfind() from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(std::filesystem::path(file).filename().string().rfind("node1-", 0), 0u) << file;
  const Ran check = checked(file);
  ASSERT_EQ(check.exitCode, 0) << check.err;
  const auto lines = linesOf(check.out);
  ASSERT_GT(lines.size(), 2u);
  // The timestamp differs from run to run, so the checker prints its type in place of its value.
  EXPECT_EQ(lines[0], "2 80 25 vexlum 1 23 int vexlum, node 1");
  // With KIVO_RECORD_INPUT unset, only output events may be in the file.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "o") << i;
}

TEST_F(SessionRecordingBinary, AKilledDoorLeavesAFileThatPlaysToItsLastWait) {
  DoorLine line(Link::fd, true);
  ASSERT_TRUE(line.start(door()));
  ASSERT_TRUE(line.caller().readUntil("PReSS eNTeR", 20s)) << line.caller().received();
  // The gauge's highlight sweeps on: the door has waited since the prompt went out.
  ASSERT_TRUE(line.caller().readUntil("\x1b[11D", 20s)) << line.caller().received();
  // SIGKILL cannot be caught, so the door gets no chance to flush or close the file: what is read
  // below had been written before the signal.
  line.door().sendSignal(SIGKILL);
  EXPECT_EQ(line.door().waitForExit(20s), 128 + SIGKILL);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(recordings))
    files.push_back(entry.path().string());
  ASSERT_EQ(files.size(), 1u);
  // The checker wants a final newline and valid JSON on every line, so an event cut off halfway
  // would fail here.
  const Ran check = checked(files[0]);
  EXPECT_EQ(check.exitCode, 0) << check.err;
  const Ran replay = run({KIVO_REPLAY_BINARY, "--dump", node.path() + "/replayed.txt", files[0]});
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  const auto replayed = linesOf(readHostFile(node.path() + "/replayed.txt"));
  ASSERT_EQ(replayed.size(), 50u);
  // Rows count from 0 here: index 7 is the screen's row 8 and index 21 its row 22, both in the
  // glyph half.
  EXPECT_NE(replayed[7].find("Regular caller"), std::string::npos) << replayed[7];
  EXPECT_NE(replayed[21].find("PReSS eNTeR"), std::string::npos) << replayed[21];
}

TEST_F(SessionRecordingBinary, ASizeBoundRecordingEndsWithItsStopEventAndStaysValid) {
  const std::string file = recordSession({{"KIVO_RECORD_MAX", "1200"}});
  ASSERT_FALSE(file.empty());
  const std::string bytes = readHostFile(file);
  // The limit covers the whole file, the stop event included.
  EXPECT_LE(bytes.size(), 1200u);
  const auto lines = linesOf(bytes);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines.back().find("the recording stopped here: it reached KIVO_RECORD_MAX, 1200 bytes"),
            std::string::npos)
      << bytes.size() << " bytes, the last line " << lines.back();
  // The first and the last occurrence are the same one, so the name stands in the file once. The
  // check above has already ruled out that it is missing.
  EXPECT_EQ(bytes.find("KIVO_RECORD_MAX"), bytes.rfind("KIVO_RECORD_MAX")) << "one stop event";
  const Ran check = checked(file);
  EXPECT_EQ(check.exitCode, 0) << check.err;
  const Ran replay = run({KIVO_REPLAY_BINARY, "--dump", node.path() + "/replayed.txt", file});
  // Only the exit code is checked: this recording breaks off early, so its screen need not be the
  // door's last.
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
}

TEST_F(SessionRecordingBinary, DebiansAsciinemaReadsARecording) {
  std::string asciinema = run({"sh", "-c", "command -v asciinema"}).out;
  // The shell's answer ends in a newline, which would otherwise become part of the program's path.
  if (!asciinema.empty() && asciinema.back() == '\n') asciinema.pop_back();
  if (asciinema.empty())
    GTEST_SKIP() << "Debian's asciinema is not installed (scripts/install-deps.sh installs it)";
  const std::string file = recordSession();
  ASSERT_FALSE(file.empty());
  // It reads its keys from the terminal it is run in.
  ChildProcess::Options options{asciinema, {"cat", file}, node.path(), {}};
  options.terminal = true;
  options.standardErrorFile = node.path() + "/errors";
  ChildProcess cat(options);
  // The output is drained before the wait, since a child whose terminal is full would block and
  // never exit.
  cat.readUntilClosed(20s);
  EXPECT_EQ(cat.waitForExit(20s), 0) << readHostFile(node.path() + "/errors") << cat.output();
  EXPECT_EQ(readHostFile(node.path() + "/errors"), "");
  EXPECT_NE(cat.output().find("\x1b[8;18HRegular caller"), std::string::npos) << cat.output();
  EXPECT_NE(cat.output().find("[VEX] LuM GaUGeR!"), std::string::npos);
}

// A kit door reads a name and a password that the caller typed ahead, all at once.
class TypedInputRecording : public SessionRecordingBinary,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(TypedInputRecording, IsRecordedOnlyWhenAskedForAndAPasswordOnlyAsItsMask) {
  const bool withInput = GetParam();
  ChildProcess::Options options = door();
  // The environment from door() stays, so this program records into the same directory.
  options.program = KIT_TEST_DOOR_BINARY;
  options.arguments = {"password"};
  if (withInput) options.environment["KIVO_RECORD_INPUT"] = "1";
  DoorLine line(Link::fd, true);
  ASSERT_TRUE(line.start(options));
  ASSERT_TRUE(line.caller().readUntil("Name: ", 20s)) << line.caller().received();
  // Both answers go out in one send, before the password prompt has been seen.
  line.caller().send("Joe" + line.enter() + "secret" + line.enter());
  ASSERT_TRUE(line.caller().readUntil("done", 20s)) << line.caller().received();
  EXPECT_EQ(line.door().waitForExit(20s), 0);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(recordings))
    files.push_back(entry.path().string());
  ASSERT_EQ(files.size(), 1u);
  const std::string bytes = readHostFile(files[0]);
  // This holds for both settings: the typed password may not appear in the file even when input is
  // recorded.
  EXPECT_EQ(bytes.find("secret"), std::string::npos) << bytes;
  const Ran check = checked(files[0]);
  ASSERT_EQ(check.exitCode, 0) << check.err;
  // The typed keys in the order the door took them, from the "i" events; then what the
  // caller was shown, from the "o" events: the password as its mask either way.
  const Ran events = run({"python3", "-c",
                          "import json, sys\n"
                          "events = [json.loads(line) for line in\n"
                          "          open(sys.argv[1], encoding='utf-8').read().splitlines()[1:]]\n"
                          "for kind in 'io':\n"
                          "    print(repr(''.join(e[2] for e in events if e[1] == kind)))\n",
                          files[0]});
  ASSERT_EQ(events.exitCode, 0) << events.err;
  const auto lines = linesOf(events.out);
  ASSERT_EQ(lines.size(), 2u) << events.out;
  // Python's repr() writes a carriage return as a backslash and an r, hence the doubled backslash.
  // The six letters of the password appear as six asterisks, and with no input events the line is
  // just two quotes.
  EXPECT_EQ(lines[0], withInput ? "'Joe\\r******\\r'" : "''");
  EXPECT_NE(lines[1].find("Name: Joe\\r\\nPassword: ******\\r\\ndone"), std::string::npos)
      << lines[1];
}

INSTANTIATE_TEST_SUITE_P(Setting, TypedInputRecording, ::testing::Values(false, true),
                         [](const auto& param) {
                           return std::string(param.param ? "KivoRecordInput" : "ByDefault");
                         });

TEST_F(SessionRecordingBinary, AnUnsafeDirectoryIsRefusedAndTheSessionGoesOn) {
  std::filesystem::create_directory(recordings);
  // The mode given at creation is narrowed by the umask, so it is set explicitly to be writable by
  // everyone.
  chmod(recordings.c_str(), 0777);
  ChildProcess::Options options = door();
  options.standardErrorFile = node.path() + "/errors";
  DoorLine line(Link::fd, true);
  playWholeSession(line, options, node.path());
  // The session above ran to its end, yet nothing was written to the refused directory.
  EXPECT_TRUE(std::filesystem::is_empty(recordings));
  EXPECT_NE(readHostFile(node.path() + "/errors")
                .find("kivo: KIVO_RECORD: " + recordings +
                      ": not used for recording: it must belong to the door's user (or root) "
                      "and be writable by nobody else"),
            std::string::npos)
      << readHostFile(node.path() + "/errors");
}

}  // namespace
}  // namespace kivo::testing
