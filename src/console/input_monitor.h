#pragma once
#include <cstdint>

#include "console/key_input.h"
#include "core/text.h"

namespace kivo {

// Whether the last look found no input and, as far as the platform can tell, none has come
// since and no key waits in the queues: a look now would find none and change nothing.
bool nothingCameSinceTheLastLook();
// The same for a look for a stop key alone, without a reading of the clock: a tick brings no
// key, and the output's look after each block counts it. A look now would find no key.
bool noKeySinceTheLastLook();
// A key of `pauseKeys` holds input until the next key; answers whether it was one.
bool checkPauseKey(std::uint8_t key);
// Carrier, the minute countdown and the live status fields; a host's hang-up counts as a
// lost carrier and its quit request as an orderly end.
void monitorSession();
// Output stopping by key: armed with the keys that stop, asked, and taken.
void setStopKeys(const Text& keys);
bool stopKeyPressed();
// A stop key has been taken: its mark (0) stands first in `stopKeys`, and output is not shown.
bool stopMarked();
void markStop();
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
