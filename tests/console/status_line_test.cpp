// The sysop's status rows, cell by cell, and the window they leave to normal output.

#include "console/status_line.h"

#include <gtest/gtest.h>

#include "lang/prompt_texts.h"
#include "platform/text_screen.h"
#include "session/exit_info.h"
#include "support/door_harness.h"
#include "util/multitasker.h"
#include "util/text_format.h"

namespace kivo::testing {
namespace {

constexpr std::uint8_t statusAttr = 0x70;   // black on light grey
constexpr std::uint8_t chatAttr = 7 + 128;  // blinking light grey on black

// `rowText` returns all 80 cells, so an expected row is padded to that length before comparing.
// The padding also makes leftovers of an earlier page fail the comparison. A text longer than 80
// would be cut here.
std::string full(std::string text) {
  text.resize(80, ' ');
  return text;
}

// Each test gets a fresh fixture with a sample caller and no status page drawn yet; the tests
// change only the fields they are about.
class StatusLine : public ::testing::Test {
 protected:
  void SetUp() override {
    detectMultitasker();
    // The background goes in the high four bits of the attribute: 7 * 16 is the 0x70 of
    // `statusAttr`. The 7 of the next line, with the blink bit 128 added, is `chatAttr`.
    state.config.statusBackground() = 7;
    state.config.chatMarkForeground() = 7;
    state.exitInfo = sampleExitInfo();
    // Page 10 is the one without status rows. Starting from it, the first `showStatusPage` of a
    // test is a real change of page and draws; asking for the page already shown would not.
    state.exitInfo.statusPage() = 10;
    state.ansi = false;
    // The sysop has paging switched off.
    state.systemDir = "C:\\RA\\";
    door.sim.fileSystem.makeDirectory("C:\\RA");
    door.sim.fileSystem.putFile("C:\\RA\\PAGESTAT.RA", "2\r\n");
  }
  // Rows and columns count from 0 here, so 23 and 24 are the screen's last two rows, 24 and 25.
  std::string rowText(int row) const {
    std::string text;
    for (int c = 0; c < 80; ++c) text += static_cast<char>(door.sim.textScreen.charAt(c, row));
    return text;
  }
  DoorHarness door;
};

struct PageCase {
  const char* name;
  // A function and not ready values, because the table is built apart from any running test. The
  // test body calls it after `SetUp`, so its changes go on top of the sample caller.
  void (*setUp)();
  std::uint8_t page;
  std::string line1, line2;
  int chatColumn = -1;  // where "[WANTS CHAT]" blinks on line 2
};

void PrintTo(const PageCase& c, std::ostream* out) {
  *out << c.name;
}

class StatusPages : public StatusLine, public ::testing::WithParamInterface<PageCase> {};

// Compares the text of both rows and then the attribute of every cell, the blank ones included, so
// a gap left in another colour is caught too.
TEST_P(StatusPages, DrawBothRowsInTheStatusColour) {
  GetParam().setUp();
  showStatusPage(GetParam().page);
  const std::string line2 = full(GetParam().line2);
  EXPECT_EQ(rowText(23), full(GetParam().line1));
  EXPECT_EQ(rowText(24), line2);
  for (int c = 0; c < 80; ++c) {
    EXPECT_EQ(door.sim.textScreen.attrAt(c, 23), statusAttr) << "line 1 column " << c;
    const int chat = GetParam().chatColumn;
    // "[WANTS CHAT]" is 12 characters long: at column 56 it covers 56 to 67, and column 68 is back
    // in the status colour.
    const bool inMark = chat >= 0 && c >= chat && c < chat + 12;
    EXPECT_EQ(door.sim.textScreen.attrAt(c, 24), inMark ? chatAttr : statusAttr)
        << "line 2 column " << c;
  }
}

void localAnsiCaller() {
  state.exitInfo.minutesLeft() = 5;
  state.ansi = true;
}
// Fills page one to its limits. Name, place and "[EMSI]" take columns 0 to 56, one blank before
// "[PAGE OFF]" at column 58, and 65535 is the largest 16-bit level. The speed and its suffix are
// set to show that "[EMSI]" takes their place, and `ansi` to show that "[RIP]" appears without
// "[ANSI]".
void longEmsiCaller() {
  auto& info = state.exitInfo;
  info.userName() = "Bartholomew Fitzgerald-Worthington";
  info.location() = "Saskatoon";
  info.baudRate() = 28800;
  info.errorFreeConnect() = 1;
  state.modemConfig.connectSuffix() = "ARQ/V34";
  info.emsiSession() = 1;
  info.securityLevel() = 65535;
  info.minutesLeft() = 120;
  info.sysopNext() = 1;
  info.ripGraphics() = 1;
  info.wantsChat() = 1;
  state.ansi = true;
  state.nodeNumber = 3;
}
// The suffix follows the speed directly, giving "2400/MNP". A two-digit node fills the place where
// "[Line: 1]" has a blank, so the right edge does not move.
void ansiAndAvatar() {
  state.exitInfo.securityLevel() = 20;
  state.exitInfo.minutesLeft() = 7;
  state.exitInfo.baudRate() = 2400;
  state.exitInfo.errorFreeConnect() = 1;
  state.modemConfig.connectSuffix() = "/MNP";
  state.ansi = true;
  state.avatar = true;
  state.nodeNumber = 12;
}
void callerDetails() {
  auto& info = state.exitInfo;
  info.voicePhone() = "555-1234";
  info.dataPhone() = "555-9876";
  info.lastCallTime() = "13:45";
  info.lastCallDate() = "03-04-24";
  info.firstCallDate() = "01-15-90";
  info.timesCalled() = 42;
  info.birthDate() = "03-15-05";
}
// The shared details come first, as they set a birth date of their own that is then replaced. Year
// 61 lies past the clock's two-digit year and counts as 1961, while the 05 it replaces counts as
// 2005.
void callerBornLastCentury() {
  callerDetails();
  state.exitInfo.birthDate() = "07-04-61";
}
// Each flag byte has another pattern, so bytes drawn in the wrong order would show. `flagsB` keeps
// the sample's value and is expected as all dashes.
void transfersAndFlags() {
  auto& info = state.exitInfo;
  info.uploadK() = 1234;
  info.uploads() = 12;
  info.downloadK() = 56789;
  info.downloads() = 345;
  info.flagsA() = 5;
  info.flagsC() = 128;
  info.flagsD() = 255;
}
// The blanks around the comment are there to be dropped: the row reads "Com: likes ANSI".
void systemAndEvent() {
  auto& info = state.exitInfo;
  info.lastCaller() = "Jane Roe";
  info.totalCalls() = 98765;
  info.eventPending() = 1;
  info.eventTime() = "02:30";
  info.eventErrorLevel() = 7;
  info.comment() = "  likes ANSI  ";
}
// A negative call count is shown as 0. An `eventPending` of 2 does not count as a pending event,
// so the row says "none" with error level 0.
void noEvent() {
  state.exitInfo.lastCaller() = "Jane Roe";
  state.exitInfo.totalCalls() = -3;
  state.exitInfo.eventPending() = 2;
}
void messagesAndLanguage() {
  auto& info = state.exitInfo;
  info.messagesPosted() = 17;
  info.highRead() = 4242;
  info.groupNumber() = 3;
  info.netmailCredit() = 50;
  state.languageRecord.languageName() = "English";
}
void emsiNames() {
  state.exitInfo.emsiSession() = 1;
  state.exitInfo.emsiText2() = "FrontDoor 2.26";
  state.exitInfo.emsiText1() = "The Node BBS";
}
// For pages that need nothing beyond the sample caller. The test calls `setUp` without a check, so
// the pointer may not be null.
void nothing() {}

// The expected dates come from the same formatter as the page, so these cases check where a date
// stands and not how it is written.
std::string date4(const char* date) {
  return formatDate(date, 4).str();
}

// Expected rows leave out their trailing blanks. On page one the security level has room for five
// digits and a blank, so "Time:" starts at column 16 whether the level is 20, 100 or 65535. Page
// eight is expected blank, but still in the status colour.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusPages,
    ::testing::Values(
        PageCase{
            .name = "PageOneLocalAnsi",
            .setUp = localAnsiCaller,
            .page = 1,
            .line1 =
                "John Doe of Springfield at 0 bps                          [PAGE OFF] [Line: 1]",
            .line2 =
                "Security: 100   Time: 5 mins               [ANSI]                    [F9]=Help"},
        PageCase{
            .name = "PageOneLongEmsiCallerWantingChat",
            .setUp = longEmsiCaller,
            .page = 1,
            .line1 =
                "Bartholomew Fitzgerald-Worthington of Saskatoon at [EMSI] [PAGE OFF] [Line: 3]",
            .line2 =
                "Security: 65535 Time: 120 mins        [SN] [RIP]        [WANTS CHAT] [F9]=Help",
            .chatColumn = 56},
        PageCase{
            .name = "PageOneAnsiAndAvatar",
            .setUp = ansiAndAvatar,
            .page = 1,
            .line1 =
                "John Doe of Springfield at 2400/MNP bps                   [PAGE OFF] [Line:12]",
            .line2 =
                "Security: 20    Time: 7 mins               [ANSI] [AVT]              [F9]=Help"},
        PageCase{.name = "PageTwo",
                 .setUp = callerDetails,
                 .page = 2,
                 .line1 = "Voice#: 555-1234      Last Call    : 13:45 on " + date4("03-04-24") +
                          "  First Call : " + date4("01-15-90"),
                 .line2 = "Data #: 555-9876      Times Called : 42        Age : 18   Birthdate : " +
                          date4("03-15-05")},
        PageCase{.name = "PageTwoBornLastCentury",
                 .setUp = callerBornLastCentury,
                 .page = 2,
                 .line1 = "Voice#: 555-1234      Last Call    : 13:45 on " + date4("03-04-24") +
                          "  First Call : " + date4("01-15-90"),
                 .line2 = "Data #: 555-9876      Times Called : 42        Age : 62   Birthdate : " +
                          date4("07-04-61")},
        PageCase{.name = "PageThree",
                 .setUp = transfersAndFlags,
                 .page = 3,
                 .line1 = "UpLoads: 1234k, 12 files        Downloads: 56789k, 345 files",
                 .line2 = "Flags: (A):X-X-----  (B):--------  (C):-------X  (D):XXXXXXXX"},
        PageCase{
            .name = "PageFourWithEvent",
            .setUp = systemAndEvent,
            .page = 4,
            .line1 =
                "Last Caller: Jane Roe    Total System Calls : 98765                [Time:14:03]",
            .line2 = "Next Event: 02:30, errlvl: 7, Com: likes ANSI"},
        PageCase{
            .name = "PageFourNoEvent",
            .setUp = noEvent,
            .page = 4,
            .line1 =
                "Last Caller: Jane Roe    Total System Calls : 0                    [Time:14:03]",
            .line2 = "Next Event: none, errlvl: 0"},
        PageCase{
            .name = "PageFive",
            .setUp = messagesAndLanguage,
            .page = 5,
            .line1 = "Msgs posted    : 17          Highread : 4242              English  Group : 3",
            .line2 = "Netmail credit : 50          Handle   : Johnny"},
        PageCase{.name = "PageSevenWithoutEmsi",
                 .setUp = nothing,
                 .page = 7,
                 .line1 = "No EMSI session for this call",
                 .line2 = ""},
        PageCase{
            .name = "PageSevenEmsi",
            .setUp = emsiNames,
            .page = 7,
            .line1 = "EMSI program: FrontDoor ",
            .line2 =
                "EMSI system: 2.26                                                  The Node BBS"},
        PageCase{.name = "PageEight", .setUp = nothing, .page = 8, .line1 = "   ", .line2 = "   "}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(StatusLine, PageFiveRightAlignsTheLanguageNameBeforeTheGroup) {
  messagesAndLanguage();
  showStatusPage(5);
  // The language name ends in column 64, "Group" starts in column 67.
  EXPECT_EQ(rowText(23).substr(58), "English  Group : 3    ");
  // The longest name LANGUAGE.RA holds (20 characters) still ends in column 65.
  state.languageRecord.languageName() = "A language with a name far longer than there is room for";
  // 15 is page 5 with 10 added, which forces a redraw. A plain 5 would leave the old name
  // standing, since that page is already shown.
  showStatusPage(15);
  // Only the first 20 characters, "A language with a na", are drawn, in cells 45 to 64 counted
  // from 0. They end in the same cell as "English" did, so "Group" does not move.
  EXPECT_EQ(rowText(23).substr(40), "4242 A language with a na  Group : 3    ");
}

// Checks these two pages for fit and not word for word, so their texts can be reworded within the
// room they have.
TEST_F(StatusLine, FixedPagesFitTheirRoom) {
  showStatusPage(6);
  EXPECT_NE(rowText(23), full(""));
  EXPECT_NE(rowText(24), full(""));
  showStatusPage(9);
  // On a blank row `find_last_not_of` returns `npos`, the largest value there is, so these limits
  // also fail if the row was not drawn.
  EXPECT_EQ(rowText(23).find_last_not_of(' ') < 73, true);
  EXPECT_EQ(rowText(24).find_last_not_of(' ') < 79, true);
  EXPECT_NE(rowText(24).find("Alt-S"), std::string::npos);
}

TEST_F(StatusLine, AShownPageIsOnlyRedrawnWhenAsked) {
  showStatusPage(1);
  // Text written straight over the row serves as a probe: if it survives the next call, the row
  // was not redrawn.
  writeVideoAt(0, 23, "scribble");
  showStatusPage(1);
  EXPECT_EQ(rowText(23).substr(0, 8), "scribble");
  showStatusPage(11);
  EXPECT_EQ(rowText(23).substr(0, 8), "John Doe");
  // Numbers outside 1 to 20 are ignored: nothing is drawn and the stored page stays. That page is
  // 1 and not 11, so the added 10 is only a request to redraw and is not stored.
  for (const std::uint8_t page : {0, 21, 255}) {
    writeVideoAt(0, 23, "scribble");
    showStatusPage(page);
    EXPECT_EQ(rowText(23).substr(0, 8), "scribble");
    EXPECT_EQ(state.exitInfo.statusPage(), 1);
  }
}

TEST_F(StatusLine, PagesConfineOutputToRows1To23AndPage10FreesThem) {
  auto& screen = door.sim.textScreen;
  // `gotoXY` counts from 1 and the cursor getters from 0. The cursor is put on row 25, which the
  // status rows are about to take; it must keep its column and move up to row 23, the last of the
  // window, read back as 16 and 22.
  screen.gotoXY(17, 25);
  showStatusPage(1);
  EXPECT_EQ(screen.windowBottom(), 23);
  EXPECT_EQ(screen.cursorColumn(), 16);
  EXPECT_EQ(screen.cursorRow(), 22);
  showStatusPage(10);
  EXPECT_EQ(screen.windowBottom(), 25);
  EXPECT_EQ(rowText(23), full(""));
  // The freed rows go back to plain light grey on black, so no bar in the status colour is left
  // behind.
  EXPECT_EQ(screen.attrAt(0, 23), 7);
  // Page 20 while page 10 is shown writes nothing but still frees the whole screen.
  writeVideoAt(0, 24, "kept");
  // Makes the window smaller first, so that the 25 expected below can only come from the call with
  // page 20.
  screen.window(1, 1, 80, 20);
  showStatusPage(20);
  EXPECT_EQ(rowText(24).substr(0, 4), "kept");
  EXPECT_EQ(screen.windowBottom(), 25);
}

TEST_F(StatusLine, LiveFieldsRedrawOnlyWhatChanged) {
  showStatusPage(1);
  refreshLiveFields();
  // Covers the word "Security" at the row's start, which is no live field, so any redraw of the
  // whole row would wipe it out.
  writeVideoAt(0, 24, "scribble");
  refreshLiveFields();  // nothing changed since
  EXPECT_EQ(rowText(24).substr(0, 8), "scribble");
  state.exitInfo.minutesLeft() = 123;
  state.exitInfo.wantsChat() = 1;
  refreshLiveFields();
  // "scribble" is still there while the minutes beside it read 123: only the field that changed
  // was written.
  EXPECT_EQ(rowText(24).substr(0, 32), "scribble: 100   Time: 123 mins  ");
  EXPECT_EQ(rowText(24).substr(56, 12), "[WANTS CHAT]");
  EXPECT_EQ(door.sim.textScreen.attrAt(56, 24), chatAttr);
}

TEST_F(StatusLine, TheClockOfPageFourFollowsTheMinutes) {
  showStatusPage(4);
  refreshLiveFields();
  // The clock runs at about 18.2 ticks a second, or 1092.4 a minute, so 1093 is the first whole
  // number of ticks that takes it from 14:03 to 14:04.
  door.sim.simClock.advanceTicks(1093);
  refreshLiveFields();
  EXPECT_EQ(rowText(23).substr(67), "[Time:14:04] ");
}

// The lowest bit is the leftmost character: 5 is 1 + 4, bits 0 and 2, and gives "X-X-----". The
// lone bit 7 of 128 has to come out last, which a reversed order would fail.
TEST(FlagsText, ShowsBitZeroFirst) {
  EXPECT_EQ(flagsText(5), Text("X-X-----"));
  EXPECT_EQ(flagsText(0), Text("--------"));
  EXPECT_EQ(flagsText(128), Text("-------X"));
  EXPECT_EQ(flagsText(255), Text("XXXXXXXX"));
}

struct AgeCase {
  const char* birthDate;
  int year, month, day;
  int age;
};

// A year counts only from the birthday on, so the cases come in pairs a day apart. An impossible
// month or day gives 0, and so does a birthday still to come in the current year, where plain
// subtraction would give -1. For 12-31-27 in 2026, 27 is past 26 and means 1927: 99 years less the
// one not completed on December 30 is 98.
TEST(AgeFromBirthDate, WholeYearsOrZero) {
  const AgeCase cases[] = {
      {"03-15-70", 1995, 3, 15, 25},
      {"03-15-70", 1995, 3, 14, 24},
      {"03-15-70", 1995, 4, 1, 25},
      {"13-15-70", 1995, 3, 15, 0},
      {"03-32-70", 1995, 3, 15, 0},
      {"03-15-95", 1995, 6, 1, 0},
      // A two-digit year past this year's two digits was last century.
      {"03-15-70", 2026, 3, 15, 56},
      {"03-15-70", 2026, 3, 14, 55},
      {"12-31-99", 2026, 12, 31, 27},
      {"12-31-99", 2026, 12, 30, 26},
      {"01-01-00", 2026, 1, 1, 26},
      {"12-26-26", 2026, 12, 25, 0},
      {"12-25-26", 2026, 12, 25, 0},
      {"12-31-27", 2026, 12, 30, 98},
      {"12-30-27", 2026, 12, 30, 99},
      {"06-01-01", 2000, 5, 31, 98},
      {"06-01-01", 2000, 6, 1, 99},
      {"02-29-96", 2026, 2, 28, 29},
  };
  for (const AgeCase& c : cases) {
    // A new harness for each case, so that neither the clock nor the caller's record carries over
    // from the case before.
    DoorHarness door;
    door.sim.simClock.set(c.year, c.month, c.day, 12, 0);
    state.exitInfo.birthDate() = c.birthDate;
    EXPECT_EQ(ageFromBirthDate(), c.age)
        << c.birthDate << " on " << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
}  // namespace kivo::testing
