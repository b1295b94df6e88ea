// Each art file through the door's output to an ANSI caller: the caller's terminal (libvterm)
// and the door's local screen must show the same cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "term/term_fixture.h"
#include "term/vt_reference.h"

namespace kivo::testing {
namespace {

// The shared art beside the checkout: next to the main tree, or two levels up from a worktree.
std::string artDir() {
  const auto beside = std::filesystem::path(KIVO_SHARED_TESTDATA).lexically_normal();
  const auto fromWorktree = beside.parent_path().parent_path().parent_path() / "shared/testdata";
  for (const auto& dir : {beside / "art", fromWorktree / "art"})
    if (std::filesystem::is_directory(dir)) return dir.string();
  return {};
}

std::vector<std::string> artFiles() {
  std::vector<std::string> names;
  if (artDir().empty()) return names;
  for (const auto& entry : std::filesystem::directory_iterator(artDir()))
    if (entry.path().extension() == ".ans") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A display file ends at its ^Z; the SAUCE record after it is not shown.
std::string artBytes(const std::string& name) {
  std::ifstream in(artDir() + "/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.substr(0, bytes.find('\x1a'));
}

class ArtOnBothScreens : public ::testing::TestWithParam<std::string> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ArtOnBothScreens);

TEST(ArtFiles, AreThere) {
  EXPECT_FALSE(artFiles().empty()) << "no art files found beside " KIVO_SHARED_TESTDATA;
}

TEST_P(ArtOnBothScreens, CallerAndLocalScreenAgree) {
  const std::string bytes = artBytes(GetParam());
  ASSERT_FALSE(bytes.empty());
  TermSession session(Terminal::ansi);
  session.output(bytes);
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
                           std::string name = file.param.substr(0, file.param.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kivo::testing
