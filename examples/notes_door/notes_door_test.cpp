// The NOTES door testing itself on the kit's simulated platform (kivo::sim): a node in memory,
// a caller on a simulated line, and virtual time, which moves only while the door waits, so
// that minutes of a caller's silence take no real time.

#include <gtest/gtest.h>

#include <kivo/kivo.h>
#include <kivo/sim.h>

#include <string>
#include <utility>
#include <vector>

#include "notes_door.h"

namespace {

using kivo::platform::sim::SimModem;
using kivo::platform::sim::SimPlatform;

// The PC clock ticks 18.2 times a second.
constexpr std::uint64_t ticksPerSecond = 18;
constexpr std::uint64_t ticksPerMinute = 1092;

template <typename Image>
std::vector<std::uint8_t> bytesOf(const Image& image) {
  return {image.bytes.begin(), image.bytes.end()};
}

class NotesDoorTest : public ::testing::Test {
 protected:
  // A Remote Access node C:\NODE1 (the simulated start directory) with a caller on the line.
  NotesDoorTest() {
    kivo::resetSessionState();
    kivo::platform::install(&sim);
    sim.simClock.set(2024, 3, 5, 14, 3, 10);
    sim.fileSystem.makeDirectory("C:\\NODE1");
    sim.fileSystem.makeDirectory("C:\\RA");
    kivo::RaConfigImage config;
    config.configVersion() = 0x0200;
    config.systemPath() = "C:\\RA";
    config.logPath() = "C:\\NODE1\\RA.LOG";
    config.perNodeFiles() = 1;
    sim.fileSystem.putFile("C:\\NODE1\\CONFIG.RA", bytesOf(config));
    sim.fileSystem.putFile("C:\\NODE1\\MODEM.RA", bytesOf(kivo::ModemConfigImage{}));
    // Language 1, whose .RAL file holds no texts of its own: every prompt is the built-in one.
    kivo::LanguageRecord english;
    english.languageName() = "English";
    english.ralFileName() = "C:\\NODE1\\ENGLISH.RAL";
    sim.fileSystem.putFile("C:\\NODE1\\LANGUAGE.RA", bytesOf(english));
    sim.fileSystem.putFile("C:\\NODE1\\ENGLISH.RAL", std::vector<std::uint8_t>{0, 0});
    kivo::ExitInfoRecord caller;
    caller.userName() = "Jane Roe";
    caller.securityLevel() = 50;
    caller.minutesLeft() = 30;
    caller.screenLength() = 24;
    caller.languageNumber() = 1;
    caller.baudRate() = 38400;  // a speed: the caller is on the line, not at the local keyboard
    sim.fileSystem.putFile("C:\\NODE1\\EXITINFO.BBS", bytesOf(caller));
    // A caller without ANSI gets the plain-text form of the display file.
    sim.fileSystem.putFile("C:\\NODE1\\NOTES.ASC", "Welcome to the notes door\r\n");
  }
  ~NotesDoorTest() override {
    kivo::setExitProcedure(nullptr);
    kivo::platform::install(nullptr);
  }
  std::string nodeFile(const char* name) const {
    return sim.fileSystem.fileText(std::string("C:\\NODE1\\") + name).value_or("");
  }

