#pragma once
// The two control-character macros written as they read: ctrlK("A") is Ctrl-K then "A". A
// string literal cannot hold them so: "\x0bA" is one byte, 0xBA.
#include <string>

#include "platform/ascii.h"

namespace kivo::testing {

inline std::string ctrlK(const std::string& rest) {
  return static_cast<char>(ascii::ctrlK) + rest;
}
inline std::string ctrlF(const std::string& rest) {
  return static_cast<char>(ascii::ctrlF) + rest;
}

}  // namespace kivo::testing
