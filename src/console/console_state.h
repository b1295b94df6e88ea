#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <random>

#include "core/text.h"
#include "platform/platform.h"

namespace kivo {

using HotKeyHandler = void (*)();

struct HotKeyTable {
  static constexpr std::size_t slots = 151;
  std::array<HotKeyHandler, slots> handlers{};
};

// Where the caller's terminal said its cursor stands, 1-based.
struct CursorReport {
  std::uint16_t row = 0, column = 0;
};

struct ConsoleState {
  // Input and monitoring
  // The platform's input mark when the last look for input found none: while the mark
  // stands, another look would find none either.
  std::optional<platform::InputMark> nothingSince;
  Text localKeys;
  Text remoteKeys;
  // How each byte of remoteKeys came from the caller (remoteArrival in caller_keys.cpp): on
  // its own, or in one translation with the byte before it, as the rest of an escape sequence
  // comes with its ESC.
  Text remoteKeyArrivals;
  // The caller's bytes a look ahead took off the line and gave back: read before the line's.
  Text heldLineBytes;
  // Terminal detection: a cursor report asked for and not yet come, the one that came, and
  // when the last wait for one ended (BIOS ticks), from which a late one is still taken.
  bool cursorReportWanted = false;
  std::optional<CursorReport> cursorReport;
  std::optional<std::uint32_t> cursorWaitEnded;
  bool lastKeyLocal = false;
  bool remoteScanPending = false;
  // A password's mask while a line input shows one: what the caller types is handed on to
  // the platform (a recording) as this.
  std::uint8_t typingMask = 0;
  Text stopKeys;
  Text pauseKeys;
  std::uint16_t idleTicks = 0;
  std::uint16_t idleTicksAtHook = 0;
  std::uint16_t minuteTicks = 0;
  std::int32_t lastTickCount = 0;
  bool countIdle = true;
  bool timeFrozen = false;
  void (*onMinuteTick)(std::uint16_t minutesLeft) = nullptr;
  bool (*onIdleMinute)(std::uint16_t idleMinutes) = nullptr;
  // A hang-up or quit request of the host has been acted on.
  bool hostEndTaken = false;

  // Status line: the live fields as last drawn
  std::uint16_t shownMinutes = 0;
  bool shownWantsChat = false;
  std::int32_t clockShownAt = 0;

  // Sysop hot keys
  HotKeyTable hotKeyTable;
  bool hotKeysEnabled = true;
  bool statusLocked = false;
  // Line noise needs no quality, only a different look each time; seeded once per program.
  std::minstd_rand lineNoiseSource{0x4B49564FU};

  // Sysop chat: the attributes of the sysop's and of the caller's lines.
  std::uint8_t chatSysopAttr = 14;   // yellow
  std::uint8_t chatCallerAttr = 11;  // light cyan

  // Child programs: runs the child instead of the platform when a command asks with *M.
  void (*execHook)(const Text& program, const Text& arguments) = nullptr;
};

}  // namespace kivo
