// Other BBSes' drop files into node files and back: the library, and ranode from / back as
// a BBS's door command runs them.

#include "nodefiles/drop_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "session/exit_info_record.h"
#include "session/ra_records.h"
#include "support/child_process.h"

namespace kivo::nodefiles {
namespace {

using kivo::testing::readHostFile;
using kivo::testing::TempDirectory;

// Checks both directions of the drop-file conversion, first by calling the library and then by
// running the ranode program. Text fixtures go through readDropFile into a DropCaller,
// nodeFilesFromDrop turns that into named byte buffers, and the tests copy those buffers into
// record types to read single fields. carryBack is tested the other way, by comparing the whole
// rewritten text. The fixtures doorSys, chainTxt and door32 serve both directions, so changing a
// line in one of them shifts expected values in several tests. The ranode tests use real files in
// a temporary directory, where `back` needs the node that `from` wrote.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// Copies byte for byte, so line ends and a trailing 1Ah survive into the text the tests compare.
std::string textOf(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Puts `end` after every text, the last one included, and an empty text gives an empty line, so
// the nth item is line n of the file.
std::string lines(std::initializer_list<const char*> texts, const char* end = "\r\n") {
  std::string out;
  for (const char* text : texts) out += std::string(text) + end;
  return out;
}

// DOOR.SYS as BBSes write it: the 52 lines, the fields the door does not use filled in.
std::string doorSys(const char* com, const char* seconds, const char* end = "\r\n") {
  return lines({com,
                "19200",
                "8",
                "2",
                "19200",
                "Y",
                "N",
                "Y",
                "Y",
                "Sam Caller",
                "Shelbyville, IL",
                "555-0101",
                "555-0102",
                "SECRET",
                "30",
                "14",
                "12-24-23",
                seconds,
                "20",
                "GR",
                "25",
                "N",
                "1",
                "1",
                "12-31-99",
                "42",
                "Z",
                "3",
                "4",
                "0",
                "9999",
                "01-01-80",
                "C:\\BBS\\",
                "C:\\GEN\\",
                "Sid Sysop",
                "Sammy",
                "00:00",
                "Y",
                "N",
                "Y",
                "7",
                "0",
                "12-24-23",
                "10:00",
                "09:00",
                "9999",
                "0",
                "10",
                "20",
                "a comment",
                "0",
                "5"},
               end);
}

std::string chainTxt(const char* seconds) {
  return lines({"42",
                "Wally",
                "Walt Caller",
                "",
                "33",
                "M",
                "0.00",
                "12/24/23",
                "80",
                "25",
                "60",
                "0",
                "0",
                "1",
                "1",
                seconds,
                "C:\\WWIV\\GFILES\\",
                "C:\\WWIV\\DATA\\",
                "LOG.TXT",
                "14400",
                "2",
                "WWIV Test",
                "The Sysop",
                "36000",
                "120",
                "0",
                "0",
                "0",
                "0",
                "8N1",
                "57600",
                "4"});
}

// Synchronet's "GAP (original)" DOOR.SYS: the first 31 lines of the 52, then blank ones.
std::string gapOriginal() {
  std::string text = doorSys("COM2:", "1200");
  std::size_t at = 0;
  for (int n = 0; n < 31; ++n) at = text.find("\r\n", at) + 2;
  std::string blanks;
  for (int n = 31; n < 52; ++n) blanks += "\r\n";
  return text.substr(0, at) + blanks;
}

const std::string door32 = lines(
    {"2", "7", "38400", "Mystic BBS v1.12", "12", "Jane Caller", "Janey", "50", "45", "1", "3"});

// One drop file and the caller it must give. The bytes are held by value because most cases build
// them from temporaries.
struct FromCase {
  const char* name;
  DropFormat format;
  std::string bytes;
  DropCaller expected;
};

// GoogleTest finds this overload by the type's namespace and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const FromCase& c, std::ostream* out) {
  *out << c.name;
}

class FromDrop : public ::testing::TestWithParam<FromCase> {};

// Compares field by field, so a failure shows which field was read from the wrong line. `remote`
// is not among them; the test of the given link checks it.
TEST_P(FromDrop, TheCallerAndTheNodeComeFromTheirLines) {
  const FromCase& c = GetParam();
  const DropCaller caller = readDropFile(c.format, bytesOf(c.bytes));
  const DropCaller& e = c.expected;
  EXPECT_EQ(caller.userName, e.userName);
  EXPECT_EQ(caller.handle, e.handle);
  EXPECT_EQ(caller.securityLevel, e.securityLevel);
  EXPECT_EQ(caller.minutesLeft, e.minutesLeft);
  EXPECT_EQ(caller.baudRate, e.baudRate);
  EXPECT_EQ(caller.ansi, e.ansi);
  EXPECT_EQ(caller.nodeNumber, e.nodeNumber);
  EXPECT_EQ(caller.comPort, e.comPort);
  EXPECT_EQ(caller.screenLength, e.screenLength);
}

// Level, minutes and baud are all 16-bit numbers side by side, so the compiler does not notice if
// two are swapped. A speed above 65535 does not fit `baud`, which is why 115200 has a test of its
// own. `remote` keeps its default.
DropCaller caller(const char* name, const char* handle, std::uint16_t level, std::uint16_t minutes,
                  std::uint16_t baud, bool ansi, std::uint8_t node, unsigned com,
                  std::uint16_t lines) {
  DropCaller c;
  c.userName = name;
  c.handle = handle;
  c.securityLevel = level;
  c.minutesLeft = minutes;
  c.baudRate = baud;
  c.ansi = ansi;
  c.nodeNumber = node;
  c.comPort = com;
  c.screenLength = lines;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FromDrop,
    ::testing::Values(
        FromCase{.name = "Door32Telnet",
                 .format = DropFormat::door32,
                 .bytes = door32,
                 .expected = caller("Jane Caller", "Janey", 50, 45, 38400, true, 3, 1, 24)},
        FromCase{.name = "Door32LocalAscii",
                 .format = DropFormat::door32,
                 .bytes = lines({"0", "0", "0", "BBS", "1", "Sysop Self", "Sys", "255", "600", "0",
                                 "1"}),
                 .expected = caller("Sysop Self", "Sys", 255, 600, 0, false, 1, 0, 24)},
        FromCase{.name = "Door32TelnetWithoutSpeed",
                 .format = DropFormat::door32,
                 .bytes = lines({"2", "5", "0", "BBS", "1", "A B", "AB", "10", "5", "2", "9"}),
                 .expected = caller("A B", "AB", 10, 5, 38400, true, 9, 1, 24)},
        FromCase{.name = "DoorSys",
                 .format = DropFormat::doorSys,
                 .bytes = doorSys("COM2:", "1200"),
                 .expected = caller("Sam Caller", "Sammy", 30, 20, 19200, true, 2, 2, 25)},
        FromCase{.name = "DoorSysLocal",
                 .format = DropFormat::doorSys,
                 .bytes = doorSys("COM0:", "1200"),
                 .expected = caller("Sam Caller", "Sammy", 30, 20, 0, true, 2, 0, 25)},
        FromCase{.name = "DoorSysGapOriginalHasNoAliasAndGoesByName",
                 .format = DropFormat::doorSys,
                 .bytes = gapOriginal(),
                 .expected = caller("Sam Caller", "Sam Caller", 30, 20, 19200, true, 2, 2, 25)},
        FromCase{.name = "DoorSysOf31LinesGoesByName",
                 .format = DropFormat::doorSys,
                 .bytes = gapOriginal().substr(0, gapOriginal().size() - 21 * 2),
                 .expected = caller("Sam Caller", "Sam Caller", 30, 20, 19200, true, 2, 2, 25)},
        FromCase{.name = "Door32WithoutAliasGoesByName",
                 .format = DropFormat::door32,
                 .bytes = lines({"2", "5", "0", "BBS", "1", "A B", "", "10", "5", "2", "9"}),
                 .expected = caller("A B", "A B", 10, 5, 38400, true, 9, 1, 24)},
        FromCase{.name = "ChainTxt",
                 .format = DropFormat::chainTxt,
                 .bytes = chainTxt("2225.78"),
                 .expected = caller("Walt Caller", "Wally", 60, 37, 14400, true, 4, 2, 25)}),
    [](const auto& param) { return param.param.name; });

TEST(FromDropFile, AMissingOrNonNumericRequiredLineIsNamed) {
  try {
    readDropFile(DropFormat::door32, bytesOf(lines({"2", "7", "38400"})));
    // Reached only when readDropFile did not throw; without it the test would pass with no error
    // raised at all.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "DOOR32.SYS has no line 4");
  }
  try {
    readDropFile(DropFormat::chainTxt, bytesOf(chainTxt("lots")));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "CHAIN.TXT line 16 is not a number: \"lots\"");
  }
}

// Node 3 joins a USERON.BBS that holds only node 1's record, so the result must keep record 1,
// fill the gap for node 2 and append its own.
TEST(FromDropFile, NodeFilesCarryTheCallerAndKeepTheOtherNodesRecords) {
  const DropCaller c = readDropFile(DropFormat::door32, bytesOf(door32));
  UserOnRecord other;
  other.name() = Text("Other Caller");
  other.line() = 1;
  // The third member is the USERON.BBS already on disk, here one record long.
  NodeFromDrop node{"C:\\BBS\\NODE3\\", true, {other.bytes.begin(), other.bytes.end()}};
  const NodeFiles files = nodeFilesFromDrop(c, node);

  ExitInfoRecord exitInfo;
  // The size is asserted before the copy because copy_n reads a fixed number of bytes and would
  // run past the end of a shorter buffer.
  ASSERT_EQ(files.at("EXITINFO.BBS").size(), ExitInfoRecord::size);
  std::copy_n(files.at("EXITINFO.BBS").begin(), ExitInfoRecord::size, exitInfo.bytes.begin());
  EXPECT_EQ(exitInfo.userName(), Text("Jane Caller"));
  EXPECT_EQ(exitInfo.handle(), Text("Janey"));
  EXPECT_EQ(exitInfo.securityLevel(), 50);
  EXPECT_EQ(exitInfo.minutesLeft(), 45);
  EXPECT_EQ(exitInfo.baudRate(), 38400);
  EXPECT_EQ(exitInfo.attributes1(), 0x0A);
  EXPECT_EQ(exitInfo.totalCalls(), 0);  // nothing invented beyond the drop file

  EXPECT_EQ(textOf(files.at("DORINFO1.DEF")),
            lines({"Mystic BBS v1.12", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", "0", "JANE",
                   "CALLER", "", "1", "50", "45", "-1"}));

  const auto& userOn = files.at("USERON.BBS");
  // Records are placed by node number: node n starts at (n - 1) * size, so node 3 needs a file of
  // three records and its own starts at 2 * size.
  ASSERT_EQ(userOn.size(), 3 * UserOnRecord::size);
  EXPECT_TRUE(std::equal(other.bytes.begin(), other.bytes.end(), userOn.begin()));
  UserOnRecord idle, mine;
  std::copy_n(userOn.begin() + UserOnRecord::size, UserOnRecord::size, idle.bytes.begin());
  std::copy_n(userOn.begin() + 2 * UserOnRecord::size, UserOnRecord::size, mine.bytes.begin());
  // The filler record is not just zeros: it carries its own line number 2 with an empty name.
  EXPECT_EQ(idle.line(), 2);
  EXPECT_EQ(idle.name(), Text(""));
  EXPECT_EQ(mine.line(), 3);
  EXPECT_EQ(mine.name(), Text("Jane Caller"));
  EXPECT_EQ(mine.alias(), Text("Janey"));

  RaConfigImage config;
  std::copy_n(files.at("CONFIG.RA").begin(), RaConfigImage::size, config.bytes.begin());
  EXPECT_EQ(config.configVersion(), 0x0200);
  EXPECT_EQ(config.systemPath(), Text("C:\\BBS\\NODE3\\"));
  EXPECT_EQ(config.logPath(), Text("C:\\BBS\\NODE3\\RA.LOG"));

  // Only this flag changes between the two calls, so the missing CONFIG.RA can have no other
  // cause.
  node.writeConfig = false;
  EXPECT_EQ(nodeFilesFromDrop(c, node).count("CONFIG.RA"), 0u);
}

// A node of its own: CONFIG.RA and the language files made.
NodeFromDrop newNode() {
  NodeFromDrop node;
  node.systemPath = "C:\\N\\";
  return node;
}

// CallerLink::given overrides what the file says about being local. Port and speed are still taken
// from the file where it has them (COM2: stays 2, 19200 stays), and otherwise become 1 and 38400.
TEST(FromDropFile, ACallerOnTheGivenLinkIsRemoteWhateverTheDropFileSays) {
  struct Case {
    const char* name;
    DropFormat format;
    std::string bytes;
    unsigned comPort;
    std::uint32_t baudRate;
  };
  // Synchronet's DOOR32.SYS for a Standard I/O door: comm type 0 (local), handle -1.
  for (const Case& c :
       {Case{"Door32Local", DropFormat::door32,
             lines({"0", "-1", "38400", "Synchronet", "7", "Jane Caller", "Janey", "50", "45", "1",
                    "3"}),
             1, 38400},
        Case{"Door32LocalWithoutSpeed", DropFormat::door32,
             lines({"0", "-1", "0", "BBS", "7", "J C", "J", "50", "45", "1", "3"}), 1, 38400},
        Case{"DoorSysCom0", DropFormat::doorSys, doorSys("COM0:", "1200"), 1, 19200},
        Case{"DoorSysCom2", DropFormat::doorSys, doorSys("COM2:", "1200"), 2, 19200}}) {
    const DropCaller given = readDropFile(c.format, bytesOf(c.bytes), CallerLink::given);
    EXPECT_TRUE(given.remote) << c.name;
    EXPECT_EQ(given.comPort, c.comPort) << c.name;
    EXPECT_EQ(given.baudRate, c.baudRate) << c.name;
    const NodeFiles files = nodeFilesFromDrop(given, newNode());
    ExitInfoRecord exitInfo;
    std::copy_n(files.at("EXITINFO.BBS").begin(), ExitInfoRecord::size, exitInfo.bytes.begin());
    EXPECT_EQ(exitInfo.baudRate(), c.baudRate) << c.name;
    // The line ends on both sides make this match a whole line, so COM1 cannot be found inside a
    // longer port name.
    EXPECT_NE(textOf(files.at("DORINFO1.DEF")).find("\r\nCOM" + std::to_string(c.comPort) + "\r\n"),
              std::string::npos)
        << c.name;
  }
  // As the drop file says, the local ones stay local.
  EXPECT_FALSE(readDropFile(DropFormat::doorSys, bytesOf(doorSys("COM0:", "1200"))).remote);
}

// 115200 is more than the 16-bit field of EXITINFO.BBS can hold. The value must stop at 65535;
// plain truncation would give 115200 - 65536 = 49664, a believable but wrong speed.
TEST(FromDropFile, ASpeedBeyondSixteenBitsKeepsItsTrueRateWhereTheFileIsText) {
  const DropCaller c = readDropFile(
      DropFormat::door32,
      bytesOf(lines({"2", "5", "115200", "BBS", "1", "A B", "AB", "10", "5", "1", "1"})));
  const NodeFiles files = nodeFilesFromDrop(c, newNode());
  ExitInfoRecord exitInfo;
  std::copy_n(files.at("EXITINFO.BBS").begin(), ExitInfoRecord::size, exitInfo.bytes.begin());
  EXPECT_EQ(exitInfo.baudRate(), 65535);
  EXPECT_NE(textOf(files.at("DORINFO1.DEF")).find("\r\n115200 BAUD,N,8,1\r\n"), std::string::npos)
      << textOf(files.at("DORINFO1.DEF"));
}

// The door reads MODEM.RA beside CONFIG.RA and says "Error opening MODEM.RA" when there is none.
TEST(FromDropFile, ANewConfigComesWithAModemConfigOfTheCallersLink) {
  // Both kinds of caller use the same node, so the differing suffix comes from the caller alone.
  NodeFromDrop node = newNode();
  for (const bool remote : {true, false}) {
    const DropCaller c = readDropFile(
        DropFormat::door32,
        bytesOf(remote ? door32
                       : lines({"0", "0", "0", "BBS", "1", "S S", "S", "255", "60", "1", "1"})));
    const NodeFiles files = nodeFilesFromDrop(c, node);
    ASSERT_EQ(files.count("MODEM.RA"), 1u);
    ModemConfigImage modem;
    ASSERT_EQ(files.at("MODEM.RA").size(), ModemConfigImage::size);
    std::copy_n(files.at("MODEM.RA").begin(), ModemConfigImage::size, modem.bytes.begin());
    EXPECT_EQ(modem.sendBreak(), 0);
    // Status page 1 shows it after the speed of an error-free (remote) connect.
    EXPECT_EQ(modem.connectSuffix(), Text(remote ? "/ARQ" : ""));
  }
  // The system's own MODEM.RA, and one beside the sysop's own CONFIG.RA, are left alone.
  node.writeModem = false;
  EXPECT_EQ(
      nodeFilesFromDrop(readDropFile(DropFormat::door32, bytesOf(door32)), node).count("MODEM.RA"),
      0u);
  // Switched on again so that writeConfig alone is tested next: MODEM.RA is made only when both
  // flags are set.
  node.writeModem = true;
  node.writeConfig = false;
  EXPECT_EQ(
      nodeFilesFromDrop(readDropFile(DropFormat::door32, bytesOf(door32)), node).count("MODEM.RA"),
      0u);
}

// A drop file before the door ran and the exact text expected after it.
struct BackCase {
  const char* name;
  DropFormat format;
  std::string before;
  std::string after;  // minutes 7, level 99
};

void PrintTo(const BackCase& c, std::ostream* out) {
  *out << c.name;
}

class BackToDrop : public ::testing::TestWithParam<BackCase> {};

// The arguments are minutes, then level. Comparing the whole text proves that every other line,
// the style of line end and any trailing byte come through unchanged.
TEST_P(BackToDrop, OnlyTimeAndLevelChange) {
  const BackCase& c = GetParam();
  EXPECT_EQ(textOf(carryBack(c.format, bytesOf(c.before), 7, 99)), c.after);
}

// Builds an expected text by changing the first match of each pattern, in the order given, each on
// the result of the one before. A pattern that is not found changes nothing, so patterns include
// neighbouring lines to fix the place.
std::string replaced(std::string text,
                     std::initializer_list<std::pair<const char*, const char*>> changes) {
  for (const auto& [from, to] : changes) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, std::string_view(from).size(), to);
  }
  return text;
}

