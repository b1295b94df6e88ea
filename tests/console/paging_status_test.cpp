// The paging status in virtual time: PAGESTAT.RA and the day's paging hours.

#include "console/paging_status.h"

#include <gtest/gtest.h>

#include <string>

#include "core/program_end.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"

namespace kivo {
namespace {

// Runs the paging functions against a simulated disk and clock, so the answers follow from the
// bytes in PAGESTAT.RA, the configured hours and the minute a test sets. The fixture clears the
// shared session state and points systemDir at the directory of this path; a case then stores the
// file, sets Wednesday's hours and the clock, and makes the call. The mode is decided first: in
// the cases below only mode 1 consults the hours, 3 allows paging at once, and 0, 2 and 4 refuse
// it.
constexpr char pageStat[] = "C:\\RA\\PAGESTAT.RA";
// Serves both as index into the configured hours and as the clock's day of the week, so the two
// must number the days alike.
constexpr int wednesday = 3;

class Paging : public ::testing::Test {
 protected:
  Paging() {
    resetSessionState();
    platform::install(&sim);
    sim.fileSystem.makeDirectory("C:\\RA");
    state.systemDir = "C:\\RA\\";
    // Every other day has hours that would answer the other way, so the day counts.
    for (std::size_t day = 0; day < 7; ++day) {
      // Both limits are excluded, so no minute lies between 00:00 and 00:01: in mode 1, reading
      // the wrong day's hours refuses the caller.
      state.config.pagingStart(day) = Text("00:00");
      state.config.pagingEnd(day) = Text("00:01");
    }
  }
  // The installed pointer refers to a member of this fixture, so it is withdrawn here, before sim
  // is destroyed.
  ~Paging() override { platform::install(nullptr); }

  // Wednesday, 2024-03-06, at hh:mm.
  void at(int hour, int minute) { sim.simClock.set(2024, 3, 6, hour, minute, 30); }
  void hours(const char* start, const char* end) {
    state.config.pagingStart(wednesday) = Text(start);
    state.config.pagingEnd(wednesday) = Text(end);
  }

  platform::sim::SimPlatform sim;
};

struct HoursCase {
  const char* pageStat;  // nullptr: no file
  const char* start;
  const char* end;
  int hour, minute;
  std::uint8_t allowed;
};

// The content is printed as a quoted string with its line ends escaped; nullptr has its own branch
// because std::string must not be built from it.
void PrintTo(const HoursCase& c, std::ostream* out) {
  *out << (c.pageStat == nullptr ? "no file" : ::testing::PrintToString(std::string(c.pageStat)))
       << " " << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
}

class PagingHours : public Paging, public ::testing::WithParamInterface<HoursCase> {};

TEST_P(PagingHours, AnswerWhetherACallerMayPage) {
  const HoursCase& c = GetParam();
  // An absent file and an empty one are separate cases, though both end up in mode 1.
  if (c.pageStat != nullptr) sim.fileSystem.putFile(pageStat, std::string(c.pageStat));
  hours(c.start, c.end);
  // The clock stands at second 30, so the cases on a limit show that its whole minute is excluded:
  // 08:00:30 is still refused.
  at(c.hour, c.minute);
  ASSERT_EQ(sim.simClock.date().dayOfWeek, wednesday);
  EXPECT_EQ(pagingAllowedNow(), c.allowed);
}

// With start before end, the time must lie after start and before end. Otherwise one of the two is
// enough: for 22:00-06:00, 23:30 passes the first test, 5:59 the second and 12:00 neither.
INSTANTIATE_TEST_SUITE_P(
    Table, PagingHours,
    ::testing::Values(
        // clang-format off
        //        PAGESTAT.RA   start    end      hour minute allowed
        // Day hours, both limits excluded.
        HoursCase{nullptr,      "08:00", "22:00", 12,  0,     1},
        HoursCase{nullptr,      "08:00", "22:00", 8,   0,     0},
        HoursCase{nullptr,      "08:00", "22:00", 22,  0,     0},
        HoursCase{nullptr,      "08:00", "22:00", 8,   1,     1},
        HoursCase{nullptr,      "08:00", "22:00", 21,  59,    1},
        // Over midnight.
        HoursCase{nullptr,      "22:00", "06:00", 23,  30,    1},
        HoursCase{nullptr,      "22:00", "06:00", 5,   59,    1},
        HoursCase{nullptr,      "22:00", "06:00", 12,  0,     0},
        HoursCase{nullptr,      "22:00", "06:00", 22,  0,     0},
        HoursCase{nullptr,      "22:00", "06:00", 6,   0,     0},
        // Equal limits: all day but that minute; empty hours: always.
        HoursCase{nullptr,      "00:00", "00:00", 0,   0,     0},
        HoursCase{nullptr,      "00:00", "00:00", 0,   1,     1},
        HoursCase{nullptr,      "00:00", "00:00", 13,  0,     1},
        HoursCase{nullptr,      "",      "",      0,   0,     1},
        HoursCase{nullptr,      "",      "",      23,  59,    1},
        // A prefix sorts first: "12:0" lies before 12:00.
        HoursCase{nullptr,      "12:0",  "13:00", 12,  0,     1},
        // The mode in PAGESTAT.RA.
        HoursCase{"2\r\n",      "08:00", "22:00", 12,  0,     0},
        HoursCase{"258\r\n",    "08:00", "22:00", 12,  0,     0},
        HoursCase{"3\r\n",      "08:00", "22:00", 3,   0,     1},
        HoursCase{"3",          "",      "00:00", 0,   0,     1},
        HoursCase{"1\r\n",      "08:00", "22:00", 3,   0,     0},
        HoursCase{"1\r\n",      "08:00", "22:00", 9,   0,     1},
        HoursCase{"paging\r\n", "08:00", "22:00", 9,   0,     1},
        HoursCase{"",           "08:00", "22:00", 9,   0,     1},
        HoursCase{"3 \r\n",     "08:00", "22:00", 3,   0,     0},
        // Modes no key sets count as paging off.
        HoursCase{"0\r\n",      "08:00", "22:00", 12,  0,     0},
        HoursCase{"4\r\n",      "08:00", "22:00", 12,  0,     0}));
// clang-format on

struct ModeCase {
  std::string content;
  std::uint8_t mode;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.content);
}

class PagingModeFile : public Paging, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PagingModeFile, ReadsTheLowEightBitsOfAWholeNumber) {
  sim.fileSystem.putFile(pageStat, GetParam().content);
  EXPECT_EQ(readPagingMode(), GetParam().mode);
}

