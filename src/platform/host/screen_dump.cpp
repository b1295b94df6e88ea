#include "platform/host/screen_dump.h"

#include <fcntl.h>

#include <cstdint>

#include "platform/cp437.h"
#include "platform/host/file_replace.h"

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
  // A file of its own, the door user's alone: nothing that stood at the name (a link to another
  // file, a file others may read) is written through or kept.
  const std::string dump = screenDumpOf(screen);
  return replaceFile(AT_FDCWD, path,
                     {reinterpret_cast<const std::uint8_t*>(dump.data()), dump.size()}, 0600) == 0;
}

}  // namespace kivo::platform::host
