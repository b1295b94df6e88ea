#include "util/multitasker.h"

#include "platform/platform.h"
#include "platform/text_screen.h"
#include "state/session_state.h"

namespace kivo {

void detectMultitasker() {
  platform::TextScreen& screen = platform::current().screen();
  // Local output goes through the screen runtime until session start-up decides otherwise.
  screen.directVideo = false;
  // No multitasker shares this machine; the platform's cell buffer is the local screen.
  state.multitaskerPresent = false;
  state.videoSegment = screen.memory().data();
}

void releaseTimeSlice() {
  // Always yield: the platform blocks until the next tick or input, so waiting never spins.
  platform::current().clock().releaseTimeSlice();
}

}  // namespace kivo
