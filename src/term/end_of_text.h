#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/byte_scan.h"
#include "platform/ascii.h"
#include "term/avatar_filter.h"

namespace kivo {

// Where a display file's text ends: at its DOS end-of-file mark, after which editors keep the
// art's SAUCE record. A ^Z that is a byte of an AVATAR command the caller's terminal takes (an
// attribute, a count, a column) is part of the text; any other ^Z is the mark, also one right
// after a ^V that opens no known command.
class EndOfText {
 public:
  // How many bytes of the piece come before the mark: all of them when it has none.
  std::size_t scan(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (commands_.idle())
        while (i + 8 <= count && !mayHoldStop(eightBytesAt(bytes + i))) i += 8;
      if (i == count) break;
      const std::uint8_t b = bytes[i];
      if (!commands_.takes(b) && b == ascii::endOfFileMark) return i;
    }
    return count;
  }

  // The bytes the scan stops at outside a command: the mark and the AVATAR commands' first.
  static constexpr std::array<std::uint8_t, 4> stops = {avatarClearScreen, avatarLeadIn,
                                                        avatarRepeat, ascii::endOfFileMark};
  static constexpr bool mayHoldStop(std::uint64_t eight) {
    return anyByteIs(eight, stops[0]) || anyByteIs(eight, stops[1]) || anyByteIs(eight, stops[2]) ||
           anyByteIs(eight, stops[3]);
  }

 private:
  AvatarCommandScan commands_;
};
static_assert([] {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const bool listed =
        std::find(EndOfText::stops.begin(), EndOfText::stops.end(), byte) != EndOfText::stops.end();
    if (listed != (opensAvatarCommand(byte) || byte == ascii::endOfFileMark)) return false;
  }
  return true;
}());

}  // namespace kivo
