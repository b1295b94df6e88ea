/*
 * Pins down the 255-byte limit of Text and its behaviour at positions beyond the end.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo {
namespace {

TEST(Text, AppendingPastTheLimitCuts) {
  Text text(std::string(250, 'a'));
  // 250 + 10 would make 260, so only the first five digits fit.
  text += "0123456789";
  EXPECT_EQ(text.length(), 255u);
  EXPECT_EQ(text.view().substr(250), "01234");
  text += 'x';
  EXPECT_EQ(text.length(), 255u);
}

TEST(Text, EditingKeepsTheBytes) {
  Text text("Hello world");
  text.erase(5, 6);
  EXPECT_EQ(text, Text("Hello"));
  text.insert(0, ">> ");
  EXPECT_EQ(text, Text(">> Hello"));
  EXPECT_EQ(text.find("Hel"), 3u);
  EXPECT_EQ(text.find("xyz"), Text::npos);
  EXPECT_EQ(text.mid(3, 2), Text("He"));
  // A start past the end gives an empty text, not an error.
  EXPECT_EQ(text.mid(40), Text());
  EXPECT_EQ(text[200], 0);
}

}  // namespace
}  // namespace kivo
