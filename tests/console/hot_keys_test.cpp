// The sysop's hot keys typed on the local keyboard during a session.

#include "console/hot_keys.h"

#include "console/console_fixture.h"
#include "lang/prompt_texts.h"
#include "util/text_format.h"

namespace kivo::testing {
namespace {

// Puts extended scan codes on the simulated local keyboard, lets the console's own poll find and
// run the hot key, then checks the session state, the status rows, the files and what the caller
// received. Keys that leave the session running need a single poll, while keys that end it run
// inside the exit procedure, where the exit code, the written EXITINFO record and the log tell the
// outcome. A session must be started before any key is pressed, because polling works on the state
// that the start fills in.
class HotKeys : public ConsoleSession {
 protected:
  // Types the keys and polls: the hot key's handler reads the rest itself.
  void press(std::uint8_t scanCode, const std::string& answers = {}) {
    // The hot key goes in ahead of its answers: the handler reads them from the same keyboard
    // within this one poll, so answers placed first would be taken as ordinary keys.
    door.sim.simKeyboard.typeExtended(scanCode);
    door.sim.simKeyboard.type(answers);
    pollInput();
  }
  // The same for a key that ends the session; a second pass follows. Answers the exit code.
  int pressToEnd(std::uint8_t scanCode) {
    door.sim.simKeyboard.typeExtended(scanCode);
    // Two passes are needed because remote Alt-H only lowers DTR in the first and ends on the lost
    // carrier in the second. A session that survives both leaves with 99, which fails the callers'
    // expected 0.
    return runToEnd([] {
      pollInput();
      pollInput();
      halt(99);  // still running
    });
  }
};

TEST_F(HotKeys, AltQEndsTheSessionWithExitInfoWrittenBack) {
  startLocal();
  EXPECT_EQ(pressToEnd(16), 0);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 60);
}

TEST_F(HotKeys, AltHLowersDtrAndTheNextPassEndsOnTheLostCarrier) {
  startRemote();
  EXPECT_EQ(pressToEnd(35), 0);
  EXPECT_TRUE(modem.dtrLowered());
  EXPECT_NE(door.log().find("Carrier lost.\r\n"), std::string::npos);
}

TEST_F(HotKeys, AltHInALocalSessionEndsAtOnce) {
  startLocal();
  EXPECT_EQ(pressToEnd(35), 0);
  // A local session has no carrier to lose, so the missing log line shows that the end came from
  // the key itself.
  EXPECT_EQ(door.log().find("Carrier lost."), std::string::npos);
}

TEST_F(HotKeys, AltLWithoutALockOutFileSuspendsTheCaller) {
  startRemote();
  EXPECT_EQ(pressToEnd(38), 0);
  const ExitInfoRecord after = door.exitInfoAfter();
  EXPECT_EQ(after.securityLevel(), 0);
  EXPECT_EQ(after.minutesLeft(), 0);
  // The remaining time is moved, not just cleared: 60 minutes left and 0 used become 0 left and 60
  // used.
  EXPECT_EQ(after.minutesUsedToday(), 60);
  EXPECT_NE(door.log().find("User disconnected after lockout message.\r\n"), std::string::npos);
  EXPECT_NE(modem.received().find(promptText(37).str() + "\r\n"), std::string::npos);
  EXPECT_TRUE(modem.dtrLowered());
}

struct SecurityCase {
  const char* name;
  std::string keys;
  std::uint16_t level;
};

// GoogleTest finds this through the argument's namespace and uses it in failure messages, so it
// has to stay beside the struct.
void PrintTo(const SecurityCase& c, std::ostream* out) {
  *out << c.name;
}

class SecurityKey : public HotKeys, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(SecurityKey, SetsTheTypedLevel) {
  startLocal();
  press(31, GetParam().keys);
  EXPECT_EQ(state.exitInfo.securityLevel(), GetParam().level);
}

// The session starts at level 100. Backspace edits that value, giving 10, while a first digit
// replaces it. For 65536 the last digit is refused, as the result would not fit 16 bits, and 6553
// stays. The case with a zero byte needs its explicit length, or the string would end after the 1.
INSTANTIATE_TEST_SUITE_P(
    Table, SecurityKey,
    ::testing::Values(SecurityCase{"NewDigits", "50\r", 50}, SecurityCase{"Backspace", "\b\r", 10},
                      SecurityCase{"Escape", "\x1B", 100},
                      SecurityCase{"PastTheLimit", "65536\r", 6553},
                      SecurityCase{"OtherKeysIgnored", "x7y\r", 7},
                      // Alt-B's scan code 48 reads as the digit 0.
                      SecurityCase{"ExtendedKeyAsDigit", std::string("1\0\x30\r", 4), 10}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(HotKeys, AltSShowsItsPromptOnTheStatusRowsAndRedrawsThePage) {
  startLocal();
  showStatusPage(1);
  door.sim.simKeyboard.typeExtended(31);
  door.sim.simKeyboard.type("4");
  // The sysop has not answered yet: Enter arrives after the first digit was shown.
  std::string shown;
  // Runs while the handler waits for a key. A row is 80 characters long, so after the first call
  // shown is no longer empty and Enter is typed just once.
  door.sim.simClock.onAdvance = [&](std::uint64_t) {
    if (shown.empty()) {
      shown = row(24);
      door.sim.simKeyboard.type("\r");
    }
  };
  pollInput();
  EXPECT_EQ(shown.substr(0, 22), "Enter new security: 4_");
  // The blanks after the 4 matter: they prove that the remaining digits of the old level 100 were
  // overwritten.
  EXPECT_EQ(row(25).substr(0, 15), "Security: 4    ");
}

TEST_F(HotKeys, AltGSendsFiftyOneNoiseCharacters) {
  startRemote();
  // Marks where the noise begins, so that anything sent while the session started is not counted.
  const std::size_t before = modem.received().size();
  press(34);
  const std::string noise = modem.received().substr(before);
  ASSERT_EQ(noise.size(), 51u);
  for (const char ch : noise) {
    // A plain char may be signed, and then a byte such as 200 would compare as -56 and slip past
    // the upper limit.
    const auto byte = static_cast<std::uint8_t>(ch);
    EXPECT_LE(byte, 254);
    for (const std::uint8_t never : {1, 6, 11, 12, 17, 19, 22, 23, 25, 26, 96})
      EXPECT_NE(byte, never);
  }
}

TEST_F(HotKeys, AltNTogglesSysopNextOnPageOne) {
  startLocal();
  press(49);
  EXPECT_EQ(state.exitInfo.sysopNext(), 1);
  EXPECT_EQ(row(25).substr(38, 4), "[SN]");
  press(49);
  EXPECT_EQ(state.exitInfo.sysopNext(), 0);
}

TEST_F(HotKeys, AltOWaitsForAnAnswerAndRedrawsTheStatusLine) {
  startLocal();
  showStatusPage(3);
  door.sim.simKeyboard.typeExtended(24);
  // The z is no valid answer and is skipped, then n closes the dialog. Both must be gone from the
  // keyboard afterwards.
  door.sim.simKeyboard.type("zn");
  pollInput();
  EXPECT_EQ(door.sim.simKeyboard.pending(), 0u);
  EXPECT_EQ(row(24).substr(0, 11), "UpLoads: 0k");
  EXPECT_GT(door.sim.simSpeaker.offCalls, 0);
  const auto written = door.sim.fileSystem.fileText("C:\\RA\\PAGESTAT.RA");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->substr(0, 1), "3");
  // Esc leaves the file as it is.
  door.sim.fileSystem.putFile("C:\\RA\\PAGESTAT.RA", "1\r\n");
  press(24, "\x1B");
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\RA\\PAGESTAT.RA"), "1\r\n");
}

TEST_F(HotKeys, UpGivesAMinuteAndShowsPageOne) {
  ExitInfoRecord record = sampleExitInfo();
  record.minutesLeft() = 10;
  start(record);
  press(72);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 11);
  EXPECT_EQ(state.exitInfo.statusPage(), 1);
  EXPECT_EQ(row(25).substr(16, 15), "Time: 11 mins  ");
}

TEST_F(HotKeys, DownWithOneMinuteLeftEndsTheSessionAfterTheFarewell) {
  ExitInfoRecord record = sampleExitInfo();
  record.minutesLeft() = 1;
  start(record);
  EXPECT_EQ(pressToEnd(80), 0);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 0);
  EXPECT_EQ(door.exitInfoAfter().minutesUsedToday(), 1);
}

