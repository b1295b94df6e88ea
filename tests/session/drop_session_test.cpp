// A door on the kit started from another BBS's drop file alone, or as a sysop's local try: the
// caller it reads, whether the session is remote, and the drop file after the door ends.

#include "session/drop_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/command_line.h"
#include "state/session_state.h"
#include "support/door_harness.h"

namespace kivo::testing {
namespace {

// Ends the last line with CR LF as well, which lets changed() find a line at the very end of a
// file.
std::string lines(std::initializer_list<const char*> texts) {
  std::string out;
  for (const char* text : texts) out += std::string(text) + "\r\n";
  return out;
}

// DOOR.SYS's first 31 lines (Synchronet's "GAP (original)"); the 52-line form adds 21 more.
std::string doorSys31(const char* com, const char* node) {
  return lines({com,   "19200", "8",          node,          "19200",    "Y",        "N",
                "Y",   "Y",     "Sam Caller", "Shelbyville", "555-0101", "555-0102", "SECRET",
                "030", "14",    "12-24-23",   "1799",        "029",      "GR",       "25",
                "N",   "1",     "1",          "12-31-99",    "42",       "Z",        "3",
                "4",   "0",     "9999"});
}

std::string doorSys52(const char* com) {
  std::string text = doorSys31(com, "2");
  for (int i = 32; i <= 52; ++i)
    text += i == 35 ? "Sid Sysop\r\n" : i == 36 ? "Sammy\r\n" : "0\r\n";
  return text;
}

// One drop file with the options the door is started with, the session expected from them, and the
// exact text the file must hold afterwards.
struct Case {
  const char* name;
  const char* file;  // in the node directory, or where --dropfile names it
  std::string before;
  DoorOptions options;
  const char* userName;
  const char* handle;
  std::uint16_t level;
  std::uint16_t minutes;
  bool remote;
  std::uint8_t node;
  std::string after;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

DoorOptions withLink() {
  DoorOptions o;
  o.link = "stdio";
  return o;
}
DoorOptions withNode(std::uint8_t node) {
  DoorOptions o;
  o.node = node;
  return o;
}
DoorOptions withDropFile(const char* path) {
  DoorOptions o;
  o.dropFile = path;
  return o;
}

const std::string door32Local =
    lines({"0", "-1", "0", "Synchronet", "7", "Sam Caller", "", "0050", "045", "1", "3"});
// Its numbers carry no leading zeros, so writing the results back leaves this file exactly as it
// was.
const std::string door32Telnet =
    lines({"2", "5", "38400", "Mystic", "7", "Sam Caller", "Sammy", "50", "45", "2"});
// The level is "0070" and the time left is in seconds with a fraction: 2700.50 gives 45 minutes
// and goes back as 2700.00.
const std::string chainTxt =
    lines({"7",       "Sammy",   "Sam Caller", "",  "30", "M",        "0",         "01/01/24",
           "80",      "25",      "0070",       "0", "0",  "1",        "0",         "2700.50",
           "C:\\G\\", "C:\\D\\", "LOG",        "0", "0",  "Some BBS", "Sid Sysop", "0",
           "0",       "0",       "0",          "0", "0",  "8N1",      "38400",     "4"});
// First and last name stand on lines of their own and are joined as "SAM CALLER". COM0 makes the
// session local, and no line gives a node.
const std::string dorInfo = lines({"Some BBS", "SID", "SYSOP", "COM0", "0 BAUD,N,8,1", "0", "SAM",
                                   "CALLER", "Shelbyville", "1", "0040", "035", "-1"});

// `text` with each line's text `from` (whole, between line ends) made `to`.
std::string changed(std::string text,
                    std::initializer_list<std::pair<const char*, const char*>> lineTexts) {
  for (const auto& [from, to] : lineTexts) {
    // The line ends on both sides keep "030" from matching inside a longer line, but also mean
    // that the first line of a text can't be changed. Only the first match is replaced, and a line
    // that is not found makes replace throw, so a mistyped case fails at once.
    const std::string whole = "\r\n" + std::string(from) + "\r\n";
    text.replace(text.find(whole), whole.size(), "\r\n" + std::string(to) + "\r\n");
  }
  return text;
}

class DropSession : public ::testing::TestWithParam<Case> {};

TEST_P(DropSession, StartsFromTheDropFileAndCarriesTheResultsBackIntoItsLines) {
  const Case& c = GetParam();
  DoorHarness door;
  door.putNodeFile("VEX_LUM.CFG", "1\r\n");
  door.sim.fileSystem.makeDirectory("C:\\BBS");
  door.sim.fileSystem.putFile(c.file, c.before);
  setDoorOptions(c.options);
  // Queued before the run, so that the key is there when the door asks for one.
  door.sim.simKeyboard.type("\r");

  EXPECT_EQ(door.run(), 0);
  // The options outlive the run and would steer the next test, so they are put back. The check on
  // run() above is an EXPECT for the same reason: an ASSERT would leave the test before this line.
  setDoorOptions({});

  EXPECT_EQ(state.exitInfo.userName(), Text(c.userName));
  EXPECT_EQ(state.exitInfo.handle(), Text(c.handle));
  EXPECT_EQ(state.exitInfo.securityLevel(), c.level);
  EXPECT_EQ(state.localMode, !c.remote);
  EXPECT_EQ(int{state.nodeNumber}, int{c.node});
  if (c.remote) {
    // Without a FOSSIL driver the remote session ends at the port; the minutes are untouched.
    EXPECT_EQ(door.row(1), "Unable to initialize fossil driver!!");
  } else {
    EXPECT_EQ(door.row(1), "[VEX] LuM GaUGeR! CoDeD By ZeNiTh");
  }
  EXPECT_EQ(state.exitInfo.minutesLeft(), c.minutes);
  // Compares the whole file, so lines that carry no result must come through unchanged. Time kept
  // in seconds goes back as whole minutes: 1799 is read as 29 minutes and written as 29 * 60 =
  // 1740.
  EXPECT_EQ(door.sim.fileSystem.fileText(c.file), c.after);
  // No node files are made beside it.
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\NODE1\\EXITINFO.BBS"));
  // In the case that starts from DORINFO1.DEF the file is the input and naturally still exists.
  if (std::string(c.file) != "C:\\NODE1\\DORINFO1.DEF") {
    EXPECT_FALSE(door.sim.fileSystem.exists("C:\\NODE1\\DORINFO1.DEF"));
  }
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), 0u);
}

// The node in the file goes before the one from the options: DoorSys31 is given 5 but its line
// says 2, so 2 holds. The option counts only where the file has no node line. The last argument
// turns the case names into test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DropSession,
    ::testing::Values(
        // Line 1 says local; no alias: the caller goes by name. Zeros fall out of the lines.
        Case{"Door32Local",
             "C:\\NODE1\\DOOR32.SYS",
             door32Local,
             {},
             "Sam Caller",
             "Sam Caller",
             50,
             45,
             false,
             3,
             lines({"0", "-1", "0", "Synchronet", "7", "Sam Caller", "", "50", "45", "1", "3"})},
        // Synchronet's comm type 0 for a door on its standard I/O: the link makes it remote.
        Case{"Door32LocalWithLink", "C:\\NODE1\\DOOR32.SYS", door32Local, withLink(), "Sam Caller",
             "Sam Caller", 50, 45, true, 3,
             lines({"0", "-1", "0", "Synchronet", "7", "Sam Caller", "", "50", "45", "1", "3"})},
        // No node line: --node gives it.
        Case{"Door32TelnetWithoutNode", "C:\\NODE1\\DOOR32.SYS", door32Telnet, withNode(5),
             "Sam Caller", "Sammy", 50, 45, true, 5, door32Telnet},
        Case{"DoorSys31", "C:\\NODE1\\DOOR.SYS", doorSys31("COM0:", "2"), withNode(5), "Sam Caller",
             "Sam Caller", 30, 29, false, 2,
             changed(doorSys31("COM0:", "2"), {{"030", "30"}, {"1799", "1740"}, {"029", "29"}})},
        Case{"DoorSys52Remote",
             "C:\\NODE1\\DOOR.SYS",
             doorSys52("COM2:"),
             {},
             "Sam Caller",
             "Sammy",
             30,
             29,
             true,
             2,
             changed(doorSys52("COM2:"), {{"030", "30"}, {"1799", "1740"}, {"029", "29"}})},
        Case{"ChainTxt",
             "C:\\NODE1\\CHAIN.TXT",
             chainTxt,
             {},
             "Sam Caller",
             "Sammy",
             70,
             45,
             false,
             4,
             changed(chainTxt, {{"0070", "70"}, {"2700.50", "2700.00"}})},
        Case{"DorInfoAloneWithNode", "C:\\NODE1\\DORINFO1.DEF", dorInfo, withNode(6), "SAM CALLER",
             "SAM CALLER", 40, 35, false, 6, changed(dorInfo, {{"0040", "40"}, {"035", "35"}})},
        // Named on the command line, wherever it is.
        Case{"GivenElsewhere", "C:\\BBS\\DOOR32.SYS", door32Local,
             withDropFile("C:\\BBS\\DOOR32.SYS"), "Sam Caller", "Sam Caller", 50, 45, false, 3,
             lines({"0", "-1", "0", "Synchronet", "7", "Sam Caller", "", "50", "45", "1", "3"})}),
    [](const auto& test) { return std::string(test.param.name); });

