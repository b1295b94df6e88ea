// The Ctrl-F and Ctrl-K macros, the single control characters and the captures, against a
// fixture caller and the BBS's message, user and group files.
#include "term/text_macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/session_state.h"
#include "support/control_keys.h"
#include "term/term_fixture.h"

namespace kivo::testing {
namespace {

using namespace std::string_literals;

// Feeds the bytes one at a time, as a macro's key, name or digits arrive in later calls than its
// control character. The result holds just what the expansions return; what a macro sends by
// itself, such as a displayed file, shows up in session.sent().
std::string expandAll(const std::string& bytes) {
  std::string shown;
  for (char ch : bytes) shown += expandControlChar(static_cast<std::uint8_t>(ch)).str();
  return shown;
}

// A record is two bytes, a length byte at offset 2 and 150 bytes of name from offset 3, 153 in
// all. The length is passed separately so that a test can make it disagree with the name. Both
// bounds of 150 are needed to keep the record's size.
std::string groupRecord(const std::string& name, std::uint8_t lengthByte) {
  std::string record(153, '\0');
  record[2] = static_cast<char>(lengthByte);
  record.replace(3, std::min<std::size_t>(name.size(), 150), name.substr(0, 150));
  return record;
}

class MacroFixture : public ::testing::Test {
 protected:
  // The session member is constructed before this body runs, and its constructor resets the global
  // state, so the values filled in here survive.
  MacroFixture() {
    auto& files = session.sim.fileSystem;
    for (const char* dir : {"C:\\NODE1", "C:\\RA", "C:\\MSG"}) files.makeDirectory(dir);
    files.changeDirectory("C:\\NODE1");
    session.sim.simClock.set(1995, 12, 25, 14, 3, 10);  // a Monday
    state.startDir = "C:\\NODE1\\";
    state.systemDir = "C:\\RA\\";
    state.nodeNumber = 7;
    state.config.messageBaseDir() = "C:\\MSG";
    state.languageRecord.languageName() = "Deutsch";

    ExitInfoRecord& info = state.exitInfo;
    info.baudRate() = 2400;
    info.totalCalls() = 123456;
    info.lastCaller() = "Jane Roe";
    info.userName() = "JOHN SMITH";
    info.location() = "Springfield";
    info.infoLine1() = "first line";
    info.infoLine2() = "second line";
    info.infoLine3() = "third line";
    info.handle() = "Johnny";
    info.comment() = "a fine caller";
    info.dataPhone() = "555-1234";
    info.voicePhone() = "555-9876";
    info.lastCallTime() = "21:15";
    info.lastCallDate() = "12-24-95";
    info.attributes1() = 8 | 64;
    info.attributes2() = 2 | 128;
    // Flags show lowest bit first, X for set: 5 has bits 0 and 2 and gives X-X-----, while 0x80
    // gives -------X.
    info.flagsA() = 5;
    info.flagsB() = 0x80;
    info.flagsC() = 0xFF;
    info.flagsD() = 0;
    info.netmailCredit() = 100;
    info.messagesPosted() = 42;
    info.securityLevel() = 100;
    info.highRead() = 77;
    info.timesCalled() = 9;
    info.uploads() = 4;
    info.downloads() = 10;
    info.uploadK() = 40;
    info.downloadK() = 99;
    info.minutesUsedToday() = -5;
    info.minutesUsedToday() = -5;
    info.screenLength() = 24;
    info.firstCallDate() = "01-02-94";
    info.birthDate() = "07-04-70";
    info.thirdDate() = "13-13-13";
    // Stored dates are month first; format 1 shows them day first, so 07-04-70 comes out as
    // 04-07-70. A month of 13 shows as Invalid, padded to the nine characters of a date.
    info.dateFormat() = 1;
    info.macroWord1() = 11;
    info.macroWord2() = 22;
    info.macroChar() = '@';
    // Group numbers count from 1, so 2 picks the second record, Games, and 0 finds nothing.
    info.fileGroup() = 2;
    info.gender() = 2;
    info.messageGroup() = 1;
    info.eventTime() = "23:30";
    info.minutesLeft() = 45;
    info.macroWord3() = 33;
    info.limitForBaud() = 90;

    // Three little-endian words: 100, 200 and 44 + 1 * 256 = 300. Ctrl-K D, E and C show them in
    // that order.
    files.putFile("C:\\MSG\\MSGINFO.BBS", std::vector<std::uint8_t>{100, 0, 200, 0, 44, 1});
    // Users are counted by file size in whole records of 1016 bytes; the 500 left over do not make
    // a fourth.
    files.putFile("C:\\MSG\\USERS.BBS", std::string(3 * 1016 + 500, 'u'));
    // One group file lies in the start directory and the other in the system directory, so the
    // lookup has to cover both places.
    files.putFile("C:\\NODE1\\FGROUPS.RA", groupRecord("Uploads", 7) + groupRecord("Games", 5));
    files.putFile("C:\\RA\\MGROUPS.RA", groupRecord("Local mail", 10));
  }

