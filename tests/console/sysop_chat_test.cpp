// The sysop's chat, started with Alt-C while the door waits for a key, the sysop typing on the
// local keyboard and the caller on the line, in virtual time.

#include "console/sysop_chat.h"

#include <map>
#include <vector>

#include "console/console_fixture.h"
#include "platform/scan_codes.h"

namespace kivo::testing {
namespace {

using platform::ticksPerMinute;

enum class Side { sysop, caller };

// Keys typed by one side, `after` ticks after the step before.
struct Step {
  Side side;
  std::string keys;
  std::uint64_t after = 9;
};

const std::string altC("\0\x2E", 2);
const std::string esc = "\x1B";

class SysopChat : public ConsoleSession {
 protected:
  // Alt-C bound as a door binds it; the steps arrive from now on, and the caller's "q" after
  // the last one is the key the door was waiting for.
  void play(std::vector<Step> steps) {
    bindSysopChat();
    steps.push_back({Side::caller, "q"});
    std::uint64_t at = elapsed();
    for (const Step& step : steps) {
      at += step.after;
      if (step.side == Side::caller)
        modem.arrive(step.keys, at);
      else
        sysopKeys_.emplace(at, step.keys);
    }
    door.sim.simClock.onAdvance = [this](std::uint64_t now) {
      while (!sysopKeys_.empty() && sysopKeys_.begin()->first <= now) {
        door.sim.simKeyboard.type(sysopKeys_.begin()->second);
        sysopKeys_.erase(sysopKeys_.begin());
      }
      if (watch) watch(now);
    };
    const std::size_t before = modem.received().size();
    EXPECT_EQ(getKey(), 'q');
    seen = modem.received().substr(before);
  }

  std::string seen;                          // what the caller received from the chat on
  std::function<void(std::uint64_t)> watch;  // looks at the screens while the chat runs

