#pragma once
// Whether callers may page the sysop: the mode shared with the BBS in PAGESTAT.RA and the
// day's paging hours from CONFIG.RA.

#include <cstdint>

namespace kivo {

namespace pagingMode {
inline constexpr std::uint8_t hours = 1;  // within the day's paging hours
inline constexpr std::uint8_t off = 2;
inline constexpr std::uint8_t on = 3;
}  // namespace pagingMode

// The mode in the system directory's PageStat.RA; paging hours when it is missing or its
// first line is not a number.
std::uint8_t readPagingMode();
void writePagingMode(std::uint8_t mode);
// 1 when a caller may page the sysop now, 0 otherwise. A mode other than 1, 2 or 3 is off.
std::uint8_t pagingAllowedNow();

}  // namespace kivo
