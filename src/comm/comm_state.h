#pragma once
#include <cstdint>

#include "comm/text_stream.h"

namespace kivo {

struct CommState {
  static constexpr std::uint16_t noPort = 255;
  std::uint16_t comPort = noPort;
  // The standard streams as they were before the console device took them over.
  TextStream localInput;
  TextStream localOutput;
};

}  // namespace kivo
