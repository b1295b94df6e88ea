#pragma once
#include <cstdint>

namespace kivo {

struct TermState {
  std::uint8_t currentAttr = 7;  // local screen attribute
  std::uint8_t remoteAttr = 7;   // what the caller's terminal was last told
};

}  // namespace kivo
