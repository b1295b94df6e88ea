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
  std::uint16_t idleTicks = 0;
  std::uint16_t idleTicksAtHook = 0;
  std::int32_t lastTickCount = 0;
  bool countIdle = true;
  bool timeFrozen = false;
  void (*onMinuteTick)(std::uint16_t minutesLeft) = nullptr;
  bool (*onIdleMinute)(std::uint16_t idleMinutes) = nullptr;

  // Sysop hot keys
  HotKeyTable hotKeyTable;
  bool hotKeysEnabled = true;
  bool statusLocked = false;

  // Child programs: runs the child instead of the platform when a command asks with *M.
  void (*execHook)(const Text& program, const Text& arguments) = nullptr;
};

}  // namespace kivo
