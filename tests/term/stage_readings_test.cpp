// The output path's second readings of its stages, held to the stages: for every state of a
// stage and every byte, the byte goes through the stage itself, and a reading that claimed the
// stage passes it unchanged must find the byte answered as it came and nothing else changed:
// not the stages' state, the caller's bytes, the local screen or the clock. Where a reading is
// the stage's exact table (an idle stage), a byte the stage does act on must not be claimed.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/unchanged_bytes.h"
#include "state/session_state.h"
#include "term/avatar_filter.h"
#include "term/end_of_text.h"
#include "term/markup_expander.h"
#include "term/term_fixture.h"
#include "term/text_macros.h"

namespace kivo::testing {
namespace {

// What a stage may change besides its answer.
struct Observed {
  TermState stages;
  std::string sent;
  std::array<std::uint8_t, platform::TextScreen::memorySize> cells;
  int x, y;
  std::uint64_t ticks;
  std::size_t keys;
  bool operator==(const Observed&) const = default;
};

Observed observe(TermSession& session) {
  return {static_cast<const TermState&>(state),
          session.sent(),
          session.sim.textScreen.memory(),
          session.x(),
          session.y(),
          session.sim.simClock.elapsedTicks(),
          session.sim.simKeyboard.pending()};
}

// A stage's state, set on a fresh session.
struct StageState {
  std::string name;
  Terminal terminal;
  std::function<void()> set;
  bool idle;  // the reading is the stage's exact table here
};

// A reading and the stage it stands for: whether the byte passes unchanged, and the stage.
struct Stage {
  std::function<bool(std::uint8_t)> claimsUnchanged;
  std::function<Text(std::uint8_t)> run;
};

std::string hex(int b) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

void holdReadingToStage(const Stage& stage, const std::vector<StageState>& states) {
  for (const StageState& s : states) {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      TermSession session(s.terminal);
      // A ^A waits for Enter: one is there, so that the stage ends.
      session.sim.simKeyboard.type("\r");
      s.set();
      const Observed before = observe(session);
      const bool claimed = stage.claimsUnchanged(byte);
      if (!claimed && !s.idle) continue;  // the stage may do anything: a command may run
      const Text answer = stage.run(byte);
      const bool unchanged = answer == Text::ofChar(byte) && observe(session) == before;
      if (claimed)
        EXPECT_TRUE(unchanged) << s.name << ", byte " << hex(b) << ": claimed unchanged";
      else
        EXPECT_FALSE(unchanged) << s.name << ", byte " << hex(b)
                                << ": acted on, the stage passes it";
    }
  }
}

const Terminal terminals[] = {Terminal::plain, Terminal::ansi, Terminal::avatar, Terminal::both};

std::vector<StageState> avatarStates() {
  std::vector<StageState> states;
  const std::vector<std::string> pending = {"",
                                            "\x16",
                                            "\x19",
                                            "\x19"
                                            "A",
                                            "\x16\x01",
                                            "\x16\x08",
                                            "\x16\x08\x05",
                                            "\x16\x19",
                                            "\x16\x19\x02",
                                            "\x16\x19\x02"
                                            "A",
                                            "\x16\x0a\x01\x02\x03"};
  for (const Terminal terminal : terminals) {
    for (const std::string& open : pending) {
      for (const bool insert : {false, true}) {
        states.push_back({"pending " + std::to_string(open.size()) + " bytes, insert " +
                              std::to_string(insert) + ", terminal " +
                              std::to_string(static_cast<int>(terminal)),
                          terminal,
                          [open, insert] {
                            state.avatarPending = Text(open);
                            state.avatarInsert = insert;
                          },
                          open.empty()});
      }
    }
  }
  return states;
}

TEST(StageReadings, AvatarPassesUnchangedIsTheFilters) {
  holdReadingToStage({avatarPassesUnchanged, avatarFilter}, avatarStates());
}

// The mark-up's states: settings, an open backtick code, a pending macro, each capture.
std::vector<StageState> markupStates(bool withCodes) {
  struct Open {
    const char* name;
    std::function<void()> set;
    bool idle;
  };
  const std::vector<Open> opens = {
      {"idle", [] {}, true},
      {"^K pending", [] { state.ctrlKPending = true; }, false},
      {"^F pending", [] { state.ctrlFPending = true; }, false},
      {"colour capture",
       [] {
         state.colourCaptureActive = true;
         state.colourCapture = "1";
       },
       false},
      {"prompt capture",
       [] {
         state.promptCaptureActive = true;
         state.promptCapture = "06";
       },
       false},
      {"file name capture",
       [] {
         state.fileNameCaptureActive = true;
         state.fileNameCapture = "NEWS";
       },
       false},
      {"command capture",
       [] {
         state.commandCaptureActive = true;
         state.commandCapture = "dir";
       },
       false},
  };
  const std::vector<std::string> codes = {"`", "`F", "`F1", "`G1,", "`X+"};
  std::vector<StageState> states;
  for (const bool markup : {true, false}) {
    for (const bool controls : {true, false}) {
      const std::string settings =
          std::string(markup ? "mark-up" : "no mark-up") + (controls ? ", controls" : ", none");
      const auto setSettings = [markup, controls] {
        state.markupEnabled = markup;
        state.controlCodesEnabled = controls;
      };
      for (const Open& open : opens)
        states.push_back({settings + ", " + open.name, Terminal::ansi,
                          [setSettings, set = open.set] {
                            setSettings();
                            set();
                          },
                          open.idle});
      if (!withCodes) continue;
      for (const std::string& code : codes)
        states.push_back({settings + ", code " + code, Terminal::ansi,
                          [setSettings, code] {
                            setSettings();
                            state.pendingCode = Text(code);
                          },
                          false});
    }
  }
  return states;
}

TEST(StageReadings, ExpandsToItselfIsTheExpanders) {
  holdReadingToStage({expandsToItself, expandChar}, markupStates(true));
}

TEST(StageReadings, ControlCharPassesUnchangedIsTheMacroLayers) {
  std::vector<StageState> states;
  for (const StageState& s : markupStates(false))
    if (s.name.starts_with("mark-up, controls")) states.push_back(s);
  holdReadingToStage({controlCharPassesUnchanged, expandControlChar}, states);
}

// markupIdle: while it holds, the expander answers every byte itself but markupMayActOn's.
TEST(StageReadings, MarkupIdleLeavesOnlyTheBytesItNames) {
  std::vector<StageState> states;
  for (const StageState& s : markupStates(true)) {
    TermSession session;
    s.set();
    if (markupIdle()) states.push_back({s.name, s.terminal, s.set, false});
  }
  ASSERT_FALSE(states.empty());
  holdReadingToStage(
      {[](std::uint8_t b) { return markupIdle() && !markupMayActOn(b); }, expandChar}, states);
}

// The run the console sends at once: with both stages idle, a byte the table does not mark
// goes through the AVATAR filter and the expander as it came, for every caller and setting.
TEST(StageReadings, ActedOnWhileIdleMarksEveryByteAStageTakes) {
  std::vector<StageState> states;
  for (const Terminal terminal : terminals)
    for (const StageState& s : markupStates(false))
      if (s.idle) states.push_back({s.name, terminal, s.set, false});
  const Stage bothStages = {
      [](std::uint8_t b) { return avatarIdle() && markupIdle() && !actedOn(b); },
      [](std::uint8_t b) {
        const Text passed = avatarFilter(b);
        Text shown;
        for (std::size_t i = 0; i < passed.length(); ++i) shown += expandChar(passed[i]);
        return shown;
      }};
  holdReadingToStage(bothStages, states);
}

// The look at sixteen bytes at once: it may not pass one byte the table marks, wherever it
// lies in a run of any length (the last look overlapping the one before) and wherever the look
// starts; it stops at nothing else.
TEST(StageReadings, NextMayBeActedOnFindsEveryMarkedByteWhereItLies) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_TRUE(!actedOn(byte) || mayBeActedOn(byte)) << "byte " << hex(b);
    for (const std::size_t count : {1, 7, 8, 15, 16, 17, 24, 31, 32, 33, 47, 128}) {
      for (std::size_t at = 0; at < count; ++at) {
        std::vector<std::uint8_t> bytes(count, 'A');
        bytes[at] = byte;
        for (const std::size_t from : {std::size_t{0}, at / 2, at, at + 1}) {
          const std::size_t want = from <= at && mayBeActedOn(byte) ? at : count;
          ASSERT_EQ(nextMayBeActedOn(bytes.data(), from, count), want)
              << "byte " << hex(b) << " at " << at << " of " << count << ", from " << from;
        }
      }
    }
  }
}

