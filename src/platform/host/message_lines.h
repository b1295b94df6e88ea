#pragma once
// The door's messages on its local screen alone (its stops before a session) as lines for
// standard error, which BBS hosts keep for a door: CP437 shown as UTF-8, one line at each line
// feed, carriage returns, bells and the other control bytes left out, empty lines dropped.

#include <cstdint>
#include <span>
#include <string>

namespace kivo::platform::host {

class MessageLines {
 public:
  // The lines that `bytes` completes, each ending in "\n".
  std::string take(std::span<const std::uint8_t> bytes);
  // A last line that never got its line feed.
  std::string finish();

 private:
  std::string line_;
};

}  // namespace kivo::platform::host
