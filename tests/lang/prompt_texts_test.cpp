/*
 * Checks how a prompt number becomes text and how dates are formatted. A number that the open .RAL
 * file covers is read through the file's offset table, gets its colour code and loses its trailing
 * filler; others take the built-in text. The fixture loads hand-made file bytes through the real
 * loadLanguage, so the entry count and the open file in the session state are the ones promptText
 * uses in a session. Date formatting draws its month names from the same prompts, so a language
 * file changes them too. The later tests feed damaged and random files to the reader.
 */
#include "lang/prompt_texts.h"

#include <gtest/gtest.h>

#include <random>

#include "lang/language.h"
#include "nodefiles/language_files.h"
#include "support/door_harness.h"

namespace kivo {
namespace {

using nodefiles::RalEntry;

class PromptTextTest : public ::testing::Test {
 protected:
  void TearDown() override { closeLanguage(); }

  // Opens the bytes as the session's .RAL file, as the language start-up does.
  void useRal(const std::vector<std::uint8_t>& bytes) {
    door.removeLanguageFiles();
    door.putNodeFile("TEST.RAL", bytes);
    state.languageRecord.ralFileName() = "C:\\NODE1\\TEST.RAL";
    state.exitInfo.languageNumber() = 1;
    state.startDir = "C:\\NODE1\\";
    // The requested language and language 1 both fail here before the default file is reached, and
    // each would print its warning.
    state.showLanguageWarnings = false;
    // No LANGUAGE.RA: the default file name leads to the test file.
    state.defaultRalFile = "C:\\NODE1\\TEST.RAL";
    loadLanguage();
  }
  // Stores the low byte first: 0x0102 becomes 02 01. The caller must make sure that at + 1 lies
  // inside the vector.
  static void putWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  testing::DoorHarness door;
};

TEST_F(PromptTextTest, BuiltInTextsWithoutALanguageFile) {
  const std::vector<std::pair<std::uint16_t, std::string>> cases = {
      {0, ""},
      {1, "Y Yes"},
      {68, "YN= Continue? [Yes/no/=]"},
      {72, ""},
      {98, "Choose a user (enter the line number): "},
      {117, "ON "},
      {169, "Name                         Line   BaudRate   Status     Location"},
      {274, "Delete ending   at line #"},
      {283, "Begin your message now. Words are wrapped automaticaly."},
      {395, "Dec"},
      {473, ""},
      {480, "DD-Mmm-YY"},
      {653, "Female"},
      {654, ""},
      {65535, ""},
  };
  // Numbers without a text, such as 0, 654 and 65535, give an empty text and no error.
  for (const auto& [number, text] : cases) EXPECT_EQ(promptText(number).str(), text) << number;
}

TEST_F(PromptTextTest, ColourCodePlacement) {
  struct Case {
    std::uint8_t colour;
    std::string text;
    std::string expected;
  };
  // A colour other than 0 adds a code. It goes in front of the text, unless the stored text holds
  // an 0xFF anywhere; then it goes after the first blank, or still in front when there is no
  // blank. Trailing zero and 0xFF bytes are trimmed, while an 0xFF inside the text stays. An empty
  // text with a colour keeps its bare code, so only a result with neither text nor code falls back
  // to the built-in prompt.
  const std::vector<Case> cases = {
      {14, "Press (Enter) to continue:", "`A14:Press (Enter) to continue:"},
      {14, std::string("YN= Continue? [Yes/no/=]") + '\xFF', "YN= `A14:Continue? [Yes/no/=]"},
      {9, std::string("NoBlank") + '\xFF', "`A9:NoBlank"},
      {9, std::string("Mid\xFFmark ok"), "Mid\xFFmark `A9:ok"},
      {0, std::string("plain\0\xFF\0", 8), "plain"},
      {200, "", "`A200:"},
      {0, std::string("\xFF\0", 2), "Y Yes"},  // empty after trimming: built-in prompt 1
  };
  for (const auto& c : cases) {
    useRal(nodefiles::buildRal({{c.colour, c.text}}));
    EXPECT_EQ(promptText(1).str(), c.expected);
    // A loaded file stays open, so it is closed before the next case replaces it.
    closeLanguage();
  }
}

TEST_F(PromptTextTest, WithoutColoursTheCodeIsLeftOut) {
  useRal(nodefiles::buildRal({{14, "Hello"}}));
  // Set after the load, so this also shows that the switch is looked at when a prompt is fetched.
  state.ralColours = false;
  EXPECT_EQ(promptText(1), "Hello");
}

TEST_F(PromptTextTest, StoredIndexValuesLoseOneByteInEvery256) {
  // Entry 1 starts at the stored offset; the filler before it is never read.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> cases = {
      {6, 6}, {255, 255}, {256, 255}, {511, 510}, {512, 510}};
  for (const auto& [stored, real] : cases) {
    // The filler would show up in the text if the reader started or stopped at a wrong offset.
    std::vector<std::uint8_t> bytes(real + 20, '#');
    putWord(bytes, 0, 2);
    putWord(bytes, 2, stored);
    // Entry 2 marks where entry 1 ends: one colour byte and five letters, so real + 6. Adding a
    // 255th part undoes the reader's conversion: for real 510 the end is 516, stored as 516 + 2 =
    // 518, and read back as 518 - 2 = 516.
    putWord(bytes, 4, static_cast<std::uint16_t>(real + 6 + (real + 6) / 255));
    bytes[real] = 0;
    std::copy_n("hello", 5, bytes.begin() + real + 1);
    useRal(bytes);
    EXPECT_EQ(promptText(1), "hello") << stored;
    closeLanguage();
  }
}

TEST_F(PromptTextTest, LastEntryRunsToTheEndOfTheFile) {
  auto bytes = nodefiles::buildRal({{0, "first"}, {0, "last entry"}});
  useRal(bytes);
  EXPECT_EQ(promptText(1), "first");
  // No offset follows the last entry, so its end has to come from the file size.
  EXPECT_EQ(promptText(2), "last entry");
}

TEST_F(PromptTextTest, FailedReadGivesEmptyTextWithoutFallBack) {
  // Entry 1 is empty and would normally give the built-in "Y Yes", so an empty result can only
  // come from the failed read.
  useRal(nodefiles::buildRal({{0, ""}, {0, "second"}}));
  door.sim.fileSystem.failReads("C:\\NODE1\\TEST.RAL", 30);
  EXPECT_EQ(promptText(1), "");
  // The file has two entries, so prompt 68 needs no read and the failure does not touch it.
  EXPECT_EQ(promptText(68), "YN= Continue? [Yes/no/=]");
}

TEST_F(PromptTextTest, BrokenIndexesNeverCrash) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    std::vector<std::uint8_t> b(10, 0);
    putWord(b, 0, 2);
    putWord(b, 2, 60000);  // past the end
    putWord(b, 4, 60010);
    cases.push_back({"offsets past the end", b});
  }
  {
    std::vector<std::uint8_t> b = nodefiles::buildRal({{0, "aaaa"}, {0, "bbbb"}});
    // Entry 1 would run from 12 to 6, a negative length that must not wrap round to a huge one.
    putWord(b, 2, 12);  // entry 1 starts after entry 2
    putWord(b, 4, 6);
    cases.push_back({"decreasing offsets", b});
  }
  {
    std::vector<std::uint8_t> b = nodefiles::buildRal({{0, "x"}});
    // The index has room for one offset, so the offsets of later entries would lie beyond the end
    // of the file.
    putWord(b, 0, 400);
    cases.push_back({"count larger than the index", b});
  }
  for (const auto& c : cases) {
    useRal(c.bytes);
    // Goes from 0 to one past the last entry, so the numbers just outside the index are tried as
    // well.
    for (std::uint16_t n = 0; n <= state.ralEntryCount + 1; ++n) {
      const Text text = promptText(n);
      EXPECT_LE(text.length(), 255U) << c.what;
    }
    closeLanguage();
  }
  // Offsets past the end read nothing: the text is empty.
  useRal(cases[0].bytes);
  EXPECT_EQ(promptText(1), "");
}