// The end-of-file scan passes over bytes to the next stop only where a byte-by-byte scan of
// the same commands would take none of them and find no mark, for every caller, and stops at
// every byte that scan would take.
TEST(StageReadings, TheStopSearchSeesEveryByteTheEndScanStopsAt) {
  for (const Terminal terminal : terminals) {
    TermSession session(terminal);
    for (int b = 0; b < 256; ++b) {
      for (std::size_t at = 0; at < 24; ++at) {
        std::array<std::uint8_t, 24> bytes;
        bytes.fill('A');
        bytes[at] = static_cast<std::uint8_t>(b);
        EndOfText::StopSearch search(bytes.data(), bytes.size());
        const std::size_t next = search.nextFrom(0);
        AvatarCommandScan commands;
        for (std::size_t i = 0; i < next; ++i) {
          EXPECT_FALSE(commands.takes(bytes[i])) << "byte " << hex(b) << " at " << at;
          EXPECT_NE(bytes[i], ascii::endOfFileMark);
        }
        if (next < bytes.size()) {
          EXPECT_EQ(next, at) << "byte " << hex(b);
          EXPECT_TRUE(commands.takes(bytes[next]) || bytes[next] == ascii::endOfFileMark)
              << "byte " << hex(b) << " at " << at;
        }
        EXPECT_EQ(search.nextFrom(next == bytes.size() ? next : next + 1), bytes.size());
      }
    }
  }
}

}  // namespace
}  // namespace kivo::testing
