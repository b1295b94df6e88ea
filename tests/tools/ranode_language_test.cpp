// ranode's language commands as a sysop uses them, and the kit reading what they wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lang/language.h"
#include "lang/prompt_texts.h"
#include "nodefiles/language_files.h"
#include "support/door_harness.h"
#include "support/ranode_run.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory, where ranode writes real files; the tests then load those into
// the simulated door or dump them again.
class RanodeLanguage : public ::testing::Test {
 protected:
  // Exit code; standard output in out_.
  int run(const std::vector<std::string>& args) {
    const testing::RanodeRun result = testing::runRanode(args, dir_.string());
    out_ = result.out;
    err_ = result.err;
    return result.exitCode;
  }
  // The file is taken byte for byte, so zero bytes and line ends come through unchanged.
  std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    const std::string text = testing::readHostFile(path.string());
    return {text.begin(), text.end()};
  }

  // Must stay declared before dir_, which is initialised from its path; members are built in the
  // order of declaration.
  testing::TempDirectory scratch_;
  fs::path dir_{scratch_.path()};
  std::string out_;
  std::string err_;
};

TEST_F(RanodeLanguage, BuiltFilesAreWhatTheDoorReads) {
  // The doubled backslashes put the escapes into the text file as written, such as \x20, so it is
  // ral-build that turns them into bytes.
  const std::string text =
      "# German prompts\n"
      "1: J Ja\n"
      "68 c14: JN= Weiter? [Ja/nein/=]\\xFF\n"
      "117: AN\\x20\n"
      "395: Dez\n";
  std::ofstream(dir_ / "german.txt") << text;
  ASSERT_EQ(run({"ral-build", (dir_ / "german.txt").string(), (dir_ / "GERMAN.RAL").string()}), 0)
      << err_;
  // Each call adds a record to the same file: two calls give 2 * 466 bytes, and the order decides
  // the language numbers, so Deutsch is number 2.
  ASSERT_EQ(run({"language", (dir_ / "LANGUAGE.RA").string(), "English", "C:\\RA\\ENGLISH.RAL"}),
            0);
  ASSERT_EQ(run({"language", (dir_ / "LANGUAGE.RA").string(), "Deutsch", "C:\\RA\\GERMAN.RAL",
                 "C:\\RA\\TXT\\DE"}),
            0);
  EXPECT_EQ(fs::file_size(dir_ / "LANGUAGE.RA"), 2 * 466U);

  testing::DoorHarness door;
  door.sim.fileSystem.makeDirectory("C:\\RA");
  door.putNodeFile("LANGUAGE.RA", bytesOf(dir_ / "LANGUAGE.RA"));
  door.sim.fileSystem.putFile("C:\\RA\\GERMAN.RAL", bytesOf(dir_ / "GERMAN.RAL"));
  // The start directory and language number must be set before loadLanguage, which finds the
  // record and then the prompt file through them.
  state.startDir = "C:\\NODE1\\";
  state.exitInfo.languageNumber() = 2;
  loadLanguage();
  EXPECT_EQ(state.languageRecord.languageName().value().str(), "Deutsch");
  EXPECT_EQ(state.languageRecord.languageTextDir().value().str(), "C:\\RA\\TXT\\DE");
  EXPECT_EQ(promptText(1).str(), "J Ja");
  EXPECT_EQ(promptText(2).str(), "N No");  // left out: the built-in text
  // The colour c14 comes out as the code `A14: after the hot keys "JN= ", not before them, and the
  // byte FF at the end is not part of the prompt text.
  EXPECT_EQ(promptText(68).str(), "JN= `A14:Weiter? [Ja/nein/=]");
  EXPECT_EQ(promptText(117).str(), "AN ");
  // Prompt 395 is the short name of December, so the date shows that the loaded prompts reach the
  // date formatting too.
  EXPECT_EQ(formatDate("12-25-95", 4).str(), "25-Dez-95");
  closeLanguage();

  ASSERT_EQ(run({"ral-dump", (dir_ / "GERMAN.RAL").string()}), 0);
  // The comment line is gone, but the rest comes back as it was typed, escapes included.
  EXPECT_EQ(out_, "1: J Ja\n68 c14: JN= Weiter? [Ja/nein/=]\\xFF\n117: AN\\x20\n395: Dez\n");
}

