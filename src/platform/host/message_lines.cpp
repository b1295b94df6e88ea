#include "platform/host/message_lines.h"

#include "platform/ascii.h"
#include "platform/cp437.h"

namespace kivo::platform::host {

std::string MessageLines::take(std::span<const std::uint8_t> bytes) {
  std::string lines;
  for (const std::uint8_t byte : bytes) {
    if (byte == '\n') {
      lines += finish();
    } else if (byte >= ascii::space && byte != ascii::del) {
      appendUtf8(line_, cp437ToUnicode(byte));
    }
  }
  return lines;
}

std::string MessageLines::finish() {
  if (line_.empty()) return {};
  std::string line = std::move(line_) + "\n";
  // A moved-from string is valid but unspecified, so it is emptied explicitly.
  line_.clear();
  return line;
}

}  // namespace kivo::platform::host
