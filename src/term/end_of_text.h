#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
    StopSearch search(bytes, count);
    for (std::size_t i = 0; i < count; ++i) {
      // Outside a command only a stop can end the text or open one: the bytes up to the next
      // are passed over whole.
      if (commands_.idle()) i = search.nextFrom(i);
      if (i == count) break;
      const std::uint8_t b = bytes[i];
      if (!commands_.takes(b) && b == ascii::endOfFileMark) return i;
    }
    return count;
  }

  // The bytes the scan stops at outside a command: the mark and the AVATAR commands' first.
  static constexpr std::array<std::uint8_t, 4> stops = {avatarClearScreen, avatarLeadIn,
                                                        avatarRepeat, ascii::endOfFileMark};
  // Whether the caller's terminal makes `b` a stop: ^V and ^Y open nothing for one without AVATAR.
  static bool stopsForCaller(std::uint8_t b) {
    return b == ascii::endOfFileMark || opensCommandForCaller(b);
  }

  // The next stop at or after a place, each stop byte searched for on its own (memchr) and its
  // next place kept: every byte of the piece is searched once per stop byte at most.
  class StopSearch {
   public:
    StopSearch(const std::uint8_t* bytes, std::size_t count) : bytes_(bytes), count_(count) {
      for (const std::uint8_t b : stops)
        if (stopsForCaller(b)) searched_[used_++] = {b, unknown};
    }
    std::size_t nextFrom(std::size_t at) {
      std::size_t next = count_;
      for (std::size_t k = 0; k < used_; ++k) {
        Searched& s = searched_[k];
        if (s.next == unknown || s.next < at) s.next = find(s.byte, at);
        next = std::min(next, s.next);
      }
      return next;
    }

   private:
    static constexpr std::size_t unknown = ~std::size_t{0};
    struct Searched {
      std::uint8_t byte = 0;
      std::size_t next = unknown;
    };
    std::size_t find(std::uint8_t b, std::size_t at) const {
      if (at >= count_) return count_;
      const void* found = std::memchr(bytes_ + at, b, count_ - at);
      return found == nullptr
                 ? count_
                 : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes_);
    }
    const std::uint8_t* bytes_;
    std::size_t count_;
    std::array<Searched, stops.size()> searched_{};
    std::size_t used_ = 0;
  };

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
