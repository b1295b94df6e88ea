/*
 * Exercises the language start-up against a simulated file system: which LANGUAGE.RA is read,
 * which .RAL file it leads to, and what happens as each choice fails. A test puts its files in
 * place, sets the language number in the shared session state and calls loadLanguage. It then
 * judges the outcome from prompt 1, the language record, the captured screen output and the log.
 * The fall-back order is the requested language, then language 1, then ENGLISH.RAL, then the
 * built-in texts. A successful load leaves the .RAL file open, so a closeLanguage has to follow
 * it.
 */
#include "lang/language.h"

#include <gtest/gtest.h>

#include "lang/prompt_texts.h"
#include "nodefiles/language_files.h"
#include "support/door_harness.h"
#include "support/output_capture.h"

namespace kivo {
namespace {

using nodefiles::LanguageEntry;
using nodefiles::RalEntry;

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests put their own language files in place, and the one where nothing opens depends on
    // there being none at the start.
    door.removeLanguageFiles();
    door.sim.fileSystem.makeDirectory("C:\\RA");
    state.startDir = "C:\\NODE1\\";
    state.systemDir = "C:\\RA\\";
    state.config.logPath() = "C:\\DOORS\\KIVO.LOG";
  }
  // This runs before the fixture's members are destroyed, so the .RAL file is closed while the
  // simulated file system still exists.
  void TearDown() override { closeLanguage(); }

