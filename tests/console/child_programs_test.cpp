// Child programs on the simulated platform: the command codes, the hand-over around the child
// and what the door takes back from it.

#include "console/child_programs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/fossil_port.h"
#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "platform/sim/sim_platform.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

using platform::sim::SimProcessRunner;

// Runs door sessions on the simulated platform, where the process runner records each run and an
// optional effect callback acts in place of the child. A test writes its exit record to the node,
// then passes a body to runSession, which starts the session, runs the body and goes through the
// exit procedure. The body reaches sessionBody through the shared scenario pointer. Values that
// the exit procedure could change are copied out inside the body; runs, log and files are checked
// afterwards. This path of 60 characters is longer than what a command code inserts of it.
const std::string longComspec = "C:\\" + std::string(57, 'X');  // 60 characters

// A count of zero or less gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Points at the body of the running session and is null between sessions. sessionBody takes no
// arguments, so the body has to reach it this way.
std::function<void()>* scenario = nullptr;

// Calls through scenario without a null check, so it must only be run by runSession. The kit and
// the session are started first, which lets a body use state at once.
void sessionBody() {
  initialiseKit();
  startSession();
  (*scenario)();
}

std::string joined(const std::vector<Text>& words) {
  std::string text;
  // The separator depends on the text so far, not on the position: a leading empty word leaves no
  // trace, and an empty list gives the same result as one empty word. Tests that care check the
  // list itself.
  for (const Text& word : words) text += (text.empty() ? "" : "|") + word.str();
  return text;
}

class ChildProgram : public ::testing::Test {
 protected:
  // Writes a default record that a session can start from. A test that changes record afterwards
  // must call putExitInfo again, or the session still reads this one.
  void SetUp() override {
    door.sim.simEnvironment.variables["COMSPEC"] = longComspec;
    door.putRaNode(sampleConfig());
    door.putExitInfo(record);
  }
  // Runs a started session through `body`, then the exit procedure; answers the exit code.
  int runSession(std::function<void()> body) {
    // body is a parameter and lives until this function returns, so the pointer is valid for the
    // whole run and is cleared before it would dangle.
    scenario = &body;
    const int code = runProgram(sessionBody);
    scenario = nullptr;
    return code;
  }
  // Refers to the live list. A blank command is listed too, although no child starts for it.
  const std::vector<SimProcessRunner::Run>& runs() const { return door.sim.simProcesses.runs; }

  ExitInfoRecord record = sampleExitInfo();
  DoorHarness door;
};

// The program and its arguments are checked apart, because the runner gets a split list and not
// one command line.
struct ExpansionCase {
  const char* command;
  std::string userName;
  std::string program;
  std::string arguments;  // the argument vector joined with "|"
};

void PrintTo(const ExpansionCase& c, std::ostream* out) {
  *out << c.command;
}

class CommandCodes : public ChildProgram, public ::testing::WithParamInterface<ExpansionCase> {};

// The numbers differ from one another, so that a mixed-up code shows: *B gives the baud rate 0, *N
// node 3, *P port 2, *R the command number 123 and *T the 45 minutes.
TEST_P(CommandCodes, GiveTheChildItsProgramAndArguments) {
  const ExpansionCase& c = GetParam();
  record.userName() = Text(c.userName);
  record.baudRate() = 0;
  record.minutesLeft() = 45;
  record.commandNumberR() = 123;
  door.putExitInfo(record);

  EXPECT_EQ(runSession([&] {
              // Set in the body, so after startSession has run.
              state.nodeNumber = 3;
              state.nodePort = 2;
              runCommand(c.command);
            }),
            0);

  // The first run is indexed next, so a missing run must stop the test here.
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].program.str(), c.program);
  EXPECT_EQ(joined(runs()[0].arguments), c.arguments);
}