  TermSession session;
};

struct MacroCase {
  std::string keys;
  std::string shown;
};

// Ctrl-K ] takes exactly three characters as a prompt number: after 001 the word tail is ordinary
// text again, and abc, which is no number, yields nothing.
TEST_F(MacroFixture, SystemMacros) {
  const std::vector<MacroCase> cases = {
      {ctrlK("A"), "123456"},
      {ctrlK("B"), "Jane Roe"},
      {ctrlK("C"), "300"},
      {ctrlK("D"), "100"},
      {ctrlK("E"), "200"},
      {ctrlK("F"), "33"},
      {ctrlK("G"), "Monday"},
      {ctrlK("H"), "3"},
      {ctrlK("I"), "14:03"},
      {ctrlK("J"), "25-12-95 "},
      {ctrlK("M"), "0"},  // a negative number shows as 0
      {ctrlK("N"), "00"},
      {ctrlK("O"), "45"},
      {ctrlK("P"), "00"},
      {ctrlK("R"), "2400"},
      {ctrlK("S"), "Mon"},
      {ctrlK("V"), "23:30"},
      {ctrlK("W"), "07"},
      {ctrlK("1"), "11"},
      {ctrlK("2"), "22"},
      {ctrlK("a"), "123456"},  // letters in either case
      {ctrlK("Qx"), "x"},      // no row: swallowed with the Ctrl-K
      {ctrlK("]068"), "YN= Continue? [Yes/no/=]"},
      {ctrlK("]abc"), ""},
      {ctrlK("]001tail"), "Y Yestail"},
  };
  for (const auto& c : cases) EXPECT_EQ(expandAll(c.keys), c.shown) << c.keys.substr(1);
}

TEST_F(MacroFixture, UserMacros) {
  const std::vector<MacroCase> cases = {
      {ctrlF("A"), "JOHN SMITH"},
      {ctrlF("B"), "Springfield"},
      {ctrlF("C"), "Unknown"},
      {ctrlF("D"), "555-1234"},
      {ctrlF("E"), "555-9876"},
      {ctrlF("F"), "24-12-95 "},
      {ctrlF("G"), "21:15"},
      {ctrlF("H"), "X-X-----"},
      {ctrlF("I"), "-------X"},
      {ctrlF("J"), "XXXXXXXX"},
      {ctrlF("K"), "--------"},
      {ctrlF("L"), "100"},
      {ctrlF("M"), "42"},
      {ctrlF("N"), "77"},
      {ctrlF("O"), "100"},
      {ctrlF("P"), "9"},
      {ctrlF("Q"), "4"},
      {ctrlF("R"), "40"},
      {ctrlF("S"), "10"},
      {ctrlF("T"), "99"},
      {ctrlF("U"), "0"},
      {ctrlF("V"), "24"},
      {ctrlF("W"), "JOHN"},
      {ctrlF("X"), "ON "},
      {ctrlF("Y"), "OFF"},
      {ctrlF("Z"), "OFF"},
      {ctrlF("0"), "ON "},
      {ctrlF("1"), "OFF"},
      {ctrlF("2"), "OFF"},
      {ctrlF("8"), "ON "},
      {ctrlF(";"), "OFF"},
      {ctrlF("("), "ON "},
      {ctrlF("3"), "Johnny"},
      {ctrlF("4"), "02-01-94 "},
      {ctrlF("5"), "04-07-70 "},
      {ctrlF("6"), "Invalid  "},
      {ctrlF("!"), "@"},
      {ctrlF("#"), "Games"},
      {ctrlF(")"), "Local mail"},
      {ctrlF("$"), "first line"},
      {ctrlF("%"), "second line"},
      {ctrlF("&"), "third line"},
      {ctrlF("'"), "Female"},
      {ctrlF("*"), "2"},
      {ctrlF("+"), "1"},
      {ctrlF("<"), "DD-MM-YY"},
      {ctrlF("="), "OFF"},
      {ctrlF(">"), "Nobody"},
      {ctrlF("?"), "2"},
      {ctrlF("@"), "2"},
      {ctrlF("["), "90"},
      {ctrlF("\\"), "Deutsch"},
      {ctrlF("]"), "a fine caller"},
      {ctrlF("w"), "JOHN"},  // letters in either case
      {ctrlF("7x"), "x"},    // no row: swallowed with the Ctrl-F
  };
  for (const auto& c : cases) EXPECT_EQ(expandAll(c.keys), c.shown) << c.keys.substr(1);
}

TEST_F(MacroFixture, NamedUserAndNameWithoutBlank) {
  state.exitInfo.namedUser() = "Mary";
  state.exitInfo.userName() = "SYSOP";
  EXPECT_EQ(expandAll("\x06=\x06>\x06W"), "ON MarySYSOP");
}

TEST_F(MacroFixture, MinutesUsedToday) {
  state.exitInfo.minutesUsedToday() = 17;
  EXPECT_EQ(expandAll("\x0bM\x06U"), "1717");
}

// With downloads still at 10 and 99, upload counts of -1 must show 0 for both ratios.
TEST_F(MacroFixture, RatiosNeverDivideByZero) {
  state.exitInfo.uploads() = -1;
  state.exitInfo.uploadK() = -1;
  EXPECT_EQ(expandAll("\x06?\x06@"), "00");
}

// The cases run in order on one fixture and their changes add up, so a new case has to set
// whatever it relies on. Missing or unusable data shows as 0 for a number and as nothing for a
// name.
TEST_F(MacroFixture, FilesMissingOrShort) {
  auto& files = session.sim.fileSystem;
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string keys;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"no MSGINFO.BBS", [&] { files.remove("C:\\MSG\\MSGINFO.BBS"); },
       ctrlK("C") + ctrlK("D") + ctrlK("E"), "000"},
      {"short MSGINFO.BBS",
       [&] {
         // Five of the six bytes. The first word is complete, yet Ctrl-K D shows 0, because a
         // short record is dropped as a whole.
         files.putFile("C:\\MSG\\MSGINFO.BBS", std::vector<std::uint8_t>{1, 0, 2, 0, 3});
       },
       ctrlK("D"), "0"},
      {"no USERS.BBS", [&] { files.remove("C:\\MSG\\USERS.BBS"); }, ctrlK("H"), "0"},
      {"group 0", [&] { state.exitInfo.fileGroup() = 0; }, "\x06#", ""},
      {"group beyond the end", [&] { state.exitInfo.fileGroup() = 3; }, "\x06#", ""},
      {"no group file anywhere", [&] { files.remove("C:\\RA\\MGROUPS.RA"); }, "\x06)", ""},
      {"a short group record", [&] { files.putFile("C:\\RA\\MGROUPS.RA", std::string(100, 'x')); },
       "\x06)", ""},
      {"a group name length above 150",
       [&] { files.putFile("C:\\RA\\MGROUPS.RA", groupRecord(std::string(160, 'n'), 200)); },
       "\x06)", std::string(150, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(expandAll(c.keys), c.shown);
  }
  // Covers the failing paths above too: a short read has to close its file like a full one.
  EXPECT_EQ(files.openHandleCount(), 0U);
}

// Takes two hex digits in either case: 1F is 31. A second character that is no hex digit ends the
// value at the first, so 1G gives 1 and not 0x10.
TEST_F(MacroFixture, ColourCapture) {
  const std::vector<std::pair<std::string, std::uint8_t>> cases = {
      {"\x0b[1F", 31}, {"\x0b[1f", 31}, {"\x0b[1G", 1}, {"\x0b[70", 0x70}};
  for (const auto& [keys, attr] : cases) {
    state.currentAttr = 7;
    session.sent();
    EXPECT_EQ(expandAll(keys), "");
    EXPECT_EQ(state.currentAttr, attr) << keys;
  }
  // The caller is told the new colour.
  state.currentAttr = 7;
  session.sent();
  expandAll("\x0b[1F");
  EXPECT_NE(session.sent(), "");
}

TEST_F(MacroFixture, ClearToEndOfLine) {
  session.output("abcdef\r");
  EXPECT_EQ(expandAll("\x0b\\"), "");
  EXPECT_EQ(session.row(1), "");
}

TEST_F(MacroFixture, HangUpUnlessLocal) {
  const auto dtrDown = [this] {
    for (const auto& call : session.sim.fossilDriver.calls)
      if (call.ax == platform::fossilAx(platform::fossilFunction::setDtr, 0)) return true;
    return false;
  };
  state.localMode = true;
  EXPECT_EQ(expandAll("\x0bX"), "");
  EXPECT_FALSE(dtrDown());
  state.localMode = false;
  EXPECT_EQ(expandAll("\x0bX"), "");
  EXPECT_TRUE(dtrDown());
}

TEST_F(MacroFixture, SingleControlCharacters) {
  EXPECT_EQ(expandAll("\x1a"), "");
  EXPECT_EQ(expandAll("|a\x02"), "|a\x02");

  session.sent();
  EXPECT_EQ(expandAll("\x07"), "");
  EXPECT_EQ(session.sent(), "\x07");
  EXPECT_EQ(session.sim.simSpeaker.bells, 0);

  const auto start = session.sim.simClock.biosTicks();
  EXPECT_EQ(expandAll("\x17"), "");
  EXPECT_EQ(session.sim.simClock.biosTicks() - start, 18U);

  // Ctrl-A waits for Enter: it consumes x, y and the carriage return and leaves z. The remaining
  // key may sit in the keyboard or already in state.localKeys, so both are counted.
  session.sim.simKeyboard.type("xy\rz");
  EXPECT_EQ(expandAll("\x01"), "");
  EXPECT_EQ(session.sim.simKeyboard.pending() + state.localKeys.length(), 1U);
}

// When the macro is not allowed, just the \x18 disappears and DIR|x stays text. When it is
// allowed, the name up to the bar runs as a program and x alone is left.
TEST_F(MacroFixture, CommandCaptureOnlyWhenAllowed) {
  state.config.commandMacroAllowed() = 0;
  EXPECT_EQ(expandAll("\x18"s + "DIR|x"), "DIR|x");
  EXPECT_TRUE(session.sim.simProcesses.runs.empty());
  state.config.commandMacroAllowed() = 1;
  state.exitInfoPath = "C:\\NODE1\\EXITINFO.BBS";
  state.launchDir = "C:\\NODE1";
  // The door hands a child the exit information it holds.
  state.exitInfoLoaded = true;
  state.localMode = true;  // the port is not handed over and taken back
  session.sim.fileSystem.putFile(
      "C:\\NODE1\\EXITINFO.BBS",
      std::vector<std::uint8_t>(state.exitInfo.bytes.begin(), state.exitInfo.bytes.end()));
  session.output("kept on screen");
  // Runs in place of the child, the one moment at which the cleared screen can be seen; afterwards
  // the old contents are back.
  session.sim.simProcesses.effect = [this](const platform::sim::SimProcessRunner::Run&) {
    // The child sees a cleared local screen.
    EXPECT_EQ(session.row(1), "");
    return 0;
  };
  EXPECT_EQ(expandAll("\x18"s + "DIR|x"), "x");
  ASSERT_EQ(session.sim.simProcesses.runs.size(), 1U);
  EXPECT_EQ(session.sim.simProcesses.runs[0].program, Text("DIR"));
  EXPECT_EQ(session.row(1), "kept on screen");
  EXPECT_FALSE(state.commandCaptureActive);
}

TEST_F(MacroFixture, FileNameCaptureShowsTheFile) {
  session.sim.fileSystem.putFile("C:\\NODE1\\NEWS.ASC", "news!");
  session.sent();
  EXPECT_EQ(expandAll("\x0b!NEWS|after"), "after");
  EXPECT_EQ(session.sent(), "news!");
  EXPECT_FALSE(state.fileNameCaptureActive);
  EXPECT_FALSE(state.displayActive);
  // A name of more than 80 characters keeps its first 80.
  session.sim.fileSystem.putFile("C:\\NODE1\\" + std::string(76, 'N') + ".ASC", "long");
  // 76 letters and .ASC make 80 characters, so the eight X's are dropped and the name still
  // matches the file.
  EXPECT_EQ(expandAll("\x0b!" + std::string(76, 'N') + ".ASCXXXXXXXX|"), "");
  EXPECT_EQ(session.sent(), "long");
}

// A file that names a file being shown (itself, or the file that named it) does not show it
// again, however often it names it; once the display ends the file can be shown anew.
TEST_F(MacroFixture, AFileBeingShownIsNotShownInsideItself) {
  auto& files = session.sim.fileSystem;
  files.putFile("C:\\NODE1\\LOOP.ASC", "x\x0b!LOOP|\x0b!loop|\x0b!LOOP|");
  files.putFile("C:\\NODE1\\PING.ASC", "a\x0b!PONG|");
  files.putFile("C:\\NODE1\\PONG.ASC", "b\x0b!PING|\x0b!PING|");
  session.sent();
  EXPECT_EQ(expandAll("\x0b!LOOP|after"), "after");
  EXPECT_EQ(session.sent(), "x");
  // PING shows a and opens PONG, which shows b; both of its requests for PING are refused. LOOP
  // then shows x, although it was displayed before, giving abx.
  EXPECT_EQ(expandAll("\x0b!PING|\x0b!LOOP|"), "");
  EXPECT_EQ(session.sent(), "abx");
  EXPECT_FALSE(state.fileNameCaptureActive);
}

// A chain of different files, each naming the next, ends eight files deep.
TEST_F(MacroFixture, AChainOfNamedFilesEndsEightDeep) {
  // Ten files exist, two more than can nest, so the output stops at H because of the limit and not
  // for want of a file.
  for (char c = 'A'; c <= 'J'; ++c)
    session.sim.fileSystem.putFile(std::string("C:\\NODE1\\") + c + ".ASC",
                                   std::string(1, c) + "\x0b!" + char(c + 1) + "|");
  session.sent();
  EXPECT_EQ(expandAll("\x0b!A|"), "");
  EXPECT_EQ(session.sent(), "ABCDEFGH");
}

}  // namespace
}  // namespace kivo::testing