  SimPlatform sim;
  SimModem modem{sim};
};

TEST_F(NotesDoorTest, TheCallerLeavesANoteAndGoesBack) {
  // The caller's keys arrive a second apart in virtual time: keys typed ahead of the menu are
  // dropped when the display file ends, as on a real line.
  modem.arrive("n", 1 * ticksPerSecond);
  modem.arrive("Hello sysop\r", 2 * ticksPerSecond);
  modem.arrive("q", 3 * ticksPerSecond);
  EXPECT_EQ(kivo::runProgram(notesDoor), 0);

  EXPECT_EQ(nodeFile("NOTES.TXT"), "Jane Roe: Hello sysop\r\n");
  const std::string& seen = modem.received();
  EXPECT_NE(seen.find("Welcome to the notes door"), std::string::npos);
  // A caller without ANSI gets the menu as a numbered list.
  EXPECT_NE(seen.find("    1) N Leave a note for the sysop\r\n"), std::string::npos);
  EXPECT_NE(seen.find("    Your choice: N\r\n"), std::string::npos);
  EXPECT_NE(seen.find("Your note for the sysop: "), std::string::npos);
  EXPECT_NE(seen.find("Thank you, the sysop will read it."), std::string::npos);
  // The log holds the door's own line and no warning.
  EXPECT_EQ(nodeFile("RA.LOG"), "> 05-Mar 14:03:10 RA01 NOTES door started\r\n");
}

TEST_F(NotesDoorTest, AnAnsiCallerChoosesFromTheMenuWithTheCursorKeys) {
  kivo::ExitInfoRecord caller;
  caller.userName() = "Jane Roe";
  caller.securityLevel() = 50;
  caller.minutesLeft() = 30;
  caller.attributes1() = 0x08;  // an ANSI terminal
  caller.screenLength() = 24;
  caller.languageNumber() = 1;
  caller.baudRate() = 38400;
  sim.fileSystem.putFile("C:\\NODE1\\EXITINFO.BBS", bytesOf(caller));
  // Down, Up and Enter leave a note; Down and Enter go back to the BBS. A terminal's cursor
  // keys: ESC [ B and ESC [ A.
  modem.arrive("\x1b[B", 1 * ticksPerSecond);
  modem.arrive("\x1b[A", 2 * ticksPerSecond);
  modem.arrive("\r", 3 * ticksPerSecond);
  modem.arrive("Hi\r", 4 * ticksPerSecond);
  modem.arrive("\x1b[B\r", 5 * ticksPerSecond);
  EXPECT_EQ(kivo::runProgram(notesDoor), 0);

  EXPECT_EQ(nodeFile("NOTES.TXT"), "Jane Roe: Hi\r\n");
  // The bar, yellow on blue, went to the second entry and back.
  const std::string& seen = modem.received();
  EXPECT_NE(seen.find("\x1b[1;33;44mQ Back to the BBS"), std::string::npos);
  EXPECT_NE(seen.find("\x1b[1;33;44mN Leave a note for the sysop"), std::string::npos);
  EXPECT_NE(seen.find("Thank you, the sysop will read it."), std::string::npos);
}

TEST_F(NotesDoorTest, ASilentCallerIsDisconnectedAfterFourMinutesOfVirtualTime) {
  EXPECT_EQ(kivo::runProgram(notesDoor), 0);

  // Four minutes of silence at the menu, passed in virtual time.
  const std::uint64_t waited = sim.simClock.elapsedTicks();
  EXPECT_GE(waited, 4 * ticksPerMinute);
  EXPECT_LT(waited, 5 * ticksPerMinute);
  EXPECT_TRUE(modem.dtrLowered());  // the line was hung up
  EXPECT_NE(nodeFile("RA.LOG").find("Keyboard inactivity timeout. User disconnected."),
            std::string::npos);
  EXPECT_EQ(nodeFile("NOTES.TXT"), "");
}

TEST_F(NotesDoorTest, TheSysopBreaksInForAChatAtTheMenu) {
  // The sysop's keys on the local keyboard at chosen moments: Alt-C is 0 and scan code 46.
  const std::vector<std::pair<std::uint64_t, std::string>> sysop = {
      {1 * ticksPerSecond, std::string("\0\x2E", 2)},
      {2 * ticksPerSecond, "Hi Jane\r"},
      {4 * ticksPerSecond, "\x1B"}};  // Esc ends the chat
  std::size_t next = 0;
  sim.simClock.onAdvance = [&](std::uint64_t now) {
    for (; next < sysop.size() && sysop[next].first <= now; ++next)
      sim.simKeyboard.type(sysop[next].second);
  };
  modem.arrive("Hello sysop\r", 3 * ticksPerSecond);
  modem.arrive("q", 5 * ticksPerSecond);
  EXPECT_EQ(kivo::runProgram(notesDoor), 0);

  EXPECT_NE(modem.received().find("Your choice: \r\nSysop breaking in for a chat:\r\n\r\n"
                                  "Hi Jane\r\nHello sysop\r\nSysop chat mode ended\r\n"),
            std::string::npos)
      << modem.received();
  EXPECT_EQ(nodeFile("NOTES.TXT"), "");
}

}  // namespace