// Codes work in either case. *C inserts the first 40 of the path's 60 characters, and seven of
// them, 280 characters, are cut to 250. *F is the first word of the name and *L the rest, so "Lee
// Smith" becomes two arguments, while a one-word name serves for both. Codes inside a name are not
// expanded again. An unknown code such as *Z, or a star at the end, stays as text, whereas *H, *M,
// *#, *A, *D, *!, *0 and *1 vanish from the arguments.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandCodes,
    ::testing::Values(
        ExpansionCase{.command = "mydoor *N *T",
                      .userName = "John Doe",
                      .program = "mydoor",
                      .arguments = "3|45"},
        ExpansionCase{.command = "door *b *g *n *p *r *t",
                      .userName = "John Doe",
                      .program = "door",
                      .arguments = "0|1|3|2|123|45"},
        ExpansionCase{.command = "*C",
                      .userName = "John Doe",
                      .program = longComspec.substr(0, 40),
                      .arguments = ""},
        ExpansionCase{.command = "*Cx /c",
                      .userName = "John Doe",
                      .program = longComspec.substr(0, 40) + "x",
                      .arguments = "/c"},
        ExpansionCase{
            .command = "door *Z *", .userName = "John Doe", .program = "door", .arguments = "*Z|*"},
        ExpansionCase{.command = "*", .userName = "John Doe", .program = "*", .arguments = ""},
        ExpansionCase{.command = "door *F*L",
                      .userName = "Sysop",
                      .program = "door",
                      .arguments = "SysopSysop"},
        ExpansionCase{.command = "door *f *l",
                      .userName = "Ann Lee Smith",
                      .program = "door",
                      .arguments = "Ann|Lee|Smith"},
        ExpansionCase{
            .command = "door *F", .userName = "*N*T", .program = "door", .arguments = "*N*T"},
        ExpansionCase{
            .command = "door *L", .userName = "Bob *N", .program = "door", .arguments = "*N"},
        ExpansionCase{.command = "door *H*M*#*A*D*!*0*1x",
                      .userName = "John Doe",
                      .program = "door",
                      .arguments = "x"},
        ExpansionCase{.command = "   spaced   a  b ",
                      .userName = "John Doe",
                      .program = "spaced",
                      .arguments = "a|b"},
        ExpansionCase{.command = "door *C*C*C*C*C*C*C",
                      .userName = "John Doe",
                      .program = "door",
                      .arguments = repeated(longComspec.substr(0, 40), 7).substr(0, 250)}));

TEST_F(ChildProgram, ACommandNumberOf32768OrMoreGivesZero) {
  // 40000 lies above 32767, the largest signed 16-bit value, and comes out as 0 rather than as a
  // negative number.
  record.commandNumberR() = 40000;
  door.putExitInfo(record);
  runSession([] { runCommand("door *R"); });
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(joined(runs()[0].arguments), "0");
}

TEST_F(ChildProgram, ACallersNameReachesTheChildAsPlainWords) {
  record.userName() = "Bob; rm -rf ~ $(touch x)\"q'`id`*N";
  door.putExitInfo(record);
  runSession([] { runCommand("door *F *L"); });
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].program, Text("door"));
  // Only blanks separate words. Quotes, backticks, the semicolon and the dollar sign are passed on
  // as plain characters, and the *N in the name is not replaced by the node number.
  EXPECT_EQ(joined(runs()[0].arguments), "Bob;|rm|-rf|~|$(touch|x)\"q'`id`*N");
}

// A FOSSIL driver that answers the init call and shows carrier.
void playDriver(platform::FossilRegisters& r) {
  // Functions without a case leave the registers as the door set them.
  switch (r.ah()) {
    case fossilFunction::initialise:
      r.ax = fossilSignature;
      break;
    case fossilFunction::status:
      // Both bits matter: without carrier a remote session ends, and without the empty output bit
      // a drain would wait for the line.
      r.ax = fossilStatus::carrierDetect | fossilStatus::outputEmpty;
      break;
    default:
      break;
  }
}