TEST_F(HotKeys, WhileDisabledTheyReachTheDoorAsExtendedKeys) {
  startLocal();
  state.hotKeysEnabled = false;
  door.sim.simKeyboard.typeExtended(36);
  // An extended key takes two reads, first 0 and then the scan code.
  EXPECT_EQ(getKey(), 0);
  EXPECT_EQ(getKey(), 36);
}

TEST_F(HotKeys, FunctionKeyCommandsShowFilesOrDoNothing) {
  startLocal();
  state.config.sysopFunctionKeys(1) = "  ?not this";
  state.config.sysopFunctionKeys(2) = "#NEWS";
  state.config.sysopFunctionKeys(3) = "";
  writeVideoAt(0, 0, "kept");
  // Scan codes 104, 106 and 107 select commands 1, 3 and 4. The first two must leave the marker
  // text on the screen.
  press(104);
  press(106);
  EXPECT_EQ(row(1).substr(0, 4), "kept");
  state.config.sysopFunctionKeys(4) = "C:\\BIN\\TOOL.EXE";
  press(107);
  EXPECT_EQ(row(1).substr(0, 4), "    ");  // the screen was cleared for the command
}

TEST_F(HotKeys, TheShellBringsTheScreenAndStatusLineBack) {
  startLocal();
  showStatusPage(1);
  writeVideoAt(0, 4, "before the shell");
  press(36);
  // The video write counts rows from 0 and row() from 1, so the text written at row 4 is read back
  // as row 5.
  EXPECT_EQ(row(5).substr(0, 16), "before the shell");
  EXPECT_EQ(state.exitInfo.statusPage(), 1);
  EXPECT_EQ(row(25).substr(0, 9), "Security:");
  EXPECT_EQ(door.sim.textScreen.windowBottom(), 23);
}

}  // namespace
}  // namespace kivo::testing