// Only the low byte counts: 258 - 256 = 2, $103 is hexadecimal 259 and gives 3, and -254 + 256 =
// 2. A first line that is not wholly a number, is empty or overflows gives mode 1.
INSTANTIATE_TEST_SUITE_P(Table, PagingModeFile,
                         ::testing::Values(ModeCase{"2\r\n", 2}, ModeCase{"3", 3},
                                           ModeCase{"258\r\n", 2}, ModeCase{"  3\r\n", 3},
                                           ModeCase{"+3\r\n", 3}, ModeCase{"$103\r\n", 3},
                                           ModeCase{"-254\r\n", 2}, ModeCase{"3x\r\n", 1},
                                           ModeCase{"\r\n3\r\n", 1}, ModeCase{"99999999999\r\n", 1},
                                           ModeCase{"2\x1A", 2}, ModeCase{"2\n9", 2}));

TEST_F(Paging, WithoutPageStatTheModeIsPagingHours) {
  EXPECT_EQ(readPagingMode(), 1);
}

TEST_F(Paging, WritingLeavesTheNumberAndALineEnd) {
  // The old content is longer than the new, so any of it left behind would show in the comparison.
  sim.fileSystem.putFile(pageStat, std::string("1\r\nsomething older and longer\r\n"));
  writePagingMode(3);
  EXPECT_EQ(sim.fileSystem.fileText(pageStat), "3\r\n");
  writePagingMode(255);
  EXPECT_EQ(sim.fileSystem.fileText(pageStat), "255\r\n");
  EXPECT_EQ(readPagingMode(), 255);
  EXPECT_EQ(sim.fileSystem.openHandleCount(), 0u);
}

// Returns the run-time error with which the body ended, so a fatal error can be compared here
// instead of ending the test program.
int runtimeErrorOf(void (*body)()) {
  return runProgram(body);
}

// A missing file just means mode 1, but an error once the file is open must not be taken for that
// default.
TEST_F(Paging, FailuresAfterTheOpenAndWhileWritingAreFatal) {
  sim.fileSystem.putFile(pageStat, std::string("3\r\n"));
  sim.fileSystem.failReads(pageStat, 100);
  EXPECT_EQ(runtimeErrorOf([] { readPagingMode(); }), 100);

  sim.fileSystem.failWrites(pageStat, 101);
  EXPECT_EQ(runtimeErrorOf([] { writePagingMode(2); }), 101);

  // This directory was never created, so the file cannot be created either and the error is 3,
  // path not found.
  state.systemDir = "C:\\NONE\\";
  EXPECT_EQ(runtimeErrorOf([] { writePagingMode(2); }), 3);
}

}  // namespace
}  // namespace kivo
