/*
 * Writes a TextScreen to a host file with writeScreenDump and checks both the text and the file
 * that holds it. The text is 50 lines: 25 rows of glyphs in UTF-8, then the same rows as
 * attributes, two hex digits a cell. The other tests try a directory that does not exist and names
 * where something already stands, looking at type, mode, link count and neighbours afterwards.
 */
#include "platform/host/screen_dump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kivo::platform::host {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // start moves past each line feed, so text after the last one is not returned. The check below
  // notices such a rest: start reaches the size only if nothing follows the last line feed.
  for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
    lines.push_back(text.substr(start, at - start));
  EXPECT_EQ(start, text.size()) << "the last line ends with a line feed";
  return lines;
}

TEST(ScreenDump, GlyphLinesThenAttributeLines) {
  TextScreen screen;
  screen.textAttr = 0x1F;
  for (int ch : {0x48, 0x69, 0xC4, 0x01})  // "Hi", a line, a face
    screen.write(static_cast<std::uint8_t>(ch));
  // A cell is a glyph byte and then its attribute, so column 79 of row 24 begins 158 bytes into
  // that row. Setting memory directly avoids the scrolling that write could cause in the last
  // cell.
  screen.memory()[24 * TextScreen::bytesPerRow + 79 * 2] = 0xDB;
  screen.memory()[24 * TextScreen::bytesPerRow + 79 * 2 + 1] = 0x8E;
  screen.memory()[2 * TextScreen::bytesPerRow] = 0x00;  // row 3 starts with a NUL glyph

  char path[] = "/tmp/kivo_dump_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(writeScreenDump(screen, path));
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  std::remove(path);

  const std::vector<std::string> lines = linesOf(contents.str());
  ASSERT_EQ(lines.size(), 50u);
  // Two letters and two glyphs of three bytes each fill four columns, so 76 blanks complete the
  // 80. In bytes the line is 84 long.
  EXPECT_EQ(lines[0], "Hi\xE2\x94\x80\xE2\x98\xBA" + std::string(76, ' '));
  EXPECT_EQ(lines[1], std::string(80, ' '));
  EXPECT_EQ(lines[2], std::string(80, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "\xE2\x96\x88");
  std::string firstAttributes = "1F1F1F1F";
  for (int column = 4; column < 80; ++column) firstAttributes += "07";
  EXPECT_EQ(lines[25], firstAttributes);
  EXPECT_EQ(lines[49].size(), 160u);
  // Digits 156 to 159 belong to columns 78 and 79: an untouched cell, then the corner set above.
  EXPECT_EQ(lines[49].substr(156), "078E");
}

TEST(ScreenDump, UnwritablePathFails) {
  TextScreen screen;
  EXPECT_FALSE(writeScreenDump(screen, "/nonexistent-directory/dump.txt"));
}

// What may stand at the dump's name before the door ends: the dump replaces it with a file of
// its own, the door user's alone, and never writes through it.
struct Planted {
  const char* what;
  void (*plant)(const std::string& path, const std::string& victim);
};

const Planted plantedAtTheDumpsName[] = {
    {"nothing", [](const std::string&, const std::string&) {}},
    {"a link to another file",
     [](const std::string& path, const std::string& victim) {
       std::filesystem::create_symlink(victim, path);
     }},
    {"a file anybody may read and write",
     [](const std::string& path, const std::string&) {
       std::ofstream(path) << "old";
       chmod(path.c_str(), 0666);
     }},
    {"a hard link to another file",
     [](const std::string& path, const std::string& victim) {
       std::filesystem::create_hard_link(victim, path);
     }},
};

TEST(ScreenDump, IsANewFileOfTheDoorUsersAloneWhateverStoodAtItsName) {
  TextScreen screen;
  screen.write('X');
  for (const Planted& planted : plantedAtTheDumpsName) {
    kivo::testing::TempDirectory directory;
    const std::string path = directory.path() + "/screen.txt";
    const std::string victim = directory.path() + "/victim";
    std::ofstream(victim) << "the victim's own";
    planted.plant(path, victim);

    ASSERT_TRUE(writeScreenDump(screen, path)) << planted.what;
    EXPECT_EQ(kivo::testing::readHostFile(victim), "the victim's own") << planted.what;
    struct stat status {};
    // lstat does not follow a link, so a symbolic link left at the name would fail the regular
    // file check.
    ASSERT_EQ(lstat(path.c_str(), &status), 0) << planted.what;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << planted.what;
    EXPECT_EQ(status.st_mode & 07777, 0600u) << planted.what;
    EXPECT_EQ(status.st_nlink, 1u) << planted.what;
    EXPECT_EQ(kivo::testing::readHostFile(path), screenDumpOf(screen)) << planted.what;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory.path()))
      ++entries;
    // The two are the dump and the victim; a temporary file left behind would make three.
    EXPECT_EQ(entries, 2u) << planted.what << ": nothing left beside the dump";
  }
}

}  // namespace
}  // namespace kivo::platform::host
