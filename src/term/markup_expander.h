#pragma once
#include <cstdint>

#include "core/text.h"
#include "platform/ascii.h"
#include "state/session_state.h"
#include "term/text_macros.h"

namespace kivo {

// Backtick mark-up and the control-character macros: one character in, what to show out.
Text expandChar(std::uint8_t ch);
// A code's letter, upper-cased: the one character after the backtick.
constexpr bool isMarkupCodeLetter(std::uint8_t upper) {
  return (upper >= 'A' && upper <= 'H') || upper == 'L' || upper == 'S' || upper == 'X' ||
         upper == 'Y';
}
// A character of a code's numbers, after its letter and before its colon.
constexpr bool isMarkupNumberChar(std::uint8_t ch) {
  return ch == '+' || ch == ',' || ch == '-' || (ch >= '0' && ch <= '9');
}
// True while no backtick code is open and the control characters' layer is idle: expandChar
// then answers every byte itself but those of markupMayActOn.
inline bool markupIdle() {
  return !(state.markupEnabled && state.pendingCode[0] == ascii::backtick) &&
         (!state.controlCodesEnabled || controlCharsIdle());
}
// The bytes the mark-up acts on, when it is enabled, while idle.
constexpr bool markupMayActOn(std::uint8_t ch) {
  return ch == ascii::backtick || actedOnControl(ch);
}
// True when expandChar(ch) would answer the character itself and change nothing.
// Inline: the output path asks it for every byte.
inline bool expandsToItself(std::uint8_t ch) {
  if (state.markupEnabled && (ch == ascii::backtick || state.pendingCode[0] == ascii::backtick))
    return false;
  return !state.controlCodesEnabled || controlCharPassesUnchanged(ch);
}

}  // namespace kivo
