#pragma once
// A door's keys from either side, the caller's or the sysop's, and its waits: the session is
// watched all the while (carrier, time left, idle time, the sysop's keys).

#include <cstdint>

#include "core/text.h"

namespace kivo {

// One monitoring and key-gathering pass; answers whether a key is queued.
bool pollInput();
// Waits for a key from either side; an extended key is 0, then its scan code.
std::uint8_t getKey();
// Drops the keys typed ahead.
void flushInput();

// A key read whole: an ordinary character, or an extended key by its scan code.
struct WholeKey {
  std::uint8_t ch = 0;    // the character; 0 for an extended key or none
  std::uint8_t scan = 0;  // the extended key's scan code; with ch 0, none at all when 0
  friend bool operator==(const WholeKey&, const WholeKey&) = default;
};
// Waits for a key from either side and reads a caller's escape sequence to its end: the
// editing and cursor keys that callers' terminals send come as the PC keys they stand for,
// every other sequence as no key at all. A caller's DEL is their Backspace.
WholeKey getWholeKey();
// Waits while the session stays watched.
void delayMonitored(std::uint16_t milliseconds);
// Waits until a key of `allowed` is typed.
std::uint8_t waitForKeyIn(const Text& allowed);

}  // namespace kivo
