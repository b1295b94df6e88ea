// Display files through the door's output: which candidate is shown, the pager, the page
// prompt's keys, stop keys and nested displays.
#include "console/display_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lang/language.h"
#include "nodefiles/language_files.h"
#include "platform/ascii.h"
#include "state/session_state.h"
#include "term/term_fixture.h"

namespace kivo::testing {
namespace {

using namespace std::string_literals;

// The built-in page prompt, as the tests look for it in the bytes sent to the caller. It has 20
// characters, and the pager test below counts on that number when it builds the wipe.
constexpr char prompt[] = "Continue? [Yes/no/=]";

// The search goes on one byte after the last hit and not behind it, so overlapping matches would
// count as well. The prompt cannot overlap itself, so for it this is the number of pauses.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// With 2 the text is "L1\r\nL2\r\n". "L1" is also the start of "L10", so a search for one
// particular line should include its CR LF when the file has ten lines or more.
std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

// Sets up one caller with the directories that the file search goes through. The session's
// settings live in the global state, not in this object, so a test changes them after constructing
// it and before showing a file. The clock callback set by answer() keeps a pointer to the object,
// which therefore must not be moved or copied while the callback is in use.
class DisplayFiles {
 public:
  // The terminal goes to the session first; the settings in the body then replace whatever the
  // session put in the same fields of the state.
  explicit DisplayFiles(Terminal terminal = Terminal::ansi, bool rip = false) : session(terminal) {
    auto& files = session.sim.fileSystem;
    for (const char* dir : {"C:\\LANG", "C:\\DOORS", "C:\\NODE1", "C:\\TEXT", "C:\\ELSE"})
      files.makeDirectory(dir);
    // Files that tests put into C:\\NODE1 are found by a bare name because this is the current
    // directory. The searches that look elsewhere change it afterwards.
    files.changeDirectory("C:\\NODE1");
    state.languageRecord.languageTextDir() = "C:\\LANG";
    // The door's directory carries its closing backslash, while the language and text directories
    // are given without one.
    state.doorDir = "C:\\DOORS\\";
    state.config.textFilesDir() = "C:\\TEXT";
    state.exitInfo.ripGraphics() = rip ? 1 : 0;
    state.exitInfo.screenLength() = 24;
  }
  // The caller answers each wait for a key with the next of `keys` (a 0 and the byte after it
  // form one extended key), as a caller who reads the prompt first does.
  void answer(const std::string& keys) {
    // Only the keys are replaced. The position in next_ runs on, so this is meant to be called
    // once for each object.
    answers_ = keys;
    // Each advance of the simulated clock types at most one key, so a key arrives only once the
    // program has let time pass. Typing them all ahead would be different: a display with stop
    // keys looks at typed keys while it is still writing text.
    session.sim.simClock.onAdvance = [this](std::uint64_t) {
      if (next_ >= answers_.size()) return;
      // A 0 needs the byte after it to make an extended key. As the last byte of the answers it
      // has no partner and is typed as a plain key.
      if (answers_[next_] == '\0' && next_ + 1 < answers_.size()) {
        session.sim.simKeyboard.typeExtended(static_cast<std::uint8_t>(answers_[next_ + 1]));
        next_ += 2;
      } else {
        // Takes one character at the present position and then steps past it.
        session.sim.simKeyboard.type(answers_.substr(next_++, 1));
      }
    };
  }
  void put(const std::string& path, const std::string& bytes) {
    session.sim.fileSystem.putFile(path, bytes);
  }
  TermSession session;

