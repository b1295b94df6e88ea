#include "comm/text_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/text_screen.h"

namespace kivo {

namespace {

TextStream outputStream;
TextStream inputStream;

void localScreenTransfer(TextStream& stream) {
  auto& machine = platform::current();
  auto& screen = machine.screen();
  for (std::size_t i = 0; i < stream.end; ++i) screen.write(stream.buffer[i]);
  // A door that stops before its session has nobody else to tell but the host.
  if (stream.end > 0) machine.localOnlyText({stream.buffer.data(), stream.end});
  stream.end = 0;
}

// A line typed on the local keyboard with echo on the local screen: what the screen runtime's
// own input does before the console device exists.
void localKeyboardLine(TextStream& stream) {
  auto& keyboard = platform::current().keyboard();
  auto& screen = platform::current().screen();
  std::size_t count = 0;
  for (;;) {
    while (!keyboard.keyPressed()) platform::current().clock().releaseTimeSlice();
    const std::uint8_t key = keyboard.readKey();
    if (key == 0) {
      keyboard.readKey();
    } else if (key == 8) {
      if (count > 0) {
        --count;
        screen.write(8);
        screen.write(' ');
        screen.write(8);
      }
    } else if (key == 13) {
      screen.write(13);
      screen.write(10);
      break;
    } else if (key >= 32 && count < TextStream::bufferSize - 2) {
      screen.write(key);
      stream.buffer[count++] = key;
    }
  }
  stream.buffer[count] = 13;
  stream.buffer[count + 1] = 10;
  stream.position = 0;
  stream.end = count + 2;
}

}  // namespace

TextStream& standardOutput() {
  return outputStream;
}
TextStream& standardInput() {
  return inputStream;
}

void bindLocalConsoleStreams() {
  outputStream = TextStream{};
  outputStream.mode = TextStream::Mode::output;
  outputStream.transfer = localScreenTransfer;
  outputStream.flush = localScreenTransfer;
  inputStream = TextStream{};
  inputStream.mode = TextStream::Mode::input;
  inputStream.transfer = localKeyboardLine;
  inputStream.flush = nullptr;
}

void writeChar(std::uint8_t ch) {
  TextStream& out = outputStream;
  out.buffer[out.end++] = ch;
  if (out.end == TextStream::bufferSize) out.transfer(out);
}

void write(const Text& text) {
  // writeChar for each byte, as many at a time as the buffer takes before its transfer.
  TextStream& out = outputStream;
  for (std::size_t at = 0; at < text.length();) {
    const std::size_t count = std::min(text.length() - at, TextStream::bufferSize - out.end);
    std::memcpy(out.buffer.data() + out.end, text.data() + at, count);
    out.end += count;
    at += count;
    if (out.end == TextStream::bufferSize) out.transfer(out);
  }
  if (outputStream.flush != nullptr) outputStream.flush(outputStream);
}

void writeLine(const Text& text) {
  for (std::size_t i = 0; i < text.length(); ++i) writeChar(text[i]);
  writeChar(13);
  writeChar(10);
  if (outputStream.flush != nullptr) outputStream.flush(outputStream);
}

Text readLine() {
  TextStream& in = inputStream;
  Text line;
  for (;;) {
    if (in.position >= in.end) in.transfer(in);
    const std::uint8_t ch = in.buffer[in.position++];
    if (ch == 13) {
      if (in.position < in.end && in.buffer[in.position] == 10) ++in.position;
      return line;
    }
    line += ch;
  }
}

}  // namespace kivo