// Seven minutes are written in each file's own units: 7 on the minutes line, 420 on the seconds
// line of DOOR.SYS, and 420.00 in CHAIN.TXT, where 2225.78 had two decimals. DOOR.SYS holds the
// time twice and both lines must change. Its pattern takes in GR because another line further down
// is also 20. The appended 1Ah, the DOS end-of-file mark, must stay last, and a file without a
// final line end must not gain one.
INSTANTIATE_TEST_SUITE_P(
    Formats, BackToDrop,
    ::testing::Values(
        BackCase{.name = "Door32",
                 .format = DropFormat::door32,
                 .before = door32,
                 .after = replaced(door32, {{"\r\n50\r\n45\r\n", "\r\n99\r\n7\r\n"}})},
        BackCase{.name = "Door32UnixLinesAndNoLastLineEnd",
                 .format = DropFormat::door32,
                 .before = "2\n7\n38400\nBBS\n1\nJ C\nJ\n50\n45\n1\n3",
                 .after = "2\n7\n38400\nBBS\n1\nJ C\nJ\n99\n7\n1\n3"},
        BackCase{.name = "DoorSys",
                 .format = DropFormat::doorSys,
                 .before = doorSys("COM1:", "1200") + "\x1A",
                 .after = replaced(doorSys("COM1:", "420") + "\x1A",
                                   {{"\r\n30\r\n14\r\n", "\r\n99\r\n14\r\n"},
                                    {"\r\n20\r\nGR", "\r\n7\r\nGR"}})},
        BackCase{.name = "ChainTxtKeepsItsDecimals",
                 .format = DropFormat::chainTxt,
                 .before = chainTxt("2225.78"),
                 .after = replaced(chainTxt("420.00"), {{"\r\n60\r\n", "\r\n99\r\n"}})}),
    [](const auto& param) { return param.param.name; });

