#pragma once
#include <array>
#include <cstdint>

#include "util/text.h"

namespace kivo {

using HotKeyHandler = void (*)();

struct HotKeyTable {
  static constexpr std::size_t slots = 151;
  std::array<HotKeyHandler, slots> handlers{};
};

struct ConsoleState {
  // Input and monitoring
  Text localKeys;
  Text remoteKeys;
  bool lastKeyLocal = false;
  Text stopKeys;
  bool countIdle = true;
  bool timeFrozen = false;
  void (*onMinuteTick)(std::uint16_t minutesLeft) = nullptr;
  bool (*onIdleMinute)(std::uint16_t idleMinutes) = nullptr;

  // Sysop hot keys
  HotKeyTable hotKeyTable;
  bool hotKeysEnabled = true;
  bool statusLocked = false;
};

}  // namespace kivo
