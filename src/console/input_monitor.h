#pragma once
#include <cstdint>

#include "core/text.h"

namespace kivo {

// One monitoring and key-gathering pass; answers whether a key is queued.
bool pollInput();
// Whether the last look found no input and, as far as the platform can tell, none has come
// since and no key waits in the queues: a look now would find none and change nothing.
bool nothingCameSinceTheLastLook();
// Waits for a key from either side; an extended key is 0, then its scan code.
std::uint8_t getKey();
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
// A key of `pauseKeys` holds input until the next key; answers whether it was one.
bool checkPauseKey(std::uint8_t key);
// Carrier, the minute countdown and the live status fields; a host's hang-up counts as a
// lost carrier and its quit request as an orderly end.
void monitorSession();
// Waits while the session stays watched.
void delayMonitored(std::uint16_t milliseconds);
// Waits until a key of `allowed` is typed.
std::uint8_t waitForKeyIn(const Text& allowed);
// Output stopping by key: armed with the keys that stop, asked, and taken.
void setStopKeys(const Text& keys);
bool stopKeyPressed();
// Takes a waiting key: a stop key goes back to the front of its queue and answers true; any
// other key is eaten (an extended one whole).
bool takeBackStopKey();
std::uint8_t takeStopKey();
void countTicks();
void adjustTime(std::int16_t minutes);
// The default per-minute and per-idle-minute hooks.
void warnTimeLeft(std::uint16_t minutesLeft);
bool warnIdle(std::uint16_t idleMinutes);

}  // namespace kivo
