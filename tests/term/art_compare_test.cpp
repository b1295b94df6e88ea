// Each art file through the door's output to an ANSI caller: the caller's terminal (libvterm)
// and the door's local screen must show the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/display_file.h"
#include "term/term_fixture.h"
#include "term/vt_reference.h"

namespace kivo::testing {
namespace {

// The real art (tests/testdata/art) and screens written for these tests, each of which uses
// what the real art rarely does (tests/testdata/screens).
const std::vector<std::string> artDirs = {KIVO_TESTDATA "/art", KIVO_TESTDATA "/screens"};

std::vector<std::string> artFiles() {
  std::vector<std::string> paths;
  for (const auto& dir : artDirs) {
    if (!std::filesystem::is_directory(dir)) continue;  // ArtFiles.AreThere tells
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".ans") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ArtOnBothScreens : public ::testing::TestWithParam<std::string> {};

TEST(ArtFiles, AreThere) {
  for (const auto& dir : artDirs) {
    int count = 0;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      count += entry.path().extension() == ".ans";
    EXPECT_GT(count, 0) << dir;
  }
}

TEST_P(ArtOnBothScreens, CallerAndLocalScreenAgree) {
  // Shown as a display file, as the door shows art: it ends at the file's end-of-file mark.
  TermSession session(Terminal::ansi);
  session.sim.fileSystem.putFile("C:\\ART.ANS", fileBytes(GetParam()));
  ASSERT_EQ(showDisplayFile("C:\\ART.ANS", {}, 0), 0);
  const std::string received = session.sent();
  ASSERT_FALSE(received.empty());
  VtReference caller;
  caller.feed(received);
  int differing = 0;
  std::string first;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::uint8_t ch = session.charAt(column, row);
      const std::uint8_t attr = session.attrAt(column, row);
      const bool blank = ch == ' ' || ch == 0;
      const std::uint8_t theirs = caller.charAt(column, row);
      const bool theirsBlank = theirs == ' ' || theirs == 0;
      const std::uint8_t mask = blank ? 0x70 : 0xFF;  // blankForeground
      const bool same = (blank ? theirsBlank : ch == theirs) &&
                        (attr & mask) == (caller.attrAt(column, row) & mask);
      if (!same && ++differing == 1)
        first = "column " + std::to_string(column) + " row " + std::to_string(row) + ": door '" +
                std::string(1, static_cast<char>(ch)) + "'/" + std::to_string(attr) + ", caller '" +
                std::string(1, static_cast<char>(theirs)) + "'/" +
                std::to_string(caller.attrAt(column, row));
    }
  }
  RecordProperty("differingCells", differing);
  EXPECT_EQ(differing, 0) << GetParam() << ", first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Art, ArtOnBothScreens, ::testing::ValuesIn(artFiles()),
                         [](const ::testing::TestParamInfo<std::string>& file) {
                           const std::string base =
                               std::filesystem::path(file.param).filename().string();
                           std::string name = base.substr(0, base.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kivo::testing
