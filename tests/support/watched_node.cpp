/*
 * Waits for a directory entry using inotify, and extracts the characters of one row from a screen
 * image.
 */
#include "support/watched_node.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "platform/text_screen.h"

namespace kivo::testing {

bool waitForEntry(const std::string& directory, const std::string& name, int milliseconds) {
  const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (events < 0) return false;
  // The watch precedes the first lstat, so an entry created between the check and the poll still
  // wakes it.
  inotify_add_watch(events, directory.c_str(), IN_CREATE | IN_MOVED_TO);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  struct stat status {};
  bool found = false;
  while (!(found = lstat((directory + "/" + name).c_str(), &status) == 0)) {
    // Recomputed on each pass, so events for other names can't extend the wait past the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd polled{events, POLLIN, 0};
    if (poll(&polled, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    // Empties the queue, or the next poll would return at once; the event contents don't matter
    // because lstat decides.
    while (read(events, buffer, sizeof buffer) > 0) {
    }
  }
  close(events);
  return found;
}

std::string watchedRow(const platform::host::watch::ScreenImage& image, int row) {
  using platform::TextScreen;
  std::string text;
  // Each cell is a character byte followed by its attribute, hence the step of two; the characters
  // stay unconverted code page bytes.
  for (int column = 0; column < TextScreen::columns; ++column)
    text += static_cast<char>(
        image.cells[static_cast<std::size_t>(row * TextScreen::bytesPerRow + column * 2)]);
  return text;
}

}  // namespace kivo::testing