 private:
  std::multimap<std::uint64_t, std::string> sysopKeys_;
};

// The colours on the caller's ANSI line: the sysop's yellow, the caller's light cyan, and the
// door's light grey again after the chat.
std::string onTheLine(std::string text) {
  const std::map<std::string, std::string> codes = {
      {"{S}", "\x1B[1;33m"}, {"{s}", "\x1B[33m"}, {"{C}", "\x1B[36m"}, {"{0}", "\x1B[0m"}};
  for (const auto& [mark, code] : codes)
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
      text.replace(at, mark.size(), code);
  return text;
}

struct ChatCase {
  const char* name;
  std::vector<Step> steps;
  std::string caller;              // what the chat sends the caller, with the colour marks
  std::vector<std::string> rows;   // the local rows from the chat's third on
  std::vector<Side> colours = {};  // whose colour each of those rows starts in
};

void PrintTo(const ChatCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string start = "{S}Sysop breaking in for a chat:\r\n\r\n";
const std::string end = "Sysop chat mode ended\r\n{0}";
const std::string x75(75, 'x');
const std::string x79(79, 'x');

class ChatTable : public SysopChat, public ::testing::WithParamInterface<ChatCase> {};

TEST_P(ChatTable, BothScreensShowIt) {
  startRemote();
  write("`a7:");  // light grey: the door's colour
  play(GetParam().steps);
  EXPECT_EQ(seen, onTheLine(GetParam().caller));
  // The chat starts on the cleared screen's first row.
  EXPECT_EQ(door.row(1), "Sysop breaking in for a chat:");
  EXPECT_EQ(door.row(2), "");
  const std::vector<std::string>& rows = GetParam().rows;
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(door.row(static_cast<int>(i) + 3), rows[i]) << "row " << i + 3;
  EXPECT_EQ(door.row(static_cast<int>(rows.size()) + 3), "Sysop chat mode ended");
  const std::vector<Side>& colours = GetParam().colours;
  for (std::size_t i = 0; i < colours.size(); ++i)
    EXPECT_EQ(door.attrAt(1, static_cast<int>(i) + 3), colours[i] == Side::sysop ? 14 : 11)
        << "row " << i + 3;
  EXPECT_EQ(state.currentAttr, 7);  // the door's own colour again
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChatTable,
    ::testing::Values(
        ChatCase{"EachSideOnItsOwnRows",
                 {{Side::sysop, altC},
                  {Side::sysop, "Hello"},
                  {Side::sysop, "\r"},
                  {Side::caller, "Hi sysop\r"},
                  {Side::sysop, esc}},
                 start + "Hello\r\n{C}Hi sysop\r\n{s}" + end,
                 {"Hello", "Hi sysop"},
                 {Side::sysop, Side::caller}},
        ChatCase{"TheOtherSideTypingStartsANewRow",
                 {{Side::sysop, altC},
                  {Side::sysop, "How are"},
                  {Side::caller, "fine"},
                  {Side::sysop, "you?"},
                  {Side::sysop, esc}},
                 start + "How are\r\n{C}fine\r\n{s}you?\r\n" + end,
                 {"How are", "fine", "you?"},
                 {Side::sysop, Side::caller, Side::sysop}},
        ChatCase{"AltCEndsIt",
                 {{Side::sysop, altC}, {Side::caller, "bye"}, {Side::sysop, altC}},
                 start + "{C}bye\r\n{s}" + end,
                 {"bye"},
                 {Side::caller}},
        // The partial word goes back off the full row and on to the next.
        ChatCase{"AWordAtTheRowsEndMovesDown",
                 {{Side::sysop, altC}, {Side::caller, x75 + " abcdef"}, {Side::sysop, esc}},
                 start + "{C}" + x75 + " abc\b\b\b   \r\nabcdef\r\n{s}" + end,
                 {x75, "abcdef"},
                 {Side::caller, Side::caller}},
        ChatCase{"AWordLongerThanARowBreaksThere",
                 {{Side::sysop, altC}, {Side::sysop, x79 + "yz"}, {Side::sysop, esc}},
                 start + x79 + "\r\nyz\r\n" + end,
                 {x79, "yz"}},
        ChatCase{"ASpaceAtTheRowsEndStartsTheNext",
                 {{Side::sysop, altC}, {Side::sysop, x79 + " next"}, {Side::sysop, esc}},
                 start + x79 + "\r\nnext\r\n" + end,
                 {x79, "next"}},
        // The caller's BS and DEL (which arrives as the Del key) both take a character back.
        ChatCase{"BackspaceFromBothSides",
                 {{Side::sysop, altC},
                  {Side::sysop, "Helo\bp"},
                  {Side::sysop, "\r"},
                  {Side::caller, "abc\bd\x7F"},
                  {Side::sysop, esc}},
                 start + "Helo\b \bp\r\n{C}abc\b \bd\b \b\r\n{s}" + end,
                 {"Help", "ab"}},
        ChatCase{"BackspaceStopsAtTheRowsStart",
                 {{Side::sysop, altC}, {Side::caller, "a\b\b\bb"}, {Side::sysop, esc}},
                 start + "{C}a\b \bb\r\n{s}" + end,
                 {"b"}},
        ChatCase{
            "NobodyRubsOutTheOtherSidesRow",
            {{Side::sysop, altC}, {Side::sysop, "mine"}, {Side::caller, "\b"}, {Side::sysop, esc}},
            start + "mine\r\n" + end,
            {"mine"}},
        // The caller's Esc, cursor keys and the sysop's other extended keys do nothing; the
        // hot keys are off while chatting.
        ChatCase{"OtherKeysAreNotTyped",
                 {{Side::sysop, altC},
                  {Side::caller, esc},
                  {Side::caller, "\x1B[A" + std::string("\t")},
                  // Function and editing keys whose sequences hold letters and digits.
                  {Side::caller, "\x1BOQ\x1B[12~\x1B[3~"},
                  {Side::sysop, std::string("\0\x48\0\x23", 4)},
                  {Side::caller, "ok"},
                  {Side::sysop, esc}},
                 start + "{C}ok\r\n{s}" + end,
                 {"ok"}},
        ChatCase{"ABacktickIsShownAsTyped",
                 {{Side::sysop, altC}, {Side::sysop, "a`b"}, {Side::sysop, esc}},
                 start + "a`b\r\n" + end,
                 {"a`b"}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(SysopChat, StartsOnARowOfItsOwnAndPutsTheDoorsColourBack) {
  startRemote();
  write("`f10:Your choice: `f12:");
  play({{Side::sysop, altC}, {Side::sysop, esc}});
  EXPECT_EQ(door.row(1), "Your choice:");
  EXPECT_EQ(door.row(2), "Sysop breaking in for a chat:");
  EXPECT_EQ(seen.substr(seen.size() - 5), "\x1B[31m");  // light red again, bold as it was
  EXPECT_EQ(state.currentAttr, 12);
}

TEST_F(SysopChat, TheWantsChatMarkGoesAndTheActivityReadsSysopChat) {
  ExitInfoRecord record = sampleExitInfo();
  record.baudRate() = 19200;
  record.wantsChat() = 1;
  start(record);
  showStatusPage(1);
  setActivity("Reading notes");
  ASSERT_EQ(row(25).substr(56, 12), "[WANTS CHAT]");
  std::string markInChat, activityInChat;
  watch = [&](std::uint64_t) {
    if (!markInChat.empty() || !state.timeFrozen) return;
    markInChat = row(25).substr(56, 12);
    activityInChat = door.sim.fileSystem.fileText("C:\\RA\\UserDoes.1").value_or("");
  };
  play({{Side::sysop, altC}, {Side::caller, "hi"}, {Side::sysop, esc}});
  EXPECT_EQ(markInChat, std::string(12, ' '));
  EXPECT_EQ(activityInChat, "Sysop Chat\r\n");
  EXPECT_EQ(door.sim.fileSystem.fileText("C:\\RA\\UserDoes.1"), "Reading notes\r\n");
  EXPECT_EQ(state.exitInfo.wantsChat(), 0);
}

// Six minutes of chat, the caller silent from the first and the sysop typing twice: the
// caller's time stands, and no inactivity warning comes.
TEST_F(SysopChat, TheCallersTimeStandsAndInactivityDoesNotEndIt) {
  startRemote();
  idleFor(ticksPerMinute / 2);  // half a minute gathered before the chat, charged after it
  play({{Side::sysop, altC},
        {Side::caller, "hello?"},
        {Side::sysop, "wait\r", 3 * ticksPerMinute},
        {Side::sysop, "back", 3 * ticksPerMinute},
        {Side::sysop, esc}});
  EXPECT_GT(elapsed(), 6 * ticksPerMinute);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 60);
  EXPECT_EQ(state.exitInfo.minutesUsedToday(), 0);
  EXPECT_EQ(seen.find(promptText(67).str()), std::string::npos);
  EXPECT_EQ(door.row(4), "wait");
  EXPECT_EQ(door.row(5), "back");

  // After the chat the minutes run again, the half minute of before counted.
  idleFor(ticksPerMinute / 2 + 2);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 59);
}

TEST_F(SysopChat, AfterTheChatASilentCallerIsDisconnectedAsBefore) {
  startRemote();
  std::uint64_t chatEnded = 0;
  const int code = runToEnd([&] {
    play({{Side::sysop, altC}, {Side::sysop, esc, 5 * ticksPerMinute}});
    chatEnded = elapsed();
    getKey();
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(door.log().find("Keyboard inactivity timeout. User disconnected."), std::string::npos);
  // Four idle minutes counted from the chat's end, the chat's five not among them.
  EXPECT_GE(elapsed() - chatEnded, 4 * ticksPerMinute);
  EXPECT_LT(elapsed() - chatEnded, 5 * ticksPerMinute);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 56);
}

TEST_F(SysopChat, ADoorCanStartItAndItsHotKeysComeBack) {
  startRemote();
  const std::uint64_t from = elapsed();
  modem.arrive("typed", from + 9);
  door.sim.simClock.onAdvance = [this, from](std::uint64_t now) {
    if (now > from + 20 && door.sim.simKeyboard.pending() == 0 && state.timeFrozen) {
      door.sim.simKeyboard.typeExtended(scan::up);  // a hot key inside the chat: not served
      door.sim.simKeyboard.type(esc);
    }
  };
  sysopChat();
  EXPECT_EQ(state.exitInfo.minutesLeft(), 60);
  EXPECT_TRUE(state.hotKeysEnabled);
  EXPECT_FALSE(state.timeFrozen);
  EXPECT_TRUE(state.countIdle);
  EXPECT_EQ(door.row(3), "typed");
}

}  // namespace
}  // namespace kivo::testing
