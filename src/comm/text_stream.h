#pragma once
// The program's standard input and output streams: 128-byte buffers whose transfer entry is
// replaced when the console device is installed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "comm/text_io.h"
#include "core/text.h"

namespace kivo {

struct TextStream {
  static constexpr std::size_t bufferSize = 128;
  enum class Mode : std::uint8_t { closed, input, output };

  std::array<std::uint8_t, bufferSize> buffer{};
  std::size_t position = 0;  // input: next byte to hand out
  std::size_t end = 0;       // bytes in the buffer
  Mode mode = Mode::closed;
  // Output: process buffer[0, end) and empty it. Input: fill the buffer with the next line.
  void (*transfer)(TextStream&) = nullptr;
  // Called at the end of every write statement.
  void (*flush)(TextStream&) = nullptr;
};

// Where a line typed into an input stream comes from and is echoed to.
struct LineTyping {
  std::uint8_t (*nextKey)();  // 0: a key the line takes no notice of (an extended one, whole)
  void (*echo)(std::uint8_t key);
  void (*rubOut)();
  void (*endLine)();
};
// Fills `stream` with one line: printable keys while it has room, Backspace taking the last
// back, Enter ending it. The line ends in CR LF.
void typeLine(TextStream& stream, const LineTyping& typing);

// One write statement of `bytes`, of any length: what write(Text) does with a text's bytes.
void writeBytes(std::span<const std::uint8_t> bytes);

TextStream& standardOutput();
TextStream& standardInput();

// Puts the local screen runtime's own streams in place: output to the local screen only,
// input as lines typed on the local keyboard.
void bindLocalConsoleStreams();

}  // namespace kivo
