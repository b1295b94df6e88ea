/*
 * Checks how a program's end becomes an exit code: runProgram runs a body and returns the code
 * that halt or runtimeError ended it with. An installed exit procedure runs in between and may put
 * its own code in place. Where a session is started, a DoorHarness holds the node's files, and the
 * tests read from it what the end left in the log and the exit record.
 */
#include "core/program_end.h"

#include <gtest/gtest.h>

#include "comm/text_stream.h"
#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "lang/prompt_texts.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

int exitProcedureRuns = 0;

TEST(ProgramEnd, TheExitProcedureRunsOnceAndAHaltInsideItEndsIt) {
  exitProcedureRuns = 0;
  setExitProcedure([] {
    ++exitProcedureRuns;
    // This halt replaces the 3 with 7 and must not call the procedure again, or the count would
    // pass 1.
    halt(7);
  });
  EXPECT_EQ(runProgram([] { halt(3); }), 7);
  EXPECT_EQ(exitProcedureRuns, 1);
  // Installed once: a second program end without a new installation runs nothing.
  EXPECT_EQ(runProgram([] { halt(4); }), 4);
  EXPECT_EQ(exitProcedureRuns, 1);
}

TEST(ProgramEnd, AFatalErrorIsLoggedWithItsLocationAndBecomesTheExitCode) {
  DoorHarness door;
  door.putRaNode(sampleConfig());
  door.putExitInfo(sampleExitInfo());

  const int code = runProgram([] {
    startProgram();
    startSession();
    // The location is logged as segment and offset, four hex digits each: 1200:0A03.
    runtimeError(106, ErrorLocation{0x1200, 0x0A03});
  });

  EXPECT_EQ(code, 106);
  const std::string log = door.log();
  EXPECT_NE(log.find("Runtime error 106 at 1200:0A03 within door, back to the BBS.\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(door.exitInfoAfter().exitTime(), Text("14:03"));
}

TEST(ProgramEnd, AnOrdinaryHaltLogsNoRuntimeError) {
  DoorHarness door;
  door.putRaNode(sampleConfig());
  door.putExitInfo(sampleExitInfo());

  EXPECT_EQ(runProgram([] {
              startProgram();
              startSession();
              halt(0);
            }),
            0);

  const std::string log = door.log();
  EXPECT_EQ(log.find("Runtime error"), std::string::npos);
}

}  // namespace
}  // namespace kivo::testing
