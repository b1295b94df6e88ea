#pragma once
// DOS error numbers as the kit sees them from every file operation, and the run-time error
// numbers of failed text and record I/O.

namespace kivo::dos {

inline constexpr int ok = 0;
inline constexpr int fileNotFound = 2;
inline constexpr int pathNotFound = 3;
inline constexpr int tooManyOpenFiles = 4;
inline constexpr int accessDenied = 5;
inline constexpr int invalidHandle = 6;
inline constexpr int invalidAccess = 12;
inline constexpr int invalidDrive = 15;
inline constexpr int noMoreFiles = 18;
inline constexpr int diskReadError = 100;
inline constexpr int diskWriteError = 101;
inline constexpr int fileNotOpen = 103;
inline constexpr int invalidNumericFormat = 106;

}  // namespace kivo::dos