// ranode itself, in a BBS door command's order: from, the door, back.
int ranode(const std::string& arguments, const std::string& log) {
  // Both output streams go to `log`, which each run overwrites, so a test reads only the latest
  // run's messages. The single quotes suit paths that contain none themselves.
  const int status = std::system(
      (std::string("'") + RANODE_BINARY + "' " + arguments + " >'" + log + "' 2>&1").c_str());
  // A run ended by a signal has no exit code and gives -1, which no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs one node through two callers. The second `from` meets files that are already there and must
// not replace them.
TEST(RanodeDropFiles, FromWritesTheNodeAndBackCarriesTheDoorsChangesIntoTheDropFile) {
  TempDirectory work;
  const std::string drop = work.path() + "/door32.sys";  // the name's letter case is the BBS's
  // The temporary stream closes at the end of the statement, so the file is complete before ranode
  // opens it.
  std::ofstream(drop, std::ios::binary) << door32;
  const std::string node = work.path() + "/node";
  const std::string log = work.path() + "/log";
  // The node directory does not exist yet; `from` has to make it.
  ASSERT_EQ(ranode("from '" + drop + "' '" + node + "'", log), 0) << readHostFile(log);
  for (const char* name :
       {"EXITINFO.BBS", "DORINFO1.DEF", "USERON.BBS", "CONFIG.RA", "LANGUAGE.RA", "ENGLISH.RAL"})
    EXPECT_TRUE(std::filesystem::exists(node + "/" + name)) << name;
  RaConfigImage config;
  const std::string configBytes = readHostFile(node + "/CONFIG.RA");
  ASSERT_EQ(configBytes.size(), RaConfigImage::size);
  std::copy(configBytes.begin(), configBytes.end(), config.bytes.begin());
  std::string dosNode = "C:" + node + "\\";
  std::replace(dosNode.begin(), dosNode.end(), '/', '\\');
  EXPECT_EQ(config.systemPath(), Text(dosNode));
  // The door's session: time used, a new level.
  std::string exitInfo = readHostFile(node + "/EXITINFO.BBS");
  ExitInfoRecord record;
  std::copy(exitInfo.begin(), exitInfo.end(), record.bytes.begin());
  // Stands in for the door by changing the record in place, 45 to 12 minutes and 50 to 60 for the
  // level, and writing it back whole.
  record.minutesLeft() = 12;
  record.securityLevel() = 60;
  std::ofstream(node + "/EXITINFO.BBS", std::ios::binary)
      << std::string(record.bytes.begin(), record.bytes.end());
  ASSERT_EQ(ranode("back '" + node + "' '" + drop + "'", log), 0) << readHostFile(log);
  // The drop file has level before minutes, so the new pair reads 60, then 12.
  EXPECT_EQ(readHostFile(drop), replaced(door32, {{"\r\n50\r\n45\r\n", "\r\n60\r\n12\r\n"}}));

  // A second caller: CONFIG.RA and LANGUAGE.RA, now the system's own, are left alone.
  std::ofstream(node + "/CONFIG.RA", std::ios::binary) << "sysop's own";
  // Renaming to lower case checks that an existing file is recognised whatever the case of its
  // name. On a case-sensitive file system a plain lookup of LANGUAGE.RA would miss it and make a
  // second file, which the last check would catch.
  std::filesystem::remove(node + "/language.ra");
  std::filesystem::rename(node + "/LANGUAGE.RA", node + "/language.ra");
  std::ofstream(node + "/language.ra", std::ios::binary) << "sysop's languages";
  ASSERT_EQ(ranode("from '" + drop + "' '" + node + "'", log), 0) << readHostFile(log);
  EXPECT_EQ(readHostFile(node + "/CONFIG.RA"), "sysop's own");
  EXPECT_EQ(readHostFile(node + "/language.ra"), "sysop's languages");
  EXPECT_FALSE(std::filesystem::exists(node + "/LANGUAGE.RA"));
}

TEST(RanodeDropFiles, AnUnknownDropFileIsABadArgumentAndAShortOneAFailure) {
  TempDirectory work;
  const std::string log = work.path() + "/log";
  std::ofstream(work.path() + "/DOOR.SYS") << "COM1:\r\n";
  std::ofstream(work.path() + "/PCBOARD.SYS") << "x";
  // The name alone decides here: exit code 2 is for a file of an unknown kind, 1 for a known kind
  // that cannot be read in full.
  EXPECT_EQ(ranode("from '" + work.path() + "/PCBOARD.SYS' '" + work.path() + "/n'", log), 2);
  // One line naming what is accepted, not the whole usage.
  EXPECT_EQ(readHostFile(log),
            "ranode: not DOOR32.SYS, DOOR.SYS or CHAIN.TXT: " + work.path() + "/PCBOARD.SYS\n");
  EXPECT_EQ(ranode("from '" + work.path() + "/DOOR.SYS' '" + work.path() + "/n'", log), 1);
  EXPECT_EQ(readHostFile(log), "ranode: DOOR.SYS has no line 2\n");
  // Neither run may leave a node directory behind, so the drop file has to be accepted before
  // anything is written.
  EXPECT_FALSE(std::filesystem::exists(work.path() + "/n"));
}

TEST(RanodeDropFiles, DumpNamesEveryLineOfADropFile) {
  TempDirectory work;
  const std::string drop = work.path() + "/DOOR32.SYS";
  std::ofstream(drop, std::ios::binary) << door32;
  const std::string log = work.path() + "/log";
  ASSERT_EQ(ranode("dump '" + drop + "'", log), 0);
  const std::string out = readHostFile(log);
  // Line numbers are padded to two places, hence two spaces before 1 and 9 and one before 11.
  EXPECT_NE(out.find("line  1  comm type (0 local, 1 serial, 2 telnet) = \"2\"\n"),
            std::string::npos);
  EXPECT_NE(out.find("line  9  minutes left = \"45\"\n"), std::string::npos);
  EXPECT_NE(out.find("line 11  node number = \"3\"\n"), std::string::npos);
}

}  // namespace
}  // namespace kivo::nodefiles
