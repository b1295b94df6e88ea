#pragma once
#include <cstdint>
#include <optional>

#include "comm/text_stream.h"
#include "platform/platform.h"

namespace kivo {

struct CommState {
  static constexpr std::uint16_t noPort = 255;
  std::uint16_t comPort = noPort;
  // The standard streams as they were before the console device took them over.
  TextStream localInput;
  TextStream localOutput;
  // The platform's input mark when a look between two bytes of the block being output last
  // found nothing; while the mark stands, another look would find nothing either.
  std::optional<platform::InputMark> quietSince;
};

}  // namespace kivo