// Compares AH only, so calls of one function count together whatever their AL argument is.
int callsOf(const std::vector<platform::FossilRegisters>& calls, std::uint8_t function) {
  int count = 0;
  for (const auto& call : calls) count += call.ah() == function ? 1 : 0;
  return count;
}

// A plain command has the port closed once before the child starts; with *H it stays open.
struct HandOverCase {
  const char* command;
  int deinitsBeforeChild;  // port released for the child
};

void PrintTo(const HandOverCase& c, std::ostream* out) {
  *out << c.command;
}

class HandOver : public ChildProgram, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOver, TheChildGetsTheSessionAndTheDoorTakesItBack) {
  record.baudRate() = 2400;
  record.minutesLeft() = 30;
  record.statusPage() = 1;
  door.putExitInfo(record);
  door.sim.fossilDriver.respond = playDriver;
  door.sim.fileSystem.makeDirectory("C:\\WORK");

  // Holds what was true at the moment the child ran. The door changes these values back
  // afterwards, so they cannot be read after the session.
  struct Seen {
    int initsBefore = 0, deinitsBefore = 0;
    std::uint16_t minutesInFile = 0;
    bool frozen = false;
    std::uint8_t statusPage = 0;
  } seen;
  // Runs where the child would, after the door's preparations and before it takes the session
  // back.
  door.sim.simProcesses.effect = [&](const SimProcessRunner::Run&) {
    const auto& calls = door.sim.fossilDriver.calls;
    seen.initsBefore = callsOf(calls, fossilFunction::initialise);
    seen.deinitsBefore = callsOf(calls, fossilFunction::deinitialise);
    seen.minutesInFile = door.exitInfoAfter().minutesLeft();
    seen.frozen = state.timeFrozen;
    seen.statusPage = state.exitInfo.statusPage();
    return 0;
  };

  int initsAfter = 0;
  PathName directoryAfter;
  EXPECT_EQ(runSession([&] {
              // The file still says 30, so finding 29 there during the child's run proves that the
              // record was written before the start.
              state.exitInfo.minutesLeft() = 29;  // the door's own count, not yet in the file
              // Moving away from the start directory makes both changes visible: the child runs in
              // C:\NODE1, and the door is back in C:\WORK afterwards.
              platform::current().files().changeDirectory("C:\\WORK");
              runCommand(GetParam().command);
              // Counted inside the body, so that calls made by the exit procedure cannot enter the
              // number.
              initsAfter = callsOf(door.sim.fossilDriver.calls, fossilFunction::initialise);
              platform::current().files().currentDirectory(directoryAfter);
              EXPECT_FALSE(state.timeFrozen);
              EXPECT_EQ(state.exitInfo.statusPage(), 1);
            }),
            0);

  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].currentDirectory, Text("C:\\NODE1"));  // the directory at start-up
  EXPECT_EQ(seen.minutesInFile, 29);
  EXPECT_TRUE(seen.frozen);
  EXPECT_EQ(seen.statusPage, 10);  // the status line hidden
  EXPECT_EQ(seen.initsBefore, 1);
  EXPECT_EQ(seen.deinitsBefore, GetParam().deinitsBeforeChild);
  EXPECT_EQ(initsAfter, 2);  // opened again after the child, also after *H
  EXPECT_EQ(directoryAfter, Text("C:\\WORK"));
}

INSTANTIATE_TEST_SUITE_P(Table, HandOver,
                         ::testing::Values(HandOverCase{"door", 1}, HandOverCase{"door *H", 0},
                                           HandOverCase{"door *h", 0}));

