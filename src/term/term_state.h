#pragma once
#include <array>
#include <cstdint>

#include "core/text.h"

namespace kivo {

// The local ANSI parser: one escape sequence at a time, carried across writes.
struct AnsiState {
  static constexpr std::uint8_t maxParameters = 100;
  // The largest value a parameter can hold: a digit that would pass it ends the sequence.
  static constexpr std::uint8_t maxParameterValue = 255;
  // Where the parser is: which bytes it takes next, and what they do.
  enum class Parse : std::uint8_t {
    text,             // bytes are shown
    escape,           // after ESC: '[', a final byte, or parameters gathered without '['
    ignoredEscape,    // an escape sequence with an intermediate byte, read to its end
    controlSequence,  // after ESC '[': parameters, then a final byte from 40h to 7Eh
    // a control sequence with a private marker or an intermediate byte: read to its final byte
    // without effect, as the caller's terminal does with what it does not know
    ignoredControlSequence,
  };
  Parse parse = Parse::text;
  // Parameters begun; it stops one past `maxParameters`, where the surplus ones are dropped.
  std::uint8_t paramCount = 0;
  std::array<std::uint8_t, maxParameters + 1> params{};  // numbered from 1
  std::uint8_t savedX = 0;
  std::uint8_t savedY = 0;
  bool operator==(const AnsiState&) const = default;
};

struct TermState {
  std::uint8_t currentAttr = 7;  // local screen attribute
  std::uint8_t remoteAttr = 7;   // what the caller's terminal was last told

  // AVATAR command being collected, executed locally when complete.
  Text avatarPending;
  bool avatarInsert = false;
  // ^V^Y expansions being written, the outermost first: the depth a pattern met now expands at.
  std::uint8_t patternDepth = 0;
  AnsiState ansiState;

  // Backtick mark-up.
  Text pendingCode;
  bool markupEnabled = true;
  bool controlCodesEnabled = true;

  // Control-character macros: a pending ^F or ^K, and the four captures, each with its mark.
  bool ctrlKPending = false;
  bool ctrlFPending = false;
  Text colourCapture;
  bool colourCaptureActive = false;
  Text promptCapture;
  bool promptCaptureActive = false;
  Text fileNameCapture;
  bool fileNameCaptureActive = false;
  Text commandCapture;
  bool commandCaptureActive = false;
  // A display file started by ^K! outside any other display file.
  Text embeddedStopKeys = "sS";
  bool embeddedPaging = true;

  // Display files.
  bool displayActive = false;
  bool outerPaging = false;
  bool operator==(const TermState&) const = default;
};

}  // namespace kivo
