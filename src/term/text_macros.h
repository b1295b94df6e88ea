#pragma once
#include <cstdint>

#include "core/text.h"
#include "platform/ascii.h"
#include "state/session_state.h"

namespace kivo {

// The control-character layer of the mark-up: ^F and ^K data macros, the single control
// characters and the capture sequences. One character in, what to show out.
Text expandControlChar(std::uint8_t ch);
namespace detail {
// The control characters the expansion acts on, one bit each: ^A ^F ^G ^K ^W ^X ^Z.
inline constexpr std::uint32_t actedOnControls =
    (1u << ascii::ctrlA) | (1u << ascii::ctrlF) | (1u << ascii::bel) | (1u << ascii::ctrlK) |
    (1u << ascii::ctrlW) | (1u << ascii::ctrlX) | (1u << ascii::ctrlZ);
}  // namespace detail

// True while no capture and no macro is under way.
inline bool controlCharsIdle() {
  return !(state.fileNameCaptureActive || state.commandCaptureActive || state.colourCaptureActive ||
           state.promptCaptureActive || state.ctrlKPending || state.ctrlFPending);
}
// The control characters the expansion acts on even while idle.
constexpr bool actedOnControl(std::uint8_t ch) {
  return ch < ascii::space && ((detail::actedOnControls >> ch) & 1u) != 0;
}
// True when expandControlChar(ch) would answer the character itself and change nothing.
// Inline: the output path asks it for every byte.
inline bool controlCharPassesUnchanged(std::uint8_t ch) {
  return controlCharsIdle() && !actedOnControl(ch);
}

}  // namespace kivo