TEST_F(ChildProgram, ACommandOfOnlyBlanksFailsSilentlyWithEveryOtherStepDone) {
  record.statusPage() = 3;
  door.putExitInfo(record);
  // A failure added here reports a started child. The runner still records the attempt, which is
  // why one run with an empty program is expected below.
  door.sim.simProcesses.effect = [&](const SimProcessRunner::Run&) {
    ADD_FAILURE() << "an empty program name never starts";
    return 0;
  };
  // Copied inside the session, because the exit procedure follows the body.
  std::uint8_t pageAfter = 0;
  EXPECT_EQ(runSession([&] {
              state.exitInfo.minutesLeft() = 17;
              runCommand("     ");
              // The exit information went out and came back in.
              pageAfter = state.exitInfo.statusPage();
            }),
            0);
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].program, Text(""));
  EXPECT_TRUE(runs()[0].arguments.empty());
  // The 17 minutes were set only in memory, so they can be in the file only if the door wrote its
  // record.
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 17);
  EXPECT_EQ(pageAfter, 3);  // page 3 drawn again after the status line was hidden
  // A failed start must not leave a file open.
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), 0u);
}

// The child always leaves a chat wish of 1; the expected value tells whether the door keeps it.
struct ChildEffectCase {
  const char* command;
  std::uint8_t wantsChatAfter;
};

void PrintTo(const ChildEffectCase& c, std::ostream* out) {
  *out << c.command;
}

class WhatTheChildLeft : public ChildProgram,
                         public ::testing::WithParamInterface<ChildEffectCase> {};

TEST_P(WhatTheChildLeft, IsWhatTheDoorGoesOnWith) {
  record.minutesLeft() = 60;
  door.putExitInfo(record);
  door.sim.simProcesses.effect = [&](const SimProcessRunner::Run&) {
    // Ten minutes of the child's own, then it leaves 25 minutes, page 2 and a chat wish.
    door.sim.simClock.advanceTicks(10 * 1092);
    // Starts from the record the door has just written and changes three fields, so the rest comes
    // back unchanged.
    ExitInfoRecord changed = door.exitInfoAfter();
    changed.minutesLeft() = 25;
    changed.statusPage() = 2;
    changed.wantsChat() = 1;
    door.putExitInfo(changed);
    return 0;
  };
  std::uint16_t minutesAfter = 0;
  std::uint8_t pageAfter = 0;
  std::uint8_t chatAfter = 0;
  // Taken before the session starts, which makes the sum checked below a lower bound and not an
  // exact value.
  const std::uint32_t ticksBefore = door.sim.simClock.biosTicks();
  EXPECT_EQ(runSession([&] {
              runCommand(GetParam().command);
              minutesAfter = state.exitInfo.minutesLeft();
              pageAfter = state.exitInfo.statusPage();
              chatAfter = state.exitInfo.wantsChat();
              // A minute is 60 times 18.2, or 1092 ticks. The door's last tick count must lie
              // beyond the child's ten minutes, or the next time check would charge them to the
              // caller.
              EXPECT_GE(static_cast<std::uint32_t>(state.lastTickCount), ticksBefore + 10 * 1092);
              EXPECT_EQ(state.idleTicks, 0);
            }),
            0);
  // The child's own figure counts: 25, not the 60 from before the run, and not 15, which charging
  // the ten minutes would give.
  EXPECT_EQ(minutesAfter, 25);
  EXPECT_EQ(pageAfter, 2);
  EXPECT_EQ(chatAfter, GetParam().wantsChatAfter);
  const ExitInfoRecord back = door.exitInfoAfter();
  EXPECT_EQ(back.minutesLeft(), 25);  // nothing charged for the child's ten minutes
  EXPECT_EQ(back.wantsChat(), GetParam().wantsChatAfter);
}

// With *# the chat wish is cleared after the child, both in memory and in the file written at the
// end.
INSTANTIATE_TEST_SUITE_P(Table, WhatTheChildLeft,
                         ::testing::Values(ChildEffectCase{"door", 1},
                                           ChildEffectCase{"door *#", 0}));

// The hook gets the arguments as one text, unlike the platform's runner, which gets a list of
// words.
struct HookCall {
  std::string program, arguments;
};
// Global because recordingHook is a plain function with no object to store into. It outlives a
// single test, so the test clears it first.
std::vector<HookCall> hookCalls;
void recordingHook(const Text& program, const Text& arguments) {
  hookCalls.push_back({program.str(), arguments.str()});
}

