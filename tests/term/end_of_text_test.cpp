// The end-of-file scan passes over the bytes between its stops at once; held here to a scan
// that hands every byte to the same commands, on texts dense with what it must not pass over
// and cut into pieces anywhere, as a display file's reads cut them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/ascii.h"
#include "term/avatar_filter.h"
#include "term/end_of_text.h"
#include "term/term_fixture.h"

namespace kivo::testing {
namespace {

// Where the mark is when every byte goes through the commands: the text's length when none.
std::size_t markByteByByte(const std::vector<std::uint8_t>& text) {
  AvatarCommandScan commands;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!commands.takes(text[i]) && text[i] == ascii::endOfFileMark) return i;
  return text.size();
}

// The mark as a display finds it: piece by piece, the scan's state carried between them.
std::size_t markInPieces(const std::vector<std::uint8_t>& text,
                         const std::vector<std::size_t>& cuts) {
  EndOfText endOfText;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
    const std::size_t before = endOfText.scan(text.data() + from, to - from);
    if (before < to - from) return from + before;
    from = to;
  }
  return text.size();
}

TEST(EndOfTextScan, FindsTheMarkWhereEveryByteThroughTheCommandsFindsIt) {
  // The stops, the command bytes that take arguments, small counts and lengths, and text.
  const std::vector<std::uint8_t> alphabet = {ascii::endOfFileMark,
                                              avatarLeadIn,
                                              avatarRepeat,
                                              avatarClearScreen,
                                              0x01,
                                              0x02,
                                              0x03,
                                              0x08,
                                              0x0a,
                                              0x0b,
                                              0x0c,
                                              0x0d,
                                              0x0e,
                                              0x0f,
                                              0x19,
                                              'A',
                                              ' ',
                                              0x1b,
                                              '[',
                                              'm',
                                              0xff,
                                              0x80};
  std::mt19937 random(37);
  for (const Terminal terminal : {Terminal::plain, Terminal::ansi, Terminal::avatar}) {
    TermSession session(terminal);
    for (int round = 0; round < 4000; ++round) {
      std::vector<std::uint8_t> text(std::uniform_int_distribution<std::size_t>(0, 300)(random));
      // Mostly plain text with the bytes that matter sprinkled in, sometimes nothing but them.
      const bool dense = round % 4 == 0;
      for (std::uint8_t& b : text) {
        const bool special = dense || random() % 16 == 0;
        b = special ? alphabet[random() % alphabet.size()]
                    : static_cast<std::uint8_t>(0x20 + random() % 0x5f);
      }
      std::vector<std::size_t> cuts;
      for (std::size_t at = 0; at < text.size(); ++at)
        if (random() % 40 == 0) cuts.push_back(at);
      EXPECT_EQ(markInPieces(text, cuts), markByteByByte(text))
          << "terminal " << static_cast<int>(terminal) << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace kivo::testing
