#include "comm/text_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/text_screen.h"

namespace kivo {

namespace {

TextStream outputStream;
TextStream inputStream;

// Serves as both transfer and flush, so it may be called with nothing buffered. Setting end back
// to 0 is what gives the writers room again.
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
  static constexpr LineTyping local = {
      .nextKey =
          [] {
            auto& keyboard = platform::current().keyboard();
            while (!keyboard.keyPressed()) platform::current().clock().releaseTimeSlice();
            const std::uint8_t key = keyboard.readKey();
            // The second byte of an extended key is read and dropped here, or the next call would
            // take it for a typed character.
            if (key == 0) keyboard.readKey();
            return key;
          },
      .echo = [](std::uint8_t key) { platform::current().screen().write(key); },
      .rubOut =
          [] {
            auto& screen = platform::current().screen();
            screen.write(ascii::bs);
            screen.write(' ');
            screen.write(ascii::bs);
          },
      .endLine =
          [] {
            auto& screen = platform::current().screen();
            screen.write(ascii::cr);
            screen.write(ascii::lf);
          },
  };
  typeLine(stream, local);
}

}  // namespace

void typeLine(TextStream& stream, const LineTyping& typing) {
  // Room is 126, so CR and LF land at indices 126 and 127 at the latest.
  constexpr std::size_t room = TextStream::bufferSize - 2;  // CR LF end every line
  std::size_t count = 0;
  for (;;) {
    const std::uint8_t key = typing.nextKey();
    if (key == 0) {
      continue;
    } else if (key == ascii::bs) {
      // On an empty line Backspace does nothing, so a prompt in front of it is not rubbed out.
      if (count > 0) {
        --count;
        typing.rubOut();
      }
    } else if (key == ascii::cr) {
      typing.endLine();
      break;
    } else if (key >= ascii::space && count < room) {
      typing.echo(key);
      stream.buffer[count++] = key;
    }
  }
  stream.buffer[count] = ascii::cr;
  stream.buffer[count + 1] = ascii::lf;
  stream.position = 0;
  stream.end = count + 2;
}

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
  writeBytes(text.bytes());
}

void writeBytes(std::span<const std::uint8_t> bytes) {
  // writeChar for each byte, as many at a time as the buffer takes before its transfer. A
  // buffer the write's last bytes fill is its flush's to transfer: the same block, given once
  // (a display writes whole blocks, and an empty flush after each would look for input twice).
  TextStream& out = outputStream;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t count = std::min(bytes.size() - at, TextStream::bufferSize - out.end);
    std::memcpy(out.buffer.data() + out.end, bytes.data() + at, count);
    out.end += count;
    at += count;
    if (out.end == TextStream::bufferSize && (at < bytes.size() || out.flush == nullptr))
      out.transfer(out);
  }
  if (out.flush != nullptr) out.flush(out);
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
    if (ch == ascii::cr) {
      // LF is skipped only if it is already buffered; typeLine stores it together with its CR.
      if (in.position < in.end && in.buffer[in.position] == ascii::lf) ++in.position;
      return line;
    }
    line += ch;
  }
}

}  // namespace kivo