// In the table one of the two counts is 1 and the other 0: a command goes either to the hook or to
// the platform, not to both.
struct HookCase {
  const char* command;
  bool installed;
  int hookCalls;
  int platformRuns;
};

void PrintTo(const HookCase& c, std::ostream* out) {
  *out << c.command;
}

class ExecHook : public ChildProgram, public ::testing::WithParamInterface<HookCase> {};

TEST_P(ExecHook, RunsTheChildOnlyWithStarM) {
  hookCalls.clear();
  runSession([&] {
    state.execHook = GetParam().installed ? recordingHook : nullptr;
    runCommand(GetParam().command);
  });
  EXPECT_EQ(static_cast<int>(hookCalls.size()), GetParam().hookCalls);
  EXPECT_EQ(static_cast<int>(runs().size()), GetParam().platformRuns);
  // Two of the cases expect no hook call, and there is no first element to look at then.
  if (!hookCalls.empty()) {
    EXPECT_EQ(hookCalls[0].program, "door");
    // Removing *M from the command leaves two blanks after "door". One separates the program from
    // the arguments, the other stays in front, and the double blank between a and b is kept as
    // well.
    EXPECT_EQ(hookCalls[0].arguments, " a  b");  // the argument text as it is
  }
}

// The hook needs both conditions: without *M an installed hook is passed over, and *M without a
// hook falls back to the platform.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecHook,
    ::testing::Values(
        HookCase{.command = "door *M a  b", .installed = true, .hookCalls = 1, .platformRuns = 0},
        HookCase{.command = "door *m a  b", .installed = true, .hookCalls = 1, .platformRuns = 0},
        HookCase{.command = "door a  b", .installed = true, .hookCalls = 0, .platformRuns = 1},
        HookCase{
            .command = "door *M a  b", .installed = false, .hookCalls = 0, .platformRuns = 1}));

TEST_F(ChildProgram, ALostStartDirectoryEndsTheDoorWithARuntimeError) {
  EXPECT_EQ(runSession([&] {
              door.sim.fileSystem.changeDirectory("C:\\DOORS");
              // This directory does not exist, so the change to the start directory before the
              // child fails. The error number 3 is also the program's exit code, and no child is
              // started.
              state.launchDir = "C:\\GONE";
              runCommand("door");
            }),
            3);
  EXPECT_TRUE(runs().empty());
  EXPECT_NE(door.log().find("Runtime error 3 at 5400:0001 within door, back to the BBS."),
            std::string::npos)
      << door.log();
}

// The write-back before the child finds the disk full: the door ends with the write error,
// logged, and the BBS finds the record it wrote (here shorter than the door's) as it was.
TEST_F(ChildProgram, AWriteBackTheDiskCannotHoldEndsTheDoorWithTheRecordAsItWas) {
  // Replaces the record with its first 800 bytes. That fits under the limit of 1024 set below,
  // while the door's full record does not.
  door.putNodeFile("EXITINFO.BBS",
                   std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.begin() + 800));
  // Kept for a comparison byte by byte at the end: the failed write must neither shorten nor
  // lengthen the file, nor change a byte of it.
  const auto before = door.nodeFile("EXITINFO.BBS");
  EXPECT_EQ(runSession([&] {
              // Set in the body, so that start-up runs without the limit and the write before the
              // child meets it.
              door.sim.fileSystem.setFileSizeLimit(1024);
              runCommand("door");
            }),
            101);
  EXPECT_TRUE(runs().empty());
  EXPECT_NE(door.log().find("Runtime error 101 at 2200:0002 within door, back to the BBS."),
            std::string::npos)
      << door.log();
  EXPECT_EQ(door.nodeFile("EXITINFO.BBS"), before);
}

}  // namespace
}  // namespace kivo::testing