 private:
  std::string answers_;
  std::size_t next_ = 0;
};

// One row of the search table. Since a file's text is its own path, the bytes sent tell which
// candidate was opened. The rows name their fields, which must keep the order declared here; the
// two directories may be left out and are then null.
struct SearchCase {
  const char* row;
  Terminal terminal;
  bool rip;
  std::vector<std::string> files;  // each holds its own path as its text
  std::string name;
  std::string shown;                 // empty: nothing found
  const char* doorDir = nullptr;     // the door's directory, when not C:\\DOORS
  const char* currentDir = nullptr;  // the current directory, when not C:\\NODE1
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the same
// namespace as SearchCase.
void PrintTo(const SearchCase& c, std::ostream* out) {
  *out << c.name;
}

// Holds nothing itself: the terminal and the RIP setting come from the parameter, so the test body
// builds its own DisplayFiles once it has them.
class CandidateSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(CandidateSearch, ShowsTheFileThatDecides) {
  const SearchCase& c = GetParam();
  DisplayFiles display(c.terminal, c.rip);
  // The overrides have to follow the construction, which sets both directories to their usual
  // values.
  if (c.doorDir != nullptr) state.doorDir = c.doorDir;
  if (c.currentDir != nullptr) display.session.sim.fileSystem.changeDirectory(c.currentDir);
  for (const auto& path : c.files) display.put(path, path);
  // Called for its effect: it takes away what was sent while the session was set up, so that the
  // comparison below sees the display alone.
  display.session.sent();
  // No stop keys, and a third argument of 0, which shows the file without page prompts. With 1 in
  // its place the display is paged.
  const std::uint8_t result = showDisplayFile(Text(c.name), {}, 0);
  // A result of 1 means that no candidate was found; 0 means that a file was shown to its end.
  EXPECT_EQ(result, c.shown.empty() ? 1 : 0);
  EXPECT_EQ(display.session.sent(), c.shown);
  // Both checks hold for the row that finds nothing too: a failed search must leave neither the
  // display marked as active nor a file open.
  EXPECT_FALSE(state.displayActive);
  EXPECT_EQ(display.session.sim.fileSystem.openHandleCount(), 0U);
}

const Terminal ansi = Terminal::ansi;
const Terminal avatar = Terminal::avatar;
const Terminal plain = Terminal::plain;

// The numbers in the row names follow the search order: language directory 1 to 5, door directory
// 6 to 9, current directory 10 to 13, text directory 14 to 17, bare name 18. Most rows add a
// candidate that should lose, so a changed order shows up as the wrong path. A RIP or plain caller
// skips the language directory's KVO, yet gets it when a later directory is the same one;
// "c:\\lang\\" checks that this comparison ignores case.
INSTANTIATE_TEST_SUITE_P(
    Rows, CandidateSearch,
    ::testing::Values(
        SearchCase{.row = "1 language KVO before ANS",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\LANG\\NEWS.KVO", "C:\\LANG\\NEWS.ANS"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.KVO"},
        SearchCase{.row = "2 RIP caller gets RIP",
                   .terminal = ansi,
                   .rip = true,
                   .files = {"C:\\LANG\\NEWS.KVO", "C:\\LANG\\NEWS.RIP", "C:\\LANG\\NEWS.ANS"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.RIP"},
        SearchCase{.row = "2 RIP caller without RIP: KVO dropped, ANS",
                   .terminal = ansi,
                   .rip = true,
                   .files = {"C:\\LANG\\NEWS.KVO", "C:\\LANG\\NEWS.ANS"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.ANS"},
        SearchCase{.row = "2 RIP caller without RIP or ANS: ASC",
                   .terminal = ansi,
                   .rip = true,
                   .files = {"C:\\LANG\\NEWS.KVO", "C:\\LANG\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.ASC"},
        SearchCase{.row = "2 RIP caller with only KVO: door directory",
                   .terminal = ansi,
                   .rip = true,
                   .files = {"C:\\LANG\\NEWS.KVO", "C:\\DOORS\\NEWS.KVO"},
                   .name = "NEWS",
                   .shown = "C:\\DOORS\\NEWS.KVO"},
        SearchCase{.row = "3 language AVT for AVATAR",
                   .terminal = avatar,
                   .rip = false,
                   .files = {"C:\\LANG\\NEWS.AVT", "C:\\LANG\\NEWS.ANS"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.AVT"},
        SearchCase{.row = "4 language ANS for ANSI",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\LANG\\NEWS.ANS", "C:\\LANG\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.ANS"},
        SearchCase{.row = "5 plain caller: ASC over KVO",
                   .terminal = plain,
                   .rip = false,
                   .files = {"C:\\LANG\\NEWS.KVO", "C:\\LANG\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.ASC"},
        SearchCase{.row = "5 plain caller without ASC: door KVO",
                   .terminal = plain,
                   .rip = false,
                   .files = {"C:\\LANG\\NEWS.KVO", "C:\\DOORS\\NEWS.KVO"},
                   .name = "NEWS",
                   .shown = "C:\\DOORS\\NEWS.KVO"},
        SearchCase{.row = "5 ANSI caller, only ASC",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\LANG\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.ASC"},
        SearchCase{.row = "door directory is the current one: the text directory after it",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\TEXT\\NEWS.ANS"},
                   .name = "NEWS",
                   .shown = "C:\\TEXT\\NEWS.ANS",
                   .doorDir = "C:\\NODE1\\"},
        SearchCase{.row = "door directory is the language's, RIP caller with only KVO: its KVO",
                   .terminal = ansi,
                   .rip = true,
                   .files = {"C:\\LANG\\NEWS.KVO"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.KVO",
                   .doorDir = "c:\\lang\\"},
        SearchCase{.row = "door directory is the language's, plain caller with only KVO: its KVO",
                   .terminal = plain,
                   .rip = false,
                   .files = {"C:\\LANG\\NEWS.KVO"},
                   .name = "NEWS",
                   .shown = "C:\\LANG\\NEWS.KVO",
                   .doorDir = "C:\\LANG\\"},
        SearchCase{
            .row = "current directory is the language's, plain caller with only KVO: its KVO",
            .terminal = plain,
            .rip = false,
            .files = {"C:\\LANG\\NEWS.KVO", "C:\\TEXT\\NEWS.ASC"},
            .name = "NEWS",
            .shown = "C:\\LANG\\NEWS.KVO",
            .currentDir = "C:\\LANG"},
        SearchCase{.row = "6 door KVO first",
                   .terminal = plain,
                   .rip = false,
                   .files = {"C:\\DOORS\\NEWS.KVO", "C:\\DOORS\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\DOORS\\NEWS.KVO"},
        SearchCase{.row = "7 door AVT",
                   .terminal = avatar,
                   .rip = false,
                   .files = {"C:\\DOORS\\NEWS.AVT", "C:\\DOORS\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\DOORS\\NEWS.AVT"},
        SearchCase{.row = "8 door ANS",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\DOORS\\NEWS.ANS", "C:\\DOORS\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\DOORS\\NEWS.ANS"},
        SearchCase{.row = "8 AVATAR caller never gets ANS",
                   .terminal = avatar,
                   .rip = false,
                   .files = {"C:\\DOORS\\NEWS.ANS", "C:\\DOORS\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\DOORS\\NEWS.ASC"},
        SearchCase{.row = "9 door ASC before the current directory",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\DOORS\\NEWS.ASC", "C:\\NODE1\\NEWS.KVO"},
                   .name = "NEWS",
                   .shown = "C:\\DOORS\\NEWS.ASC"},
        SearchCase{.row = "10 current KVO",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\NODE1\\NEWS.KVO", "C:\\TEXT\\NEWS.KVO"},
                   .name = "NEWS",
                   .shown = "C:\\NODE1\\NEWS.KVO"},
        SearchCase{.row = "11 current AVT",
                   .terminal = avatar,
                   .rip = false,
                   .files = {"C:\\NODE1\\NEWS.AVT", "C:\\NODE1\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\NODE1\\NEWS.AVT"},
        SearchCase{.row = "12 current ANS",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\NODE1\\NEWS.ANS", "C:\\NODE1\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\NODE1\\NEWS.ANS"},
        SearchCase{.row = "13 current ASC",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\NODE1\\NEWS.ASC", "C:\\TEXT\\NEWS.KVO"},
                   .name = "NEWS",
                   .shown = "C:\\NODE1\\NEWS.ASC"},
        SearchCase{.row = "14 text KVO",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\TEXT\\NEWS.KVO", "C:\\TEXT\\NEWS.ANS"},
                   .name = "NEWS",
                   .shown = "C:\\TEXT\\NEWS.KVO"},
        SearchCase{.row = "15 text AVT",
                   .terminal = avatar,
                   .rip = false,
                   .files = {"C:\\TEXT\\NEWS.AVT", "C:\\TEXT\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\TEXT\\NEWS.AVT"},
        SearchCase{.row = "16 text ANS",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\TEXT\\NEWS.ANS", "C:\\TEXT\\NEWS.ASC"},
                   .name = "NEWS",
                   .shown = "C:\\TEXT\\NEWS.ANS"},
        SearchCase{.row = "17 text ASC",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\TEXT\\NEWS.ASC", "C:\\NODE1\\NEWS"},
                   .name = "NEWS",
                   .shown = "C:\\TEXT\\NEWS.ASC"},
        SearchCase{.row = "18 the bare name",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\NODE1\\NEWS"},
                   .name = "NEWS",
                   .shown = "C:\\NODE1\\NEWS"},
        SearchCase{.row = "a name with a dot is opened as it is",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\NODE1\\NEWS.TXT", "C:\\LANG\\NEWS.TXT.KVO"},
                   .name = "NEWS.TXT",
                   .shown = "C:\\NODE1\\NEWS.TXT"},
        SearchCase{.row = "a name with a directory is opened as it is",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\ELSE\\NEWS", "C:\\ELSE\\NEWS.KVO", "C:\\LANG\\NEWS.KVO"},
                   .name = "C:\\ELSE\\NEWS",
                   .shown = "C:\\ELSE\\NEWS"},
        SearchCase{.row = "nothing found",
                   .terminal = ansi,
                   .rip = false,
                   .files = {"C:\\ELSE\\NEWS.KVO"},
                   .name = "NEWS",
                   .shown = ""}),
    [](const ::testing::TestParamInfo<SearchCase>& param) {
      // GoogleTest allows only letters, digits and underscores in these names, so the rest is
      // dropped: "10 current KVO" becomes "10currentKVO". Rows must still differ after that,
      // because duplicate names are refused.
      std::string name;
      for (const char* p = param.param.row; *p != 0; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST(DisplayPager, PausesWhenTheScreenLengthIsCounted) {
  DisplayFiles display;
  display.put("C:\\NODE1\\NEWS.ASC", numberedLines(30));
  // The key is typed before the display starts and still answers the pause. As the prompt takes
  // it, it does not become the display's result, which stays 0.
  display.session.sim.simKeyboard.type("Y");
  EXPECT_EQ(showDisplayFile("NEWS", {}, 1), 0);
  const std::string sent = display.session.sent();
  // If there were no prompt, find would give npos and this would be the whole text, and the check
  // for L24 below would then fail.
  const std::string beforePrompt = sent.substr(0, sent.find(prompt));
  EXPECT_NE(beforePrompt.find("L23\r\n"), std::string::npos);
  EXPECT_EQ(beforePrompt.find("L24"), std::string::npos);
  // After the pause only seven of the 30 lines are left, too few to fill a second page.
  EXPECT_EQ(occurrences(sent, prompt), 1U);
  // The prompt is wiped with one backspace, blank, backspace per character.
  std::string wipe;
  for (int i = 0; i < 20; ++i) wipe += "\b \b";
  // Joining the three parts checks the order as well: the prompt, its complete wipe, and only then
  // the next line of the file.
  EXPECT_NE(sent.find(std::string(prompt) + wipe + "L24\r\n"), std::string::npos);
  EXPECT_NE(sent.find("L30\r\n"), std::string::npos);
}

struct CountCase {
  const char* what;
  std::string file;
  std::string lastBeforePause;  // the text that ends just before the first prompt
};

// The page length is 3 and the count starts at 1, so the pause comes when two lines have been
// counted. In the first case the long line and B make two. With 79 characters the full row counts
// as one line and its CR LF as another, so the pause comes before B. The form feed sets the count
// to 0 rather than 1, which leaves room for A, B and C.
TEST(DisplayPager, LineAndColumnCounts) {
  const std::vector<CountCase> cases = {
      {"78 characters and CR LF are one line", std::string(78, 'x') + "\r\nB\r\nC\r\nD\r\n",
       "B\r\n"},
      {"79 characters and CR LF are two lines", std::string(79, 'x') + "\r\nB\r\nC\r\nD\r\n",
       std::string(79, 'x') + "\r\n"},
      {"a form feed sets the count to 0", "\fA\r\nB\r\nC\r\nD\r\n", "C\r\n"},
      {"a backspace takes a column back", std::string(77, 'x') + "\byy\r\nB\r\nC\r\nD\r\n",
       "B\r\n"},
      {"a byte in column 80 starts the next line", std::string(79, 'x') + "\bB\r\nC\r\nD\r\n",
       std::string(79, 'x') + "\bB\r\n"},
      {"a bell takes no column", std::string(78, 'x') + "\a\r\nB\r\nC\r\nD\r\n", "B\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayFiles display(Terminal::plain);
    state.exitInfo.screenLength() = 3;
    display.put("C:\\NODE1\\COUNT.ASC", c.file);
    // The answer "=" shows the rest without further pauses, so one key is enough for each case
    // however many lines follow.
    display.session.sim.simKeyboard.type("=");
    EXPECT_EQ(showDisplayFile("COUNT", {}, 1), 0);
    const std::string sent = display.session.sent();
    const std::string beforePrompt = sent.substr(0, sent.find(prompt));
    // Without this check a shorter text would make the subtraction below wrap round to a huge
    // position, and substr would throw.
    ASSERT_GE(beforePrompt.size(), c.lastBeforePause.size());
    EXPECT_EQ(beforePrompt.substr(beforePrompt.size() - c.lastBeforePause.size()),
              c.lastBeforePause);
  }
}

TEST(DisplayPager, AnswersAtThePause) {
  struct Answer {
    const char* keys;
    std::uint8_t result;
    std::size_t prompts;
    bool allShown;
  };
  // 10 lines on pages of 3: a pause after every second line.
  const std::vector<Answer> answers = {
      {"YYYYY", 0, 5, true}, {"\r\r\r\r\r", 0, 5, true}, {"yy=", 0, 3, true},     {"=", 0, 1, true},
      {"N", 2, 1, false},    {"xq\r=", 0, 2, true},      {"\0\x48N", 2, 1, false}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.keys);
    DisplayFiles display;
    state.exitInfo.screenLength() = 3;
    display.put("C:\\NODE1\\LIST.ASC", numberedLines(10));
    // As a C string the row that starts with a 0 would be empty, so its three bytes are given with
    // their length. The extended key must be ignored at the prompt and N must then end the
    // display.
    display.answer(a.keys[0] == 0 ? std::string("\0\x48N", 3) : std::string(a.keys));
    EXPECT_EQ(showDisplayFile("LIST", "sS", 1), a.result);
    const std::string sent = display.session.sent();
    EXPECT_EQ(occurrences(sent, prompt), a.prompts);
    EXPECT_EQ(sent.find("L10\r\n") != std::string::npos, a.allShown);
    EXPECT_FALSE(state.displayActive);
    // The stop keys given to the display must be gone afterwards, also when it was ended at the
    // prompt by N and not by a stop key.
    EXPECT_TRUE(state.stopKeys.empty());
  }
}

// A page of 0 or 1 lines has no room for text beside the prompt, so paging is off although it is
// asked for. No key is typed here, and the output has to equal the file byte for byte, without
// prompt or wipe.
TEST(DisplayPager, ShortPageLengthsShowTheWholeFile) {
  for (std::uint16_t length : {0, 1}) {
    SCOPED_TRACE(length);
    DisplayFiles display;
    state.exitInfo.screenLength() = length;
    display.put("C:\\NODE1\\LIST.ASC", numberedLines(10));
    EXPECT_EQ(showDisplayFile("LIST", {}, 1), 0);
    const std::string sent = display.session.sent();
    EXPECT_EQ(sent, numberedLines(10));
  }
}

TEST(DisplayPager, APromptTooShortForItsKeysGivesWayToTheBuiltInOne) {
  DisplayFiles display;
  // The page prompt is the entry with index 67, so 68 entries are the fewest that contain it.
  std::vector<nodefiles::RalEntry> entries(68);
  entries[67] = {0, "Y"};
  // The bytes come from one call and the length from another, which works because both get the
  // same entries. Both temporary results last until the end of the statement, after the string has
  // copied the bytes.
  display.put("C:\\NODE1\\SHORT.RAL",
              std::string(reinterpret_cast<const char*>(nodefiles::buildRal(entries).data()),
                          nodefiles::buildRal(entries).size()));
  state.showLanguageWarnings = false;
  // The file has to exist and be named here before loadLanguage() runs.
  state.defaultRalFile = "C:\\NODE1\\SHORT.RAL";
  loadLanguage();
  // Makes sure that the short prompt was really loaded. Otherwise the built-in one could appear
  // just because there was no language file, and the test would pass without checking anything.
  ASSERT_EQ(state.ralEntryCount, 68);
  state.exitInfo.screenLength() = 3;
  display.put("C:\\NODE1\\LIST.ASC", numberedLines(10));
  display.answer("N");
  // The result 2 shows that the keys of the built-in prompt are in force as well as its text.
  EXPECT_EQ(showDisplayFile("LIST", {}, 1), 2);
  EXPECT_EQ(occurrences(display.session.sent(), prompt), 1U);
  closeLanguage();
}

// An x is passed over and the file runs to its end with result 0. In "xs" the s behind it still
// stops the display, and the result is the key as typed, so s and S are told apart.
TEST(DisplayStopKeys, OnlyAStopKeyEndsTheDisplay) {
  struct Typed {
    const char* keys;
    std::uint8_t result;
    bool allShown;
  };
  for (const Typed& t : {Typed{"x", 0, true}, Typed{"xs", 's', false}, Typed{"S", 'S', false}}) {
    SCOPED_TRACE(t.keys);
    DisplayFiles display;
    // The file is long enough that the display still has text to write when it sees the stop key;
    // the missing last line proves that it was cut short.
    display.put("C:\\NODE1\\LONG.ASC", numberedLines(200));
    display.session.sim.simKeyboard.type(t.keys);
    EXPECT_EQ(showDisplayFile("LONG", "sS", 0), t.result);
    EXPECT_EQ(display.session.sent().find("L200\r\n") != std::string::npos, t.allShown);
    EXPECT_TRUE(state.stopKeys.empty());
    // Keys that did not stop the display are used up too. If the x stayed behind, it would answer
    // whatever the door asks next.
    EXPECT_TRUE(state.localKeys.empty());
    EXPECT_EQ(display.session.sim.simKeyboard.pending(), 0U);
  }
}

// Here a key does not interrupt anything: all 50 lines are sent, the first key typed becomes the
// result, and b and c are thrown away. The display is not paged, so there is no prompt to take the
// key.
TEST(DisplayStopKeys, WithoutStopKeysATypedKeyIsTheResultAndTheRestIsDiscarded) {
  DisplayFiles display;
  display.put("C:\\NODE1\\LONG.ASC", numberedLines(50));
  display.session.sim.simKeyboard.type("abc");
  EXPECT_EQ(showDisplayFile("LONG", {}, 0), 'a');
  EXPECT_NE(display.session.sent().find("L50\r\n"), std::string::npos);
  EXPECT_TRUE(state.localKeys.empty());
  EXPECT_EQ(display.session.sim.simKeyboard.pending(), 0U);
}

TEST(DisplayEnd, LocalModeDoesNotWaitForTheOutputBuffer) {
  DisplayFiles display;
  state.localMode = true;
  // The status shows a carrier but at no time an empty output buffer, so a wait for that buffer
  // could not be satisfied. AH is read before AX is set, because AH is the upper half of AX and
  // the reply overwrites it.
  display.session.sim.fossilDriver.respond = [](platform::FossilRegisters& r) {
    if (r.ah() == platform::fossilFunction::status)
      r.ax = platform::fossilStatus::carrierDetect;  // output never empty
  };
  display.put("C:\\NODE1\\NEWS.ASC", "hello");
  EXPECT_EQ(showDisplayFile("NEWS", {}, 0), 0);
}

// Calls 1 to 39 report output still waiting and call 40 is the first to report it gone. The
// carrier is present in both replies, so the caller does not seem to have hung up.
TEST(DisplayEnd, RemoteCallerWaitsUntilTheOutputHasGone) {
  DisplayFiles display;
  int statusCalls = 0;
  display.session.sim.fossilDriver.respond = [&statusCalls](platform::FossilRegisters& r) {
    using namespace platform::fossilStatus;
    if (r.ah() == platform::fossilFunction::status)
      r.ax = ++statusCalls < 40 ? carrierDetect : carrierDetect | outputEmpty;
  };
  display.put("C:\\NODE1\\NEWS.ASC", "hello");
  EXPECT_EQ(showDisplayFile("NEWS", {}, 0), 0);
  // The count may go past 40, since the status can be asked for again after the output has gone.
  EXPECT_GE(statusCalls, 40);
}

// The end is looked for eight bytes at a time: the mark, and an AVATAR command whose argument
// is 26, fall at every place of those eight and of the file's pieces.
TEST(DisplayEnd, TheMarkAndACommandsTwentySixAreFoundWhereverTheyFall) {
  // The positions 0 to 139 go through seventeen full groups of eight and four places more, so each
  // offset within a group is tried many times.
  for (std::size_t at = 0; at < 140; ++at) {
    const std::string text(at, 'x');
    DisplayFiles ansiDisplay(ansi);
    ansiDisplay.put("C:\\NODE1\\NEWS.TXT", text + "\x1a" + "tail");
    ansiDisplay.session.sent();
    EXPECT_EQ(showDisplayFile("NEWS.TXT", {}, 0), 0);
    EXPECT_EQ(ansiDisplay.session.sent(), text) << "mark after " << at << " bytes";

    // This constructor writes the same global state as the one above, so the checks on the first
    // display have to be finished by now.
    DisplayFiles avatarDisplay(avatar);
    // The first 26 is the colour argument of ^V^A and must be sent on; G is text; the second 26 is
    // the real mark, and "tail" must not appear.
    avatarDisplay.put("C:\\NODE1\\NEWS.TXT", text + "\x16\x01\x1aG\x1a" + "tail");
    avatarDisplay.session.sent();
    EXPECT_EQ(showDisplayFile("NEWS.TXT", {}, 0), 0);
    EXPECT_EQ(avatarDisplay.session.sent(), text + "\x16\x01\x1aG") << "command after " << at;
  }
}

// The file's text ends at its end-of-file mark; a 26 inside an AVATAR command is an argument.
struct EndCase {
  // Also used unchanged as the test's name, so it may contain only letters and digits.
  const char* row;
  Terminal terminal;
  std::string file;
  std::string sent;
  std::string rowOne;  // the local screen's first row
  int attrAtOne;       // the attribute of its first cell
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.row;
}

class DisplayEndOfFile : public ::testing::TestWithParam<EndCase> {};

// Compares both places the text goes to: the bytes for the caller, and the local screen with its
// text and colour. They can differ, because an AVATAR command is sent as it stands but carried out
// on the screen.
TEST_P(DisplayEndOfFile, TheTextEndsAtTheMark) {
  const EndCase& c = GetParam();
  DisplayFiles display(c.terminal);
  display.put("C:\\NODE1\\NEWS.TXT", c.file);
  display.session.sent();
  EXPECT_EQ(showDisplayFile("NEWS.TXT", {}, 0), 0);
  EXPECT_EQ(display.session.sent(), c.sent);
  EXPECT_EQ(display.session.row(1), c.rowOne);
  EXPECT_EQ(display.session.attrAt(1, 1), c.attrAtOne);
  EXPECT_EQ(display.session.sim.fileSystem.openHandleCount(), 0U);
}

// Stands for the SAUCE record that art files carry behind the end-of-file mark. None of it may
// show up in a result.
const std::string sauce = "SAUCE00Title of the art";
// Long enough to put the mark beyond the first piece read from the file. The line wraps on the
// screen, so the first row holds only its first 80 characters.
const std::string longLine(200, '-');

// In the AVATAR rows a 26 counts according to its place. After ^V^A it is the colour 0x1A; after
// ^Y and a character it is a repeat count, giving 26 dashes; after ^V^H and a row it is the
// column, so X stands behind 25 blanks. In the pattern row ^V^Y repeats the two bytes 26 and "!"
// twice, and only "!!" is left. For other terminals these bytes are plain text, so the first 26
// ends the file.
INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayEndOfFile,
    ::testing::Values(EndCase{.row = "SauceAfterTheMark",
                              .terminal = ansi,
                              .file = "Hello\x1a" + sauce,
                              .sent = "Hello",
                              .rowOne = "Hello",
                              .attrAtOne = 7},
                      EndCase{.row = "MarkFirst",
                              .terminal = ansi,
                              .file = "\x1a" + sauce,
                              .sent = "",
                              .rowOne = "",
                              .attrAtOne = 7},
                      EndCase{.row = "MarkInALaterPiece",
                              .terminal = ansi,
                              .file = longLine + "\x1a" + sauce,
                              .sent = longLine,
                              .rowOne = longLine.substr(0, 80),
                              .attrAtOne = 7},
                      EndCase{.row = "AttributeTwentySix",
                              .terminal = avatar,
                              .file = "\x16\x01\x1aGreen\x1a" + sauce,
                              .sent = "\x16\x01\x1aGreen",
                              .rowOne = "Green",
                              .attrAtOne = 0x1A},
                      EndCase{.row = "TwentySixRepeats",
                              .terminal = avatar,
                              .file = "\x19-\x1a|\x1a" + sauce,
                              .sent = "\x19-\x1a|",
                              .rowOne = std::string(26, '-') + "|",
                              .attrAtOne = 7},
                      EndCase{.row = "ColumnTwentySix",
                              .terminal = avatar,
                              .file = "\x16\x08\x01\x1aX\x1a" + sauce,
                              .sent = "\x16\x08\x01\x1aX",
                              .rowOne = std::string(25, ' ') + "X",
                              .attrAtOne = 7},
                      // The mark inside a pattern is the pattern's; written out, it is no text.
                      EndCase{.row = "MarkInsideAPattern",
                              .terminal = avatar,
                              .file = "\x16\x19\x02\x1a!\x02\x1a" + sauce,
                              .sent = "!!",
                              .rowOne = "!!",
                              .attrAtOne = 7},
                      EndCase{.row = "UnknownCommandPairIsText",
                              .terminal = avatar,
                              .file = "\x16\x0f\x1a" + sauce,
                              .sent = "\x16\x0f",
                              .rowOne = "\x16\x0f",
                              .attrAtOne = 7},
                      // A ^V that opens no known command takes no argument: the 26 after it is
                      // the mark, and the ^V waits for the bytes written after the display.
                      EndCase{.row = "LoneCtrlVBeforeTheMark",
                              .terminal = avatar,
                              .file = "AB\x16\x1a" + sauce,
                              .sent = "AB",
                              .rowOne = "AB",
                              .attrAtOne = 7},
                      EndCase{.row = "LoneCtrlVBeforeTheMarkInALaterPiece",
                              .terminal = avatar,
                              .file = longLine.substr(0, 127) + "\x16\x1a" + sauce,
                              .sent = longLine.substr(0, 127),
                              .rowOne = longLine.substr(0, 80),
                              .attrAtOne = 7},
                      // A terminal without AVATAR has no ^Y: its count is the art's mark.
                      EndCase{.row = "NoRepeatForAnAnsiCaller",
                              .terminal = ansi,
                              .file = "\x19-\x1a|\x1a" + sauce,
                              .sent = "\x19-",
                              .rowOne = "\x19-",
                              .attrAtOne = 7},
                      EndCase{.row = "NoCommandForAPlainCaller",
                              .terminal = plain,
                              .file = "\x16\x08\x1a\x01\x1a" + sauce,
                              .sent = "\x16\x08",
                              .rowOne = "\x16",
                              .attrAtOne = 7},
                      EndCase{.row = "AfterAFormFeed",
                              .terminal = avatar,
                              .file = "\x0c\x1a" + sauce,
                              .sent = "\x16\x01\x03\x0c",
                              .rowOne = "",
                              .attrAtOne = 3}),
    [](const ::testing::TestParamInfo<EndCase>& endCase) {
      return std::string(endCase.param.row);
    });

// Real art with a SAUCE record: its title reaches neither screen.
TEST(DisplayEndOfFile, RealArtEndsBeforeItsSauce) {
  // Binary mode keeps the bytes as they are. In text mode some systems change CR LF or stop
  // reading at a 26, the very byte this test is about.
  std::ifstream in(KIVO_TESTDATA "/art/g1-iniq.ans", std::ios::binary);
  const std::string art{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A missing file would give an empty string, and every check below that something is absent
  // would then pass. These two conditions make sure that the record is there to be left out.
  ASSERT_NE(art.find("SAUCE00iniquity net"), std::string::npos);
  ASSERT_NE(art.find("19980222"), std::string::npos);  // the record's date
  DisplayFiles display(ansi);
  display.put("C:\\NODE1\\G1.ANS", art);
  display.session.sent();
  EXPECT_EQ(showDisplayFile("G1.ANS", {}, 0), 0);
  const std::string sent = display.session.sent();
  EXPECT_EQ(sent.find("SAUCE"), std::string::npos);
  EXPECT_EQ(sent.find("19980222"), std::string::npos);
  // Looks at all 25 rows of the screen, as the title could land anywhere, depending on where the
  // art leaves the cursor.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(display.session.row(row).find("SAUCE"), std::string::npos) << "row " << row;
    EXPECT_EQ(display.session.row(row).find("19980222"), std::string::npos) << "row " << row;
  }
}

// The command ^K! takes the name up to the bar, and the file's text appears in its place, between
// A and B. The closing check is on the outer display: the end of the inner one must not leave it
// marked as active.
TEST(DisplayNesting, ANamedFileInsideADisplayHasNoStopKeysAndTheOuterPaging) {
  DisplayFiles display;
  state.exitInfo.screenLength() = 3;
  display.put("C:\\NODE1\\OUTER.ASC", "A\x0b!INNER|B");
  display.put("C:\\NODE1\\INNER.ASC", "i1 i2 i3 i4 i5 i6");
  EXPECT_EQ(showDisplayFile("OUTER", "sS", 0), 0);
  EXPECT_EQ(display.session.sent(), "Ai1 i2 i3 i4 i5 i6B");
  EXPECT_FALSE(state.displayActive);
}

TEST(DisplayNesting, ANamedFileOutsideADisplayIsPagedWithStopKeys) {
  DisplayFiles display;
  state.exitInfo.screenLength() = 3;
  display.put("C:\\NODE1\\INNER.ASC", numberedLines(6));
  display.answer("N");
  // Written straight to the output, with no display under way, so the named file gets paging of
  // its own. N at the first pause keeps back everything from L3 on but ends only that file: the
  // text after the bar is still written.
  write("\x0b!INNER|after");
  const std::string sent = display.session.sent();
  EXPECT_EQ(occurrences(sent, prompt), 1U);
  EXPECT_EQ(sent.find("L3"), std::string::npos);
  EXPECT_NE(sent.find("after"), std::string::npos);
  EXPECT_FALSE(state.displayActive);
}

// The outer file has no line of its own, so both pauses come from the inner one, after L2 and
// after L4. The outer display was started with paging, and that has to reach the file it names.
TEST(DisplayNesting, APagedOuterFileHandsItsPagingToTheNamedFile) {
  DisplayFiles display;
  state.exitInfo.screenLength() = 3;
  display.put("C:\\NODE1\\OUTER.ASC", "\x0b!INNER|");
  display.put("C:\\NODE1\\INNER.ASC", numberedLines(4));
  display.answer("YY");
  EXPECT_EQ(showDisplayFile("OUTER", {}, 1), 0);
  EXPECT_EQ(occurrences(display.session.sent(), prompt), 2U);
}

TEST(DisplayCommands, ACommandRunsOnlyWhenTheConfigurationAllowsIt) {
  for (std::uint8_t allowed : {0, 1}) {
    // The plus turns the byte into an int, so that the trace shows a number and not an unprintable
    // character.
    SCOPED_TRACE(+allowed);
    DisplayFiles display;
    state.config.commandMacroAllowed() = allowed;
    state.exitInfoPath = "C:\\NODE1\\EXITINFO.BBS";
    state.launchDir = "C:\\NODE1";
    // The door hands a child the exit information it holds.
    state.exitInfoLoaded = true;
    // The file gets the same bytes that the state holds, so the two agree when the command is run.
    display.session.sim.fileSystem.putFile(
        "C:\\NODE1\\EXITINFO.BBS",
        std::vector<std::uint8_t>(state.exitInfo.bytes.begin(), state.exitInfo.bytes.end()));
    // The literal is split because D is a hexadecimal digit: written in one piece, "\x18D" would
    // be read as a single escape and the ^X would be lost.
    display.put("C:\\NODE1\\CMD.ASC", "go\x18"s + "DIR C:|on");
    EXPECT_EQ(showDisplayFile("CMD", {}, 0), 0);
    // When allowed, the command disappears from the text up to and including the bar. When not,
    // only the ^X is dropped, and the command's words and the bar are shown as ordinary text.
    EXPECT_EQ(display.session.sent(), allowed ? "goon" : "goDIR C:|on");
    const auto& runs = display.session.sim.simProcesses.runs;
    // Has to stop the test on a wrong count, since runs[0] is read below.
    ASSERT_EQ(runs.size(), allowed ? 1U : 0U);
    if (allowed) {
      EXPECT_EQ(runs[0].program, Text("DIR"));
      EXPECT_EQ(runs[0].arguments, std::vector<Text>{Text("C:")});
    }
  }
}

// The fixed seed gives the same bytes in every run, so a failure can be repeated. Even rounds use
// ANSI, odd ones AVATAR.
TEST(DisplayFuzz, RandomBytesNeverCrash) {
  std::mt19937 random(44);
  for (int round = 0; round < 20; ++round) {
    DisplayFiles display(round % 2 == 0 ? Terminal::ansi : Terminal::avatar);
    // The page length is 0 to 29, so the lengths that turn paging off can occur as well.
    state.exitInfo.screenLength() = static_cast<std::uint16_t>(random() % 30);
    std::string bytes(random() % 2000, '\0');
    for (auto& b : bytes) {
      b = static_cast<char>(random());
      // No waits for Enter and no hang-up: those need a caller to answer. No end-of-file
      // mark either, so that the whole of the bytes is shown.
      using namespace ascii;
      if (b == ctrlA || b == ctrlK || b == ctrlX || b == endOfFileMark) b = 'x';
    }
    display.put("C:\\NODE1\\RANDOM.ASC", bytes);
    // Typed ahead so that any pause finds its answer at once; "=" also ends the pausing for the
    // rest of the file.
    display.session.sim.simKeyboard.type(std::string(200, '='));
    const std::uint8_t result = showDisplayFile("RANDOM", {}, 1);
    // With no stop keys a typed key can become the result, so "=" is as good as 0. A 1 would mean
    // that the file was not found, and a 2 that a prompt was answered with no.
    EXPECT_TRUE(result == 0 || result == '=');
    EXPECT_FALSE(state.displayActive);
  }
}

}  // namespace
}  // namespace kivo::testing
