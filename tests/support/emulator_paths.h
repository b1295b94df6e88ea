#pragma once
// The local screen's emulator taken two ways: the same bytes one at a time, and as runs cut at
// chosen points. Both must leave the same cells, cursor, attribute and emulator state; the
// emulator test and its fuzz target compare them with these.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "platform/text_screen.h"
#include "state/session_state.h"
#include "term/ansi_emulator.h"

namespace kivo::testing {

// What the emulator starts from besides its bytes.
struct EmulatorStart {
  bool insert = false;      // AVATAR insert mode on
  bool statusLine = false;  // the window ends above the status line (rows 1 to 23)
};

struct EmulatorResult {
  std::array<std::uint8_t, platform::TextScreen::memorySize> cells{};
  int x = 0, y = 0;
  std::uint8_t currentAttr = 0, remoteAttr = 0, screenAttr = 0;
  bool insert = false;
  AnsiState ansi;
};

// A simulated machine whose local screen starts afresh for each feed of bytes.
class EmulatorBench {
 public:
  EmulatorBench() {
    resetSessionState();
    platform::install(&sim_);
  }
  ~EmulatorBench() { platform::install(nullptr); }
  EmulatorBench(const EmulatorBench&) = delete;
  EmulatorBench& operator=(const EmulatorBench&) = delete;

  // The bytes one call a byte.
  EmulatorResult byteAtATime(const EmulatorStart& start, std::span<const std::uint8_t> bytes) {
    begin(start);
    for (const std::uint8_t b : bytes) ansiEmulate(b);
    return result();
  }
  // The bytes one call a run, each run ending at the next cut (a cut before the last one
  // makes an empty run, one past the end ends its run at the end).
  EmulatorResult runs(const EmulatorStart& start, std::span<const std::uint8_t> bytes,
                      std::span<const std::size_t> cuts) {
    begin(start);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      cut = std::clamp(cut, from, bytes.size());
      ansiEmulate(bytes.subspan(from, cut - from));
      from = cut;
    }
    ansiEmulate(bytes.subspan(from));
    return result();
  }

 private:
  void begin(const EmulatorStart& start) {
    sim_.textScreen = platform::TextScreen{};
    if (start.statusLine) sim_.textScreen.window(1, 1, 80, 23);
    state.ansiState = {};
    state.currentAttr = 7;
    state.remoteAttr = 7;
    state.avatarInsert = start.insert;
  }
  EmulatorResult result() const {
    EmulatorResult r;
    r.cells = sim_.textScreen.memory();
    r.x = sim_.textScreen.whereX();
    r.y = sim_.textScreen.whereY();
    r.currentAttr = state.currentAttr;
    r.remoteAttr = state.remoteAttr;
    r.screenAttr = sim_.textScreen.textAttr;
    r.insert = state.avatarInsert;
    r.ansi = state.ansiState;
    return r;
  }

  platform::sim::SimPlatform sim_;
};

// The parse state's name; null for a value that names none (every one the parser has is named,
// which the switch's warning holds to).
inline const char* nameOf(AnsiState::Parse parse) {
  switch (parse) {
    case AnsiState::Parse::text:
      return "text";
    case AnsiState::Parse::escape:
      return "after escape";
    case AnsiState::Parse::ignoredEscape:
      return "in an ignored escape sequence";
    case AnsiState::Parse::controlSequence:
      return "in a control sequence";
    case AnsiState::Parse::ignoredControlSequence:
      return "in an ignored control sequence";
  }
  return nullptr;
}

inline std::string describeEmulatorState(const AnsiState& ansi) {
  const char* name = nameOf(ansi.parse);
  std::string text =
      name != nullptr ? name : "parse state " + std::to_string(static_cast<int>(ansi.parse));
  text += ", " + std::to_string(ansi.paramCount) + " parameters begun:";
  std::size_t last = ansi.params.size();
  while (last > 1 && ansi.params[last - 1] == 0) --last;
  for (std::size_t i = 1; i < last; ++i) text += " " + std::to_string(ansi.params[i]);
  text += ", saved " + std::to_string(ansi.savedX) + "," + std::to_string(ansi.savedY);
  return text;
}

// What differs between the two, one line each; empty when nothing does.
inline std::string differences(const EmulatorResult& bytes, const EmulatorResult& runs) {
  std::string text;
  auto differ = [&text](const std::string& what, const std::string& a, const std::string& b) {
    if (a != b) text += what + ": " + a + " byte at a time, " + b + " as runs\n";
  };
  for (std::size_t at = 0; at < bytes.cells.size() && bytes.cells != runs.cells; at += 2) {
    if (bytes.cells[at] == runs.cells[at] && bytes.cells[at + 1] == runs.cells[at + 1]) continue;
    const auto cell = [at](const EmulatorResult& r) {
      return std::to_string(r.cells[at]) + "/" + std::to_string(r.cells[at + 1]);
    };
    const int column = static_cast<int>(at / 2 % platform::TextScreen::columns) + 1;
    const int row = static_cast<int>(at / 2 / platform::TextScreen::columns) + 1;
    differ("cell " + std::to_string(column) + "," + std::to_string(row) + " (glyph/attribute)",
           cell(bytes), cell(runs));
  }
  differ("cursor", std::to_string(bytes.x) + "," + std::to_string(bytes.y),
         std::to_string(runs.x) + "," + std::to_string(runs.y));
  differ("attribute (current/caller's/screen's)",
         std::to_string(bytes.currentAttr) + "/" + std::to_string(bytes.remoteAttr) + "/" +
             std::to_string(bytes.screenAttr),
         std::to_string(runs.currentAttr) + "/" + std::to_string(runs.remoteAttr) + "/" +
             std::to_string(runs.screenAttr));
  differ("insert mode", bytes.insert ? "on" : "off", runs.insert ? "on" : "off");
  differ("emulator", describeEmulatorState(bytes.ansi), describeEmulatorState(runs.ansi));
  return text;
}

}  // namespace kivo::testing
