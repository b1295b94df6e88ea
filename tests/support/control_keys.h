#pragma once
// The two control-character macros written as they read: ctrlK("A") is Ctrl-K then "A". A
// string literal cannot hold them so: "\x0bA" is one byte, 0xBA.
#include <string>

namespace kivo::testing {

inline std::string ctrlK(const std::string& rest) {
  return "\x0b" + rest;
}
inline std::string ctrlF(const std::string& rest) {
  return "\x06" + rest;
}

}  // namespace kivo::testing