// The two files name different callers, so "John Doe" proves that EXITINFO.BBS was the one read.
// The padded "0040" and "035" in DORINFO1.DEF would change if results were written there too.
TEST(DropSessionChoice, ANodeWithExitInfoIsReadAsEverAndItsDorInfoLeftAlone) {
  DoorHarness door;
  putSampleNode(door);
  const std::string dorInfoBefore = dorInfo;
  door.putNodeFile("DORINFO1.DEF", dorInfoBefore);
  door.sim.simKeyboard.type("\r");

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(state.source, SessionSource::raNode);
  EXPECT_EQ(state.exitInfo.userName(), Text("John Doe"));
  EXPECT_EQ(door.exitInfoAfter().exitTime(), Text("14:03"));
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\NODE1\\DORINFO1.DEF"), dorInfoBefore);
}

TEST(DropSessionChoice, ALocalTryNeedsNoBbsFilesAndWritesNone) {
  DoorHarness door;
  door.putNodeFile("VEX_LUM.CFG", "1\r\n");
  // With local set, the name, level and minutes come from the options, as there is no drop file to
  // read them from.
  DoorOptions options;
  options.local = true;
  options.name = "Sid Sysop";
  options.level = 200;
  options.minutes = 15;
  setDoorOptions(options);
  door.sim.simKeyboard.type("\r");

  EXPECT_EQ(door.run(), 0);
  setDoorOptions({});

  EXPECT_EQ(door.row(1), "[VEX] LuM GaUGeR! CoDeD By ZeNiTh");
  EXPECT_TRUE(state.localMode);
  EXPECT_EQ(state.exitInfo.userName(), Text("Sid Sysop"));
  EXPECT_EQ(state.exitInfo.securityLevel(), 200);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 15);
  EXPECT_FALSE(door.sim.fileSystem.exists("C:\\NODE1\\EXITINFO.BBS"));
}

TEST(DropSessionChoice, ADropFileWithoutItsLinesStopsWithTheLineAndWritesNothing) {
  DoorHarness door;
  door.putNodeFile("VEX_LUM.CFG", "1\r\n");
  door.putNodeFile("DOOR32.SYS", lines({"0", "-1", "0"}));

  EXPECT_EQ(door.run(), 0);

  EXPECT_EQ(door.row(1), " \xFE DOOR32.SYS has no line 4");
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\NODE1\\DOOR32.SYS"), lines({"0", "-1", "0"}));
}

}  // namespace
}  // namespace kivo::testing
