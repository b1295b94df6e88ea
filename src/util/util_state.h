#pragma once
#include <cstdint>

namespace kivo {

struct UtilState {
  bool multitaskerPresent = false;
  // The local text screen's cell memory, 160 bytes a row: what every direct screen write uses.
  std::uint8_t* videoSegment = nullptr;
};

}  // namespace kivo
