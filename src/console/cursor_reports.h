#pragma once
// The input path's side of terminal detection: the caller's answers to the kit's cursor
// position requests are taken off the line before they could become keys.

#include <cstdint>

namespace kivo {

// Whether a cursor report is asked for, or a late one may still come.
bool cursorReportExpected();
// After the caller's ESC: takes a well-formed cursor report (ESC [ row ; column R) off the
// line whole and answers true; otherwise gives back the bytes it read and answers false.
bool takeCursorReport();
// The caller's next byte: the ones given back first, then the line's.
bool lineByteWaiting();
std::uint8_t takeLineByte();

}  // namespace kivo
