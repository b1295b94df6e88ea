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
  // The console's readings that let a byte or a run skip the stages it passes unchanged. Off,
  // every byte takes every stage in turn: what the tests hold those readings to.
  bool outputShortcuts = true;
};

}  // namespace kivo
