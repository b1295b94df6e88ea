#include "platform/host/screen_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kivo::platform::host {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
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
  EXPECT_EQ(lines[0], "Hi\xE2\x94\x80\xE2\x98\xBA" + std::string(76, ' '));
  EXPECT_EQ(lines[1], std::string(80, ' '));
  EXPECT_EQ(lines[2], std::string(80, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "\xE2\x96\x88");
  std::string firstAttributes = "1F1F1F1F";
  for (int column = 4; column < 80; ++column) firstAttributes += "07";
  EXPECT_EQ(lines[25], firstAttributes);
  EXPECT_EQ(lines[49].size(), 160u);
  EXPECT_EQ(lines[49].substr(156), "078E");
}

TEST(ScreenDump, UnwritablePathFails) {
  TextScreen screen;
  EXPECT_FALSE(writeScreenDump(screen, "/nonexistent-directory/dump.txt"));
}

}  // namespace
}  // namespace kivo::platform::host