TEST_F(RanodeLanguage, BadTextNamesTheLine) {
  std::ofstream(dir_ / "bad.txt") << "1: fine\nabc: no number\n";
  EXPECT_EQ(run({"ral-build", (dir_ / "bad.txt").string(), (dir_ / "BAD.RAL").string()}), 1);
  EXPECT_NE(err_.find("line 2"), std::string::npos) << err_;
  // A bad line anywhere means no output file at all, not one holding the prompts before it.
  EXPECT_FALSE(fs::exists(dir_ / "BAD.RAL"));
}

// The readable text of 300 prompts whose last, "last", starts at byte `lastStart` of the .RAL
// file: a 602-byte index, then prompts of x as long as they need to be to fill the room.
std::string promptsWithTheLastAt(std::size_t lastStart) {
  constexpr std::size_t count = 300;
  std::size_t room = lastStart - (2 + 2 * count);
  std::string text;
  for (std::size_t n = 1; n < count; ++n) {
    // Takes up to 256 bytes, a length byte and 255 characters, but leaves one byte for each later
    // filler prompt. For 65280 the room is 64678: prompts 1 to 252 take 256 each, prompt 253 takes
    // 120, and the 46 up to 299 take one each.
    const std::size_t take = std::min<std::size_t>(256, room - (count - 1 - n));
    room -= take;
    // A prompt of one byte is only its length byte, thus empty, and needs no line in the text.
    if (take > 1) text += std::to_string(n) + ": " + std::string(take - 1, 'x') + "\n";
  }
  return text + std::to_string(count) + ": last\n";
}

TEST_F(RanodeLanguage, APromptMayStartAtTheLastByteTheIndexReaches) {
  std::ofstream(dir_ / "full.txt") << promptsWithTheLastAt(65280);
  ASSERT_EQ(run({"ral-build", (dir_ / "full.txt").string(), (dir_ / "FULL.RAL").string()}), 0)
      << err_;
  const std::vector<std::uint8_t> ral = bytesOf(dir_ / "FULL.RAL");
  // The last prompt starts at 65280 and adds its length byte and four characters.
  EXPECT_EQ(ral.size(), 65280U + 1 + 4);

  testing::DoorHarness door;
  door.putNodeFile("ENGLISH.RAL", ral);
  state.startDir = "C:\\NODE1\\";
  loadLanguage();
  EXPECT_EQ(promptText(300).str(), "last");
  EXPECT_EQ(promptText(1).str(), std::string(255, 'x'));
  closeLanguage();
}

TEST_F(RanodeLanguage, APromptPastTheIndexReachIsRefused) {
  // One byte further than the test above, which is the smallest start that must be refused.
  std::ofstream(dir_ / "over.txt") << promptsWithTheLastAt(65281);
  EXPECT_EQ(run({"ral-build", (dir_ / "over.txt").string(), (dir_ / "OVER.RAL").string()}), 1);
  EXPECT_NE(err_.find("prompt 300"), std::string::npos) << err_;
  EXPECT_NE(err_.find("65280"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(dir_ / "OVER.RAL"));
}

TEST_F(RanodeLanguage, DumpOfAFileTooShortForItsIndexFails) {
  // The explicit length keeps the zero byte; without it the string would end there.
  std::ofstream(dir_ / "SHORT.RAL", std::ios::binary) << std::string("\x09\x00\x06", 3);
  EXPECT_EQ(run({"ral-dump", (dir_ / "SHORT.RAL").string()}), 1);
}

TEST(RalText, EveryByteSurvivesTheReadableForm) {
  std::vector<nodefiles::RalEntry> entries;
  // Eight entries of 32 bytes cover all 256 byte values. The space added to each checks that
  // blanks at the end of a line are kept.
  for (int n = 0; n < 8; ++n) {
    std::string text;
    for (int b = 0; b < 32; ++b) text += static_cast<char>(n * 32 + b);
    entries.push_back({static_cast<std::uint8_t>(n + 1), text + " "});
  }
  std::string why;
  const auto back = nodefiles::ralFromText(nodefiles::ralToText(entries), why);
  ASSERT_TRUE(back.has_value()) << why;
  EXPECT_EQ(*back, entries);
  // The same entries must also survive the binary form, not just the text.
  EXPECT_EQ(nodefiles::readRal(nodefiles::buildRal(entries)), entries);
}

}  // namespace
}  // namespace kivo
