/*
 * Builds whole sets of node files in memory and reads them back through the record images to check
 * what each option puts where. Two helpers turn a file's bytes into one image or a list of
 * records, and a third splits text files into lines. The first test pins the default set, the
 * second changes many options at once and follows them into each file that carries them. The last
 * two test the choice of a time limit and the sample level list directly, without building a node.
 */
#include "nodefiles/node_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/exit_info_record.h"
#include "session/ra_records.h"

namespace kivo::nodefiles {
namespace {

// Lays a file's bytes over a record image of fixed size. The size check does not stop the test, as
// a fatal assertion needs a void function, so the copy is held to the smaller of the two sizes and
// stays in bounds for a file that is too short or too long.
template <class Image>
Image imageOf(const std::vector<std::uint8_t>& bytes) {
  Image image;
  EXPECT_EQ(bytes.size(), Image::size);
  std::copy_n(bytes.begin(), std::min(bytes.size(), Image::size), image.bytes.begin());
  return image;
}

// Splits a file into equal records. The division rounds down, so a partial record at the end fails
// the check and is then left out of the result.
template <class Record>
std::vector<Record> recordsOf(const std::vector<std::uint8_t>& bytes) {
  EXPECT_EQ(bytes.size() % Record::size, 0u);
  std::vector<Record> records(bytes.size() / Record::size);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::copy_n(bytes.begin() + static_cast<long>(i * Record::size), Record::size,
                records[i].bytes.begin());
  return records;
}

// The lines of a CR LF text file; the last line must be ended too.
std::vector<std::string> linesOf(const std::vector<std::uint8_t>& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each turn starts two bytes past the line end just found. When no more is found, start must be
  // at the end of the text; a file without a final CR LF leaves it short of that.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

TEST(BuildNode, DefaultsAreALocalCallOfJohnDoeOnNodeOne) {
  const NodeFiles files = buildNode(NodeOptions{});
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  // The whole list is compared, in the order the container gives, so a file added to the default
  // set fails here as well as one left out.
  EXPECT_EQ(names,
            (std::vector<std::string>{"CONFIG.RA", "DORINFO1.DEF", "ENGLISH.RAL", "EXITINFO.BBS",
                                      "LANGUAGE.RA", "LIMITS.RA", "MODEM.RA", "USERON.BBS",
                                      "VEX_LUM.CFG"}));

  const auto exitInfo = imageOf<ExitInfoRecord>(files.at("EXITINFO.BBS"));
  EXPECT_EQ(exitInfo.userName(), Text("John Doe"));
  EXPECT_EQ(exitInfo.handle(), Text("Johnny"));
  EXPECT_EQ(exitInfo.location(), Text("Springfield"));
  // A local call has speed 0, which also picks the local value of the limits and gives COM0 in
  // DORINFO1.DEF below.
  EXPECT_EQ(exitInfo.baudRate(), 0);
  EXPECT_EQ(exitInfo.securityLevel(), 100);
  EXPECT_EQ(exitInfo.minutesLeft(), 60);
  EXPECT_EQ(exitInfo.minutesUsedToday(), 0);
  EXPECT_EQ(exitInfo.attributes1() & 0x08, 0x08);
  EXPECT_EQ(exitInfo.attributes2() & 0x02, 0);
  EXPECT_EQ(exitInfo.screenLength(), 24);
  EXPECT_EQ(exitInfo.languageNumber(), 1);
  EXPECT_EQ(exitInfo.dateFormat(), 2);
  EXPECT_EQ(exitInfo.limitForBaud(), 1500);  // local value of the level-100 record

  const auto config = imageOf<RaConfigImage>(files.at("CONFIG.RA"));
  EXPECT_EQ(config.configVersion(), 0x0200);
  EXPECT_EQ(config.systemPath(), Text("C:\\RA\\"));
  EXPECT_EQ(config.logPath(), Text("C:\\RA\\RA.LOG"));
  EXPECT_EQ(config.perNodeFiles(), 1);
  EXPECT_EQ(config.compactLog(), 0);
  EXPECT_EQ(config.statusForeground(), 0);
  EXPECT_EQ(config.statusBackground(), 7);
  EXPECT_EQ(config.activityDir(), Text(""));
  EXPECT_EQ(files.at("MODEM.RA").size(), ModemConfigImage::size);

  std::vector<std::uint16_t> levels;
  for (const LimitsRecord& r : recordsOf<LimitsRecord>(files.at("LIMITS.RA")))
    levels.push_back(r.securityLimit());
  EXPECT_EQ(levels, (std::vector<std::uint16_t>{10, 50, 100, 200}));

  const auto userOn = recordsOf<UserOnRecord>(files.at("USERON.BBS"));
  ASSERT_EQ(userOn.size(), 2u);
  EXPECT_EQ(userOn[0].name(), Text("John Doe"));
  EXPECT_EQ(userOn[0].alias(), Text("Johnny"));
  EXPECT_EQ(userOn[0].city(), Text("Springfield"));
  EXPECT_EQ(userOn[0].line(), 1);
  EXPECT_NE(userOn[1].name(), Text("John Doe"));
  EXPECT_EQ(userOn[1].line(), 2);

  const auto dorInfo = linesOf(files.at("DORINFO1.DEF"));
  ASSERT_GE(dorInfo.size(), 4u);
  EXPECT_EQ(dorInfo[3], "COM0");
}

TEST(BuildNode, OptionsReachEveryFileThatHoldsThem) {
  NodeOptions o;
  // Five characters longer than the name field holds: the 40 must come out as 35 in both
  // EXITINFO.BBS and USERON.BBS.
  o.userName = std::string(40, 'N');
  // No limits record has level 75, so the caller falls back to the one for 50.
  o.securityLevel = 75;
  o.baudRate = 2400;
  o.minutesUsedToday = -5;
  o.ansi = false;
  o.avatar = true;
  o.comPort = 2;
  o.nodeNumber = 3;
  o.systemPath = "D:\\BBS";
  o.perNodeFiles = false;
  o.compactLog = true;
  o.activityDir = "C:\\NODES";
  o.configVersion = 0x01FF;
  const NodeFiles files = buildNode(o);

  const auto exitInfo = imageOf<ExitInfoRecord>(files.at("EXITINFO.BBS"));
  EXPECT_EQ(exitInfo.userName(), Text(std::string(35, 'N')));
  EXPECT_EQ(exitInfo.securityLevel(), 75);
  EXPECT_EQ(exitInfo.baudRate(), 2400);
  EXPECT_EQ(exitInfo.minutesUsedToday(), -5);
  // ANSI off and AVATAR on are the reverse of the defaults, so both bits must change from what the
  // first test saw.
  EXPECT_EQ(exitInfo.attributes1() & 0x08, 0);
  EXPECT_EQ(exitInfo.attributes2() & 0x02, 0x02);
  EXPECT_EQ(exitInfo.limitForBaud(), 60);  // level-50 record, 2400 column

  const auto config = imageOf<RaConfigImage>(files.at("CONFIG.RA"));
  EXPECT_EQ(config.configVersion(), 0x01FF);
  EXPECT_EQ(config.systemPath(), Text("D:\\BBS"));
  EXPECT_EQ(config.logPath(), Text("D:\\BBS\\RA.LOG"));
  EXPECT_EQ(config.perNodeFiles(), 0);
  EXPECT_EQ(config.compactLog(), 1);
  EXPECT_EQ(config.activityDir(), Text("C:\\NODES"));

  // Record i is line i + 1: the other caller on line 1, line 2 idle, the caller on line 3.
  const auto userOn = recordsOf<UserOnRecord>(files.at("USERON.BBS"));
  ASSERT_EQ(userOn.size(), 3u);
  EXPECT_EQ(userOn[2].name(), Text(std::string(35, 'N')));
  EXPECT_EQ(userOn[2].line(), 3);
  EXPECT_EQ(userOn[0].line(), 1);
  EXPECT_FALSE(userOn[0].name().empty());
  EXPECT_TRUE(userOn[1].name().empty());

  const auto dorInfo = linesOf(files.at("DORINFO1.DEF"));
  ASSERT_GE(dorInfo.size(), 4u);
  EXPECT_EQ(dorInfo[3], "COM2");

  // An empty log path that was set on purpose stays empty; it is not replaced by the one made from
  // the system path, as happens when the option is left alone.
  o.logPath = "";
  o.includeDorInfo = o.includeModem = o.includeLevelList = false;
  const NodeFiles fewer = buildNode(o);
  // The sum is zero only if all three files are absent.
  EXPECT_EQ(fewer.count("DORINFO1.DEF") + fewer.count("MODEM.RA") + fewer.count("VEX_LUM.CFG"), 0u);
  EXPECT_EQ(imageOf<RaConfigImage>(fewer.at("CONFIG.RA")).logPath(), Text(""));
}

// With levels 10, 50, 100 and 200, a caller of level 75 gets the record for 50: 1000 locally and
// 60 at 2400 baud. Level 65535 gets the record for 200, and level 9 lies below them all, so the
// limit is 0.
TEST(LimitForCaller, TakesTheHighestLevelNotAboveTheCallersAndTheColumnOfItsSpeed) {
  std::vector<LimitLevel> limits = defaultLimits();
  LimitLevel duplicate = limits[1];
  // A value found nowhere else in the table, so the level 75 cases would show it if the later
  // record were taken.
  duplicate.localValue = 9999;
  limits.push_back(duplicate);  // a later record of level 50 never wins over the first
  struct Case {
    std::uint16_t level, baud, expected;
  };
  for (const Case& c : std::vector<Case>{{100, 0, 1500},
                                         {75, 0, 1000},
                                         {75, 2400, 60},
                                         {200, 19200, 400},
                                         {200, 38400, 440},
                                         {65535, 300, 40},
                                         {9, 0, 0}})
    EXPECT_EQ(limitForCaller(limits, c.level, c.baud), c.expected)
        << "level " << c.level << " at " << c.baud;
}

TEST(SampleLevelList, IsFortyLinesThatTheDoorCanDraw) {
  const auto lines = linesOf(sampleLevelList());
  ASSERT_EQ(lines.size(), 40u);
  std::vector<long> head;
  // The list is ten numbers followed by ten groups of three lines, 10 + 3 * 10 = 40. The first six
  // numbers are column and row pairs, the columns at the even places.
  for (std::size_t i = 0; i < 10; ++i) head.push_back(std::stol(lines[i]));
  const long listColumn = head[0], listRow = head[1];
  // The marker runs four columns left of the level numbers.
  EXPECT_GE(listColumn, 5);
  for (std::size_t i : {0u, 2u, 4u}) EXPECT_TRUE(head[i] >= 1 && head[i] <= 80) << i;
  for (std::size_t i : {1u, 3u, 5u}) EXPECT_TRUE(head[i] >= 1 && head[i] <= 25) << i;
  for (std::size_t i = 6; i < 10; ++i) EXPECT_TRUE(head[i] >= 0 && head[i] <= 15) << i;

  std::vector<long> levels;
  for (std::size_t k = 0; k < 10; ++k) {
    const std::string& description = lines[10 + 3 * k];
    const long level = std::stol(lines[11 + 3 * k]);
    const std::string& message = lines[12 + 3 * k];
    // Conversion to a number would accept leading blanks or text after the digits; writing the
    // number back shows that the line holds nothing else.
    EXPECT_EQ(lines[11 + 3 * k], std::to_string(level));
    // Level 0 marks an unused group, whose texts may be empty and which takes no row in the list.
    if (level == 0) continue;
    levels.push_back(level);
    EXPECT_FALSE(description.empty()) << k;
    EXPECT_FALSE(message.empty()) << k;
    EXPECT_LE(description.size(), 255u);
  }
  // The list lines stay on screen and clear of the alias and message lines.
  const long lastListRow = listRow + static_cast<long>(levels.size()) - 1;
  EXPECT_LE(lastListRow, 25);
  for (long row : {head[3], head[5]}) EXPECT_TRUE(row < listRow || row > lastListRow) << row;
  // Every LIMITS.RA level of the sample node, so the default caller gets a mark.
  for (const LimitLevel& limit : defaultLimits())
    EXPECT_NE(std::find(levels.begin(), levels.end(), limit.level), levels.end()) << limit.level;
}

}  // namespace
}  // namespace kivo::nodefiles