TEST_F(PromptTextTest, FormatDateOfChristmas95) {
  // Input is month-day-year. Formats 1 to 3 end in a blank, which makes them nine characters wide
  // like format 4, and the unknown format 9 behaves like 4.
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {1, "25-12-95 "}, {2, "12-25-95 "}, {3, "95-12-25 "}, {4, "25-Dec-95"}, {9, "25-Dec-95"}};
  for (const auto& [format, text] : cases)
    EXPECT_EQ(formatDate("12-25-95", format).str(), text) << +format;
}

TEST_F(PromptTextTest, FormatZeroUsesTheCallersDateFormat) {
  // A caller's setting of 0 or 7 ends in the day-month-name form, so a 0 there does not lead back
  // to itself.
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {0, "25-Dec-95"}, {1, "25-12-95 "}, {3, "95-12-25 "}, {7, "25-Dec-95"}};
  for (const auto& [dateFormat, text] : cases) {
    state.exitInfo.dateFormat() = dateFormat;
    EXPECT_EQ(formatDate("12-25-95", 0).str(), text) << +dateFormat;
  }
}

TEST_F(PromptTextTest, FormatDateOfBadDates) {
  for (const char* date :
       {"13-01-95", "00-10-95", "01-32-95", "01-00-95", "", "garbage!", "-1-01-95"})
    EXPECT_EQ(formatDate(date, 2), "Invalid  ") << date;
  // Only the first eight characters are taken as the date, and what follows them is ignored.
  EXPECT_EQ(formatDate("12-25-95 and more", 2), "12-25-95 ");
  EXPECT_EQ(formatDate("12/25/95", 4), "25/Dec/95");  // format 4 keeps the separators
}

TEST_F(PromptTextTest, MonthNamesComeFromTheLanguageFile) {
  // The other 394 entries are empty and colourless, so they fall back to built-in texts. Index 394
  // is prompt 395, the name for December, which is why November stays English.
  std::vector<RalEntry> entries(395);
  entries[394] = {0, "Dez"};
  useRal(nodefiles::buildRal(entries));
  EXPECT_EQ(formatDate("12-25-95", 4), "25-Dez-95");
  EXPECT_EQ(formatDate("11-25-95", 4), "25-Nov-95");
}

TEST_F(PromptTextTest, RandomRalFilesStayInsideTheFile) {
  // The fixed seed gives the same files on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::uint8_t> bytes(random() % 600);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    useRal(bytes);
    for (std::uint16_t n = 0; n < 40; ++n) promptText(n);
    closeLanguage();
  }
  SUCCEED();  // the sanitizers watch every read
}

}  // namespace
}  // namespace kivo
