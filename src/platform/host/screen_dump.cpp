#include "platform/host/screen_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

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
  // A file of its own, made new beside the name and renamed over it: nothing that stood at
  // the name (a link to another file, a file others may read) is written through or kept.
  std::vector<char> temporary(path.begin(), path.end());
  for (char ch : std::string_view(".XXXXXX")) temporary.push_back(ch);
  temporary.push_back('\0');
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) return false;
  const std::string dump = screenDumpOf(screen);
  bool written = fchmod(fd, 0600) == 0;
  for (std::size_t at = 0; written && at < dump.size();) {
    const ssize_t put = write(fd, dump.data() + at, dump.size() - at);
    if (put > 0)
      at += static_cast<std::size_t>(put);
    else if (put == 0 || errno != EINTR)
      written = false;
  }
  written = close(fd) == 0 && written;
  if (written && rename(temporary.data(), path.c_str()) == 0) return true;
  unlink(temporary.data());
  return false;
}

}  // namespace kivo::platform::host
