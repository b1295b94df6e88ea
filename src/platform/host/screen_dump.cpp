#include "platform/host/screen_dump.h"

#include <fstream>

#include "platform/cp437.h"

namespace kivo::platform::host {

std::string screenDumpOf(const TextScreen& screen) {
  std::string out;
  for (int row = 0; row < TextScreen::rows; ++row) {
    for (int column = 0; column < TextScreen::columns; ++column)
      appendUtf8(out, cp437ToUnicode(screen.charAt(column, row)));
    out += '\n';
  }
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int row = 0; row < TextScreen::rows; ++row) {
    for (int column = 0; column < TextScreen::columns; ++column) {
      const std::uint8_t attribute = screen.attrAt(column, row);
      out += hex[attribute >> 4];
      out += hex[attribute & 0x0F];
    }
    out += '\n';
  }
  return out;
}

bool writeScreenDump(const TextScreen& screen, const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  const std::string dump = screenDumpOf(screen);
  file.write(dump.data(), static_cast<std::streamsize>(dump.size()));
  file.close();
  return !file.fail();
}

}  // namespace kivo::platform::host
