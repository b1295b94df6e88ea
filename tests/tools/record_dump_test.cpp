/*
 * Checks the tables that describe the record files and the text listing made from them. The layout
 * test compares each table with itself, for order and overlap, and then with known offsets. The
 * dump tests take bytes from the node builder, find the layout by file name and compare the
 * listing line by line, once for a file of one record and once for a file of several with a
 * cut-off end.
 */
#include "nodefiles/record_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodefiles/node_builder.h"
#include "session/ra_records.h"

namespace kivo::nodefiles {
namespace {

// Throws when the name is unknown, which ends the test with a clear message; a reference has no
// empty value to return.
const FieldInfo& fieldNamed(const RecordLayout& layout, const std::string& name) {
  for (const FieldInfo& field : layout.fields)
    if (field.name == name) return field;
  throw std::runtime_error("no field " + name + " in " + layout.fileName);
}

// Text after the last line feed is dropped, so a listing whose last line is not ended comes out
// one line short.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool hasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : linesOf(text))
    if (l == line) return true;
  return false;
}

TEST(RecordLayouts, FieldsLieInsideTheRecordWithoutOverlapAtTheFilesOffsets) {
  for (const RecordLayout& layout : recordLayouts()) {
    std::size_t end = 0;
    for (const FieldInfo& field : layout.fields) {
      // A text field has a length byte in front that its size does not count, so one of size 35
      // takes 36 bytes.
      const std::size_t width = field.type == FieldType::Text ? field.size + 1 : field.size;
      // Fields must be listed in rising order; gaps between them are allowed, overlaps are not.
      EXPECT_GE(field.offset, end) << layout.fileName << " " << field.name;
      end = field.offset + width;
      EXPECT_LE(end, layout.recordSize) << layout.fileName << " " << field.name;
    }
  }
  struct Case {
    const char* file;
    const char* field;
    std::size_t offset, size;
    FieldType type;
  };
  // Array elements are worked out from the first one: paging times take 5 + 1 bytes, so day 6 is
  // 36 bytes on; function keys take 60 + 1 and count from 1, so key 10 is nine steps on.
  for (const Case& c : std::vector<Case>{
           {"EXITINFO.BBS", "userName", 241, 35, FieldType::Text},
           {"EXITINFO.BBS", "minutesUsedToday", 721, 2, FieldType::Signed},
           {"EXITINFO.BBS", "minutesLeft", 1293, 2, FieldType::Unsigned},
           {"EXITINFO.BBS", "attributes1", 675, 1, FieldType::Bits},
           {"EXITINFO.BBS", "ripGraphics", 2276, 1, FieldType::Unsigned},
           {"CONFIG.RA", "pagingEnd[6]", 637 + 36, 5, FieldType::Text},
           {"CONFIG.RA", "sysopFunctionKeys[10]", 1552 + 61 * 9, 60, FieldType::Text},
           {"CONFIG.RA", "logPath", 1410, 60, FieldType::Text},
           {"LIMITS.RA", "speedValues[10]", 24, 2, FieldType::Unsigned},
           {"USERON.BBS", "line", 72, 1, FieldType::Unsigned},
       }) {
    const FieldInfo& field = fieldNamed(*layoutForFile(c.file), c.field);
    EXPECT_EQ(field.offset, c.offset) << c.field;
    EXPECT_EQ(field.size, c.size) << c.field;
    EXPECT_EQ(field.type, c.type) << c.field;
  }
}

TEST(RecordDump, ListsABuiltExitInfoByTheDoorsNames) {
  NodeOptions options;
  // The byte above ASCII must be listed as \x82, while the quotes inside the text are not escaped.
  options.handle = "Caf\x82 \"Ace\"";
  options.minutesUsedToday = -5;
  options.securityLevel = 200;
  const auto bytes = buildNode(options).at("EXITINFO.BBS");
  const std::string dump = dumpRecords(*layoutForFile("EXITINFO.BBS"), bytes);
  for (const char* line :
       {"userName = \"John Doe\"", "handle = \"Caf\\x82 \"Ace\"\"", "minutesLeft = 60",
        "minutesUsedToday = -5", "securityLevel = 200", "limitForBaud = 2000",
        "attributes1 = 10 (bits 00001010)", "thirdDate = \"\""})
    EXPECT_TRUE(hasLine(dump, line)) << line << "\n" << dump;
  // A file of one record has exactly one line for each field and no "record 0:" heading.
  EXPECT_EQ(linesOf(dump).size(), layoutForFile("EXITINFO.BBS")->fields.size());
}

TEST(RecordDump, FilesOfRecordsAreListedRecordByRecord) {
  std::vector<std::uint8_t> bytes = buildNode(NodeOptions{}).at("LIMITS.RA");
  // Two whole records and 4 bytes of a third.
  bytes.resize(2 * LimitsRecord::size);
  // Four bytes of 01 fill the first two 16-bit fields, each 0x0101 = 257; all later fields must
  // read as 0.
  bytes.insert(bytes.end(), 4, 0x01);
  // The layout is found by the last part of the path, in any case; further down a backslash path
  // works too, and an unknown name gives null.
  const RecordLayout* layout = layoutForFile("some/dir/Limits.Ra");
  ASSERT_NE(layout, nullptr);
  const auto lines = linesOf(dumpRecords(*layout, bytes));
  const std::size_t perRecord = 1 + layout->fields.size();
  // Each record has a heading and its fields; the extra line is the note on the cut-off record. It
  // comes first, so that record's fields start at + 2 instead of + 1.
  ASSERT_EQ(lines.size(), 3 * perRecord + 1);
  EXPECT_EQ(lines[0], "record 0:");
  EXPECT_EQ(lines[1], "  securityLimit = 10");
  EXPECT_EQ(lines[perRecord], "record 1:");
  EXPECT_EQ(lines[perRecord + 1], "  securityLimit = 50");
  EXPECT_EQ(lines[2 * perRecord], "# record 2 has 4 of 80 bytes; the rest is listed as zero");
  EXPECT_EQ(lines[2 * perRecord + 2], "  securityLimit = 257");
  EXPECT_EQ(lines[2 * perRecord + 3], "  dailyMinutes = 257");
  EXPECT_EQ(lines[2 * perRecord + 4], "  speedValues[0] = 0");

  EXPECT_EQ(layoutForFile("C:\\RA\\config.ra")->fileName, "CONFIG.RA");
  EXPECT_EQ(layoutForFile("DORINFO1.DEF"), nullptr);
}

}  // namespace
}  // namespace kivo::nodefiles