  // Records follow each other with no header or separator, and languages count from 1, so the
  // second entry in the list is language 2.
  void putLanguages(const std::string& path, const std::vector<LanguageEntry>& entries) {
    std::vector<std::uint8_t> bytes;
    for (const auto& entry : entries) {
      const auto record = nodefiles::languageRecord(entry);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    door.sim.fileSystem.putFile(path, bytes);
  }
  // A .RAL file whose prompt 1 names the file, so a test sees which one is in use.
  void putRal(const std::string& path, const std::string& marker) {
    // The 0 is the entry's colour. With it no colour code is put into the text, so promptText(1)
    // equals the marker exactly.
    door.sim.fileSystem.putFile(path, nodefiles::buildRal({{0, marker}}));
  }

  // Declared ahead of the output capture, so it is constructed first and destroyed last.
  testing::DoorHarness door;
  testing::OutputCapture out;
};

// The tests compare the whole output with these, line ends included, so a change of wording or
// order in the warnings shows up here.
const char warning1[] = "Unable to use requested .RAL file. Trying language 1.\r\n";
const char warning2[] = "Unable to use language 1. Trying ENGLISH.RAL\r\n";
const char warning3[] = "WARNING: Unable to open any .RAL file. Some text may be suppressed!\r\n";

TEST_F(LanguageTest, RequestedLanguageIsUsedSilently) {
  putLanguages("C:\\NODE1\\LANGUAGE.RA", {{"English", "C:\\RA\\ENGLISH.RAL", ""},
                                          {"Deutsch", "C:\\RA\\GERMAN.RAL", "C:\\TXT\\DE"}});
  putRal("C:\\RA\\ENGLISH.RAL", "english");
  putRal("C:\\RA\\GERMAN.RAL", "german");
  state.exitInfo.languageNumber() = 2;
  loadLanguage();
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(promptText(1), "german");
  EXPECT_EQ(state.languageRecord.languageName().value().str(), "Deutsch");
  EXPECT_EQ(state.languageRecord.languageTextDir().value().str(), "C:\\TXT\\DE");
  // The number also survives a fall-back to language 1. It is set to 0 when the default file is
  // used.
  EXPECT_EQ(state.exitInfo.languageNumber(), 2);
}

TEST_F(LanguageTest, StartDirectoryCopyWinsOverSystemDirectory) {
  // Both directories hold a usable LANGUAGE.RA and .RAL file, so the marker alone tells which copy
  // was read.
  putLanguages("C:\\NODE1\\LANGUAGE.RA", {{"Node", "C:\\RA\\NODE.RAL", ""}});
  putLanguages("C:\\RA\\LANGUAGE.RA", {{"System", "C:\\RA\\SYSTEM.RAL", ""}});
  putRal("C:\\RA\\NODE.RAL", "node");
  putRal("C:\\RA\\SYSTEM.RAL", "system");
  state.exitInfo.languageNumber() = 1;
  loadLanguage();
  EXPECT_EQ(promptText(1), "node");
}

TEST_F(LanguageTest, SystemDirectoryCopyWhenNodeHasNone) {
  putLanguages("C:\\RA\\LANGUAGE.RA", {{"System", "C:\\RA\\SYSTEM.RAL", ""}});
  putRal("C:\\RA\\SYSTEM.RAL", "system");
  state.exitInfo.languageNumber() = 1;
  loadLanguage();
  EXPECT_EQ(promptText(1), "system");
}

TEST_F(LanguageTest, LanguageZeroIsLanguageOne) {
  putLanguages("C:\\NODE1\\LANGUAGE.RA", {{"English", "C:\\RA\\ENGLISH.RAL", ""}});
  putRal("C:\\RA\\ENGLISH.RAL", "english");
  // Zero is rewritten to 1 in the session state without a warning, unlike a number that is too
  // high.
  state.exitInfo.languageNumber() = 0;
  loadLanguage();
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(state.exitInfo.languageNumber(), 1);
  EXPECT_EQ(promptText(1), "english");
}

TEST_F(LanguageTest, NumberBeyondTheFileFallsBackToLanguageOne) {
  putLanguages("C:\\NODE1\\LANGUAGE.RA", {{"English", "C:\\RA\\ENGLISH.RAL", ""}});
  putRal("C:\\RA\\ENGLISH.RAL", "english");
  state.exitInfo.languageNumber() = 5;
  // Read before the load, so the difference covers the load alone. At about 18.2 ticks a second, a
  // one-second wait spans at least 18 ticks.
  const auto before = door.sim.simClock.elapsedTicks();
  loadLanguage();
  EXPECT_EQ(out.text(), warning1);
  EXPECT_GE(door.sim.simClock.elapsedTicks() - before, 18U);  // the one-second wait
  EXPECT_EQ(promptText(1), "english");
  // The number stays at 5 although language 1 is in use, so it does not tell which language was
  // loaded.
  EXPECT_EQ(state.exitInfo.languageNumber(), 5);
}

TEST_F(LanguageTest, PartialLastRecordDoesNotCount) {
  auto bytes = nodefiles::languageRecord({"English", "C:\\RA\\ENGLISH.RAL", ""});
  const auto second = nodefiles::languageRecord({"Partial", "C:\\RA\\PARTIAL.RAL", ""});
  // One whole record and the first 300 bytes of another leave the file with one language, so
  // number 2 is treated like a number beyond the file.
  bytes.insert(bytes.end(), second.begin(), second.begin() + 300);
  door.sim.fileSystem.putFile("C:\\NODE1\\LANGUAGE.RA", bytes);
  putRal("C:\\RA\\ENGLISH.RAL", "english");
  // This file exists, so the fall-back must come from the cut-off record and not from a .RAL file
  // that fails to open.
  putRal("C:\\RA\\PARTIAL.RAL", "partial");
  state.exitInfo.languageNumber() = 2;
  loadLanguage();
  EXPECT_EQ(out.text(), warning1);
  EXPECT_EQ(promptText(1), "english");
}

TEST_F(LanguageTest, DefaultFileAfterLanguageOneFailsTwice) {
  // The record itself can be read but its .RAL file is missing. Language 1 therefore fails once as
  // the requested language and again as the fall-back, which gives both warnings.
  putLanguages("C:\\NODE1\\LANGUAGE.RA", {{"English", "C:\\RA\\MISSING.RAL", "C:\\TXT"}});
  door.putNodeFile("ENGLISH.RAL", nodefiles::buildRal({{0, "default"}}));
  state.exitInfo.languageNumber() = 1;
  loadLanguage();
  EXPECT_EQ(out.text(), std::string(warning1) + warning2);
  // Zero stands for the default file, which belongs to no record in LANGUAGE.RA.
  EXPECT_EQ(state.exitInfo.languageNumber(), 0);
  EXPECT_EQ(state.languageRecord.languageName().value().str(), "Default");
  EXPECT_EQ(state.languageRecord.languageTextDir().value().str(),
            "C:\\TXT");  // kept from the last record
  EXPECT_EQ(promptText(1), "default");
  // The first two warnings go to the screen only. The third is the one that is logged.
  EXPECT_EQ(door.log(), "");
}

TEST_F(LanguageTest, NothingOpensAllPromptsAreBuiltInAndTheWarningIsLogged) {
  state.exitInfo.languageNumber() = 3;
  loadLanguage();
  EXPECT_EQ(out.text(), std::string(warning1) + warning2 + warning3);
  EXPECT_EQ(state.ralEntryCount, 0);
  EXPECT_EQ(state.languageRecord.languageName().value().str(), "Default");
  EXPECT_EQ(state.languageRecord.languageTextDir().value().str(), "");
  // Prompt 68 has a built-in text and prompt 72 has none, so the latter comes back empty.
  EXPECT_EQ(promptText(68), "YN= Continue? [Yes/no/=]");
  EXPECT_EQ(promptText(72), "");
  const std::string log = door.log();
  EXPECT_NE(log.find("WARNING: Unable to open any .RAL file. Some text may be suppressed!"),
            std::string::npos);
  // The inner search finds the first hit and the outer one starts a character after it, so finding
  // nothing more proves that a single warning was logged.
  EXPECT_EQ(log.find("WARNING", log.find("WARNING") + 1), std::string::npos);
}

TEST_F(LanguageTest, WithoutWarningsTheFallBackIsSilent) {
  // The switch silences both screen and log, yet the fall-back still runs to its end and leaves no
  // entries.
  state.showLanguageWarnings = false;
  state.exitInfo.languageNumber() = 1;
  loadLanguage();
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(door.log(), "");
  EXPECT_EQ(state.ralEntryCount, 0);
}

TEST_F(LanguageTest, RalFileShorterThanTwoBytesHasNoEntries) {
  putLanguages("C:\\NODE1\\LANGUAGE.RA", {{"English", "C:\\RA\\ENGLISH.RAL", ""}});
  // The entry count takes the first two bytes of the file, so a lone byte is not taken as a count
  // of 5 and the built-in texts answer.
  door.sim.fileSystem.putFile("C:\\RA\\ENGLISH.RAL", std::vector<std::uint8_t>{5});
  state.exitInfo.languageNumber() = 1;
  loadLanguage();
  EXPECT_EQ(state.ralEntryCount, 0);
  EXPECT_EQ(promptText(1), "Y Yes");
}

TEST_F(LanguageTest, RalFileStaysOpenSharedForReadingUntilClosed) {
  putLanguages("C:\\NODE1\\LANGUAGE.RA", {{"English", "C:\\RA\\ENGLISH.RAL", ""}});
  putRal("C:\\RA\\ENGLISH.RAL", "english");
  state.exitInfo.languageNumber() = 1;
  // Compared as a difference, because other handles may already be open.
  const auto openBefore = door.sim.fileSystem.openHandleCount();
  loadLanguage();
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), openBefore + 1);
  auto& files = door.sim.fileSystem;
  platform::FileHandle other = -1;
  // A second reader that denies writers gets in, so the session's own open cannot hold write
  // access.
  EXPECT_EQ(files.open("C:\\RA\\ENGLISH.RAL", platform::Access::read, platform::Sharing::denyWrite,
                       other),
            0);
  files.close(other);
  // A writer is refused although it denies nothing itself, so the refusal comes from the sharing
  // mode of the session's open.
  EXPECT_NE(files.open("C:\\RA\\ENGLISH.RAL", platform::Access::readWrite,
                       platform::Sharing::denyNone, other),
            0);
  closeLanguage();
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), openBefore);
  // The count must drop with the handle, since promptText then turns to the built-in texts and
  // does not read a closed file.
  EXPECT_EQ(state.ralEntryCount, 0);
  EXPECT_EQ(promptText(1), "Y Yes");
}

// A fresh state, as each test and each run of the door starts with, lets go of the open .RAL
// file: it no longer holds the handle, and never closes it through a platform that may be gone.
TEST_F(LanguageTest, AFreshStateLetsGoOfTheRalFileWithoutClosingIt) {
  putLanguages("C:\\NODE1\\LANGUAGE.RA", {{"English", "C:\\RA\\ENGLISH.RAL", ""}});
  putRal("C:\\RA\\ENGLISH.RAL", "english");
  state.exitInfo.languageNumber() = 1;
  loadLanguage();
  ASSERT_TRUE(state.ralFile.isOpen());
  const auto openWithRal = door.sim.fileSystem.openHandleCount();
  // With no platform installed, a close attempted during the reset would have nothing to go
  // through. The platform is put back before the checks and TearDown need it.
  platform::install(nullptr);
  resetSessionState();
  platform::install(&door.sim);
  EXPECT_FALSE(state.ralFile.isOpen());
  // The simulated handle is still counted as open, which shows that the reset forgot it and did
  // not close it.
  EXPECT_EQ(door.sim.fileSystem.openHandleCount(), openWithRal);
  EXPECT_EQ(promptText(1), "Y Yes");
}

}  // namespace
}  // namespace kivo
