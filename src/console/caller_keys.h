#pragma once
// The caller's keys: the bytes the caller's terminal sends, taken off the line into the
// caller's queue as the PC keys they stand for (control codes and cursor sequences as
// extended keys), and read back whole. This is the caller's side alone: the sysop's keyboard
// is translated in platform/host/key_translation.

#include <cstdint>

#include "console/key_input.h"

namespace kivo {

// Queues the caller's byte `received`, just taken off the line, as the key it stands for; the
// bytes after a 0 or an ESC are read off the line with it.
void translateRemote(std::uint8_t received);
// Takes the first key of the caller's queue, which is not empty: the two bytes of an extended
// key come by two calls, one after the other.
std::uint8_t dequeueRemote();
// Puts the caller's `key`, just taken, back at the front of the caller's queue, a key alone.
void putBackRemoteKey(std::uint8_t key);
// The whole key the caller's `key`, just taken, begins: the rest of an extended key or of an
// escape sequence is read with it.
WholeKey wholeCallerKey(std::uint8_t key);

}  // namespace kivo
